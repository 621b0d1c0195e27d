#include "VECompositionBuilder.h"

#include "EMBookmark.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFSubtitleModels.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VEMediaLook.h"
#include "VEMediaManager.h"
#include "VESlideRect.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <algorithm>
#include <cmath>

namespace {

VETextBuilder g_doNothingText;
VETextBuilder* g_textBuilder = nullptr;

// Batches alive per composition, and whether a builder skipped a preview update in them.
struct BatchState {
    int depth = 0;
    bool skipped = false;
};
QHash<const VEVirualVideo*, BatchState>& batches()
{
    static QHash<const VEVirualVideo*, BatchState> b;
    return b;
}

// Notes a preview update left for the batch's end; true when one is open.
bool deferToBatch(const VEVirualVideo* composition)
{
    auto it = batches().find(composition);
    if (it == batches().end())
        return false;
    it->skipped = true;
    return true;
}

QMutex g_resourceMutex;
QStringList* g_resourceFolders = nullptr;

// A time in microseconds (held as a double) to a signed 64-bit value,
// fraction dropped; NaN gives 0 and values beyond the type's range clamp.
int64_t truncMicros(double us) { return kf::truncToInt64(us); }

// Seconds to the nearest whole microsecond, as the project file stores them: a
// clip split at 0.6 s holds 0.59999999999 in the model and 600000 in the file,
// and cut down to 599999 the preview and the export of the open project showed
// the frame before the one the same project shows once saved and opened again.
int64_t micros(double seconds) { return KFPVE::secondsToSignedMicros(seconds); }

double validSpeed(double s) { return (std::isfinite(s) && s > 0) ? s : 1.0; }

bool isSceneKind(uint64_t k)
{
    return k == KFMaterialTypeVideo || k == KFMaterialTypeImage || k == KFMaterialTypeSticker
        || k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
}
bool isPIPKind(uint64_t k)
{
    return k == KFMaterialTypePIPVideo || k == KFMaterialTypePIPImage || k == KFMaterialTypePIPSticker;
}
bool isStickerKind(uint64_t k) { return k == KFMaterialTypeSticker || k == KFMaterialTypePIPSticker; }
bool isTextKind(uint64_t k) { return k == KFMaterialTypeText || k == KFMaterialTypeTextTemplate; }

void startAccess(const QString& path)
{
    if (!path.isEmpty())
        EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
}

} // namespace

// ---- text builder --------------------------------------------------------------

VETextBuilder& VETextBuilder::shared()
{
    return g_textBuilder ? *g_textBuilder : g_doNothingText;
}

void VETextBuilder::setShared(VETextBuilder* builder)
{
    g_textBuilder = builder;
}

// ---- helpers ---------------------------------------------------------------------

int64_t VECompositionBuilder::Times::timedEnd(double speed) const
{
    const double s = validSpeed(speed);
    return truncMicros(std::round((static_cast<double>(cutOut) - static_cast<double>(cutIn)) / s) + static_cast<double>(start));
}

VECompositionBuilder::Times VECompositionBuilder::timesOf(const KFTrackMaterialModel& item)
{
    Times t;
    t.left = item.mediaLeftTime();
    t.right = item.mediaRightTime();
    t.start = micros(item.mediaOriginTime());
    t.cutIn = micros(t.left);
    t.cutOut = micros(t.right);
    t.nominalEnd = truncMicros(static_cast<double>(t.start) + static_cast<double>(t.cutOut) - static_cast<double>(t.cutIn));
    return t;
}

SLIDE_RECT VECompositionBuilder::rotatedRect(const SLIDE_RECT& d, int64_t rotate)
{
    SLIDE_RECT r = d;
    switch (rotate) {
    case 90:
        r.left = 1.f - d.bottom;
        r.top = d.left;
        r.right = 1.f - d.top;
        r.bottom = d.right;
        break;
    case 180:
        r.left = 1.f - d.right;
        r.top = 1.f - d.bottom;
        r.right = 1.f - d.left;
        r.bottom = 1.f - d.top;
        break;
    case 270:
        r.left = d.top;
        r.top = 1.f - d.right;
        r.right = d.bottom;
        r.bottom = 1.f - d.left;
        break;
    default:
        break;
    }
    return r;
}

