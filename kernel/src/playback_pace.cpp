#include "playback_pace.h"

#include <algorithm>
#include <cmath>

namespace rdve::playback {

int64_t FrameGrid::frameDur() const { return int64_t(std::llround(1e6 / fps)); }

int64_t FrameGrid::time(int64_t index) const
{
    return startPos + int64_t(std::floor(double(index) * 1e6 / fps + 0.5));
}

int64_t FrameGrid::firstAtOrAfter(int64_t t) const
{
    int64_t i = std::max<int64_t>(0, int64_t(std::ceil(double(t - startPos) * fps / 1e6)));
    // The rounding of time() may put the neighbour on the other side.
    while (i > 0 && time(i - 1) >= t)
        --i;
    while (time(i) < t)
        ++i;
    return i;
}

void RenderPace::record(int64_t tookUs)
{
    recent_[size_t(head_)] = std::clamp<int64_t>(tookUs, 0, kMaxUs);
    head_ = (head_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
}

int64_t RenderPace::estimateUs() const { return rankedUs(kRankFromTop); }

int64_t RenderPace::typicalUs() const { return rankedUs((kWindow + 1) / 2); }

int64_t RenderPace::rankedUs(int fromTop) const
{
    if (count_ == 0)
        return 0;
    std::array<int64_t, kWindow> sorted = recent_;
    const auto first = sorted.begin(), last = sorted.begin() + count_;
    // Until the window fills, the same place among the frames timed so far.
    const int rank = (count_ - 1) * (kWindow - fromTop) / (kWindow - 1);
    std::nth_element(first, first + rank, last);
    return sorted[size_t(rank)];
}

bool RenderPace::ready(size_t queued, size_t capacity, int64_t frameDur) const
{
    if (queued >= capacity)
        return true;
    const int64_t last = count_ > 0 ? recent_[size_t((head_ + kWindow - 1) % kWindow)] : 0;
    // Two frames' time: a quiet machine's first renders (decoders growing their frame
    // pools) take a little over a frame; a loaded one's several.
    return queued >= kPrerollFrames && count_ > 0 && last <= 2 * frameDur;
}

int64_t RenderPace::pick(const FrameGrid& grid, int64_t next, int64_t clock) const
{
    const int64_t estimate = estimateUs(), frameDur = grid.frameDur();
    const int64_t onTime = clock + estimate - frameDur / 2;
    int64_t i = grid.time(next) >= onTime ? next : std::max(next, grid.firstAtOrAfter(onTime));
    // Slower than the frame rate by most renders, not by the estimate: a renderer that
    // keeps up on the whole has the queue for its slower frames. (And only once the
    // window is full: the first renders of a session, with decoders and caches warming
    // up, would start a lead nobody needs.)
    if (count_ == kWindow && typicalUs() > frameDur && grid.time(i) - (clock + estimate) < kLeadUs)
        ++i;
    return i;
}

} // namespace rdve::playback
