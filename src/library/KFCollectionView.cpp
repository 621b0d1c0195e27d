/*
 * Lays equal tiles out in rows and holds widgets only for those in or near the viewport, asking a
 * data source to make or refill each one. fitToViewport() settles the grid's own size from the
 * column count; layoutShown() then turns the visible part into an index range, retires views
 * outside it, fills the gaps and places what is shown. Scrolling, resizing and showing all come
 * down to layoutShown(). Retired views wait hidden in m_spare until the source is offered them for
 * another item.
 */
#include "KFCollectionView.h"

#include "LibraryResources.h"

#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>

#include <cmath>

KFCollectionView::KFCollectionView(QWidget* parent)
    : QWidget(parent)
{
    // The base constructor cannot reach this class's changeEvent(), so a parent passed in is
    // picked up here.
    watchViewport();
}

void KFCollectionView::setFlowLayout(const KFFlowLayout& layout)
{
    m_layout = layout;
    fitToViewport();
    // Still needed after the fit: when the new figures leave the size unchanged, no resize event
    // comes to lay the tiles out.
    layoutShown();
}

QWidget* KFCollectionView::itemAt(int index) const
{
    return m_shown.value(index);
}

// Puts a view aside for reuse. With 40 views in use up to 40 are kept, with 5 in use up to 8. A
// null view, left by a widget destroyed elsewhere, is passed over.
void KFCollectionView::retire(QWidget* view, qsizetype keep)
{
    if (!view)
        return;
    view->hide();
    // As many views wait for the items coming into view as were in use (a jump hands
    // all of them on); views beyond that go.
    if (m_spare.size() < std::max<qsizetype>(8, keep))
        m_spare.append(view);
    else
        view->deleteLater();
}

void KFCollectionView::reloadData()
{
    auto* source = library::answering<KFCollectionViewDataSource>(m_dataSource);
    m_count = source ? std::max(0, source->numberOfItemsInCollectionView(this)) : 0;
    // The views shown keep their places and are set up afresh for what stands there now.
    const QMap<int, QPointer<QWidget>> shown = std::exchange(m_shown, {});
    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it) {
        QWidget* reused = it.value();
        if (it.key() >= m_count || !source) {
            retire(reused, shown.size());
            continue;
        }
        QWidget* view = source->collectionViewItemAt(this, it.key(), reused);
        // The source may answer with another view or none; the old one then belongs to no item and
        // is deleted once control is back in the event loop.
        if (reused && view != reused)
            reused->deleteLater();
        if (view)
            m_shown.insert(it.key(), view);
    }
    fitToViewport();
    layoutShown();
}

// The item count is not asked again here, so a change in the number of items needs reloadData().
void KFCollectionView::reloadItems(const QSet<int>& indexes)
{
    auto* source = library::answering<KFCollectionViewDataSource>(m_dataSource);
    if (!source)
        return;
    for (int i : indexes) {
        // Items without a view need nothing now: the source sets them up when they come into view.
        if (i < 0 || i >= m_count || !m_shown.contains(i))
            continue;
        QWidget* reused = m_shown.value(i);
        QWidget* view = source->collectionViewItemAt(this, i, reused);
        if (view != reused) {
            if (reused)
                reused->deleteLater();
            m_shown.remove(i);
            if (view)
                m_shown.insert(i, view);
        }
    }
    layoutShown();
}

int KFCollectionView::columns() const
{
    const double w = m_layout.itemSize.width();
    // n items take n widths but only n - 1 spacings, so one width comes off first. With the
    // default figures and a width of 600, room is 600 - 45 - 80 = 475 and step is 110, which gives
    // 4 + 1 = 5 columns.
    const double room = width() - m_layout.sectionInset.left() - m_layout.sectionInset.right() - w;
    const double step = w + m_layout.minimumInteritemSpacing;
    // Also catches a grid narrower than one item, where room is negative; the result must stay at
    // least 1 because frameForItem() divides by it.
    if (step > room)
        return 1;
    return int(std::floor(float(room) / float(step))) + 1;
}

double KFCollectionView::horizontalGap() const
{
    const int n = columns();
    if (n <= 1)
        return 0;  // one column: no gap (the formula would divide by zero)
    // Spreads the leftover width: five columns at width 600 give (600 - 45 - 400) / 4 = 38.75.
    return (width() - m_layout.sectionInset.left() - m_layout.sectionInset.right()
            - n * m_layout.itemSize.width()) / (n - 1);
}

QRectF KFCollectionView::frameForItem(int index) const
{
    const int n = columns();
    const int row = index / n;
    const int col = index % n;
    // At width 600 with the default figures, item 7 is in row 1, column 2: x = 15 + 2 * 118.75 =
    // 252.5, y = 99.
    const double x = m_layout.sectionInset.left() + col * (m_layout.itemSize.width() + horizontalGap());
    const double y = m_layout.sectionInset.top() + row * (m_layout.itemSize.height() + m_layout.minimumLineSpacing);
    return {QPointF(x, y), m_layout.itemSize};
}

