// Pointer gestures on the canvas: the hit test at a press (transition badge,
// zoom segment, clip, blank space), the clip click with its edge zones that
// choose between moving and trimming, double clicks, the blank click that
// moves the playhead, the dispatch of drags and releases to the move, trim
// and segment operations, the marquee, select all and deselect all, and the
// context menu.
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "NotificationCenter.h"
#include "ViewFrame.h"

#include <QApplication>
#include <QChildEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Half-open test, as a point on a shared edge belongs to one rectangle only.
bool holds(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// This value gates the gestures: drags, the work of a release and the context menu need 0, while 4
// lets through presses on zoom segments and no others.
unsigned editViewShowType()
{
    return KFEditViewManager::sharedManager().editViewShowType();
}

// A view of the content that must never take the pointer.
QWidget* overlayView(QWidget* parent, const QColor& fill, double borderWidth, const QColor& border)
{
    auto* v = new KFView(parent);
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    v->setLayerBackgroundColor(fill);
    // A width of 0 leaves the border alone, so a caller without one can pass an empty QColor, as
    // the drag mask does.
    if (borderWidth > 0) {
        v->setLayerBorderWidth(borderWidth);
        v->setLayerBorderColor(border);
    }
    return v;
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

// The filter on the content view is what delivers its ChildAdded events to gestureEventFilter,
// which then hooks each view added from here on. The observers turn the application-wide select,
// deselect and delete notifications into calls on this canvas.
void KFTrackContent::setUpGestures()
{
    m_contentView->installEventFilter(this);
    auto& nc = NotificationCenter::defaultCenter();
    // selectAllMaterial returns silently when the window is not active, so the same test is
    // repeated before the delegate is told; otherwise a canvas in the background would report a
    // selection it did not make.
    nc.addObserver(this, QStringLiteral("MaterialSelectAllNotification"),
                   [this](const Notification&) {
                       selectAllMaterial();
                       if (m_delegate && window() && window()->isActiveWindow())
                           m_delegate->trackContentSelectAllMaterial(this, nullptr);
                   });
    nc.addObserver(this, QStringLiteral("MaterialDeselectAllNotification"),
                   [this](const Notification&) { deSelectAllMaterial(); });
    nc.addObserver(this, QStringLiteral("MaterialSelectedDeleteNotification"),
                   [this](const Notification&) { deleteSelectedMaterialView(); });
}

// ---- event routing -----------------------------------------------------------------------------

bool KFTrackContent::gestureEventFilter(QObject* watched, QEvent* event)
{
    // Every view put into the content (clip views, row backgrounds) hands its
    // pointer events to the canvas; views inside a clip ignore them, so they
    // reach the clip view.
    if (watched == m_contentView && event->type() == QEvent::ChildAdded) {
        // ChildAdded can arrive while the child is still being constructed, so it is handled as a
        // plain QObject here. The widget test waits until the child's own events come in.
        if (QObject* child = static_cast<QChildEvent*>(event)->child())
            child->installEventFilter(this);
        return false;
    }
    // Three sources count: the viewport, the content view and the widgets directly inside it.
    // Anything deeper belongs to a clip view and is left to it.
    const bool ours = watched == m_scrollView->viewport() || watched == m_contentView
                      || (watched->parent() == m_contentView && watched->isWidgetType());
    if (!ours)
        return false;
    // Canvas coordinates from the event's place in the window.
    auto at = [this](const QMouseEvent* e) { return mapFrom(window(), e->scenePosition()); };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Qt sends a double click as press, release, double click, release. The clip has therefore
        // been through a whole single click before clickCount 2 arrives.
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF p = at(e);
        if (e->button() == Qt::LeftButton) {
            // The flag and the point are stored before mouseDown runs, because what the press
            // starts may end the gesture before that call returns, and finishGesture reads both.
            setPressed(true);
            m_lastPointer = p;
            mouseDown(p, event->type() == QEvent::MouseButtonDblClick ? 2 : 1);
        } else if (e->button() == Qt::RightButton && event->type() == QEvent::MouseButtonPress)
            rightMouseDown(p, e->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (!(e->buttons() & Qt::LeftButton)) {
            // Hovering: the clip views set their band cursors, the rows those
            // of the narrow clips they draw.
            if (auto* row = qobject_cast<KFTrackContentItem*>(watched))
                hoverRow(row, at(e));
            return false;
        }
        if (!m_pressed)
            return true;  // the gesture was finished before the button was let go
        // Kept so that finishGesture can end the drag where the pointer was last seen, as a key
        // event brings no position.
        m_lastPointer = at(e);
        mouseDragged(m_lastPointer);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        // finishGesture may have ended this gesture already. Testing m_pressed keeps mouseUp to
        // one run per press, and clearing it first keeps a key that arrives during mouseUp from
        // starting a second one.
        if (e->button() == Qt::LeftButton && m_pressed) {
            setPressed(false);
            mouseUp(at(e));
        }
        return true;
    }
    default:
        return false;
    }
}

namespace {
// While a gesture is under way: a key (not a modifier alone) ends it first, so that
// what the key does (an undo, a delete, a split, a save) acts on what the timeline shows.
class KeysEndTheGesture final : public QObject {
public:
    // The canvas is the parent, so the watcher is deleted with it and m_canvas needs no check.
    explicit KeysEndTheGesture(KFTrackContent* canvas) : QObject(canvas), m_canvas(canvas) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt sends ShortcutOverride before it fires a matching shortcut, so the gesture is over by
        // the time the shortcut's action runs. The KeyPress that may follow finds nothing pressed
        // and finishGesture returns at once.
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case 0:
            case Qt::Key_unknown:
            case Qt::Key_Control:
            case Qt::Key_Shift:
            case Qt::Key_Alt:
            case Qt::Key_AltGr:
            case Qt::Key_Meta:
                break;
            default:
                m_canvas->finishGesture();
            }
        }
        // The key is not consumed; it goes on to do its own work after the gesture has ended.
        return false;
    }