int32_t VECompositionBuilder::backgroundDisplayMode(int64_t backgroundType)
{
    return backgroundType == 1 ? 1 : 0;
}

uint32_t VECompositionBuilder::packBackgroundColor(const QColor& color)
{
    if (!color.isValid())
        return 0;
    auto byte = [](float c) -> uint32_t {
        const double v = std::isfinite(c) ? static_cast<double>(c) * 255.0 : 0.0;
        return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0));
    };
    const QColor rgb = color.toRgb();
    return (byte(rgb.blueF()) << 24) | (byte(rgb.greenF()) << 16) | (byte(rgb.redF()) << 8);
}

void VECompositionBuilder::setResourceFolders(const QStringList& folders)
{
    QMutexLocker lock(&g_resourceMutex);
    if (!g_resourceFolders)
        g_resourceFolders = new QStringList;
    *g_resourceFolders = folders;
}

QString VECompositionBuilder::resourcePath(const QString& name, const QString& type)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return QString();
    QStringList folders;
    {
        QMutexLocker lock(&g_resourceMutex);
        if (g_resourceFolders)
            folders = *g_resourceFolders;
    }
    if (folders.isEmpty()) {
        if (QCoreApplication::instance()) {
            const QString app = QCoreApplication::applicationDirPath();
            folders << app + QStringLiteral("/resources/Images/MediaMask/detail")
                    << app + QStringLiteral("/../share/reelwright/Images/MediaMask/detail");
        }
        // Then where this build installs the pictures and where its sources hold
        // them: every program linked with these libraries finds the very pictures
        // the render command finds, wherever it lies (a copied binary, a program
        // outside bin/). Without them a stored mask was drawn by the render command
        // and left off, without a word, by the same project's export elsewhere.
        folders << QStringLiteral(RW_INSTALLED_MASK_FOLDER) << QStringLiteral(RW_SOURCE_MASK_FOLDER);
    }
    const QString file = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    for (const QString& folder : folders) {
        const QString candidate = QDir(folder).filePath(file);
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).absoluteFilePath();
    }
    return QString();
}

// ---- construction -------------------------------------------------------------------

VECompositionBuilder::VECompositionBuilder()
    : m_composition(&VEMediaManager::shareVirualVideo())
{
}

VECompositionBuilder::VECompositionBuilder(VEVirualVideo& composition)
    : m_composition(&composition)
{
}

VECompositionBuilder::Batch::Batch(VEVirualVideo& composition)
    : m_composition(&composition)
{
    ++batches()[m_composition].depth;
}

VECompositionBuilder::Batch::~Batch()
{
    auto it = batches().find(m_composition);
    if (it == batches().end() || --it->depth > 0)
        return;
    const bool skipped = it->skipped;
    batches().erase(it);
    if (!skipped)
        return;
    if (VE_COMPOSITION comp = m_composition->hVirualVideo()) {
        rdVEPreviewPause(comp);
        rdVEPreviewSeek(comp, micros(m_composition->seekTime()));
    }
}

bool VECompositionBuilder::inBatch() const
{
    return batches().contains(m_composition);
}

// ---- adding -------------------------------------------------------------------------

