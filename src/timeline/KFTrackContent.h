#pragma once
// The timeline canvas: one horizontal row per track, stacked top to bottom,
// and one clip view per item placed on a row, in a scroll area with thin
// scroll bars. The canvas owns the timeline's layout in memory: which clip
// views lie on which row (materialViewDic, row index as decimal text → the
// row's views in the order they were added), the row list, the time scale in
// points per second, the playhead, the timeline's length and the main
// track's order. It reports scrolling, playhead and length changes to its
// host through KFTrackContentDelegate.
//
// Geometry: a tall row (main, picture-in-picture) is 73 pt, a short one 33 pt,
// rows 2 pt apart from y 0; the content is 12 pt taller than the last row's
// end. A clip is at x = start × secondWidth with width = length × secondWidth.
// The content is always one canvas width wider than the timeline's extent.
//
// The playhead line and its marker are children of the canvas (not scrolled),
// transparent to the mouse. Main thread only.
#include "FlippedViews.h"
#include "KFDropDestinationView.h"
#include "KFTimelineFrame.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoModel.h"
#include "BaseMenuView.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vector>

class KFTrackContent;
class QLabel;
class QMessageBox;
class QPainter;
class SourceMaterialItem;
class QScrollArea;
class QTimer;
namespace dispatch {
class Timer;
}