private:
    KFTrackContent* m_canvas;
};
} // namespace

// Marks the start or end of a left-button gesture and switches the key watcher with it. The
// watcher is created once and reused. Qt allows a filter to be removed while it is running, which
// happens when a key ends the gesture.
void KFTrackContent::setPressed(bool pressed)
{
    m_pressed = pressed;
    if (!m_keyWatch)
        m_keyWatch = new KeysEndTheGesture(this);
    // Only while the button is held: the application's every event passes a filter.
    if (pressed)
        qApp->installEventFilter(m_keyWatch);
    else
        qApp->removeEventFilter(m_keyWatch);
}

// Ends a held gesture as if the button had been released at the last known point. With m_pressed
// cleared, gestureEventFilter swallows the remaining moves and the real release does no further
// work.
void KFTrackContent::finishGesture()
{
    if (!m_pressed)
        return;
    setPressed(false);
    // A release taken by something else (a window opened by the press) leaves nothing to end.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton)
        mouseUp(m_lastPointer);
}

void KFTrackContent::hoverRow(KFTrackContentItem* row, const QPointF& p)
{
    // A narrow clip is all edge (its two bands cover it), as a clip view shows.
    const qsizetype i = m_contentItemArray.indexOf(row);
    // Drawn rectangles are in content coordinates, so the scroll offsets are added to the canvas
    // point. With an offset of 300, canvas x 40 is content x 340.
    const QPointF c(p.x() + m_scrollOffsetX, p.y() + m_scrollOffsetY);
    bool over = false;
    if (i >= 0 && row->window() && row->window()->isActiveWindow()) {
        for (const KFTrackMaterialView* v : m_materialViewDic.value(QString::number(i)))
            if (v->isDrawnByRow() && !v->isHidden() && holds(QRectF(v->drawnRect()), c)) {
                over = true;
                break;
            }
    }
    // WA_SetCursor tells whether the row has a cursor of its own, so the cursor is changed on
    // entering or leaving a narrow clip and not at each move. After unsetCursor the row shows its
    // parent's cursor again.
    if (over && !row->testAttribute(Qt::WA_SetCursor))
        row->setCursor(Qt::SizeHorCursor);
    else if (!over && row->testAttribute(Qt::WA_SetCursor))
        row->unsetCursor();
}

