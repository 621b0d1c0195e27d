#include "AtomicFile.h"

#include <QSaveFile>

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

} // namespace AtomicFile
