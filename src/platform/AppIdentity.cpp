#include "AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

namespace AppIdentity {

void apply()
{
    QCoreApplication::setOrganizationName(QStringLiteral("reelwright"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("reelwright.org"));
    QCoreApplication::setApplicationName(applicationName());
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setDesktopFileName(bundleIdentifier());
}

QString bundleIdentifier()
{
    return QStringLiteral("org.reelwright.Reelwright");
}

QString applicationName()
{
    return QStringLiteral("Reelwright");
}

QString appCacheDir()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.cache");
    return QDir::cleanPath(base + QLatin1Char('/') + bundleIdentifier());
}

} // namespace AppIdentity