// Set on the viewport because widgets inside it without a cursor of their own inherit this one.
void KFTrackContent::setViewportCursor(Qt::CursorShape shape)
{
    m_scrollView->viewport()->setCursor(shape);
}

// Sorts the row keys as numbers, since as strings "10" would come before "2". Keys that are not
// numbers are left out. The hit test, the marquee and the menu walk the rows in this order.
QStringList KFTrackContent::rowKeysInOrder() const
{
    QList<int> keys;
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it) {
        bool ok = false;
        const int k = it.key().toInt(&ok);
        if (ok)
            keys.append(k);
    }
    std::sort(keys.begin(), keys.end());
    QStringList out;
    for (int k : keys)
        out.append(QString::number(k));
    return out;
}

// Finds the first row whose span holds y, with 2 pixels above it counted in and both ends
// included. A row at 40 with height 50 answers for 38 to 90. Where two spans meet, the lower index
// wins; outside them all the result is -1.
int KFTrackContent::rowIndexAtContentY(double y) const
{
    for (int i = 0; i < m_contentItemArray.size(); ++i) {
        const QRectF f = m_contentItemArray.at(i)->frame();
        if (f.y() - 2 <= y && y <= f.y() + f.height())
            return i;
    }
    return -1;
}

// Created at the first press on a clip and owned by the content view. It lets mouse events
// through, so it can lie over other clips without taking their presses.
QWidget* KFTrackContent::materialShadowView()
{
    if (!m_materialShadowView)
        m_materialShadowView = overlayView(m_contentView, withAlpha(QColor(30, 60, 90), 0.4), 2,
                                           withAlpha(QColor(255, 237, 209), 0.4));
    return m_materialShadowView;
}

QWidget* KFTrackContent::draggedMaskView()
{
    if (!m_draggedMaskView) {
        m_draggedMaskView = overlayView(m_contentView, withAlpha(Qt::black, 0.4), 0, QColor());
        m_draggedMaskView->setGeometry(0, 0, 0, 0);
        m_draggedMaskView->hide();
    }
    return m_draggedMaskView;
}

BaseMenuView* KFTrackContent::menuView()
{
    // One menu serves all openings: rightMouseDown sets its type each time, and choices come back
    // through menuViewClickedWithType because the canvas is its delegate.
    if (!m_menuView) {
        m_menuView = new BaseMenuView(QStringLiteral("menu"), BaseMenuTypeTimelineClip, QStringLiteral(" "), {}, this);
        m_menuView->setMDelegate(this);
    }
    return m_menuView;
}

// ---- mouse-down ----------------------------------------------------------------------------------

KFTrackContent::PointerHit KFTrackContent::hitAt(const QPointF& p)
{
    const QPointF c(p.x() + m_scrollOffsetX, p.y() + m_scrollOffsetY);
    PointerHit hit;
    for (const QString& key : rowKeysInOrder()) {
        const ViewList& views = m_materialViewDic[key];
        for (int k = int(views.size()) - 1; k >= 0; --k) {
            KFTrackMaterialView* v = views.at(k);
            if (!v || v->isHidden())
                continue;
            // Badge rectangles and segment frames are relative to the clip, so the point is moved
            // into the clip's coordinates once and used for all three tests.
            const QPointF local = c - v->frame().topLeft();
            if (v->isTransitionBadgeShown() && holds(QRectF(v->transitionBadgeRect()), local))
                return {PointerHit::Transition, v, -1, key};
            // A segment takes a press only where it is drawn: inside its clip.
            const bool inClip = holds(QRectF(QPointF(0, 0), v->frame().size()), local);
            // Where segments overlap, the one drawn in front takes the press.
            for (KFTrackZoomView* zv : inClip ? v->zoomViewsFrontToBack() : QList<KFTrackZoomView*>()) {
                // The index returned counts in zoomViewArray, not in the front-to-back order being
                // walked here.
                if (holds(zv->frame(), local))
                    return {PointerHit::Segment, v, int(v->zoomViewArray().indexOf(zv)), key};
            }
            if (inClip)
                return {PointerHit::Clip, v, -1, key};
        }
    }
    return hit;
}

