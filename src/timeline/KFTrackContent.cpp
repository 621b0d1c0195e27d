/*
 * Keeps the timeline's rows, clip views, time scale, playhead and length in step with one another.
 * A row is known by its index, which must match in the row list, the background items and, as
 * decimal text, the keys of the clip view dictionary, so inserting a row shifts all three. Times
 * become points through m_secondWidth; a new scale re-frames the clips, then raises the length,
 * resizes the content and moves the playhead line. The main track is sorted by
 * refreshMainTrackMaterialArray first and packed from that list afterwards. Edits end in
 * resetMaxSeekTime, which measures the length again from the frames.
 */
#include "KFTrackContent.h"

#include "FlippedViews.h"
#include "KFLabel.h"
#include "KFScroller.h"
#include "KFTimelineResources.h"
#include "KFTrackLook.h"
#include "KFTrackMaterialView.h"
#include "NotificationCenter.h"
#include "VECompositionBuilder.h"
#include "VENotificationValues.h"
#include "ViewFrame.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const QColor kRowBackground(20, 20, 20);
const QColor kScrollBackground(35, 35, 35);
const QColor kPlayhead(39, 135, 255);

} // namespace

// ---- KFTrackContentItem ---------------------------------------------------------------------

KFTrackContentItem::KFTrackContentItem(QWidget* parent)
    : QWidget(parent)
{
    // Qt does not erase an opaque widget before painting, so paintEvent has to fill the whole
    // dirty rectangle itself or old pixels would stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The narrow clips it paints show the resize cursor as a clip's edge does.
    setMouseTracking(true);
}

void KFTrackContentItem::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), kRowBackground);
    // The direct parent is the content view inside the scroll area, so the canvas is found by
    // walking up. Without a canvas above it the row paints its background alone.
    for (QObject* o = parent(); o; o = o->parent())
        if (auto* canvas = qobject_cast<KFTrackContent*>(o)) {
            canvas->paintClipsDrawnByRow(this, p, e->rect());
            break;
        }
}

// ---- KFTrackContent -------------------------------------------------------------------------

KFTrackContent::KFTrackContent(QWidget* parent)
    : QWidget(parent)
{
    setUp();
}

// Qt deletes the child widgets in the base destructor, after the members of this class are gone.
// The clip views are therefore told here, while the dictionary and the item list still exist.
KFTrackContent::~KFTrackContent()
{
    // The clip views go after the rows and lists they would ask to repaint.
    for (QObject* o : m_contentView->children())
        if (auto* v = qobject_cast<KFTrackMaterialView*>(o))
            v->forgetCanvas();
}

