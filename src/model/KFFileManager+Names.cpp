// The part of a path that no UTF-8 text spells, on its own: the project reader and
// the render command use it without the rest of the file manager.
#include "KFFileManager.h"

#include <QFileInfo>

QString KFFileManager::undecodableNamePart(const QString& path)
{
    const qsizetype bad = path.indexOf(QChar(QChar::ReplacementCharacter));
    // A name may hold U+FFFD itself (valid UTF-8): then the path names its file.
    if (bad < 0 || QFileInfo::exists(path))
        return QString();
    const qsizetype end = path.indexOf(QLatin1Char('/'), bad);
    return end < 0 ? path : path.left(end);
}
