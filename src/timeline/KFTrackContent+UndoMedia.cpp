// Undo and redo of a clip's picture and sound settings (a clip edit panel's
// done, or a move or resize on the preview picture): the clip's live media is
// brought to one snapshot, and every setting that differs from the other
// snapshot is sent to the engine, in a fixed order.
#include "EMBookmark.h"
#include "KFProjectModel.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "VEDeLogoModel.h"
#include "VEMediaLook.h"
#include "VEMediaManager.h"
#include "VEMosaicModel.h"
#include "VEPreviewRefresh.h"
#include "VEVirualVideo.h"

#include <cmath>

namespace {

// Crop and regions turned with the rotation. On a media just made for the
// other file the regions are not in the engine yet: they are added, with new
// handles, instead of updated.
void applyTurnedRegions(VEMedia& m, VE_MEDIA h, bool added)
{
    VECompositionBuilder::turnCropAndRegions(m);
    rdVESetMediaClip(h, m.clipRect());
    for (const VEZoomModelPtr& z : m.zoomModelArray()) {
        if (!z)
            continue;
        if (added)
            z->setHZoom(rdVEMediaAddZoom(h, KFPVE::secondsToSignedMicros(z->startTime()), KFPVE::secondsToSignedMicros(z->durationTime()), z->rtZoom()));
        else if (z->hZoom())
            rdVEMediaUpdateZoom(h, z->hZoom(), KFPVE::secondsToSignedMicros(z->startTime()), KFPVE::secondsToSignedMicros(z->durationTime()), z->rtZoom());
    }
    for (const VEMosaicModelPtr& r : m.mosaicModelArray()) {
        if (!r)
            continue;
        if (added)
            r->setHMosaic(rdVEMediaAddMosaic(h, r->rtMosaic()));
        else if (r->hMosaic())
            rdVEMediaUpdateMosaic(h, r->hMosaic(), r->rtMosaic());
    }
    for (const VEDeLogoModelPtr& r : m.deLogoModelArray()) {
        if (!r)
            continue;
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
    // The reversed copy the clip names goes with it (the file stores it).
    m->setReversePath(o->reversePath());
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
        const int64_t start = KFPVE::secondsToSignedMicros(item->mediaOriginTime());
        const int64_t in = KFPVE::secondsToSignedMicros(item->mediaLeftTime()), out = KFPVE::secondsToSignedMicros(item->mediaRightTime());
        const int64_t end = KFPVE::timedEndMicros(start, in, out, speed);
        if (h) {
            if (scene)
                rdVEUpdateSceneTimeline(scene, start, end);
            rdVESetMediaTimeLine(h, 0, end - start);
            rdVESetMediaCutTime(h, in, out);
            rdVESetMediaPlaySpeed(h, speed);
            speedSent = true;
        }
    }
    // 3, 4: a new rotation or flip turns the crop and regions (row 25).
    const bool turned = h && (reverse || c->videoRotate() != o->videoRotate() || c->videoFlip() != o->videoFlip());
    // 5: place and size on the picture, stored only.
    m->setScale(o->scale());
    m->setPoint_x(o->point_x());
    m->setPoint_y(o->point_y());
    // 3, 4, 6 to 18: the look; a new media shows none of it yet. A blend mode
    // of none that comes back is stored as the plain mode the engine shows.
    const bool blendBack = reverse || c->mediaBlend() != o->mediaBlend();
    ve::copyLook(*m, *o);
    if (blendBack && m->mediaBlend() < 0)
        m->setMediaBlend(0);
    ve::sendLook(h, *m, reverse ? nullptr : c.get());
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
                                  kf::clampToInt(m->maEndAnimation()), KFPVE::secondsToSignedMicros(m->maStartTime()),
                                  KFPVE::secondsToSignedMicros(m->maDurationTime()));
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
            rdVESetMediaAudioEffect(h, kf::clampToInt(m->audioEffect()));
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
