#pragma once
// Undo records of timeline edits: one record per edit, holding what is
// needed to put the timeline back and to do the edit again (their base and
// type codes: KFTrackUndoRecord.h). Records are plain data; the canvas
// carries them out (undoActionWithModel / redoActionWithModel).
//
// Clip views are held through QPointer: a record never keeps a view alive on
// its own, and a view deleted elsewhere reads as null. Models and parameter
// snapshots are shared pointers and live as long as the record.
// Times are seconds, rectangles SLIDE_RECT fractions, a row index is the
// row's position in the canvas's row list (0 = main track).
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "KFTrackUndoRecord.h"
#include "VEAudio.h"
#include "VEDeLogoModel.h"
#include "VEMedia.h"
#include "VEMosaicModel.h"
#include "VEZoomModel.h"
#include "rdve.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>

class KFTrackMaterialView;
class KFTrackZoomView;

using KFMaterialViewRef = QPointer<KFTrackMaterialView>;

// The rows (their own models) and every row's clip views at one moment. An
// edit that may add, remove or reorder rows keeps them from before and after
// it; its undo and redo put them back exactly, so that the edits before and
// after it find the rows as they left them.
struct KFUndoRows {
    QList<KFTrackCategoryModelPtr> rows;
    QMap<QString, QList<KFMaterialViewRef>> views;
    bool isEmpty() const { return rows.isEmpty(); }
};

// A main-track clip in track order, with its start, in and out points.
struct KFUndoMainRowItem {
    KFMaterialViewRef view;
    double origin = 0, left = 0, right = 0;
};

// 1: a clip was added.
struct KFUndoAddMaterialModel : KFTrackUndoModel {
    KFUndoAddMaterialModel() : KFTrackUndoModel(KFUndoTypeAddMaterial) {}
    KFMaterialViewRef trackMaterialView;
    int64_t trackIndex = 0;
    // Kept for an add to a row other than the main track (the add may bring
    // a free row of its kind).
    KFUndoRows rowsBefore, rowsAfter;
};

// 2: clips were deleted.
struct KFUndoDeleteMaterialModel : KFTrackUndoModel {
    KFUndoDeleteMaterialModel() : KFTrackUndoModel(KFUndoTypeDeleteMaterial) {}
    // Former row index as text → the rows the delete removed.
    QMap<QString, KFTrackCategoryModelPtr> deletedTrackDic;
    // Row key → the deleted clip views of that row (hidden, kept).
    QMap<QString, QList<KFMaterialViewRef>> deletedMaterialDic;
    // The whole timeline before and after the delete (rows, every row's views
    // and the main track's order), so that undo and redo give back exactly
    // the rows there were, with every clip on its row.
    KFUndoRows rowsBefore, rowsAfter;
    // The main track before the delete with its clips' exact times, which undo
    // puts back as they were: packed again, a start may come out a microsecond
    // apart (a track opened from a file, a slowed clip's length).
    QList<KFUndoMainRowItem> beforeMainTrack;
    // Clips whose selected transition was deleted, with the transition.
    QList<QPair<KFMaterialViewRef, KFTrackMaterialModelPtr>> deletedTransitions;
    // A paste, kept as the delete of what it pasted done backwards: "before"
    // is the timeline with the pasted clips, "after" the timeline without
    // them; its undo is the delete's redo and its redo the delete's undo.
    bool isPaste = false;
};

// 3: a clip was moved to another row.
struct KFUndoChangeTrackModel : KFTrackUndoModel {
    KFUndoChangeTrackModel() : KFTrackUndoModel(KFUndoTypeChangeTrack) {}
    KFMaterialViewRef materialView;
    int64_t fromIndex = 0;
    int64_t toIndex = 0;  // counted before any row was removed
    // Where the clip starts, in seconds: the timeline's scale may change
    // between the move and its undo.
    double fromTime = 0, toTime = 0;
    uint64_t trackType = 0;  // of the row it left
    int64_t deletedTrackIndex = 0;  // the emptied row that was removed, else 0
    int64_t addedTrackIndex = 0;    // the empty row added after the move, else 0
    // The move may remove the rows it empties and close up the rows of their
    // kind, and bring a free row.
    KFUndoRows rowsBefore, rowsAfter;
};

// The main track as a whole: its clips in track order with their start, in
// and out points (KFUndoMainRowItem, above), and the row's list (the order
// the file stores them in).
struct KFUndoMainRow {
    QList<KFUndoMainRowItem> track;
    QList<KFMaterialViewRef> row;
    bool isEmpty() const { return track.isEmpty() && row.isEmpty(); }
};

// 4: a clip was moved or trimmed on its row.
struct KFUndoChangeContentModel : KFTrackUndoModel {
    KFUndoChangeContentModel() : KFTrackUndoModel(KFUndoTypeChangeContent) {}
    KFMaterialViewRef materialView;
    bool isInMainTrack = false;
    double premierOriginTime = 0, premierLeftTime = 0, premierRightTime = 0;
    double changedOriginTime = 0, changedLeftTime = 0, changedRightTime = 0;
    // On the main track a move re-orders the clips and a trim moves the ones
    // after it: the whole track before and after the edit, which undo and
    // redo put back as they were (when set, in place of the times above).
    KFUndoMainRow mainRowBefore, mainRowAfter;
};