// Routes a press by what lies under it. With a show type of 4 a press on a badge, a clip or blank
// space matches no branch and leaves the selection as it was.
void KFTrackContent::mouseDown(const QPointF& p, int clickCount)
{
    const PointerHit hit = hitAt(p);
    const unsigned e = editViewShowType();
    if (hit.kind == PointerHit::Transition && e != 4) {
        mouseClickedOnTransition(hit.view);
    } else if (hit.kind == PointerHit::Segment) {
        if (e == 4 && hit.view->materialModel())
            zoomAddToTrackVideo(hit.view->materialModel()->media());
        mouseClickedOnZoomView(p, hit.view, hit.segment);
    } else if (hit.kind == PointerHit::Clip && e != 4) {
        // Kept for the whole gesture: the key "0" sends the drag and the release to the main-track
        // operations, other keys to the common-track ones.
        m_currentKey = hit.key;
        mouseClickedOnMaterial(p, clickCount, hit.view);
    } else if (hit.kind == PointerHit::None && e != 4) {
        resetTrackStatues();
        // The anchor of the marquee, in canvas coordinates. The frame is a child of the canvas
        // rather than of the content view, so the two agree without scroll offsets;
        // findSelectedItems adds those later.
        m_eventLocation = p;
        delete m_dragView;
        m_dragView = overlayView(this, Qt::transparent, 2, Qt::yellow);
        m_dragView->setGeometry(QRect(p.toPoint(), QSize(0, 0)));
        m_dragView->show();
        m_dragView->raise();
    }
}

// Clears the picked clip, transition and segment with their edge flags, then the selection.
// Presses on a clip, a badge or blank space begin with it, because mouseDragged and mouseUp choose
// their path from these flags and a leftover one would misroute the gesture.
void KFTrackContent::resetTrackStatues()
{
    m_currentDragView = nullptr;
    m_isDragViewLeft = m_isDragViewRight = false;
    m_isClickedOnMaterial = m_isClickedOnTransition = false;
    m_currentZoomView = nullptr;
    m_currentZoomModel.reset();
    m_isClickedOnZoomView = m_isZoomViewLeft = m_isZoomViewRight = false;
    clearMaterialSelected();
}

void KFTrackContent::clearMaterialSelected()
{
    for (KFTrackMaterialView* v : allMaterialViews()) {
        v->setSelected(0);
        v->setTransitionSelected(0);
        // -1 stands for no selected segment, as 0 is a valid index.
        v->setZoomSelectedIndex(-1);
    }
}

