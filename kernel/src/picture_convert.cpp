/*
 * Turns a BGRA picture into a pooled frame, either in one libyuv call or as horizontal bands that
 * swscale converts in parallel. FramePool fixes the plane layout once and lays it over each buffer
 * it hands out. PictureConverter::init then settles the route and the bands; convert fills a frame
 * and returns null if getting it or converting any part failed. The swscale contexts are kept
 * between calls, so one converter runs one convert at a time, even when its pool is shared.
 */
#include "picture_convert.h"

#include "colour.h"
#include "cores.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <libyuv/convert_from_argb.h>

#include <algorithm>
#include <future>
#include <thread>

namespace rdve {

FramePool::~FramePool() { av_buffer_pool_uninit(&pool_); } // buffers still out free themselves

bool FramePool::init(int w, int h, AVPixelFormat fmt)
{
    w_ = w;
    h_ = h;
    fmt_ = fmt;
    // Rows and planes aligned as av_frame_get_buffer would, for the encoders' SIMD.
    constexpr int kAlign = 64;
    // Row sizes come from the padded width, while the frames keep the real one: YUV420P at 1000
    // pixels gets luma rows of 1024 bytes and chroma rows of 512.
    if (av_image_fill_linesizes(linesize_, fmt, FFALIGN(w, kAlign)) < 0)
        return false;
    for (int& l : linesize_)
        l = FFALIGN(l, kAlign);
    ptrdiff_t ls[4];
    for (int i = 0; i < 4; ++i)
        ls[i] = linesize_[i];
    size_t sizes[4] = {};
    if (av_image_fill_plane_sizes(sizes, fmt, h, ls) < 0)
        return false;
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        offset_[i] = total;
        total += FFALIGN(sizes[i], size_t(kAlign));
    }
    // The extra bytes let get() move a buffer's start up to the next 64-byte boundary without
    // running past its end.
    pool_ = av_buffer_pool_init(total + kAlign, av_buffer_alloc);
    return pool_ != nullptr;
}

FramePtr FramePool::get()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        return nullptr;
    f->buf[0] = av_buffer_pool_get(pool_);
    if (!f->buf[0])
        return nullptr;
    f->format = fmt_;
    f->width = w_;
    f->height = h_;
    uint8_t* base = f->buf[0]->data;
    base += (64 - uintptr_t(base) % 64) % 64;
    for (int i = 0; i < 4; ++i) {
        f->linesize[i] = linesize_[i];
        // A plane the format lacks has stride 0 and gets a null pointer, which ends the plane loop
        // in convert().
        f->data[i] = linesize_[i] ? base + offset_[i] : nullptr;
    }
    return f;
}

PictureConverter::~PictureConverter()
{
    for (auto& b : bands_)
        sws_freeContext(b.sws);
}

bool PictureConverter::init(int w, int h, AVPixelFormat fmt, int bands, Path path, FramePool* shared)
{
    w_ = w;
    h_ = h;
    fmt_ = fmt;
    shared_ = shared;
    if (!shared_ && !pool_.init(w, h, fmt))
        return false;
    // libyuv's ARGB is B, G, R, A in memory: our BGRA. Its I420 is BT.601, limited range:
    // the colours of an export up to 576 lines; a larger one is BT.709, through swscale.
    const Colour colour = exportColour(h, fmt);
    simd_ = fmt == AV_PIX_FMT_YUV420P && path == Path::Auto && colour == Colour{};
    if (simd_)
        return true;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    if (!d)
        return false;
    const int step = 1 << std::max<int>(d->log2_chroma_h, 1); // band edges on chroma rows
    const int n = bands > 0 ? bands : std::clamp(usableCores() / 2, 1, 4);
    int y = 0;
    for (int i = 0; i < n && y < h; ++i) {
        // The last band takes whatever is left: 270 lines in 4 bands with a step of 2 end at 66,
        // 134, 202 and 270.
        int y1 = i == n - 1 ? h : std::min(h, (h * (i + 1) / n) / step * step);
        // With very few lines, rounding down can leave a band empty; it is skipped and its lines
        // go to a later one.
        if (y1 <= y)
            continue;
        Band b{y, y1 - y,
               sws_getContext(w, y1 - y, AV_PIX_FMT_BGRA, w, y1 - y, fmt, SWS_BICUBIC, nullptr, nullptr, nullptr)};
        if (!b.sws)
            return false;
        bands_.push_back(b);
        const int* matrix = sws_getCoefficients(colour.matrix);
        // The source is full range, as RGB is; the destination follows the export. 1 << 16 is 1.0
        // in fixed point, leaving contrast and saturation unchanged.
        sws_setColorspaceDetails(b.sws, matrix, 1, matrix, colour.full, 0, 1 << 16, 1 << 16);
        y = y1;
    }
    return !bands_.empty();
}

FramePtr PictureConverter::convert(const uint8_t* bgra, int bgraStride)
{
    FramePtr f = shared_ ? shared_->get() : pool_.get();
    if (!f)
        return nullptr;
    if (simd_) {
        const int r = libyuv::ARGBToI420(bgra, bgraStride, f->data[0], f->linesize[0], f->data[1], f->linesize[1],
                                         f->data[2], f->linesize[2], w_, h_);
        return r == 0 ? std::move(f) : nullptr;
    }
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt_);
    auto run = [&](const Band& b) {
        const uint8_t* src[4] = {bgra + size_t(b.y) * bgraStride, nullptr, nullptr, nullptr};
        const int stride[4] = {bgraStride, 0, 0, 0};
        uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
        for (int p = 0; p < 4 && f->data[p]; ++p) {
            const int shift = (p == 1 || p == 2) ? d->log2_chroma_h : 0;
            dst[p] = f->data[p] + size_t(b.y >> shift) * f->linesize[p];
        }
        return sws_scale(b.sws, src, stride, 0, b.h, dst, f->linesize) == b.h;
    };
    std::vector<std::future<bool>> rest;
    for (size_t i = 1; i < bands_.size(); ++i)
        rest.push_back(std::async(std::launch::async, run, std::cref(bands_[i])));
    bool ok = run(bands_[0]);
    // get() comes first so that each band is waited for even after a failure: the tasks still use
    // the picture and f.
    for (auto& r : rest)
        ok = r.get() && ok;
    return ok ? std::move(f) : nullptr;
}

} // namespace rdve
