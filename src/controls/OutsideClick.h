#pragma once
// The outside-click test shared by KFLabel and RDTextField: run for every left or
// right press while a field's monitor is installed. A press on a KFStepper that
// shares the field's parent, or inside the field, leaves the editing alone.
// Otherwise the field's report runs, the active window's focus is cleared (which
// ends any editing there) and the monitor is removed. Return in the field ends
// its editing with the same report; Esc ends it without one.

#include <functional>

class KFTextFieldBase;
class QMouseEvent;
class QWidget;
class LocalMouseMonitor;

namespace kf {

// Installs the monitor for field (if monitorSlot is empty) and stores it there.
void addOutsideClickMonitor(QWidget* field, LocalMouseMonitor*& monitorSlot,
                            std::function<void(QMouseEvent*)> report);

// Return in the field: the report runs (with no press), the monitor goes and
// the editing ends with the typed text, as for a click outside.
void commitAsOutsideClick(KFTextFieldBase* field, LocalMouseMonitor*& monitorSlot,
                          const std::function<void(QMouseEvent*)>& report);
// Tab or Back-tab out of the field: the monitor goes and the report runs (with
// no press) while the typed text is still the editor's; the caller then ends
// the editing as its base does.
void reportOnTab(KFTextFieldBase* field, LocalMouseMonitor*& monitorSlot,
                 const std::function<void(QMouseEvent*)>& report);
// Esc in the field: the monitor goes unreported and the typing is dropped.
void abandonWithoutReport(KFTextFieldBase* field, LocalMouseMonitor*& monitorSlot);

} // namespace kf
