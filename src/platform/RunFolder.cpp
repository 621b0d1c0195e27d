#include "RunFolder.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace RunFolder {

namespace {

// The name the render command's settings folders have always used: their leftovers
// are recognised too.
const QLatin1String kLock("/.lock");
const QLatin1String kLockBeingMade("/.lock-new");

// An open file description's lock: another open() of the same file, in this process
// or another, cannot take it while this one is open.
bool lockWhole(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

Folder::Folder(const QString& templatePath) : m_dir(templatePath)
{
    if (!m_dir.isValid())
        return;
    // The lock file gets its name only once it is locked: a clean-up that looks in
    // the folder in between finds no lock file and keeps the folder.
    const QByteArray making = QFile::encodeName(m_dir.path() + kLockBeingMade);
    m_lock = ::open(making.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (lockWhole(m_lock)
        && std::rename(making.constData(), QFile::encodeName(m_dir.path() + kLock).constData()) == 0)
        return;
    // A disk without locks: the folder still serves, and no clean-up takes it.
    ::unlink(making.constData());
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

Folder::~Folder()
{
    remove();
}

bool Folder::isValid() const
{
    return m_dir.isValid();
}

QString Folder::errorString() const
{
    return m_dir.errorString();
}

QString Folder::path() const
{
    return m_dir.isValid() ? m_dir.path() : QString();
}

QString Folder::filePath(const QString& name) const
{
    return m_dir.isValid() ? m_dir.filePath(name) : QString();
}

void Folder::remove()
{
    if (m_dir.isValid())
        m_dir.remove();
    // Let go only once the folder is gone: a clean-up never meets it half removed.
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

int removeAbandoned(const QString& dir, const std::function<bool(const QString& name)>& isRunFolder)
{
    int removed = 0;
    const QDir folder(dir);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!isRunFolder(name))
            continue;
        const QString path = folder.filePath(name);
        const int fd = ::open(QFile::encodeName(path + kLock).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (lockWhole(fd) && QDir(path).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}

} // namespace RunFolder
