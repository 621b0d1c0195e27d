// What the editor saves of a project it opened, against the file it opened: every
// value the file gave comes back, or the loading note names its item. The preview
// and the render command read through the same reader, so a value the reader drops
// draws alike in both; only the saved file shows it gone.
#include "ProjectFuzz.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <map>

namespace projectfuzz {

namespace {

// Fields that name a file: the saved form may write the same file another way
// (a library package by its network name, a separator turned), so the file's own
// name is what must come back.
const QStringList kPathKeys = {QStringLiteral("FilePath"), QStringLiteral("bkImage"), QStringLiteral("MA_Config"),
                               QStringLiteral("MediaMask"), QStringLiteral("TransFile")};
// Fields the editor works out again on every save rather than keeping: a
// record's end is its start and its medium's whole length, a transition's times
// follow its clip's cut, a medium's size is measured from its file.
const QStringList kDerivedKeys = {QStringLiteral("EndTimeLine"), QStringLiteral("Trans.StartTimeLine"),
                                  QStringLiteral("Trans.EndTimeLine"), QStringLiteral("Width"),
                                  QStringLiteral("Height")};
// Fields the loading note may stand for (a speed the editor does not offer, a
// volume, fade or region time beyond its ranges, a picture fitted in).
const QStringList kNotedKeys = {QStringLiteral("Speed"),  QStringLiteral("Volume"), QStringLiteral("FadeIn"),
                                QStringLiteral("FadeOut"), QStringLiteral("Scale"),  QStringLiteral("rcMediaPos")};

QString fileNameOf(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(path).fileName();
}

QString shown(const QJsonValue& v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined())
        return QStringLiteral("(nothing)");
    return v.toVariant().toString();
}

// The first place where `saved` lacks what `given` holds, as "key: given → saved";
// empty when all of it came back.
QString lostIn(const QString& key, const QJsonValue& given, const QJsonValue& saved)
{
    if (kPathKeys.contains(key)) {
        if (fileNameOf(given.toString()) == fileNameOf(saved.toString()))
            return {};
        return QStringLiteral("%1: %2 → %3").arg(key, shown(given), shown(saved));
    }
    if (given.isObject()) {
        const QJsonObject g = given.toObject(), s = saved.toObject();
        for (auto it = g.begin(); it != g.end(); ++it) {
            if (kDerivedKeys.contains(key + QLatin1Char('.') + it.key()))
                continue;
            if (QString lost = lostIn(it.key(), it.value(), s.value(it.key())); !lost.isEmpty())
                return key + QLatin1Char('.') + lost;
        }
        return {};
    }
    // No blend mode is written as the first, the normal one.
    if (key == QLatin1String("MediaBlend") && given.toInt() == -1 && saved.toInt(-1) == 0)
        return {};
    if (given.isArray()) {
        const QJsonArray g = given.toArray(), s = saved.toArray();
        if (g.size() != s.size())
            return QStringLiteral("%1: %2 entries → %3").arg(key).arg(g.size()).arg(s.size());
        for (qsizetype k = 0; k < g.size(); ++k)
            if (QString lost = lostIn(QString::number(k), g[k], s[k]); !lost.isEmpty())
                return key + QLatin1Char('[') + lost;
        return {};
    }
    if (given.isString())
        return given.toString() == saved.toString() ? QString() : QStringLiteral("%1: %2 → %3").arg(key, shown(given), shown(saved));
    // Numbers and flags: the saved file may write 1 for true, and a float field
    // keeps a value to about seven digits.
    const double g = given.toVariant().toDouble(), s = saved.toVariant().toDouble();
    if (!saved.isUndefined() && !saved.isNull() && std::abs(g - s) <= 1e-4 * std::max(1.0, std::abs(g)))
        return {};
    // A value left out is the neutral value the reader gives it.
    if ((saved.isUndefined() || saved.isNull()) && g == 0)
        return {};
    return QStringLiteral("%1: %2 → %3").arg(key, shown(given), shown(saved));
}

bool noPlace(const QJsonValue& v)
{
    const QJsonObject r = v.toObject();
    for (const char* k : {"Top", "Bottom", "Left", "Right"})
        if (r.value(QLatin1String(k)).toDouble() != 0)
            return false;
    return true;
}

// The items of each line type, in the order of their places on the timeline.
std::map<int, std::vector<QJsonArray>> linesByType(const QJsonObject& project)
{
    std::map<int, std::vector<QJsonArray>> out;
    for (const auto& l : project.value(QStringLiteral("TimeLine")).toArray()) {
        const QJsonObject line = l.toObject();
        QJsonArray items = line.value(QStringLiteral("MaterialList")).toArray();
        std::vector<QJsonValue> sorted;
        for (const QJsonValue& v : std::as_const(items))
            sorted.push_back(v);
        std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& a, const QJsonValue& b) {
            return a.toObject().value(QStringLiteral("StartTimeLine")).toDouble()
                 < b.toObject().value(QStringLiteral("StartTimeLine")).toDouble();
        });
        QJsonArray ordered;
        for (const auto& v : sorted)
            ordered.append(v);
        out[line.value(QStringLiteral("LineType")).toInt()].push_back(ordered);
    }
    return out;
}

} // namespace

std::optional<QString> valuesNotBack(const QJsonObject& given, const QJsonObject& saved, const QString& note)
{
    if (given.value(QStringLiteral("AspectRation")).toInt() != saved.value(QStringLiteral("AspectRation")).toInt())
        return QStringLiteral("the picture shape %1 came back as %2")
            .arg(given.value(QStringLiteral("AspectRation")).toInt())
            .arg(saved.value(QStringLiteral("AspectRation")).toInt());
    const auto g = linesByType(given), s = linesByType(saved);
    QStringList lostAll;
    for (const auto& [type, lines] : g) {
        const auto found = s.find(type);
        const size_t back = found == s.end() ? 0 : found->second.size();
        if (back != lines.size())
            return QStringLiteral("%1 tracks of line type %2 came back as %3").arg(lines.size()).arg(type).arg(back);
        for (size_t l = 0; l < lines.size(); ++l) {
            const QJsonArray& gi = lines[l];
            const QJsonArray& si = found->second[l];
            if (gi.size() != si.size())
                return QStringLiteral("line type %1 track %2: %3 items came back as %4").arg(type).arg(l).arg(gi.size()).arg(si.size());
            for (qsizetype k = 0; k < gi.size(); ++k) {
                const QJsonObject gm = gi[k].toObject(), sm = si[k].toObject();
                const QString name = fileNameOf(gm.value(QStringLiteral("FilePath")).toString());
                for (auto it = gm.begin(); it != gm.end(); ++it) {
                    // No place given: the item is fitted into the picture when read.
                    if (kDerivedKeys.contains(it.key()) || (it.key() == QLatin1String("rcMediaPos") && noPlace(it.value())))
                        continue;
                    const QString lost = lostIn(it.key(), it.value(), sm.value(it.key()));
                    if (lost.isEmpty())
                        continue;
                    if (kNotedKeys.contains(it.key()) && !name.isEmpty() && note.contains(name))
                        continue;
                    lostAll << QStringLiteral("line type %1 track %2 item %3 (%4): %5").arg(type).arg(l).arg(k).arg(name, lost);
                }
            }
        }
    }
    if (lostAll.isEmpty())
        return std::nullopt;
    return lostAll.join(QStringLiteral("; "));
}

} // namespace projectfuzz
