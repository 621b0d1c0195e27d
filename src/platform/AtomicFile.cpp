#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

const QLatin1String kMarker(".reelwright-");
const QLatin1String kEnd(".tmp");
constexpr int kRandomPlaces = 6;

QString temporaryPrefix(const QString& targetName)
{
    return QLatin1Char('.') + targetName + kMarker;
}

QString randomTemporaryPath(const QString& target)
{
    static const char kPlaces[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tail;
    for (int i = 0; i < kRandomPlaces; ++i)
        tail += QLatin1Char(kPlaces[QRandomGenerator::global()->bounded(int(sizeof kPlaces - 1))]);
    const QFileInfo info(target);
    return info.dir().filePath(temporaryPrefix(info.fileName()) + tail + kEnd);
}

// A link is written through: the file at the end of the chain of links is replaced,
// every link stays a link. A chain that loops (or is longer than the system follows)
// ends nowhere: "" then.
QString endOfLinks(const QString& path)
{
    constexpr int kMostLinks = 40; // as many as the system follows in one path
    QString at = path;
    for (int i = 0; i < kMostLinks; ++i) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            return at;
        at = info.symLinkTarget();
    }
    return QString();
}

QString resolvedTarget(const QString& path)
{
    const QString end = endOfLinks(path);
    return end.isEmpty() ? path : end;
}

// Whether the file at `path` is there and may not be written: by its mode, as every
// user but the superuser meets it (a file with no write permission for anyone), or
// because this process may not write it. Renaming over it would replace it all the same.
bool isReadOnlyFile(const QString& path)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & 0222) == 0 || (::access(name.constData(), W_OK) != 0 && errno == EACCES);
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

Writer::Writer(const QString& target) : m_target(endOfLinks(target)), m_asked(target) {}

Writer::~Writer()
{
    cancelWriting();
}

bool Writer::open(OpenMode)
{
    m_failed = false;
    const auto refuse = [this](const QString& reason) {
        setFileName(QString());
        setErrorString(reason);
        m_failed = true;
        return false;
    };
    if (m_target.isEmpty())
        return refuse(QCoreApplication::translate("AtomicFile", "%1: %2").arg(m_asked, systemError(ELOOP)));
    if (isReadOnlyFile(m_target))
        return refuse(QCoreApplication::translate("AtomicFile", "the file %1 is read-only").arg(m_target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        setFileName(randomTemporaryPath(m_target));
        if (QFile::open(WriteOnly | NewOnly))
            return true;
        // Only a name that is taken is worth another try.
        if (!QFileInfo(fileName()).exists())
            break;
    }
    return refuse(errorString());
}

void Writer::cancelWriting()
{
    if (fileName().isEmpty())
        return;
    close();
    QFile::remove(fileName());
    setFileName(QString());
}

bool finish(Writer& file, bool durable, QString* errorString)
{
    const auto fail = [&](const QString& reason) {
        if (errorString)
            *errorString = reason;
        file.cancelWriting();
        return false;
    };
    if (file.fileName().isEmpty() || !file.isOpen())
        return fail(file.errorString().isEmpty() ? QCoreApplication::translate("AtomicFile", "the file was not opened")
                                                 : file.errorString());
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    const int fd = file.handle();
    // The file takes the place of the one there, permissions and all.
    struct stat old {};
    if (::stat(QFile::encodeName(file.target()).constData(), &old) == 0
        && ::fchmod(fd, old.st_mode & 07777) != 0)
        return fail(systemError(errno));
    if (durable && ::fsync(fd) != 0)
        return fail(systemError(errno));
    const QString temporary = file.fileName();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail(file.errorString());
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(file.target()).constData()) != 0)
        return fail(QCoreApplication::translate("AtomicFile", "cannot rename %1 to %2: %3")
                        .arg(temporary, file.target(), systemError(errno)));
    file.setFileName(QString());
    if (durable) {
        // The rename itself reaches the disk with the folder.
        const int dir = ::open(QFile::encodeName(QFileInfo(file.target()).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

bool commit(Writer& file, QString* errorString)
{
    return finish(file, true, errorString);
}

namespace {

bool writeWhole(const QString& path, const QByteArray& data, bool durable, QString* errorString)
{
    Writer file(path);
    if (!file.open()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return finish(file, durable, errorString);
}

} // namespace

bool write(const QString& path, const QByteArray& data, QString* errorString)
{
    return writeWhole(path, data, true, errorString);
}

bool writeCached(const QString& path, const QByteArray& data, QString* errorString)
{
    return writeWhole(path, data, false, errorString);
}

bool lacksSpaceFor(const QString& path, qint64 bytes)
{
    // The nearest folder that exists: the target itself may not be there yet.
    QFileInfo at(path);
    while (!at.exists() && at.absolutePath() != at.absoluteFilePath())
        at = QFileInfo(at.absolutePath());
    const QString folder = at.isDir() ? at.absoluteFilePath() : at.absolutePath();
    // A read-only disk or a folder without permission refuses every write, whatever
    // room is left: that is the reason to tell, not the space.
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0 && (errno == EROFS || errno == EACCES))
        return false;
    const QStorageInfo disk(folder);
    // A write fails for want of a whole block, with a little less than it free. A file
    // system of no size at all (the system's own, /proc or /sys) holds no user's file
    // and is never full: a write there is refused for what it is.
    constexpr qint64 kNextToNothing = 1024 * 1024;
    return disk.isValid() && disk.bytesTotal() > 0 && disk.bytesAvailable() < std::max(bytes, kNextToNothing);
}

QString temporaryTemplate(const QString& path)
{
    const QFileInfo info(resolvedTarget(path));
    return info.dir().filePath(temporaryPrefix(info.fileName()) + QString(kRandomPlaces, QLatin1Char('X')) + kEnd);
}

bool isTemporaryOf(const QString& path, const QString& name)
{
    const QString prefix = temporaryPrefix(QFileInfo(resolvedTarget(path)).fileName());
    // Compared by hand: the target's name may hold characters a name filter reads as a pattern.
    if (name.size() != prefix.size() + kRandomPlaces + kEnd.size() || !name.startsWith(prefix) || !name.endsWith(kEnd))
        return false;
    const QStringView tail = QStringView(name).mid(prefix.size(), kRandomPlaces);
    return std::all_of(tail.begin(), tail.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
               || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    });
}

int removeLeftovers(const QString& path)
{
    const QDir dir = QFileInfo(resolvedTarget(path)).dir();
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isTemporaryOf(path, name) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace AtomicFile