bool VECompositionBuilder::addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return false;
    startAccess(item->filePath());
    const uint64_t kind = item->materialType();
    if (kind != KFMaterialTypeTransition)
        m_materialModel = item;
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    rdVEPreviewPause(comp);

    const VEMediaPtr& media = item->media();
    QString path = item->filePath();
    if (media->isReverse() && !media->reversePath().isEmpty())
        path = media->reversePath();
    const QByteArray cpath = kf::charValue(path);
    const Times t = timesOf(*item);
    const QSizeF frame = m_composition->videoFrameSize();
    media->setMediaSize(QSizeF(item->width(), item->height()));

    VE_SCENE handle = nullptr;
    if (kind == KFMaterialTypeVideo || kind == KFMaterialTypeImage || kind == KFMaterialTypeSticker) {
        handle = rdVECreateScene(t.start, t.nominalEnd);
    } else if (isPIPKind(kind)) {
        handle = rdVECreatePIPScene(t.start, t.nominalEnd);
    } else if (isTextKind(kind)) {
        (m_textBuilder ? *m_textBuilder : VETextBuilder::shared())
            .setUpText(item->filePath(), item, static_cast<float>(t.start), *m_composition);
        return true;
    } else if (kind == KFMaterialTypeTransition) {
        addTransition(item);
        return true;
    } else if (kind == KFMaterialTypeFilter || kind == KFMaterialTypeEffect) {
        handle = rdVEAddFilter(comp, kf::cString(cpath), t.start, t.nominalEnd);
    } else if (kind == KFMaterialTypeOverlay) {
        handle = rdVEAddOverlay(comp, kf::cString(cpath), t.start, t.nominalEnd);
    } else if (kind == KFMaterialTypeAudio) {
        return addAudio(item, path, t);
    }
    if (!handle) {
        if (!item->isOffline())
            item->setOffline(KFTrackMaterialModel::Offline::Unreadable);
        return false;
    }

    if (ve::rectIsZero(media->showRect())) {
        if (isPIPKind(kind)) {
            media->setIsInPIP(true);
            media->setScale(0.5f);
            media->setShowRect(
                VEMedia::showMediaInPIPVideo(item->width(), item->height(), frame.width(), frame.height()));
        } else {
            media->setShowRect(VEMedia::showMedia(item->width(), item->height(), frame.width(), frame.height()));
        }
    }
    item->setHScene(handle);

    if (!isSceneKind(kind)) {
        // Filters, effects and overlays.
        if (rdVEAddScene(comp, handle) < 0)
            return false;
        rdVEUpdateSceneTimeline(handle, t.start, t.nominalEnd);
        addOwnTransition(*item);
        seekAfterAdd(t.start);
        return true;
    }

    // An offline clip keeps its span (black) without media; a clip whose file the
    // engine refuses becomes offline here, so it is never a silent black span.
    VE_MEDIA m = item->isOffline() ? nullptr : rdVESceneAddMedia(handle, kf::cString(cpath));
    const bool refused = !m && !item->isOffline();
    if (refused)
        item->setOffline(KFTrackMaterialModel::Offline::Unreadable);
    if (m)
        applyMediaSettings(m, *item);
    // The media keeps the clip's source, whichever file plays: reverse off
    // plays it again, reverse on reverses it, never the reversed copy.
    media->setFilePath(item->filePath());
    media->setHMedia(m);
    media->setShowRect(media->showRect());  // reaches the engine now that the handle is set

    if (rdVEAddScene(comp, handle) < 0)
        return false;
    const double s = validSpeed(media->videoSpeed());
    const int64_t end = t.timedEnd(s);
    rdVEUpdateSceneTimeline(handle, t.start, end);
    if (m) {
        rdVESetMediaTimeLine(m, 0, end - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
        rdVESetMediaPlaySpeed(m, s);
    }
    addOwnTransition(*item);
    // A main-track clip's chosen canvas background (a reopened project, a clip
    // added again by undo), so the picture shows what the export makes of it.
    if (m && (kind == KFMaterialTypeVideo || kind == KFMaterialTypeImage) &&
        (media->backgroundType() != 0 || packBackgroundColor(media->backgroundColor()) != 0))
        configMediaBackground(media);
    seekAfterAdd(t.start);
    return !refused;
}

