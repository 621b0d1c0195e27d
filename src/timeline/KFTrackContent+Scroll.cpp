// Scrolling of the canvas: offsets and playhead line in step with the
// visible part, playhead following, filmstrip refresh after a live scroll
// (and for the clips an edit moved), and edge auto-scroll while a clip is
// dragged.
#include "Dispatch.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "NotificationCenter.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

QRectF KFTrackContent::documentVisibleRect() const
{
    const QWidget* vp = m_scrollView->viewport();
    return QRectF(m_scrollView->horizontalScrollBar()->value(), m_scrollView->verticalScrollBar()->value(),
                  vp->width(), vp->height());
}

KFTrackContent::Sight KFTrackContent::sight() const
{
    const double w = std::max(double(width()), double(m_scrollView->viewport()->width()));
    const double x = m_scrollView->horizontalScrollBar()->value();
    return {x - w, x + 2 * w};
}

bool KFTrackContent::isInSight(const QRectF& frame) const
{
    return sight().holds(frame);
}

void KFTrackContent::showIfInSight(KFTrackMaterialView* v)
{
    if (isVisible() && v != m_currentDragView && !isInSight(v->frame()))
        v->keepOutOfSight();
    else
        v->show();
}

void KFTrackContent::showMaterialViewsInSight()
{
    if (!isVisible())
        return;
    ViewList coming;
    // Asked once: the scroll bars and the viewport answer through several calls each.
    const Sight near = sight();
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it) {
        for (KFTrackMaterialView* v : it.value()) {
            const bool out = v != m_currentDragView && !near.holds(v->frame());
            if (out)
                v->setOutOfSight(true);
            else if (v->isOutOfSight())
                coming.append(v);
        }
    }
    if (m_showingHeld > 0) {
        m_showPending = m_showPending || !coming.isEmpty();
        return;
    }
    m_showPending = false;
    showComingIntoSight(coming);
}

void KFTrackContent::holdShowing()
{
    ++m_showingHeld;
}

void KFTrackContent::releaseShowing()
{
    if (m_showingHeld == 0 || --m_showingHeld > 0 || !m_showPending)
        return;
    // Queued before the repaint the change asked for: the views show in the
    // same paint. Any edit before it shows them at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_showPending && m_showingHeld == 0)
                showMaterialViewsInSight();
        },
        Qt::QueuedConnection);
}

void KFTrackContent::showComingIntoSight(const ViewList& coming)
{
    // Each clip view shown on its own asks the window system where the
    // pointer is (to send enter and leave events), a round trip per view. When
    // a few come into sight at once (a scroll, a zoom out, a fit), they are
    // shown while the content is hidden and the content is shown again: one
    // round trip, and as a clip is a single widget, showing the content again
    // costs less than a few round trips even with hundreds of clips in it. Not
    // while a button is held (the pressed view keeps the mouse) nor with the
    // keyboard focus inside the content. Shown again, the content and its rows
    // go into the paint the views asked for instead of each asking for a
    // repaint of the whole timeline after it.
    const bool many = coming.size() >= 4;
    QWidget* focus = QApplication::focusWidget();
    const bool batch = many && m_contentView->isVisible() && QGuiApplication::mouseButtons() == Qt::NoButton &&
                       !(focus && m_contentView->isAncestorOf(focus));
    if (batch)
        m_contentView->hide();
    for (KFTrackMaterialView* v : coming)
        v->setOutOfSight(false);
    if (!batch)
        return;
    kftl::showAllWithoutPosting(m_contentView);
    // Hidden and shown, the content asks the scroll area to lay out its bars
    // again (a posted layout request). Handled after the repaint already asked
    // for, its re-stacking of the bars would repaint them and the views around
    // them in a second pass of the window; handled now, it joins that repaint.
    QCoreApplication::sendPostedEvents(m_scrollView->viewport(), QEvent::LayoutRequest);
}

void KFTrackContent::boundsDidChangeNotification()
{
    const QRectF r = documentVisibleRect();
    m_scrollOffsetX = r.x();
    m_scrollOffsetY = r.y();
    placeSeekLine();
    showMaterialViewsInSight();
    if (m_delegate)
        m_delegate->trackContentBoundsChanged(this, r);
}

void KFTrackContent::liveScrollActivity()
{
    m_isScrolling = true;
    if (!m_scrollView->horizontalScrollBar()->isSliderDown() && !m_scrollView->verticalScrollBar()->isSliderDown())
        m_liveScrollEnd->start();
}

void KFTrackContent::scrollViewDidEndLiveScrollNotification()
{
    m_isScrolling = false;
    m_liveScrollEnd->stop();
    if (!m_canDrawPictures)
        return;
    for (KFTrackMaterialView* v : allMaterialViews())
        v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
}

void KFTrackContent::redrawPictures()
{
    m_canDrawPictures = true;
    for (KFTrackMaterialView* v : allMaterialViews())
        v->drawPicturesOfVideo(m_scrollView->width(), m_scrollOffsetX);
}

