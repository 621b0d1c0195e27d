#pragma once
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace rwtest {
// Started by the shared test main: RW_TEST_WATCHDOG seconds after the start, a test still
// running prints the stacks of its threads and of the programs it started, then ends.
void startWatchdog();
// Prints where each thread of process `pid` and of the programs it started stands (with
// gdb where it is installed): for a child that does not end, before it is killed.
void printStacks(qint64 pid);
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
// A small disk at `dir` (a tmpfs of `size`, "512k"), where the machine lets this
// program mount one (as root); unmounted when done. `mounted` tells whether it is
// there: a full-disk case without it has no full disk to meet.
struct SmallDisk {
    QString dir;
    bool mounted = false;
    SmallDisk(const QString& at, const QString& size) : dir(at)
    {
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                     QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir}) == 0;
    }
    // Mounts it again read-only, as a disk the system found damaged.
    bool makeReadOnly()
    {
        return mounted
               && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), dir}) == 0;
    }
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {dir});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
};
}
