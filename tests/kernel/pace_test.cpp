// Which frame playback renders next, on tables of render times (no clock involved): the
// frames passed over are those that could not be on time, spread out, and one frame
// held up does not make the next ones be passed over.
#include "../../kernel/src/playback_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using rdve::playback::FrameGrid;
using rdve::playback::RenderPace;

constexpr int64_t kMs = 1000;
constexpr int64_t kQueueFrames = 5; // what the playback worker renders ahead at most

std::vector<int64_t> repeat(int64_t us, int n) { return std::vector<int64_t>(size_t(n), us); }
std::vector<int64_t> operator+(std::vector<int64_t> a, const std::vector<int64_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Played {
    std::vector<int64_t> dropsBySecond; // frames passed over, by the second they were due in
    int64_t dropped = 0, longestRun = 0;
    int64_t worstLateUs = 0; // a rendered frame ready after its time, from `settled` on
};

// The playback worker on a virtual clock: render k takes renders[k], then the times of
// `cycle` over and over, plus perSkippedUs for every frame passed over (a decoder still
// reads them).
Played play(const std::vector<int64_t>& renders, const std::vector<int64_t>& cycle, int64_t perSkippedUs,
            int64_t frames, int64_t settled)
{
    const FrameGrid grid{0, 30};
    RenderPace pace;
    Played p;
    p.dropsBySecond.assign(size_t(grid.time(frames) / 1000000 + 1), 0);
    int64_t now = 0, next = 0;
    for (size_t k = 0; next < frames; ++k) {
        now = std::max(now, grid.time(next) - kQueueFrames * grid.frameDur()); // the queue is full
        const int64_t index = std::min(frames, pace.pick(grid, next, now));
        for (int64_t i = next; i < index; ++i)
            ++p.dropsBySecond[size_t(grid.time(i) / 1000000)];
        p.dropped += index - next;
        p.longestRun = std::max(p.longestRun, index - next);
        if (index == frames)
            break;
        const int64_t took = (k < renders.size() ? renders[k] : cycle[(k - renders.size()) % cycle.size()])
                             + perSkippedUs * (index - next);
        now += took;
        pace.record(took);
        if (index >= settled)
            p.worstLateUs = std::max(p.worstLateUs, now - grid.time(index));
        next = index + 1;
    }
    return p;
}

TEST(KernelPace, FrameGridFindsTheFirstFrameAtOrAfterATime)
{
    const FrameGrid grid{1000000, 30};
    for (int64_t i : {0, 1, 2, 29, 30, 31, 899}) {
        EXPECT_EQ(grid.firstAtOrAfter(grid.time(i)), i);
        EXPECT_EQ(grid.firstAtOrAfter(grid.time(i) - 1), i);
        EXPECT_EQ(grid.firstAtOrAfter(grid.time(i) + 1), i + 1);
    }
    EXPECT_EQ(grid.firstAtOrAfter(0), 0); // before the start
}

TEST(KernelPace, OneSlowFrameDoesNotMoveTheEstimate)
{
    RenderPace pace;
    EXPECT_EQ(pace.estimateUs(), 0);
    for (int i = 0; i < 20; ++i)
        pace.record(20 * kMs);
    pace.record(300 * kMs);
    EXPECT_EQ(pace.estimateUs(), 20 * kMs);
    pace.record(20 * kMs);
    EXPECT_EQ(pace.estimateUs(), 20 * kMs);
    // A machine that stays slower moves it within a few frames.
    for (int i = 0; i < 3; ++i)
        pace.record(60 * kMs);
    EXPECT_EQ(pace.estimateUs(), 60 * kMs);
}

TEST(KernelPace, NextFrameIsTheFirstThatWillBeOnTime)
{
    const FrameGrid grid{0, 30};
    RenderPace pace;
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10)), 10); // nothing timed yet: the frame due now
    for (int i = 0; i < 9; ++i)
        pace.record(50 * kMs);
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 50 * kMs), 10);   // ready when due
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 40 * kMs), 10);   // within half a frame
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 20 * kMs), 11);   // would be 30 ms late
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10)), 11);              // 17 ms after its time
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) + 10 * kMs), 12);   // 11 would be 27 ms late
    EXPECT_EQ(pace.pick(grid, 10, grid.time(20) - kMs), 21);        // behind: the frames passed
}

struct DropCase {
    const char* name;
    std::vector<int64_t> renders, cycle;
    int64_t perSkippedUs;
    int64_t maxDropped;    // frames passed over in all
    int64_t maxRun;        // consecutive frames passed over
    int64_t maxSecondSpread; // most minus fewest dropped in a second, from the third second on
    int64_t maxLateUs;       // a frame ready after its time, from the third second on
};

class KernelPaceDrops : public ::testing::TestWithParam<DropCase> {};

TEST_P(KernelPaceDrops, DropOnlyWhatCannotBeOnTimeAndSpreadIt)
{
    const DropCase& c = GetParam();
    const int64_t frames = 300; // 10 s
    const Played p = play(c.renders, c.cycle, c.perSkippedUs, frames, 60);
    EXPECT_LE(p.dropped, c.maxDropped) << c.name;
    EXPECT_LE(p.longestRun, c.maxRun) << c.name;
    const auto [fewest, most] = std::minmax_element(p.dropsBySecond.begin() + 2, p.dropsBySecond.end() - 1);
    EXPECT_LE(*most - *fewest, c.maxSecondSpread) << c.name;
    EXPECT_LE(p.worstLateUs, c.maxLateUs) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, KernelPaceDrops,
    ::testing::Values(
        // Fast enough: nothing passed over.
        DropCase{"steady 20 ms", {}, {20 * kMs}, 0, 0, 0, 0, 0},
        // Held up once for 300 ms (the queue covers 167 ms of it): only the frames due
        // during the rest, then every frame on time again.
        DropCase{"one 300 ms frame", repeat(20 * kMs, 30) + repeat(300 * kMs, 1), {20 * kMs}, 0, 5, 5, 5, 0},
        // Twice as slow as the frame rate from the 30th frame on: every second frame,
        // within half a frame of its time.
        DropCase{"sustained 60 ms", repeat(20 * kMs, 30), {60 * kMs}, 0, 150, 1, 2, 17 * kMs},
        // Uneven render times of 50 to 110 ms: a frame is late by no more than its render
        // took longer than most do.
        DropCase{"uneven 50 to 110 ms", repeat(20 * kMs, 30),
                 {70 * kMs, 50 * kMs, 90 * kMs, 110 * kMs, 60 * kMs, 80 * kMs, 75 * kMs, 70 * kMs, 85 * kMs, 65 * kMs},
                 0, 170, 3, 2, 45 * kMs},
        // A decoder that still reads the frames passed over: 25 ms for each frame read
        // plus 20 ms of drawing. Every third frame fits.
        DropCase{"decoding the skipped frames", repeat(20 * kMs, 30), {45 * kMs}, 25 * kMs, 200, 2, 2, 17 * kMs}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

} // namespace
