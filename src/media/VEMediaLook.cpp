#include "VEMediaLook.h"

#include "SaturatingCast.h"
#include "VEFaceModel.h"

#include <algorithm>
#include <cstdint>

namespace {

// The integer parts of the look, in the order they reach the engine.
struct IntPart {
    int64_t (VEMedia::*get)() const;
    void (VEMedia::*set)(int64_t);
    int (*send)(VE_MEDIA, int);
};
const IntPart kIntParts[] = {
    {&VEMedia::videoRotate, &VEMedia::setVideoRotate, rdVESetMediaRotateAngle},
    {&VEMedia::videoFlip, &VEMedia::setVideoFlip, rdVESetMediaFlip},
    {&VEMedia::contrast, &VEMedia::setContrast, rdVESetMediaContrast},
    {&VEMedia::saturability, &VEMedia::setSaturability, rdVESetMediaSaturation},
    {&VEMedia::brightness, &VEMedia::setBrightness, rdVESetMediaBright},
    {&VEMedia::tonality, &VEMedia::setTonality, rdVESetMediaWhiteBalance},
    {&VEMedia::sharpen, &VEMedia::setSharpen, rdVESetMediaSharp},
    {&VEMedia::vignetting, &VEMedia::setVignetting, rdVESetMediaVignette},
    {&VEMedia::beautyBlurIntensity, &VEMedia::setBeautyBlurIntensity, rdVESetMediaBeautyBlurIntensity},
    {&VEMedia::beautyBrightIntensity, &VEMedia::setBeautyBrightIntensity, rdVESetMediaBeautyBrightIntensity},
    {&VEMedia::beautyToneIntensity, &VEMedia::setBeautyToneIntensity, rdVESetMediaBeautyToneIntensity},
    {&VEMedia::beautyThinFaceIntensity, &VEMedia::setBeautyThinFaceIntensity, rdVESetMediaThinFaceIntensity},
    {&VEMedia::beautyBigEyeIntensity, &VEMedia::setBeautyBigEyeIntensity, rdVESetMediaBigEyeIntensity},
};

// What a media the engine has just made shows: a new VEMedia's values.
const VEMedia& freshLook()
{
    static const VEMedia fresh;
    return fresh;
}

} // namespace

namespace ve {

void sendLook(VE_MEDIA m, const VEMedia& look, const VEMedia* shown, LookScope scope)
{
    if (!m)
        return;
    const VEMedia& before = shown ? *shown : freshLook();
    // Asked for before the values that need it, so that no frame is drawn with them
    // while the engine does not yet know a model is coming.
    if (needsFaceModel(look))
        loadFaceModel();
    for (const IntPart& p : kIntParts) {
        const int64_t v = (look.*p.get)();
        if (v != (before.*p.get)())
            p.send(m, kf::clampToInt(v));
    }
    if (scope == LookScope::Alone)
        return;
    if (look.mediaBlend() != before.mediaBlend())
        rdVESetMediaBlendMode(m, kf::clampToInt(std::max<int64_t>(0, look.mediaBlend())));
    if (look.alpha() != before.alpha())
        rdVESetMediaTransparency(m, double(look.alpha()));
}

void copyLook(VEMedia& to, const VEMedia& from)
{
    for (const IntPart& p : kIntParts)
        (to.*p.set)((from.*p.get)());
    to.setMediaBlend(from.mediaBlend());
    to.setAlpha(from.alpha());
}

} // namespace ve
