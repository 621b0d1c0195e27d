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

#include "KFRegionEditorFrame.h"
#include "VEZoomModel.h"
#include "regions/KFCropBoxView.h"

class KFZoomView : public KFRegionEditorFrame, public KFCropBoxViewDelegate {
    Q_OBJECT
public:
    explicit KFZoomView(const QRect& frame, QWidget* parent = nullptr);

    // Opens the editor on the clip's selected region (the seek time is set
    // first); nil only forgets the clip.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    // The same as pressing "确定".
    void removeZoomView();

    VEZoomModelPtr zoomModel() const { return m_zoomModel; }
    VEZoomModelPtr originZoomModel() const { return m_originZoomModel; }
    KFCropBoxView* cropBoxView() const { return m_cropBoxView; }
    KFButton* resetButton() const { return m_resetButton; }
    KFButton* cancelButton() const { return m_cancelButton; }
    KFButton* doneButton() const { return m_doneButton; }
    KFButton* aspectRatioButton() const { return m_aspectRatioButton; }

    void resetButtonAction();
    void cancelButtonAction();
    void doneButtonAction();
    void maintainAspectRatio();

    void postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame);
    void postZoomAddToVideoNotification();

    // KFCropBoxViewDelegate
    void kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r) override;
    void kf_cropBoxViewMouseUp(KFCropBoxView* box, const QRectF& r) override;

protected:
    void layoutButtons() override;

private:
    void placeBox();
    void postChangedLater();
    void post(const char* name, QVariantMap info = {});
    void close();

    VEZoomModelPtr m_zoomModel;
    VEZoomModelPtr m_originZoomModel;
    KFCropBoxView* m_cropBoxView;
    KFButton* m_resetButton;
    KFButton* m_aspectRatioButton;
    KFButton* m_cancelButton;
    KFButton* m_doneButton;
};
