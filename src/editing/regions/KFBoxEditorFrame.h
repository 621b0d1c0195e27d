#pragma once
// The frame of the editors with one box over the still (the crop and the
// zoom-region editors): the box and the four buttons "重置", "保持宽高比",
// "取消" and "确定", laid out along the bottom. Every change of the box is
// announced at once, and a reset or a press of "保持宽高比" again 100 ms
// later, once the box has refitted; what is announced, where the shape
// setting and the reset are stored and what cancel and done do belong to
// each editor.

#include "KFRegionEditorFrame.h"
#include "regions/KFCropBoxView.h"

class KFButton;

class KFBoxEditorFrame : public KFRegionEditorFrame, public KFCropBoxViewDelegate {
    Q_OBJECT
public:
    KFCropBoxView* cropBoxView() const { return m_cropBoxView; }
    KFButton* resetButton() const { return m_resetButton; }
    KFButton* cancelButton() const { return m_cancelButton; }
    KFButton* doneButton() const { return m_doneButton; }
    KFButton* aspectRatioButton() const { return m_aspectRatioButton; }

    // "重置": the box takes the whole picture at the project's shape and the
    // edited rectangle becomes the whole picture.
    void resetButtonAction();
    // "保持宽高比" pressed: the box keeps its shape or goes free.
    void maintainAspectRatio();
    virtual void cancelButtonAction() = 0;
    virtual void doneButtonAction() = 0;

    virtual void postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame) = 0;

    // KFCropBoxViewDelegate
    void kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r) override;
    void kf_cropBoxViewMouseUp(KFCropBoxView* box, const QRectF& r) override;

protected:
    KFBoxEditorFrame(const QRect& frame, const QString& timeLineChanged, QWidget* parent);

    void layoutButtons() override;
    static double projectRatio();
    // The box goes free or fixed; its ratio is 0 meanwhile, so that a fixed
    // box snaps to the ratio set next at its first press.
    void setBoxFreedom(bool freedom);
    void postChangedLater();
    // The announcement postChangedLater still owes, made now (nothing when none is owed).
    void announcePendingChange();

    // Stores whether the edited rectangle keeps its shape.
    virtual void storeKeepsAspectRatio(bool keep) = 0;
    // Makes the edited rectangle the whole picture.
    virtual void resetRegion() = 0;

    int m_pendingChange = 0;    // the latest delayed announcement asked for
    int m_announcedChange = 0;  // the latest one made
    KFCropBoxView* m_cropBoxView;
    KFButton* m_resetButton;
    KFButton* m_aspectRatioButton;
    KFButton* m_cancelButton;
    KFButton* m_doneButton;
};
