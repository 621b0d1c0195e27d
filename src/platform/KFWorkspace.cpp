#include "KFWorkspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace KFWorkspace {
namespace {
// A file URL with every character that could end a quoted or listed
// argument percent-encoded.
QString fileUri(const QString& path)
{
    QString uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    uri.replace(QLatin1Char('\''), QLatin1String("%27"));
    uri.replace(QLatin1Char(','), QLatin1String("%2C"));
    uri.replace(QLatin1Char('"'), QLatin1String("%22"));
    uri.replace(QLatin1Char('\\'), QLatin1String("%5C"));
    return uri;
}

void openFolder(const QString& filePath)
{
    const QFileInfo fi(filePath);
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void tryNext(std::shared_ptr<std::vector<Command>> cmds, size_t index, QString filePath,
             std::function<void(bool)> done)
{
    if (index >= cmds->size()) {
        openFolder(filePath);
        if (done)
            done(false);
        return;
    }
    auto* proc = new QProcess;
    proc->setProgram((*cmds)[index].program);
    proc->setArguments((*cmds)[index].arguments);
    proc->setProcessChannelMode(QProcess::MergedChannels);
    auto finish = [proc, cmds, index, filePath, done](bool ok) {
        proc->deleteLater();
        if (ok) {
            if (done)
                done(true);
        } else {
            tryNext(cmds, index + 1, filePath, done);
        }
    };
    QObject::connect(proc, &QProcess::finished, proc,
                     [proc, finish](int code, QProcess::ExitStatus status) {
                         proc->disconnect();
                         finish(status == QProcess::NormalExit && code == 0);
                     });
    QObject::connect(proc, &QProcess::errorOccurred, proc, [proc, finish](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            proc->disconnect();
            finish(false);
        }
    });
    proc->start();
}
} // namespace

std::vector<Command> showItemsCommands(const QString& filePath)
{
    const QString uri = fileUri(filePath);
    std::vector<Command> out;
    const QString gdbus = QStandardPaths::findExecutable(QStringLiteral("gdbus"));
    if (!gdbus.isEmpty()) {
        out.push_back({gdbus,
                       {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                        QStringLiteral("5"), QStringLiteral("--dest"),
                        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("--object-path"),
                        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("--method"),
                        QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                        QStringLiteral("['%1']").arg(uri), QStringLiteral("")}});
    }
    const QString dbusSend = QStandardPaths::findExecutable(QStringLiteral("dbus-send"));
    if (!dbusSend.isEmpty()) {
        out.push_back({dbusSend,
                       {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                        QStringLiteral("--reply-timeout=5000"),
                        QStringLiteral("--dest=org.freedesktop.FileManager1"),
                        QStringLiteral("/org/freedesktop/FileManager1"),
                        QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                        QStringLiteral("array:string:") + uri, QStringLiteral("string:")}});
    }
    return out;
}

void selectFile(const QString& filePath, std::function<void(bool)> done)
{
    auto cmds = std::make_shared<std::vector<Command>>(showItemsCommands(filePath));
    tryNext(cmds, 0, filePath, std::move(done));
}

} // namespace KFWorkspace
