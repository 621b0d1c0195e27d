// Undo and redo of a clip's picture and sound settings (a clip edit panel's
// done, or a move or resize on the preview picture): the clip's live media is
// brought to one snapshot, and every setting that differs from the other
// snapshot is sent to the engine, in a fixed order.
#include "EMBookmark.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "VEDeLogoModel.h"
#include "VEMediaManager.h"
#include "VEMosaicModel.h"
#include "VEPreviewRefresh.h"
#include "VEVirualVideo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int64_t micros(double seconds)
{
    return std::isfinite(seconds) ? int64_t(seconds * 1000000.0) : 0;
}

int toInt(int64_t v)
{
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The integer settings sent as they are, in the order they are applied.
struct IntSetting {
    int64_t (VEMedia::*get)() const;
    void (VEMedia::*set)(int64_t);
    int (*send)(VE_MEDIA, int);
};
const IntSetting kIntSettings[] = {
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

// Crop and regions turned with the rotation. On a media just made for the
// other file the regions are not in the engine yet: they are added, with new
// handles, instead of updated.
void applyTurnedRegions(VEMedia& m, VE_MEDIA h, bool added)
{
    const int64_t a = m.videoRotate();
    m.setClipRect(VECompositionBuilder::rotatedRect(m.originClipRect(), a));
    rdVESetMediaClip(h, m.clipRect());
    for (const VEZoomModelPtr& z : m.zoomModelArray()) {
        if (!z)
            continue;
        z->setRtZoom(VECompositionBuilder::rotatedRect(z->originRtZoom(), a));
        if (added)
            z->setHZoom(rdVEMediaAddZoom(h, micros(z->startTime()), micros(z->durationTime()), z->rtZoom()));
        else if (z->hZoom())
            rdVEMediaUpdateZoom(h, z->hZoom(), micros(z->startTime()), micros(z->durationTime()), z->rtZoom());
    }
    for (const VEMosaicModelPtr& r : m.mosaicModelArray()) {
        if (!r)
            continue;
        r->setRtMosaic(VECompositionBuilder::rotatedRect(r->originRtMosaic(), a));
        if (added)
            r->setHMosaic(rdVEMediaAddMosaic(h, r->rtMosaic()));
        else if (r->hMosaic())
            rdVEMediaUpdateMosaic(h, r->hMosaic(), r->rtMosaic());
    }
    for (const VEDeLogoModelPtr& r : m.deLogoModelArray()) {
        if (!r)
            continue;
        r->setRtDeLogo(VECompositionBuilder::rotatedRect(r->originRtDeLogo(), a));
        if (added)
            r->setHDeLogo(rdVEMediaAddDeLogo(h, r->rtDeLogo()));
        else if (r->hDeLogo())
            rdVEMediaUpdateDeLogo(h, r->hDeLogo(), r->rtDeLogo());
    }
}

} // namespace

void KFTrackContent::undoEditMaterial(KFUndoEditMaterialModel& r, bool undo)
{
    KFTrackMaterialView* v = r.materialView;
    if (!v || !v->materialModel() || !v->materialModel()->media())
        return;
    if (undo)
        changeMaterial(v, r.originMedia, r.changedMedia);
    else
        changeMaterial(v, r.changedMedia, r.originMedia);
}

void KFTrackContent::changeMaterial(KFTrackMaterialView* v, const VEMediaPtr& target, const VEMediaPtr& current)
{
    if (!v || !target || !current || !v->materialModel() || !v->materialModel()->media())
        return;
    const KFTrackMaterialModelPtr item = v->materialModel();
    const VEMediaPtr m = item->media();
    const VEMediaPtr& o = target;
    const VEMediaPtr& c = current;
    const VE_SCENE scene = item->hScene();
    const bool reverse = c->isReverse() != o->isReverse();

    // 1: the other file, in a new engine media.
    if (reverse) {
        m->setIsReverse(o->isReverse());
        const QString file = m->isReverse() ? m->reversePath() : m->filePath();
        if (!file.isEmpty())
            EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(file);
        if (m->hMedia())
            rdVESceneDeleteMedia(m->hMedia());
        VE_MEDIA fresh = nullptr;
        if (scene && !file.isEmpty()) {
            const QByteArray path = kf::charValue(file);
            fresh = rdVESceneAddMedia(scene, kf::cString(path));
        }
        if (fresh) {
            rdVESetMediaShowRect(fresh, m->showRect());
            rdVESetMediaDisplayMode(fresh, 0);
        }
        m->setHMedia(fresh);
        // The regions went with the old media; row 25 adds them to the new one.
        for (const VEZoomModelPtr& z : m->zoomModelArray())
            if (z)
                z->setHZoom(nullptr);
        for (const VEMosaicModelPtr& r : m->mosaicModelArray())
            if (r)
                r->setHMosaic(nullptr);
        for (const VEDeLogoModelPtr& r : m->deLogoModelArray())
            if (r)
                r->setHDeLogo(nullptr);
        // The reversed file runs backwards: the span of the other direction
        // is the mirror of this one in the source.
        const double total = item->mediaTotalTime();
        const double in = item->mediaLeftTime(), out = item->mediaRightTime();
        if (total > 0 && out <= total) {
            item->setMediaLeftTime(total - out);
            item->setMediaRightTime(total - in);
        }
        v->builder().removeBackgroundImageMedia();
    }
    // When the engine could not add the media for the other file, the
    // settings are stored and no call is made on the empty handle.
    const VE_MEDIA h = m->hMedia();
    auto apply = [reverse](bool differs) { return reverse || differs; };

    // 2: speed and timing.
    bool speedSent = false;
    if (apply(c->videoSpeed() != o->videoSpeed())) {
        m->setVideoSpeed(o->videoSpeed());
        const double speed = m->videoSpeed();
        const int64_t start = micros(item->mediaOriginTime());
        const int64_t in = micros(item->mediaLeftTime()), out = micros(item->mediaRightTime());
        const int64_t end =
            int64_t((item->mediaRightTime() / speed - item->mediaLeftTime() / speed) * 1000000.0 + double(start));
        if (h) {
            if (scene)
                rdVEUpdateSceneTimeline(scene, start, end);
            rdVESetMediaTimeLine(h, 0, end - start);
            rdVESetMediaCutTime(h, in, out);
            rdVESetMediaPlaySpeed(h, speed);
            speedSent = true;
        }
    }
    // 3, 4: rotation and flip.
    bool turned = false;
    if (apply(c->videoRotate() != o->videoRotate())) {
        m->setVideoRotate(o->videoRotate());
        if (h) {
            rdVESetMediaRotateAngle(h, toInt(m->videoRotate()));
            turned = true;
        }
    }
    if (apply(c->videoFlip() != o->videoFlip())) {
        m->setVideoFlip(o->videoFlip());
        if (h) {
            rdVESetMediaFlip(h, toInt(m->videoFlip()));
            turned = true;
        }
    }
    // 5: place and size on the picture, stored only.
    m->setScale(o->scale());
    m->setPoint_x(o->point_x());
    m->setPoint_y(o->point_y());
    // 6: opacity.
    if (apply(c->alpha() != o->alpha())) {
        m->setAlpha(o->alpha());
        if (h)
            rdVESetMediaTransparency(h, double(m->alpha()));
    }
    // 7 to 17: colour and beauty.
    for (const IntSetting& s : kIntSettings) {
        if (!apply(((*c).*s.get)() != ((*o).*s.get)()))
            continue;
        ((*m).*s.set)(((*o).*s.get)());
        if (h)
            s.send(h, toInt(((*m).*s.get)()));
    }
    // 18: blend mode; a negative one is none.
    if (apply(c->mediaBlend() != o->mediaBlend())) {
        m->setMediaBlend(o->mediaBlend() < 0 ? 0 : o->mediaBlend());
        if (h)
            rdVESetMediaBlendMode(h, toInt(m->mediaBlend()));
    }
    // 19: mask; a name without a bundled picture sends no path.
    if (apply(c->mediaMask() != o->mediaMask())) {
        m->setMediaMask(o->mediaMask());
        if (h) {
            const QString file = m->mediaMask().isEmpty()
                                     ? QString()
                                     : VECompositionBuilder::resourcePath(m->mediaMask(), QStringLiteral("png"));
            const QByteArray path = kf::charValue(file);
            rdVESetMediaMaskImg(h, file.isEmpty() ? nullptr : kf::cString(path));
        }
    }
    // 20: clip animation.
    if (apply(c->maStartTime() != o->maStartTime() || c->maDurationTime() != o->maDurationTime()
              || c->maConfig() != o->maConfig() || c->maEndAnimation() != o->maEndAnimation())) {
        m->setMaStartTime(o->maStartTime());
        m->setMaDurationTime(o->maDurationTime());
        m->setMaConfig(o->maConfig());
        m->setMaEndAnimation(o->maEndAnimation());
        if (h) {
            const QByteArray config = kf::charValue(m->maConfig());
            rdVESetMediaAnimation(h, m->maConfig().isEmpty() ? nullptr : kf::cString(config),
                                  toInt(m->maEndAnimation()), micros(m->maStartTime()), micros(m->maDurationTime()));
        }
        postEditDynamicClickedNotification(item, item->mediaOriginTime(), false);
    }
    // 21 to 24: sound.
    if (apply(c->audioFactor() != o->audioFactor())) {
        m->setAudioFactor(o->audioFactor());
        if (h)
            rdVESetMediaFactor(
                h, float(double(o->audioFactor()) * VEMediaManager::shareVirualVideo().globalVolume()));
    }
    if (apply(c->audioFadeIn() != o->audioFadeIn() || c->audioFadeOut() != o->audioFadeOut())) {
        m->setAudioFadeIn(o->audioFadeIn());
        m->setAudioFadeOut(o->audioFadeOut());
        if (h)
            rdVESetMediaFadeTime(h, m->audioFadeIn(), m->audioFadeOut());
    }
    if (apply(c->audioEffect() != o->audioEffect())) {
        m->setAudioEffect(o->audioEffect());
        if (h)
            rdVESetMediaAudioEffect(h, toInt(m->audioEffect()));
    }
    if (apply(c->audioNsLevel() != o->audioNsLevel())) {
        m->setAudioNsLevel(o->audioNsLevel());
        if (h)
            rdVESetMediaAudioNsLevel(h, m->audioNsLevel());
    }
    // 25: crop and regions follow a new rotation or flip.
    if (turned)
        applyTurnedRegions(*m, h, reverse);
    // 26: background.
    if (apply(c->backgroundType() != o->backgroundType() || c->backgroundColor() != o->backgroundColor()
              || c->displayMode() != o->displayMode() || c->backgroundImagePath() != o->backgroundImagePath())) {
        m->setBackgroundType(o->backgroundType());
        m->setBackgroundColor(o->backgroundColor());
        m->setDisplayMode(o->displayMode());
        m->setBackgroundImagePath(o->backgroundImagePath());
        if (h)
            v->builder().configMediaBackground(m);
    }
    // 27: the place on the picture (the setter sends it).
    m->setShowRect(o->showRect());

    VEPreviewRefresh::refreshSharedPreviewLater();
    if (speedSent)
        postEditVideoSpeedChangedNotification(item);
    if (reverse)
        postEditVideoRedrawPicturesNotification(item);
    postEditVideoChangeRtShowNotification(m);
}
