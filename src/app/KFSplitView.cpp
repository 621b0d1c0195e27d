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
            m_offset = pick(e->position().toPoint());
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
    QSplitterHandle* h = handle(index + 1);
    if (!h)
        return 0;
    return orientation() == Qt::Horizontal ? h->x() : h->y();
}

void KFSplitView::dragDivider(int index, int position)
{
    if (index < 0 || index + 1 >= count())
        return;
    double lo = constrainMinCoordinate ? constrainMinCoordinate(this, index) : 0;
    double hi = constrainMaxCoordinate ? constrainMaxCoordinate(this, index) : 0;
    if (hi < lo)
        hi = lo;
    const int p = int(std::lround(std::clamp(double(position), lo, hi)));
    moveSplitter(p, index + 1);
}
