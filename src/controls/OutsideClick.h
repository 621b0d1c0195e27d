#pragma once
// The outside-click test shared by KFLabel and RDTextField: run for every left or
// right press while a field's monitor is installed. A press on a KFStepper that
// shares the field's parent, or inside the field, leaves the editing alone.
// Otherwise the field's report runs, the active window's focus is cleared (which
// ends any editing there) and the monitor is removed. Return in the field ends
// its editing with the same report; Esc ends it without one.

#include <functional>

class QMouseEvent;
class QWidget;
class LocalMouseMonitor;

namespace kf {

// Installs the monitor for field (if monitorSlot is empty) and stores it there.
void addOutsideClickMonitor(QWidget* field, LocalMouseMonitor*& monitorSlot,
                            std::function<void(QMouseEvent*)> report);

// Removes the field's monitor, if one is installed.
void removeOutsideClickMonitor(LocalMouseMonitor*& monitorSlot);

// Return in the field: the report runs (with no press) and the monitor goes,
// as for a click outside; the caller then ends the editing.
void commitAsOutsideClick(LocalMouseMonitor*& monitorSlot, const std::function<void(QMouseEvent*)>& report);

} // namespace kf
