/*
 * Moves a window with the mouse: a left press stores the pointer's distance from the window
 * frame's corner, and moves with the button held keep that distance.
 */
#include "KFWindowDrag.h"

#include <QMouseEvent>
#include <QWidget>

KFWindowDrag* KFWindowDrag::install(QWidget* background)
{
    auto* drag = new KFWindowDrag(background);
    background->installEventFilter(drag);
    return drag;
}

bool KFWindowDrag::eventFilter(QObject* watched, QEvent* e)
{
    auto* w = static_cast<QWidget*>(watched);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::LeftButton) {
            m_dragging = true;
            // With the frame at (400, 250), a press at (500, 300) stores (100, 50); moving to
            // (520, 310) then puts the frame at (420, 260).
            m_offset = me->globalPosition().toPoint() - w->window()->frameGeometry().topLeft();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(e);
        if (m_dragging && (me->buttons() & Qt::LeftButton))
            w->window()->move(me->globalPosition().toPoint() - m_offset);
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    return false;
}
