// The colour grade: contrast, brightness and saturation, defined as they act on BT.601
// limited-range planes. With gain k = 1 + contrast / 100, offset b = 255 · (0.5 − k / 2
// + brightness / 200) and saturation s = 1 + saturation / 100 (to 1/256):
//   luma   Y' = 16 + k · (Y − 16) + b · 219 / 255, held to 16 ... 235;
//   chroma C' = 128 + k · s · (C − 128),           held to 16 ... 240.
// A decoded 4:2:0 picture takes it as one table per plane (YuvGradeTables: the export's
// frames that are one full-frame picture at the output size with nothing else set); the
// effect stage gives a BGRA picture the same look pixel by pixel (effects.cpp: its luma
// and colour differences mapped and held alike), so an export graded on the planes looks
// as the preview draws it, strong colours included, and costs one table pass.
#pragma once

#include "ffmpeg.h"

#include <array>
#include <cstdint>

namespace rdve {

struct YuvGrade {
    int contrast = 0, saturation = 0, bright = 0; // -100 ... 100, as MediaParams
    bool any() const { return contrast != 0 || saturation != 0 || bright != 0; }
};

// The grade's terms: gain k, offset b (of 255), saturation s.
struct GradeTerms {
    double k = 1, b = 0, s = 1;
    static GradeTerms of(const YuvGrade& g);
};

// A 256-entry table as arithmetic on vector lanes (yuv_grade.cpp).
struct TableForm {
    bool ok = false;
    uint16_t a = 0, add = 0, sub = 0;
    int shift = 6;
    uint8_t inLo = 0, inHi = 255, lo = 0, hi = 255;
    bool anyDown = false;
    alignas(16) uint8_t down[32] = {}; // bit x: one less than the formula
    int formula(int x) const;
};

class YuvGradeTables {
public:
    explicit YuvGradeTables(const YuvGrade& g);
    // out = in graded: two frames of the same size, in 8-bit planar 4:2:0, limited range.
    // False (out untouched) for anything else. plain: without the wider vector steps, the
    // same output (for comparing the two).
    bool apply(const AVFrame& in, AVFrame& out, bool plain = false) const;
    // Whether apply takes the wider vector steps (AVX2) on this processor.
    bool wide() const { return wide_; }

private:
    std::array<uint8_t, 256> luma_{}, chroma_{};
    TableForm lumaForm_, chromaForm_;
    bool wide_ = false;
};

} // namespace rdve
