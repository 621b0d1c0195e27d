#include "KFExportCompositionBuilder.h"

#include "EMBookmark.h"
#include "KFLayerPictures.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFTextCaptionBuilder.h"
#include "SaturatingCast.h"
#include "StringUtils.h"
#include "VECompositionBuilder.h"
#include "VEItemCalls.h"
#include "VEMedia.h"
#include "VEProjectChange.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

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
    // Nothing is written into the item: building an export is no change of the
    // project (a saved project showed as changed after every export).
    const ve::ProjectChangedKeeper keepChangedFlag;
    startAccess(item->filePath());
    switch (item->materialType()) {
    case KFMaterialTypeVideo:
    case KFMaterialTypeImage:
    case KFMaterialTypeSticker:
    case KFMaterialTypePIPVideo:
    case KFMaterialTypePIPImage:
    case KFMaterialTypePIPSticker: {
        // The routine the preview makes the item with, at the items' own volumes.
        const QString file = VEItemCalls::playedFile(*item);
        const VEItemCalls::Made made = VEItemCalls::addPicture(m_composition, *item, 1.0, !item->isOffline());
        if (!made.scene) {
            noteRefused(item, item->filePath());
            break;
        }
        // The scene still holds the clip's place (and its transition).
        if (item->isOffline() || made.mediaRefused)
            noteFile(item, file);
        else if (made.sceneRefused)
            noteRefused(item, file);
        noteMade(item, made);
        break;
    }
    case KFMaterialTypeText:
    case KFMaterialTypeTextTemplate:
        if (m_hasVideo)
            addSubtitleToVirualEncoder(item);
        break;
    case KFMaterialTypeFilter:
    case KFMaterialTypeEffect:
    case KFMaterialTypeOverlay:
        if (m_hasVideo) {
            const VEItemCalls::Made made = VEItemCalls::addFilter(m_composition, *item);
            if (!made.scene)
                noteFile(item, item->filePath());
            else if (made.sceneRefused)
                noteRefused(item, item->filePath());
            noteMade(item, made);
        }
        break;
    case KFMaterialTypeAudio:
        // Offline music is silent in the preview: named here, not looked for.
        if (item->isOffline() || !VEItemCalls::addAudio(m_composition, *item, 1.0).audio)
            noteFile(item, VEItemCalls::playedFile(*item));
        break;
    default: // transitions come with the clip that holds them
        break;
    }
}

void KFExportCompositionBuilder::noteMade(const KFTrackMaterialModelPtr& item, const VEItemCalls::Made& made)
{
    for (const QString& mask : made.notBundled)
        m_unavailable.append({item, mask, Unavailable::Missing});
    const KFTrackMaterialModelPtr& trans = item->transitionModel();
    for (const QString& path : made.notTaken)
        noteFile(trans && trans->filePath() == path ? trans : item, path);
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
