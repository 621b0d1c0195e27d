// Steps as text, the kinds of every family, random sequences.
#include "EditFuzz.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>

namespace editfuzz {

namespace {

// Each family's kinds, in the order a kind's name is looked up.
const std::vector<std::vector<KindInfo>>& families()
{
    // Built on the first call and kept for the run, so the KindInfo pointers randomSteps gathers
    // from it stay valid.
    static const std::vector<std::vector<KindInfo>> all = {timelineKinds(), gestureKinds(),  dropKinds(),
                                                           textKinds(),     libraryKinds(),  clipPageKinds(),
                                                           animationKinds(), panelQuitKinds(), pageLeaveKinds()};
    return all;
}

// Kinds made after a kill step: quick ones a user makes while the draft is kept.
const char* const kTailKinds[] = {"add", "move", "trim", "split", "delete", "caption", "filter", "sticker", "row-move"};

} // namespace

// The inverse of parse: the kind, then its numbers, parted by single spaces, as in "add 12".
QString Step::text() const
{
    QStringList out{kind};
    for (int a : args)
        out << QString::number(a);
    return out.join(QLatin1Char(' '));
}

// A blank or # line gives no step. The kind is not checked against the families, and an argument
// that is no number becomes 0.
std::optional<Step> Step::parse(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char('#')))
        return std::nullopt;
    const QStringList parts = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    Step s;
    s.kind = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i)
        s.args.push_back(parts[i].toInt());
    return s;
}

QStringList allKinds()
{
    QStringList out;
    for (const auto& f : families())
        for (const KindInfo& k : f)
            out << QString::fromLatin1(k.name);
    return out;
}

Steps randomSteps(std::mt19937& rng, int count, const QStringList& kinds, int killEvery)
{
    // Each chosen kind stands in the pool once per unit of weight, so an even draw favours the
    // heavier: "caption" (4) comes twice as often as "text-animation" (2).
    std::vector<const KindInfo*> pool;
    for (const auto& f : families())
        for (const KindInfo& k : f)
            if (kinds.contains(QString::fromLatin1(k.name)))
                for (int w = 0; w < k.weight; ++w)
                    pool.push_back(&k);
    std::uniform_int_distribution<int> value(0, 999);
    auto draw = [&](const KindInfo* k) {
        Step s{QString::fromLatin1(k->name), {}};
        for (int i = 0; i < k->args; ++i)
            s.args.push_back(value(rng));
        return s;
    };
    Steps out;
    // Half the projects 16:9, the rest 9:16 and 4:3.
    const int shape = value(rng) % 4;
    // Remainders 0 and 1 give shape 0, 2 gives 1 and 3 gives 2.
    out.push_back({QStringLiteral("shape"), {shape < 2 ? 0 : shape - 1}});
    // A sequence starts with something to edit.
    out.push_back({QStringLiteral("add"), {value(rng)}});
    out.push_back({QStringLiteral("add"), {value(rng)}});
    // The shape step is not counted: a count of 10 gives 11 steps, namely the shape, two adds and
    // eight drawn. An empty pool leaves just the first three.
    while (int(out.size()) < count + 1 && !pool.empty())
        out.push_back(draw(pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(rng)]));
    // 0 or less means no kill and draws no number here; 1 means a kill in every sequence.
    if (killEvery > 0 && value(rng) % killEvery == 0) {
        // Killed at a time of its own into a few edits made at a user's pace.
        out.push_back({QStringLiteral("kill"), {2000 + value(rng) * 14}});
        // Three to seven edits, added beyond `count` and picked without regard to `kinds`.
        const int tail = 3 + value(rng) % 5;
        for (int i = 0; i < tail; ++i) {
            const char* name = kTailKinds[size_t(value(rng)) % std::size(kTailKinds)];
            for (const auto& f : families())
                for (const KindInfo& k : f)
                    if (qstrcmp(k.name, name) == 0)
                        out.push_back(draw(&k));
        }
    }
    return out;
}

// A file that cannot be opened gives no steps, just as an empty one does. The note is appended to,
// not cleared first.
Steps readSteps(const QString& path, QString* note)
{
    Steps out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) && note)
            *note += line.mid(1).trimmed() + QLatin1Char('\n');
        if (auto s = Step::parse(line))
            out.push_back(*s);
    }
    return out;
}

// Each line of the note gets its own #, so that readSteps hands it back as note and not as steps;
// blank note lines are dropped.
bool writeSteps(const QString& path, const Steps& steps, const QString& note)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    for (const QString& line : note.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        out << "# " << line << "\n";
    for (const Step& s : steps)
        out << s.text() << "\n";
    return true;
}

QString describe(const Steps& steps)
{
    QString out;
    for (const auto& s : steps)
        out += QStringLiteral("  ") + s.text() + QLatin1Char('\n');
    return out;
}

// The first kill step's index, or -1 where there is none.
int killIndex(const Steps& steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].is("kill"))
            return int(i);
    return -1;
}

// Sets every SeekTime number to 0, so that two project texts apart only in the playhead compare
// equal.
QByteArray withoutPlayhead(QByteArray text)
{
    static const QRegularExpression seek(QStringLiteral("\"SeekTime\"\\s*:\\s*-?[0-9.eE+-]+"));
    return QString::fromUtf8(text).replace(seek, QStringLiteral("\"SeekTime\": 0")).toUtf8();
}

// The first 16 of SHA-1's 40 hex digits: short enough to read, still 64 bits.
QByteArray stateHash(const QByteArray& text)
{
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(16);
}

// With RW_EDIT_FUZZ_DUMP set to a folder, both texts are written there in full.
QString firstDifference(const QByteArray& a, const QByteArray& b)
{
    if (const QString dump = qEnvironmentVariable("RW_EDIT_FUZZ_DUMP"); !dump.isEmpty()) {
        QDir().mkpath(dump);
        // Every call writes the same two names, so the folder holds the last pair compared.
        for (const auto& [name, text] : {std::pair{"a.json", a}, std::pair{"b.json", b}}) {
            QFile f(dump + QLatin1Char('/') + QLatin1String(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(QJsonDocument::fromJson(text).toJson(QJsonDocument::Indented));
        }
    }
    // Where one text is the start of the other, i stops at the shorter one's end and this still
    // counts as a difference.
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    if (i == a.size() && i == b.size())
        return QStringLiteral("(same text)");
    // The excerpt starts up to 60 bytes before the difference: at i = 200 it covers bytes 140 to
    // 299.
    const qsizetype from = std::max<qsizetype>(0, i - 60);
    // Both excerpts go into one arg() call, so a "%3" within the first is not taken for a place to
    // fill.
    return QStringLiteral("at %1: <%2> vs <%3>")
        .arg(i)
        .arg(QString::fromUtf8(a.mid(from, 160)), QString::fromUtf8(b.mid(from, 160)));
}

} // namespace editfuzz
