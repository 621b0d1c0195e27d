// The remaining time an export shows, from the progress readings of runs whose pace
// is known: ticks about a second apart, a little late as on a busy machine.
#include "KFExportRemainingTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

struct Pace {
    double untilPercent, percentPerSecond;
};

struct PacedRun {
    const char* what;
    double setupSeconds;      // progress 0, then the engine's start mark, until the first frames come out
    std::vector<Pace> paces;  // then these, one after the other
    double changeSeconds;     // > 0: checked only from one window's length after this time
};

double progressAt(const PacedRun& r, double s)
{
    if (s < r.setupSeconds)
        return s < 0.5 ? 0.0 : 0.1;
    double at = r.setupSeconds, done = 0;
    for (const Pace& p : r.paces) {
        const double length = (p.untilPercent - done) / p.percentPerSecond;
        if (s < at + length)
            return std::min(99.9, done + (s - at) * p.percentPerSecond);
        at += length;
        done = p.untilPercent;
    }
    return 99.9;
}

double endOf(const PacedRun& r)
{
    double at = r.setupSeconds, done = 0;
    for (const Pace& p : r.paces) {
        at += (p.untilPercent - done) / p.percentPerSecond;
        done = p.untilPercent;
    }
    return at;
}

} // namespace

// From a quarter of the way on until the last two seconds, the estimate is within 15 %
// of the time the run really takes: after a long start, and once a pace that changed
// for good (the machine busier or freer) has lasted a window's length.
TEST(ExportRemainingTime, FollowsThePaceOfTheRunWithinFifteenPercent)
{
    const PacedRun runs[] = {
        {"steady after a long start", 6, {{100, 2.0}}, 0},
        {"slower for good half-way", 3, {{50, 2.0}, {100, 1.0}}, 3 + 25},
        {"faster for good from 40 %", 3, {{40, 1.0}, {100, 1.5}}, 3 + 40},
    };
    for (const PacedRun& r : runs) {
        SCOPED_TRACE(r.what);
        KFExportRemainingTime remaining;
        const double end = endOf(r);
        const double checkFrom = r.changeSeconds > 0 ? r.changeSeconds + KFExportRemainingTime::kWindowMs / 1000.0 : 0;
        int checked = 0;
        qint64 ms = 0;
        for (int tick = 0; ms / 1000.0 < end - 2; ++tick, ms += 1000 + (tick % 3) * 37) {
            const double s = ms / 1000.0, percent = progressAt(r, s);
            remaining.add(ms, percent);
            if (percent < 25 || s < checkFrom)
                continue;
            const double real = end - s;
            ASSERT_GE(remaining.seconds(), 0) << "at " << percent << " %";
            EXPECT_NEAR(remaining.seconds(), real, 0.15 * real) << "at " << percent << " %";
            ++checked;
        }
        EXPECT_GT(checked, 3);
    }
}

// A busy machine: the pace goes down and up again every few seconds as other work comes
// and goes (here half a period slow, half fast, around a known mean). By half way the
// estimate has settled: up to three quarters of the way (while several periods are still
// to come, so the real time left does not hang on where in a period the run ends), it
// is within 10 % of the time the run really takes.
TEST(ExportRemainingTime, OnABusyMachineSettlesWithinTenPercentByHalfWay)
{
    const struct {
        double setupSeconds, periodSeconds, slow, fast, meanPercentPerSecond;
    } machines[] = {{4, 20, 0.5, 1.5, 0.25}, {3, 12, 0.4, 1.6, 0.4}, {5, 40, 0.5, 1.5, 0.1}};
    for (const auto& m : machines) {
        SCOPED_TRACE(testing::Message() << "period " << m.periodSeconds << " s, paces " << m.slow << " and " << m.fast);
        PacedRun r{"busy", m.setupSeconds, {}, 0};
        double done = 0;
        for (int half = 0; done < 100; ++half) {
            const double pace = m.meanPercentPerSecond * (half % 2 == 0 ? m.slow : m.fast);
            done = std::min(100.0, done + pace * m.periodSeconds / 2);
            r.paces.push_back({done, pace});
        }
        KFExportRemainingTime remaining;
        const double end = endOf(r);
        int checked = 0;
        qint64 ms = 0;
        for (int tick = 0; ms / 1000.0 < end - 2; ++tick, ms += 1000 + (tick % 3) * 37) {
            const double s = ms / 1000.0, percent = progressAt(r, s);
            remaining.add(ms, percent);
            if (percent < 50 || percent > 75)
                continue;
            const double real = end - s;
            ASSERT_GE(remaining.seconds(), 0) << "at " << percent << " %";
            EXPECT_NEAR(remaining.seconds(), real, 0.10 * real) << "at " << percent << " %";
            ++checked;
        }
        EXPECT_GT(checked, 10);
    }
}
