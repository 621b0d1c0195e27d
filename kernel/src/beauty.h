// Beauty effects, a step of the clip effect stage after colour: skin smoothing,
// brightening and tone on a feathered skin mask, and thin face and big eyes as smooth
// local warps from a face's landmarks (face.h).
#pragma once

#include "face.h"
#include "picture.h"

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
    std::vector<uint8_t> mask;
    Image blurred, copy;
    std::vector<float> map; // per pixel of the warped box: source x, y
};

// The skin mask of img: 0 .. 255 per pixel, feathered.
void skinMask(const Image& img, std::vector<uint8_t>& mask);
// Runs the steps set in b on img in place. face: landmarks in img's pixels, or null /
// not found (then thin face and big eyes do nothing).
void applyBeauty(const BeautySettings& b, const FaceShape* face, Image& img, BeautyScratch& scratch);

} // namespace rdve
