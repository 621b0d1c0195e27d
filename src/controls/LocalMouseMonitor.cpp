#include "LocalMouseMonitor.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

int LocalMouseMonitor::s_count = 0;

// Qt hands a press that a widget ignores on to its parents as copies with the same
// time and place; those are one press.
struct LocalMouseMonitor::PressKey {
    quint64 timestamp = 0;
    QPointF global;
    int button = 0;
    int type = 0;
    bool operator==(const PressKey& o) const
    {
        return timestamp == o.timestamp && global == o.global && button == o.button && type == o.type;
    }
};

LocalMouseMonitor::LocalMouseMonitor(QObject* owner, Handler handler)
    : QObject(owner)
    , m_handler(std::move(handler))
    , m_last(std::make_unique<PressKey>())
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    ++s_count;
}

LocalMouseMonitor::~LocalMouseMonitor()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    --s_count;
}

int LocalMouseMonitor::installedCount()
{
    return s_count;
}

bool LocalMouseMonitor::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
        return false;
    // A real press is seen first at its window, then at the widget; a press sent
    // straight to a widget only there.
    const bool beforeDispatch = watched->isWindowType();
    if (!beforeDispatch && !watched->isWidgetType())
        return false;
    // Menus track their own presses; a choice in one is no click in the window.
    if (beforeDispatch) {
        if (static_cast<QWindow*>(watched)->type() == Qt::Popup)
            return false;
    } else if (static_cast<QWidget*>(watched)->window()->windowType() == Qt::Popup) {
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() != Qt::LeftButton && me->button() != Qt::RightButton)
        return false;
    // Per monitor: ignore the copies Qt makes while propagating one press.
    const PressKey key{me->timestamp(), me->globalPosition(), int(me->button()), int(e->type())};
    if (m_hasLast && *m_last == key)
        return false;
    m_hasLast = true;
    *m_last = key;
    if (m_handler) {
        // The handler may delete this monitor.
        Handler h = m_handler;
        h(me, beforeDispatch);
    }
    return false;
}