// Starts a clip gesture: selects the clip, records the state that the drag and the release compare
// against, and picks between moving and trimming by the edge zones. The reset has to come first,
// since it would wipe the flags set further down.
void KFTrackContent::mouseClickedOnMaterial(const QPointF& p, int clickCount, KFTrackMaterialView* v)
{
    if (!v)
        return;
    resetTrackStatues();
    QWidget* shadow = materialShadowView();
    shadow->setGeometry(kftl::displayRect(v->frame()));
    shadow->show();
    // The row's list keeps its order: it is the order the file stores the
    // row's items in (and the picture stacks them in), and selecting is no edit.
    v->raise();
    // The clip ends up on top with the shadow directly beneath it and above the other clips.
    shadow->raise();
    v->raise();

    m_isClickedOnMaterial = true;
    m_currentDragView = v;
    v->setSelected(1.0);
    // Has to precede the snapshots, as mainTrackTimes reads the array refreshed here.
    refreshMainTrackMaterialArray();
    // Taken before the gesture can change anything. If the release finds the clips as they were,
    // keepChangedFlagIfMainTrackUnchanged or keepChangedFlagIfRowsUnchanged puts this value back,
    // so a plain click does not mark the project as changed.
    m_pressProjectChanged = KFProjectManager::sharedManager().isProjectChanged();
    m_pressMainTimes = mainTrackTimes();
    m_pressRowTimes = allRowTimes();
    keepMainTrackTextAtPress();
    m_pressMainRow = mainRowState();

    const QRectF f = v->frame();
    // x is stored in content coordinates, so a drag distance stays right when the view scrolls
    // under a still pointer. Pressed at 200 with offset 100 gives 300; after scrolling to offset
    // 160 the same pointer is at 360, a move of 60. y stays in canvas coordinates.
    m_originLocation = QPointF(p.x() + m_scrollOffsetX, p.y());
    m_originFrame = f;
    m_currentDragLocation = QPointF(p.x() + m_scrollOffsetX - f.x(), p.y());
    const int r = rowIndexAtContentY(p.y() + m_scrollOffsetY);
    if (r >= 0)
        m_originIndex = r;
    if (const KFTrackMaterialModelPtr m = v->materialModel()) {
        m_pressLeftTime = m->mediaLeftTime();
        m_pressRightTime = m->mediaRightTime();
    }

    // Each edge zone is 15 wide, or half the clip if that is less. A clip 100 wide keeps 70 in the
    // middle for moving; one 20 wide has two zones of 10 and no middle. At the exact centre both
    // flags are set, and the right one wins because mouseDragged and mouseUp test it first.
    const double z = std::min(0.5 * f.width(), 15.0);
    const double x = m_originLocation.x();
    if (f.x() < x && x <= f.x() + z) {
        m_isDragViewLeft = true;
        // The cursor is set here for the whole trim; mouseUp puts the arrow back.
        setViewportCursor(Qt::SizeHorCursor);
        shadow->hide();
    }
    if (f.right() - z <= x && x < f.right()) {
        m_isDragViewRight = true;
        setViewportCursor(Qt::SizeHorCursor);
        shadow->hide();
    }
    QWidget* mask = draggedMaskView();
    mask->hide();
    mask->raise();

    // The delegate is called last, when selection, snapshots and edge flags are complete, so it
    // finds a consistent canvas.
    if (clickCount == 2) {
        if (const KFTrackMaterialModelPtr m = v->materialModel())
            setSeekTime(m->mediaOriginTime() + 0.05);
        doubleClickedOnMaterial(v);
    } else if (clickCount == 1) {
        clickedOnMaterialView(v);
    }
}

// Selects the badge and not its clip. m_isClickedOnTransition then makes mouseDragged do nothing
// and ends mouseUp before the marquee and playhead steps.
void KFTrackContent::mouseClickedOnTransition(KFTrackMaterialView* v)
{
    if (!v)
        return;
    resetTrackStatues();
    v->setTransitionSelected(1.0);
    m_isClickedOnTransition = true;
    m_currentDragView = v;
    clickedOnTransition(v);
}

// A null view is passed on as it is and tells the delegate that no clip is current;
// deSelectAllMaterial relies on this.
void KFTrackContent::clickedOnMaterialView(KFTrackMaterialView* v)
{
    if (m_delegate)
        m_delegate->trackContentClickedOnMaterial(this, v);
}

void KFTrackContent::clickedOnTransition(KFTrackMaterialView* v)
{
    if (m_delegate)
        m_delegate->trackContentClickedOnTransition(this, v);
}

void KFTrackContent::doubleClickedOnMaterial(KFTrackMaterialView* v)
{
    if (m_delegate)
        m_delegate->trackContentDoubleClickedOnMaterial(this, v);
}

// ---- mouse-dragged -------------------------------------------------------------------------------

void KFTrackContent::mouseDragged(const QPointF& p)
{
    if (editViewShowType() != 0)
        return;
    // A drag that starts on a transition badge does nothing.
    if (m_isClickedOnTransition)
        return;
    if (!m_isClickedOnMaterial) {
        selectedFrameMouseDragged(p);
        return;
    }
    if (!m_currentDragView)
        return;
    // A segment drag gets this far just when the clip flag and the current clip are set too. If
    // the picked segment is gone, the edge flags are ignored and the plain drag handler gets the
    // move.
    if (m_isClickedOnZoomView) {
        if (pickedZoomView() && m_isZoomViewRight)
            zoomViewRightDragged(p);
        else if (pickedZoomView() && m_isZoomViewLeft)
            zoomViewLeftDragged(p);
        else
            zoomViewMouseDragged(p);
        return;
    }
    const bool main = m_currentKey == QStringLiteral("0");
    if (main && m_isDragViewRight)
        mainTrackRightDragged(p);
    else if (main && m_isDragViewLeft)
        mainTrackLeftDragged(p);
    else if (main)
        mainTrackMouseDragged(p);
    else if (m_isDragViewRight)
        commonTrackRightDragged(p);
    else if (m_isDragViewLeft)
        commonTrackLeftDragged(p);
    else
        commonTrackMouseDragged(p);
}

