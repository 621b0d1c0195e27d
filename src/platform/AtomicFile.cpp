#include "AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>

namespace AtomicFile {

bool commit(QSaveFile& file, QString* errorString)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    return true;
}

bool write(const QString& path, const QByteArray& data, QString* errorString)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (errorString)
            *errorString = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        if (errorString)
            *errorString = file.errorString();
        file.cancelWriting();
        return false;
    }
    return commit(file, errorString);
}

bool writeCached(const QString& path, const QByteArray& data, QString* errorString)
{
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    const auto fail = [&] {
        if (errorString)
            *errorString = file.errorString();
        return false;
    };
    if (!file.open() || file.write(data) != data.size() || !file.flush())
        return fail();
    file.close();
    if (file.error() != QFileDevice::NoError)
        return fail();
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        if (errorString)
            *errorString = QCoreApplication::translate("AtomicFile", "cannot rename %1 to %2").arg(file.fileName(), path);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

bool lacksSpaceFor(const QString& path, qint64 bytes)
{
    // The nearest folder that exists: the target itself may not be there yet.
    QFileInfo at(path);
    while (!at.exists() && at.absolutePath() != at.absoluteFilePath())
        at = QFileInfo(at.absolutePath());
    const QStorageInfo disk(at.isDir() ? at.absoluteFilePath() : at.absolutePath());
    // A write fails for want of a whole block, with a little less than it free.
    constexpr qint64 kNextToNothing = 1024 * 1024;
    return disk.isValid() && disk.bytesAvailable() < std::max(bytes, kNextToNothing);
}

int removeLeftovers(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1Char('.');
    const QDir dir = target.dir();
    int removed = 0;
    // Compared by hand: the target's name may hold characters a name filter reads as a pattern.
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() != prefix.size() + 6 || !name.startsWith(prefix))
            continue;
        // Qt fills the six places with letters and digits at random. Six lowercase letters
        // ("k.pve.backup") are far more likely a name the user gave a copy, and are kept.
        const QStringView tail = QStringView(name).mid(prefix.size());
        bool random = true;
        bool lowerOnly = true;
        for (const QChar c : tail) {
            random = random && c.unicode() < 128 && c.isLetterOrNumber();
            lowerOnly = lowerOnly && c.isLower();
        }
        if (random && !lowerOnly && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace AtomicFile
