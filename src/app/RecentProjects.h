#pragma once
// The projects last opened or saved, newest first, kept in the user's settings
// for the start window. A file since moved or deleted stays listed (marked
// where it is shown) until newer ones push it out.
#include <QString>
#include <QStringList>

namespace RecentProjects {
constexpr int kKept = 8;

QStringList list();
// Puts `path` first (once); a draft or an empty path is not a project the user names.
void add(const QString& path);
void remove(const QString& path);
} // namespace RecentProjects