// The host's side. Every method is optional (the defaults do nothing).
class KFTrackContentDelegate {
public:
    using CategoryList = QList<KFTrackCategoryModelPtr>;
    virtual ~KFTrackContentDelegate() = default;
    // The visible part of the document (document points) moved or changed size.
    virtual void trackContentBoundsChanged(KFTrackContent*, const QRectF&) {}
    virtual void trackContentMaxSeekTimeChanged(KFTrackContent*, double) {}
    // A row was added.
    virtual void trackContentAddContent(KFTrackContent*, const KFTrackCategoryModelPtr&) {}
    // The rows were laid out again or default rows were added (a copy of the list).
    virtual void trackContentCategoryArray(KFTrackContent*, const CategoryList&) {}
    virtual void trackContentSeekTimeChanged(KFTrackContent*, double) {}
    virtual void trackContentDoubleClickedOnMaterial(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentClickedOnMaterial(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentClickedOnTransition(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentClickedOnZoomView(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentDeleteMaterialView(KFTrackContent*) {}
    virtual void trackContentPauseTrackVideo(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentEditMaterialView(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentTailorMaterialView(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentZoomMaterialView(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentMosaicMaterialView(KFTrackContent*, KFTrackMaterialView*) {}
    virtual void trackContentSelectAllMaterial(KFTrackContent*, QObject* /*menu*/) {}
};

// The background of one row.
class KFTrackContentItem : public QWidget, public KFFramedView {
    Q_OBJECT
public:
    explicit KFTrackContentItem(QWidget* parent = nullptr);
    bool isFlipped() const { return true; }
    void setFrame(const QRectF& f) { storeFrame(this, f); }

protected:
    void paintEvent(QPaintEvent*) override;
};

class KFTrackContent : public QWidget, public KFDropDestinationViewDelegate, public BaseMenuViewDelegate {
    Q_OBJECT
public:
    using CategoryList = QList<KFTrackCategoryModelPtr>;
    using ViewList = QList<KFTrackMaterialView*>;
    using MaterialViewDic = QMap<QString, ViewList>;

    static constexpr double kTallRow = 73;
    static constexpr double kShortRow = 33;
    static constexpr double kRowGap = 2;

    explicit KFTrackContent(QWidget* parent = nullptr);
    ~KFTrackContent() override;

    bool isFlipped() const { return true; }

    // ---- views ------------------------------------------------------------------------
    QScrollArea* scrollView() const { return m_scrollView; }
    KFFlippedView* contentView() const { return m_contentView; }
    QSizeF contentSize() const { return m_contentSize; }
    QWidget* cutView() const { return m_cutView; }
    QRectF seekFrame() const { return m_seekFrame; }  // the playhead line, canvas points
    const QList<KFTrackContentItem*>& contentItemArray() const { return m_contentItemArray; }

    KFTrackContentDelegate* mDelegate() const { return m_delegate; }
    void setMDelegate(KFTrackContentDelegate* d) { m_delegate = d; }

    // ---- rows ---------------------------------------------------------------------------
    const CategoryList& dataSourceArray() const { return m_dataSourceArray; }
    // Replaces the rows and rebuilds their backgrounds (clip views leave the
    // content). An empty list only replaces the field.
    void setDataSourceArray(const CategoryList& rows);
    // Inserts a row after the last row whose type is not greater; type 6 is ignored.
    void addContent(const KFTrackCategoryModelPtr& row);
    // Inserts (or appends) a row at n and moves the rows and clips below it down.
    void addContent(const KFTrackCategoryModelPtr& row, int n);
    void deleteEmptyContents() {}
    // Lays out every row and every clip view again from the row list.
    void redrawContentAndMaterials();
    // Content width: extent + canvas width, or 1.5 × canvas width for extent 0.
    void refreshContentFrame(double extent);
    static double rowHeight(const KFTrackCategoryModel& row) { return row.isWide() ? kTallRow : kShortRow; }
    // The y of row i from the row list (rows stacked from 0, 2 pt apart).
    double rowY(int i) const;

    // ---- clip views ------------------------------------------------------------------------
    MaterialViewDic& materialViewDic() { return m_materialViewDic; }
    const MaterialViewDic& materialViewDic() const { return m_materialViewDic; }
    void setMaterialViewDic(const MaterialViewDic& d) { m_materialViewDic = d; }
    // Every clip view of every row.
    ViewList allMaterialViews() const;
    // Whether any row holds a clip view (without gathering them all).
    bool hasMaterialViews() const;
    // Clips whose media file was missing when the project was read and is there
    // again (or, among `paths`, was unreadable and may be read now) are read again
    // from their records, as an opening and an export read them, and built into the
    // preview again: they draw as an export draws them. A clip whose file is still
    // away costs a look at the disk. With `paths` (files the user just brought in)
    // only clips of those files are looked at. The playhead stays; answers how many
    // clips came back. Nothing is done while a clip page is open or a gesture runs.
    // (KFTrackContent+Relink.cpp)
    int takeBackReturnedFiles(const QStringList& paths = {});
    void setCurrentKey(const QString& k) { m_currentKey = k; }
    const ViewList& mainTrackMaterialArray() const { return m_mainTrackMaterialArray; }
    int currentDragIndex() const { return m_currentDragIndex; }
    KFTrackMaterialView* currentDragView() const { return m_currentDragView; }
    void setCurrentDragView(KFTrackMaterialView* v) { m_currentDragView = v; }
    KFTrackZoomView* currentZoomView() const { return m_currentZoomView; }
    // The segment view the user picked. A clip's segment views are made anew when
    // its filmstrip pictures land, and the picked one goes with them: while the
    // clip keeps the segment selected, it is found again among the new views.
    KFTrackZoomView* pickedZoomView();
    void setCurrentZoomView(KFTrackZoomView* v) { m_currentZoomView = v; }

    // ---- time scale, playhead, length -------------------------------------------------------
    double secondWidth() const { return m_secondWidth; }
    // Re-frames every clip view, raises the length to fit and re-sizes the content.
    void setSecondWidth(double s);
    double seekTime() const { return m_seekTime; }
    // Stores the playhead and moves the line; no clamping, no report.
    void setSeekTime(double t);
    // Moves the playhead to a position in points, clamped to [0, maxSeekTime], and reports it.
    void refreshSeekTime(double points);
    double maxSeekTime() const { return m_maxSeekTime; }
    void setMaxSeekTime(double t) { m_maxSeekTime = t; }
    // Raises the length to an extent in points and reports it; never shrinks it.
    void refreshMaxSeekTime(double points);
    // Recomputes the length from all clips (reported even when it shrank) and
    // pulls the playhead back inside.
    void resetMaxSeekTime();
    double maxMainSeekTime() const { return m_maxMainSeekTime; }
    double scrollOffsetX() const { return m_scrollOffsetX; }
    void setScrollOffsetX(double x) { m_scrollOffsetX = x; }
    bool canDrawPictures() const { return m_canDrawPictures; }
    void setCanDrawPictures(bool b) { m_canDrawPictures = b; }

    // ---- main track -------------------------------------------------------------------------
    // The views of row "0" in x order (ties in stored order).
    void refreshMainTrackMaterialArray();
    bool isMainTrackViewChanged() const { return m_isMainTrackViewChanged; }
    void setIsMainTrackViewChanged(bool b) { m_isMainTrackViewChanged = b; }
    // When the main track was disturbed: packs it from 0 without gaps in its order.
    void resetMainTrackMaterialView();
    // Lays the main-track clips from index `first` on end to end from `start`
    // (seconds); returns where the last one ends.
    double packMainTrackFrom(qsizetype first, double start);
    // Re-times every main-track clip in the engine.
    void resetMainTrackSceneTime();
    // Re-times these clips in the engine, with one seek of the preview after them.
    void retimeScenes(const ViewList& views);

    // ---- scrolling (KFTrackContent+Scroll.cpp) -------------------------------------------------
    // Only a live scroll by the user (a scroll bar held, or wheel turns less
    // than 150 ms apart) holds back scrollContentView(); the canvas's own
    // scrolls never do.
    bool isScrolling() const { return m_isScrolling; }
    // Scrolls so that the playhead at t is in view, then moves the playhead line.
    void scrollContentView(double t);
    // The visible part of the document changed (any cause).
    void boundsDidChangeNotification();
    // A live scroll ended: filmstrips are refreshed.
    void scrollViewDidEndLiveScrollNotification();
    // Allows and refreshes the filmstrips of every clip.
    void redrawPictures();
    // A clip an edit moved or resized (KFTrackMaterialView::drawPicturesIfMoved):
    // once the edit is done, its filmstrip is laid out for the part of it now
    // in view, as a zoom's end lays out every strip. Only the clips moved are
    // looked at, not every clip of the project.
    void filmstripMoved(KFTrackMaterialView* v);
    // The visible rectangle of the document.
    QRectF documentVisibleRect() const;
    // Only the clip views near the visible part (within one canvas width on
    // either side) are shown as widgets; the others are hidden out of sight
    // and shown again when a scroll, a zoom or a resize brings them near. The
    // clip being pressed or dragged always stays shown. Nothing is hidden
    // while the canvas itself is not shown (its size is not known yet).
    void showMaterialViewsInSight();
    // The borders of the row's narrow clips (KFTrackMaterialView::isDrawnByRow) inside `dirty`.
    void paintClipsDrawnByRow(const KFTrackContentItem* item, QPainter& p, const QRect& dirty) const;
    // The rows repaint `r` (in the content's points): a narrow clip came, went or moved there.
    void updateRowsAt(const QRect& r);
    // The row's cursor over the narrow clips it draws (the pointer at `p`, in canvas points).
    void hoverRow(KFTrackContentItem* row, const QPointF& p);
    // Between the two, views that come into sight are not shown yet (those
    // leaving it are hidden at once); after the last release they are shown
    // once, from the event loop before anything is painted. A change of scale
    // and the scroll that goes with it thus show the clips of the end state
    // only.
    void holdShowing();
    void releaseShowing();
    bool isInSight(const QRectF& frame) const;
    // The span of the document, in points, within which clip views are shown.
    struct Sight {
        double left = 0, right = 0;
        bool holds(const QRectF& frame) const { return frame.right() >= left && frame.left() <= right; }
    };
    Sight sight() const;
    // Prepares in the background the covers of the clips not painted yet (all
    // of them far from the visible part), so that the first zoom out, fit or
    // scroll that shows them paints them complete. Done once a project is
    // opened.
    void prepareCovers();
    // Shows a clip view, or keeps it hidden when it is out of sight.
    void showIfInSight(KFTrackMaterialView* v);
    // Edge auto-scroll while a clip is dragged: 0 left, 1 right; every 40 ms, first at once.
    void startAutoScroll(int direction);
    void stopAutoScroll();
    void autoScrollAction(int direction);
    bool isAutoScroll() const { return m_isAutoScroll; }
    void setCurrentDragLocation(const QPointF& p) { m_currentDragLocation = p; }
    void setOriginFrame(const QRectF& f) { m_originFrame = f; }

    // ---- placing clips and automatic rows (KFTrackContent+Place.cpp) ----------------------------
    // A library item on the row its type belongs to (t: where main-track items
    // start looking). Null for a transition or a null item.
    // A video, picture or sound item without length (its file could not be
    // read) is refused with a message and adds nothing.
    KFTrackMaterialView* addMaterialView(const KFTrackMaterialModelPtr& item, double seekTime);
    // A video, picture or sound item whose length is not above 0: its file
    // could not be read, and a clip of it would be invisible.
    static bool isUnreadableMedia(const KFTrackMaterialModel& item);
    // Tells the user that the item's file cannot be read and was not added
    // (a window-modal message that does not block; the box, for tests).
    QPointer<QMessageBox> showUnreadableMedia(const KFTrackMaterialModel& item);
    // On the first row of a type, made when missing.
    KFTrackMaterialView* addMaterialViewWithTrackType(const KFTrackMaterialModelPtr& item, int64_t trackType);
    // On row r: at the playhead, else in the first gap after it strictly
    // wider than the item, else after the last clip. Selects it, moves the
    // playhead to it, and pushes an add record.
    // `before`: the rows as they were before an add that made its own row
    // (the add record's, so that undo takes the row away too).
    KFTrackMaterialView* addMaterialViewToTrack(const KFTrackMaterialModelPtr& item, int r,
                                                const KFUndoRows* before = nullptr);
    // The same at x (points) on row r.
    KFTrackMaterialView* addMaterialViewToTrackAt(const KFTrackMaterialModelPtr& item, int r, double x,
                                                  const KFUndoRows* before = nullptr);
    // Attaches a transition to the selected main-track clip or the one under the playhead.
    void addTransitionMaterialView(const KFTrackMaterialModelPtr& transition);
    void addTransitionMaterialView(const KFTrackMaterialModelPtr& transition, KFTrackMaterialView* view);
    // Rebuilds the canvas from an opened project: every item at its stored
    // start on its stored row; no undo record; the playhead ends at 0.
    void refreshUIWithCategoryArray(const CategoryList& rows, const QMap<QString, QList<KFTrackMaterialModelPtr>>& items);
    // Adds an empty row of row r's type when every row of that type holds a clip.
    void autoAddTrackWithIndex(int r);
    // Missing picture-in-picture, text and music rows are added.
    void autoAddDefaultTrack();
    // Removes the empty rows of row r's type (when row r is empty); answers
    // the first row of the type, or r when it holds a clip.
    int autoDeleteTrackWithIndex(int r);
    void autoDeleteTrackWithArray(QList<int> rows);
    // After a delete: an effects or overlay group that had rows before it keeps
    // one free row (the first of the group as it was), as a new project and
    // a reopened one show it.
    void keepFreeRows(const CategoryList& before);

    // Asks the host to stop playback before an edit.
    void pauseTrackVideo(KFTrackMaterialView* view);

    // ---- edit-panel entries and panel updates (KFTrackContent+Entries.cpp) -------------------
    // Each asks the delegate to open its panel for the current clip (nothing
    // without one, nor while the zoom-region editor is open).
    void editSelectedMaterialView();
    void tailorSelectedMaterialView();
    void mosaicSelectedMaterialView();
    // A new zoom segment on the main-track clip under the playhead, measured
    // on the timeline ((out − in) / speed from the clip's start), then the
    // zoom-region editor is asked for.
    void zoomMainTrackMaterialView();
    void zoomCancelActionNotification();
    // Pushes the add-zoom record for `view` (the current clip when none is given).
    void zoomDoneActionNotification(KFTrackMaterialView* view = nullptr);
    // The clip made current from the preview becomes the only selection.
    void selectCurrentMaterialView();
    void globalVolumeChanged(double volume);
    // A speed slider moving: views resized (the main track kept packed); models untouched.
    void videoSpeedChange(double speed, int64_t indexValue);
    void audioSpeedChange(double speed, int64_t indexValue) { videoSpeedChange(speed, indexValue); }
    // Released: models and engine re-timed from the views.
    void videoSpeedMouseUp(double speed, int64_t indexValue);
    void audioSpeedMouseUp(double speed, int64_t indexValue) { videoSpeedMouseUp(speed, indexValue); }
    void redrawPicturesAtIndex(int64_t indexValue);

    // ---- library drops (KFTrackContent+Drop.cpp) -----------------------------------------------
    // Drags reach the canvas and are handed to the drop target over it,
    // whose delegate the canvas is.
    QWidget* dragDropShadowView() const { return m_dragDropShadowView; }
    QRectF dragDropShadowFrame() const { return m_dragDropShadowFrame; }
    KFTrackMaterialModelPtr dragDropModel() const { return m_dragDropModel; }
    int dragDropTrackIndex() const { return m_dragDropTrackIndex; }
    // The kind of row an item goes on over a row of track type t: a track
    // type, or 6 for a transition (onto a main-track clip).
    static int convertMaterialType(const KFTrackMaterialModel& item, int64_t trackType);
    // Adds a row of that type when none exists (not for 6).
    void autoAddTrackWithTrackType(int kind);
    void updateDragDropShadowViewWithPoint(const QPointF& p);
    void dropDestinationViewDraggingEntered(KFDropDestinationView*, const KFDraggingInfo&) override;
    void dropDestinationViewDraggingUpdated(KFDropDestinationView*, const KFDraggingInfo&) override;
    void dropDestinationViewDraggingExited(KFDropDestinationView*, const KFDraggingInfo&) override;
    void dropDestinationViewPerformDragOperation(KFDropDestinationView*, const KFDraggingInfo&) override;
    void dropDestinationViewDraggingEnded(KFDropDestinationView*, const KFDraggingInfo&) override;
    // A library tile dropped while its package downloads: kept until the package is cached,
    // then dropped at the same place (one undo step); a failed download is said in a
    // message (the last such message, for the tests).
    int pendingDropCount() const;
    QPointer<QMessageBox> lastDownloadFailureMessage() const { return m_downloadFailureMessage; }

    // ---- undo records (KFTrackContent+Undo.cpp) ------------------------------------------------
    // Pushes a record onto the process's undo stack and posts
    // "UndoRedoStateChangedNotification" {"undoStatus", "redoStatus"}. The
    // clip views of undone adds and splits still on the redo stack are
    // deleted first: emptying the redo stack drops them for good.
    void registerUndoWithModel(const KFTrackUndoModelPtr& record);
    // The state the project file holds is the one at the top of the undo stack
    // now (after a save or an opening). An undo or redo that comes back to it
    // clears the project's changed mark; one that leaves it sets the mark.
    void markSavedState();
    // No state the stack can come back to is held by a file (a restored draft):
    // every undo and redo leaves the mark set until the next save.
    void markNoSavedState();
    void registerAddMaterial(const std::shared_ptr<KFUndoAddMaterialModel>& r) { registerUndoWithModel(r); }
    void registerDeleteMaterial(const std::shared_ptr<KFUndoDeleteMaterialModel>& r) { registerUndoWithModel(r); }
    void registerChangeTrack(const std::shared_ptr<KFUndoChangeTrackModel>& r) { registerUndoWithModel(r); }
    // A record whose times did not change (a press and release in place) is
    // dropped: a click must not wipe redo nor leave a step that does nothing.
    void registerChangeContent(const std::shared_ptr<KFUndoChangeContentModel>& r);
    void registerSegmentation(const std::shared_ptr<KFUndoSegmentationModel>& r) { registerUndoWithModel(r); }
    void registerFreezeFrame(const std::shared_ptr<KFUndoFreezeFrameModel>& r) { registerUndoWithModel(r); }
    void registerTailorMedia(const std::shared_ptr<KFUndoTailorMediaModel>& r) { registerUndoWithModel(r); }
    void registerAddZoom(const std::shared_ptr<KFUndoAddZoomModel>& r) { registerUndoWithModel(r); }
    void registerDeleteZoom(const std::shared_ptr<KFUndoDeleteZoomModel>& r) { registerUndoWithModel(r); }
    void registerChangeZoom(const std::shared_ptr<KFUndoChangeZoomModel>& r);
    void registerMosaicMedia(const std::shared_ptr<KFUndoMosaicMediaModel>& r) { registerUndoWithModel(r); }
    void registerEditMedia(const std::shared_ptr<KFUndoEditMaterialModel>& r) { registerUndoWithModel(r); }
    void registerEditText(const std::shared_ptr<KFUndoEditTextModel>& r) { registerUndoWithModel(r); }
    void registerEditMusic(const std::shared_ptr<KFUndoEditMusicModel>& r) { registerUndoWithModel(r); }
    // The caption pictures the clips (hidden ones too) and the undo and redo
    // records still name; every registration, undo and redo removes the other
    // pictures of the caption folder.
    QSet<QString> captionPicturesInUse() const;
    void removeUnusedCaptionPictures();

    // ---- pointer gestures and selection (KFTrackContent+Gestures.cpp) ---------------------------
    // Every press, drag and release over the rows reaches these through an
    // event filter on the viewport and the views in the content. Points are
    // canvas coordinates; content coordinates add the scroll offsets.
    // What lies under a canvas point: a transition badge, a segment of a clip,
    // a clip (the one drawn in front), or nothing.
    struct PointerHit {
        enum Kind { None, Transition, Segment, Clip } kind = None;
        KFTrackMaterialView* view = nullptr;
        int segment = -1;
        QString key;  // the clip's row
    };
    PointerHit hitAt(const QPointF& p);
    void mouseDown(const QPointF& p, int clickCount);
    void mouseDragged(const QPointF& p);
    void mouseUp(const QPointF& p);
    // A press of the left button on the canvas not yet let go (a move, a trim, a marquee
    // under way): the clip views show a state the project does not hold yet.
    bool gestureUnderway() const { return m_pressed; }
    // Ends a gesture under way where the pointer last was, as letting go there would
    // (a save, a quit or an export reads the project as the user sees it; a key pressed
    // meanwhile acts on it); the button's own release later does nothing more.
    void finishGesture();
    // Pops the context menu at a global position (no blocking loop).
    void rightMouseDown(const QPointF& p, const QPoint& globalPos);
    // Clears the gesture state and every selection.
    void resetTrackStatues();
    void clearMaterialSelected();
    void mouseClickedOnMaterial(const QPointF& p, int clickCount, KFTrackMaterialView* view);
    void mouseClickedOnTransition(KFTrackMaterialView* view);
    void clickedOnMaterialView(KFTrackMaterialView* view);
    void clickedOnTransition(KFTrackMaterialView* view);
    void doubleClickedOnMaterial(KFTrackMaterialView* view);
    void selectedFrameMouseDragged(const QPointF& p);
    QRectF drawSelectionFrameAtLocation(const QPointF& p);
    void findSelectedItems(const QRectF& r);
    void judgeHaveSelectedMaterialView();
    // Both only while the canvas's window is active.
    void selectAllMaterial();
    void deSelectAllMaterial();
    void menuViewClickedWithType(BaseMenuView* menu, int64_t clickType) override;
    BaseMenuView* menuView();
    // Row keys in row order ("0", "1", ..., "10").
    QStringList rowKeysInOrder() const;
    // The first row whose band [y − 2, y + height] holds the content y; -1 when none.
    int rowIndexAtContentY(double y) const;

    bool isClickedOnZoomView() const { return m_isClickedOnZoomView; }
    bool isDragViewLeft() const { return m_isDragViewLeft; }
    bool isDragViewRight() const { return m_isDragViewRight; }
    bool isZoomViewLeft() const { return m_isZoomViewLeft; }
    bool isZoomViewRight() const { return m_isZoomViewRight; }
    bool isMarqueeShow() const { return m_isMarqueeShow; }
    VEZoomModelPtr currentZoomModel() const { return m_currentZoomModel; }
    // The marquee (null outside a blank press), the placeholder of a moved
    // clip and the mask of an inward main-track trim.
    QWidget* dragView() const { return m_dragView; }
    QWidget* materialShadowView();
    QWidget* draggedMaskView();

    // ---- moving clips (KFTrackContent+Move.cpp) ------------------------------------------------
    void mainTrackMouseDragged(const QPointF& p);
    void mainTrackMouseUp(const QPointF& p);
    void commonTrackMouseDragged(const QPointF& p);
    void commonTrackMouseUp();
    // The main track's items with their start, in and out points, in track order.
    struct MainTrackTimes {
        const KFTrackMaterialModel* item = nullptr;
        double origin = 0, left = 0, right = 0;
    };
    std::vector<MainTrackTimes> mainTrackTimes() const;
    // The main-track clips whose times differ from the press (or that were
    // not on the track then): all that a move along the track needs re-timed
    // in the engine, which a drag leaves as it was at the press.
    ViewList mainTrackChangedSincePress() const;
    // After a release on a main-track clip: when every main-track item has
    // the times it had at the press, the changed flag goes back to its value
    // at the press (a click, or a move dropped back where it began).
    void keepChangedFlagIfMainTrackUnchanged();
    // The same after a release on a clip of another row: every item of every
    // row in the row and at the times it had at the press (a drag dropped back
    // where it began, or put back by the row's rules).
    std::vector<std::pair<QString, MainTrackTimes>> allRowTimes() const;
    void keepChangedFlagIfRowsUnchanged();
    // Clips a save cannot tell apart (KFTrackContent+Twins.cpp): whether two
    // items of the main track share a file and a length at a press; and, at a
    // release, whether the track a move left is the one a save wrote at the
    // press (two copies of one picture traded places). Such a move is put
    // back: no change, and no step to undo.
    void keepMainTrackTextAtPress();
    bool mainTrackAsAtPress() const;
    void putMainTrackBack();
    // The first row (from 1) whose type differs between the two lists once
    // row D is taken out of `before`; 0 when none.
    static int setAddedTrackIndex(CategoryList before, const CategoryList& after, int deletedTrackIndex);

    // ---- trimming clip edges (KFTrackContent+Trim.cpp) ------------------------------------------
    void mainTrackLeftDragged(const QPointF& p);
    void mainTrackRightDragged(const QPointF& p);
    void mainTrackLeftUp(const QPointF& p);
    void mainTrackRightUp(const QPointF& p);
    void commonTrackLeftDragged(const QPointF& p);
    void commonTrackRightDragged(const QPointF& p);
    void commonTrackLeftUp(const QPointF& p);
    void commonTrackRightUp(const QPointF& p);

    // ---- copy, cut and paste (KFTrackContent+Clipboard.cpp) ----------------------------------------
    // The clipboard's format of timeline clips: the text of a project file
    // holding one line per row the clips came from.
    static QString clipboardMimeType();
    static bool hasClipsOnClipboard();
    // Every selected clip, rows in order.
    ViewList selectedMaterialViews() const;
    // The selected clips onto the clipboard; with none selected, says so and
    // answers false.
    bool copySelectedMaterialViews();
    // Copies the selected clips, then deletes them as the delete does (one
    // undo step). Nothing while an edit view is open.
    bool cutSelectedMaterialViews();
    // The clipboard's clips at the playhead, as they lay to one another:
    // main-track clips go in at the cut the playhead stands on (or after the
    // clip it lies inside) and the track after them moves on; the clips of
    // each other row go on the first row of their kind that is free where
    // they fall, else on a new row. The pasted clips end selected; one undo
    // step. Answers how many were pasted; nothing while an edit view is open.
    int pasteMaterialViews();
    // A short note over the timeline saying why a command did nothing; it
    // goes by itself after kHintMs.
    static constexpr int kHintMs = 4000;
    void showHint(const QString& text);
    // The note shown now, empty when none.
    QString hintText() const;

    // ---- deleting the selection (KFTrackContent+Delete.cpp) --------------------------------------
    // The current zoom segment alone, else every selected clip and transition.
    // Nothing while an edit view is open.
    void deleteSelectedMaterialView();
    // The rows of `before` that the delete removed, by their former index.
    static QMap<QString, KFTrackCategoryModelPtr> setDeletedTrackDic(const CategoryList& before,
                                                                    const CategoryList& after,
                                                                    const QStringList& emptiedRows);
    // Takes the clip out of the engine (captions too), deselects and hides it.
    void hideMaterialView(KFTrackMaterialView* v);
    // The rows and every row's views (held weakly) as they stand.
    KFUndoRows rowsState() const;
    // Whether the rows are those of `state` (the same row models, in order).
    bool rowsStandAs(const KFUndoRows& state) const;
    // Whether two states lay the same clips on rows that are alike (kind, width
    // and the keys a file kept of them, row by row), which a project file cannot
    // tell apart though the row models may be others.
    static bool rowsAlike(const KFUndoRows& a, const KFUndoRows& b);
    // The rows and row lists of `state` again (views gone since are left out);
    // the caller lays them out.
    void putRows(const KFUndoRows& state);

    // ---- split and freeze frame (KFTrackContent+Split.cpp) ---------------------------------------
    // On each row, the selected clip the playhead lies inside is cut (at most
    // one per row); the playhead must lie more than 0.5 s inside it.
    // With no clip selected, the main-track clip under the playhead is cut.
    // When nothing can be cut, a note over the timeline says why.
    void segmentationSelectedMaterialView();
    // Cuts this clip of row `key` at the playhead, or says why not.
    bool splitMaterialViewAtPlayhead(KFTrackMaterialView* view, const QString& key);
    static QString tooCloseToEdgeHint();
    // The new view of the second half, or null when nothing was cut.
    KFTrackMaterialView* segmentationMainTrackView(KFTrackMaterialView* view);
    // The new view of the second half, or null when nothing was cut.
    KFTrackMaterialView* segmentationCommonTrackView(KFTrackMaterialView* view, const QString& key);
    // Video and sticker clips only; a frame that cannot be read or written cuts nothing.
    void freezeFrameSelectedMaterialView();
    void freezeFrameMainTrackView(KFTrackMaterialView* view);
    void freezeFrameCommonTrackView(KFTrackMaterialView* view, const QString& key);
    // "<hash of the path>_<hundredths of a second>" of a frame at mediaTime µs.
    static QString freezeFrameFileName(const QString& path, int64_t mediaTime);

    // ---- undo and redo (KFTrackContent+UndoActions.cpp) -------------------------------------------
    void undoActionWithModel(const KFTrackUndoModelPtr& record);
    void redoActionWithModel(const KFTrackUndoModelPtr& record);
    // The changed mark after an undo or redo (see markSavedState).
    void settleChangedMark();
    void undoAddMaterial(KFUndoAddMaterialModel& r);
    void redoAddMaterial(KFUndoAddMaterialModel& r);
    void undoDeleteMaterial(KFUndoDeleteMaterialModel& r);
    void redoDeleteMaterial(KFUndoDeleteMaterialModel& r);
    void undoChangeTrack(KFUndoChangeTrackModel& r);
    void redoChangeTrack(KFUndoChangeTrackModel& r);
    void undoChangeContent(KFUndoChangeContentModel& r);
    void redoChangeContent(KFUndoChangeContentModel& r);
    void undoSegmentation(KFUndoSegmentationModel& r);
    void redoSegmentation(KFUndoSegmentationModel& r);
    void undoFreezeFrame(KFUndoFreezeFrameModel& r);
    void redoFreezeFrame(KFUndoFreezeFrameModel& r);
    void undoZoomList(KFUndoZoomListModel& r, bool undo);
    void undoChangeZoom(KFUndoChangeZoomModel& r, bool undo);
    // Adds a row of that track type at the index and tells the delegate.
    void addRowAt(int64_t trackType, int index);
    // Starts the clip's item at that time (seconds) and its view where the
    // timeline's present scale draws it.
    void setClipStart(KFTrackMaterialView* view, double seconds);
    // The same, from one row's list to the end of another's; an emptied row list goes.
    void moveToRow(KFTrackMaterialView* view, double seconds, int64_t fromIndex, int64_t toIndex);
    // Shows the parts cut off `view` again, on its row and, on the main track,
    // right after it; on another row the last part is timed in the engine.
    void putBackParts(KFTrackMaterialView* view, const ViewList& parts, int64_t trackIndex);

    // ---- undo of panel edits (KFTrackContent+UndoPanels.cpp, +UndoMedia.cpp) -----------------------
    // 7: the crop, show rectangle and aspect lock of the record's side.
    void undoTailorMedia(KFUndoTailorMediaModel& r, bool undo);
    // 11: the mosaic and logo-removal lists of the record's side, as copies with new handles.
    void undoMosaicMedia(KFUndoMosaicMediaModel& r, bool undo);
    void resetMosaic(const VEMediaPtr& media, const QList<VEMosaicModelPtr>& regions, int64_t selected);
    void resetDeLogo(const VEMediaPtr& media, const QList<VEDeLogoModelPtr>& regions, int64_t selected);
    // 12: brings the clip's live media to `target`, sending what differs from `current`.
    void undoEditMaterial(KFUndoEditMaterialModel& r, bool undo);
    void changeMaterial(KFTrackMaterialView* view, const VEMediaPtr& target, const VEMediaPtr& current);
    // 13: puts the text template's layers (and the clip's name) back as the record holds them.
    void undoEditText(KFUndoEditTextModel& r, bool undo);
    // 14: brings the music item's live audio to `target`, sending what differs from `current`.
    void undoEditMusic(KFUndoEditMusicModel& r, bool undo);
    // 15: the clip's transition of the record's side (none when null).
    void setTransitionOfView(KFTrackMaterialView* view, const KFTrackMaterialModelPtr& transition);
    void changeMusic(KFTrackMaterialView* view, const VEAudioPtr& target, const VEAudioPtr& current);
    // Notifications after a re-applied edit (object nil unless said).
    static void postEditVideoSpeedChangedNotification(const KFTrackMaterialModelPtr& item);
    static void postEditVideoRedrawPicturesNotification(const KFTrackMaterialModelPtr& item);
    static void postEditDynamicClickedNotification(const KFTrackMaterialModelPtr& item, double seekTime,
                                                   bool isNeedPlay);
    // "EditVideoChangeRtShowNotification", the media under kNotificationObjectKey.
    static void postEditVideoChangeRtShowNotification(const VEMediaPtr& media);
    // "EditTextChangeRtShowNotification", the text item under "materialModel":
    // its layers were put back.
    static void postEditTextChangeRtShowNotification(const KFTrackMaterialModelPtr& item);
    static void postAudioSpeedChangedNotification(const KFTrackMaterialModelPtr& item, double speed);
    static void postAudioSpeedMouseUpNotification(const KFTrackMaterialModelPtr& item);
    // The clip view whose item holds this media / audio / zoom region (pointer identity), or null.
    KFTrackMaterialView* materialViewOfMedia(const VEMediaPtr& media) const;
    KFTrackMaterialView* materialViewOfAudio(const VEAudioPtr& audio) const;
    KFTrackMaterialView* materialViewOfZoom(const VEZoomModelPtr& zoom) const;
    // Inserts a clip view into the main track by its start and lays the track out from 0.
    void addMaterialViewToMainTrack(KFTrackMaterialView* view);
    void changeContentMethod(KFTrackMaterialView* view, bool isInMainTrack);
    // The main track as it is now, and putting it back exactly as a record
    // holds it: the same clips in the same order, at the same times.
    KFUndoMainRow mainRowState() const;
    void restoreMainRow(const KFUndoMainRow& state);
    // The main track's clips, in this order at these exact times (the row's
    // list is left as it is). `changed` gets the clips whose times or frame
    // this changed, or that were not on the track.
    void putMainTrack(const QList<KFUndoMainRowItem>& track, ViewList* changed = nullptr);
    // The main track as it was at the press goes into the record as its
    // "before", the track as it is now as its "after"; then it is registered
    // (and dropped when nothing changed).
    void registerMainTrackChange(const std::shared_ptr<KFUndoChangeContentModel>& r);
    // Re-sorts, packs and re-times the main track.
    void repackMainTrack();
    // Recomputes the length and re-sizes the content.
    void updateLength();
    // Builds the clip again in the engine from its own model and shows it.
    void showMaterialView(KFTrackMaterialView* view);
    // The view drawn at the timeline's present scale (it may have been away
    // from the rows while the scale changed).
    void takePresentScale(KFTrackMaterialView* view);
    // Picture-in-picture clips, filters, effects and overlays stack in the
    // order they reach the engine; the export stacks them as the file stores
    // them (rows from the top, each row's list). After `added` were put into
    // the engine (at the top of their stacks), the layered clips from the
    // first of them on in the file's order are built again in that order.
    // The text items among them (captions) too: theirs were made on top of
    // the stack before they stood on their rows.
    void restackLayeredScenes(const ViewList& added);
    // The captions of the text items among `views` made again where the file's
    // rows stack them, in the file's order.
    void restackCaptions(const ViewList& views);
    // A clip moved to another row stacks by its new row: a layered one is
    // built again and the stack after it put in the file's order, a text
    // item's captions made again where the new row puts them.
    void restackMovedClip(KFTrackMaterialView* view);

    // ---- zoom segments (KFTrackContent+Zoom.cpp) -------------------------------------------------
    void mouseClickedOnZoomView(const QPointF& p, KFTrackMaterialView* view, int index);
    // Puts the media's selected segment into the engine (added when it has no handle).
    static void zoomAddToTrackVideo(const VEMediaPtr& media);
    void zoomViewMouseDragged(const QPointF& p);
    void zoomViewLeftDragged(const QPointF& p);
    void zoomViewRightDragged(const QPointF& p);
    void zoomViewMouseUp();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // Undo (true) or redo of a record by its type; a record whose class is
    // not its type's does nothing.
    void applyRecord(const KFTrackUndoModelPtr& record, bool undo);
    void setUp();
    void layoutForSize(double w, double h);
    // Shows the out-of-sight views in `coming`.
    void showComingIntoSight(const ViewList& coming);
    void placeSeekLine();
    void setContentSize(const QSizeF& s);
    // Takes a clip view out of the rows and deletes it (with its builder).
    void dropMaterialView(KFTrackMaterialView* view);
    void typeRange(int r, int& first, int& last) const;
    KFTrackMaterialView* placeMaterialView(const KFTrackMaterialModelPtr& item, int r, double x);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool gestureEventFilter(QObject* watched, QEvent* event);
    void setUpGestures();
    void setViewportCursor(Qt::CursorShape shape);
    // Lays out the main-track clips after index i (exclusive) from x.
    double layoutMainTrackAfter(int i, double x);
    // At the end of a trim of a main-track clip that changed its cut: packs the
    // track from the clips' lengths and takes the length of the timeline anew.
    void packTrimmedMainTrack(const KFTrackMaterialModel& trimmed);
    void redrawMainTrackPictures();
    // The trim extent d of a drag on another row at pointer x (content), within the limits.
    double commonLeftExtent(double px) const;
    double commonRightExtent(double px) const;
    struct FreezeViews {
        KFTrackMaterialView* picture = nullptr;
        KFTrackMaterialView* tail = nullptr;
    };
    KFTrackMaterialView* newMaterialView(const KFTrackMaterialModelPtr& item, double x, const QRectF& row);
    QList<QPair<QString, KFTrackMaterialView*>> cutCandidates() const;
    bool freezeFrameCut(KFTrackMaterialView* v, const QString& key, FreezeViews& out);
    void freezeFrameFinish(KFTrackMaterialView* v, const QString& key, const FreezeViews& cut);
    // The pasted main-track items in at the playhead; their views.
    ViewList pasteIntoMainTrack(QList<KFTrackMaterialModelPtr> items, double at);
    // Puts `views` right after v in the main-track list.
    void placeAfterInMainTrack(KFTrackMaterialView* v, const ViewList& views);
    // A clip's transition lies at its end, where it joins the next clip: the part
    // that ends there now (`to`) takes it over from `from`, in the item, the
    // badge and the engine. A split, a freeze frame and their undo and redo all
    // hand it over here.
    void handOverTransition(KFTrackMaterialView* from, KFTrackMaterialView* to);
    void liveScrollActivity();
    void drawMovedFilmstrips();
    QList<QPointer<KFTrackMaterialView>> m_movedFilmstrips;
    // Ctrl with the wheel zooms the timeline as Ctrl+= and Ctrl+- do, one
    // step per notch (a touchpad's small deltas add up to notches).
    void zoomByWheel(int angleDelta);
    int m_zoomWheelDelta = 0;
    void scrollTo(double x, double y);
    void setUpDrop();
    void keepDropUntilDownloaded(SourceMaterialItem* tile, const QPointF& at);
    void dragViewInMainTrack(const QPointF& p);
    void dragTransitionInMainTrack(const QPointF& p);
    void dragViewInCommonTrack(const QPointF& p, int r);
    void putViewInTheBack(int r);
    void setShadowFrame(const QRectF& f);
    void removeShadow();

    QScrollArea* m_scrollView = nullptr;
    KFFlippedView* m_contentView = nullptr;
    QWidget* m_seekView = nullptr;
    QWidget* m_cutView = nullptr;
    QWidget* m_fillWhiteView = nullptr;
    QSizeF m_contentSize;
    QRectF m_seekFrame;

    CategoryList m_dataSourceArray;
    KFTrackContentDelegate* m_delegate = nullptr;
    double m_secondWidth = 120;
    double m_seekTime = 0;
    MaterialViewDic m_materialViewDic;
    QString m_currentKey;
    ViewList m_mainTrackMaterialArray;
    int m_currentDragIndex = 0;
    QPointer<KFTrackMaterialView> m_currentDragView;
    QPointer<KFTrackZoomView> m_currentZoomView;
    double m_maxSeekTime = 0;
    double m_maxMainSeekTime = 0;
    double m_scrollOffsetX = 0;
    double m_scrollOffsetY = 0;
    bool m_isMainTrackViewChanged = false;
    bool m_canDrawPictures = true;
    QList<KFTrackContentItem*> m_contentItemArray;
    QList<int64_t> m_indexValueArray;
    bool m_isScrolling = false;
    int m_showingHeld = 0;
    bool m_showPending = false;
    bool m_isAutoScroll = false;
    dispatch::Timer* m_autoScrollTimer = nullptr;
    QTimer* m_liveScrollEnd = nullptr;
    QPointF m_currentDragLocation;
    QRectF m_originFrame;

    QList<VEZoomModelPtr> m_originZoomModelArray;
    KFDropDestinationView* m_dropDestinationView = nullptr;
    QWidget* m_dragDropShadowView = nullptr;
    QRectF m_dragDropShadowFrame;
    KFTrackMaterialModelPtr m_dragDropModel;
    KFTrackMaterialModelPtr m_dragDropRefused;  // an unreadable item being dragged: refused at the drop
    int m_dragDropTrackIndex = 0;
    int m_dropInsertIndex = 0;
    QPointer<KFTrackMaterialView> m_dragDropTransitionTarget;
    // The last item dropped on the main track and where (content x): the next drop at
    // that place lands after it.
    std::weak_ptr<KFTrackMaterialModel> m_lastMainDrop;
    double m_lastMainDropX = 0;
    double m_lastMainDropStart = -1; // where it started then (moved since: no longer at the place)
    QPointF m_lastDragLocation;
    QPointer<QMessageBox> m_downloadFailureMessage;

    // gestures
    bool m_isClickedOnMaterial = false;
    bool m_isClickedOnTransition = false;
    // The top of the undo stack when the file was last written or opened (the
    // bottom of the stack when null); a dropped record cannot be come back to.
    std::weak_ptr<KFTrackUndoModel> m_savedTop;
    bool m_savedAtBottom = true;
    bool m_isClickedOnZoomView = false;
    bool m_isDragViewLeft = false;
    bool m_isDragViewRight = false;
    bool m_isZoomViewLeft = false;
    bool m_isZoomViewRight = false;
    bool m_isMarqueeShow = false;
    void setPressed(bool pressed);
    bool m_pressed = false;  // gestureUnderway()
    QObject* m_keyWatch = nullptr;  // ends the gesture at a key, while it is under way
    QPointF m_lastPointer;   // where the gesture under way last was
    QPointF m_originLocation;
    QPointF m_eventLocation;
    QPointF m_originZoomLocation;
    QRectF m_originZoomFrame;
    int m_originIndex = 0;
    double m_pressLeftTime = 0, m_pressRightTime = 0;  // in and out points at the press
    // The changed flag and the main track's times at a press on a main-track
    // clip: a release that leaves the track as it was keeps the flag as it was.
    bool m_pressProjectChanged = false;
    std::vector<MainTrackTimes> m_pressMainTimes;
    std::vector<std::pair<QString, MainTrackTimes>> m_pressRowTimes;
    bool m_pressMainTwins = false;  // two main-track items alike at the press
    KFUndoMainRow m_pressMainRow;  // the whole main track at the press, for its undo record
    VEZoomModelPtr m_currentZoomModel;
    QPointer<QWidget> m_dragView;
    QWidget* m_materialShadowView = nullptr;
    QWidget* m_draggedMaskView = nullptr;
    BaseMenuView* m_menuView = nullptr;
    QPointer<KFTrackMaterialView> m_menuClip;  // the clip the context menu was opened on
    QLabel* m_hintLabel = nullptr;
    QTimer* m_hintTimer = nullptr;
};