void KFTrackContent::filmstripMoved(KFTrackMaterialView* v)
{
    m_movedFilmstrips.append(v);
    if (m_movedFilmstrips.size() > 1)
        return;
    // After the edit: it moves its clips one step after the other (a drag
    // release packs the track), and the clip it edits may lay out its own
    // strip on the way.
    QMetaObject::invokeMethod(this, [this] { drawMovedFilmstrips(); }, Qt::QueuedConnection);
}

void KFTrackContent::drawMovedFilmstrips()
{
    const auto moved = std::exchange(m_movedFilmstrips, {});
    const double w = m_scrollView->width();
    for (const QPointer<KFTrackMaterialView>& v : moved)
        if (v)
            v->drawPicturesIfMoved(w, m_scrollOffsetX);
}

bool KFTrackContent::eventFilter(QObject* watched, QEvent* event)
{
    // Every clip view's events pass here (its shows, hides, moves and paints
    // at each zoom step): only these few are looked at.
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
    case QEvent::Resize:
        break;
    default:
        return false;
    }
    if (gestureEventFilter(watched, event))
        return true;
    if (watched == m_scrollView->viewport()) {
        if (event->type() == QEvent::Wheel && (static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)) {
            zoomByWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
            return true;
        }
        if (event->type() == QEvent::Wheel)
            liveScrollActivity();
        else if (event->type() == QEvent::Resize)
            dispatch::mainAsync([self = QPointer<KFTrackContent>(this)] {
                if (self)
                    self->boundsDidChangeNotification();
            });
    }
    return QWidget::eventFilter(watched, event);
}

void KFTrackContent::zoomByWheel(int angleDelta)
{
    constexpr int kNotch = 120;
    // A turn the other way starts afresh.
    if ((angleDelta > 0) != (m_zoomWheelDelta > 0))
        m_zoomWheelDelta = 0;
    m_zoomWheelDelta += angleDelta;
    // The zoom commands of the menu: the scale slider and the rows follow
    // them as they follow the keys.
    auto& nc = NotificationCenter::defaultCenter();
    for (; m_zoomWheelDelta >= kNotch; m_zoomWheelDelta -= kNotch)
        nc.post(QStringLiteral("MenuScaleUpNotification"));
    for (; m_zoomWheelDelta <= -kNotch; m_zoomWheelDelta += kNotch)
        nc.post(QStringLiteral("MenuScaleDownNotification"));
}

void KFTrackContent::scrollTo(double x, double y)
{
    // Setting the bars reports the new bounds at once (valueChanged).
    m_scrollView->horizontalScrollBar()->setValue(int(std::lround(x)));
    m_scrollView->verticalScrollBar()->setValue(int(std::lround(y)));
}

void KFTrackContent::scrollContentView(double t)
{
    if (m_isScrolling)
        return;
    const double p = t * m_secondWidth;
    const double w = width();
    const double y = documentVisibleRect().y();
    if (p >= m_scrollOffsetX + w) {
        scrollTo(p - w / 2, y);
        redrawPictures();
    }
    if (m_scrollOffsetX > p) {
        scrollTo(p, y);
        m_scrollOffsetX = m_scrollView->horizontalScrollBar()->value();
        redrawPictures();
    }
    placeSeekLine();
}

void KFTrackContent::startAutoScroll(int direction)
{
    if (m_autoScrollTimer)
        return;
    m_isAutoScroll = true;
    QPointer<KFTrackContent> self(this);
    m_autoScrollTimer = dispatch::Timer::schedule(
        this, 40, true,
        [self, direction] {
            if (self)
                self->autoScrollAction(direction);
        },
        true);
}

void KFTrackContent::stopAutoScroll()
{
    if (m_autoScrollTimer) {
        m_autoScrollTimer->stop();
        m_autoScrollTimer->deleteLater();
        m_autoScrollTimer = nullptr;
    }
    m_isAutoScroll = false;
}

void KFTrackContent::autoScrollAction(int direction)
{
    if (direction != 0 && direction != 1)
        return;
    const double y = documentVisibleRect().y();
    const double end = m_maxSeekTime * m_secondWidth;
    const double s = m_scrollView->width();
    const double g = m_currentDragLocation.x();
    const QRectF o = m_originFrame;
    double x = 0;
    if (direction == 1) {
        const double before = m_scrollOffsetX;
        scrollTo(std::min(end, m_scrollOffsetX + 15), y);
        m_scrollOffsetX = m_scrollView->horizontalScrollBar()->value();
        // Stops at the end of the timeline, or once the view cannot scroll further.
        if (m_scrollOffsetX >= end - s || m_scrollOffsetX <= before)
            stopAutoScroll();
        x = std::min(end + s - o.width(), s + m_scrollOffsetX - 50 - g);
    } else {
        scrollTo(std::max(m_scrollOffsetX - 15, 0.0), y);
        m_scrollOffsetX = m_scrollView->horizontalScrollBar()->value();
        if (m_scrollOffsetX <= 0)
            stopAutoScroll();
        if (g < 0) {
            stopAutoScroll();
            return;
        }
        x = std::max(m_scrollOffsetX - g + 50, 0.0);
    }
    KFTrackMaterialView* v = m_currentDragView;
    if (!v)
        return;
    v->setFrame(QRectF(x, o.y(), o.width(), o.height()));
    if (v->materialModel())
        v->materialModel()->setMediaOriginTime(x / m_secondWidth);
}
