/*
 * Holds one clip's picture, sound, crop and region settings, works out where its picture sits in a
 * frame, and carries the settings to and from JSON. A media starts from the constructor's defaults
 * and is then filled by setters or by fromJson. The setters defined here that mark the project
 * compare first, so only a real difference counts as an edit; fromJson writes the members directly
 * and marks nothing. The direct engine calls are in initWithPath and setShowRect. A new setting
 * has to be added to copy, toJson and fromJson together, or it is lost when a clip is duplicated
 * or reloaded.
 */
#include "VEMedia.h"

#include "EMBookmark.h"
#include "StringUtils.h"
#include "VEModelJson.h"
#include "VEProjectChange.h"
#include "VESlideRect.h"

#include <cmath>

using nlohmann::json;

VEMedia::VEMedia() { setDefaultValue(); }

VEMediaPtr VEMedia::initWithPath(const QString& path)
{
    auto m = std::make_shared<VEMedia>();
    // Access to the path has to start before the engine is asked to open the file.
    EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
    const QByteArray utf8 = kf::charValue(path);
    // A null byte array means there is no path to give, so the engine is not called and the handle
    // stays empty. The array is a named variable because the engine reads its buffer during the
    // call.
    m->m_hMedia = utf8.isNull() ? nullptr : rdVESceneCreateMedia(utf8.constData());
    // Does not touch m_hMedia, so the handle just created survives the reset.
    m->setDefaultValue();
    return m;
}

// Assigns the members directly because the setters would mark the project changed. The constructor
// runs this after the member initialisers, so for the fields listed here a default changed only in
// the class has no effect.
void VEMedia::setDefaultValue()
{
    m_videoSpeed = 1.0;
    m_scale = 1.f;
    m_alpha = 1.f;
    m_audioFactor = 1.f;
    m_audioNsLevel = 0;
    m_audioFadeIn = 0;
    m_audioFadeOut = 0;
    m_audioEffect = 0;
    m_nEnable = 0;
    m_nAlphaLower = 50;
    m_nAlphaUpper = 25;
    m_nEdgeSize = 50;
    m_originClipRect = ve::wholeRect();
    m_clipRect = ve::wholeRect();
    m_isAspectRatio = true;
    m_backgroundColor = QColor(0, 0, 0, 255);
    m_mediaBlend = -1;
    // Drops this media's references to its regions; a region that someone else still holds through
    // its shared pointer lives on. The selections below go back to -1 with the lists, so none of
    // them refers to a region that is gone.
    m_zoomModelArray = {};
    m_mosaicModelArray = {};
    m_deLogoModelArray = {};
    m_selectedZoom = -1;
    m_selectedMosaic = -1;
    m_selectedDeLogo = -1;
}

