#include "KFExportCompositionBuilder.h"

#include "EMBookmark.h"
#include "KFLayerPictures.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTextCaptionBuilder.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "VEMedia.h"
#include "VEMediaLook.h"
#include "VEProjectChange.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

// To the nearest microsecond, as the preview's builder and the project file have it.
int64_t micros(double seconds) { return KFPVE::secondsToSignedMicros(seconds); }

double validSpeed(double s) { return (std::isfinite(s) && s > 0) ? s : 1.0; }

void startAccess(const QString& path)
{
    if (!path.isEmpty())
        EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
}

} // namespace

QString KFExportCompositionBuilder::Unavailable::text() const
{
    // The file's own name, which the user can look for; a package by its item's name.
    QString name = QFileInfo(path).fileName();
    if ((name.isEmpty() || name == QLatin1String("config.json")) && item && !item->name().isEmpty())
        name = item->name();
    if (name.isEmpty())
        name = path;
    switch (why) {
    case Missing: return QStringLiteral("%1（文件不存在）").arg(name);
    case Unreadable: return QStringLiteral("%1（无法读取）").arg(name);
    case Refused: break;
    }
    return QStringLiteral("%1（无法加入）").arg(name);
}

void KFExportCompositionBuilder::noteFile(const KFTrackMaterialModelPtr& item, const QString& path)
{
    const QFileInfo info(path);
    const bool there = !path.isEmpty() && info.exists();
    m_unavailable.append({item, path, there ? Unavailable::Unreadable : Unavailable::Missing});
}

void KFExportCompositionBuilder::noteRefused(const KFTrackMaterialModelPtr& item, const QString& path)
{
    m_unavailable.append({item, path, Unavailable::Refused});
}

KFExportCompositionBuilder::KFExportCompositionBuilder(VE_COMPOSITION composition, bool hasVideo,
                                                       const QSize& pictureSize)
    : m_composition(composition)
    , m_hasVideo(hasVideo)
    , m_pictureSize(pictureSize)
{
}

QStringList KFExportCompositionBuilder::rowOrder(const KFProjectManager::MaterialDic& rows)
{
    return KFProjectManager::rowOrder(rows);
}

void KFExportCompositionBuilder::addRows(const KFProjectManager::MaterialDic& rows)
{
    // Every text picture of the timeline first, at once across the pool.
    QList<KFTrackMaterialModelPtr> textItems;
    for (const auto& row : rows) {
        for (const auto& item : row) {
            if (item && (item->materialType() == KFMaterialTypeText ||
                         item->materialType() == KFMaterialTypeTextTemplate))
                textItems.append(item);
        }
    }
    if (m_hasVideo)
        drawTextLayers(textItems);
    for (const QString& key : rowOrder(rows)) {
        for (const auto& item : rows.value(key)) {
            if (item)
                addMaterialToVirualVideo(item);
        }
    }
}

void KFExportCompositionBuilder::addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return;
    // The values written back into the item are those the preview stores
    // too: building an export is no change of the project (a saved project
    // showed as changed after every export and asked to be saved on closing).
    const ve::ProjectChangedKeeper keepChangedFlag;
    startAccess(item->filePath());
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(*item);
    const QByteArray path = kf::charValue(item->filePath());
    switch (item->materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeImage:
    case KFMaterialTypeSticker:
        if (VE_SCENE s = rdVECreateScene(t.start, t.nominalEnd))
            sceneSteps(item, s, item->materialType() == KFMaterialTypeSticker);
        else
            noteRefused(item, item->filePath());
        break;
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker:
        if (VE_SCENE s = rdVECreatePIPScene(t.start, t.nominalEnd))
            sceneSteps(item, s, item->materialType() == KFMaterialTypePIPSticker);
        else
            noteRefused(item, item->filePath());
        break;
    case KFMaterialTypeText:
    case KFMaterialTypeTextTemplate:
        if (m_hasVideo)
            addSubtitleToVirualEncoder(item);
        break;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
        if (m_hasVideo)
            filterSteps(item, rdVEAddFilter(m_composition, kf::cString(path), t.start, t.nominalEnd));
        break;
    case KFMaterialTypeOverlay:
        if (m_hasVideo)
            filterSteps(item, rdVEAddOverlay(m_composition, kf::cString(path), t.start, t.nominalEnd));
        break;
    case KFMaterialTypeAudio:
        audioSteps(item);
        break;
    default: // transitions come with the clip that holds them
        break;
    }
}

