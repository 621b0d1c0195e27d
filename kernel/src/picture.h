// BGRA pictures and the pixel operations of the compositor: scaling a region of a
// decoded frame, quarter turns and flips, blending, fills and blur.
// Pixels are B,G,R,A bytes with straight (not premultiplied) alpha; the output
// canvas is always opaque.
#pragma once

#include "colour.h"
#include "ffmpeg.h"
#include "tone_map.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace rdve {

struct Image {
    int w = 0, h = 0;
    bool opaque = true; // every alpha is 255
    std::vector<uint8_t> px;
    // Per row, the columns [first, second) outside which every pixel is transparent
    // (a turned picture); empty = the whole row may show.
    std::vector<std::pair<int, int>> spans;
    void resize(int width, int height)
    {
        w = width;
        h = height;
        px.resize(size_t(width) * size_t(height) * 4);
        spans.clear();
    }
    uint8_t* row(int y) { return px.data() + size_t(y) * size_t(w) * 4; }
    const uint8_t* row(int y) const { return px.data() + size_t(y) * size_t(w) * 4; }
};
using ImagePtr = std::shared_ptr<const Image>;

// A view of a caller's BGRA buffer.
struct Canvas {
    uint8_t* data;
    int w, h, stride;
    uint8_t* row(int y) const { return data + size_t(y) * size_t(stride); }
};

// Scales the pixel rectangle [x0,x1) x [y0,y1) of frame f to dw x dh BGRA, its Y'CbCr
// turned into RGB with the frame's own matrix and range (colour.h); an HDR frame is
// tone mapped first (tone_map.h).
// Keeps its converter between calls (one per user). An enlarged 4:2:0 picture (a zoom)
// is scaled in YUV first (bilinear) and then converted at its size, in row bands on the
// scaler's threads: a fraction of the cost of converting while scaling.
class FrameScaler {
public:
    // threads: slice threads for large pictures (0 = all cores, 1 = calling thread only).
    explicit FrameScaler(int threads = 1) : threads_(threads) {}
    ~FrameScaler();
    FrameScaler(const FrameScaler&) = delete;
    FrameScaler& operator=(const FrameScaler&) = delete;
    bool scale(const AVFrame* f, int x0, int y0, int x1, int y1, int dw, int dh, uint8_t* dst, int dstStride);
    // BGRA to BGRA resize.
    bool scale(const Image& src, Image& dst, int dw, int dh);
    // Frees the converters (and their tables and threads) until the next scale.
    void release();

private:
    bool scaleThreaded(const AVFrame* src, int dw, int dh, uint8_t* dst, int dstStride);
    // A 4:2:0 frame doubled and converted band by band, on the scaler's threads.
    // A 4:2:0 frame enlarged in YUV and converted, band by band on the scaler's threads.
    bool scaleEnlarged(const AVFrame* f, int dw, int dh, uint8_t* dst, int dstStride);
    bool scaleDoubled(const AVFrame* f, int dw, int dh, uint8_t* dst, int dstStride);
    // A dw x dh 4:2:0 picture's planes in yuv_ (grown as needed), rows 64-byte aligned.
    struct Planes {
        uint8_t *y = nullptr, *u = nullptr, *v = nullptr;
        int ys = 0, cs = 0; // strides of the luma and the chroma planes
    };
    Planes planes(int dw, int dh);
    std::vector<uint8_t> yuv_;
    std::vector<uint8_t> wide_; // the threaded converter's rows, with room after each
    std::vector<std::vector<uint8_t>> bands_; // each band's doubled rows
    std::vector<SwsContext*> bandCtx_; // YUV to YUV at the output size, one per band
    SwsHolder ctx_, bgra_;
    ToneMap toneMap_; // HDR frames into the SDR space first
    SwsHolder mt_; // threaded context for large pictures
    int lastSize_[2] = {0, 0}; // the previous call's output size
    int threads_ = 1;
};

// dst = src turned `rotation` degrees clockwise (0/90/180/270), then mirrored
// (flip bit 0 left<->right, bit 1 top<->bottom).
void rotateFlip(const Image& src, int rotation, int flip, Image& dst);
// The same as rotateFlip with rotation 0, in place.
void mirror(Image& img, int flip);

// How a layer combines with the picture below it: the codes of rdVESetMediaBlendMode.
// Each mode's colour B(src, dst) is mixed with the picture below by the layer's alpha
// times its opacity: result = dst + a * (B - dst).
enum class BlendMode : uint8_t {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight,
    Difference, Exclusion, Add
};
constexpr int kBlendModeCount = 13;
// Draws src with its top-left at (x, y) on the canvas, clipped, with extra opacity 0..1.
void blend(const Canvas& dst, const Image& src, int x, int y, double opacity,
           BlendMode mode = BlendMode::Normal);
// The turned placement: a picture stretched into the rectangle [x0,x1) x [y0,y1) of the
// frame (pixels), turned `angle` degrees clockwise about the rectangle's centre, then
// scaled by `scale` and moved by (dx, dy) pixels about that centre. Only the left
// `shownU` of the picture's width is drawn (1 = all of it).
struct Turn {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double angle = 0, scale = 1, dx = 0, dy = 0, shownU = 1;
    bool operator==(const Turn&) const = default;
    // Corners of the turned rectangle: left, top, right, bottom of its bounding box.
    void bounds(double& l, double& t, double& r, double& b) const;
};
// Draws src as t places it into out, an image covering the turned rectangle's bounding
// box within a W x H frame (its top-left at (x, y)); transparent outside the turned
// rectangle. Bilinear, straight alpha, soft one-pixel edges. False when nothing of it
// lies in the frame.
bool turnPicture(const Image& src, const Turn& t, int W, int H, int& x, int& y, Image& out);

// Fills the whole canvas with an opaque colour.
void fill(const Canvas& dst, uint8_t b, uint8_t g, uint8_t r);
// Box blur, `passes` times (3 ~ gaussian), radius in pixels; sets alpha to 255.
void boxBlur(Image& img, int radius, int passes);

} // namespace rdve
