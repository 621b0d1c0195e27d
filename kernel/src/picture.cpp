#include "picture.h"

#include "colour.h"
#include "cores.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include <libyuv/convert_argb.h>
#include <libyuv/scale.h>
#include <libyuv/scale_argb.h>

namespace rdve {

FrameScaler::~FrameScaler()
{
    release();
}

void FrameScaler::release()
{
    ctx_.reset();
    bgra_.reset();
    mt_.reset();
    for (SwsContext*& c : bandCtx_)
        sws_freeContext(c);
    bandCtx_.clear();
    std::vector<uint8_t>().swap(yuv_);
    std::vector<uint8_t>().swap(wide_);
    bands_.clear();
    bands_.shrink_to_fit();
}

static void noFree(void*, uint8_t*) {}

bool FrameScaler::scaleThreaded(const AVFrame* src, int dw, int dh, uint8_t* dst, int dstStride)
{
    SwsKey key{src->width, src->height, src->format, dw, dh, AV_PIX_FMT_BGRA,
               rgbFlags(SWS_BILINEAR, src->width, src->height, dw, dh), threads_, colourOf(*src), Colour{}};
    SwsContext* c = mt_.get(key);
    if (!c)
        return false;
    // Each row's vector stores reach a few pixels past its end where the width is not a
    // multiple of 16: on one thread the next row writes over them, but a slice's last row
    // reaches into the next slice's first, which another thread may have written already.
    // Such widths are drawn into rows with room after them, then copied.
    const bool padded = dw % 16 != 0;
    uint8_t* target = dst;
    int targetStride = dstStride;
    if (padded) {
        targetStride = (dw * 4 + 64 + 63) & ~63;
        if (wide_.size() < size_t(targetStride) * size_t(dh) + 64)
            wide_.resize(size_t(targetStride) * size_t(dh) + 64);
        target = wide_.data();
    }
    FramePtr out(av_frame_alloc());
    if (!out)
        return false;
    out->width = dw;
    out->height = dh;
    out->format = AV_PIX_FMT_BGRA;
    out->data[0] = target;
    out->linesize[0] = targetStride;
    out->buf[0] = av_buffer_create(target, size_t(targetStride) * dh, noFree, nullptr, 0);
    if (!out->buf[0])
        return false;
    if (sws_scale_frame(c, out.get(), src) < 0)
        return false;
    if (padded)
        for (int y = 0; y < dh; ++y)
            std::memcpy(dst + size_t(y) * size_t(dstStride), target + size_t(y) * size_t(targetStride), size_t(dw) * 4);
    return true;
}

// Rows [j0, j1) of an sw x sh plane doubled to dw x dh (dw, dh: twice sw, sh, or one
// less) by libyuv's bilinear doubling, made from only the source rows they need, into
// tmp; returns where row j0 lies in it (stride tstride). Each doubled row depends on the
// two nearest source rows and an edge row on its own, so the rows equal those of
// doubling the whole plane; tmp holds up to j1 - j0 + 6 rows.
static uint8_t* doubledRows(const uint8_t* src, int stride, int sw, int sh, int dw, int dh, int j0, int j1,
                            uint8_t* tmp, int tstride)
{
    const int a = j0 == 0 ? 0 : (j0 - 1) / 2;
    const int b = std::min(sh, (j1 - 1) / 2 + 2);
    const int rows = b == sh ? dh - 2 * a : 2 * (b - a);
    libyuv::ScalePlane(src + size_t(a) * size_t(stride), stride, sw, b - a, tmp, tstride, dw, rows,
                       libyuv::kFilterBilinear);
    return tmp + size_t(j0 - 2 * a) * size_t(tstride);
}

namespace {

// How libyuv turns a 4:2:0 picture of colour c into BGRA as swscale does: its constants,
// and whether the planes are spread to full range first (libyuv's own limited-range
// BT.709 strays up to 13 levels from swscale's; spread, the full-range one keeps within
// 2). No constants: a matrix left to swscale.
struct YuvMatrix {
    const libyuv::YuvConstants* k = nullptr;
    bool spread = false;
};

YuvMatrix yuvMatrix(const Colour& c)
{
    if (c.matrix == AVCOL_SPC_SMPTE170M)
        return {c.full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants, false};
    if (c.matrix == AVCOL_SPC_BT709)
        return {&libyuv::kYuvF709Constants, !c.full};
    return {};
}

// Rows of 4:2:0 planes (y: h rows, u and v: (h + 1) / 2) to BGRA; the planes are ours
// to change (spread in place where the matrix asks for it).
bool yuvToBgra(const YuvMatrix& m, uint8_t* y, int ys, uint8_t* u, uint8_t* v, int cs, int w, int h, uint8_t* dst,
               int dstStride)
{
    if (m.spread) {
        const RangeSpread& t = rangeSpread();
        spreadPlane(t.luma, y, ys, w, h);
        spreadPlane(t.chroma, u, cs, (w + 1) / 2, (h + 1) / 2);
        spreadPlane(t.chroma, v, cs, (w + 1) / 2, (h + 1) / 2);
    }
    return libyuv::I420ToARGBMatrix(y, ys, u, cs, v, cs, dst, dstStride, m.k, w, h) == 0;
}

} // namespace

bool FrameScaler::scaleDoubled(const AVFrame* f, int dw, int dh, uint8_t* dst, int dstStride)
{
    // Each band goes in strips of kStrip rows: doubled into a small buffer that stays in
    // the cache, then converted into dst.
    constexpr int kStrip = 32;
    const YuvMatrix m = yuvMatrix(colourOf(*f));
    const int ys = (dw + 63) & ~63, cw = (dw + 1) / 2, cs = (cw + 63) & ~63;
    const int sw = f->width, sh = f->height, csw = (sw + 1) / 2, csh = (sh + 1) / 2, cdh = (dh + 1) / 2;
    const size_t ySize = size_t(ys) * (kStrip + 6), cSize = size_t(cs) * (kStrip / 2 + 7);
    const int n = rowBandCount(dw, dh, threads_, 2);
    if (int(bands_.size()) < n)
        bands_.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        if (bands_[size_t(i)].size() < ySize + 2 * cSize)
            bands_[size_t(i)].resize(ySize + 2 * cSize);
    std::atomic<bool> ok = true;
    forRowBands(dw, dh, threads_, 2, [&](int i, int b0, int b1) {
        uint8_t* buf = bands_[size_t(i)].data();
        for (int j0 = b0; j0 < b1; j0 += kStrip) {
            const int j1 = std::min(b1, j0 + kStrip), c0 = j0 / 2, c1 = (j1 + 1) / 2;
            uint8_t* y = doubledRows(f->data[0], f->linesize[0], sw, sh, dw, dh, j0, j1, buf, ys);
            uint8_t* u = doubledRows(f->data[1], f->linesize[1], csw, csh, cw, cdh, c0, c1, buf + ySize, cs);
            uint8_t* v = doubledRows(f->data[2], f->linesize[2], csw, csh, cw, cdh, c0, c1, buf + ySize + cSize, cs);
            if (!yuvToBgra(m, y, ys, u, v, cs, dw, j1 - j0, dst + size_t(j0) * size_t(dstStride), dstStride))
                ok = false;
        }
    });
    return ok;
}

// Rows [j0, j1) of a 4:2:0 picture (j0 even, j1 even or the last row) to BGRA.
static bool convertRows(const YuvMatrix& m, uint8_t* y, int ys, uint8_t* u, uint8_t* v, int cs, int w, int j0, int j1,
                        uint8_t* dst, int dstStride)
{
    y += size_t(j0) * size_t(ys);
    u += size_t(j0 / 2) * size_t(cs);
    v += size_t(j0 / 2) * size_t(cs);
    return yuvToBgra(m, y, ys, u, v, cs, w, j1 - j0, dst + size_t(j0) * size_t(dstStride), dstStride);
}

// Whether this libswscale places the luma rows of an output slice asked for on its own
// (sws_receive_slice) at half the slice's start, as it places the 4:2:0 chroma rows:
// some versions do. Found once, on a small picture.
static bool lumaSliceHalved()
{
    static const bool halved = [] {
        SwsContext* c = sws_getContext(16, 16, AV_PIX_FMT_YUV420P, 16, 32, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                       nullptr, nullptr);
        FramePtr src(av_frame_alloc()), dst(av_frame_alloc());
        bool result = false;
        if (c && src && dst) {
            src->width = dst->width = 16;
            src->height = 16;
            dst->height = 32;
            src->format = dst->format = AV_PIX_FMT_YUV420P;
            if (av_frame_get_buffer(src.get(), 0) >= 0 && av_frame_get_buffer(dst.get(), 0) >= 0) {
                for (int p = 0; p < 3; ++p) {
                    std::memset(src->data[p], 200, size_t(src->linesize[p]) * size_t(p ? 8 : 16));
                    std::memset(dst->data[p], 0, size_t(dst->linesize[p]) * size_t(p ? 16 : 32));
                }
                if (sws_frame_start(c, dst.get(), src.get()) >= 0) {
                    // Rows 8 to 15 asked for: rows 4 to 11 written when halved.
                    if (sws_send_slice(c, 0, 16) >= 0 && sws_receive_slice(c, 8, 8) >= 0)
                        result = dst->data[0][4 * dst->linesize[0]] != 0 && dst->data[0][12 * dst->linesize[0]] == 0;
                    sws_frame_end(c);
                }
            }
        }
        sws_freeContext(c);
        return result;
    }();
    return halved;
}

FrameScaler::Planes FrameScaler::planes(int dw, int dh)
{
    // Rows start on 64-byte boundaries, as vector code likes them.
    Planes p;
    p.ys = (dw + 63) & ~63;
    p.cs = ((dw + 1) / 2 + 63) & ~63;
    const size_t ySize = size_t(p.ys) * dh, cSize = size_t(p.cs) * ((dh + 1) / 2);
    if (yuv_.size() < ySize + 2 * cSize + 64)
        yuv_.resize(ySize + 2 * cSize + 64);
    p.y = yuv_.data() + (64 - reinterpret_cast<uintptr_t>(yuv_.data()) % 64) % 64;
    p.u = p.y + ySize;
    p.v = p.u + cSize;
    return p;
}

bool FrameScaler::scaleEnlarged(const AVFrame* f, int dw, int dh, uint8_t* dst, int dstStride)
{
    const Planes p = planes(dw, dh);
    const int ys = p.ys, cs = p.cs;
    FramePtr big(av_frame_alloc());
    if (!big)
        return false;
    big->width = dw;
    big->height = dh;
    big->format = f->format;
    big->data[0] = p.y;
    big->data[1] = p.u;
    big->data[2] = p.v;
    big->linesize[0] = ys;
    big->linesize[1] = big->linesize[2] = cs;
    // The converters take references: one buffer that frees nothing.
    big->buf[0] = av_buffer_create(yuv_.data(), yuv_.size(), noFree, nullptr, 0);
    if (!big->buf[0])
        return false;
    // swscale takes a slice of an odd height only as the whole picture.
    const int threads = dh % 2 ? 1 : threads_;
    const int n = rowBandCount(dw, dh, threads, 2);
    if (int(bandCtx_.size()) < n)
        bandCtx_.resize(size_t(n), nullptr);
    const YuvMatrix m = yuvMatrix(colourOf(*f));
    std::atomic<bool> ok = true;
    const bool halved = lumaSliceHalved();
    forRowBands(dw, dh, threads, 2, [&](int i, int j0, int j1) {
        SwsContext*& c = bandCtx_[size_t(i)];
        const auto fmt = AVPixelFormat(f->format);
        c = sws_getCachedContext(c, f->width, f->height, fmt, dw, dh, fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
        FramePtr out(av_frame_alloc());
        if (!c || !out || av_frame_ref(out.get(), big.get()) < 0) {
            ok = false;
            return;
        }
        // Where this libswscale writes the band's luma rows at half their place, the luma
        // plane it is given starts lower by the difference.
        if (halved)
            out->data[0] += size_t(j0 - j0 / 2) * size_t(ys);
        if (sws_frame_start(c, out.get(), f) < 0) {
            ok = false;
            return;
        }
        const bool scaled = sws_send_slice(c, 0, unsigned(f->height)) >= 0 &&
                            sws_receive_slice(c, unsigned(j0), unsigned(j1 - j0)) >= 0;
        sws_frame_end(c);
        if (!scaled || !convertRows(m, big->data[0], ys, big->data[1], big->data[2], cs, dw, j0, j1, dst, dstStride))
            ok = false;
    });
    return ok;
}

bool FrameScaler::scale(const AVFrame* f, int x0, int y0, int x1, int y1, int dw, int dh, uint8_t* dst,
                        int dstStride)
{
    if (!f || dw <= 0 || dh <= 0 || x1 <= x0 || y1 <= y0)
        return false;
    FramePtr sdr;
    if (ToneMap::isHdr(*f) && (sdr = toneMap_.apply(*f)))
        f = sdr.get();
    FramePtr v(av_frame_alloc());
    if (!v || av_frame_ref(v.get(), f) < 0)
        return false;
    v->crop_left = size_t(std::clamp(x0, 0, f->width - 1));
    v->crop_top = size_t(std::clamp(y0, 0, f->height - 1));
    v->crop_right = size_t(f->width - std::clamp(x1, int(v->crop_left) + 1, f->width));
    v->crop_bottom = size_t(f->height - std::clamp(y1, int(v->crop_top) + 1, f->height));
    if (av_frame_apply_cropping(v.get(), AV_FRAME_CROP_UNALIGNED) < 0)
        return false;
    // An enlarged 4:2:0 picture is scaled in YUV first, then converted at its size, band by
    // band; doubling has a fast path of its own. Shrinking keeps the direct conversion, which
    // keeps the chroma's detail, for the screen as for the export: the preview shows the
    // picture the export writes.
    const int fmt = v->format;
    const bool yuv420 = (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P) && yuvMatrix(colourOf(*v)).k;
    if (yuv420 && dw == 2 * v->width && dh == 2 * v->height)
        return scaleDoubled(v.get(), dw, dh, dst, dstStride);
    if (yuv420 && dw >= v->width && dh >= v->height && (dw > v->width || dh > v->height))
        return scaleEnlarged(v.get(), dw, dh, dst, dstStride);
    // A size that changes from call to call (an animated clip) would set up the threaded
    // converter, its threads and tables, every time: the plain one is cheaper to remake.
    const bool steady = dw == lastSize_[0] && dh == lastSize_[1];
    lastSize_[0] = dw;
    lastSize_[1] = dh;
    if (threads_ != 1 && steady && int64_t(dw) * dh >= 512 * 288)
        return scaleThreaded(v.get(), dw, dh, dst, dstStride);
    SwsContext* c = ctx_.get(SwsKey{v->width, v->height, v->format, dw, dh, AV_PIX_FMT_BGRA,
                                    rgbFlags(SWS_BILINEAR, v->width, v->height, dw, dh), 1, colourOf(*v), Colour{}});
    if (!c)
        return false;
    uint8_t* d[4] = {dst, nullptr, nullptr, nullptr};
    int ls[4] = {dstStride, 0, 0, 0};
    return sws_scale(c, v->data, v->linesize, 0, v->height, d, ls) > 0;
}

bool FrameScaler::scale(const Image& src, Image& dst, int dw, int dh)
{
    if (src.w <= 0 || src.h <= 0 || dw <= 0 || dh <= 0)
        return false;
    dst.resize(dw, dh);
    dst.opaque = src.opaque;
    SwsContext* c = bgra_.get(SwsKey{src.w, src.h, AV_PIX_FMT_BGRA, dw, dh, AV_PIX_FMT_BGRA, SWS_BILINEAR});
    if (!c)
        return false;
    const uint8_t* s[4] = {src.px.data(), nullptr, nullptr, nullptr};
    int sls[4] = {src.w * 4, 0, 0, 0};
    uint8_t* d[4] = {dst.px.data(), nullptr, nullptr, nullptr};
    int dls[4] = {dw * 4, 0, 0, 0};
    return sws_scale(c, s, sls, 0, src.h, d, dls) > 0;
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

void mirror(Image& img, int flip)
{
    uint32_t* px = reinterpret_cast<uint32_t*>(img.px.data());
    const size_t w = size_t(img.w), h = size_t(img.h);
    if (flip & 1)
        for (size_t y = 0; y < h; ++y)
            std::reverse(px + y * w, px + (y + 1) * w);
    if (flip & 2)
        for (size_t y = 0; y < h / 2; ++y)
            std::swap_ranges(px + y * w, px + (y + 1) * w, px + (h - 1 - y) * w);
}

static inline uint8_t div255(unsigned v) { return uint8_t((v + 128 + ((v + 128) >> 8)) >> 8); }

namespace {

// Modes with divisions or roots read a table of all 256 x 256 pairs, built once.
using PairTable = std::array<uint8_t, 256 * 256>;

const PairTable& pairTable(BlendMode m)
{
    // Never destroyed: a renderer may blend while the process exits.
    static const auto* tables = [] {
        auto* t = new std::array<PairTable, 3>;
        for (int s = 0; s < 256; ++s) {
            for (int d = 0; d < 256; ++d) {
                const double S = s / 255.0, D = d / 255.0;
                double dodge = d == 0 ? 0 : s == 255 ? 1 : std::min(1.0, D / (1 - S));
                double burn = d == 255 ? 1 : s == 0 ? 0 : 1 - std::min(1.0, (1 - D) / S);
                double soft;
                if (S <= 0.5) {
                    soft = D - (1 - 2 * S) * D * (1 - D);
                } else {
                    const double g = D <= 0.25 ? ((16 * D - 12) * D + 4) * D : std::sqrt(D);
                    soft = D + (2 * S - 1) * (g - D);
                }
                const size_t i = size_t(s) * 256 + size_t(d);
                (*t)[0][i] = uint8_t(std::lround(dodge * 255));
                (*t)[1][i] = uint8_t(std::lround(burn * 255));
                (*t)[2][i] = uint8_t(std::lround(std::clamp(soft, 0.0, 1.0) * 255));
            }
        }
        return t;
    }();
    return (*tables)[m == BlendMode::ColorDodge ? 0 : m == BlendMode::ColorBurn ? 1 : 2];
}

// Narrows the canvas columns [c0, c1) of source row sy to the row's span.
inline void rowSpan(const Image& src, int sy, int x, int& c0, int& c1)
{
    if (src.spans.empty())
        return;
    const auto [first, last] = src.spans[size_t(sy)];
    c0 = std::max(c0, x + first);
    c1 = std::min(c1, x + last);
}

// dst + a * (B(src, dst) - dst) over the clipped rows, one loop per mode. The alpha
// of each pixel is spread over its colour bytes first (its own byte gets 0, so the
// canvas stays opaque); the mixing then runs over plain byte arrays.
template <class F>
void blendRows(const Canvas& dst, const Image& src, int x, int y, int x0, int y0, int x1, int y1, unsigned op255,
               F mix)
{
    std::vector<uint8_t> alpha(size_t(x1 - x0) * 4);
    uint8_t* a = alpha.data();
    for (int yy = y0; yy < y1; ++yy) {
        int c0 = x0, c1 = x1;
        rowSpan(src, yy - y, x, c0, c1);
        const int n = c1 - c0;
        if (n <= 0)
            continue;
        const uint8_t* s = src.row(yy - y) + size_t(c0 - x) * 4;
        uint8_t* d = dst.row(yy) + size_t(c0) * 4;
        for (int i = 0; i < n; ++i) {
            const uint8_t k = op255 == 255 ? s[4 * i + 3] : div255(unsigned(s[4 * i + 3]) * op255);
            a[4 * i] = a[4 * i + 1] = a[4 * i + 2] = k;
            a[4 * i + 3] = 0;
        }
        for (int j = 0; j < 4 * n; ++j) {
            // Every step fits 16 bits, which lets the compiler use 16-bit lanes.
            const uint16_t b = uint16_t(mix(unsigned(s[j]), unsigned(d[j])));
            const uint16_t v = uint16_t(b * a[j] + d[j] * (255 - a[j]) + 128);
            d[j] = uint8_t(uint16_t(v + (v >> 8)) >> 8);
        }
    }
}

inline unsigned hardLight(unsigned s, unsigned d)
{
    return s < 128 ? div255(2 * s * d) : 255 - div255(2 * (255 - s) * (255 - d));
}

} // namespace

void blend(const Canvas& dst, const Image& src, int x, int y, double opacity, BlendMode mode)
{
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(dst.w, x + src.w), y1 = std::min(dst.h, y + src.h);
    if (x1 <= x0 || y1 <= y0 || !(opacity > 0.0))
        return;
    const unsigned op255 = unsigned(std::clamp(opacity, 0.0, 1.0) * 255.0 + 0.5);
    if (op255 == 0)
        return;
    using U = unsigned;
    switch (mode) {
    case BlendMode::Normal:
        break;
    case BlendMode::Multiply:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return div255(s * d); });
    case BlendMode::Screen:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255,
                         [](U s, U d) -> U { return s + d - div255(s * d); });
    case BlendMode::Overlay:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return hardLight(d, s); });
    case BlendMode::Darken:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return std::min(s, d); });
    case BlendMode::Lighten:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return std::max(s, d); });
    case BlendMode::ColorDodge:
    case BlendMode::ColorBurn:
    case BlendMode::SoftLight: {
        const uint8_t* t = pairTable(mode).data();
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [t](U s, U d) -> U { return t[s * 256 + d]; });
    }
    case BlendMode::HardLight:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return hardLight(s, d); });
    case BlendMode::Difference:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return s > d ? s - d : d - s; });
    case BlendMode::Exclusion:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255,
                         [](U s, U d) -> U { return s + d - 2 * U(div255(s * d)); });
    case BlendMode::Add:
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U d) -> U { return std::min(255u, s + d); });
    }
    if (!src.opaque)
        return blendRows(dst, src, x, y, x0, y0, x1, y1, op255, [](U s, U) -> U { return s; });
    // An opaque picture: a copy, or one mix with the same weight for every byte (the
    // canvas is opaque, so its alpha stays 255).
    const uint16_t a = uint16_t(op255), na = uint16_t(255 - op255);
    for (int yy = y0; yy < y1; ++yy) {
        int c0 = x0, c1 = x1;
        rowSpan(src, yy - y, x, c0, c1);
        const int n = c1 - c0;
        if (n <= 0)
            continue;
        const uint8_t* s = src.row(yy - y) + size_t(c0 - x) * 4;
        uint8_t* d = dst.row(yy) + size_t(c0) * 4;
        if (op255 == 255) {
            std::memcpy(d, s, size_t(n) * 4);
            continue;
        }
        for (int j = 0; j < 4 * n; ++j) {
            const uint16_t v = uint16_t(s[j] * a + d[j] * na + 128);
            d[j] = uint8_t(uint16_t(v + (v >> 8)) >> 8);
        }
    }
}

