/*
 * Runs HDR frames through a libavfilter graph that turns them into BT.709 yuv420p. apply() has
 * setUp() build the graph on first use, keeps it for later frames of the same size, format and
 * transfer, and has it rebuilt when one of these changes. If building or running the graph fails,
 * failed_ is set, and from then on apply() on that object returns null at once.
 */
#include "tone_map.h"
#include "filter_chain.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <string>

namespace rdve {

ToneMap::~ToneMap() { reset(); }

void ToneMap::reset()
{
    avfilter_graph_free(&graph_);
    // Freeing the graph frees its filters too, so these two pointers would dangle.
    src_ = sink_ = nullptr;
}

bool ToneMap::isHdr(const AVFrame& f)
{
    return f.color_trc == AVCOL_TRC_SMPTE2084 || f.color_trc == AVCOL_TRC_ARIB_STD_B67;
}

bool ToneMap::setUp(const AVFrame& f)
{
    reset();
    w_ = f.width;
    h_ = f.height;
    fmt_ = f.format;
    trc_ = f.color_trc;
    graph_ = avfilter_graph_alloc();
    if (!graph_)
        return false;
    graph_->nb_threads = 1;
    const std::string args = "video_size=" + std::to_string(f.width) + "x" + std::to_string(f.height) +
                             ":pix_fmt=" + std::to_string(f.format) + ":time_base=1/1000000:pixel_aspect=1/1";
    // The transfer and primaries come with each frame; the light level of SDR white is
    // 100 nits, as in FFmpeg's usual chain.
    const char* chain = "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
                        "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";
    return buildFilterChain(graph_, false, args, chain, &src_, &sink_);
}

FramePtr ToneMap::apply(const AVFrame& f)
{
    if (failed_)
        return nullptr;
    if (!graph_ || f.width != w_ || f.height != h_ || f.format != fmt_ || f.color_trc != trc_) {
        if (!setUp(f)) {
            reset();
            failed_ = true;
            return nullptr;
        }
    }
    // The clone shares f's pixel buffers but has its own fields, so the pts and aspect ratio set
    // below leave f untouched.
    FramePtr in(av_frame_clone(&f));
    FramePtr out(av_frame_alloc());
    if (!in || !out)
        return nullptr;
    in->pts = 0;
    in->sample_aspect_ratio = AVRational{1, 1};
    if (av_buffersrc_add_frame_flags(src_, in.get(), AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        av_buffersink_get_frame(sink_, out.get()) < 0) {
        reset();
        failed_ = true;
        return nullptr;
    }
    // The decoder's times and facts, the tone-mapped picture's colours.
    if (av_frame_copy_props(out.get(), &f) < 0)
        return nullptr;
    // These must follow av_frame_copy_props, which has just put f's HDR colour tags on the
    // converted picture.
    out->color_primaries = AVCOL_PRI_BT709;
    out->color_trc = AVCOL_TRC_BT709;
    out->colorspace = AVCOL_SPC_BT709;
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

} // namespace rdve