VEMediaPtr VEMedia::copy() const
{
    // Has to stand before the first setter: many of the calls below mark the project changed when
    // the source differs from the defaults, and the keeper restores the flag on return.
    ve::ProjectChangedKeeper keep;
    auto c = std::make_shared<VEMedia>();
    // Must be empty before setShowRect below, which would otherwise move the picture of a live
    // engine media.
    c->m_hMedia = nullptr;
    c->setFilePath(m_filePath);
    c->setReversePath(m_reversePath);
    c->setMediaSize(m_mediaSize);
    c->setShowRect(m_showRect);  // the new handle is empty: no engine call
    c->setIsInPIP(m_isInPIP);
    c->setVideoSpeed(m_videoSpeed);
    c->setIsReverse(m_isReverse);
    c->setVideoRotate(m_videoRotate);
    c->setVideoFlip(m_videoFlip);
    c->setScale(m_scale);
    c->setPoint_x(m_point_x);
    c->setPoint_y(m_point_y);
    c->setAlpha(m_alpha);
    c->setBackgroundType(m_backgroundType);
    c->setBackgroundImagePath(m_backgroundImagePath);
    c->setBackgroundColor(QColor(m_backgroundColor));
    c->setDisplayMode(m_displayMode);
    c->setContrast(m_contrast);
    c->setSaturability(m_saturability);
    c->setBrightness(m_brightness);
    c->setTonality(m_tonality);
    c->setSharpen(m_sharpen);
    c->setVignetting(m_vignetting);
    c->setBeautyBlurIntensity(m_beautyBlurIntensity);
    c->setBeautyBrightIntensity(m_beautyBrightIntensity);
    c->setBeautyToneIntensity(m_beautyToneIntensity);
    c->setBeautyThinFaceIntensity(m_beautyThinFaceIntensity);
    c->setBeautyBigEyeIntensity(m_beautyBigEyeIntensity);
    c->setMediaBlend(m_mediaBlend);
    c->setMediaMask(m_mediaMask);
    c->setMaStartTime(m_maStartTime);
    c->setMaDurationTime(m_maDurationTime);
    c->setMaConfig(m_maConfig);
    c->setMaEndAnimation(m_maEndAnimation);
    c->setAudioMute(m_audioMute);
    c->setAudioFactor(m_audioFactor);
    c->setAudioFadeIn(m_audioFadeIn);
    c->setAudioFadeOut(m_audioFadeOut);
    c->setAudioEffect(m_audioEffect);
    c->setAudioNsLevel(m_audioNsLevel);
    c->setNEnable(m_nEnable);
    c->setClrR(m_clrR);
    c->setClrG(m_clrG);
    c->setClrB(m_clrB);
    c->setNAlphaLower(m_nAlphaLower);
    c->setNAlphaUpper(m_nAlphaUpper);
    c->setNEdgeSize(m_nEdgeSize);
    c->setOriginClipRect(m_originClipRect);
    c->setClipRect(m_clipRect);
    c->setIsAspectRatio(m_isAspectRatio);
    // Each region is copied, not just its pointer, so that editing a region of the new clip leaves
    // the source clip alone. Null entries are left out. The mosaic and logo lists below follow the
    // same pattern.
    QList<VEZoomModelPtr> zooms;
    for (const auto& z : m_zoomModelArray)
        if (z)
            zooms.append(z->copy());
    c->setZoomModelArray(zooms);
    c->setSelectedZoom(m_selectedZoom);
    QList<VEMosaicModelPtr> mosaics;
    for (const auto& m : m_mosaicModelArray)
        if (m)
            mosaics.append(m->copy());
    c->setMosaicModelArray(mosaics);
    c->setSelectedMosaic(m_selectedMosaic);
    QList<VEDeLogoModelPtr> logos;
    for (const auto& d : m_deLogoModelArray)
        if (d)
            logos.append(d->copy());
    c->setDeLogoModelArray(logos);
    c->setSelectedDeLogo(m_selectedDeLogo);
    c->setStartTime(m_startTime);
    // The background handle is not passed on either, so the source and the copy do not share an
    // engine object.
    c->m_hBackgroundMedia = nullptr;
    return c;
}

// ---- placement ----------------------------------------------------------------

