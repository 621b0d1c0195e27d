#pragma once
// The zoom-region editor: a still of the clip, cut to its crop, with one box
// for the rectangle of the clip's selected zoom region. Every change of the
// box is announced at once ("ZoomCropBoxChangedNotification") and the preview
// shows the zoom and hands it to the engine; "保持宽高比" keeps the box's
// shape, "重置" takes the whole picture, "取消" restores the region as it was
// on entry and "确定" keeps it for the timeline to record.
//
// Over the buttons, "开始" and "时长" give the region's start in the clip and its
// length in seconds: a time typed there (kept inside the clip, at least a tenth of
// a second long) is the region's at once, the engine's too, and the timeline's bar
// follows on "确定"; "取消" puts them back too.
//
// Opened on a clip whose selected index names no region, the editor edits and
// announces nothing: there is no region to change.

#include "VEZoomModel.h"
#include "regions/KFBoxEditorFrame.h"

class KFLabel;
class KFTextFieldBase;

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

    KFTextFieldBase* startField() const { return m_startField; }
    KFTextFieldBase* lengthField() const { return m_lengthField; }
    // The shortest a region is made by its fields, in seconds.
    static constexpr double kShortestRegion = 0.1;

protected:
    int controlsHeight() const override { return 102; }
    void layoutButtons() override;
    void finish(bool handBackPlayhead) override;
    // The visit is of a region: `next` goes on with it when that is its selected one.
    bool goesOnWith(const KFTrackMaterialModelPtr& next) const override;
    void storeKeepsAspectRatio(bool keep) override;
    void resetRegion() override;

private:
    void placeBox();
    // The region's start and length shown in the fields.
    void showTimes();
    // The times typed into the fields, kept inside the clip, made the region's.
    void takeTypedTimes();
    void post(const char* name, QVariantMap info = {});
    void close();
    // Whether the region differs from the entry's in what the file keeps.
    bool changedRegion() const;
    // A project the visit found unchanged is unchanged again when the region is as it was.
    void keepProjectUnchangedIfUntouched();

    KFLabel* m_startLabel = nullptr;
    KFTextFieldBase* m_startField = nullptr;
    KFLabel* m_lengthLabel = nullptr;
    KFTextFieldBase* m_lengthField = nullptr;
    VEZoomModelPtr m_zoomModel;
    VEZoomModelPtr m_originZoomModel;
    bool m_changedBeforeOpen = false;
};
