// Which frame preview playback renders next, from how long its frames took lately.
//
// A frame rendered now is ready a render time later; one due before that would be shown
// late, so the worker goes straight to the first frame that will still be on time. The
// render time to expect is a high rank of the last few frames' times rather than a
// running mean: one frame held up (the process waited for a core) does not make the
// next frames be skipped, while a machine that stays slower moves it within a few
// frames. The frames passed over are then those the clock has passed plus those it
// passes during one render, so a slow machine shows every second or third frame on
// time instead of dropping runs of them.
//
// A renderer slower than the frame rate (most of its renders take longer than a frame)
// also keeps a lead: while the frame it would render is ready less than kLeadUs
// before its time, it passes over one frame more.
// The frames it has to drop anyway then go one at a time, early and regularly, and a
// render held up later eats into the lead instead of costing the frames due meanwhile
// in one run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rdve::playback {

// Frame i of a playing session is at startPos + i / fps (µs, rounded).
struct FrameGrid {
    int64_t startPos = 0;
    double fps = 30;

    int64_t frameDur() const;
    int64_t time(int64_t index) const;
    int64_t firstAtOrAfter(int64_t t) const; // the first frame (index >= 0) at or after t
};

class RenderPace {
public:
    static constexpr int kWindow = 9;     // frames remembered
    static constexpr int kRankFromTop = 3; // the estimate: the 3rd longest of them
    static constexpr int64_t kMaxUs = 500000;
    static constexpr int64_t kLeadUs = 100000; // kept by a renderer slower than the frame rate
    static constexpr size_t kPrerollFrames = 3;  // ready before the clock starts, at the least

    void record(int64_t tookUs);
    int64_t estimateUs() const; // 0 until a frame was timed
    int64_t typicalUs() const;  // the middle of the times remembered (0 likewise)

    // Whether the clock may start with `queued` frames rendered ahead of it: once
    // kPrerollFrames are ready and the last of them took at most two frames' time, else
    // once `capacity` frames are. A renderer still slow at its start (decoders growing
    // their frame pools, taking several frames' time on a loaded machine) then starts
    // with a full queue in hand instead of falling behind the clock at once, and
    // passing over the frames due meanwhile in long runs (each of which its decoders
    // read all the same).
    bool ready(size_t queued, size_t capacity, int64_t frameDur) const;

    // The frame to render next at `clock`: `next` when it will be ready within half a
    // frame of its time, else the first later frame that will be; one frame further
    // while a renderer slower than the frame rate has less than kLeadUs in hand.
    int64_t pick(const FrameGrid& grid, int64_t next, int64_t clock) const;

private:
    int64_t rankedUs(int fromTop) const;

    std::array<int64_t, kWindow> recent_{};
    int count_ = 0, head_ = 0;
};

} // namespace rdve::playback