SLIDE_RECT VEMedia::showMedia(double w, double h, double W, double H, double scale)
{
    // Rejects zero, negative, infinite and NaN sizes before the ratios below divide by them.
    auto valid = [](double v) { return std::isfinite(v) && v > 0; };
    if (!valid(W) || !valid(H)) {
        // No frame to place into: the whole picture.
        W = H = 1.0;
        // Equal sizes of 1 take the same-shape path below, so the scale still applies: at 1 the
        // result is 0, 0, 1, 1 and at 0.5 it is 0.25, 0.25, 0.75, 0.75.
        w = h = 1.0;
    } else if (!valid(w) || !valid(h)) {
        // Unknown picture size: fill the frame.
        w = W;
        // With the frame's own size the picture has the frame's shape and takes the same-shape
        // path.
        h = H;
    }
    // Only non-finite values are replaced; a scale above 1 is kept and makes the picture larger
    // than the frame.
    if (!std::isfinite(scale))
        scale = 1.0;

    double w1, h1;
    // The tolerance is relative and covers rounding only: 1921 x 1080 against a 1920 x 1080 frame
    // is off by about 0.0005 and still counts as a different shape.
    if (std::abs((w / h) / (W / H) - 1.0) <= 1e-6) {
        // The frame's own shape, up to the rounding of the sizes: it fills the frame
        // exactly, not a rounding short of one side.
        w1 = W;
        h1 = H;
    } else if (w / h >= W / H) {
        // The picture is relatively wider than the frame, so the width decides. 1920 x 1080 in a
        // 1080 x 1920 frame gives w1 = 1080 and h1 = 1080 * 1080 / 1920 = 607.5.
        w1 = W;
        h1 = h * W / w;
    } else {
        // The picture is relatively narrower than the frame. Its own size is kept for now, and the
        // next step brings it to the frame's height.
        w1 = w;
        h1 = h;
    }
    double w2, h2;
    // An exact comparison works here because the same-shape case assigned W and H themselves; no
    // rounding has happened in between.
    if (w1 == W && h1 == H) {
        w2 = W;
        h2 = H;
    } else if (W / H > w1 / h1) {
        // Fits to the height: 540 x 960 in a 1920 x 1080 frame gives w2 = 540 * 1080 / 960 = 607.5
        // and h2 = 1080.
        w2 = w1 * H / h1;
        h2 = H;
    } else {
        // Reached when the width was already fitted above, so the size is final: 1080 x 607.5 in
        // the first example.
        w2 = w1;
        h2 = h1;
    }
    // Scaling comes after the fit and before the centring, so the picture grows or shrinks around
    // the middle of the frame.
    w2 *= scale;
    h2 *= scale;

    // Half of the space left over, as a fraction of the frame. For 1080 x 607.5 in 1080 x 1920,
    // left is 0 and top is 1312.5 / 2 / 1920, about 0.342. At scale 2 a picture of the frame's
    // shape gets -0.5, so the edges may lie outside 0 to 1.
    const float left = static_cast<float>((W - w2) * 0.5 / W);
    const float top = static_cast<float>((H - h2) * 0.5 / H);
    // The far edges are the near edges plus the size, taken from the already rounded float so that
    // the width and height stay true. In the same example bottom is about 0.316 + 0.342 = 0.658.
    const float right = static_cast<float>(w2 / W + static_cast<double>(left));
    const float bottom = static_cast<float>(h2 / H + static_cast<double>(top));
    return ve::slideRect(left, top, right, bottom);
}

SLIDE_RECT VEMedia::showMedia(double w, double h, double W, double H)
{
    return showMedia(w, h, W, H, 1.0);
}

SLIDE_RECT VEMedia::showMediaInPIPVideo(double w, double h, double W, double H)
{
    // A picture of the frame's own shape lands at 0.25, 0.25, 0.75, 0.75; others are fitted first
    // and then halved.
    return showMedia(w, h, W, H, 0.5);
}

// ---- setters ----------------------------------------------------------------------

void VEMedia::setShowRect(const SLIDE_RECT& r)
{
    // Compared before the store, because afterwards the old rectangle is gone.
    const bool changed = !ve::rectEqual(m_showRect, r);
    m_showRect = r;
    // The engine is told even when the rectangle is the same as before. Setting a handle does not
    // pass the stored place on, so calling this again with the same value is how a new handle gets
    // it, without counting as an edit.
    if (m_hMedia)
        rdVESetMediaShowRect(m_hMedia, r);
    // The place is stored with the clip.
    if (changed)
        ve::markProjectChanged();
}

namespace {

// Whether a setter changes what it stores: a value set again as it is (a reset
// of a row already at 0, a cancel that puts back what is there) is no edit.
template <class T>
bool differs(const T& a, const T& b)
{
    return !(a == b);
}

// Chosen over the template for rectangles, since a non-template match wins. It has to be declared
// before the generated setters below for ClipRect to use it.
bool differs(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    return !ve::rectEqual(a, b);
}

} // namespace

void VEMedia::setVideoSpeed(double v)
{
    // Corrected before the comparison: 0, -2 or NaN all become 1.0, and giving one of them to a
    // clip already at 1.0 is no edit. The stored speed therefore stays usable as a divisor.
    const double speed = (std::isfinite(v) && v > 0) ? v : 1.0;
    if (speed == m_videoSpeed)
        return;
    m_videoSpeed = speed;
    ve::markProjectChanged();
}

// Generates the setters that need no range check or engine call: compare, store, mark. The value
// is stored before the project is marked. Type has to match the declaration in the class, which is
// why the rectangle is passed as a const reference.
#define VE_MARKING_SETTER(Type, Name, member)                                                     \
    void VEMedia::set##Name(Type v)                                                               \
    {                                                                                             \
        if (!differs(member, v))                                                                  \
            return;                                                                               \
        member = v;                                                                               \
        ve::markProjectChanged();                                                                 \
    }

