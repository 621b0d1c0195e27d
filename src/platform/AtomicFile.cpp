#include "AtomicFile.h"

#include <QCoreApplication>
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

} // namespace AtomicFile
