#pragma once
// The timeline host: ruler along the top, track headers down the left, the
// canvas beside them, and the add-track menu behind a hidden button. It
// holds the time scale, the playhead and the length the ruler and the canvas
// show, keeps the three scrolled together, and is the timeline's hub of
// notifications: the menu's save and archive commands, library items, the
// preview's clicks, seeks, playback ticks and volume, and the clip panels'
// speed and filmstrip updates come in; the playhead, the length, the clip
// chosen and the panels to open go out.
//
// Posted (object nil): "timelinePoint", "timelineSlider", "TrackMaterialClicked",
// "TrackMaterialShowCropBox", "TrackMaterialHiddenCropBox", "videoConfigView",
// "ShowTextSetsNotification", "TailorViewShowNotification", "ZoomViewShowNotification",
// "MosaicViewShowNotification", "TailorTimeLineChangedNotification",
// "ZoomTimeLineChangedNotification".
//
// While the crop, zoom-region or mosaic editor is open the playhead is kept
// inside the clip that editor was opened for, and the transport's times,
// counted from that clip's start, are turned into timeline times. A clip's
// span on the timeline is its start to start + (out − in) / speed.
#include "KFProjectManager.h"
#include "KFTrackCategoryView.h"
#include "KFTrackContent.h"
#include "KFTrackRuler.h"
#include "NSTrackMenuView.h"
#include "ProjectMark.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class KFTrackMainView;
class QPushButton;
struct Notification;

// The bottom panel's side; every method is optional.
class KFTrackMainViewDelegate {
public:
    virtual ~KFTrackMainViewDelegate() = default;
    virtual void trackMainViewClickedOnMaterial(KFTrackMainView*, KFTrackMaterialView*) {}
    virtual void trackMainViewClickedOnTransition(KFTrackMainView*, KFTrackMaterialView*) {}
    virtual void trackMainViewClickedOnZoomView(KFTrackMainView*, KFTrackMaterialView*) {}
    virtual void trackMainViewZoomMaterialView(KFTrackMainView*, KFTrackMaterialView*) {}
    virtual void trackMainViewClickedOnBlank(KFTrackMainView*) {}
    virtual void trackMainViewSelectAll(KFTrackMainView*) {}
};