void VECompositionBuilder::applyMediaSettings(VE_MEDIA m, const KFTrackMaterialModel& item)
{
    const VEMediaPtr& media = item.media();
    rdVESetMediaShowRect(m, media->showRect());
    rdVESetMediaDisplayMode(m, 0);
    if (isStickerKind(item.materialType()))
        rdVESetMediaRepeat(m, 1);

    ve::sendLook(m, *media);
    if (!media->mediaMask().isEmpty()) {
        // A mask whose picture is not bundled is left off rather than handed
        // to the engine as a path that does not exist.
        const QString mask = resourcePath(media->mediaMask(), QStringLiteral("png"));
        if (!mask.isEmpty()) {
            const QByteArray cmask = kf::charValue(mask);
            rdVESetMediaMaskImg(m, kf::cString(cmask));
        }
    }
    if (!media->maConfig().isEmpty()) {
        const QByteArray config = kf::charValue(media->maConfig());
        rdVESetMediaAnimation(m, kf::cString(config), kf::clampToInt(media->maEndAnimation()),
                              micros(media->maStartTime()), micros(media->maDurationTime()));
    }
    const double g = m_composition->globalVolume();
    const double f = media->audioFactor();
    if (g != 1.0 || f != 1.0)
        rdVESetMediaFactor(m, static_cast<float>(g * f));
    if (media->audioFadeIn() != 0 || media->audioFadeOut() != 0)
        rdVESetMediaFadeTime(m, media->audioFadeIn(), media->audioFadeOut());
    if (media->audioEffect() != 0)
        rdVESetMediaAudioEffect(m, kf::clampToInt(media->audioEffect()));
    if (media->audioNsLevel() != 0)
        rdVESetMediaAudioNsLevel(m, media->audioNsLevel());

    // The crop follows the rotation and is sent with the clip, so the preview
    // shows what the export makes of the same item.
    const int64_t rotate = media->videoRotate();
    media->setClipRect(rotatedRect(media->originClipRect(), rotate));
    if (!ve::rectEqual(media->clipRect(), ve::wholeRect()))
        rdVESetMediaClip(m, media->clipRect());

    for (const auto& z : media->zoomModelArray()) {
        z->setRtZoom(rotatedRect(z->originRtZoom(), rotate));
        z->setHZoom(rdVEMediaAddZoom(m, micros(z->startTime()), micros(z->durationTime()), z->rtZoom()));
    }
    for (const auto& r : media->mosaicModelArray()) {
        r->setRtMosaic(rotatedRect(r->originRtMosaic(), rotate));
        r->setHMosaic(rdVEMediaAddMosaic(m, r->rtMosaic()));
    }
    for (const auto& r : media->deLogoModelArray()) {
        r->setRtDeLogo(rotatedRect(r->originRtDeLogo(), rotate));
        r->setHDeLogo(rdVEMediaAddDeLogo(m, r->rtDeLogo()));
    }
}

void VECompositionBuilder::seekAfterAdd(int64_t start)
{
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    if (deferToBatch(m_composition)) {
        m_composition->setSeekTime(static_cast<double>(start) / 1000000.0);
        return;
    }
    rdVEPreviewPause(comp);
    rdVEPreviewSeek(comp, start);
    m_composition->setSeekTime(static_cast<double>(start) / 1000000.0);
    if (start <= 0) {
        rdVEPreviewConintue(comp);
        rdVEPreviewPause(comp);
    }
}

bool VECompositionBuilder::addAudio(const KFTrackMaterialModelPtr& item, const QString& path, const Times& t)
{
    if (item->isOffline())
        return true; // silent for its span: nothing to add
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    const QByteArray cpath = kf::charValue(path);
    VE_AUDIO a = rdVEAddAudioMedia(comp, kf::cString(cpath), t.cutIn, t.cutOut, t.start, t.nominalEnd, 1.0);
    if (!a) {
        item->setOffline(KFTrackMaterialModel::Offline::Unreadable);
        return false;
    }
    const VEAudioPtr& audio = item->audio();
    audio->setHAudio(a);
    // The item's own factor, fades, voice effect and noise level go with the
    // master volume, as the export applies them.
    rdVESetAudioMediaVolFactor(a, m_composition->globalVolume() * audio->audioFactor());
    const double s = validSpeed(audio->audioSpeed());
    rdVESetAudioMediaTimeline(a, t.start, t.timedEnd(s));
    rdVESetAudioMediaCutTime(a, t.cutIn, t.cutOut);
    rdVESetAudioMediaPlaySpeed(a, s);
    if (audio->audioFadeIn() != 0 || audio->audioFadeOut() != 0)
        rdVESetAudioMediaFadeTime(a, audio->audioFadeIn(), audio->audioFadeOut());
    if (audio->audioEffect() != 0)
        rdVESetAudioMediaEffect(a, audio->audioEffect());
    if (audio->audioNsLevel() != 0)
        rdVESetAudioMediaNsLevel(a, audio->audioNsLevel());
    m_composition->setSeekTime(static_cast<double>(t.start) / 1000000.0);
    if (deferToBatch(m_composition))
        return true;
    rdVEPreview(comp);
    rdVEPreviewSeek(comp, t.start);
    rdVEPreviewPause(comp);
    return true;
}