void Turn::bounds(double& l, double& t, double& r, double& b) const
{
    const double a = angle * M_PI / 180, c = std::abs(std::cos(a)), s = std::abs(std::sin(a));
    const double hw = (x1 - x0) / 2 * scale, hh = (y1 - y0) / 2 * scale;
    const double cx = (x0 + x1) / 2 + dx, cy = (y0 + y1) / 2 + dy;
    const double ew = hw * c + hh * s, eh = hw * s + hh * c;
    l = cx - ew;
    r = cx + ew;
    t = cy - eh;
    b = cy + eh;
}

bool turnPicture(const Image& src, const Turn& t, int W, int H, int& x, int& y, Image& out)
{
    const double hw = (t.x1 - t.x0) / 2 * t.scale, hh = (t.y1 - t.y0) / 2 * t.scale;
    if (src.w <= 0 || src.h <= 0 || !(hw > 0) || !(hh > 0) || !(t.shownU > 0))
        return false;
    double l, tp, r, b;
    t.bounds(l, tp, r, b);
    const auto lim = [](double v) { return std::clamp(v, -1.0e7, 1.0e7); };
    const int X0 = std::max(0, int(std::floor(lim(l))) - 1), Y0 = std::max(0, int(std::floor(lim(tp))) - 1);
    const int X1 = std::min(W, int(std::ceil(lim(r))) + 1), Y1 = std::min(H, int(std::ceil(lim(b))) + 1);
    if (X1 <= X0 || Y1 <= Y0)
        return false;
    x = X0;
    y = Y0;
    const int w = X1 - X0, h = Y1 - Y0;
    out.resize(w, h);
    out.opaque = false;
    // Frame pixel centre -> picture position, in 16.16 fixed point: a step along x or
    // along y adds a constant.
    const double a = t.angle * M_PI / 180, ca = std::cos(a), sa = std::sin(a);
    const double cx = (t.x0 + t.x1) / 2 + t.dx, cy = (t.y0 + t.y1) / 2 + t.dy;
    const double ku = src.w / (2 * hw), kv = src.h / (2 * hh);
    const auto fixed = [](double v) { return int64_t(std::llround(v * 65536.0)); };
    const int64_t duX = fixed(ca * ku), dvX = fixed(-sa * kv), duY = fixed(sa * ku), dvY = fixed(ca * kv);
    const double px = X0 + 0.5 - cx, py = Y0 + 0.5 - cy;
    const int64_t u0 = fixed((ca * px + sa * py + hw) * ku - 0.5), v0 = fixed((-sa * px + ca * py + hh) * kv - 0.5);
    const int sw = std::clamp(int(std::ceil(src.w * std::min(1.0, t.shownU))), 1, src.w), sh = src.h;
    out.spans.resize(size_t(h));
    // The columns of a row where a tap can fall in the picture: -1 <= u < sw and
    // -1 <= v < sh (in pixels), with u and v linear in the column.
    const auto within = [](double at0, double step, double lo, double hi, double& from, double& to) {
        if (step == 0) {
            if (at0 < lo || at0 >= hi)
                to = from - 1;
            return;
        }
        double a = (lo - at0) / step, b = (hi - at0) / step;
        if (a > b)
            std::swap(a, b);
        from = std::max(from, std::floor(a));
        to = std::min(to, std::ceil(b));
    };
    for (int yy = 0; yy < h; ++yy) {
        const int64_t ur = u0 + duY * yy, vr = v0 + dvY * yy;
        double from = 0, to = w;
        within(ur / 65536.0, duX / 65536.0, -1, sw, from, to);
        within(vr / 65536.0, dvX / 65536.0, -1, sh, from, to);
        const int xs = int(std::clamp(from, 0.0, double(w))), xe = std::max(xs, int(std::clamp(to, 0.0, double(w))));
        out.spans[size_t(yy)] = {xs, xe};
        uint8_t* row = out.row(yy);
        std::memset(row, 0, size_t(xs) * 4);
        std::memset(row + size_t(xe) * 4, 0, size_t(w - xe) * 4);
        int64_t u = ur + duX * xs, v = vr + dvX * xs;
        uint8_t* o = row + size_t(xs) * 4;
        for (int xx = xs; xx < xe; ++xx, u += duX, v += dvX, o += 4) {
            const int64_t iu = u >> 16, iv = v >> 16;
            if (iu < -1 || iv < -1 || iu >= sw || iv >= sh) {
                std::memset(o, 0, 4);
                continue;
            }
            const int fx = int((u >> 9) & 127), fy = int((v >> 9) & 127);
            const int cx0 = int(iu), cy0 = int(iv);
            const bool in0 = cx0 >= 0, in1 = cx0 + 1 < sw, inT = cy0 >= 0, inB = cy0 + 1 < sh;
            const int wt[4] = {in0 && inT ? (128 - fx) * (128 - fy) : 0, in1 && inT ? fx * (128 - fy) : 0,
                               in0 && inB ? (128 - fx) * fy : 0, in1 && inB ? fx * fy : 0};
            const uint8_t* tap[4] = {
                src.px.data() + (size_t(std::max(cy0, 0)) * src.w + size_t(std::max(cx0, 0))) * 4,
                src.px.data() + (size_t(std::max(cy0, 0)) * src.w + size_t(std::min(cx0 + 1, sw - 1))) * 4,
                src.px.data() + (size_t(std::min(cy0 + 1, sh - 1)) * src.w + size_t(std::max(cx0, 0))) * 4,
                src.px.data() + (size_t(std::min(cy0 + 1, sh - 1)) * src.w + size_t(std::min(cx0 + 1, sw - 1))) * 4,
            };
            unsigned A = 0;
            for (int k = 0; k < 4; ++k)
                A += unsigned(wt[k]) * tap[k][3];
            if (A == 0) {
                std::memset(o, 0, 4);
                continue;
            }
            if (A == 255u * 16384u) { // only opaque taps: plain bilinear
                for (int c = 0; c < 3; ++c)
                    o[c] = uint8_t((wt[0] * tap[0][c] + wt[1] * tap[1][c] + wt[2] * tap[2][c] + wt[3] * tap[3][c] +
                                    8192) >> 14);
                o[3] = 255;
                continue;
            }
            // Colours weighted by their alpha, so transparent pixels lend no colour.
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                for (int k = 0; k < 4; ++k)
                    sum += uint64_t(unsigned(wt[k]) * tap[k][3]) * tap[k][c];
                o[c] = uint8_t(std::min<uint64_t>(255, (sum + A / 2) / A));
            }
            o[3] = uint8_t((A + 8192) >> 14);
        }
    }
    return true;
}