// The order matters: the content view must exist before setContentSize, and both the line and its
// marker before placeSeekLine, since neither method checks for null.
void KFTrackContent::setUp()
{
    kftl::initResources();

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // The content's size comes from setContentSize alone; a resizable widget would be stretched to
    // the viewport by the scroll area.
    m_scrollView->setWidgetResizable(false);
    auto* hBar = new KFScroller(Qt::Horizontal);
    auto* vBar = new KFScroller(Qt::Vertical);
    for (KFScroller* bar : {hBar, vBar})
        bar->setLayerBackgroundColor(kScrollBackground);
    m_scrollView->setHorizontalScrollBar(hBar);
    m_scrollView->setVerticalScrollBar(vBar);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = m_scrollView->viewport()->palette();
    pal.setColor(QPalette::Window, kScrollBackground);
    m_scrollView->viewport()->setPalette(pal);
    m_scrollView->viewport()->setAutoFillBackground(true);
    m_scrollView->viewport()->installEventFilter(this);
    // Single shot: the end of a live scroll is reported 150 ms after the timer's last start, which
    // serves scrolling that has no release event, such as the wheel.
    m_liveScrollEnd = new QTimer(this);
    m_liveScrollEnd->setSingleShot(true);
    m_liveScrollEnd->setInterval(150);
    connect(m_liveScrollEnd, &QTimer::timeout, this, [this] { scrollViewDidEndLiveScrollNotification(); });
    // valueChanged also fires when code moves the bar, so it only reports new bounds. A scroll by
    // the user is told apart by the press, release and action signals.
    for (QScrollBar* bar : {static_cast<QScrollBar*>(hBar), static_cast<QScrollBar*>(vBar)}) {
        connect(bar, &QScrollBar::valueChanged, this, [this] { boundsDidChangeNotification(); });
        connect(bar, &QScrollBar::sliderPressed, this, [this] { m_isScrolling = true; });
        connect(bar, &QScrollBar::sliderReleased, this, [this] { scrollViewDidEndLiveScrollNotification(); });
        connect(bar, &QScrollBar::actionTriggered, this, [this](int) { liveScrollActivity(); });
    }

    m_contentView = new KFFlippedView;
    m_contentView->setProperty(kftl::kClipCanvas, QVariant::fromValue(static_cast<QObject*>(this)));
    ViewFrame::setBackgroundColor(m_contentView, Qt::black);
    m_scrollView->setWidget(m_contentView);
    // A provisional size. A later resize replaces the width through refreshContentFrame, but the
    // height stays until rows are laid out.
    setContentSize(QSizeF(2.0 * width(), 2.0 * height()));

    m_fillWhiteView = new QWidget;
    ViewFrame::setBackgroundColor(m_fillWhiteView, kScrollBackground);
    m_scrollView->setCornerWidget(m_fillWhiteView);

    // A child of the canvas, not of the content, so it does not move with a scroll; placeSeekLine
    // subtracts the offset instead.
    m_seekView = new QWidget(this);
    ViewFrame::setBackgroundColor(m_seekView, kPlayhead);
    m_seekView->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cut = new KFFlippedView(this);
    cut->setLayerBackgroundColor(kPlayhead);
    cut->setLayerCornerRadius(7);
    cut->setAttribute(Qt::WA_TransparentForMouseEvents);
    cut->hide();
    m_cutView = cut;
    placeSeekLine();
    setUpDrop();

    setUpGestures();

    // The reader is handed out and may outlive the canvas. The guarded pointer turns a late call
    // into an empty result instead of a read of freed memory.
    QPointer<KFTrackContent> self(this);
    // Reads the dictionary at each call, so a holder of the reader sees the rows as they are then,
    // not as they were when the notification was posted.
    KFMaterialViewDicReader reader = [self]() {
        KFMaterialViewDic out;
        if (!self)
            return out;
        for (auto it = self->m_materialViewDic.cbegin(); it != self->m_materialViewDic.cend(); ++it) {
            // Naming the key creates its entry, so a row with an empty list still appears in the
            // result.
            QList<QObject*>& list = out[it.key()];
            for (KFTrackMaterialView* v : it.value())
                list.append(v);
        }
        return out;
    };
    NotificationCenter::defaultCenter().post(QStringLiteral("TrackViewInitializeNotification"), nullptr,
                                             {{QStringLiteral("materialViewDic"), QVariant::fromValue(reader)}});
}

void KFTrackContent::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutForSize(e->size().width(), e->size().height());
}

// The scroll area is sized first because refreshContentFrame reads the width of its viewport. The
// extent is the length in points, 5 s at 120 points per second being 600.
void KFTrackContent::layoutForSize(double w, double h)
{
    m_scrollView->setGeometry(0, 0, int(w), int(h));
    placeSeekLine();
    // The content keeps room for every clip: a width of 1.5 × the canvas
    // alone would leave clips past it out of reach until the length changes.
    refreshContentFrame(m_maxSeekTime * m_secondWidth);
    // The marker is raised after the line, so it lies on top of it, and both lie above the scroll
    // area.
    m_seekView->raise();
    m_cutView->raise();
    m_dropDestinationView->setGeometry(0, 0, int(w), int(h));
}

// The exact size is kept beside the widget's whole-pixel one. Later layouts read m_contentSize, so
// rounding does not build up.
void KFTrackContent::setContentSize(const QSizeF& s)
{
    m_contentSize = s;
    m_contentView->resize(kftl::displayRect(QRectF(QPointF(0, 0), s)).size());
}

// ---- rows ---------------------------------------------------------------------------------------

double KFTrackContent::rowY(int i) const
{
    // Adds the heights of the rows before i, each with its gap. With a tall and a short row in
    // front, row 2 starts at 73 + 2 + 33 + 2 = 110; an index past the end gives the place after
    // the last row.
    double y = 0;
    for (int k = 0; k < i && k < m_dataSourceArray.size(); ++k)
        y += rowHeight(*m_dataSourceArray.at(k)) + kRowGap;
    return y;
}

