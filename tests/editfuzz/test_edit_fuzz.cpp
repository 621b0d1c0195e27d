// The edit fuzzer's runs. On every test run: each kept case and a few fixed
// seeds, one test each (so that CTest's shares spread them), each sequence in
// a child process. From `make fuzz` (RW_EDIT_FUZZ_SECONDS): sequences of fresh
// seeds for that long, each failure shrunk and kept in RW_EDIT_FUZZ_KEEP.
#include "EditFuzzChild.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <iostream>

using editfuzz::Failure;
using editfuzz::Steps;

namespace {

// Invariants the runs leave out while a fault they trip over is mended
// elsewhere; each entry names the fault. RW_EDIT_FUZZ_ALL=1 checks everything.
const QStringList kSkippedInvariants = {};

// The checks that draw and compare pictures, by their invariants' names.
const QStringList kPictureInvariants = {QStringLiteral("preview-export"), QStringLiteral("render")};

// Kinds that make no edit of their own (they save, play, select, zoom the
// timeline, size the window, cancel, take one back, or reset what may be
// untouched): a search does not report them for changing nothing.
const QStringList kNoEditKinds = {QStringLiteral("save"),        QStringLiteral("reopen"), QStringLiteral("play"),
                                  QStringLiteral("layer-click"), QStringLiteral("undo"),   QStringLiteral("redo"),
                                  QStringLiteral("scale"),       QStringLiteral("panel-cancel"), QStringLiteral("reset"),
                                  QStringLiteral("window-size")};
// A kind drawn this often in a search that never changed the project is reported.
constexpr int kDrawnEnoughToAct = 8;

// Kinds the runs leave out while a fault they trip over is mended elsewhere;
// each entry names the fault. A kept case that holds one is not replayed then.
const QStringList kSkippedKinds = {};

// The seeds every test run replays; their sequences are this long, and the
// last one ends by killing the editor.
const int kFixedSeeds[] = {1, 2, 3, 4};
constexpr int kFixedSteps = 12;

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

editfuzz::ChildOptions childOptions()
{
    static const QString media = editfuzz::makeSharedMedia();
    editfuzz::ChildOptions o;
    o.media = media;
    if (envInt("RW_EDIT_FUZZ_ALL", 0) == 0)
        o.skipped = kSkippedInvariants;
    return o;
}

QString report(const Failure& f, const Steps& steps)
{
    return QStringLiteral("%1 after step %2: %3\n%4").arg(f.invariant).arg(f.step).arg(f.detail, editfuzz::describe(steps));
}

// Every kind but those left out (all of them with RW_EDIT_FUZZ_ALL=1).
QStringList kindsToDraw()
{
    QStringList kinds = editfuzz::allKinds();
    if (envInt("RW_EDIT_FUZZ_ALL", 0) == 0)
        for (const QString& k : kSkippedKinds)
            kinds.removeAll(k);
    return kinds;
}

Steps seededSteps(int seed, int count, const QStringList& kinds, int killEvery)
{
    std::mt19937 rng{uint32_t(seed)};
    return editfuzz::randomSteps(rng, count, kinds, killEvery);
}

// The kept cases: every file of the folder (the open ones lie in its "open" folder).
std::vector<std::string> keptCases()
{
    std::vector<std::string> out;
    const QDir dir(QStringLiteral(RW_TEST_DATA_DIR "/editfuzz"));
    for (const QString& name : dir.entryList({QStringLiteral("*.steps")}, QDir::Files, QDir::Name))
        out.push_back(name.chopped(6).toStdString());
    return out;
}

// ---- the child's side ----

class EditFuzzChild : public editfuzz::Session {
protected:
    void SetUp() override
    {
        folder = qEnvironmentVariable("RW_EDIT_FUZZ_CHILD");
        if (folder.isEmpty())
            GTEST_SKIP() << "started by the parent runs only";
        // The shell's set-up starts from no draft; a start after a kill finds the
        // one the killed editor left.
        const QString draft = KFProjectSaving::draftFilePath();
        QByteArray left;
        if (QFile f(draft); !draft.isEmpty() && f.open(QIODevice::ReadOnly))
            left = f.readAll();
        editfuzz::Session::SetUp();
        if (!left.isEmpty())
            if (QFile f(draft); f.open(QIODevice::WriteOnly))
                f.write(left);
        for (const QString& s : qEnvironmentVariable("RW_EDIT_FUZZ_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts))
            skippedInvariants.insert(s);
        picturesFrom = qEnvironmentVariableIntValue("RW_EDIT_FUZZ_PICTURES_FROM");
    }
    void writeResult(const QString& name, const std::optional<Failure>& f)
    {
        QFile out(folder + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        out.write(f ? QStringLiteral("fail\n%1\n%2\n%3\n").arg(f->invariant).arg(f->step).arg(f->detail).toUtf8()
                    : QByteArray("ok\n"));
    }
};

// ---- the parent's side ----

class EditFuzzCase : public ::testing::TestWithParam<std::string> {};
class EditFuzzSeed : public ::testing::TestWithParam<int> {};

} // namespace

TEST_F(EditFuzzChild, RunsTheSequence)
{
    const Steps steps = editfuzz::readSteps(folder + QStringLiteral("/steps"));
    writeResult(QStringLiteral("result"), run(steps));
}

TEST_F(EditFuzzChild, RecoversTheDraft)
{
    writeResult(QStringLiteral("recovered"), recover());
}

// Every failure the fuzzer found, shrunk and kept, replays clean. Cases of
// faults still open lie in the folder's "open" folder until they are mended.
TEST_P(EditFuzzCase, ReplaysClean)
{
    QString note;
    const QString path = QStringLiteral(RW_TEST_DATA_DIR "/editfuzz/%1.steps").arg(QString::fromStdString(GetParam()));
    const Steps steps = editfuzz::readSteps(path, &note);
    ASSERT_FALSE(steps.empty()) << path.toStdString();
    const QStringList kinds = kindsToDraw();
    for (const auto& s : steps)
        if (!kinds.contains(s.kind) && !s.is("shape") && !s.is("kill"))
            GTEST_SKIP() << "holds " << s.kind.toStdString() << ", left out while its fault is mended";
    std::cout << GetParam() << ":\n" << editfuzz::describe(steps).toStdString() << std::flush;
    // The picture checks take most of a run's time: a case replays them only where
    // it was kept for one of them (its name starts with the invariant), and only
    // after its last step, where a shrunk case breaks, and at the end; the fixed
    // seeds and `make fuzz` make them all.
    editfuzz::ChildOptions options = childOptions();
    options.picturesFrom = int(steps.size()) - 1;
    for (const QString& costly : kPictureInvariants)
        if (!QString::fromStdString(GetParam()).startsWith(costly))
            options.skipped << costly;
    const auto failure = editfuzz::runInChild(steps, options);
    EXPECT_FALSE(failure) << (failure ? (report(*failure, steps) + QStringLiteral("found as: ") + note).toStdString()
                                      : std::string());
}

INSTANTIATE_TEST_SUITE_P(Kept, EditFuzzCase, ::testing::ValuesIn(keptCases()),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// A few seeds replayed on every run, as `make fuzz` makes them.
TEST_P(EditFuzzSeed, KeepsEveryInvariant)
{
    const int seed = GetParam();
    const bool last = seed == kFixedSeeds[std::size(kFixedSeeds) - 1];
    Steps steps = seededSteps(seed, kFixedSteps, kindsToDraw(), 0);
    if (last) {
        // The editor killed in the end, the draft recovered.
        steps.push_back({QStringLiteral("kill"), {6000}});
        for (const char* kind : {"add", "move", "caption", "split"})
            steps.push_back({QString::fromLatin1(kind), {seed * 37, seed * 11, seed * 5}});
    }
    std::cout << "seed " << seed << ":\n" << editfuzz::describe(steps).toStdString() << std::flush;
    editfuzz::ChildOptions options = childOptions();
    const auto failure = editfuzz::runInChild(steps, options);
    EXPECT_FALSE(failure) << (failure ? report(*failure, steps).toStdString() : std::string());
}

INSTANTIATE_TEST_SUITE_P(Fixed, EditFuzzSeed, ::testing::ValuesIn(kFixedSeeds));

// The long search of `make fuzz`: fresh seeds from RW_EDIT_FUZZ_SEED on for
// RW_EDIT_FUZZ_SECONDS, each sequence printed before it runs; each failure
// shrunk (for a third of the time, between three and ten minutes) and kept, one
// case per invariant and last step kind.
TEST(EditFuzzSearch, FreshSeedsKeepEveryInvariant)
{
    const int seconds = envInt("RW_EDIT_FUZZ_SECONDS", 0);
    if (seconds <= 0)
        GTEST_SKIP() << "make fuzz runs it (RW_EDIT_FUZZ_SECONDS)";
    const int firstSeed = envInt("RW_EDIT_FUZZ_SEED", int(QDateTime::currentSecsSinceEpoch() % 1000000000));
    const int count = envInt("RW_EDIT_FUZZ_STEPS", 24);
    QStringList kinds = kindsToDraw();
    // RW_EDIT_FUZZ_KINDS: a comma list to draw from instead of every kind.
    if (const QString only = qEnvironmentVariable("RW_EDIT_FUZZ_KINDS"); !only.isEmpty()) {
        const QStringList wanted = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
        kinds.removeIf([&](const QString& k) { return !wanted.contains(k); });
    }
    const QString keep = qEnvironmentVariable("RW_EDIT_FUZZ_KEEP");
    editfuzz::ChildOptions options = childOptions();
    options.limitSeconds = 120 + 30 * count;
    editfuzz::KindTallies tally;
    options.tally = &tally;
    QSet<QString> found;
    QElapsedTimer clock;
    clock.start();
    int runs = 0, steps = 0;
    for (int seed = firstSeed; clock.elapsed() < qint64(seconds) * 1000; ++seed) {
        const Steps sequence = seededSteps(seed, count, kinds, 4);
        std::cout << "seed " << seed << ":\n" << editfuzz::describe(sequence).toStdString() << std::flush;
        ++runs;
        steps += int(sequence.size());
        const auto failure = editfuzz::runInChild(sequence, options);
        if (!failure)
            continue;
        std::cout << "seed " << seed << " failed: " << failure->invariant.toStdString() << " after step "
                  << failure->step << ": " << failure->detail.toStdString() << std::endl;
        const qint64 deadline =
            QDateTime::currentMSecsSinceEpoch() + std::clamp<qint64>(qint64(seconds) * 1000 / 3, 180000, 600000);
        const Steps shortest = editfuzz::shrinkInChildren(sequence, *failure, options, deadline);
        const auto again = editfuzz::runInChild(shortest, options);
        const Failure& shown = again ? *again : *failure;
        const Steps& kept = again ? shortest : sequence;
        const int last = shown.step >= 0 && shown.step < int(kept.size()) ? shown.step : int(kept.size()) - 1;
        const QString signature = shown.invariant + QLatin1Char('-') + kept[size_t(last)].kind;
        ADD_FAILURE() << QStringLiteral("seed %1: ").arg(seed).toStdString() << report(shown, kept).toStdString();
        if (!keep.isEmpty() && !found.contains(signature)) {
            QDir().mkpath(keep);
            const QString name = QStringLiteral("%1/%2-%3.steps").arg(keep, signature).arg(seed);
            editfuzz::writeSteps(name, kept, QStringLiteral("%1: %2").arg(shown.invariant, shown.detail));
            std::cout << "kept " << name.toStdString() << std::endl;
        }
        found.insert(signature);
    }
    std::cout << runs << " sequences, " << steps << " steps in " << clock.elapsed() / 1000 << " s" << std::endl;
    // What each kind did: drawn, found something to act on, changed the project.
    QStringList idle;
    for (const QString& k : kinds) {
        const editfuzz::KindTally t = tally.count(k) ? tally.at(k) : editfuzz::KindTally{};
        std::cout << "kind " << k.toStdString() << ": drawn " << t.drawn << ", acted " << t.applied << ", changed "
                  << t.changed << std::endl;
        if (t.drawn >= kDrawnEnoughToAct && t.changed == 0 && !kNoEditKinds.contains(k))
            idle << QStringLiteral("%1 (0 of %2)").arg(k).arg(t.drawn);
    }
    EXPECT_TRUE(idle.isEmpty()) << "kinds that never changed the project: " << idle.join(QStringLiteral(", ")).toStdString();
}
