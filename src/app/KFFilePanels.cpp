#include "KFFilePanels.h"

#include "Dispatch.h"

#include <QFileDialog>
#include <QPointer>

namespace KFFilePanels {
namespace {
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
    return QStringLiteral("%1 (*.%2)").arg(suffix.toUpper(), suffix);
}

QFileDialog* makeSaveDialog(QWidget* parent, const QString& name, const QString& suffix)
{
    auto* d = new QFileDialog(parent);
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setNameFilter(filterFor(suffix));
    d->setDefaultSuffix(suffix);
    d->selectFile(name);
    d->setAttribute(Qt::WA_DeleteOnClose);
    return d;
}
} // namespace

QString withSuffix(const QString& path, const QString& suffix)
{
    if (path.isEmpty())
        return path;
    const QString dotted = QLatin1Char('.') + suffix;
    return path.endsWith(dotted, Qt::CaseInsensitive) ? path : path + dotted;
}

QStringList runOpenPanel(QWidget* parent)
{
    if (openRunner())
        return openRunner()(parent);
    QFileDialog d(parent);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFiles);
    d.setNameFilter(filterFor(QStringLiteral("pve")));
    d.setOption(QFileDialog::ReadOnly, true);  // no folder creation here
    if (d.exec() != QDialog::Accepted)
        return {};
    return d.selectedFiles();
}

QString runSavePanel(QWidget* parent, const QString& name, const QString& suffix)
{
    if (saveRunner())
        return withSuffix(saveRunner()(parent, name, suffix), suffix);
    QFileDialog* d = makeSaveDialog(parent, name, suffix);
    d->setAttribute(Qt::WA_DeleteOnClose, false);
    QString out;
    if (d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty())
        out = withSuffix(d->selectedFiles().constFirst(), suffix);
    delete d;
    return out;
}

void beginSaveSheet(QWidget* window, const QString& name, const QString& suffix,
                    std::function<void(const QString&)> done)
{
    if (saveRunner()) {
        dispatch::mainAsync([window, name, suffix, done] {
            done(withSuffix(saveRunner()(window, name, suffix), suffix));
        }, window);
        return;
    }
    QFileDialog* d = makeSaveDialog(window, name, suffix);
    d->setWindowModality(Qt::WindowModal);
    QObject::connect(d, &QFileDialog::finished, d, [d, suffix, done](int result) {
        QString path;
        if (result == QDialog::Accepted && !d->selectedFiles().isEmpty())
            path = withSuffix(d->selectedFiles().constFirst(), suffix);
        done(path);
    });
    d->open();
}

void setOpenRunner(OpenRunner r)
{
    openRunner() = std::move(r);
}

void setSaveRunner(SaveRunner r)
{
    saveRunner() = std::move(r);
}

} // namespace KFFilePanels