VE_MARKING_SETTER(bool, IsReverse, m_isReverse)
VE_MARKING_SETTER(int64_t, VideoRotate, m_videoRotate)
VE_MARKING_SETTER(int64_t, VideoFlip, m_videoFlip)
VE_MARKING_SETTER(float, Scale, m_scale)
VE_MARKING_SETTER(float, Alpha, m_alpha)
VE_MARKING_SETTER(int64_t, BackgroundType, m_backgroundType)
VE_MARKING_SETTER(int64_t, Contrast, m_contrast)
VE_MARKING_SETTER(int64_t, Saturability, m_saturability)
VE_MARKING_SETTER(int64_t, Brightness, m_brightness)
VE_MARKING_SETTER(int64_t, Tonality, m_tonality)
VE_MARKING_SETTER(int64_t, Sharpen, m_sharpen)
VE_MARKING_SETTER(int64_t, Vignetting, m_vignetting)
VE_MARKING_SETTER(int64_t, BeautyBlurIntensity, m_beautyBlurIntensity)
VE_MARKING_SETTER(int64_t, BeautyBrightIntensity, m_beautyBrightIntensity)
VE_MARKING_SETTER(int64_t, BeautyToneIntensity, m_beautyToneIntensity)
VE_MARKING_SETTER(int64_t, BeautyThinFaceIntensity, m_beautyThinFaceIntensity)
VE_MARKING_SETTER(int64_t, BeautyBigEyeIntensity, m_beautyBigEyeIntensity)
VE_MARKING_SETTER(bool, AudioMute, m_audioMute)
VE_MARKING_SETTER(float, AudioFactor, m_audioFactor)
VE_MARKING_SETTER(int64_t, AudioFadeIn, m_audioFadeIn)
VE_MARKING_SETTER(int64_t, AudioFadeOut, m_audioFadeOut)
VE_MARKING_SETTER(int64_t, AudioEffect, m_audioEffect)
VE_MARKING_SETTER(int32_t, AudioNsLevel, m_audioNsLevel)
VE_MARKING_SETTER(int64_t, NEnable, m_nEnable)
VE_MARKING_SETTER(int64_t, NAlphaLower, m_nAlphaLower)
VE_MARKING_SETTER(int64_t, NAlphaUpper, m_nAlphaUpper)
VE_MARKING_SETTER(int64_t, NEdgeSize, m_nEdgeSize)
VE_MARKING_SETTER(const SLIDE_RECT&, ClipRect, m_clipRect)

#undef VE_MARKING_SETTER

// The box's place in the preview's own points: the view's, not stored with the
// project (the place stored is the show rectangle).
void VEMedia::setPoint_x(float v)
{
    // Stored without marking, so moving the box on screen does not by itself make the project
    // count as edited.
    m_point_x = v;
}

void VEMedia::setPoint_y(float v)
{
    m_point_y = v;
}

// ---- JSON ---------------------------------------------------------------------------