// ---- the marquee -----------------------------------------------------------------------------------

void KFTrackContent::selectedFrameMouseDragged(const QPointF& p)
{
    if (!m_dragView)
        return;  // no blank press started this gesture
    // More than 5 pixels on either axis makes a marquee: from (100, 100), (106, 102) does and
    // (104, 105) does not. Coming back within the limit clears the flag again, and the release
    // then counts as a blank click that moves the playhead.
    if (std::abs(p.x() - m_eventLocation.x()) > 5.0 || std::abs(p.y() - m_eventLocation.y()) > 5.0) {
        findSelectedItems(drawSelectionFrameAtLocation(p));
        m_isMarqueeShow = true;
    } else {
        m_isMarqueeShow = false;
    }
}

// Spans a rectangle from the anchor to the pointer, held within the scroll view's size. Dragging
// left or up moves the origin and keeps the anchor as the far corner: anchor (100, 80) and pointer
// (-20, 50) give origin (0, 50) and size 100 by 30.
QRectF KFTrackContent::drawSelectionFrameAtLocation(const QPointF& p)
{
    if (!m_dragView)
        return {};
    const QPointF a = m_eventLocation;
    const double wb = m_scrollView->width();
    const double hb = m_scrollView->height();
    const double dx = p.x() - a.x();
    const double dy = p.y() - a.y();
    QRectF r = QRectF(m_dragView->geometry());
    if (dx < 0 && dy < 0) {
        const QPointF o(std::max(p.x(), 0.0), std::max(p.y(), 0.0));
        r = QRectF(o, QSizeF(a.x() - o.x(), a.y() - o.y()));
    } else if (dx < 0 && dy >= 0) {
        const QPointF o(std::max(p.x(), 0.0), a.y());
        r = QRectF(o, QSizeF(a.x() - o.x(), std::min(dy, hb - a.y())));
    } else if (dx >= 0 && dy < 0) {
        const QPointF o(a.x(), std::max(p.y(), 0.0));
        r = QRectF(o, QSizeF(std::min(dx, wb - a.x()), a.y() - o.y()));
    } else if (dx > 0 && dy > 0) {
        r = QRectF(a, QSizeF(std::min(dx, wb - a.x()), std::min(dy, hb - a.y())));
    }
    // The overlay gets whole pixels, while the exact rectangle is returned for the selection test.
    m_dragView->setGeometry(kftl::displayRect(r));
    m_dragView->raise();
    return r;
}

void KFTrackContent::findSelectedItems(const QRectF& rect)
{
    // The frame has to be drawn before this runs. Its size on screen decides whether there is
    // anything to test.
    if (!m_dragView || (m_dragView->width() == 0 && m_dragView->height() == 0))
        return;
    const QRectF r = rect.translated(m_scrollOffsetX, m_scrollOffsetY);
    for (const QString& key : rowKeysInOrder()) {
        const ViewList& views = m_materialViewDic[key];
        for (int k = int(views.size()) - 1; k >= 0; --k) {
            KFTrackMaterialView* v = views.at(k);
            // Each move decides afresh for each clip, so one that the shrinking frame leaves
            // behind is deselected. Merely touching the frame's edge does not count as an
            // intersection.
            const double s = v->frame().intersects(r) ? 1.0 : 0.0;
            v->setSelected(s);
            v->setTransitionSelected(s);
            v->setZoomSelectedIndex(-1);
        }
    }
}

