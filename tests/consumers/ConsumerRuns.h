#pragma once
// The consumers of a saved project, each as a user meets it: the export dialog
// of the running editor (opened with Ctrl+Shift+E, the picture size typed in
// 高级设置, 导出), the same dialog in an editor started afresh on the saved file
// with no panel opened, `reelwright-render` in a process without a display,
// and the preview's picture on the screen.
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class HomeViewController;
class QWidget;

namespace consumers {

// The picture size the consumers render at to be set against the preview: the
// preview's own (whole even numbers, as the encoder takes them), so that the
// preview's picture needs no scaling and what differs is what is drawn, not how an
// edge fell between two pixel grids.
QSize outputSize(QSize preview);
// The export dialog's standard size in the preview's shape: 1280 on the long side.
QSize fullSize(QSize preview);

// Installs the timeline's export command as the editor's start does.
void installExportOpener();

// Exports the running editor's timeline through its export dialog to `path`
// (an mp4) at `size`; answers why it failed, empty when the file was written.
QString exportFromEditor(QWidget* mainWindow, const QString& path, QSize size);

// Starts this program again as an editor that opens `project` and exports it
// through the dialog, no panel opened; the child shares this program's home
// and settings, as a second start of the editor by the same user would.
QString exportFromReopenedEditor(const QString& project, const QString& path, QSize size);
// In that child: the project, output and size it was started for (empty project
// when this run is none).
struct ReopenOrder {
    QString project, output;
    QSize size;
};
ReopenOrder reopenOrder();

// `reelwright-render --size WxH [options] project path` in a fresh process without a display.
QString renderWithCommand(const QString& project, const QString& path, QSize size, const QStringList& options = {});

// What the preview shows at `seconds`: the playhead put there as a click on the
// ruler does, the exact frame waited for, then the preview's view as it is
// painted. Null when no frame came.
QImage previewPicture(HomeViewController* hub, double seconds);

} // namespace consumers
