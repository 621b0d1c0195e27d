/*
 * Returns the version compiled in as RW_VERSION unless the application object carries its own.
 */
#include "KFAppVersion.h"

#include <QCoreApplication>

namespace KFAppVersion {
QString buildVersion()
{
    return QStringLiteral(RW_VERSION);
}

QString shortVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? buildVersion() : v;
}
}
