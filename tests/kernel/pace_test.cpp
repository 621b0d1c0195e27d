// Which frame playback renders next, on tables of render times (no clock involved): the
// frames passed over are those that could not be on time, spread out, one frame held up
// does not make the next ones be passed over, a renderer slower than the frame rate
// drops single frames early rather than runs of them after a render held up, and one
// slow at its start has its queue filled before the clock starts.
#include "../../kernel/src/playback_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace {

using rdve::playback::FrameGrid;
using rdve::playback::RenderPace;

constexpr int64_t kMs = 1000;
constexpr size_t kQueueFrames = 5; // what the playback worker renders ahead at most

struct Played {
    std::vector<int64_t> dropsBySecond; // frames passed over, by the second they were due in
    int64_t dropped = 0, longestRun = 0;
    int64_t worstLateUs = 0; // a rendered frame ready after its time, from `settled` on
    int64_t startUs = -1;    // play -> the clock started
};

// A render's time: the k-th render, going `frames` frames on (the frames passed over are
// decoded too), started at `now` on the virtual clock.
using RenderTime = std::function<int64_t(size_t k, int64_t frames, int64_t now)>;

// The playback worker on a virtual clock: it renders ahead until the pace is ready to
// start the clock (the first render, which holds the seek, untimed), then waits while
// kQueueFrames rendered frames are not yet due, picks the next frame, and renders it in
// the time `took` says (`now` on the clock, 0 before it starts).
Played play(const RenderTime& took, int64_t frames, int64_t settled)
{
    const FrameGrid grid{0, 30};
    RenderPace pace;
    Played p;
    p.dropsBySecond.assign(size_t(grid.time(frames) / 1000000 + 1), 0);
    std::deque<int64_t> queued; // when the rendered frames not yet shown are shown (clock)
    int64_t wall = 0, start = -1, next = 0;
    const auto clock = [&] { return start < 0 ? 0 : wall - start; };
    for (size_t k = 0; next < frames; ++k) {
        if (start < 0 && pace.ready(queued.size(), kQueueFrames, grid.frameDur())) {
            start = wall;
            p.startUs = wall;
        }
        while (start >= 0 && !queued.empty() && (queued.front() <= clock() || queued.size() >= kQueueFrames)) {
            wall = std::max(wall, start + queued.front());
            queued.pop_front();
        }
        const int64_t index = start < 0 ? next : std::min(frames, pace.pick(grid, next, clock()));
        for (int64_t i = next; i < index; ++i)
            ++p.dropsBySecond[size_t(grid.time(i) / 1000000)];
        p.dropped += index - next;
        p.longestRun = std::max(p.longestRun, index - next);
        if (index == frames)
            break;
        const int64_t t = took(k, index - next + 1, clock());
        wall += t;
        if (k > 0)
            pace.record(t);
        if (start >= 0 && index >= settled)
            p.worstLateUs = std::max(p.worstLateUs, clock() - grid.time(index));
        queued.push_back(std::max(clock(), grid.time(index)));
        next = index + 1;
    }
    return p;
}

// The first `warm` renders take warmUs, then the times of `cycle` over and over, plus
// perSkippedUs for every frame passed over.
RenderTime table(int warm, int64_t warmUs, std::vector<int64_t> cycle, int64_t perSkippedUs = 0)
{
    return [=](size_t k, int64_t frames, int64_t) {
        const int64_t own = k < size_t(warm) ? warmUs : cycle[(k - size_t(warm)) % cycle.size()];
        return own + perSkippedUs * (frames - 1);
    };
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
        pace.record(30 * kMs);
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 30 * kMs), 10);   // ready when due
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 20 * kMs), 10);   // within half a frame
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10)), 11);              // would be 30 ms late
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) + 10 * kMs), 11);   // 11 is 7 ms late
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) + 25 * kMs), 12);   // 11 would be 22 ms late
    EXPECT_EQ(pace.pick(grid, 10, grid.time(20) - kMs), 21);        // behind: the frames passed
}

TEST(KernelPace, ASlowRendererPassesOverOneFrameMoreUntilItHasALead)
{
    const FrameGrid grid{0, 30};
    RenderPace pace;
    for (int i = 0; i < 9; ++i)
        pace.record(50 * kMs);
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 50 * kMs), 11);  // on time, nothing in hand
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10)), 12);             // 11 is on time, 12 a frame early
    EXPECT_EQ(pace.pick(grid, 10, grid.time(10) - 160 * kMs), 10); // 110 ms in hand
}

