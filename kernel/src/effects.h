// The clip effect stage: what a media's own settings do to its placed picture.
//
// It runs on the visible part of the placed picture, at its output size, before the
// layer is blended: colour (contrast, brightness and saturation as they act on the
// picture's luma and chroma planes, yuv_grade.h; white balance through per-channel
// tables; vignette as a gain over the whole placed rectangle) -> sharpen or soften (a
// blur-based pass) -> chroma key (alpha from the distance to the key colour, spill
// suppressed) -> mask (alpha times the mask picture stretched over the whole placed
// rectangle). Opacity and blend mode act later, in blend(). A media whose settings are
// all neutral skips the stage (Effects::identity).
#pragma once

#include "beauty.h"
#include "picture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rdve {

// A mask picture, decoded once per file: one opacity byte per pixel (the picture's
// alpha, or its luma when it is opaque).
struct MaskPicture {
    int w = 0, h = 0;
    std::vector<uint8_t> a;
};
// The decoded mask of path, shared by every media that uses it; null when the file
// cannot be read or decoded.
std::shared_ptr<const MaskPicture> loadMask(const std::string& path);

struct ChromaKeySettings {
    bool enable = false;
    int r = 0, g = 0, b = 0;
    int lower = 50; // 0..100: how far from the key colour pixels become transparent
    int edge = 50;  // 0..100: width of the soft edge beyond that
};

// A region of the picture: fractions of the placed picture (0..1 across it).
struct RegionBox {
    double l = 0, t = 0, r = 0, b = 0;
    bool operator==(const RegionBox&) const = default;
};

// A media's effect settings as the renderer sees them. `version` changes whenever
// any of them does: with the placement and the frame it keys the cached result.
struct Effects {
    uint64_t version = 0;
    int contrast = 0, saturation = 0, bright = 0, whiteBalance = 0, sharp = 0, vignette = 0;
    ChromaKeySettings chroma;
    std::shared_ptr<const MaskPicture> mask;
    // Mosaic (square cells) and logo removal (filled from the border) regions, applied
    // before the colour.
    std::vector<RegionBox> mosaics, delogos;
    // Beauty (beauty.h), after colour and sharpening.
    BeautySettings beauty;

    bool identity() const
    {
        return contrast == 0 && saturation == 0 && bright == 0 && whiteBalance == 0 && sharp == 0 && vignette == 0 &&
               !chroma.enable && !mask && mosaics.empty() && delogos.empty() && !beauty.any();
    }
};

// Where the visible picture lies in the whole placed rectangle (output pixels): the
// visible part's top-left in the frame, and the whole rectangle, which may reach
// outside the frame.
struct PlacedArea {
    int x = 0, y = 0;
    double fx = 0, fy = 0, fw = 1, fh = 1;
    // Mosaic cell side: a fortieth of the frame's shorter side, unrounded, so that a
    // smaller frame (the preview) has the same cells as the export, scaled.
    double cell = 8;
    bool operator==(const PlacedArea&) const = default;
};

// Tables and maps built from one set of values and one placement, kept between frames.
struct EffectTables {
    uint64_t version = ~0ull;
    // Colour: the grade's terms (yuv_grade.h), then the white balance's gain per channel.
    bool grade = false;
    float gradeK = 1, gradeB = 0, gradeKs = 1;
    bool lut = false;
    float chanGain[3] = {1, 1, 1}; // B, G, R
    // Vignette: a gain per visible pixel (256 = 1), for one placement.
    PlacedArea vigArea;
    int vigW = 0, vigH = 0;
    std::vector<uint16_t> gain;
    // Chroma key: alpha and spill weight by squared chroma distance.
    int keyCb = 0, keyCr = 0;
    std::vector<uint8_t> keyAlpha, keySpill;
    double keyDirCb = 0, keyDirCr = 0;
    // Mask stretched over the placement: one byte per visible pixel.
    const MaskPicture* maskOf = nullptr;
    PlacedArea maskArea;
    int maskW = 0, maskH = 0;
    std::vector<uint8_t> maskPx;
    // Scratch for the sharpen pass: horizontal box sums, 4 per pixel.
    std::vector<uint16_t> hsum;
    BeautyScratch beauty;
};

// Runs the stage: out = effects of in (in is left as it is, unless it is out: the
// stage also works in place). threads: row bands for
// large pictures (1 = the calling thread only, 0 = all cores). face: the landmarks of
// the face in `in` for thin face and big eyes (null: none).
void applyEffects(const Effects& fx, const Image& in, const PlacedArea& area, Image& out, EffectTables& tables,
                  int threads, const FaceShape* face = nullptr);

} // namespace rdve