json VEMedia::toJson() const
{
    // The key strings are the format of the record and have to match those in fromJson letter for
    // letter; a key changed on one side only makes the setting fall back to its default on
    // loading.
    json j = json::object();
    ve::json::put(j, "filePath", m_filePath);
    ve::json::put(j, "reversePath", m_reversePath);
    j["mediaSize"] = ve::json::sizeToJson(m_mediaSize);
    j["isInPIP"] = m_isInPIP;
    j["showRect"] = ve::rectToJson(m_showRect);
    j["videoSpeed"] = m_videoSpeed;
    j["isReverse"] = m_isReverse;
    j["videoRotate"] = m_videoRotate;
    j["videoFlip"] = m_videoFlip;
    j["scale"] = m_scale;
    j["point_x"] = m_point_x;
    j["point_y"] = m_point_y;
    j["alpha"] = m_alpha;
    j["backgroundType"] = m_backgroundType;
    j["backgroundColor"] = ve::json::colorToJson(m_backgroundColor);
    j["displayMode"] = m_displayMode;
    ve::json::put(j, "backgroundImagePath", m_backgroundImagePath);
    j["contrast"] = m_contrast;
    j["saturability"] = m_saturability;
    j["brightness"] = m_brightness;
    j["tonality"] = m_tonality;
    j["sharpen"] = m_sharpen;
    j["vignetting"] = m_vignetting;
    j["beautyBlurIntensity"] = m_beautyBlurIntensity;
    j["beautyBrightIntensity"] = m_beautyBrightIntensity;
    j["beautyToneIntensity"] = m_beautyToneIntensity;
    j["beautyThinFaceIntensity"] = m_beautyThinFaceIntensity;
    j["beautyBigEyeIntensity"] = m_beautyBigEyeIntensity;
    j["mediaBlend"] = m_mediaBlend;
    ve::json::put(j, "mediaMask", m_mediaMask);
    j["maStartTime"] = m_maStartTime;
    j["maDurationTime"] = m_maDurationTime;
    ve::json::put(j, "maConfig", m_maConfig);
    j["maEndAnimation"] = m_maEndAnimation;
    j["audioMute"] = m_audioMute;
    j["audioFactor"] = m_audioFactor;
    j["audioFadeIn"] = m_audioFadeIn;
    j["audioFadeOut"] = m_audioFadeOut;
    j["audioEffect"] = m_audioEffect;
    j["audioNsLevel"] = m_audioNsLevel;
    j["nEnable"] = m_nEnable;
    j["clrR"] = m_clrR;
    j["clrG"] = m_clrG;
    j["clrB"] = m_clrB;
    j["nAlphaLower"] = m_nAlphaLower;
    j["nAlphaUpper"] = m_nAlphaUpper;
    j["nEdgeSize"] = m_nEdgeSize;
    j["startTime"] = m_startTime;
    j["originClipRect"] = ve::rectToJson(m_originClipRect);
    j["clipRect"] = ve::rectToJson(m_clipRect);
    j["isAspectRatio"] = m_isAspectRatio;
    // Begun as an array, so a clip without zooms still writes an empty list rather than leaving
    // the key out. Null entries are skipped, as in copy; mosaics and logos are written the same
    // way.
    json zooms = json::array();
    for (const auto& z : m_zoomModelArray)
        if (z)
            zooms.push_back(z->toJson());
    // Moved because the local array is not used again, which saves copying every region's record.
    j["zoomModelArray"] = std::move(zooms);
    j["selectedZoom"] = m_selectedZoom;
    json mosaics = json::array();
    for (const auto& m : m_mosaicModelArray)
        if (m)
            mosaics.push_back(m->toJson());
    j["mosaicModelArray"] = std::move(mosaics);
    j["selectedMosaic"] = m_selectedMosaic;
    json logos = json::array();
    for (const auto& d : m_deLogoModelArray)
        if (d)
            logos.push_back(d->toJson());
    j["deLogoModelArray"] = std::move(logos);
    j["selectedDeLogo"] = m_selectedDeLogo;
    return j;
}