// ---- scenes ------------------------------------------------------------------------------

void KFExportCompositionBuilder::sceneSteps(const KFTrackMaterialModelPtr& item, VE_SCENE scene, bool sticker)
{
    const VEMediaPtr& media = item->media();
    QString file = item->filePath();
    if (media->isReverse() && !media->reversePath().isEmpty())
        file = media->reversePath();
    const QByteArray cfile = kf::charValue(file);
    VE_MEDIA m = rdVESceneAddMedia(scene, kf::cString(cfile));
    if (m)
        applyMediaSettings(m, scene, item, sticker);
    else
        noteFile(item, file); // the scene still holds the clip's place (and its transition)
    if (rdVEAddScene(m_composition, scene) < 0) {
        if (m)
            noteRefused(item, file);
        return;
    }
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(*item);
    const double speed = validSpeed(media->videoSpeed());
    const int64_t end = t.timedEnd(speed);
    rdVEUpdateSceneTimeline(scene, t.start, end);
    if (m) {
        rdVESetMediaTimeLine(m, 0, end - t.start);
        rdVESetMediaCutTime(m, t.cutIn, t.cutOut);
        if (speed != 1.0)
            rdVESetMediaPlaySpeed(m, speed);
    }
    transitionStep(item, scene);
}

void KFExportCompositionBuilder::applyMediaSettings(VE_MEDIA m, VE_SCENE scene, const KFTrackMaterialModelPtr& item,
                                                    bool sticker)
{
    const VEMediaPtr& media = item->media();
    rdVESetMediaShowRect(m, media->showRect());
    rdVESetMediaDisplayMode(m, 0);
    if (sticker)
        rdVESetMediaRepeat(m, 1);
    ve::sendLook(m, *media);
    switch (media->backgroundType()) {
    case 0:
        media->setDisplayMode(0);
        rdVESetMediaDisplayMode(m, 0);
        rdVESetMediaBkColor(m, VECompositionBuilder::packBackgroundColor(media->backgroundColor()));
        break;
    case 1:
        // From the stored background kind: the display mode the preview's builder
        // keeps in the model is not in the project file, and a project rendered with
        // no preview (the render command) would lose its blurred background.
        rdVESetMediaDisplayMode(m, 0);
        rdVESetMediaBkColor(m, 0);
        rdVESetMediaDisplayMode(m, VECompositionBuilder::backgroundDisplayMode(1));
        break;
    case 2:
        addBackgroundImageInHMedia(m, scene, item);
        break;
    default:
        break;
    }
    if (!media->mediaMask().isEmpty()) {
        // A mask that is not found or cannot be read leaves the clip unmasked: noted,
        // as the export would otherwise show the whole clip without a word.
        const QString mask = VECompositionBuilder::resourcePath(media->mediaMask(), QStringLiteral("png"));
        const QByteArray cmask = kf::charValue(mask);
        if (mask.isEmpty())
            m_unavailable.append({item, media->mediaMask() + QStringLiteral(".png"), Unavailable::Missing});
        else if (rdVESetMediaMaskImg(m, kf::cString(cmask)) != RDVE_OK)
            noteFile(item, mask);
    }
    if (!media->maConfig().isEmpty()) {
        const QByteArray config = kf::charValue(media->maConfig());
        if (rdVESetMediaAnimation(m, kf::cString(config), kf::clampToInt(media->maEndAnimation()),
                                  micros(media->maStartTime()), micros(media->maDurationTime()))
            != RDVE_OK)
            noteFile(item, media->maConfig());
    }
    if (media->audioFactor() != 1.0f)
        rdVESetMediaFactor(m, media->audioFactor());
    if (media->audioFadeIn() != 0 || media->audioFadeOut() != 0)
        rdVESetMediaFadeTime(m, media->audioFadeIn(), media->audioFadeOut());
    if (media->audioEffect() != 0)
        rdVESetMediaAudioEffect(m, kf::clampToInt(media->audioEffect()));
    if (media->audioNsLevel() != 0)
        rdVESetMediaAudioNsLevel(m, media->audioNsLevel());

    const int64_t rotate = media->videoRotate();
    media->setClipRect(VECompositionBuilder::rotatedRect(media->originClipRect(), rotate));
    rdVESetMediaClip(m, media->clipRect());
    rdVESetMediaShowRect(m, media->showRect());
    for (const auto& z : media->zoomModelArray()) {
        z->setRtZoom(VECompositionBuilder::rotatedRect(z->originRtZoom(), rotate));
        rdVEMediaAddZoom(m, micros(z->startTime()), micros(z->durationTime()), z->rtZoom());
    }
    for (const auto& k : media->mosaicModelArray()) {
        k->setRtMosaic(VECompositionBuilder::rotatedRect(k->originRtMosaic(), rotate));
        rdVEMediaAddMosaic(m, k->rtMosaic());
    }
    for (const auto& d : media->deLogoModelArray()) {
        d->setRtDeLogo(VECompositionBuilder::rotatedRect(d->originRtDeLogo(), rotate));
        rdVEMediaAddDeLogo(m, d->rtDeLogo());
    }
}

