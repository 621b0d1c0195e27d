#pragma once
// The main window's content: the title bar over two split views that divide
// the window between the material library, the preview area and the bottom
// panel with the timeline. The hub ties the panels together:
//  - it fixes the dividers' limits;
//  - it owns the one edit-view slot laid over the library (clip edit panel,
//    text panel, crop, zoom-region and mosaic editors; at most one shown);
//  - it loads a project on "MenuFileOpenProjectNotification" behind the
//    modal loading window;
//  - it rewrites the draft every 10 s while a project is open and the
//    timeline holds an item, and within a few seconds of the first change the
//    draft does not hold, and shows the time on the title bar;
//  - it runs the closing of the main window, asking to save unsaved changes.

#include "CloseViewController.h"
#include "KFTrackMaterialModel.h"
#include "NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace dispatch {
class Timer;
}
class KFBottomMainView;
class KFEditMainView;
class KFEditSlotView;
class KFMosaicView;
class KFSplitView;
class KFTailorView;
class KFVideoMainView;
class KFZoomView;
class QTimer;
class MainTitleView;
class SourceMainView;

// The draft auto-save interval.
constexpr int KFDraftAutosaveIntervalMs = 10000;
// A change the draft does not hold is written this long after it at the latest, and
// as long again when the changed mark has not settled by then: far enough within the
// ten seconds a kill may cost for the write to end in time on a machine busy with
// other work.
constexpr int KFDraftDueMs = 2000;

class HomeViewController : public QWidget, public CloseViewControllerDelegate {
    Q_OBJECT
public:
    explicit HomeViewController(QWidget* parent = nullptr);
    ~HomeViewController() override;

    MainTitleView* titleView() const { return m_titleView; }
    SourceMainView* sourceMainView() const { return m_sourceMainView; }
    KFSplitView* verticalSplitView() const { return m_verticalSplitView; }
    KFSplitView* horizontalSplitView() const { return m_horizontalSplitView; }
    KFVideoMainView* videoMainView() const { return m_videoMainView; }
    // What the first sizes of the split keep on a small screen: the upper part's height
    // for the text panel down to its last row, and the timeline's for its first three rows
    // (the third a tall row, as a second picture-in-picture row is, or a text row).
    static int editPanelHeight();
    static int timelineRowsHeight(bool tallThirdRow = false);
    KFBottomMainView* bottomMainView() const { return m_bottomMainView; }

    // The slot views, built on first use at the library panel's bounds and kept.
    KFEditMainView* editMainView();
    KFTailorView* tailorView();
    KFZoomView* zoomView();
    KFMosaicView* mosaicView();

    bool isShowOpenProgress() const { return m_isShowOpenProgress; }
    bool isOpenedFile() const { return m_isOpenedFile; }
    dispatch::Timer* draftTimer() const { return m_draftTimer; }
    void setInitalWindow(QWidget* window) { m_initalWindow = window; }

    // Split-view limits (divider positions in the split view's coordinates).
    double splitViewConstrainMinCoordinate(KFSplitView* split, int dividerIndex) const;
    double splitViewConstrainMaxCoordinate(KFSplitView* split, int dividerIndex) const;

    // Notification handlers.
    void fileOpenProjectNotification();
    void showSetUp(const Notification& n);
    void showTextSetsNotification(const Notification& n);
    void tailorViewShowNotification(const Notification& n);
    void zoomViewShowNotification(const Notification& n);
    void mosaicViewShowNotification(const Notification& n);
    void removeVideoConfig();

    // The loading window's answers.
    void openProgressCompleted();
    void openProgressCanceled();

    // Save-changes dialog answers (CloseViewControllerDelegate).
    void closeViewControllerDoneClicked(CloseViewController* c, KFButton* b) override;
    void closeViewControllerDenyClicked(CloseViewController* c, KFButton* b) override;

