/*
 * Settles which matrix and range a picture's Y'CbCr uses, and sets up swscale contexts that
 * convert accordingly. A decoded frame first has its gaps filled from codec, format and height,
 * then its colours are read off and can go into the key of a held context. Exports choose theirs
 * by the same 576-line limit. The range tables offer another route, spreading limited values in
 * place ahead of a full-range conversion.
 */
#include "colour.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>

namespace rdve {

namespace {

// Unknown formats and those with fewer than three components, such as grey, count as RGB here, so
// they are neither stamped nor tagged.
bool isRgbLike(AVPixelFormat fmt)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
    return !d || (d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) || d->nb_components < 3;
}

bool isJpegFormat(int fmt)
{
    switch (fmt) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P:
        return true;
    default:
        return false;
    }
}

// The matrices swscale knows; anything else (unspecified, reserved, RGB) is none of them.
bool knownMatrix(AVColorSpace m)
{
    switch (m) {
    case AVCOL_SPC_BT709:
    case AVCOL_SPC_FCC:
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
    case AVCOL_SPC_SMPTE240M:
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return true;
    default:
        return false;
    }
}

} // namespace

void stampColour(AVFrame* f, AVCodecID codec)
{
    if (!f || isRgbLike(AVPixelFormat(f->format)))
        return;
    const bool jpeg = codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_JPEGLS || isJpegFormat(f->format);
    // Only gaps are filled; a range or known matrix the stream states is kept. An unmarked
    // 1080-line H.264 frame becomes BT.709 limited, an MJPEG one of that size BT.601 full.
    if (f->color_range != AVCOL_RANGE_MPEG && f->color_range != AVCOL_RANGE_JPEG)
        f->color_range = jpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // WebP pictures are BT.601 by their format, whatever their size.
    if (!knownMatrix(f->colorspace))
        f->colorspace = jpeg || codec == AV_CODEC_ID_WEBP || f->height <= 576 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
}

Colour colourOf(const AVFrame& f)
{
    Colour c;
    // The codec is not known here: an unstamped MJPEG frame in a plain yuv format above 576 lines
    // would come out as BT.709, which is why stampColour goes first.
    c.matrix = knownMatrix(f.colorspace) ? f.colorspace
               : f.height > 576 && !isJpegFormat(f.format) ? AVCOL_SPC_BT709
                                                           : AVCOL_SPC_SMPTE170M;
    c.full = f.color_range == AVCOL_RANGE_JPEG || isJpegFormat(f.format);
    // The 601 family is one matrix: one name for it, so equal colours compare equal.
    if (c.matrix == AVCOL_SPC_BT470BG)
        c.matrix = AVCOL_SPC_SMPTE170M;
    return c;
}

Colour exportColour(int height, AVPixelFormat fmt)
{
    return Colour{height > 576 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M, isJpegFormat(fmt)};
}

void tagExportColour(AVCodecContext* ctx)
{
    if (isRgbLike(ctx->pix_fmt))
        return;
    // The height and pixel format must already be set on the encoder, since they pick the colours.
    const Colour c = exportColour(ctx->height, ctx->pix_fmt);
    const bool hd = c.matrix == AVCOL_SPC_BT709;
    ctx->colorspace = c.matrix;
    ctx->color_primaries = hd ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    ctx->color_trc = hd ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    ctx->color_range = c.full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
}

// The holder owns the context it returns: callers must not free it, and it lasts until a get with
// another key or a reset. After a failure the holder is empty, so the next call tries again.
SwsContext* SwsHolder::get(const SwsKey& key)
{
    if (ctx_ && key == key_)
        return ctx_;
    reset();
    SwsContext* c = sws_alloc_context();
    if (!c)
        return nullptr;
    av_opt_set_int(c, "srcw", key.sw, 0);
    av_opt_set_int(c, "srch", key.sh, 0);
    av_opt_set_int(c, "src_format", key.sfmt, 0);
    av_opt_set_int(c, "dstw", key.dw, 0);
    av_opt_set_int(c, "dsth", key.dh, 0);
    av_opt_set_int(c, "dst_format", key.dfmt, 0);
    av_opt_set_int(c, "sws_flags", key.flags, 0);
    av_opt_set_int(c, "threads", key.threads, 0);
    // Sizes, formats and flags have to be set before this call, which builds the scaler from them.
    // The context is not stored yet, so a failure frees it here.
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        sws_freeContext(c);
        return nullptr;
    }
    // An RGB side is full range and takes the other side's matrix: two different matrices
    // make swscale convert between them, RGB to RGB too.
    const bool srcRgb = isRgbLike(AVPixelFormat(key.sfmt)), dstRgb = isRgbLike(AVPixelFormat(key.dfmt));
    AVColorSpace srcMatrix = key.src.matrix, dstMatrix = key.dst.matrix;
    if (srcRgb && dstRgb)
        srcMatrix = dstMatrix = AVCOL_SPC_SMPTE170M;
    else if (srcRgb)
        srcMatrix = dstMatrix;
    else if (dstRgb)
        dstMatrix = srcMatrix;
    // The last three arguments are neutral: brightness 0, contrast and saturation 1.0 in 16.16
    // fixed point.
    sws_setColorspaceDetails(c, sws_getCoefficients(srcMatrix), srcRgb ? 1 : key.src.full,
                             sws_getCoefficients(dstMatrix), dstRgb ? 1 : key.dst.full, 0, 1 << 16, 1 << 16);
    ctx_ = c;
    key_ = key;
    return ctx_;
}

void SwsHolder::reset()
{
    sws_freeContext(ctx_);
    ctx_ = nullptr;
    key_ = SwsKey{};
}

int rgbFlags(int flags, int sw, int sh, int dw, int dh)
{
    // Point sampling there: its chroma falls on the pixels as the vector converter puts it
    // (65.8 dB between the two on noise), where bilinear spreads it.
    constexpr int kScalers = 0x7ff;
    // The old scaler bits are cleared before point sampling is set, so that only one scaler is
    // chosen. At equal sizes a width of 1918 (remainder 14) takes this path; 1920, or any resize,
    // keeps the flags as given.
    return sw == dw && sh == dh && dw % 16 != 0 ? (flags & ~kScalers) | SWS_POINT | SWS_ACCURATE_RND : flags;
}

const RangeSpread& rangeSpread()
{
    // Built once on the first call; C++ makes that initialisation safe between threads.
    static const RangeSpread t = [] {
        RangeSpread s{};
        for (int v = 0; v < 256; ++v) {
            s.luma[v] = uint8_t(std::clamp<long>(std::lround((v - 16) * 255.0 / 219.0), 0, 255));
            // The clamp matters at the top: 240 gives 255.5, which rounds to 256 and would wrap to
            // 0 in a byte.
            s.chroma[v] = uint8_t(std::clamp<long>(std::lround(128 + (v - 128) * 255.0 / 224.0), 0, 255));
        }
        return s;
    }();
    return t;
}

void spreadPlane(const uint8_t* table, uint8_t* p, int stride, int w, int h)
{
    // Works in place on one-byte samples, so a second pass would spread the values again. Bytes
    // between w and stride are left alone.
    for (int y = 0; y < h; ++y, p += stride)
        for (int x = 0; x < w; ++x)
            p[x] = table[p[x]];
}

} // namespace rdve