void KFExportCompositionBuilder::addBackgroundImageInHMedia(VE_MEDIA m, VE_SCENE scene,
                                                            const KFTrackMaterialModelPtr& item)
{
    if (!item)
        return;
    const QString p = item->media()->backgroundImagePath();
    startAccess(p);
    rdVESetMediaDisplayMode(m, 0);
    rdVESetMediaBkColor(m, 0);
    rdVESetMediaDisplayMode(m, 0);
    const QByteArray cp = kf::charValue(p);
    VE_MEDIA g = rdVESceneAddMedia(scene, kf::cString(cp));
    if (g) {
        rdVESetMediaShowRect(g, SLIDE_RECT{0, 0, 1, 1});
        rdVESetMediaDisplayMode(g, 3);
        rdSetMediaScenceBottomMost(scene, g);
    } else if (!p.isEmpty()) {
        noteFile(item, p);
    }
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(*item);
    rdVEUpdateSceneTimeline(scene, t.start, t.nominalEnd);
    if (g) {
        rdVESetMediaTimeLine(g, 0, t.nominalEnd - t.start);
        rdVESetMediaCutTime(g, t.cutIn, t.cutOut);
    }
}

// ---- filters, audio, transitions ------------------------------------------------------------

void KFExportCompositionBuilder::filterSteps(const KFTrackMaterialModelPtr& item, VE_SCENE h)
{
    if (!h) {
        noteFile(item, item->filePath());
        return;
    }
    if (rdVEAddScene(m_composition, h) < 0) {
        noteRefused(item, item->filePath());
        return;
    }
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(*item);
    rdVEUpdateSceneTimeline(h, t.start, t.nominalEnd);
    transitionStep(item, h);
}

