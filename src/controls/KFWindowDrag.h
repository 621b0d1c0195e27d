#pragma once
// Lets a window be moved by dragging its background: presses that reach the
// watched widget itself (not a child control) move the window.

#include <QObject>
#include <QPoint>

class QWidget;

class KFWindowDrag : public QObject {
public:
    // Watches `background`; the filter is owned by it (deleting the returned
    // filter stops the dragging).
    static KFWindowDrag* install(QWidget* background);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    using QObject::QObject;
    QPoint m_offset;
    bool m_dragging = false;
};
