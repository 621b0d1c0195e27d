/*
 * Turns the records of one timeline item into engine calls: a scene holding a media, a filter or
 * overlay, or a sound. addPicture takes the longest path: it makes the scene, puts the media in
 * it, sends settings and canvas background, adds the scene to the composition, then sends the
 * final times and the transition. addFilter and addAudio are shorter runs of the same kind.
 * Nothing is kept here between calls: handles and refusals go back in Made, and the smaller steps
 * take the handles they work on, so a caller that kept them can run one step again.
 */
#include "VEItemCalls.h"

#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "VEMediaLook.h"
#include "VEProxyStore.h"
#include "VESlideRect.h"

#include <cmath>

namespace {

int64_t micros(double seconds) { return KFPVE::secondsToSignedMicros(seconds); }

// Zero, negative, infinite and NaN speeds count as 1.0, while 0.5 stays 0.5. Callers use the one
// corrected value both for the end time and for the engine's play speed, so the two agree.
double validSpeed(double s) { return (std::isfinite(s) && s > 0) ? s : 1.0; }

bool isPIPKind(uint64_t k)
{
    return k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
}

// A picture-in-picture sticker is in this group and in isPIPKind's: it gets a PIP scene and is
// repeated as well.
bool isStickerKind(uint64_t k) { return k == KFMaterialTypeSticker || k == KFMaterialTypePIPSticker; }

} // namespace

QString VEItemCalls::playedFile(const KFTrackMaterialModel& item)
{
    const VEMediaPtr& media = item.media();
    // An item marked reversed whose copy has no path yet plays its source file, as does an item
    // without media.
    if (media && media->isReverse() && !media->reversePath().isEmpty())
        return media->reversePath();
    return item.filePath();
}

QString VEItemCalls::previewFile(const KFTrackMaterialModel& item)
{
    // The proxy is looked up for the file that plays, so a reversed item asks for the proxy of its
    // reversed copy and not of its source.
    return VEProxyStore::shared().previewFile(playedFile(item));
}

VEItemCalls::Made VEItemCalls::addPicture(VE_COMPOSITION c, const KFTrackMaterialModel& item, double listeningVolume,
                                          bool withMedia, bool preview)
{
    Made made;
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(item);
    // The nominal span serves only to create the scene; timePicture sends the span at the item's
    // speed once the scene is in the composition.
    made.scene = isPIPKind(item.materialType()) ? rdVECreatePIPScene(t.start, t.nominalEnd)
                                                : rdVECreateScene(t.start, t.nominalEnd);
    // Both refusal flags are still false on this return, so a caller has to test the scene handle
    // itself.
    if (!made.scene)
        return made;
    if (withMedia) {
        const QByteArray file = kf::charValue(preview ? previewFile(item) : playedFile(item));
        made.media = rdVESceneAddMedia(made.scene, kf::cString(file));
        // Set only when a media was asked for. An offline item leaves it false, which tells it
        // apart from a file the engine refused.
        made.mediaRefused = !made.media;
    }
    if (made.media) {
        // Settings must come before the background: sendSettings puts the display mode at 0, and a
        // colour or blur background then sets its own. The other way round the background's mode
        // would be lost.
        sendSettings(made.media, item, listeningVolume, &made);
        made.background = sendCanvasBackground(made.scene, made.media, item, &made);
    }
    if (rdVEAddScene(c, made.scene) < 0) {
        // The handles stay filled in on this return, so a scene that is not null does not prove
        // that the composition holds it.
        made.sceneRefused = true;
        return made;
    }
    timePicture(made.scene, made.media, made.background, item);
    if (const KFTrackMaterialModelPtr& trans = item.transitionModel())
        if (!sendTransition(c, made.scene, trans->filePath()))
            made.notTaken << trans->filePath();
    return made;
}

VEItemCalls::Made VEItemCalls::addFilter(VE_COMPOSITION c, const KFTrackMaterialModel& item)
{
    Made made;
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(item);
    const QByteArray path = kf::charValue(item.filePath());
    // Both kinds of handle go into made.scene, so the calls below serve an overlay and a filter
    // alike.
    made.scene = item.materialType() == KFMaterialTypeOverlay
                     ? rdVEAddOverlay(c, kf::cString(path), t.start, t.nominalEnd)
                     : rdVEAddFilter(c, kf::cString(path), t.start, t.nominalEnd);
    if (!made.scene)
        return made;
    if (rdVEAddScene(c, made.scene) < 0) {
        made.sceneRefused = true;
        return made;
    }
    // No speed enters here: a filter or overlay keeps its nominal span.
    rdVEUpdateSceneTimeline(made.scene, t.start, t.nominalEnd);
    if (const KFTrackMaterialModelPtr& trans = item.transitionModel())
        if (!sendTransition(c, made.scene, trans->filePath()))
            made.notTaken << trans->filePath();
    return made;
}

