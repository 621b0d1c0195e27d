#include "KFImportPanel.h"

#include "KFFileManager.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QFileDialog>
#include <QPushButton>

namespace KFImportPanel {
namespace {

Runner& runner()
{
    static Runner r;
    return r;
}

// Qt's own file dialog, set up so that files and folders can be chosen together: the
// views allow several rows, and Open takes what is selected in them.
QStringList runDialog(QWidget* parent)
{
    QStringList chosen;
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, false);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList patterns;
    for (const QString& ext : QString::fromLatin1(KFImportFileTypes).split(QLatin1Char(','), Qt::SkipEmptyParts))
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    dialog.setNameFilter(QStringLiteral("媒体文件 (%1)").arg(patterns.join(QLatin1Char(' '))));
    dialog.setWindowTitle(QString());
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);

    // What the panel holds: the rows selected in its views, else the typed name when it
    // exists, else (nothing typed) the folder shown.
    QLineEdit* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto pathsChosen = [&dialog, nameEdit] {
        QStringList paths;
        const QDir dir = dialog.directory();
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->selectionModel())
                continue;
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const QString path = dir.absoluteFilePath(index.data().toString());
                if (!paths.contains(path) && QFileInfo::exists(path))
                    paths << path;
            }
        }
        if (!paths.isEmpty())
            return paths;
        const QString typed = nameEdit ? nameEdit->text().trimmed() : QString();
        if (typed.isEmpty())
            return QStringList{dir.absolutePath()};
        const QString path = QDir::cleanPath(dir.absoluteFilePath(typed));
        return QFileInfo::exists(path) ? QStringList{path} : QStringList();
    };
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* open = box->button(QDialogButtonBox::Open)) {
            open->disconnect();
            QObject::connect(open, &QPushButton::clicked, &dialog, [&dialog, &chosen, pathsChosen] {
                chosen = pathsChosen();
                if (!chosen.isEmpty())
                    static_cast<QDialog&>(dialog).done(QDialog::Accepted);
            });
            // In folder mode the dialog itself enables Open for folders only; files are
            // chosen too, so Open follows what the panel holds. These connections come
            // after the dialog's own, so they have the last word.
            auto follow = [open, pathsChosen] { open->setEnabled(!pathsChosen().isEmpty()); };
            if (nameEdit) {
                QObject::connect(nameEdit, &QLineEdit::textChanged, open, follow);
                // Return in the name field answers as Open does (the dialog's own answer
                // takes folders only, and a chosen folder would come back empty).
                QObject::disconnect(nameEdit, SIGNAL(returnPressed()), &dialog, nullptr);
                QObject::connect(nameEdit, &QLineEdit::returnPressed, open, [open] {
                    if (open->isEnabled())
                        open->click();
                });
            }
            for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
                if (view->selectionModel())
                    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, open, follow);
            }
            QObject::connect(&dialog, &QFileDialog::directoryEntered, open, follow);
            if (auto* model = dialog.findChild<QFileSystemModel*>())
                QObject::connect(model, &QFileSystemModel::directoryLoaded, open, follow, Qt::QueuedConnection);
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return chosen;
}

} // namespace

QStringList run(QWidget* parent)
{
    if (runner())
        return runner()(parent);
    return runDialog(parent);
}

void setRunner(Runner r)
{
    runner() = std::move(r);
}

} // namespace KFImportPanel
