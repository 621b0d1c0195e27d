/*
 * Watches the mouse while a text field is edited and ends the editing on a press elsewhere, or on
 * a key. The field lends a monitor slot: installing fills it, and the ending paths empty it and
 * delete the monitor. The report callback may destroy the field, so a QPointer is checked before
 * the field is used again.
 */
#include "OutsideClick.h"

#include "KFStepper.h"
#include "KFTextField.h"
#include "LocalMouseMonitor.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace kf {

// Half-open on the right and bottom: with left 100 and width 50, x = 149.9 is inside and x = 150
// is not.
static bool containsPoint(const QRectF& r, const QPointF& p)
{
    return p.x() >= r.left() && p.y() >= r.top() && p.x() < r.right() && p.y() < r.bottom();
}

static QRectF globalRect(const QWidget* w)
{
    return QRectF(QPointF(w->mapToGlobal(QPoint(0, 0))), QSizeF(w->size()));
}

void addOutsideClickMonitor(QWidget* field, LocalMouseMonitor*& monitorSlot,
                            std::function<void(QMouseEvent*)> report)
{
    if (monitorSlot)
        return;
    QPointer<QWidget> guard(field);
    // The slot's address outlives this call, so the slot must exist as long as the field does; a
    // member of the field fits, since guard is tested before the slot is read.
    LocalMouseMonitor** slot = &monitorSlot;
    monitorSlot = new LocalMouseMonitor(field, [guard, slot, report](QMouseEvent* e, bool beforeDispatch) {
        if (!guard)
            return;
        QWidget* f = guard.data();
        const QPointF loc = e->globalPosition();
        // Steppers beside the field: the last one found counts.
        QRectF stepper;
        bool found = false;
        if (QWidget* parent = f->parentWidget()) {
            for (QObject* o : parent->children()) {
                if (auto* s = qobject_cast<KFStepper*>(o)) {
                    stepper = globalRect(s);
                    found = true;
                }
            }
        }
        if (found && stepper.width() > 0 && containsPoint(stepper, loc))
            return;
        if (containsPoint(globalRect(f), loc))
            return;

        if (report)
            report(e);
        if (!guard)
            return;
        // With no active window, the field's own window supplies the focus widget.
        QWidget* win = QApplication::activeWindow();
        if (!win)
            win = f->window();
        if (QWidget* focus = win->focusWidget()) {
            // A press sent straight to a widget arrives after Qt gave that widget the
            // focus; the editing it starts there is the press's own doing and stays.
            const bool focusFromThisPress = !beforeDispatch && focus != f && !f->isAncestorOf(focus)
                                            && containsPoint(globalRect(focus), loc);
            if (!focusFromThisPress)
                focus->clearFocus();
        }
        // Clearing the focus can run handlers that destroy the field or empty the slot, so both
        // are tested again.
        if (guard && *slot) {
            LocalMouseMonitor* m = *slot;
            *slot = nullptr;
            // Safe inside its own handler: the monitor runs a copy of it.
            delete m;
        }
    });
}

static void removeMonitor(LocalMouseMonitor*& monitorSlot)
{
    LocalMouseMonitor* m = monitorSlot;
    monitorSlot = nullptr;
    delete m;
}

void commitAsOutsideClick(KFTextFieldBase* field, LocalMouseMonitor*& monitorSlot,
                          const std::function<void(QMouseEvent*)>& report)
{
    if (!field->isEditing())
        return;
    QPointer<KFTextFieldBase> guard(field);
    // Removed before the report, so a report that installs a new monitor finds the slot empty and
    // keeps its own.
    removeMonitor(monitorSlot);
    if (report)
        report(nullptr);
    // The qualified call skips virtual dispatch; an override that leads here, such as
    // RDTextField's, would otherwise recurse.
    if (guard)
        field->KFTextFieldBase::commitEditing();
}

void reportOnTab(KFTextFieldBase* field, LocalMouseMonitor*& monitorSlot,
                 const std::function<void(QMouseEvent*)>& report)
{
    if (!field->isEditing())
        return;
    removeMonitor(monitorSlot);
    if (report)
        report(nullptr);
}

void abandonWithoutReport(KFTextFieldBase* field, LocalMouseMonitor*& monitorSlot)
{
    removeMonitor(monitorSlot);
    field->KFTextFieldBase::abandonEditing();
}

} // namespace kf
