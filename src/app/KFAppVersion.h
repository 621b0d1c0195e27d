#pragma once
// The application's version texts.

#include <QString>

namespace KFAppVersion {
// The version of this build (the project version of the build files, e.g. "0.1.0").
QString buildVersion();
// The application's version: QCoreApplication's when set, else the build's.
QString shortVersion();
}
