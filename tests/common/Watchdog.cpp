// A test that is still running shortly before its CTest limit prints where every
// thread of it and of the programs it started stands, then ends: a hang says where it
// is instead of a bare time-out.
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rwtest {
namespace {

pid_t parentOf(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // pid (comm) state ppid ...: the name may hold spaces, so read after its last ')'.
    const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return rest.size() > 1 ? pid_t(rest[1].toInt()) : 0;
}

std::vector<pid_t> descendants(pid_t root)
{
    std::vector<pid_t> found{root};
    const QStringList all = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (size_t i = 0; i < found.size(); ++i)
        for (const QString& p : all)
            if (bool ok = false; p.toInt(&ok) > 0 && ok && parentOf(p) == found[i])
                found.push_back(pid_t(p.toInt()));
    return found;
}

void printStacksWith(pid_t pid, const QString& gdb)
{
    QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QByteArray line = cmd.open(QIODevice::ReadOnly) ? cmd.readAll() : QByteArray();
    line.replace('\0', ' ');
    std::fprintf(stderr, "=== process %d: %s\n", int(pid), line.constData());
    std::fflush(stderr);
    if (!gdb.isEmpty()) {
        const std::string run = QStringLiteral("%1 -p %2 -batch -nx -ex 'thread apply all bt 40' 1>&2 2>/dev/null </dev/null")
                                    .arg(gdb).arg(pid).toStdString();
        if (std::system(run.c_str()) == 0)
            return;
    }
    // Without a debugger: what each thread waits in.
    for (const QString& tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
        QFile wchan(QStringLiteral("/proc/%1/task/%2/wchan").arg(pid).arg(tid));
        const QByteArray c = comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
        const QByteArray w = wchan.open(QIODevice::ReadOnly) ? wchan.readAll().trimmed() : QByteArray();
        std::fprintf(stderr, "  thread %s %s waits in %s\n", qPrintable(tid), c.constData(), w.constData());
    }
}

} // namespace

void printStacks(qint64 pid)
{
    if (pid <= 0)
        return;
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    for (pid_t p : descendants(pid_t(pid)))
        printStacksWith(p, gdb);
    std::fflush(stderr);
}

void startWatchdog()
{
    const int seconds = qEnvironmentVariableIntValue("RW_TEST_WATCHDOG");
    // The programs this one starts are looked at from here, not by their own watchdogs.
    qunsetenv("RW_TEST_WATCHDOG");
    if (seconds <= 0)
        return;
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); // the debugger started below may look in
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    std::thread([seconds, gdb] {
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        std::fprintf(stderr, "\n*** the test is still running after %d s; where each of its threads and programs stands:\n",
                     seconds);
        const std::vector<pid_t> all = descendants(getpid());
        for (pid_t p : all)
            printStacksWith(p, gdb);
        for (size_t i = 1; i < all.size(); ++i)
            kill(all[i], SIGKILL);
        std::fflush(stderr);
        std::_Exit(124);
    }).detach();
}

} // namespace rwtest
