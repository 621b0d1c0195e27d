#pragma once
// The zoom-region editor: a still of the clip, cut to its crop, with one box
// for the rectangle of the clip's selected zoom region. Every change of the
// box is announced at once ("ZoomCropBoxChangedNotification") and the preview
// shows the zoom and hands it to the engine; "保持宽高比" keeps the box's
// shape, "重置" takes the whole picture, "取消" restores the region as it was
// on entry and "确定" keeps it for the timeline to record.
//
// Opened on a clip whose selected index names no region, the editor edits and
// announces nothing: there is no region to change.

#include "VEZoomModel.h"
#include "regions/KFBoxEditorFrame.h"

class KFZoomView : public KFBoxEditorFrame {
    Q_OBJECT
public:
    explicit KFZoomView(const QRect& frame, QWidget* parent = nullptr);

    // Opens the editor on the clip's selected region (the seek time is set
    // first); nil only forgets the clip. The region held again, while the
    // editor is open, goes on with its visit.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    void dismiss() override;

    VEZoomModelPtr zoomModel() const { return m_zoomModel; }
    VEZoomModelPtr originZoomModel() const { return m_originZoomModel; }

    void cancelButtonAction() override;
    void doneButtonAction() override;

    void postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame) override;

protected:
    void finish(bool handBackPlayhead) override;
    // The visit is of a region: `next` goes on with it when that is its selected one.
    bool goesOnWith(const KFTrackMaterialModelPtr& next) const override;
    void storeKeepsAspectRatio(bool keep) override;
    void resetRegion() override;

private:
    void placeBox();
    void post(const char* name, QVariantMap info = {});
    void close();
    // Whether the region differs from the entry's in what the file keeps.
    bool changedRegion() const;
    // A project the visit found unchanged is unchanged again when the region is as it was.
    void keepProjectUnchangedIfUntouched();

    VEZoomModelPtr m_zoomModel;
    VEZoomModelPtr m_originZoomModel;
    bool m_changedBeforeOpen = false;
};
