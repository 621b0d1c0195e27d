#pragma once
// Real pointer events for widget tests: presses, releases and moves go in through
// the widget's window, as the platform delivers them (focus, enter and leave
// included), on the offscreen platform.

#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollArea>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <memory>

namespace wt {

// Acts once on the first widget of type T that `find` answers (the active modal
// window, the open popup) while the returned timer runs: how a test answers a
// dialog or a menu that runs its own event loop.
template <class T>
std::unique_ptr<QTimer> whenShown(QWidget* (*find)(), std::function<void(T*)> act)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(20);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, find, act] {
        if (auto* w = qobject_cast<T*>(find())) {
            t->stop();
            act(w);
        }
    });
    t->start();
    return timer;
}

inline bool showActive(QWidget& w)
{
    w.show();
    w.activateWindow();
    QApplication::setActiveWindow(&w);
    return QTest::qWaitForWindowExposed(&w) && QTest::qWaitForWindowActive(&w);
}

inline QPoint inWindow(QWidget* target, QPoint local)
{
    return target->mapTo(target->window(), local);
}

inline void moveTo(QWidget* target, QPoint local)
{
    QTest::mouseMove(target->window()->windowHandle(), inWindow(target, local));
    QApplication::processEvents();
}

inline void press(QWidget* target, QPoint local, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mousePress(target->window()->windowHandle(), b, {}, inWindow(target, local));
    QApplication::processEvents();
}

inline void release(QWidget* target, QPoint local, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseRelease(target->window()->windowHandle(), b, {}, inWindow(target, local));
    QApplication::processEvents();
}

inline void click(QWidget* target, QPoint local, Qt::MouseButton b = Qt::LeftButton)
{
    press(target, local, b);
    release(target, local, b);
}

// A turn of the wheel (120 a notch) over `local` of target, sent to the widget
// under the pointer and passed up its parents as the platform's are.
inline void wheel(QWidget* target, QPoint local, int angleDelta, Qt::KeyboardModifiers mods = {})
{
    QWidget* under = target->childAt(local);
    QWidget* to = under ? under : target;
    const QPointF at = to->mapFrom(target, QPointF(local));
    QWheelEvent e(at, to->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton, mods, Qt::NoScrollPhase,
                  false);
    // Only the platform's wheel events go up to the parents (sendEvent would
    // mark it as the application's own).
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(to, &e);
    QApplication::processEvents();
}

// A double click as the platform delivers it: press, release, a second press that
// arrives as a double click, release.
inline void doubleClick(QWidget* target, QPoint local, Qt::MouseButton b = Qt::LeftButton)
{
    QTest::mouseDClick(target->window()->windowHandle(), b, {}, inWindow(target, local));
    QApplication::processEvents();
}

inline void click(QWidget* target, Qt::MouseButton b = Qt::LeftButton)
{
    click(target, target->rect().center(), b);
}

inline QColor pixel(QWidget* w, int x, int y)
{
    return w->grab().toImage().pixelColor(x, y);
}

// The widget scrolled into sight inside the scroll area that holds it.
inline void bringIntoSight(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            area->ensureWidgetVisible(w, 10, 10);
            break;
        }
    QApplication::processEvents();
}

// Typed into `w`: keys for plain letters, and what an input method commits for
// the others (as Chinese is typed).
inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClicks(w, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(w, &commit);
        }
    }
}

} // namespace wt
