#pragma once
// An application-wide watch on left and right mouse presses, run before the press
// reaches the widget under the pointer (the press is never consumed). Installed by
// a field when it starts editing, removed at the first press outside it.
// One physical press is reported once, however far Qt propagates it. Presses in
// pop-up menus are not reported.

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

class QMouseEvent;

class LocalMouseMonitor : public QObject {
    Q_OBJECT
public:
    // beforeDispatch is true when the press is seen on its way into a window, before
    // Qt moves the keyboard focus for it; false when it is seen at a widget (a press
    // sent straight to a widget, as some tests do, arrives after the focus moved).
    using Handler = std::function<void(QMouseEvent*, bool beforeDispatch)>;
    // The monitor is a child of owner: it goes away with it.
    LocalMouseMonitor(QObject* owner, Handler handler);
    ~LocalMouseMonitor() override;

    // Number of monitors installed in the application now.
    static int installedCount();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct PressKey;
    Handler m_handler;
    bool m_hasLast = false;
    std::unique_ptr<PressKey> m_last;
    static int s_count;
};
