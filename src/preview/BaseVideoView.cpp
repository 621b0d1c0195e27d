/*
 * Keeps a fractional frame beside the widget's whole-pixel geometry and swaps the one view its
 * layout stretches. setFrameF() stores the frame before setting the geometry, so that
 * resizeEvent() can tell its rounding from a resize made elsewhere.
 */
#include "BaseVideoView.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {
QRect rounded(const QRectF& r)
{
    // Edges rounded, so that neighbouring areas meet without gap or overlap.
    const int l = int(std::lround(r.left())), t = int(std::lround(r.top()));
    const int rt = int(std::lround(r.right())), b = int(std::lround(r.bottom()));
    // An area from x 10.4 to 20.6 becomes 10 to 21, and a neighbour starting at 20.6 starts at 21.
    return QRect(l, t, std::max(0, rt - l), std::max(0, b - t));
}
} // namespace

BaseVideoView::BaseVideoView(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setAttribute(Qt::WA_NoSystemBackground);
    m_frame = QRectF(geometry());
}

void BaseVideoView::setFrameF(const QRectF& frame)
{
    m_frame = frame;
    setGeometry(rounded(frame));
}

void BaseVideoView::hostView(QWidget* view)
{
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == view)
            continue;
        m_layout->removeWidget(child);
        child->hide();
        // Detached, not deleted: without a parent, the view is no longer destroyed with this
        // holder.
        child->setParent(nullptr);
    }
    if (!view)
        return;
    if (m_layout->indexOf(view) < 0)
        m_layout->addWidget(view);
    view->show();
}

QWidget* BaseVideoView::hostedView() const
{
    QLayoutItem* item = m_layout->count() > 0 ? m_layout->itemAt(0) : nullptr;
    return item ? item->widget() : nullptr;
}

void BaseVideoView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // A frame from 0.4 to 10.6 is 10.2 wide against 11 pixels; that 0.8 is rounding and the
    // fractions stay. A difference of a full pixel is taken as a resize from elsewhere.
    if (std::abs(m_frame.width() - width()) >= 1 || std::abs(m_frame.height() - height()) >= 1)
        m_frame = QRectF(geometry());
}

void BaseVideoView::mousePressEvent(QMouseEvent* e)
{
    e->ignore();  // the canvas behind handles presses
}

void BaseVideoView::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->ignore();
}

void BaseVideoView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();  // drags over the picture do nothing
}