void fill(const Canvas& dst, uint8_t b, uint8_t g, uint8_t r)
{
    const uint32_t px = uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | 0xFF000000u;
    for (int y = 0; y < dst.h; ++y) {
        uint32_t* d = reinterpret_cast<uint32_t*>(dst.row(y));
        std::fill(d, d + dst.w, px);
    }
}

// One row of BGRA pixels blurred over 2 * radius + 1 pixels (edge pixels repeat) into
// out; alpha becomes 255. inv: 2^32 / (2 * radius + 1), rounded up.
static void blurRow(const uint8_t* in, uint8_t* out, int n, int radius, uint64_t inv)
{
    const auto at = [&](int i) { return in + size_t(std::clamp(i, 0, n - 1)) * 4; };
    uint32_t s0 = 0, s1 = 0, s2 = 0;
    for (int i = -radius; i <= radius; ++i) {
        s0 += at(i)[0];
        s1 += at(i)[1];
        s2 += at(i)[2];
    }
    for (int i = 0; i < n; ++i) {
        uint8_t* o = out + size_t(i) * 4;
        o[0] = uint8_t((s0 * inv) >> 32);
        o[1] = uint8_t((s1 * inv) >> 32);
        o[2] = uint8_t((s2 * inv) >> 32);
        o[3] = 255;
        const uint8_t* add = at(i + radius + 1);
        const uint8_t* sub = at(i - radius);
        s0 += unsigned(add[0]) - sub[0];
        s1 += unsigned(add[1]) - sub[1];
        s2 += unsigned(add[2]) - sub[2];
    }
}

