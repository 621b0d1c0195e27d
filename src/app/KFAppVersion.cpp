#include "KFAppVersion.h"

#include <QCoreApplication>

namespace KFAppVersion {
QString shortVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral("0.1.0") : v;
}
}