TEST(KernelPace, TheClockStartsOnceTheFirstFramesKeepUpOrTheQueueIsFull)
{
    const int64_t frame = FrameGrid{0, 30}.frameDur();
    const size_t preroll = RenderPace::kPrerollFrames;
    RenderPace quiet, loaded;
    EXPECT_FALSE(quiet.ready(preroll, kQueueFrames, frame)); // nothing timed yet
    quiet.record(40 * kMs); // a quiet machine's first renders: a little over a frame
    quiet.record(45 * kMs);
    EXPECT_FALSE(quiet.ready(preroll - 1, kQueueFrames, frame));
    EXPECT_TRUE(quiet.ready(preroll, kQueueFrames, frame));
    loaded.record(60 * kMs); // a loaded machine's: several frames
    loaded.record(200 * kMs);
    EXPECT_FALSE(loaded.ready(preroll, kQueueFrames, frame));
    EXPECT_FALSE(loaded.ready(kQueueFrames - 1, kQueueFrames, frame));
    EXPECT_TRUE(loaded.ready(kQueueFrames, kQueueFrames, frame));
}

struct DropCase {
    const char* name;
    RenderTime took;
    int64_t maxDropped;      // frames passed over in all
    int64_t maxRun;          // consecutive frames passed over
    int64_t maxSecondSpread; // most minus fewest dropped in a second, from the third second on
    int64_t maxLateUs;       // a frame ready after its time, from the third second on
};

class KernelPaceDrops : public ::testing::TestWithParam<DropCase> {};

TEST_P(KernelPaceDrops, DropOnlyWhatCannotBeOnTimeAndSpreadIt)
{
    const DropCase& c = GetParam();
    const int64_t frames = 300; // 10 s
    const Played p = play(c.took, frames, 60);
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
        DropCase{"steady 20 ms", table(0, 0, {20 * kMs}), 0, 0, 0, 0},
        // Held up once for 300 ms (the queue covers 167 ms of it): only the frames due
        // during the rest, then every frame on time again.
        DropCase{"one 300 ms frame", [](size_t k, int64_t, int64_t) { return k == 30 ? 300 * kMs : 20 * kMs; }, 5,
                 5, 5, 0},
        // Twice as slow as the frame rate from the 30th frame on: every second frame (two
        // at a time a few times while it builds its lead), ready when due.
        DropCase{"sustained 60 ms", table(30, 20 * kMs, {60 * kMs}), 150, 2, 2, 0},
        // Uneven render times of 50 to 110 ms: a frame is late by no more than its render
        // took longer than most do.
        DropCase{"uneven 50 to 110 ms",
                 table(30, 20 * kMs,
                       {70 * kMs, 50 * kMs, 90 * kMs, 110 * kMs, 60 * kMs, 80 * kMs, 75 * kMs, 70 * kMs, 85 * kMs,
                        65 * kMs}),
                 170, 4, 2, 45 * kMs},
        // A decoder that still reads the frames passed over: 25 ms for each frame read
        // plus 20 ms of drawing. Every third frame fits.
        DropCase{"decoding the skipped frames", table(30, 20 * kMs, {45 * kMs}, 25 * kMs), 200, 2, 3, 17 * kMs},
        // Quick on the whole (most renders within a frame, a third of them up to 50 ms):
        // the queue takes the slower ones; only the start, with nothing queued yet, may
        // cost a frame.
        DropCase{"mostly quick, a third up to 50 ms",
                 table(0, 0, {15 * kMs, 45 * kMs, 20 * kMs, 25 * kMs, 50 * kMs, 15 * kMs, 30 * kMs, 45 * kMs, 20 * kMs}),
                 1, 1, 0, 20 * kMs},
        // Slow to start (the decoders' first frames: 150 ms a render), then 45 ms; 25 ms
        // more for every frame read on the way: with a full queue in hand when the clock
        // starts, the runs passed over stay short and no frame is late. (Starting with
        // one frame, the clock ran away from it: every render read more frames than the
        // one before, in runs of up to 20, and frames came 130 ms late.)
        DropCase{"slow first renders", table(8, 150 * kMs, {45 * kMs}, 25 * kMs), 200, 8, 6, 17 * kMs},
        // A little slower than the frame rate and held up for 150 ms once a second: the
        // lead takes the hold-up, the frames dropped go one or two at a time and none is
        // late by more than a render.
        DropCase{"40 ms, held up once a second",
                 [](size_t, int64_t frames, int64_t now) {
                     const bool held = now >= 1000 * kMs && now % (1000 * kMs) < 40 * kMs;
                     return (held ? 150 * kMs : 40 * kMs) + 10 * kMs * (frames - 1);
                 },
                 110, 2, 3, 40 * kMs}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

} // namespace