void KFTrackContent::setDataSourceArray(const CategoryList& rows)
{
    m_dataSourceArray = rows;
    if (rows.isEmpty())
        return;
    // The views are only hidden: the dictionary keeps them under their old keys, and the caller
    // has to refill it to match the new rows.
    for (KFTrackMaterialView* v : allMaterialViews())
        v->hide();
    qDeleteAll(m_contentItemArray);
    m_contentItemArray.clear();
    const double w = 1.5 * width();
    double y = 0;
    for (const KFTrackCategoryModelPtr& row : rows) {
        const double h = rowHeight(*row);
        auto* item = new KFTrackContentItem(m_contentView);
        item->setFrame(QRectF(0, y, w, h));
        item->lower();
        item->show();
        m_contentItemArray.append(item);
        y += h + kRowGap;
    }
    // y already holds the gap after the last row, so 10 more makes the 12 points of room below it.
    // One tall row gives 75 + 10 = 85.
    setContentSize(QSizeF(w, y + 10));
}

// Rows are kept in ascending order of type, and a new one goes behind its equals: type 1 added to
// rows 0, 1, 1, 3 gets index 3. The scan stops at the first greater type, so it relies on that
// order.
void KFTrackContent::addContent(const KFTrackCategoryModelPtr& row)
{
    if (!row || row->trackType() == 6)
        return;
    int n = 0;
    for (const KFTrackCategoryModelPtr& r : std::as_const(m_dataSourceArray)) {
        if (r->trackType() > row->trackType())
            break;
        ++n;
    }
    addContent(row, n);
}

// Works in a fixed order: the row list, the frames of the items below, the content size, the clips
// with their keys, and last the item list. The new item stays out of that list until the end,
// because the loop over the lower rows still counts by their old indexes.
void KFTrackContent::addContent(const KFTrackCategoryModelPtr& row, int n)
{
    if (!row)
        return;
    const double W = m_contentSize.width();
    const double h = rowHeight(*row);
    double y = 0;
    if (n < 0)
        n = 0;
    if (n >= m_dataSourceArray.size()) {
        n = int(m_dataSourceArray.size());
        m_dataSourceArray.append(row);
        if (!m_contentItemArray.isEmpty()) {
            const QRectF last = m_contentItemArray.last()->frame();
            y = last.y() + last.height() + kRowGap;
        }
    } else {
        m_dataSourceArray.insert(n, row);
        if (n < m_contentItemArray.size())
            y = m_contentItemArray.at(n)->frame().y();
    }

    auto* item = new KFTrackContentItem(m_contentView);
    item->setFrame(QRectF(0, y, W, h));
    double end = y + h;
    // Stacks the lower rows again from the new row's end. A short row put at index 1, y 75, ends
    // at 108; the row below moves to 110 and, being short too, ends at 143, so the content becomes
    // 155 high.
    for (int k = n; k < m_contentItemArray.size(); ++k) {
        KFTrackContentItem* below = m_contentItemArray.at(k);
        const QRectF f = below->frame();
        below->setFrame(QRectF(f.x(), end + kRowGap, W, f.height()));
        end = end + kRowGap + f.height();
    }
    setContentSize(QSizeF(W, end + 12));

    // Clips of the rows below move down with their rows and take the next key.
    QList<int> keys;
    // Sorted as numbers, since as text "10" would come before "2" and the shift below would run in
    // the wrong order.
    for (const QString& k : m_materialViewDic.keys())
        keys.append(k.toInt());
    std::sort(keys.begin(), keys.end());
    // Runs from the highest key down, so that no list is written over before it has moved. With
    // keys 1 and 2 and a row inserted at 1, list 2 goes to 3, then 1 goes to 2, and key 1 is left
    // empty for the new row.
    for (auto it = keys.crbegin(); it != keys.crend(); ++it) {
        const int k = *it;
        if (k < n)
            break;
        const ViewList views = m_materialViewDic.value(QString::number(k));
        for (KFTrackMaterialView* v : views) {
            const QRectF f = v->frame();
            v->setFrame(QRectF(f.x(), f.y() + h + kRowGap, f.width(), f.height()));
        }
        m_materialViewDic.insert(QString::number(k + 1), views);
        m_materialViewDic.insert(QString::number(k), ViewList());
    }

    if (n >= m_contentItemArray.size())
        m_contentItemArray.append(item);
    else
        m_contentItemArray.insert(n, item);
    item->lower();
    item->show();
}

