/*
 * Compares a path, with links resolved, to three fixed roots.
 */
#include "SystemFolders.h"

#include <QDir>
#include <QFileInfo>

bool isSystemFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    QString p = QFileInfo(path).canonicalFilePath();
    // A path that does not exist has no canonical form, so it is made absolute and cleaned
    // instead.
    if (p.isEmpty())
        p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const char* root : {"/proc", "/sys", "/dev"}) {
        const QString r = QString::fromLatin1(root);
        // The added slash keeps /devices from matching /dev.
        if (p == r || p.startsWith(r + QLatin1Char('/')))
            return true;
    }
    return false;
}
