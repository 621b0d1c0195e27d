// The edit fuzzer's runs: a short seeded run and the kept cases on every test
// run; longer runs (RW_EDIT_FUZZ_SECONDS) from `make fuzz`, which keep each
// failure they find, shrunk, in RW_EDIT_FUZZ_KEEP.
#include "EditFuzz.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>

#include <iostream>

using editfuzz::Failure;
using editfuzz::Session;
using editfuzz::Steps;

namespace {

// Edit kinds and invariants the short run and the kept cases leave out while
// a fault they trip over is mended on its own. Each entry names the fault.
const QStringList kShortRunSkippedKinds = {};
const QSet<QString> kShortRunSkippedInvariants = {
};

QString describe(const Steps& steps)
{
    QString out;
    for (const auto& s : steps)
        out += QStringLiteral("  ") + s.text() + QLatin1Char('\n');
    return out;
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

class EditFuzz : public Session {};

} // namespace

TEST_F(EditFuzz, SeededSequencesKeepEveryInvariant)
{
    const int seconds = envInt("RW_EDIT_FUZZ_SECONDS", 0);
    const bool longRun = seconds > 0;
    const int firstSeed = envInt("RW_EDIT_FUZZ_SEED", 1);
    const int steps = envInt("RW_EDIT_FUZZ_STEPS", longRun ? 24 : 12);
    const int shortSeeds = envInt("RW_EDIT_FUZZ_RUNS", 3);
    QStringList kinds = editfuzz::allKinds();
    // RW_EDIT_FUZZ_KINDS: a comma list to draw from instead of every kind.
    if (const QString only = qEnvironmentVariable("RW_EDIT_FUZZ_KINDS"); !only.isEmpty()) {
        const QStringList wanted = only.split(QLatin1Char(','), Qt::SkipEmptyParts);
        kinds.removeIf([&](const QString& k) { return !wanted.contains(k); });
    }
    // The longer runs leave the same out, so that what they keep is new;
    // RW_EDIT_FUZZ_ALL=1 checks everything.
    if (envInt("RW_EDIT_FUZZ_ALL", 0) == 0) {
        for (const QString& k : kShortRunSkippedKinds)
            kinds.removeAll(k);
        skippedInvariants = kShortRunSkippedInvariants;
    }
    const QString keep = qEnvironmentVariable("RW_EDIT_FUZZ_KEEP");
    QSet<QString> found;  // one kept case per invariant and last step kind
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    for (int seed = firstSeed;; ++seed) {
        if (longRun ? clock.elapsed() > qint64(seconds) * 1000 : seed >= firstSeed + shortSeeds)
            break;
        std::mt19937 rng{uint32_t(seed)};
        const Steps sequence = editfuzz::randomSteps(rng, steps, kinds);
        ++runs;
        const std::optional<Failure> failure = run(sequence);
        if (!failure)
            continue;
        const Steps shortest = shrink(sequence, *failure);
        const auto again = run(shortest);
        const Failure& shown = again ? *again : *failure;
        const QString signature = shown.invariant + QLatin1Char('/')
                                  + (shown.step >= 0 && shown.step < int(shortest.size()) ? shortest[size_t(shown.step)].kind
                                                                                           : QString());
        const QString report = QStringLiteral("seed %1: %2 after step %3: %4\n%5")
                                   .arg(seed)
                                   .arg(shown.invariant)
                                   .arg(shown.step)
                                   .arg(shown.detail, describe(shortest));
        ADD_FAILURE() << report.toStdString();
        if (!keep.isEmpty() && !found.contains(signature)) {
            QDir().mkpath(keep);
            const QString name = QStringLiteral("%1/%2-%3.steps")
                                     .arg(keep, QString(signature).replace(QLatin1Char('/'), QLatin1Char('-')))
                                     .arg(seed);
            editfuzz::writeSteps(name, shortest,
                                 QStringLiteral("%1: %2").arg(shown.invariant, shown.detail));
            std::cout << "kept " << name.toStdString() << std::endl;
        }
        found.insert(signature);
        if (!longRun)
            break;
    }
    std::cout << runs << " sequences of " << steps << " steps in " << clock.elapsed() / 1000 << " s" << std::endl;
}

// Every failure the fuzzer found, shrunk and kept, replays clean. Cases of
// faults still open lie in the folder's "open" folder until they are mended.
TEST_F(EditFuzz, KeptCasesReplayClean)
{
    // The kept cases check empty undo steps: those kept were mended.
    skippedInvariants = kShortRunSkippedInvariants;
    skippedInvariants.remove(QStringLiteral("empty-undo-step"));
    if (envInt("RW_EDIT_FUZZ_ALL", 0) != 0)
        skippedInvariants.clear();
    const QString other = qEnvironmentVariable("RW_EDIT_FUZZ_CASES");  // a folder of cases to replay instead
    const QDir dir(other.isEmpty() ? QStringLiteral(RW_TEST_DATA_DIR "/editfuzz") : other);
    for (const QString& name : dir.entryList({QStringLiteral("*.steps")}, QDir::Files, QDir::Name)) {
        QString note;
        const Steps steps = editfuzz::readSteps(dir.filePath(name), &note);
        bool skippedKind = false;
        for (const auto& s : steps)
            skippedKind = skippedKind || kShortRunSkippedKinds.contains(s.kind);
        if (skippedKind)
            continue;
        SCOPED_TRACE(name.toStdString());
        const auto failure = run(steps);
        EXPECT_FALSE(failure) << (failure ? QStringLiteral("%1 after step %2: %3\nfound as: %4")
                                                .arg(failure->invariant)
                                                .arg(failure->step)
                                                .arg(failure->detail, note)
                                                .toStdString()
                                          : std::string());
    }
}