// Reuses the existing row items, makes the ones lacking and deletes the surplus, then takes the
// clips' y from their row. Clips keep their x, width and height; lists under keys beyond the last
// row are not touched.
void KFTrackContent::redrawContentAndMaterials()
{
    const double W = m_contentSize.width();
    double y = 0;
    for (int i = 0; i < m_dataSourceArray.size(); ++i) {
        const double h = rowHeight(*m_dataSourceArray.at(i));
        KFTrackContentItem* item = i < m_contentItemArray.size() ? m_contentItemArray.at(i) : nullptr;
        if (!item) {
            item = new KFTrackContentItem(m_contentView);
            m_contentItemArray.append(item);
        }
        item->setFrame(QRectF(0, y, W, h));
        item->lower();
        item->show();
        y += h + kRowGap;
    }
    while (m_contentItemArray.size() > m_dataSourceArray.size())
        delete m_contentItemArray.takeLast();
    setContentSize(QSizeF(W, m_dataSourceArray.isEmpty() ? 10 : y + 10));
    if (m_delegate)
        m_delegate->trackContentCategoryArray(this, m_dataSourceArray);
    for (int i = 0; i < m_dataSourceArray.size(); ++i) {
        const double ry = m_contentItemArray.at(i)->frame().y();
        for (KFTrackMaterialView* v : m_materialViewDic.value(QString::number(i))) {
            const QRectF f = v->frame();
            v->setFrame(QRectF(f.x(), ry, f.width(), f.height()));
            // Qt hides a widget when it gets a new parent, so showIfInSight has to come after this
            // call.
            v->setParent(m_contentView);
            showIfInSight(v);
            // Raising in list order leaves a later view of the row in front of an earlier one.
            v->raise();
        }
    }
}

void KFTrackContent::refreshContentFrame(double extent)
{
    // Room past the end to drop onto and to scroll the last clip to the
    // middle; a timeline that fits in sight whole (after a fit) has nothing to
    // scroll to.
    const double seen = m_scrollView->viewport()->width();
    // With a canvas 1010 wide and a viewport of 1000, extent 0 gives 1515, 800 gives 1000 and 3000
    // gives 4010. The half point of slack keeps a timeline fitted exactly to the viewport from
    // gaining scroll room through rounding.
    const double W = extent <= 0 ? 1.5 * width() : extent <= seen + 0.5 ? seen : extent + width();
    for (KFTrackContentItem* item : std::as_const(m_contentItemArray)) {
        const QRectF f = item->frame();
        item->setFrame(QRectF(f.x(), f.y(), W, f.height()));
    }
    setContentSize(QSizeF(W, m_contentSize.height()));
}

// ---- clip views -------------------------------------------------------------------------------------

void KFTrackContent::updateRowsAt(const QRect& r)
{
    for (KFTrackContentItem* item : std::as_const(m_contentItemArray)) {
        const QRect g = item->geometry();
        if (g.intersects(r))
            item->update(r.translated(-g.topLeft()));
    }
}

// The item's place in the list is the row's key. An item not in the list yet, as while a row is
// being inserted, paints no clips.
void KFTrackContent::paintClipsDrawnByRow(const KFTrackContentItem* item, QPainter& p, const QRect& dirty) const
{
    const qsizetype row = m_contentItemArray.indexOf(const_cast<KFTrackContentItem*>(item));
    if (row < 0)
        return;
    const auto it = m_materialViewDic.constFind(QString::number(row));
    if (it == m_materialViewDic.cend())
        return;
    const QPoint at = item->pos();
    for (const KFTrackMaterialView* v : it.value()) {
        // isHidden tells whether the view itself was hidden, whatever its ancestors do, so views
        // out of sight are left out. Views taken out of the content are skipped as well.
        if (!v->isDrawnByRow() || v->isHidden() || v->parentWidget() != m_contentView)
            continue;
        // Clip rectangles are in content points while the painter starts at the row's own corner,
        // hence the shift.
        const QRect r = v->drawnRect().translated(-at);
        if (r.intersects(dirty))
            kftl::look::fillBorder(p, r, kftl::look::kBorderWidth,
                                   v->looksSelected() ? kftl::look::kBorderSelected : kftl::look::kBorder);
    }
}

// Rows come in the text order of their keys, "10" before "2", so callers must not take the result
// for row order.
KFTrackContent::ViewList KFTrackContent::allMaterialViews() const
{
    ViewList out;
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it)
        out += it.value();
    return out;
}

// Looks into the lists because a key alone proves nothing: addContent leaves empty lists behind.
bool KFTrackContent::hasMaterialViews() const
{
    for (auto it = m_materialViewDic.cbegin(); it != m_materialViewDic.cend(); ++it)
        if (!it.value().isEmpty())
            return true;
    return false;
}