    // Ends and closes the save-changes dialog and the timeline's pop-ups.
    void closePopupWindows();
    // The close button's action, and the first step of quitting: closes the main
    // window, asking first when the project has unsaved work (是 saves, 否 drops
    // it, 取消 keeps the window). `closed` runs once the window is closed; it is
    // dropped when the user keeps the window.
    void closeApplication(std::function<void()> closed = {});
    // True while closeMainWindow closes the window (the window lets it go).
    bool isClosingWindow() const { return m_closingWindow; }

    // Stops using the engine's preview: its scenes and captions are cleared
    // and the composition is destroyed.
    void releasePreview() { tearDownPreviewComposition(); }

    void showOpenProgressWindow();
    void showSavePanel();
    // Saves the project to `path` (a save-as): the project is that file from then
    // on only when it was written; a failed write (said to the user) leaves the
    // project, its title and its later saves with the file it had.
    bool saveProjectTo(const QString& path);
    void closeMainWindow();
    void startDraftTimer();
    void stopDraftTimer();
    // Writes the draft now (before quitting, say); the draft timer writes it
    // off the main thread instead (autosaveDraftInBackground).
    void autosaveDraft();
    // True when a write was asked for (not mid-drag, not an empty timeline).
    bool autosaveDraftInBackground();
    // A round of the draft timer: just after an edit it waits for the changed mark.
    void draftTimerFired();
    // Writes the draft now, the wait for the changed mark over.
    void writeDueDraft();
    // With an empty timeline the draft is removed (true: no draft is written);
    // false when there are clips to write.
    bool draftOfEmptyTimelineSettled();
    // Work that only the draft holds: the project has unsaved changes, or its
    // timeline holds items that no project file has (a restored draft).
    bool hasUnsavedWork() const;

    // The main window became the active window: a project whose open
    // notification came while it was not active loads now.
    void windowDidBecomeKey();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The changed mark formed its record: a round of the draft timer that waits for it writes.
    void markSettled();
    void buildViews();
    void initNotification();
    void tearDownPreviewComposition();
    // The view of the edit-view slot's show type, when one is open.
    KFEditSlotView* openEditView() const;
    // The open edit view is left for the view of kind `keep` (1/2 count as one
    // kind) that is to show `next`: its visit ends unless `next` goes on with it.
    void closeOtherEditView(unsigned keep, const KFTrackMaterialModelPtr& next);
    void addToSlot(QWidget* view);
    // The project closes or another replaces it: an open edit view goes
    // without keeping or reporting anything.
    void dismissEditView();
    // Writes the project through the save notification; true when it was written.
    bool saveByNotification();

    MainTitleView* m_titleView = nullptr;
    SourceMainView* m_sourceMainView = nullptr;
    KFSplitView* m_verticalSplitView = nullptr;
    KFSplitView* m_horizontalSplitView = nullptr;
    QWidget* m_videoAreaView = nullptr;
    QWidget* m_middleView = nullptr;
    KFEditMainView* m_editMainView = nullptr;
    KFTailorView* m_tailorView = nullptr;
    KFZoomView* m_zoomView = nullptr;
    KFMosaicView* m_mosaicView = nullptr;
    QPointer<CloseWindowController> m_closeWindowc;
    QPointer<CloseViewController> m_closeViewController;
    KFVideoMainView* m_videoMainView = nullptr;
    KFBottomMainView* m_bottomMainView = nullptr;
    bool m_isShowOpenProgress = false;
    bool m_isOpenedFile = false;
    bool m_restoredDraft = false; // the project on show came from the draft and no file holds it
    bool m_wasOpenedBeforeLoad = false;
    dispatch::Timer* m_draftTimer = nullptr;
    QTimer* m_draftDue = nullptr; // runs from the first change the draft does not hold
    bool m_draftFailing = false; // the last auto-save could not write the draft
    bool m_draftWaiting = false; // a round of the draft timer waits for the changed mark
    void draftWritten(bool ok);
    QPointer<QWidget> m_initalWindow;
    bool m_closingWindow = false;
    // What runs once the window has closed (quitting), and whether the save
    // panel asked for on the way is still open.
    std::function<void()> m_afterClose;
    bool m_savePanelOpen = false;
    bool m_verticalSplitMoved = false;
    bool m_horizontalSplitMoved = false;
};
