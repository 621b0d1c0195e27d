#pragma once
// The editing toolbar over the timeline: undo and redo, the seven clip tools
// (delete, edit, split, freeze frame, crop, zoom region, mosaic), the
// time-scale controls (fit, zoom out, scale slider, zoom in) and export.
//
// It edits nothing itself: each command checks that the main window is
// active, that its tool is enabled and that the open edit view allows it, and
// then tells the delegate (the bottom panel). The menu's editing commands
// arrive as notifications and take the buttons' road. Undo and redo move the
// top record between the undo stacks first and hand it to the delegate.

#include "KFTrackUndoRecord.h"
#include "NotificationCenter.h"
#include "Sliders.h"

#include <QList>
#include <QWidget>

class BottomToolView;
class KFLabel;
class QLabel;
class YZButton;

// Codes of the clip tools in the enabled list.
enum BottomToolItemType : int {
    BottomToolItemTypeDelete = 0,
    BottomToolItemTypeEdit = 1,
    BottomToolItemTypeSegmentation = 2,
    BottomToolItemTypeTailor = 3,
    BottomToolItemTypeZoom = 4,
    BottomToolItemTypeMosaic = 5,
    BottomToolItemTypeFreezeFrame = 6,
};

// What sent a command: the button, the menu's notification, or neither (the
// export face).
struct BottomToolSender {
    QObject* button = nullptr;
    const Notification* notification = nullptr;
};

class BottomToolViewDelegate {
public:
    virtual ~BottomToolViewDelegate() = default;
    virtual void bottomToolViewUndoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr&) {}
    virtual void bottomToolViewRedoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr&) {}
    virtual void bottomToolViewDeleteAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewTailorAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewScaleAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewMosaicAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewEditAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewSegmentationAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewFreezeFrameAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewExportAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewAdapteScaleAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewScaleDownAction(BottomToolView*, const BottomToolSender&) {}
    virtual void bottomToolViewScaleUpAction(BottomToolView*, const BottomToolSender&) {}
};

class BottomToolView : public QWidget, public ProgressSliderDelegate {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr float kScaleStep = 0.02f;

    explicit BottomToolView(QWidget* parent = nullptr);

    BottomToolViewDelegate* mDelegate = nullptr;

    QList<int> enableArray() const { return m_enableArray; }
    // Enables exactly the clip tools whose codes are listed (0..6; others ignored).
    void setEnableArray(const QList<int>& codes);

    // The commands (sender: the button, the notification or nothing).
    void undoAction();
    void redoAction();
    void deleteAction(const BottomToolSender& sender = {});
    void editAction(const BottomToolSender& sender = {});
    void segmentationAction(const BottomToolSender& sender = {});
    void freezeFrameAction(const BottomToolSender& sender = {});
    void tailoringAction(const BottomToolSender& sender = {});
    void scaleAction(const BottomToolSender& sender = {});
    void mosaicAction(const BottomToolSender& sender = {});
    void exportAction(const BottomToolSender& sender = {});
    void adapteScaleAction(const BottomToolSender& sender = {});
    void scaleDownAction(const BottomToolSender& sender = {});
    void scaleUpAction(const BottomToolSender& sender = {});

    VideoSlider* sliderSize() const { return m_sliderSize; }
    QWidget* exportBgView() const { return m_exportBgView; }
    YZButton* undoButton() const { return m_undoButton; }
    YZButton* redoButton() const { return m_redoButton; }
    YZButton* deleteButton() const { return m_deleteButton; }
    YZButton* editButton() const { return m_editButton; }
    YZButton* segmentationButton() const { return m_segmentationButton; }
    YZButton* tailorButton() const { return m_tailorButton; }
    YZButton* zoomButton() const { return m_zoomButton; }
    YZButton* mosaicButton() const { return m_mosaicButton; }
    YZButton* freezeFrameButton() const { return m_freezeFrameButton; }
    YZButton* adaptScaleButton() const { return m_adaptScaleButton; }
    YZButton* minishButton() const { return m_minishButton; }
    YZButton* amplificationButton() const { return m_amplificationButton; }
    // The clip tool of a code, or null.
    YZButton* toolButton(int code) const;

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    void showUndoState(bool canUndo, bool canRedo);
    YZButton* makeButton(const QString& image, const QString& explain);
    void initExportView();
    bool isKeyWindow() const;
    void removeVideoConfigIfEditing();

    QList<int> m_enableArray;
    bool m_inClick = false;  // a click on the toolbar is being handled
    VideoSlider* m_sliderSize = nullptr;
    QWidget* m_exportBgView = nullptr;
    QLabel* m_exportImageView = nullptr;
    KFLabel* m_exportTitleLabel = nullptr;
    YZButton* m_undoButton = nullptr;
    YZButton* m_redoButton = nullptr;
    YZButton* m_deleteButton = nullptr;
    YZButton* m_editButton = nullptr;
    YZButton* m_segmentationButton = nullptr;
    YZButton* m_tailorButton = nullptr;
    YZButton* m_zoomButton = nullptr;
    YZButton* m_mosaicButton = nullptr;
    YZButton* m_freezeFrameButton = nullptr;
    YZButton* m_adaptScaleButton = nullptr;
    YZButton* m_minishButton = nullptr;
    YZButton* m_amplificationButton = nullptr;
};