VEItemCalls::Made VEItemCalls::addAudio(VE_COMPOSITION c, const KFTrackMaterialModel& item, double listeningVolume)
{
    Made made;
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(item);
    const QByteArray path = kf::charValue(item.filePath());
    made.audio = rdVEAddAudioMedia(c, kf::cString(path), t.cutIn, t.cutOut, t.start, t.nominalEnd, 1.0);
    if (!made.audio) {
        made.mediaRefused = true;
        return made;
    }
    // The item must have its audio record; it is read without a test.
    const VEAudio& audio = *item.audio();
    // The two volumes multiply: an own volume of 0.5 heard at 0.5 gives 0.25. A factor of 1.0 is
    // not sent, nor are zero fades, effect or noise level.
    const double factor = soundFactor(audio.audioFactor(), listeningVolume);
    if (factor != 1.0)
        rdVESetAudioMediaVolFactor(made.audio, factor);
    if (audio.audioFadeIn() != 0 || audio.audioFadeOut() != 0)
        rdVESetAudioMediaFadeTime(made.audio, audio.audioFadeIn(), audio.audioFadeOut());
    if (audio.audioEffect() != 0)
        rdVESetAudioMediaEffect(made.audio, audio.audioEffect());
    if (audio.audioNsLevel() != 0)
        rdVESetAudioMediaNsLevel(made.audio, audio.audioNsLevel());
    const double speed = validSpeed(audio.audioSpeed());
    rdVESetAudioMediaTimeline(made.audio, t.start, t.timedEnd(speed));
    rdVESetAudioMediaCutTime(made.audio, t.cutIn, t.cutOut);
    rdVESetAudioMediaPlaySpeed(made.audio, speed);
    return made;
}

// `made` may be null: the same settings are sent, but refusals and region handles are not
// reported. The item must have its media record.
void VEItemCalls::sendSettings(VE_MEDIA m, const KFTrackMaterialModel& item, double listeningVolume, Made* made)
{
    const VEMedia& media = *item.media();
    rdVESetMediaShowRect(m, media.showRect());
    rdVESetMediaDisplayMode(m, 0);
    if (isStickerKind(item.materialType()))
        rdVESetMediaRepeat(m, 1);
    ve::sendLook(m, media);
    if (!media.mediaMask().isEmpty()) {
        // A mask that is not bundled, or that the engine cannot read, leaves the
        // clip unmasked: told by the export, as it would show the whole clip.
        const QString mask = VECompositionBuilder::resourcePath(media.mediaMask(), QStringLiteral("png"));
        // A name without a bundled picture has no path to report, so the name itself goes to
        // notBundled; a refused picture is told by its path. The engine call stands before the
        // test of `made`, so the mask is sent without one too.
        const QByteArray cmask = kf::charValue(mask);
        if (mask.isEmpty()) {
            if (made)
                made->notBundled << media.mediaMask() + QStringLiteral(".png");
        } else if (rdVESetMediaMaskImg(m, kf::cString(cmask)) != RDVE_OK && made) {
            made->notTaken << mask;
        }
    }
    if (!media.maConfig().isEmpty()) {
        const QByteArray config = kf::charValue(media.maConfig());
        // A config the engine refuses (a special file, one too large) leaves the clip
        // unanimated: told by the export, as the editor's loading note tells it.
        if (rdVESetMediaAnimation(m, kf::cString(config), kf::clampToInt(media.maEndAnimation()),
                                  micros(media.maStartTime()), micros(media.maDurationTime()))
                != RDVE_OK
            && made)
            made->notTaken << media.maConfig();
    }
    const double factor = soundFactor(media.audioFactor(), listeningVolume);
    if (factor != 1.0)
        rdVESetMediaFactor(m, static_cast<float>(factor));
    if (media.audioFadeIn() != 0 || media.audioFadeOut() != 0)
        rdVESetMediaFadeTime(m, media.audioFadeIn(), media.audioFadeOut());
    if (media.audioEffect() != 0)
        rdVESetMediaAudioEffect(m, kf::clampToInt(media.audioEffect()));
    if (media.audioNsLevel() != 0)
        rdVESetMediaAudioNsLevel(m, media.audioNsLevel());

    // The crop and the regions are drawn on the upright picture: they turn with it.
    const int64_t rotate = media.videoRotate();
    // The crop is compared after it is turned, and one equal to the whole picture makes no call.
    const SLIDE_RECT crop = VECompositionBuilder::rotatedRect(media.originClipRect(), rotate);
    if (!ve::rectEqual(crop, ve::wholeRect()))
        rdVESetMediaClip(m, crop);
    for (const auto& z : media.zoomModelArray()) {
        // The handle is listed whatever it is, null included, so that zooms[i] stays the item's
        // zoom number i. Mosaics and logo regions below keep the same rule.
        const VE_REGION r = rdVEMediaAddZoom(m, micros(z->startTime()), micros(z->durationTime()),
                                             VECompositionBuilder::rotatedRect(z->originRtZoom(), rotate));
        if (made)
            made->zooms << r;
    }
    for (const auto& k : media.mosaicModelArray()) {
        const VE_REGION r = rdVEMediaAddMosaic(m, VECompositionBuilder::rotatedRect(k->originRtMosaic(), rotate));
        if (made)
            made->mosaics << r;
    }
    for (const auto& d : media.deLogoModelArray()) {
        const VE_REGION r = rdVEMediaAddDeLogo(m, VECompositionBuilder::rotatedRect(d->originRtDeLogo(), rotate));
        if (made)
            made->deLogos << r;
    }
}

