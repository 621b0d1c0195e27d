#pragma once
// The import panel of the media bin: files and folders chosen together, limited to the
// importable types. The runner can be replaced (tests answer for the user).
#include <QStringList>

#include <functional>

class QWidget;

namespace KFImportPanel {

// Runs the panel modally; the chosen paths in the panel's order, empty when cancelled.
QStringList run(QWidget* parent);

using Runner = std::function<QStringList(QWidget* parent)>;
// Replaces the panel (an empty runner restores it).
void setRunner(Runner runner);

} // namespace KFImportPanel