// ---- time scale, playhead, length -----------------------------------------------------------------

void KFTrackContent::setSecondWidth(double s)
{
    // The old scale is needed for views without an item, whose frames can only be scaled by s /
    // old. The new one is stored before the loop because refreshMaxSeekTime divides by it.
    const double old = m_secondWidth;
    m_secondWidth = s;
    const bool hiding = isVisible() && old > 0;
    // The sight as the scroll bar has it now: the scroll that follows a change
    // of scale shows what it brings near.
    const Sight near = sight();
    // A view that leaves the sight is hidden before it is re-framed, so only
    // the views near the visible part are laid out again as widgets. One pass:
    // each item is read while it is at hand, and asked for from memory a few
    // views ahead (KFTrackMaterialView::prefetchView).
    constexpr qsizetype kAhead = 4;
    for (auto row = m_materialViewDic.cbegin(); row != m_materialViewDic.cend(); ++row) {
        const ViewList& views = row.value();
        for (qsizetype i = 0; i < views.size(); ++i) {
            // The three requests run 12, 8 and 4 views ahead, so that a view has arrived before
            // its item is asked for, and the item before its media.
            if (i + 3 * kAhead < views.size())
                views.at(i + 3 * kAhead)->prefetchView();
            if (i + 2 * kAhead < views.size())
                views.at(i + 2 * kAhead)->prefetchItem();
            if (i + kAhead < views.size())
                views.at(i + kAhead)->prefetchMedia();
            KFTrackMaterialView* v = views.at(i);
            if (hiding && v != m_currentDragView && !v->isOutOfSight()) {
                const QRectF f = v->frame();
                const KFTrackMaterialModel* m = v->materialModel().get();
                // The frame the view is about to get, worked out without touching the widget: a
                // clip starting at 2 s and 3 s long goes from x 240, width 360 at scale 120 to x
                // 120, width 180 at scale 60.
                const QRectF next = m ? QRectF(m->mediaOriginTime() * s, f.y(), m->durationOnTimeline() * s, f.height())
                                      : QRectF(f.x() * s / old, f.y(), f.width() * s / old, f.height());
                if (!near.holds(next))
                    v->setOutOfSight(true);
            }
            // Hidden views are re-framed too, so their frames stay true for the length and for a
            // later check of what is in sight.
            v->setSecondWidth(s);
            refreshMaxSeekTime(v->frame().right());
        }
    }
    refreshContentFrame(m_maxSeekTime * s);
    placeSeekLine();
    showMaterialViewsInSight();
}

// Converts the time to canvas points and centres both widgets on it. At 2 s, scale 120 and offset
// 100, x is 140: the line spans 139.5 to 140.5 and the marker 133 to 147. Must run again after any
// change of time, scale, offset or height.
void KFTrackContent::placeSeekLine()
{
    const double x = m_seekTime * m_secondWidth - m_scrollOffsetX;
    m_seekFrame = QRectF(x - 0.5, 0, 1, height());
    m_seekView->setGeometry(kftl::displayRect(m_seekFrame));
    m_cutView->setGeometry(kftl::displayRect(QRectF(x - 7, 20, 14, 23)));
}

void KFTrackContent::setSeekTime(double t)
{
    m_seekTime = t;
    placeSeekLine();
}

void KFTrackContent::refreshSeekTime(double points)
{
    double t = points / m_secondWidth;
    // The upper limit is applied first and zero last, so the result is never negative. At scale
    // 120 with a length of 5 s, 720 points ask for 6 s and give 5.
    if (t > m_maxSeekTime)
        t = m_maxSeekTime;
    t = std::max(t, 0.0);
    setSeekTime(t);
    if (m_delegate)
        m_delegate->trackContentSeekTimeChanged(this, t);
}

void KFTrackContent::refreshMaxSeekTime(double points)
{
    const double t = points / m_secondWidth;
    // Equality counts too: after resetMaxSeekTime has set the length to 0, an empty timeline still
    // reports its length of 0 to the host.
    if (t >= m_maxSeekTime) {
        m_maxSeekTime = t;
        if (m_delegate)
            m_delegate->trackContentMaxSeekTimeChanged(this, t);
    }
}

