// Interlaced video made progressive as it is decoded, by libavfilter's bwdif (one frame
// out for each frame in, the field order each frame carries): every consumer (preview,
// export, thumbnails) draws the same woven-free picture. bwdif needs the frame after
// the one it makes, so frames come out one behind the frames put in; the end of the
// input lets the last one out, and a seek starts it anew.
#pragma once

#include "ffmpeg.h"

#include <deque>

struct AVFilterGraph;
struct AVFilterContext;

namespace rdve {

class Deinterlacer {
public:
    Deinterlacer() = default;
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;
    ~Deinterlacer();
    // Whether a stream with this field order (or a frame that says it is interlaced) is
    // deinterlaced.
    static bool wanted(const AVCodecParameters* par);
    // Puts a decoded frame in; false when the filters fail (then frames pass as they are).
    bool push(FramePtr f);
    // No more frames until the next reset: lets the last one out.
    void finish();
    // The next progressive frame with the times and facts of its decoded frame, or null
    // when it needs another frame first (or all have come out after finish()).
    FramePtr pull();
    // Forgets every frame put in (a seek).
    void reset();
    bool failed() const { return failed_; }

private:
    bool setUp(const AVFrame& f);
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext *src_ = nullptr, *sink_ = nullptr;
    std::deque<FramePtr> waiting_; // the decoded frames whose progressive ones are still to come
    int64_t nextPts_ = 0;
    int w_ = 0, h_ = 0, fmt_ = -1;
    bool finished_ = false, failed_ = false;
};

} // namespace rdve
