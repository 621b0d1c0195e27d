#pragma once
// The shared colour panel: one non-modal colour dialog for the whole program
// (non-native, alpha shown, no buttons), brought to the front by whichever
// view wants a colour. Only the last view that showed it hears its changes.
#include <QColor>
#include <QPointer>

#include <functional>

class QColorDialog;
class QObject;

namespace KFColorPanel {

// The dialog, made on first use.
QColorDialog* sharedPanel();
// Shows the panel at `color` and sends each colour the user picks to `action`
// while `target` lives and no other view has taken the panel since.
void show(QObject* target, const QColor& color, std::function<void(const QColor&)> action);
// Hides the panel when it is open.
void hide();

} // namespace KFColorPanel
