// The colours of pictures: with which matrix and range a decoded frame's Y'CbCr turns
// into RGB, what a stream that says nothing is taken as, and in which colours an export
// is written and tagged. Every YUV <-> RGB conversion of the engine takes its matrix and
// range from here, through swscale's colour details, so the preview, the export, the
// render command and the thumbnails agree with each other and with players.
#pragma once

#include "ffmpeg.h"

namespace rdve {

struct Colour {
    AVColorSpace matrix = AVCOL_SPC_SMPTE170M; // BT.601
    bool full = false;                         // full (JPEG) range, else limited
    bool operator==(const Colour&) const = default;
};

// Fills in what a decoded frame's stream left unspecified, as players take it: JPEG
// pictures (MJPEG, the yuvj formats) BT.601 full range, WebP BT.601; other video
// BT.709 above 576 lines, BT.601 at or below, limited range. An RGB frame is left as it is.
void stampColour(AVFrame* f, AVCodecID codec);
// The matrix and range the frame's Y'CbCr is turned into RGB with (after stampColour).
Colour colourOf(const AVFrame& f);
// The colours an export `height` lines high is written in: BT.709 above 576 lines,
// BT.601 at or below; limited range, full for the yuvj formats.
Colour exportColour(int height, AVPixelFormat fmt);
// Tags an encoder's stream with exportColour(ctx->height, ctx->pix_fmt): matrix,
// primaries, transfer and range (nothing for RGB and palette formats).
void tagExportColour(AVCodecContext* ctx);

// One swscale context kept for a set of parameters, made anew when any of them differs
// (a context is never taken for another because it sits at a freed one's address).
// Its colour details are set from src and dst; RGB sides ignore theirs.
struct SwsKey {
    int sw = 0, sh = 0, sfmt = -1, dw = 0, dh = 0, dfmt = -1, flags = 0, threads = 1;
    Colour src, dst;
    bool operator==(const SwsKey&) const = default;
};
class SwsHolder {
public:
    SwsHolder() = default;
    SwsHolder(const SwsHolder&) = delete;
    SwsHolder& operator=(const SwsHolder&) = delete;
    ~SwsHolder() { reset(); }
    SwsContext* get(const SwsKey& key); // null when swscale refuses
    void reset();

private:
    SwsContext* ctx_ = nullptr;
    SwsKey key_;
};

// The flags for a conversion to RGB: at the same size swscale's own 4:2:0/4:2:2
// converter writes up to 32 bytes past each row, or leaves its last columns unwritten,
// where the width is not a multiple of 16; the exact path is taken there instead.
int rgbFlags(int flags, int sw, int sh, int dw, int dh);

// Limited-range Y'CbCr values spread to full range (rounded, held to 0..255): a picture
// so spread converts with a full-range matrix as the limited one would.
struct RangeSpread {
    uint8_t luma[256], chroma[256];
};
const RangeSpread& rangeSpread();
void spreadPlane(const uint8_t* table, uint8_t* p, int stride, int w, int h);

} // namespace rdve