// Makes one of the marquee's clips the current one. The break leaves the inner loop alone, so
// later rows override earlier ones: the highest row with a selected clip decides, by its last
// selected clip. With nothing selected the current clip stays null, as the blank press left it.
void KFTrackContent::judgeHaveSelectedMaterialView()
{
    for (const QString& key : rowKeysInOrder()) {
        const ViewList& views = m_materialViewDic[key];
        for (int k = int(views.size()) - 1; k >= 0; --k) {
            KFTrackMaterialView* v = views.at(k);
            if (v->selected() != 0 || v->transitionSelected() != 0) {
                m_currentDragView = v;
                break;
            }
        }
    }
}

// ---- mouse-up ------------------------------------------------------------------------------------

void KFTrackContent::mouseUp(const QPointF& p)
{
    // Cursor and overlays are put away before any early return, so they go even when the show type
    // has changed since the press.
    setViewportCursor(Qt::ArrowCursor);
    if (m_draggedMaskView)
        m_draggedMaskView->hide();
    if (m_materialShadowView)
        m_materialShadowView->hide();
    // Read before the delete, because the guarded pointer is null afterwards. It records that this
    // gesture began with a blank press.
    const bool marquee = !m_dragView.isNull();
    delete m_dragView;

    if (editViewShowType() != 0)
        return;
    if (m_isClickedOnZoomView && pickedZoomView()) {
        zoomViewMouseUp();
        return;
    }
    if (m_isClickedOnMaterial) {
        KFTrackMaterialView* v = m_currentDragView;
        if (!v)
            return;
        v->customUpdateTrackingAreas();
        if (m_currentKey == QStringLiteral("0")) {
            if (m_isDragViewRight || m_isDragViewLeft) {
                if (m_isDragViewRight)
                    mainTrackRightUp(p);
                else
                    mainTrackLeftUp(p);
                // The order counts: the scene times and the maximum seek time are brought up to
                // date first, as the content width is computed from m_maxSeekTime.
                resetMainTrackSceneTime();
                resetMaxSeekTime();
                refreshContentFrame(m_maxSeekTime * m_secondWidth);
            } else {
                mainTrackMouseUp(p);
                refreshMainTrackMaterialArray();
                // The track is packed before mainTrackChangedSincePress compares it with the
                // press, so clips shifted by the packing are retimed along with the dragged one.
                m_isMainTrackViewChanged = true;
                resetMainTrackMaterialView();
                retimeScenes(mainTrackChangedSincePress());
                resetMaxSeekTime();
            }
            // Comes after the packing, since that can itself change start times and the comparison
            // has to see the final ones.
            keepChangedFlagIfMainTrackUnchanged();
        } else {
            if (m_isDragViewRight)
                commonTrackRightUp(p);
            else if (m_isDragViewLeft)
                commonTrackLeftUp(p);
            else
                commonTrackMouseUp();
            keepChangedFlagIfRowsUnchanged();
            // The release may come while the pointer is in an edge band with the view still
            // scrolling.
            stopAutoScroll();
            resetMaxSeekTime();
            refreshContentFrame(m_maxSeekTime * m_secondWidth);
            if (!v)
                return;
            v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
            v->updateSceneTimeline(v->materialModel(), m_seekTime);
            // Told a second time after the press, as the release may have changed the clip's times
            // or row.
            if (m_delegate)
                m_delegate->trackContentClickedOnMaterial(this, v);
        }
        return;
    }
    if (m_isClickedOnTransition)
        return;
    if (m_isMarqueeShow) {
        judgeHaveSelectedMaterialView();
        // The current clip is null when the frame caught nothing, and the delegate is told that as
        // well.
        if (m_delegate)
            m_delegate->trackContentClickedOnMaterial(this, m_currentDragView);
        m_isMarqueeShow = false;
        return;
    }
    // A blank click (the press found nothing; a press that did nothing starts no click).
    if (marquee)
        refreshSeekTime(p.x() + m_scrollOffsetX);
    m_isMarqueeShow = false;
}

// ---- select all, deselect all, context menu ------------------------------------------------------

