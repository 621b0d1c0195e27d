/*
 * Asks the user for files to open or a path to save to, and remembers the last folder separately
 * for each suffix. A dialog starts in startFolder(); a chosen save path gets its suffix, and then
 * rememberFolder() stores its folder for the next time. A runner that has been set takes the place
 * of the dialog, while the suffix and folder steps still apply. An empty list or path means that
 * nothing was chosen.
 */
#include "KFFilePanels.h"
#include "SystemFolders.h"

#include "Dispatch.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace KFFilePanels {
namespace {
// Returned by reference so that setOpenRunner() can assign to it; it is empty until then, which
// selects the real dialog.
OpenRunner& openRunner()
{
    static OpenRunner r;
    return r;
}
SaveRunner& saveRunner()
{
    static SaveRunner r;
    return r;
}

QString filterFor(const QString& suffix)
{
    if (suffix == QLatin1String("pve"))
        return QStringLiteral("Reelwright 项目 (*.pve)");
    // For "mp4" this gives "MP4 (*.mp4)".
    return QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix);
}

// Lower case makes "PVE" and "pve" share the entry "lastFolder/pve".
QString folderKey(const QString& suffix)
{
    return QStringLiteral("lastFolder/") + suffix.toLower();
}

QFileDialog* makeSaveDialog(QWidget* parent, const QString& name, const QString& suffix,
                            const QString& title = QString())
{
    auto* d = new QFileDialog(parent, title, startFolder(suffix));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setNameFilter(filterFor(suffix));
    d->setDefaultSuffix(suffix);
    d->selectFile(name);
    d->setAttribute(Qt::WA_DeleteOnClose);
    return d;
}
} // namespace

// Tries the remembered folder, then the videos folder, then home. The remembered one is checked
// again because it may have been removed since it was stored.
QString startFolder(const QString& suffix)
{
    const QString last = UserDefaults::standard().stringForKey(folderKey(suffix));
    if (!last.isEmpty() && QFileInfo(last).isDir() && !isSystemFolder(last))
        return last;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

// A cancelled panel arrives here as an empty path and leaves the stored folder as it was.
void rememberFolder(const QString& suffix, const QString& path)
{
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir() && !isSystemFolder(folder))
        UserDefaults::standard().setString(folderKey(suffix), folder);
}

// With "mp4", "clip" becomes "clip.mp4" and "clip.MP4" stays, but "clip.mov" becomes
// "clip.mov.mp4": another extension is kept, not replaced. An empty path stays empty, so a cancel
// is not turned into a file name.
QString withSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty())
        return path;
    const QString dotted = QLatin1Char('.') + suffix;
    return path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}

QStringList runOpenPanel(QWidget* parent)
{
    const QString suffix = QStringLiteral("pve");
    QStringList chosen;
    if (openRunner()) {
        chosen = openRunner()(parent);
    } else {
        QFileDialog d(parent, QString(), startFolder(suffix));
        d.setAcceptMode(QFileDialog::AcceptOpen);
        d.setFileMode(QFileDialog::ExistingFiles);
        d.setNameFilter(filterFor(suffix));
        d.setOption(QFileDialog::ReadOnly, true);  // no folder creation here
        if (d.exec() == QDialog::Accepted)
            chosen = d.selectedFiles();
    }
    // Several files can be chosen; the folder of the first stands for them all.
    if (!chosen.isEmpty())
        rememberFolder(suffix, chosen.constFirst());
    return chosen;
}

QString runSavePanel(QWidget* parent, const QString& name, const QString& suffix, const QString& title)
{
    QString out;
    if (saveRunner()) {
        out = withSuffix(saveRunner()(parent, name, suffix), suffix);
    } else {
        QFileDialog* d = makeSaveDialog(parent, name, suffix, title);
        // With this attribute on, exec() would delete the dialog before its files could be read
        // below.
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        if (d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty())
            out = withSuffix(d->selectedFiles().constFirst(), suffix);
        delete d;
    }
    rememberFolder(suffix, out);
    return out;
}

// The answer comes through `done`, which must be callable; it gets an empty path on cancel.
void beginSaveSheet(QWidget* window, const QString& name, const QString& suffix,
                    std::function<void(const QString&)> done)
{
    if (saveRunner()) {
        // The runner is queued rather than called here, so its answer arrives later, as that of a
        // real sheet does.
        dispatch::mainAsync([window, name, suffix, done] {
            const QString path = withSuffix(saveRunner()(window, name, suffix), suffix);
            rememberFolder(suffix, path);
            done(path);
        }, window);
        return;
    }
    QFileDialog* d = makeSaveDialog(window, name, suffix);
    d->setWindowModality(Qt::WindowModal);
    QObject::connect(d, &QFileDialog::finished, d, [d, suffix, done](int result) {
        QString path;
        if (result == QDialog::Accepted && !d->selectedFiles().isEmpty())
            path = withSuffix(d->selectedFiles().constFirst(), suffix);
        rememberFolder(suffix, path);
        done(path);
    });
    // open() returns at once; the dialog later deletes itself on closing, through the attribute
    // set in makeSaveDialog().
    d->open();
}

// Passing an empty runner brings the real dialog back.
void setOpenRunner(OpenRunner r)
{
    openRunner() = std::move(r);
}

void setSaveRunner(SaveRunner r)
{
    saveRunner() = std::move(r);
}

} // namespace KFFilePanels