class KFTrackMainView : public QWidget,
                        private KFTrackRulerDelegate,
                        private KFTrackCategoryViewDelegate,
                        private KFTrackContentDelegate,
                        private NSTrackMenuViewDelegate {
    Q_OBJECT
public:
    using CategoryList = KFTrackContent::CategoryList;
    // The export dialog, run modally over `parent` with the live rows, the
    // timeline's length and whether some clip is not a picture.
    using ExportOpener = std::function<void(QWidget* parent, const KFProjectManager::MaterialDic& rows,
                                            double duration, bool containsAudio)>;
    static void setExportOpener(ExportOpener opener);

    explicit KFTrackMainView(QWidget* parent = nullptr);
    ~KFTrackMainView() override;

    KFTrackMainViewDelegate* mDelegate = nullptr;

    KFTrackRuler* rulerView() const { return m_ruler; }
    KFTrackCategoryView* categoryView() const { return m_headers; }
    KFTrackContent* contentView() const { return m_canvas; }
    QPushButton* manageButton() const { return m_manageButton; }
    NSTrackMenuView* menuView() const { return m_menuView; }
    KFTrackMaterialView* currentSelectedView() const { return m_currentSelectedView; }
    // The clip the crop, zoom-region or mosaic editor was last opened for.
    KFTrackMaterialView* editorMaterialView() const { return m_editorView; }

    double secondWidth() const { return m_secondWidth; }
    // Kept within 1 to 240; ruler and canvas take the stored value. The
    // playhead keeps its place in the view (or, when it is out of view, the
    // time at the view's left edge does).
    void setSecondWidth(double s);
    // The same, showing the timeline from `offsetX` (points at the new scale)
    // instead: one scroll, one layout.
    void setSecondWidth(double s, double offsetX);
    double seekTime() const { return m_seekTime; }
    void setSeekTime(double t);
    // The playhead to a time (clamped to the project), as a click on the ruler puts it.
    void movePlayheadTo(double t);
    double trackTotalTime() const { return m_trackTotalTime; }
    bool canDrawPictures() const { return m_canDrawPictures; }
    void setCanDrawPictures(bool b);
    void redrawPictures();
    // An opened project onto the timeline; the project counts as unchanged
    // and both undo stacks are empty.
    void refreshUIWithCategoryArray(const CategoryList& rows, const KFProjectManager::MaterialDic& items);

    // ---- project commands ------------------------------------------------------------------
    // Stores length and playhead in the project manager; writes the draft
    // when some row holds a clip.
    bool savePVEToDraft();
    // The same, written off the main thread; false when nothing is written
    // (no clip). `done` as KFProjectOperations::saveDraftInBackground.
    bool savePVEToDraftInBackground(std::function<void(bool)> done, QObject* context);
    // Writes the project file; a failed write keeps the changed flag and tells the user.
    void saveProject();
    void archiveProject();
    void closePopupWindows();
    void exportAction();
    // The rows and the items the clip views show, by row.
    KFProjectManager::MaterialDic materialViewDic() const;
    // What a save would write of the timeline now (rows, items, length), for
    // the changed mark.
    ProjectMark::State markState() const;

    // ---- clip commands (passed to the canvas) ----------------------------------------------
    void undoActionWithModel(const KFTrackUndoModelPtr& r) { m_canvas->undoActionWithModel(r); }
    void redoActionWithModel(const KFTrackUndoModelPtr& r) { m_canvas->redoActionWithModel(r); }
    void editSelectedMaterialView() { m_canvas->editSelectedMaterialView(); }
    void tailorSelectedMaterialView() { m_canvas->tailorSelectedMaterialView(); }
    void zoomMainTrackMaterialView() { m_canvas->zoomMainTrackMaterialView(); }
    void mosaicSelectedMaterialView() { m_canvas->mosaicSelectedMaterialView(); }
    void deleteSelectedMaterialView() { m_canvas->deleteSelectedMaterialView(); }
    void segmentationSelectedMaterialView() { m_canvas->segmentationSelectedMaterialView(); }
    void freezeFrameSelectedMaterialView() { m_canvas->freezeFrameSelectedMaterialView(); }

    // Tells the delegate what is current (nothing, a transition, a segment or a clip).
    void updateBottomToolStatus(KFTrackMaterialView* v);

    // ---- the add-track button and menu -----------------------------------------------------
    void manageButtonAction();

    // ---- posting ---------------------------------------------------------------------------
    void postTimelinePointNotification(double t);
    void postTimelineSliderNotification(double t);
    void postTrackMaterialClickedNotification(double seek, double total);
    void postTrackMaterialShowCropBoxNotification(KFTrackMaterialView* v, double seek, double total);
    void postTrackMaterialHiddenCropBoxNotification();
    void postVideoConfigView(KFTrackMaterialView* v);
    void postShowTextSetsNotification(KFTrackMaterialView* v);
    void postTailorViewShowNotification(KFTrackMaterialView* v);
    void postZoomViewShowNotification(KFTrackMaterialView* v);
    void postMosaicViewShowNotification(KFTrackMaterialView* v);
    void postTailorTimeLineChangedNotification(KFTrackMaterialView* v);
    void postZoomTimeLineChangedNotification(KFTrackMaterialView* v);

    // ---- observed notifications ------------------------------------------------------------
    void sourceItemAdd(const Notification& n);
    void sourceLocalItemAdd(const Notification& n);
    void videoSliderSeekChanged(const Notification& n);
    void videoSliderTimerRunning(const Notification& n);

    // ---- undo records for panel edits (KFTrackMainView+PanelUndo.cpp) ---------------------------
    // Each record names the clip whose media, audio or zoom region the
    // notification carries (found among the canvas's clip views); none found,
    // no record. A notification lacking its values pushes nothing.
    void videoCropBoxMouseUpNotification(const Notification& n);
    void editVideoDoneNotification(const Notification& n);
    void editVideoCancelNotification(const Notification& n);
    void tailorDoneActionNotification(const Notification& n);
    void tailorCancelActionNotification(const Notification& n);
    void zoomDoneActionNotification(const Notification& n);
    void zoomCancelActionNotification(const Notification& n);
    void mosaicDoneActionNotification(const Notification& n);
    void mosaicCancelActionNotification(const Notification& n);
    // A text template's layers were edited (the text panel's done) or moved or
    // resized on the picture: one caption record (kind 13) with the layers
    // before and after.
    void subtitleLayersChangedNotification(const Notification& n);
    // The playhead, ruler, canvas, engine and shared composition back at the
    // notification's "trackSeekTime", then "timelinePoint".
    void restoreSeekTimeAfterTailor(const Notification& n);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // The scale change; the offset given, or null to keep the playhead (or
    // the left edge's time) in place.
    void applySecondWidth(double s, const double* offsetX);
    void initTrackData();
    void initMenuData();
    void initNotification();
    // The transport's time on the timeline: from the edited clip's start
    // while an editor shows that clip alone.
    double transportTime(const Notification& n) const;
    bool editorOpen() const;
    // The playback menu's moves of the playhead: edit points (clip starts and
    // ends on every row), a second back or on, the selected clip's start or
    // end, the project's start or end. Answers the new time, or the current
    // one when there is nowhere to go.
    enum class PlayheadMove { PreviousEdit, NextEdit, SecondBack, SecondOn, ClipStart, ClipEnd, ProjectStart, ProjectEnd };
    double playheadTarget(PlayheadMove move) const;
    void movePlayhead(PlayheadMove move);
    // Rules that move the playhead into a clip (A keeps 0.05 s off its end).
    double ruleA(KFTrackMaterialView* v, double t);
    double ruleB(KFTrackMaterialView* v, double t);
    static bool hasSomethingToFrame(KFTrackMaterialView* v);

    // ruler, headers, canvas
    void trackRulerSeekTimeChanged(KFTrackRuler*, double t) override;
    void trackRulerOffsetXChanged(KFTrackRuler*, double x) override;
    void trackCategoryBoundsChanged(KFTrackCategoryView*, const QRectF& r) override;
    void trackContentBoundsChanged(KFTrackContent*, const QRectF& r) override;
    void trackContentMaxSeekTimeChanged(KFTrackContent*, double t) override;
    void trackContentAddContent(KFTrackContent*, const KFTrackCategoryModelPtr& row) override;
    void trackContentCategoryArray(KFTrackContent*, const CategoryList& rows) override;
    void trackContentSeekTimeChanged(KFTrackContent*, double t) override;
    void trackContentPauseTrackVideo(KFTrackContent*, KFTrackMaterialView*) override;
    void trackContentClickedOnMaterial(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentClickedOnTransition(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentClickedOnZoomView(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentDoubleClickedOnMaterial(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentEditMaterialView(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentTailorMaterialView(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentZoomMaterialView(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentMosaicMaterialView(KFTrackContent*, KFTrackMaterialView* v) override;
    void trackContentDeleteMaterialView(KFTrackContent*) override;
    void trackContentSelectAllMaterial(KFTrackContent*, QObject*) override;
    void openEditor(KFTrackMaterialView* v, int kind);
    // menu
    void trackMenuViewSelectedWithModel(NSTrackMenuView*, const KFTrackMenuModelPtr& m) override;

    KFTrackRuler* m_ruler = nullptr;
    KFTrackCategoryView* m_headers = nullptr;
    KFTrackContent* m_canvas = nullptr;
    QPushButton* m_manageButton = nullptr;
    NSTrackMenuView* m_menuView = nullptr;
    QPointer<KFTrackMaterialView> m_currentSelectedView;
    QPointer<KFTrackMaterialView> m_editorView;
    double m_secondWidth = 0;
    bool m_settingScale = false;
    double m_seekTime = 0;
    double m_trackTotalTime = 0;
    bool m_canDrawPictures = true;
};
