#include "KFImportPanel.h"

#include "KFFileManager.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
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

    QStringList chosen;
    if (auto* box = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* open = box->button(QDialogButtonBox::Open)) {
            open->disconnect();
            QObject::connect(open, &QPushButton::clicked, &dialog, [&dialog, &chosen] {
                const QDir dir = dialog.directory();
                for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
                    if (!view->isVisible() || !view->selectionModel())
                        continue;
                    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                        const QString path = dir.absoluteFilePath(index.data().toString());
                        if (!chosen.contains(path))
                            chosen << path;
                    }
                }
                if (chosen.isEmpty())
                    chosen = dialog.selectedFiles();
                static_cast<QDialog&>(dialog).done(QDialog::Accepted);
            });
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
