#pragma once
// The crop, zoom-region and mosaic editors as the main window hosts them in
// the edit-view slot. The crop editor is regions/KFTailorView; the zoom-region
// and mosaic editors' content comes with the clip editing work, and these
// views keep their place, size and calls until then.

#include "KFEditSlotView.h"
#include "regions/KFTailorView.h"

class KFRegionEditorView : public KFEditSlotView {
    Q_OBJECT
public:
    using KFEditSlotView::KFEditSlotView;

    // Only stores the timeline time (seconds) of the next snapshot.
    void setSeekTime(float seconds) { m_seekTime = seconds; }
    float seekTime() const { return m_seekTime; }
    // Enters editing of the clip: hides the other views of the superview and
    // takes the frame snapshot at the stored seek time minus the item's start
    // (0.1 s when the stored time is 0 or less).
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    // Source time of the last snapshot, seconds.
    double snapshotTime() const { return m_snapshotTime; }

private:
    float m_seekTime = 0;
    double m_snapshotTime = 0;
};

class KFZoomView : public KFRegionEditorView {
    Q_OBJECT
public:
    using KFRegionEditorView::KFRegionEditorView;
    // As the done button: posts "ZoomDoneActionNotification" and leaves.
    void removeZoomView();
};

class KFMosaicView : public KFRegionEditorView {
    Q_OBJECT
public:
    using KFRegionEditorView::KFRegionEditorView;
    // As the done button: posts "MosaicDoneActionNotification" and leaves.
    void removeMosaicView();
};