void KFExportCompositionBuilder::audioSteps(const KFTrackMaterialModelPtr& item)
{
    const VECompositionBuilder::Times t = VECompositionBuilder::timesOf(*item);
    const QByteArray path = kf::charValue(item->filePath());
    VE_AUDIO a = rdVEAddAudioMedia(m_composition, kf::cString(path), t.cutIn, t.cutOut, t.start, t.nominalEnd, 1.0);
    if (!a) {
        noteFile(item, item->filePath());
        return;
    }
    const VEAudioPtr& audio = item->audio();
    if (audio->audioFactor() != 1.0f)
        rdVESetAudioMediaVolFactor(a, double(audio->audioFactor()));
    if (audio->audioFadeIn() != 0 || audio->audioFadeOut() != 0)
        rdVESetAudioMediaFadeTime(a, audio->audioFadeIn(), audio->audioFadeOut());
    if (audio->audioEffect() != 0)
        rdVESetAudioMediaEffect(a, audio->audioEffect());
    if (audio->audioNsLevel() != 0)
        rdVESetAudioMediaNsLevel(a, audio->audioNsLevel());
    const double speed = validSpeed(audio->audioSpeed());
    rdVESetAudioMediaTimeline(a, t.start, t.timedEnd(speed));
    rdVESetAudioMediaCutTime(a, t.cutIn, t.cutOut);
    rdVESetAudioMediaPlaySpeed(a, speed);
}

void KFExportCompositionBuilder::transitionStep(const KFTrackMaterialModelPtr& item, VE_SCENE h)
{
    const KFTrackMaterialModelPtr& trans = item->transitionModel();
    if (!trans)
        return;
    const QString p = trans->filePath();
    const QByteArray cp = kf::charValue(p);
    rdVEDeleteSceneTransition(m_composition, h);
    rdVESetSceneTransitionMode(m_composition, h, 3);
    const int r = p.contains(QLatin1String(".frag")) || p.contains(QLatin1String("config.json"))
                      ? rdVESetSceneTransitionWithShader(m_composition, h, kf::cString(cp), 1000000)
                      : rdVESetSceneTransitionWithGrayImage(m_composition, h, kf::cString(cp), 1000000);
    if (r < 0)
        noteFile(trans, p);
}

// ---- captions ---------------------------------------------------------------------------------

void KFExportCompositionBuilder::drawTextLayers(const QList<KFTrackMaterialModelPtr>& items)
{
    QList<KFSubtitleBaseModel*> drawn;
    for (const auto& item : items) {
        if (!item || m_layers.contains(item.get()))
            continue;
        // From the item's records and its package alone: what a window built for the
        // item (its layers' places and pictures at the preview's size) is not what is
        // exported, and an item no window built (the render command, a project just
        // opened) exports the same.
        const auto layers = KFTextCaptionBuilder::recordLayers(*item, QSizeF(m_pictureSize));
        m_layers.insert(item.get(), layers);
        if (!layers)
            continue;
        for (const auto& layer : *layers)
            drawn << layer.get();
    }
    KFLayerPictures::drawAll(drawn, QSizeF(m_pictureSize));
}

void KFExportCompositionBuilder::addSubtitleToVirualEncoder(const KFTrackMaterialModelPtr& item)
{
    drawTextLayers({item});
    const std::optional<QList<KFSubtitleBaseModelPtr>> layers = m_layers.value(item.get());
    if (!layers) {
        // The template is gone or damaged: the captions would be missing without a word.
        noteFile(item, item->filePath());
        return;
    }
    for (const KFSubtitleBaseModelPtr& layer : *layers) {
        if (!layer)
            continue;
        // A text whose picture could not be drawn would be missing from the file.
        const auto* text = dynamic_cast<const KFSubtitleTextModel*>(layer.get());
        if (text && layer->filePath.isEmpty() && !text->textContent.trimmed().isEmpty()) {
            noteRefused(item, text->textContent);
            continue;
        }
        if (!addSubtitle(*layer, *item) && !layer->filePath.isEmpty())
            noteFile(item, layer->filePath);
    }
}

VE_CAPTION KFExportCompositionBuilder::addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item)
{
    VE_CAPTION c = KFTextCaptionBuilder::addLayerCaption(m_composition, layer, item);
    if (c)
        m_captions.append(c);
    return c;
}

void KFExportCompositionBuilder::addSubtitle(const QList<SubtitleParamPtr>& records)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!records.at(i))
            continue;
        if (VE_CAPTION c = KFTextCaptionBuilder::addParamCaption(m_composition, *records.at(i)))
            m_captions.append(c);
    }
}
