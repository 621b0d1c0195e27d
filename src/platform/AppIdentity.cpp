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

namespace {

// The application's folder in the XDG base folder named by `variable`, or in
// `fallback` below the home folder when that is unset or not absolute.
QString xdgFolder(const char* variable, const QString& fallback)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QLatin1Char('/') + fallback;
    return QDir::cleanPath(base + QLatin1Char('/') + bundleIdentifier());
}

} // namespace

QString appCacheDir()
{
    return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

QString appDataDir()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

} // namespace AppIdentity
