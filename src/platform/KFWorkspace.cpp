/*
 * Asks the desktop's file manager over D-Bus to show a file, and opens a folder instead when that
 * fails. selectFile() sends the message built by showItemsMessage() without blocking; a watcher
 * handles the reply, so an event loop must run for the fallback and `done` to happen.
 */
#include "KFWorkspace.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace KFWorkspace {
namespace {

void openFolder(const QString& filePath)
{
    const QFileInfo fi(filePath);
    // For /media/clip.mov this is /media; a path that does not exist is not a folder either, so
    // its parent is opened.
    const QString folder = fi.isDir() ? fi.absoluteFilePath() : fi.absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// A call that gets no answer within this time counts as failed.
constexpr int kCallTimeoutMs = 5000;

} // namespace

QDBusMessage showItemsMessage(const QString& filePath)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded);
    message << QStringList{uri} << QString();
    return message;
}

void selectFile(const QString& filePath, std::function<void(bool)> done)
{
    selectFile(filePath, QDBusConnection::sessionBus(), std::move(done));
}

void selectFile(const QString& filePath, const QDBusConnection& bus, std::function<void(bool)> done)
{
    // Without a bus there is no reply to wait for: `done` runs before selectFile() returns, not
    // later from the event loop.
    if (!bus.isConnected()) {
        openFolder(filePath);
        if (done)
            done(false);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(showItemsMessage(filePath), kCallTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, filePath, done = std::move(done)] {
                         // The watcher is still emitting finished here, so its deletion has to
                         // wait for the event loop.
                         watcher->deleteLater();
                         const bool ok = !watcher->isError();
                         if (!ok)
                             openFolder(filePath);
                         if (done)
                             done(ok);
                     });
}

} // namespace KFWorkspace
