#include "KFImportPanel.h"

#include "KFFileManager.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileDialog>
#include <QPushButton>

#include <memory>

namespace KFImportPanel {
namespace {

Runner& runner()
{
    static Runner r;
    return r;
}

// Takes Return and Enter in a field for `enter`.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> enter)
        : QObject(parent)
        , m_enter(std::move(enter))
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_enter();
                return true;
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void()> m_enter;
};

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
    auto* model = dialog.findChild<QFileSystemModel*>();

    // Files chosen in the views that were deleted while the panel stayed open: the views
    // drop their rows, but the user chose them, so they go on to the import, which names
    // them. Choosing anew or changing folders forgets them.
    auto vanished = std::make_shared<QStringList>();
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        if (!view->selectionModel() || !model)
            continue;
        QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, &dialog,
                         [vanished, model](const QItemSelection& selected, const QItemSelection& deselected) {
                             if (!selected.isEmpty())
                                 vanished->clear();
                             for (const QModelIndex& index : deselected.indexes()) {
                                 const QString path = model->filePath(index);
                                 const QFileInfo fi(path);
                                 if (index.column() == 0 && !fi.exists() && !fi.isSymLink() && !vanished->contains(path))
                                     vanished->append(path);
                             }
                         });
    }
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [vanished] { vanished->clear(); });

    // What the panel holds: the rows selected in its views (and those chosen that went),
    // else the typed name when it exists, else (nothing typed) the folder shown.
    QLineEdit* nameEdit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto typedPath = [&dialog, nameEdit] {
        const QString typed = nameEdit ? nameEdit->text().trimmed() : QString();
        return typed.isEmpty() ? QString() : QDir::cleanPath(dialog.directory().absoluteFilePath(typed));
    };
    auto pathsChosen = [&dialog, typedPath, vanished] {
        QStringList paths;
        const QDir dir = dialog.directory();
        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
            if (!view->isVisible() || !view->selectionModel())
                continue;
            // Rows of the folder shown only: a row chosen in the folder left behind is not
            // what the user sees chosen.
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                if (index.parent() != view->rootIndex())
                    continue;
                const QString path = dir.absoluteFilePath(index.data().toString());
                if (!paths.contains(path))
                    paths << path;
            }
        }
        for (const QString& path : std::as_const(*vanished))
            if (!paths.contains(path))
                paths << path;
        if (!paths.isEmpty())
            return paths;
        const QString typed = typedPath();
        if (typed.isEmpty())
            return QStringList{dir.absolutePath()};
        return QFileInfo::exists(typed) ? QStringList{typed} : QStringList();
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
                // Return in the name field opens a typed folder, as in any file dialog, and
                // answers as Open does for anything else: a folder is imported only by
                // choosing it. (The dialog's own answer takes folders only, and a chosen
                // folder would come back empty.)
                QObject::disconnect(nameEdit, SIGNAL(returnPressed()), &dialog, nullptr);
                auto enter = [&dialog, nameEdit, open, typedPath, vanished] {
                    const QString typed = typedPath();
                    if (!typed.isEmpty() && QFileInfo(typed).isDir()) {
                        dialog.setDirectory(typed);
                        // Nothing is chosen in the folder just opened.
                        for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>())
                            if (view->selectionModel())
                                view->selectionModel()->clear();
                        vanished->clear();
                        nameEdit->clear();
                        if (QCompleter* completer = nameEdit->completer())
                            completer->popup()->hide();
                    } else if (open->isEnabled()) {
                        open->click();
                    }
                };
                // The key stops here: passed on, it would reach the dialog's default button.
                nameEdit->installEventFilter(new EnterFilter(nameEdit, enter));
                // Return while the completer's list is up reaches the field past any filter.
                QObject::connect(nameEdit, &QLineEdit::returnPressed, open, enter);
            }
            for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
                if (view->selectionModel())
                    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, open, follow);
            }
            QObject::connect(&dialog, &QFileDialog::directoryEntered, open, follow);
            if (model)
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