void VECompositionBuilder::addOwnTransition(const KFTrackMaterialModel& item)
{
    // A transition lives on its clip's scene: a clip added again (undo, redo,
    // a split's halves) brings the transition its record holds, as the export does.
    if (const KFTrackMaterialModelPtr& trans = item.transitionModel())
        addTransition(trans);
}

void VECompositionBuilder::addTransition(const KFTrackMaterialModelPtr& item)
{
    VE_SCENE s = m_materialModel ? m_materialModel->hScene() : nullptr;
    if (!s)
        return;
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    rdVEDeleteSceneTransition(comp, s);
    rdVESetSceneTransitionMode(comp, s, 3);
    const KFTrackMaterialModelPtr& trans = m_materialModel->transitionModel();
    const QString p = trans ? trans->filePath() : item->filePath();
    const QByteArray cp = kf::charValue(p);
    if (p.contains(QLatin1String(".frag")) || p.contains(QLatin1String("config.json")))
        rdVESetSceneTransitionWithShader(comp, s, kf::cString(cp), 1000000);
    else
        rdVESetSceneTransitionWithGrayImage(comp, s, kf::cString(cp), 1000000);
}

// ---- re-timing ----------------------------------------------------------------------

void VECompositionBuilder::updateSceneTimeline(const KFTrackMaterialModelPtr& item, double seekTime)
{
    if (!item || !m_materialModel)
        return;
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    const Times t = timesOf(*item);
    const int64_t seekUs = micros(seekTime);

    VE_AUDIO a = m_materialModel->audio()->hAudio();
    int64_t end = t.nominalEnd;
    if (a) {
        const double s = validSpeed(m_materialModel->audio()->audioSpeed());
        end = t.timedEnd(s);
        rdVESetAudioMediaTimeline(a, t.start, end);
        rdVESetAudioMediaCutTime(a, t.cutIn, t.cutOut);
        rdVESetAudioMediaPlaySpeed(a, s);
    }
    VE_MEDIA m = m_materialModel->media()->hMedia();
    VE_SCENE scene = m_materialModel->hScene();
    if (m && scene) {
        const double s = validSpeed(m_materialModel->media()->videoSpeed());
        const int64_t end2 = t.timedEnd(s);
        rdVEUpdateSceneTimeline(scene, t.start, end2);
        rdVESetMediaTimeLine(m, 0, end2 - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
        rdVESetMediaPlaySpeed(m, s);
        if (isStickerKind(m_materialModel->materialType()))
            rdVESetMediaRepeat(m, 1);
        if (VE_MEDIA bg = hBackgroundMedia()) {
            // The picture behind the clip covers the clip's new length.
            rdVESetMediaTimeLine(bg, 0, end2 - t.start);
            rdVESetMediaCutTime(bg, t.cutIn, t.cutOut);
        }
        if (!deferToBatch(m_composition)) {
            rdVEPreviewSeek(comp, seekUs);
            rdVEPreviewConintue(comp);
            rdVEPreviewPause(comp);
        }
        m_composition->setSeekTime(seekTime);
        return;
    }
    if (scene)
        rdVEUpdateSceneTimeline(scene, t.start, end);
    if (isTextKind(item->materialType())) {
        const int64_t length = micros(item->mediaRightTime() - item->mediaLeftTime());
        for (const auto& layer : item->subtitleArray()) {
            if (!layer)
                continue;
            layer->nTimelineStart = t.start;
            if (layer->hCaption)
                rdVESetCaptionTimeLine(comp, layer->hCaption, t.start, t.start + length);
        }
    }
    if (!deferToBatch(m_composition))
        rdVEPreviewSeek(comp, seekUs);
    m_composition->setSeekTime(seekTime);
}

// ---- removing -------------------------------------------------------------------------

void VECompositionBuilder::removeMaterialOfVirualVideo()
{
    VE_COMPOSITION comp = m_composition->hVirualVideo();
    if (m_materialModel) {
        if (VE_AUDIO a = m_materialModel->audio()->hAudio())
            rdVEDeleteAudioMedia(a);
        if (VE_SCENE s = m_materialModel->hScene())
            rdVEDeleteScene(s);
        if (!m_materialModel->textParamFields().isEmpty()) {
            (m_textBuilder ? *m_textBuilder : VETextBuilder::shared())
                .removeTextMaterialOfVirualVideo(m_materialModel, *m_composition);
        }
        clearHandles();
    }
    if (!deferToBatch(m_composition))
        rdVEPreviewRefresh(comp);
}

void VECompositionBuilder::clearHandles()
{
    // Deleting the scene deleted its media, the background picture and the
    // regions on them: none of these handles may reach the engine again.
    m_materialModel->audio()->setHAudio(nullptr);
    m_materialModel->setHScene(nullptr);
    const VEMediaPtr& media = m_materialModel->media();
    media->setHMedia(nullptr);
    media->setHBackgroundMedia(nullptr);
    for (const auto& z : media->zoomModelArray())
        z->setHZoom(nullptr);
    for (const auto& r : media->mosaicModelArray())
        r->setHMosaic(nullptr);
    for (const auto& r : media->deLogoModelArray())
        r->setHDeLogo(nullptr);
    media->setHBackgroundMedia(nullptr);
}

void VECompositionBuilder::removeTextMaterialOfVirualVideo()
{
    if (!m_materialModel)
        return;
    const uint64_t type = m_materialModel->materialType();
    if (type != KFMaterialTypeText && type != KFMaterialTypeTextTemplate && m_materialModel->textParamFields().isEmpty())
        return;
    (m_textBuilder ? *m_textBuilder : VETextBuilder::shared()).removeTextMaterialOfVirualVideo(m_materialModel, *m_composition);
}

void VECompositionBuilder::restackTextMaterialOfVirualVideo()
{
    if (!m_materialModel || !isTextKind(m_materialModel->materialType()))
        return;
    (m_textBuilder ? *m_textBuilder : VETextBuilder::shared()).restackText(m_materialModel, *m_composition);
    if (!deferToBatch(m_composition))
        rdVEPreviewRefresh(m_composition->hVirualVideo());
}

void VECompositionBuilder::removeTransitionMaterialOfVirualVideo()
{
    if (m_hideTransitionBadge)
        m_hideTransitionBadge();
    if (m_materialModel && m_materialModel->hScene())
        rdVEDeleteSceneTransition(m_composition->hVirualVideo(), m_materialModel->hScene());
}

// ---- showing, hiding, volume --------------------------------------------------------------

void VECompositionBuilder::isShowMaterialOfVirualVideo(bool show)
{
    if (!m_materialModel)
        return;
    const double g = m_composition->globalVolume();
    VE_SCENE s = m_materialModel->hScene();
    VE_MEDIA m = m_materialModel->media()->hMedia();
    VE_AUDIO a = m_materialModel->audio()->hAudio();
    if (s)
        rdVESetSceneStatus(s, show ? 1 : 0);
    if (m)
        rdVESetMediaFactor(m, show ? static_cast<float>(m_materialModel->media()->audioFactor() * g) : 0.f);
    if (a)
        rdVESetAudioMediaVolFactor(a, show ? g * m_materialModel->audio()->audioFactor() : 0.0);
}

void VECompositionBuilder::globalVolumeChanged(double volume)
{
    if (!m_materialModel)
        return;
    VE_MEDIA m = m_materialModel->media()->hMedia();
    if (m && m_materialModel->hasAudioTrack())
        rdVESetMediaFactor(m, static_cast<float>(m_materialModel->media()->audioFactor() * volume));
    if (VE_AUDIO a = m_materialModel->audio()->hAudio())
        rdVESetAudioMediaVolFactor(a, m_materialModel->audio()->audioFactor() * volume);
}

// ---- canvas background ----------------------------------------------------------------------

void VECompositionBuilder::configMediaBackground(const VEMediaPtr& media)
{
    if (!media)
        return;
    VE_MEDIA h = media->hMedia();
    switch (media->backgroundType()) {
    case 0:
        removeBackgroundImageMedia();
        media->setDisplayMode(backgroundDisplayMode(0));
        if (h) {
            rdVESetMediaDisplayMode(h, backgroundDisplayMode(0));
            rdVESetMediaBkColor(h, packBackgroundColor(media->backgroundColor()));
        }
        break;
    case 1:
        removeBackgroundImageMedia();
        media->setDisplayMode(backgroundDisplayMode(1));
        if (h) {
            rdVESetMediaDisplayMode(h, 0);
            rdVESetMediaBkColor(h, 0);
            rdVESetMediaDisplayMode(h, backgroundDisplayMode(1));
        }
        break;
    case 2:
        if (h)
            rdVESetMediaDisplayMode(h, 0);
        removeBackgroundImageMedia();
        addBackgroundImageMedia(media, media->backgroundImagePath());
        break;
    default:
        break;
    }
}

void VECompositionBuilder::addBackgroundImageMedia(const VEMediaPtr& media, const QString& path)
{
    if (path.isEmpty() || !media)
        return;
    startAccess(path);
    if (VE_MEDIA old = media->hBackgroundMedia()) {
        rdVESceneDeleteMedia(old);
        media->setHBackgroundMedia(nullptr);
    }
    if (VE_MEDIA h = media->hMedia()) {
        rdVESetMediaDisplayMode(h, 0);
        rdVESetMediaBkColor(h, 0);
        rdVESetMediaDisplayMode(h, 0);
    }
    VE_SCENE scene = m_materialModel ? m_materialModel->hScene() : nullptr;
    if (!scene)
        return;
    const QByteArray cpath = kf::charValue(path);
    VE_MEDIA b = rdVESceneAddMedia(scene, kf::cString(cpath));
    if (!b)
        return;
    rdVESetMediaShowRect(b, ve::wholeRect());
    rdVESetMediaDisplayMode(b, 3);
    rdSetMediaScenceBottomMost(scene, b);
    // The scene keeps the clip's length at its speed.
    const Times t = timesOf(*m_materialModel);
    const int64_t end = t.timedEnd(m_materialModel->media()->videoSpeed());
    rdVEUpdateSceneTimeline(scene, t.start, end);
    rdVESetMediaTimeLine(b, 0, end - t.start);
    rdVESetMediaCutTime(b, t.cutIn, t.cutOut);
    media->setHBackgroundMedia(b);
}

void VECompositionBuilder::removeBackgroundImageMedia()
{
    VE_MEDIA bg = hBackgroundMedia();
    if (!bg)
        return;
    rdVESceneDeleteMedia(bg);
    m_materialModel->media()->setHBackgroundMedia(nullptr);
    const Times t = timesOf(*m_materialModel);
    const int64_t end = t.timedEnd(m_materialModel->media()->videoSpeed());
    if (VE_SCENE scene = m_materialModel->hScene())
        rdVEUpdateSceneTimeline(scene, t.start, end);
    if (VE_MEDIA m = m_materialModel->media()->hMedia()) {
        rdVESetMediaTimeLine(m, 0, end - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
    }
}
