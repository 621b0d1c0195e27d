// The header facts of a save from the open project; apart from the writer so
// that the writer needs nothing of the open-project state.
#include "KFProjectManager.h"
#include "ProjectFileWriter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

namespace ProjectFileWriter {

Header headerFromProjectManager(bool isArchive)
{
    const KFProjectManager& manager = KFProjectManager::sharedManager();
    Header h;
    h.aspectRationType = manager.aspectRationType();
    h.totalTime = manager.totalTime();
    h.seekTime = manager.seekTime();
    h.isArchive = isArchive;
    h.screen = primaryScreenSize();
    h.unknownKeys = manager.unknownHeaderKeys();
    return h;
}

QSize primaryScreenSize()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return QSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

} // namespace ProjectFileWriter
