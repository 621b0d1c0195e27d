#include "WorkPlaces.h"

#include "AtomicFile.h"
#include "RunFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QMutex>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace WorkPlaces {

namespace {

QMutex g_mutex;
QString g_registry;

QStringList readListed()
{
    QFile f(g_registry);
    if (g_registry.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    QStringList folders;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty() && !folders.contains(QFile::decodeName(line)))
            folders << QFile::decodeName(line);
    return folders;
}

void writeListed(const QStringList& folders)
{
    QByteArray text;
    for (const QString& f : folders)
        text += QFile::encodeName(f) + '\n';
    QDir().mkpath(QFileInfo(g_registry).absolutePath());
    AtomicFile::writeCached(g_registry, text);
}

// An export's temporary file is locked by its writer for as long as the writer holds
// it; one whose lock can be taken was left by a run that is over.
bool removeIfUnheld(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // Removed while locked, so that no writer can take it up in between.
    const bool removed = ::fcntl(fd, F_OFD_SETLK, &lock) == 0 && ::unlink(QFile::encodeName(path).constData()) == 0;
    ::close(fd);
    return removed;
}

// Removes what is over in `folder`; answers whether anything of ours stays there.
bool sweepFolder(const QString& folder, int* removed)
{
    const QDir dir(folder);
    if (!dir.exists())
        return false;
    *removed += RunFolder::removeAbandoned(folder, isArchiveStaging);
    bool left = false;
    // One without its lock file is none of ours (or is being made): it keeps nothing listed.
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        left = left || (isArchiveStaging(name) && QFileInfo::exists(dir.filePath(name + QStringLiteral("/.lock"))));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isExportTemporary(name))
            continue;
        if (removeIfUnheld(dir.filePath(name)))
            ++*removed;
        else
            left = true;
    }
    return left;
}

} // namespace

void setRegistry(const QString& file)
{
    QMutexLocker lock(&g_mutex);
    g_registry = file;
}

QString registry()
{
    QMutexLocker lock(&g_mutex);
    return g_registry;
}

void note(const QString& folder)
{
    QMutexLocker lock(&g_mutex);
    if (g_registry.isEmpty() || folder.isEmpty())
        return;
    QStringList folders = readListed();
    const QString absolute = QDir(folder).absolutePath();
    if (folders.contains(absolute))
        return;
    folders << absolute;
    writeListed(folders);
}

int sweep()
{
    QMutexLocker lock(&g_mutex);
    if (g_registry.isEmpty())
        return 0;
    const QStringList folders = readListed();
    QStringList kept;
    int removed = 0;
    for (const QString& folder : folders)
        if (sweepFolder(folder, &removed))
            kept << folder;
    if (kept != folders)
        writeListed(kept);
    return removed;
}

bool isArchiveStaging(const QString& name)
{
    static const QRegularExpression kStaging(QStringLiteral("^\\..+\\.archive-[A-Za-z0-9]{6}$"));
    return kStaging.match(name).hasMatch();
}

QString archiveStagingTemplate(const QString& archiveName)
{
    return QStringLiteral(".%1.archive-XXXXXX").arg(archiveName);
}

bool isExportTemporary(const QString& name)
{
    static const QRegularExpression kTemporary(QStringLiteral("^\\..+\\.reelwright-[0-9]+-[0-9]+\\.tmp$"));
    return kTemporary.match(name).hasMatch();
}

} // namespace WorkPlaces
