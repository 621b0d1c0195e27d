#pragma once
#include <QString>

namespace rwtest {
// The temporary folder that HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point into
// for this test program (made fresh by the shared test main).
QString sandboxDir();
// A fresh, empty folder inside the sandbox for one test.
QString makeTempDir(const QString& hint = QStringLiteral("t"));
}
