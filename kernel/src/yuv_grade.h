// The colour grade on a decoded 4:2:0 picture: contrast, brightness and saturation
// as one table per plane, for the export's frames that are one full-frame picture at
// the output size with nothing but these set. The effect stage (effects.h) does the
// same on BGRA: channel tables c' = k·c + b, then chroma around the luma by s. Both are
// affine, so on BT.601 limited planes they are Y' = 16 + k·(Y − 16) + b·219/255 and
// C' = 128 + k·s·(C − 128), one table per plane, wherever no channel of a pixel clips.
// Where one would (strong colours pushed out of range, coloured shadows and
// highlights), the 2 × 2 pixels sharing the chroma pair go through the BGRA path's
// steps instead; a table per chroma pair gives the lumas that are safe. Processors with
// AVX2 take wider vector steps (the tables as arithmetic, checked against every entry
// when the tables are made) with the same output; with AVX-512 as well, the BGRA path's
// steps take sixteen blocks at a time.
#pragma once

#include "ffmpeg.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rdve {

struct RowsBefore; // the rows of the picture graded before (yuv_grade.cpp)
struct RowsAhead;  // the rows read next

struct YuvGrade {
    int contrast = 0, saturation = 0, bright = 0; // -100 ... 100, as MediaParams
    bool any() const { return contrast != 0 || saturation != 0 || bright != 0; }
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
    // widest: the exact steps may take AVX-512 where the processor has it (the same
    // output; off to compare the two).
    explicit YuvGradeTables(const YuvGrade& g, bool widest = true);
    // out = in graded: two frames of the same size, in 8-bit planar 4:2:0, limited range.
    // False (out untouched) for anything else. plain: without the wider vector steps, the
    // same output (for comparing the two).
    bool apply(const AVFrame& in, AVFrame& out, bool plain = false) const;
    // The same where out already holds the grade of `before` (a picture of the same size,
    // or null for none): the parts of in that are as in `before` keep what out holds, so
    // a picture that changes little from the one before costs little more than reading it.
    // keptShare: the share of the picture left alone (of its groups of 8 × 2 blocks).
    bool applyOver(const AVFrame& in, const AVFrame* before, AVFrame& out, bool plain = false,
                   double* keptShare = nullptr) const;
    // Whether apply takes the wider vector steps on this processor for this grade.
    bool wide() const { return wide_; }
    // Whether they take AVX-512 as well.
    bool widest() const { return widest_; }

private:
    struct RowScratch;
    // One chroma row: luma rows y0 and y1 (null: the last of an odd height), w pixels.
    // before: the same rows of the picture whose grade the output holds (null: none).
    // Returns how many eights of whole blocks differ from before (all without it).
    int rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0, uint8_t* o1,
                uint8_t* ou, uint8_t* ov, int w, RowScratch& scratch, bool wide, const RowsBefore* before,
                const RowsAhead& ahead) const;
    // exactBlock for the n (1 ... 4) whole blocks at chroma columns cxs of one such row.
    void exactWhole(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0, uint8_t* o1,
                    uint8_t* ou, uint8_t* ov, const int* cxs, int n) const;
    // The n (1 or 2) × 2 pixels sharing a chroma pair: by the tables, or exactBlock where a channel clips.
    void block(const uint8_t* y0, const uint8_t* y1, int n, uint8_t u, uint8_t v, uint8_t* o0, uint8_t* o1, uint8_t& ou,
               uint8_t& ov) const;
    void exactBlock(const uint8_t* y0, const uint8_t* y1, int n, uint8_t u, uint8_t v, uint8_t* o0, uint8_t* o1,
                    uint8_t& ou, uint8_t& ov) const;

    std::array<uint8_t, 256> luma_{}, chroma_{}, channel_{};
    int sat256_ = 256;
    std::vector<uint16_t> range_; // per chroma pair (u·256 + v): safe lumas, low | high << 8 (and one spare)
    TableForm lumaForm_, chromaForm_, channelForm_;
    bool wide_ = false, widest_ = false;
};

} // namespace rdve
