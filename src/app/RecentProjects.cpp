/*
 * Keeps a short list of project paths in the user defaults; add() and remove() read it through
 * list(), change it and write it back.
 */
#include "RecentProjects.h"

#include "UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace RecentProjects {

namespace {
const QString kKey = QStringLiteral("RecentProjects");

QString keyOf(const QString& path)
{
    // Makes the path absolute and drops "." and "..", so one file spelled two ways matches one
    // entry.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}
} // namespace

QStringList list()
{
    QStringList out;
    for (const QString& p : UserDefaults::standard().stringListForKey(kKey))
        if (!p.isEmpty() && !out.contains(p))
            out << p;
    return out.mid(0, kKept);
}

void add(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString file = keyOf(path);
    QStringList now = list();
    now.removeAll(file);
    now.prepend(file);
    // With the list full, the new path makes nine and the oldest falls off.
    UserDefaults::standard().setStringList(kKey, now.mid(0, kKept));
}

void remove(const QString& path)
{
    QStringList now = list();
    if (now.removeAll(keyOf(path)) > 0)
        UserDefaults::standard().setStringList(kKey, now);
}

} // namespace RecentProjects