VE_MEDIA VEItemCalls::sendCanvasBackground(VE_SCENE scene, VE_MEDIA m, const KFTrackMaterialModel& item, Made* made)
{
    // Null comes back for a kind without background, for colour and blur, and for a picture that
    // was not made; only a refused picture with a path is told in notTaken.
    if (!m || !VECompositionBuilder::hasCanvasBackground(item.materialType()))
        return nullptr;
    const VEMedia& media = *item.media();
    switch (media.backgroundType()) {
    case 0:
        rdVESetMediaDisplayMode(m, VECompositionBuilder::backgroundDisplayMode(0));
        rdVESetMediaBkColor(m, VECompositionBuilder::packBackgroundColor(media.backgroundColor()));
        return nullptr;
    case 1:
        // From the stored kind alone: a project rendered with no preview draws its blur.
        rdVESetMediaDisplayMode(m, 0);
        // Colour 0 replaces one that case 0 may have sent to this media earlier. The blur's mode
        // goes last, so it is the one in force.
        rdVESetMediaBkColor(m, 0);
        rdVESetMediaDisplayMode(m, VECompositionBuilder::backgroundDisplayMode(1));
        return nullptr;
    case 2: {
        const QString path = media.backgroundImagePath();
        VE_MEDIA b = VECompositionBuilder::addBackgroundPicture(scene, m, item, path);
        // An empty path means that no picture was chosen, which is not reported as a refusal.
        if (!b && !path.isEmpty() && made)
            made->notTaken << path;
        return b;
    }
    default:
        return nullptr;
    }
}

void VEItemCalls::timePicture(VE_SCENE scene, VE_MEDIA m, VE_MEDIA background, const KFTrackMaterialModel& item)
{
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(item);
    // Speed comes from the item's record and not from m, so the record must exist even when the
    // scene has no media.
    const double speed = validSpeed(item.media()->videoSpeed());
    const int64_t end = t.timedEnd(speed);
    rdVEUpdateSceneTimeline(scene, t.start, end);
    if (m) {
        // Media times count from the scene's start: a scene from 2 s to 5 s gives its media 0 to 3
        // s. The cut times are places in the source and are sent without regard to speed.
        rdVESetMediaTimeLine(m, 0, end - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
        rdVESetMediaPlaySpeed(m, speed);
    }
    if (background) {
        rdVESetMediaTimeLine(background, 0, end - t.start);
        rdVESetMediaCutTime(background, t.cutIn, t.cutOut);
    }
}

bool VEItemCalls::sendTransition(VE_COMPOSITION c, VE_SCENE s, const QString& path)
{
    const QByteArray cp = kf::charValue(path);
    // The scene's present transition goes first, so sending again replaces it. When the new file
    // is then refused, the earlier transition is already gone.
    rdVEDeleteSceneTransition(c, s);
    rdVESetSceneTransitionMode(c, s, 3);
    // The test is case-sensitive and looks at the whole path: "wipe/config.json" goes the shader
    // way, "wipe.png" the grey picture way.
    const bool shader = path.contains(QLatin1String(".frag")) || path.contains(QLatin1String("config.json"));
    const int r = shader ? rdVESetSceneTransitionWithShader(c, s, kf::cString(cp), 1000000)
                         : rdVESetSceneTransitionWithGrayImage(c, s, kf::cString(cp), 1000000);
    return r >= 0;
}