double KFCollectionView::contentHeight() const
{
    // Rounds up to whole rows: 12 items in 5 columns make 3 rows, so the default height is 10 + 3
    // * 84 + 2 * 15 = 292.
    const int rows = m_count == 0 ? 0 : (m_count + columns() - 1) / columns();
    double h = m_layout.sectionInset.top() + m_layout.sectionInset.bottom();
    if (rows > 0)
        h += rows * m_layout.itemSize.height() + (rows - 1) * m_layout.minimumLineSpacing;
    return h;
}

QRect KFCollectionView::shownArea() const
{
    if (!m_viewport)
        return rect();
    // The part of the grid the viewport shows, and a row above and below it, so that
    // a small scroll finds its tiles made.
    const int row = int(std::ceil(m_layout.itemSize.height() + m_layout.minimumLineSpacing));
    // Scrolling moves the grid to a negative position, so -pos() is the viewport's corner in grid
    // coordinates.
    return QRect(-pos(), m_viewport->size()).adjusted(0, -row, 0, row) & rect();
}

void KFCollectionView::layoutShown()
{
    // Setting up a view can resize or move the grid, which lays out again: once is enough.
    // A hidden grid (a tab not chosen) keeps what it has: it lays out when it is shown.
    if (m_laying || !isVisible())
        return;
    const QScopedValueRollback<bool> laying(m_laying, true);
    auto* source = library::answering<KFCollectionViewDataSource>(m_dataSource);
    const QRect area = shownArea();
    // This empty range stands when there is no source, no item or no visible area, and every view
    // is then retired.
    int first = 0;
    int last = -1;
    if (source && m_count > 0 && !area.isEmpty()) {
        const int n = columns();
        const double step = m_layout.itemSize.height() + m_layout.minimumLineSpacing;
        // With the default figures, a 300 high viewport scrolled by 500 gives an area from 401 to
        // 898, hence rows 4 to 9; five columns make that items 20 to 49.
        const int firstRow = std::max(0, int(std::floor((area.top() - m_layout.sectionInset.top()) / step)));
        const int lastRow = std::max(0, int(std::floor((area.bottom() - m_layout.sectionInset.top()) / step)));
        first = std::min(m_count, firstRow * n);
        last = std::min<qint64>(m_count - 1, qint64(lastRow + 1) * n - 1);
    }
    // Taken before the loop, since erasing shrinks m_shown and would lower the number of spares
    // kept.
    const qsizetype inUse = m_shown.size();
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.key() < first || it.key() > last || !it.value()) {
            retire(it.value(), inUse);
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = first; i <= last; ++i) {
        if (m_shown.contains(i))
            continue;
        QWidget* reused = m_spare.isEmpty() ? nullptr : m_spare.takeLast().data();
        QWidget* view = source->collectionViewItemAt(this, i, reused);
        if (reused && view != reused)
            reused->deleteLater();
        if (view)
            m_shown.insert(i, view);
    }
    for (auto it = m_shown.constBegin(); it != m_shown.constEnd(); ++it) {
        QWidget* view = it.value();
        if (view->parentWidget() != this)
            view->setParent(this);
        // Views that stayed are placed again too, because a new width moves the columns.
        // setParent() hides a widget, so show() has to follow it.
        view->setGeometry(frameForItem(it.key()).toRect());
        view->show();
    }
}

// Moves the event filter from the old parent to the new one. Without a parent m_viewport is null,
// and shownArea() then covers the whole grid.
void KFCollectionView::watchViewport()
{
    QWidget* vp = parentWidget();
    if (vp == m_viewport)
        return;
    if (m_viewport)
        m_viewport->removeEventFilter(this);
    m_viewport = vp;
    if (vp)
        vp->installEventFilter(this);
    fitToViewport();
}

void KFCollectionView::fitToViewport()
{
    if (!m_viewport)
        return;
    const int w = m_viewport->width();
    // The height follows the width through the column count; set the width first.
    if (width() != w)
        resize(w, height());
    // QWIDGETSIZE_MAX is the largest extent Qt gives a widget; the cap also keeps the conversion
    // to int in range.
    const double content = std::min<double>(QWIDGETSIZE_MAX, std::ceil(contentHeight()));
    const int h = std::max(m_viewport->height(), int(content));
    if (size() != QSize(w, h))
        resize(w, h);
}

bool KFCollectionView::eventFilter(QObject* o, QEvent* e)
{
    if (o == m_viewport && e->type() == QEvent::Resize) {
        fitToViewport();
        // A taller viewport can show more rows while the grid keeps its size, so the layout cannot
        // be left to resizeEvent().
        layoutShown();
    }
    return QWidget::eventFilter(o, e);
}

void KFCollectionView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    layoutShown();
}

void KFCollectionView::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Makes up for the layouts skipped while hidden; Qt already counts the widget as visible when
    // this event arrives.
    layoutShown();
}

void KFCollectionView::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    layoutShown();  // the scroll area scrolls by moving the grid
}

void KFCollectionView::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Being placed in a scroll area reparents the grid to the area's viewport, which is how it
    // finds the widget to follow.
    if (e->type() == QEvent::ParentChange)
        watchViewport();
}

void KFCollectionView::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.fillRect(e->rect(), library::grey(25));
}
