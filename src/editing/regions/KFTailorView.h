#pragma once
// The crop editor: a still of the clip with a crop box on it. Every change of
// the box is announced at once ("TailorCropBoxChangedNotification") and the
// preview applies it live; "保持宽高比" keeps the box at the project's shape,
// "重置" brings back the whole picture, "取消" restores the crop the clip had
// on entry and "确定" keeps the new one for the timeline to record.

#include "KFRegionEditorFrame.h"
#include "regions/KFCropBoxView.h"

class KFButton;

class KFTailorView : public KFRegionEditorFrame, public KFCropBoxViewDelegate {
    Q_OBJECT
public:
    explicit KFTailorView(const QRect& frame, QWidget* parent = nullptr);

    // Opens the editor on a clip (the seek time is set first).
    void setMaterialModel(const KFTrackMaterialModelPtr& model);
    // Closes without restoring or announcing anything: the crop stays as edited.
    void removeTailorView();

    VEMediaPtr originMedia() const { return m_originMedia; }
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

    // KFCropBoxViewDelegate
    void kf_cropBoxViewMouseDragged(KFCropBoxView* box, const QRectF& r) override;
    void kf_cropBoxViewMouseUp(KFCropBoxView* box, const QRectF& r) override;

protected:
    void layoutButtons() override;

private:
    void setMedia(const VEMediaPtr& media);
    void placeBox();
    void postChangedLater();

    VEMediaPtr m_originMedia;
    KFCropBoxView* m_cropBoxView;
    KFButton* m_resetButton;
    KFButton* m_aspectRatioButton;
    KFButton* m_cancelButton;
    KFButton* m_doneButton;
};