// Returns null for anything but a JSON object, so callers have to check the result. Values go
// straight into the members of a fresh media, past the setters, which is what keeps loading from
// counting as an edit.
VEMediaPtr VEMedia::fromJson(const json& j)
{
    if (!j.is_object())
        return nullptr;
    namespace vj = ve::json;
    auto m = std::make_shared<VEMedia>();
    vj::readString(j, "filePath", m->m_filePath);
    vj::readString(j, "reversePath", m->m_reversePath);
    vj::readSize(j, "mediaSize", m->m_mediaSize);
    vj::readBool(j, "isInPIP", m->m_isInPIP);
    // The current rectangle is passed along as the fallback, so the default is kept when the
    // record cannot be used. The two crop rectangles further down are read the same way.
    if (auto it = j.find("showRect"); it != j.end())
        m->m_showRect = ve::rectFromJson(*it, m->m_showRect);
    // Read into a local and taken over only when positive, so a stored 0 or -2 leaves the speed at
    // 1.0, the same result setVideoSpeed gives.
    double speed = m->m_videoSpeed;
    if (vj::readDouble(j, "videoSpeed", speed) && speed > 0)
        m->m_videoSpeed = speed;
    vj::readBool(j, "isReverse", m->m_isReverse);
    vj::readInt(j, "videoRotate", m->m_videoRotate);
    vj::readInt(j, "videoFlip", m->m_videoFlip);
    vj::readFloat(j, "scale", m->m_scale);
    vj::readFloat(j, "point_x", m->m_point_x);
    vj::readFloat(j, "point_y", m->m_point_y);
    vj::readFloat(j, "alpha", m->m_alpha);
    vj::readInt(j, "backgroundType", m->m_backgroundType);
    vj::readColor(j, "backgroundColor", m->m_backgroundColor);
    vj::readInt(j, "displayMode", m->m_displayMode);
    vj::readString(j, "backgroundImagePath", m->m_backgroundImagePath);
    vj::readInt(j, "contrast", m->m_contrast);
    vj::readInt(j, "saturability", m->m_saturability);
    vj::readInt(j, "brightness", m->m_brightness);
    vj::readInt(j, "tonality", m->m_tonality);
    vj::readInt(j, "sharpen", m->m_sharpen);
    vj::readInt(j, "vignetting", m->m_vignetting);
    vj::readInt(j, "beautyBlurIntensity", m->m_beautyBlurIntensity);
    vj::readInt(j, "beautyBrightIntensity", m->m_beautyBrightIntensity);
    vj::readInt(j, "beautyToneIntensity", m->m_beautyToneIntensity);
    vj::readInt(j, "beautyThinFaceIntensity", m->m_beautyThinFaceIntensity);
    vj::readInt(j, "beautyBigEyeIntensity", m->m_beautyBigEyeIntensity);
    vj::readInt(j, "mediaBlend", m->m_mediaBlend);
    vj::readString(j, "mediaMask", m->m_mediaMask);
    vj::readDouble(j, "maStartTime", m->m_maStartTime);
    vj::readDouble(j, "maDurationTime", m->m_maDurationTime);
    vj::readString(j, "maConfig", m->m_maConfig);
    vj::readInt(j, "maEndAnimation", m->m_maEndAnimation);
    vj::readBool(j, "audioMute", m->m_audioMute);
    vj::readFloat(j, "audioFactor", m->m_audioFactor);
    vj::readInt(j, "audioFadeIn", m->m_audioFadeIn);
    vj::readInt(j, "audioFadeOut", m->m_audioFadeOut);
    vj::readInt(j, "audioEffect", m->m_audioEffect);
    vj::readInt(j, "audioNsLevel", m->m_audioNsLevel);
    vj::readInt(j, "nEnable", m->m_nEnable);
    vj::readInt(j, "clrR", m->m_clrR);
    vj::readInt(j, "clrG", m->m_clrG);
    vj::readInt(j, "clrB", m->m_clrB);
    vj::readInt(j, "nAlphaLower", m->m_nAlphaLower);
    vj::readInt(j, "nAlphaUpper", m->m_nAlphaUpper);
    vj::readInt(j, "nEdgeSize", m->m_nEdgeSize);
    vj::readInt(j, "startTime", m->m_startTime);
    if (auto it = j.find("originClipRect"); it != j.end())
        m->m_originClipRect = ve::rectFromJson(*it, m->m_originClipRect);
    if (auto it = j.find("clipRect"); it != j.end())
        m->m_clipRect = ve::rectFromJson(*it, m->m_clipRect);
    vj::readBool(j, "isAspectRatio", m->m_isAspectRatio);
    // A value that is not an array is ignored and the list stays empty. An entry for which the
    // region's own fromJson gives null is passed over, so one bad record does not cost the clip
    // its other regions; the rest keep their order. Mosaics and logos follow the same pattern.
    if (auto it = j.find("zoomModelArray"); it != j.end() && it->is_array())
        for (const auto& e : *it)
            if (auto z = VEZoomModel::fromJson(e))
                m->m_zoomModelArray.append(z);
    vj::readInt(j, "selectedZoom", m->m_selectedZoom);
    if (auto it = j.find("mosaicModelArray"); it != j.end() && it->is_array())
        for (const auto& e : *it)
            if (auto r = VEMosaicModel::fromJson(e))
                m->m_mosaicModelArray.append(r);
    vj::readInt(j, "selectedMosaic", m->m_selectedMosaic);
    if (auto it = j.find("deLogoModelArray"); it != j.end() && it->is_array())
        for (const auto& e : *it)
            if (auto r = VEDeLogoModel::fromJson(e))
                m->m_deLogoModelArray.append(r);
    vj::readInt(j, "selectedDeLogo", m->m_selectedDeLogo);
    // No engine media is opened here: filePath is known, but hMedia is null until a caller sets a
    // handle, and setShowRect then has to be called to give that handle the loaded place.
    return m;
}
