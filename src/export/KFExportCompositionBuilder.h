#pragma once
// Builds the export's own engine composition from the timeline's items: a
// scene with one media (and a background picture) per clip, filters,
// effects and overlays, audio media, and the captions of text items drawn
// again at the export's picture size.
//
// Each clip, filter, effect, overlay and music item is made by the routine the
// preview's builder makes it with (VEItemCalls, where what the two still do apart
// is written with its reason): the same calls from the same records, at the
// items' own volumes, with no handle kept and nothing written into the items (the
// preview's handles stay where they are). Building marks nothing changed. The
// captions of a text item come from its records and its template package alone,
// drawn into layers of the export's own (the item's layers, which the preview
// built, are left alone). Nothing is paused or sought. Filters, effects, overlays
// and text need video; sound is added either way. Main thread only (text pictures
// are drawn on the thread pool while it waits).
//
// Every item (or part of one: a background picture, a mask, a transition, a
// caption layer) that the engine would not take, and every offline item, is
// remembered in unavailable(), so the run never passes off a file with a black or
// silent gap as a plain success.
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"
#include "VEItemCalls.h"
#include "rdve.h"

#include <QHash>
#include <QList>
#include <QSize>

#include <optional>

class KFExportCompositionBuilder
{
public:
    // An item the export composition could not take, and why.
    struct Unavailable {
        enum Why { Missing, Unreadable, Refused };
        KFTrackMaterialModelPtr item;
        QString path; // the file that was refused
        Why why = Refused;
        // "name（文件不存在）", "name（无法读取）" or "name（无法加入）".
        QString text() const;
    };

    // `pictureSize` is the output's size in pixels (empty when the export carries no video).
    KFExportCompositionBuilder(VE_COMPOSITION composition, bool hasVideo, const QSize& pictureSize);

    // Adds every item of the rows, rows in ascending row number ("0", "1", …, "10").
    void addRows(const KFProjectManager::MaterialDic& rows);
    // Adds one timeline item, or nothing for kinds the export leaves out.
    void addMaterialToVirualVideo(const KFTrackMaterialModelPtr& item);
    // Every layer of a text item as a caption, its layers made from the item's
    // records and drawn at the picture size; a template that cannot be read is noted.
    void addSubtitleToVirualEncoder(const KFTrackMaterialModelPtr& item);
    // One layer of `item` as a caption (null when the engine made none).
    VE_CAPTION addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item);

    // The row keys in the order rows are added.
    static QStringList rowOrder(const KFProjectManager::MaterialDic& rows);

    // Captions this builder added (the export's own handles).
    const QList<VE_CAPTION>& captions() const { return m_captions; }
    // What could not be added, in the order met.
    const QList<Unavailable>& unavailable() const { return m_unavailable; }

private:
    // Notes what the engine did not take of the item's parts.
    void noteMade(const KFTrackMaterialModelPtr& item, const VEItemCalls::Made& made);
    // Makes and draws the layers of the items this builder has none of yet, in parallel.
    void drawTextLayers(const QList<KFTrackMaterialModelPtr>& items);
    // Notes that `path` of `item` was not taken (missing or unreadable by the file's state).
    void noteFile(const KFTrackMaterialModelPtr& item, const QString& path);
    void noteRefused(const KFTrackMaterialModelPtr& item, const QString& path);

    VE_COMPOSITION m_composition;
    bool m_hasVideo;
    QSize m_pictureSize;
    QList<VE_CAPTION> m_captions;
    // The layers each text item is exported with (none: its template cannot be read).
    QHash<const KFTrackMaterialModel*, std::optional<QList<KFSubtitleBaseModelPtr>>> m_layers;
    QList<Unavailable> m_unavailable;
};
