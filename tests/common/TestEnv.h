#pragma once
#include <QProcessEnvironment>
#include <QString>

namespace rwtest {
// The temporary folder that HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME point into
// for this test program (made fresh by the shared test main).
QString sandboxDir();
// A fresh, empty folder inside the sandbox for one test.
QString makeTempDir(const QString& hint = QStringLiteral("t"));
// This program's environment for a child that runs this program again with a filter
// of its own: CTest may run the program as one share of its tests, and a child left
// in that share could run none of the cases it was started for.
inline QProcessEnvironment childEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    env.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    return env;
}
}