void KFTrackContent::resetMaxSeekTime()
{
    double e = 0;
    for (KFTrackMaterialView* v : allMaterialViews())
        e = std::max(e, v->frame().right());
    // Cleared first because refreshMaxSeekTime can only raise the length; without this a shortened
    // timeline would keep its old end.
    m_maxSeekTime = 0;
    refreshMaxSeekTime(e);
    // A playhead beyond the new end is pulled back to it and reported: with clips ending at 600
    // points and scale 120, one at 7 s moves to 5 s.
    if (m_seekTime > e / m_secondWidth) {
        setSeekTime(e / m_secondWidth);
        refreshSeekTime(e);
    }
    // Edits end here: a clip they moved from far away into view is shown.
    showMaterialViewsInSight();
}

// ---- main track -------------------------------------------------------------------------------------

void KFTrackContent::refreshMainTrackMaterialArray()
{
    m_mainTrackMaterialArray.clear();
    // By start; views of one start keep the row's order. The list stays sorted,
    // so each view goes after the last one that does not start later.
    for (KFTrackMaterialView* v : m_materialViewDic.value(QStringLiteral("0"))) {
        const double x = v->frame().x();
        // Finds the first view that starts strictly later. A view at 240 joining starts 0, 240,
        // 480 goes in at index 2, behind its equal.
        auto at = std::upper_bound(m_mainTrackMaterialArray.begin(), m_mainTrackMaterialArray.end(), x,
                                   [](double x, KFTrackMaterialView* o) { return o->frame().x() > x; });
        m_mainTrackMaterialArray.insert(at, v);
    }
    // The pressed clip's index is looked up again by its x, as sorting may have moved it. Of
    // several clips at that x the last one wins.
    if (m_currentKey == QStringLiteral("0") && m_currentDragView) {
        const double cx = m_currentDragView->frame().x();
        for (int i = 0; i < m_mainTrackMaterialArray.size(); ++i) {
            if (m_mainTrackMaterialArray.at(i)->frame().x() == cx)
                m_currentDragIndex = i;
        }
    }
}

// Does nothing unless the changed flag is set, and clears it. The order packed is that of
// m_mainTrackMaterialArray, so after a reorder refreshMainTrackMaterialArray has to run first.
void KFTrackContent::resetMainTrackMaterialView()
{
    if (!m_isMainTrackViewChanged)
        return;
    m_isMainTrackViewChanged = false;
    m_maxMainSeekTime = packMainTrackFrom(0, 0);
    // Packing may carry clips from far away into view (a long clip removed or shortened).
    showMaterialViewsInSight();
}

// Updates both models and frames: clips of 2 s and 3 s from start 0 at scale 120 land at x 0 and
// 240, and the answer is 5.
double KFTrackContent::packMainTrackFrom(qsizetype first, double start)
{
    // Starts are summed in seconds from the items' own lengths, never read
    // back from the views, so repeated packing does not drift.
    double t = start;
    for (qsizetype i = first; i < m_mainTrackMaterialArray.size(); ++i) {
        KFTrackMaterialView* v = m_mainTrackMaterialArray.at(i);
        const KFTrackMaterialModelPtr m = v->materialModel();
        const QRectF f = v->frame();
        // A view without an item stays where it is, but its width still takes up time, so the next
        // clip starts after that span.
        if (!m) {
            t += f.width() / m_secondWidth;
            continue;
        }
        // Written even when the frame below needs no change, so the model holds the exact summed
        // start.
        m->setMediaOriginTime(t);
        // A clip the change left in place is not laid out again: a move packs
        // the whole track, but shifts only the clips between its two places.
        const QRectF placed(t * m_secondWidth, f.y(), m->durationOnTimeline() * m_secondWidth, f.height());
        if (placed.x() != f.x() || placed.width() != f.width())
            v->setFrame(placed);
        t += m->durationOnTimeline();
    }
    return t;
}

void KFTrackContent::resetMainTrackSceneTime()
{
    retimeScenes(m_mainTrackMaterialArray);
}

// The batch is opened on the first view's composition, so the list must not be empty and the views
// are taken to share that composition. It lasts until the method returns and thus spans the whole
// loop.
void KFTrackContent::retimeScenes(const ViewList& views)
{
    if (views.isEmpty())
        return;
    // One seek of the preview for them all, not one per clip: each seek
    // looks at every clip of the composition.
    VECompositionBuilder::Batch batch(views.first()->builder().composition());
    for (KFTrackMaterialView* v : views)
        v->updateSceneTimeline(v->materialModel(), m_seekTime);
}

void KFTrackContent::pauseTrackVideo(KFTrackMaterialView* view)
{
    if (m_delegate)
        m_delegate->trackContentPauseTrackVideo(this, view);
}