void KFTrackContent::selectAllMaterial()
{
    // The notification reaches each registered canvas, so one in an inactive window ignores it.
    if (!window() || !window()->isActiveWindow())
        return;
    for (const QString& key : rowKeysInOrder()) {
        const ViewList& views = m_materialViewDic[key];
        for (int k = int(views.size()) - 1; k >= 0; --k) {
            KFTrackMaterialView* v = views.at(k);
            // Both values are read before setSelected and written back after it, so that call
            // cannot alter them.
            const double t = v->transitionSelected();
            const int64_t z = v->zoomSelectedIndex();
            v->setSelected(1.0);
            // Transitions and segments keep their selection.
            v->setTransitionSelected(t);
            v->setZoomSelectedIndex(z);
            // A clip that is already current stays so. Otherwise the first one visited is taken,
            // the last clip in the list of the lowest filled row.
            if (!m_currentDragView)
                m_currentDragView = v;
        }
    }
}

void KFTrackContent::deSelectAllMaterial()
{
    if (!window() || !window()->isActiveWindow())
        return;
    for (KFTrackMaterialView* v : allMaterialViews()) {
        v->setSelected(0);
        v->setTransitionSelected(0);
    }
    m_currentDragView = nullptr;
    m_currentZoomView = nullptr;
    // The toolbar and the preview's frame follow: nothing is left to act on.
    clickedOnMaterialView(nullptr);
}

void KFTrackContent::rightMouseDown(const QPointF& p, const QPoint& globalPos)
{
    if (editViewShowType() != 0)
        return;
    // A right-click on a clip makes it the current clip, selected as a click
    // selects it (a clip already among the selected keeps the selection), and
    // offers the clip's menu.
    const PointerHit hit = hitAt(p);
    // A right-click on a segment counts as one on its clip; a transition badge is treated like
    // blank space.
    KFTrackMaterialView* clip = hit.kind == PointerHit::Clip || hit.kind == PointerHit::Segment ? hit.view : nullptr;
    if (clip) {
        // Keeping an existing selection lets delete, copy and cut from the menu act on several
        // clips at once.
        const bool keep = clip->selected() > 0;
        if (!keep) {
            resetTrackStatues();
            clip->setSelected(1.0);
        }
        m_currentDragView = clip;
        m_currentKey = hit.key;
        if (!keep) {
            refreshMainTrackMaterialArray();
            clickedOnMaterialView(clip);
        }
    }
    // Null when the menu opens on blank space, which makes a split fall back to the current clip.
    m_menuClip = clip;
    BaseMenuView* menu = menuView();
    // The type follows the current clip and not the hit, so blank space still offers the clip menu
    // while a clip is current.
    menu->updateMenuType(m_currentDragView ? BaseMenuTypeTimelineClip : BaseMenuTypeTimeline, QString(), {});
    menu->popup(globalPos);
}

void KFTrackContent::menuViewClickedWithType(BaseMenuView* menu, int64_t clickType)
{
    switch (clickType) {
    case BaseMenuClickSelectAll:
        selectAllMaterial();
        if (m_delegate)
            m_delegate->trackContentSelectAllMaterial(this, menu);
        break;
    case BaseMenuClickDeselectAll:
        deSelectAllMaterial();
        break;
    case BaseMenuClickDelete:
        deleteSelectedMaterialView();
        break;
    case BaseMenuClickSplit: {
        // The clip the menu was opened on (the current one when the menu was
        // opened on blank space).
        KFTrackMaterialView* clip = m_menuClip ? m_menuClip.data() : m_currentDragView.data();
        // The row is looked up when the command is chosen, not taken from the press, so the clip
        // is split under the key it has now. A clip found in no row is left alone.
        for (const QString& key : rowKeysInOrder())
            if (m_materialViewDic.value(key).contains(clip)) {
                splitMaterialViewAtPlayhead(clip, key);
                break;
            }
        break;
    }
    case BaseMenuClickEdit:
        // Editing works from m_currentDragView, so the clip the menu was opened on is made current
        // first.
        if (m_menuClip)
            m_currentDragView = m_menuClip;
        editSelectedMaterialView();
        break;
    case BaseMenuClickCopy:
        copySelectedMaterialViews();
        break;
    case BaseMenuClickCut:
        cutSelectedMaterialViews();
        break;
    case BaseMenuClickPaste:
        pasteMaterialViews();
        break;
    default:
        break;
    }
}
