#pragma once
// The application's version texts.

#include <QString>

namespace KFAppVersion {
// "0.1.0": the application's version (QCoreApplication's when set).
QString shortVersion();
}
