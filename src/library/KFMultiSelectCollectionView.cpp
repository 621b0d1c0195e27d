/*
 * Turns a left-button drag over the grid into a rectangle and the indexes of the items inside it.
 * A press fixes the anchor and shows the band; a move recomputes the frame from that anchor, maps
 * two of its corners to indexes and reports the items between them; the release removes the band.
 * The handlers share the anchor, the frame and the pressed flag, so moves count only between a
 * press and its release.
 */
#include "KFMultiSelectCollectionView.h"

#include "LibraryResources.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// The band: a 2-point yellow outline.
class BandView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QPen pen(QColor(255, 255, 0));
        pen.setWidthF(2);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so insetting by 1 keeps the whole 2-wide stroke inside
        // the widget instead of clipping its outer half.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};
} // namespace

KFMultiSelectCollectionView::KFMultiSelectCollectionView(QWidget* parent)
    : KFCollectionView(parent)
{
}

KFMultiSelectCollectionViewDelegagte* KFMultiSelectCollectionView::delegate() const
{
    return library::answering<KFMultiSelectCollectionViewDelegagte>(m_delegate);
}

void KFMultiSelectCollectionView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_pressed = true;
    m_eventLocation = e->position();
    if (!m_dragView) {
        m_dragView = new BandView(this);
        // The band lies under the pointer; letting mouse events through keeps it from taking them
        // from the grid.
        m_dragView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    m_bandFrame = QRectF(m_eventLocation, QSizeF(0, 0));
    m_dragView->setGeometry(QRect(m_eventLocation.toPoint(), QSize(0, 0)));
    m_dragView->raise();
    m_dragView->show();
    if (auto* d = delegate())
        d->multiSelectCollectionViewMouseDown(this);
    e->accept();
}

void KFMultiSelectCollectionView::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_pressed || !(e->buttons() & Qt::LeftButton))
        return;
    const QRectF frame = drawSelectionFrameAtLocation(e->position());
    selectedItemsBySelectionFrame(frame);
}

void KFMultiSelectCollectionView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    // Removed before the delegate hears of the release, so dragView() is already null during that
    // call.
    delete m_dragView;
    m_dragView = nullptr;
    if (auto* d = delegate())
        d->multiSelectCollectionViewMouseUp(this);
}

QRectF KFMultiSelectCollectionView::drawSelectionFrameAtLocation(const QPointF& p)
{
    const QPointF s = m_eventLocation;
    double dx = p.x() - s.x();
    double dy = p.y() - s.y();
    const double W = clippedRect().width();
    const double H = clippedRect().height();
    QRectF frame = m_bandFrame;
    // Each case limits the offset to the grid's edges and keeps the size from going negative: a
    // press at x 30 dragged to x -20 gives dx -50, raised to -30, hence left 0 and width 30.
    if (dx < 0 && dy < 0) {
        dx = std::max(dx, -s.x());
        dy = std::max(dy, -s.y());
        frame = QRectF(s.x() + dx, s.y() + dy, -dx, -dy);
    } else if (dx < 0 && dy >= 0) {
        dx = std::max(dx, -s.x());
        dy = std::min(dy, H - s.y());
        frame = QRectF(s.x() + dx, s.y(), -dx, dy);
    } else if (dy < 0 && dx >= 0) {
        dx = std::min(dx, W - s.x());
        dy = std::max(dy, -s.y());
        frame = QRectF(s.x(), s.y() + dy, dx, -dy);
    } else if (dx > 0 && dy > 0) {
        dx = std::min(dx, W - s.x());
        dy = std::min(dy, H - s.y());
        frame = QRectF(s.x(), s.y(), dx, dy);
    }
    m_bandFrame = frame;
    if (m_dragView) {
        m_dragView->setGeometry(frame.toRect());
        m_dragView->raise();
    }
    return frame;
}

int64_t KFMultiSelectCollectionView::findIndexForItemAtLocation(const QPointF& p, int direction) const
{
    const KFFlowLayout l = flowLayout();
    const int64_t n = columns();
    const double w = l.itemSize.width();
    const double h = l.itemSize.height();
    const double L = l.minimumLineSpacing;
    const double g = horizontalGap();  // 0 for a single column
    int64_t col = std::min<int64_t>(n, int64_t(std::floor(std::max(0.0, p.x() - l.sectionInset.left()) / (w + g))));
    int64_t row = int64_t(std::floor(std::max(0.0, p.y() - l.sectionInset.top()) / (h + L)));
    // With inset 10, width 100 and gap 20, x 115 falls in column 0's stride (105 / 120), but that
    // tile ends at 110, so directions 1 and 3 step to column 1 while 0 and 2 stay.
    if (direction == 3 || direction == 1) {
        if (l.sectionInset.left() + (col + 1) * (w + g) - g < p.x())
            col += 1;
    }
    if (direction == 3 || direction == 2) {
        if (l.sectionInset.top() + (row + 1) * (h + L) - L < p.y())
            row += 1;
    }
    return n * row + col;
}

QList<int> KFMultiSelectCollectionView::selectedItemsBySelectionFrame(const QRectF& frame)
{
    QList<int> result;
    if (frame.width() == 0)
        return result;
    const int64_t n = columns();
    // The top-left corner moves past a gap and the bottom-right one does not, so a tile the frame
    // reaches only by its gap is left out.
    const int64_t a = findIndexForItemAtLocation(frame.topLeft(), 3);
    const int64_t b = findIndexForItemAtLocation(frame.topLeft() + QPointF(frame.width(), frame.height()), 0);
    const int64_t c0 = a % n;
    const int64_t c1 = b % n;
    int64_t row = a / n;
    int64_t c = c0;
    int64_t i = n * row + c0;
    const int64_t count = mNumberOfItems();
    // Walks columns c0 to c1 of one row, then of the next: with 4 columns, a = 1 and b = 6 it
    // yields 1, 2, 5, 6. The count check stops it where the last row runs out of items.
    while (i <= b && i < count) {
        result.append(int(i));
        if (c + 1 > c1) {
            c = c0;
            row += 1;
        } else {
            c += 1;
        }
        i = n * row + c;
    }
    if (!result.isEmpty()) {
        if (auto* d = delegate())
            d->multiSelectCollectionViewMultiSelected(this, result);
    }
    return result;
}
