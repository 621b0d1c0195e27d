#include "deinterlace.h"
#include "filter_chain.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <string>

namespace rdve {

Deinterlacer::~Deinterlacer() { reset(); }

bool Deinterlacer::wanted(const AVCodecParameters* par)
{
    return par && (par->field_order == AV_FIELD_TT || par->field_order == AV_FIELD_BB ||
                   par->field_order == AV_FIELD_TB || par->field_order == AV_FIELD_BT);
}

void Deinterlacer::reset()
{
    avfilter_graph_free(&graph_);
    src_ = sink_ = nullptr;
    waiting_.clear();
    nextPts_ = 0;
    finished_ = false;
}

bool Deinterlacer::setUp(const AVFrame& f)
{
    reset();
    w_ = f.width;
    h_ = f.height;
    fmt_ = f.format;
    graph_ = avfilter_graph_alloc();
    if (!graph_)
        return false;
    graph_->nb_threads = 1;
    // Times are counted by the frames put in (bwdif doubles them); the decoded frames keep
    // their own, which the frames that come out take again.
    const std::string args = "video_size=" + std::to_string(f.width) + "x" + std::to_string(f.height) +
                             ":pix_fmt=" + std::to_string(f.format) + ":time_base=1/1000:pixel_aspect=1/1";
    // Each frame's own field order (parity auto); frames that say they are progressive pass.
    return buildFilterChain(graph_, false, args, "bwdif=mode=send_frame:parity=auto:deint=interlaced", &src_, &sink_);
}

bool Deinterlacer::push(FramePtr f)
{
    if (failed_ || !f)
        return false;
    if (!graph_ || f->width != w_ || f->height != h_ || f->format != fmt_) {
        if (graph_) // a new size mid-stream: what is held comes out no more
            reset();
        if (!setUp(*f)) {
            reset();
            failed_ = true;
            return false;
        }
    }
    FramePtr in(av_frame_clone(f.get()));
    if (!in)
        return false;
    in->pts = nextPts_++;
    in->sample_aspect_ratio = AVRational{1, 1};
    if (av_buffersrc_add_frame_flags(src_, in.get(), 0) < 0) {
        reset();
        failed_ = true;
        return false;
    }
    waiting_.push_back(std::move(f));
    return true;
}

void Deinterlacer::finish()
{
    if (graph_ && !finished_)
        av_buffersrc_add_frame_flags(src_, nullptr, 0);
    finished_ = true;
}

FramePtr Deinterlacer::pull()
{
    if (!graph_ || waiting_.empty())
        return nullptr;
    FramePtr out(av_frame_alloc());
    if (!out || av_buffersink_get_frame(sink_, out.get()) < 0)
        return nullptr;
    FramePtr decoded = std::move(waiting_.front());
    waiting_.pop_front();
    // The decoded frame's times, size facts and colours; the picture bwdif made.
    if (av_frame_copy_props(out.get(), decoded.get()) < 0)
        return decoded;
    out->interlaced_frame = 0;
    out->sample_aspect_ratio = decoded->sample_aspect_ratio;
    return out;
}

} // namespace rdve
