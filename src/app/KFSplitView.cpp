/*
 * Turns mouse drags on a splitter handle into divider positions and holds them within limits the
 * owner supplies as callbacks. A press notes how far the mouse is from the divider, each move asks
 * the view for a new position, and the view clamps it before moving the splitter. Dividers count
 * from 0, while QSplitter's handle 0 is the hidden one before the first pane, hence the - 1 and +
 * 1 between the two.
 */
#include "KFSplitView.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
class KFSplitHandle : public QSplitterHandle {
public:
    KFSplitHandle(Qt::Orientation o, KFSplitView* parent)
        : QSplitterHandle(o, parent)
        , m_view(parent)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            // Measured from the divider itself (the end of the pane before it).
            const int divider = m_view->dividerPosition(m_view->indexOf(this) - 1) - pick(pos());
            // With the divider at 300 and the handle at 298, a press at 3 inside the handle gives
            // divider 2 and offset 1. A move to 310 then asks for 309, so the divider does not
            // jump to the mouse.
            m_offset = pick(e->position().toPoint()) - divider;
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        const int pos = pick(parentWidget()->mapFromGlobal(e->globalPosition().toPoint())) - m_offset;
        m_view->dragDivider(m_view->indexOf(this) - 1, pos);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_pressed)
            mouseMoveEvent(e);
        m_pressed = false;
    }
    void paintEvent(QPaintEvent*) override {}

private:
    int pick(const QPoint& p) const { return orientation() == Qt::Horizontal ? p.x() : p.y(); }

    KFSplitView* m_view;
    bool m_pressed = false;
    int m_offset = 0;
};
} // namespace

KFSplitView::KFSplitView(Qt::Orientation o, QWidget* parent)
    : QSplitter(o, parent)
{
    setChildrenCollapsible(false);
    setOpaqueResize(true);
    setHandleWidth(2);
}

QSplitterHandle* KFSplitView::createHandle()
{
    return new KFSplitHandle(orientation(), this);
}

int KFSplitView::dividerPosition(int index) const
{
    // The end of the pane before the divider (a thin handle's grab area
    // reaches over the panes, so the handle's own frame is not the place).
    QWidget* pane = widget(index);
    if (!pane || index + 1 >= count())
        return 0;
    const QRect g = pane->geometry();
    return orientation() == Qt::Horizontal ? g.x() + g.width() : g.y() + g.height();
}

void KFSplitView::dragDivider(int index, int position)
{
    if (index < 0 || index + 1 >= count())
        return;
    double lo = constrainMinCoordinate ? constrainMinCoordinate(this, index) : 0;
    double hi = constrainMaxCoordinate ? constrainMaxCoordinate(this, index) : 0;
    // std::clamp needs lo <= hi; when the limits cross, the minimum wins.
    if (hi < lo)
        hi = lo;
    const int p = int(std::lround(std::clamp(double(position), lo, hi)));
    moveSplitter(p, index + 1);
}
