#pragma once
// The crop editor: a still of the clip with a crop box on it. Every change of
// the box is announced at once ("TailorCropBoxChangedNotification") and the
// preview applies it live; "保持宽高比" keeps the box at the project's shape,
// "重置" brings back the whole picture, "取消" restores the crop the clip had
// on entry and "确定" keeps the new one for the timeline to record.

#include "regions/KFBoxEditorFrame.h"

class KFTailorView : public KFBoxEditorFrame {
    Q_OBJECT
public:
    explicit KFTailorView(const QRect& frame, QWidget* parent = nullptr);

    // Opens the editor on a clip (the seek time is set first). The clip held
    // again, while the editor is open, goes on with its visit.
    void setMaterialModel(const KFTrackMaterialModelPtr& model);

    VEMediaPtr originMedia() const { return m_originMedia; }

    void cancelButtonAction() override;
    void doneButtonAction() override;

    void postCropBoxChangedNotification(const QSizeF& mediaSize, const QRectF& clipFrame) override;

protected:
    void finish(bool handBackPlayhead) override;
    void storeKeepsAspectRatio(bool keep) override;
    void resetRegion() override;

private:
    void setMedia(const VEMediaPtr& media);
    // Whether the crop or placement differs from the entry's (the shape setting
    // alone is the editor's, not stored with the project; nor is the scale,
    // which follows the placement and is worked out again from it on reading).
    bool changedCrop() const;
    // A project the visit found unchanged is unchanged again when the crop is as it was.
    void keepProjectUnchangedIfUntouched();
    bool m_changedBeforeOpen = false;
    void placeBox();

    VEMediaPtr m_originMedia;
};
