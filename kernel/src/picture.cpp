#include "picture.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

namespace rdve {

FrameScaler::~FrameScaler()
{
    sws_freeContext(ctx_);
    sws_freeContext(mt_);
}

static void noFree(void*, uint8_t*) {}

bool FrameScaler::scaleThreaded(const AVFrame* src, int dw, int dh, uint8_t* dst, int dstStride)
{
    const int key[5] = {src->width, src->height, src->format, dw, dh};
    if (!mt_ || std::memcmp(key, mtKey_, sizeof key) != 0) {
        sws_freeContext(mt_);
        mt_ = sws_alloc_context();
        if (!mt_)
            return false;
        av_opt_set_int(mt_, "srcw", src->width, 0);
        av_opt_set_int(mt_, "srch", src->height, 0);
        av_opt_set_int(mt_, "src_format", src->format, 0);
        av_opt_set_int(mt_, "dstw", dw, 0);
        av_opt_set_int(mt_, "dsth", dh, 0);
        av_opt_set_int(mt_, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(mt_, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(mt_, "threads", threads_, 0);
        if (sws_init_context(mt_, nullptr, nullptr) < 0) {
            sws_freeContext(mt_);
            mt_ = nullptr;
            return false;
        }
        std::memcpy(mtKey_, key, sizeof key);
    }
    FramePtr out(av_frame_alloc());
    if (!out)
        return false;
    out->width = dw;
    out->height = dh;
    out->format = AV_PIX_FMT_BGRA;
    out->data[0] = dst;
    out->linesize[0] = dstStride;
    out->buf[0] = av_buffer_create(dst, size_t(dstStride) * dh, noFree, nullptr, 0);
    if (!out->buf[0])
        return false;
    return sws_scale_frame(mt_, out.get(), src) >= 0;
}

bool FrameScaler::scale(const AVFrame* f, int x0, int y0, int x1, int y1, int dw, int dh, uint8_t* dst,
                        int dstStride)
{
    if (!f || dw <= 0 || dh <= 0 || x1 <= x0 || y1 <= y0)
        return false;
    FramePtr v(av_frame_alloc());
    if (!v || av_frame_ref(v.get(), f) < 0)
        return false;
    v->crop_left = size_t(std::clamp(x0, 0, f->width - 1));
    v->crop_top = size_t(std::clamp(y0, 0, f->height - 1));
    v->crop_right = size_t(f->width - std::clamp(x1, int(v->crop_left) + 1, f->width));
    v->crop_bottom = size_t(f->height - std::clamp(y1, int(v->crop_top) + 1, f->height));
    if (av_frame_apply_cropping(v.get(), AV_FRAME_CROP_UNALIGNED) < 0)
        return false;
    if (threads_ != 1 && int64_t(dw) * dh >= 512 * 288)
        return scaleThreaded(v.get(), dw, dh, dst, dstStride);
    ctx_ = sws_getCachedContext(ctx_, v->width, v->height, AVPixelFormat(v->format), dw, dh, AV_PIX_FMT_BGRA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!ctx_)
        return false;
    uint8_t* d[4] = {dst, nullptr, nullptr, nullptr};
    int ls[4] = {dstStride, 0, 0, 0};
    return sws_scale(ctx_, v->data, v->linesize, 0, v->height, d, ls) > 0;
}

bool FrameScaler::scale(const Image& src, Image& dst, int dw, int dh)
{
    if (src.w <= 0 || src.h <= 0 || dw <= 0 || dh <= 0)
        return false;
    dst.resize(dw, dh);
    dst.opaque = src.opaque;
    ctx_ = sws_getCachedContext(ctx_, src.w, src.h, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                nullptr, nullptr, nullptr);
    if (!ctx_)
        return false;
    const uint8_t* s[4] = {src.px.data(), nullptr, nullptr, nullptr};
    int sls[4] = {src.w * 4, 0, 0, 0};
    uint8_t* d[4] = {dst.px.data(), nullptr, nullptr, nullptr};
    int dls[4] = {dw * 4, 0, 0, 0};
    return sws_scale(ctx_, s, sls, 0, src.h, d, dls) > 0;
}

void rotateFlip(const Image& src, int rotation, int flip, Image& dst)
{
    const bool quarter = rotation == 90 || rotation == 270;
    const int W = quarter ? src.h : src.w;
    const int H = quarter ? src.w : src.h;
    dst.resize(W, H);
    dst.opaque = src.opaque;
    const uint32_t* s = reinterpret_cast<const uint32_t*>(src.px.data());
    uint32_t* d = reinterpret_cast<uint32_t*>(dst.px.data());
    const bool fh = flip & 1, fv = flip & 2;
    const int sw = src.w;
    for (int Y = 0; Y < H; ++Y) {
        const int Yp = fv ? H - 1 - Y : Y;
        uint32_t* out = d + size_t(Y) * W;
        for (int X = 0; X < W; ++X) {
            const int Xp = fh ? W - 1 - X : X;
            int x, y;
            switch (rotation) {
            case 90: x = Yp; y = W - 1 - Xp; break;
            case 180: x = W - 1 - Xp; y = H - 1 - Yp; break;
            case 270: x = H - 1 - Yp; y = Xp; break;
            default: x = Xp; y = Yp; break;
            }
            out[X] = s[size_t(y) * sw + x];
        }
    }
}

static inline uint8_t div255(unsigned v) { return uint8_t((v + 128 + ((v + 128) >> 8)) >> 8); }

void blend(const Canvas& dst, const Image& src, int x, int y, double opacity, BlendOp op)
{
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.w, x + src.w), y1 = std::min(dst.h, y + src.h);
    if (x1 <= x0 || y1 <= y0 || opacity <= 0.0)
        return;
    const unsigned op255 = unsigned(std::clamp(opacity, 0.0, 1.0) * 255.0 + 0.5);
    const int n = x1 - x0;
    for (int yy = y0; yy < y1; ++yy) {
        const uint8_t* s = src.row(yy - y) + size_t(x0 - x) * 4;
        uint8_t* d = dst.row(yy) + size_t(x0) * 4;
        if (op == BlendOp::Over && src.opaque && op255 == 255) {
            std::memcpy(d, s, size_t(n) * 4); // opaque pictures carry alpha 255
            continue;
        }
        for (int i = 0; i < n; ++i, s += 4, d += 4) {
            unsigned a = op255 == 255 ? s[3] : div255(unsigned(s[3]) * op255);
            if (a == 0)
                continue;
            if (op == BlendOp::Screen) {
                for (int c = 0; c < 3; ++c) {
                    const unsigned scr = 255 - div255((255u - s[c]) * (255u - d[c]));
                    d[c] = div255(scr * a + d[c] * (255 - a));
                }
            } else if (a == 255) {
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
            } else {
                d[0] = div255(s[0] * a + d[0] * (255 - a));
                d[1] = div255(s[1] * a + d[1] * (255 - a));
                d[2] = div255(s[2] * a + d[2] * (255 - a));
            }
            d[3] = 255;
        }
    }
}

void fill(const Canvas& dst, uint8_t b, uint8_t g, uint8_t r)
{
    const uint32_t px = uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | 0xFF000000u;
    for (int y = 0; y < dst.h; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(dst.row(y));
        std::fill(d, d + dst.w, px);
    }
}

static void blurLine(const uint8_t* in, int inStep, uint8_t* out, int step, int n, int radius)
{
    // n pixels spaced inStep (input) / step (output) bytes apart; edge pixels repeat.
    unsigned sum[3] = {0, 0, 0};
    const int win = 2 * radius + 1;
    auto at = [&](int i) { return in + size_t(std::clamp(i, 0, n - 1)) * inStep; };
    for (int i = -radius; i <= radius; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += at(i)[c];
    for (int i = 0; i < n; ++i) {
        uint8_t* o = out + size_t(i) * step;
        for (int c = 0; c < 3; ++c)
            o[c] = uint8_t(sum[c] / win);
        o[3] = 255;
        const uint8_t* add = at(i + radius + 1);
        const uint8_t* sub = at(i - radius);
        for (int c = 0; c < 3; ++c)
            sum[c] += add[c] - sub[c];
    }
}

void boxBlur(Image& img, int radius, int passes)
{
    if (img.w <= 0 || img.h <= 0)
        return;
    radius = std::max(1, radius);
    std::vector<uint8_t> tmp(std::max(img.w, img.h) * 4);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < img.h; ++y) {
            std::memcpy(tmp.data(), img.row(y), size_t(img.w) * 4);
            blurLine(tmp.data(), 4, img.row(y), 4, img.w, radius);
        }
        for (int x = 0; x < img.w; ++x) {
            for (int y = 0; y < img.h; ++y)
                std::memcpy(&tmp[size_t(y) * 4], img.row(y) + size_t(x) * 4, 4);
            uint8_t* col = img.px.data() + size_t(x) * 4;
            blurLine(tmp.data(), 4, col, img.w * 4, img.h, radius);
        }
    }
    img.opaque = true;
}

} // namespace rdve