void boxBlur(Image& img, int radius, int passes)
{
    if (img.w <= 0 || img.h <= 0)
        return;
    radius = std::max(1, radius);
    const int w = img.w, h = img.h, win = 2 * radius + 1;
    // sum / win as a multiply: exact for every sum up to 255 * win.
    const uint64_t inv = (uint64_t(1) << 32) / unsigned(win) + 1;
    std::vector<uint8_t> tmp(size_t(w) * 4);
    std::vector<uint8_t> src;
    std::vector<uint32_t> sum(size_t(w) * 4);
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < h; ++y) {
            std::memcpy(tmp.data(), img.row(y), size_t(w) * 4);
            blurRow(tmp.data(), img.row(y), w, radius, inv);
        }
        // Down the columns a row at a time (one running sum per byte), which reads the
        // picture in memory order instead of a column at a time.
        src = img.px;
        const auto in = [&](int y) { return src.data() + size_t(std::clamp(y, 0, h - 1)) * size_t(w) * 4; };
        std::fill(sum.begin(), sum.end(), 0u);
        for (int i = -radius; i <= radius; ++i) {
            const uint8_t* r = in(i);
            for (size_t j = 0; j < sum.size(); ++j)
                sum[j] += r[j];
        }
        for (int y = 0; y < h; ++y) {
            uint8_t* o = img.row(y);
            for (size_t j = 0; j < sum.size(); ++j)
                o[j] = uint8_t((uint64_t(sum[j]) * inv) >> 32);
            for (int x = 0; x < w; ++x)
                o[size_t(x) * 4 + 3] = 255;
            const uint8_t* add = in(y + radius + 1);
            const uint8_t* sub = in(y - radius);
            for (size_t j = 0; j < sum.size(); ++j)
                sum[j] += unsigned(add[j]) - unsigned(sub[j]);
        }
    }
    img.opaque = true;
}

} // namespace rdve
