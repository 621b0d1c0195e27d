#pragma once
// Builds the export's own engine composition from the timeline's items: a
// scene with one media (and a background picture) per clip, filters,
// effects and overlays, audio media, and the captions of text items drawn
// again at the export's picture size.
//
// It reads the same item models as the preview's builder but never stores an
// engine handle in them: the handles it gets belong to the export composition
// alone, and the models keep the preview's. What it writes back into the
// models are the turned rectangles (crop and regions) and, for a colour
// background, displayMode 0, which are the values the preview stores too.
// None of this marks the project changed. The captions of a text item come
// from its records and its template package alone, drawn into layers of the
// export's own (the item's layers, which the preview built, are left alone).
//
// Differences from the preview: no master volume (a factor of exactly 1.0 is
// not sent), no track state, the stored place of each clip as it is, the
// transition applied with the clip that holds it, nothing paused or sought.
// Filters, effects, overlays and text need video; sound is added either way.
// A speed that is not a positive finite number counts as 1.0. Main thread only
// (text pictures are drawn on the thread pool while it waits).
//
// Every item (or part of one: a background picture, a mask, a transition, a
// caption layer) that the engine would not take is remembered in unavailable(), so the
// run never passes off a file with a black or silent gap as a plain success.
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"
#include "SubtitleParam.h"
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
    // Puts the clip's background picture beneath its media `m` in `scene`.
    void addBackgroundImageInHMedia(VE_MEDIA m, VE_SCENE scene, const KFTrackMaterialModelPtr& item);
    // Every layer of a text item as a caption, its layers made from the item's
    // records and drawn at the picture size; a template that cannot be read is noted.
    void addSubtitleToVirualEncoder(const KFTrackMaterialModelPtr& item);
    // One layer of `item` as a caption (null when the engine made none).
    VE_CAPTION addSubtitle(KFSubtitleBaseModel& layer, const KFTrackMaterialModel& item);
    // Free captions, one caption each, animation time without floor.
    void addSubtitle(const QList<SubtitleParamPtr>& records);

    // The row keys in the order rows are added.
    static QStringList rowOrder(const KFProjectManager::MaterialDic& rows);

    // Captions this builder added (the export's own handles).
    const QList<VE_CAPTION>& captions() const { return m_captions; }
    // What could not be added, in the order met.
    const QList<Unavailable>& unavailable() const { return m_unavailable; }

private:
    void sceneSteps(const KFTrackMaterialModelPtr& item, VE_SCENE scene, bool sticker);
    void applyMediaSettings(VE_MEDIA m, VE_SCENE scene, const KFTrackMaterialModelPtr& item, bool sticker);
    void filterSteps(const KFTrackMaterialModelPtr& item, VE_SCENE h);
    void audioSteps(const KFTrackMaterialModelPtr& item);
    void transitionStep(const KFTrackMaterialModelPtr& item, VE_SCENE h);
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