// 5: a clip was split.
struct KFUndoSegmentationModel : KFTrackUndoModel {
    KFUndoSegmentationModel() : KFTrackUndoModel(KFUndoTypeSegmentation) {}
    KFMaterialViewRef materialView;         // keeps the first half
    KFMaterialViewRef createdMaterialView;  // the second half
    int64_t trackIndex = 0;
};

// 6: a freeze frame was made.
struct KFUndoFreezeFrameModel : KFTrackUndoModel {
    KFUndoFreezeFrameModel() : KFTrackUndoModel(KFUndoTypeFreezeFrame) {}
    KFMaterialViewRef materialView;         // keeps the part before the playhead
    KFMaterialViewRef pictureMaterialView;  // the frozen picture
    KFMaterialViewRef createdMaterialView;  // the rest of the clip
    int64_t trackIndex = 0;
};

// 7: a clip was cropped.
struct KFUndoTailorMediaModel : KFTrackUndoModel {
    KFUndoTailorMediaModel() : KFTrackUndoModel(KFUndoTypeTailorMedia) {}
    KFMaterialViewRef materialView;
    SLIDE_RECT showRect{}, originClipRect{}, clipRect{};
    bool isAspectRatio = false;
    // A crop keeps the visible part in place and at its size: the scale changes with it.
    float scale = 1.0f;
    SLIDE_RECT changedShowRect{}, changedOriginClipRect{}, changedClipRect{};
    bool changedIsAspectRatio = false;
    float changedScale = 1.0f;
};

// 8 and 9: a zoom region was added or deleted (copies before and after).
struct KFUndoZoomListModel : KFTrackUndoModel {
    explicit KFUndoZoomListModel(uint64_t type) : KFTrackUndoModel(type) {}
    KFMaterialViewRef materialView;
    QList<VEZoomModelPtr> zoomModelArray;
    int64_t selectedZoom = -1;
    QList<VEZoomModelPtr> changedZoomModelArray;
    int64_t changedSelectedZoom = -1;
};
struct KFUndoAddZoomModel : KFUndoZoomListModel {
    KFUndoAddZoomModel() : KFUndoZoomListModel(KFUndoTypeAddZoom) {}
};
struct KFUndoDeleteZoomModel : KFUndoZoomListModel {
    KFUndoDeleteZoomModel() : KFUndoZoomListModel(KFUndoTypeDeleteZoom) {}
};

// 10: one zoom region was changed.
struct KFUndoChangeZoomModel : KFTrackUndoModel {
    KFUndoChangeZoomModel() : KFTrackUndoModel(KFUndoTypeChangeZoom) {}
    KFMaterialViewRef materialView;
    QPointer<KFTrackZoomView> zoomView;
    // Its place in the clip's segments: an undo and redo of the segment's adding
    // makes its view anew, and the record finds the new one there.
    qsizetype zoomIndex = -1;
    VEZoomModelPtr originZoomModel;   // a copy
    VEZoomModelPtr changedZoomModel;  // a copy, or the live region when the editor changed it
};

// 11: mosaic and logo-removal regions were edited.
struct KFUndoMosaicMediaModel : KFTrackUndoModel {
    KFUndoMosaicMediaModel() : KFTrackUndoModel(KFUndoTypeMosaicMedia) {}
    KFMaterialViewRef materialView;
    QList<VEMosaicModelPtr> mosaicModelArray;
    int64_t selectedMosaic = -1;
    QList<VEDeLogoModelPtr> deLogoModelArray;
    int64_t selectedDeLogo = -1;
    QList<VEMosaicModelPtr> changedMosaicModelArray;
    int64_t changedSelectedMosaic = -1;
    QList<VEDeLogoModelPtr> changedDeLogoModelArray;
    int64_t changedSelectedDeLogo = -1;
};

// 12: a clip's parameters were edited.
struct KFUndoEditMaterialModel : KFTrackUndoModel {
    KFUndoEditMaterialModel() : KFTrackUndoModel(KFUndoTypeEditMaterial) {}
    KFMaterialViewRef materialView;
    VEMediaPtr originMedia;
    VEMediaPtr changedMedia;
};

// 13: caption text was edited: copies of all the text template's layers
// before and after the edit (the text panel's done, or a layer moved or
// resized on the picture).
struct KFUndoEditTextModel : KFTrackUndoModel {
    KFUndoEditTextModel() : KFTrackUndoModel(KFUndoTypeEditText) {}
    KFMaterialViewRef materialView;
    KFTrackMaterialModel::SubtitleList originSubtitleArray;
    KFTrackMaterialModel::SubtitleList changedSubtitleArray;
    // The text naming the clip before and after (the item's strDisplayText),
    // when the edit renamed it.
    bool renamesClip = false;
    QString originDisplayText;
    QString changedDisplayText;
};

// 14: a music item was edited.
struct KFUndoEditMusicModel : KFTrackUndoModel {
    KFUndoEditMusicModel() : KFTrackUndoModel(KFUndoTypeEditMusic) {}
    KFMaterialViewRef materialView;
    VEAudioPtr originAudio;
    VEAudioPtr changedAudio;
};

// 15: a transition was added to a clip, or replaced the one it had (the
// transition before and after; null for none).
struct KFUndoTransitionModel : KFTrackUndoModel {
    KFUndoTransitionModel() : KFTrackUndoModel(KFUndoTypeTransition) {}
    KFMaterialViewRef materialView;
    KFTrackMaterialModelPtr originTransition;
    KFTrackMaterialModelPtr changedTransition;
};
