// Beauty effects, a step of the clip effect stage after colour: skin smoothing,
// brightening and tone on a feathered skin mask, and thin face and big eyes as smooth
// local warps from a face's landmarks (face.h).
#pragma once

#include "face.h"
#include "picture.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rdve {

struct BeautySettings {
    int blur = 0, bright = 0, tone = 0; // 0 .. 100
    int thinFace = 0, bigEye = 0;       // -100 .. 100
    bool skin() const { return blur != 0 || bright != 0 || tone != 0; }
    bool warp() const { return thinFace != 0 || bigEye != 0; }
    bool any() const { return skin() || warp(); }
    bool operator==(const BeautySettings&) const = default;
};

// Scratch kept between frames.
struct BeautyScratch {
    std::vector<uint8_t> hmask; // the skin mask blurred along its rows
    Image blurred;              // the picture reduced and blurred, for smoothing
    struct Tap {
        int i0, i1, f; // a pixel between two of the reduced picture's, f / 256 of the way
    };
    std::vector<Tap> cols, rows;
    int tapW = 0, tapH = 0, tapQ = 0;
    std::vector<uint8_t> lift;           // brightening: [mask][value]
    std::array<int16_t, 256> rose{}, cool{}; // tone: red added, green taken, per mask value
    int liftKey[2] = {-1, -1};           // the brightening and tone the tables are for
    Image copy;
    std::vector<float> map; // per pixel of the warped box: source x, y
};

// Runs the steps set in b on img in place. face: landmarks in img's pixels, or null /
// not found (then thin face and big eyes do nothing). threads: row bands (forRowBands).
void applyBeauty(const BeautySettings& b, const FaceShape* face, Image& img, BeautyScratch& scratch, int threads);

} // namespace rdve
