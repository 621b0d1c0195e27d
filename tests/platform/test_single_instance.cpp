// One editor per user: the lock that marks a live session, the hand-over of
// files from a later start, and stop signals delivered on the main thread.
#include "SignalWatcher.h"
#include "SingleInstance.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <unistd.h>

namespace {
// Runs a blocking send on another thread while this one serves the events.
bool sendFromThread(const QString& server, const QStringList& files, int timeoutMs = 5000)
{
    // The send waits for an answer that this thread's event loop has to produce, so calling it
    // directly here would block until the timeout. The arguments are copied into the task.
    auto done = std::async(std::launch::async, [=] { return SingleInstance::send(server, files, timeoutMs); });
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return done.get();
}

// Puts a four-byte big-endian length before the body, QDataStream's default order: 7 becomes 00 00
// 00 07. The length is passed separately so that a test can declare one that doesn't match the
// body.
QByteArray framed(const QByteArray& body, quint32 declared)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s << declared;
    return out + body;
}

// Imitates the text that QLockFile writes: process id, application name and host name, one per
// line. The host must be this machine's, because a process id from another host can't be checked
// for life here.
void writeLockOf(const QString& path, qint64 pid)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::number(pid) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n"
            + QSysInfo::machineHostName().toUtf8() + "\n");
}
} // namespace

TEST(SingleInstance, ALaterStartHandsItsFilesToTheRunningOne)
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("owner"));
    SingleInstance first(folder);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    EXPECT_TRUE(QFile::exists(first.lockPath()));
    QSignalSpy received(&first, &SingleInstance::filesReceived);

    struct Case {
        const char* name;
        QStringList sent;
        QStringList taken;
    };
    // An empty list still has to arrive, as one signal with no files. In the third case two paths
    // are sent and one is taken: a relative path would be resolved against the receiver's working
    // directory, not the sender's.
    const Case cases[] = {
        {"one project", {QStringLiteral("/home/u/b.pve")}, {QStringLiteral("/home/u/b.pve")}},
        {"none: bring to front", {}, {}},
        {"relative paths dropped", {QStringLiteral("b.pve"), QStringLiteral("/a/c d.pve")}, {QStringLiteral("/a/c d.pve")}},
        {"names in any script", {QStringLiteral("/视频/项目.pve")}, {QStringLiteral("/视频/项目.pve")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes the count of one below apply to this case alone.
        received.clear();
        // A second process would find the lock held and the socket answering.
        auto later = std::async(std::launch::async, [&] {
            SingleInstance second(folder);
            return second.start(c.sent, 5000);
        });
        while (later.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        EXPECT_EQ(later.get(), SingleInstance::Role::HandedOver);
        // The later start may return before the signal has been recorded here, so the check waits
        // for it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }, 5000));
        EXPECT_EQ(received.first().first().toStringList(), c.taken);
    }
    // The running one still owns the folder.
    EXPECT_EQ(first.role(), SingleInstance::Role::Primary);
}

TEST(SingleInstance, BadMessagesAreRefusedWithoutAnAnswer)
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("bad"));
    SingleInstance first(folder);
    ASSERT_EQ(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The first case declares one byte more than the limit and sends only two, so the length alone
    // must cause the refusal. The other two declare their true lengths, 7 and 10 bytes, and fail
    // on their content.
    const Case cases[] = {
        {"declared size too large", framed("[]", quint32(SingleInstance::kMaxMessageBytes) + 1)},
        {"not a list", framed("{\"a\":1}", 7)},
        {"not JSON", framed("\xff\xfe garbage", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = std::async(std::launch::async, [&] {
            QLocalSocket s;
            s.connectToServer(first.serverName());
            if (!s.waitForConnected(3000))
                return QByteArray("no connection");
            s.write(c.bytes);
            s.waitForBytesWritten(3000);
            // The receiver closes the connection without its receipt.
            while (s.state() == QLocalSocket::ConnectedState && s.waitForReadyRead(3000)) {
            }
            return s.readAll();
        });
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        // A failed connection returns the text "no connection", so it can't be mistaken for the
        // empty answer expected here.
        EXPECT_EQ(answer.get(), QByteArray());
    }
    // Leaves time for a late signal before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(received.size(), 0);
    // Still serving good messages afterwards.
    EXPECT_TRUE(sendFromThread(first.serverName(), {QStringLiteral("/x.pve")}));
}

TEST(SingleInstance, LockOfADeadSessionIsTakenOverAndALiveSilentOneRefuses)
{
    // A session that was killed leaves its lock (and maybe its socket) behind.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForFinished(10000));
    // processId() is 0 once the process has ended, and the fallback then puts a positive number in
    // the lock file.
    const qint64 deadPid = gone.processId() > 0 ? gone.processId() : 999999;

    enum Owner { None, Dead, AliveSilent };
    struct Case {
        const char* name;
        Owner owner;
        SingleInstance::Role role;
    };
    const Case cases[] = {
        {"no earlier session", None, SingleInstance::Role::Primary},
        {"owner killed", Dead, SingleInstance::Role::Primary},
        // A live session holds the lock but serves no socket: never two owners.
        {"owner alive but silent", AliveSilent, SingleInstance::Role::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = rwtest::makeTempDir(QStringLiteral("lock"));
        // Building the object only works out its paths; the lock isn't taken until start(), so the
        // earlier owner can be set up in between.
        SingleInstance probe(folder);
        QLockFile held(probe.lockPath());
        if (c.owner == Dead)
            writeLockOf(probe.lockPath(), deadPid);
        if (c.owner == AliveSilent) {
            // With 0, age alone doesn't make this lock stale. It is held by the test process
            // itself, which is alive but has no server listening for this folder.
            held.setStaleLockTime(0);
            ASSERT_TRUE(held.tryLock(0));
        }
        // The short timeout limits how long the silent owner is waited for.
        EXPECT_EQ(probe.start({}, 300), c.role);
        if (c.role == SingleInstance::Role::Failed) {
            // The lock was taken by this process, so the owner named in the error must be its own
            // id.
            EXPECT_TRUE(probe.errorString().contains(QString::number(::getpid()))) << probe.errorString().toStdString();
        } else {
            // An empty send shows that the new owner also answers on its socket, beyond holding
            // the lock.
            EXPECT_TRUE(sendFromThread(probe.serverName(), {}));
        }
    }
}

TEST(SingleInstance, EachFolderHasItsOwnEditor)
{
    SingleInstance a(rwtest::makeTempDir(QStringLiteral("a")));
    SingleInstance b(rwtest::makeTempDir(QStringLiteral("b")));
    // The names already differ before either is started, so they depend on the folder. Both
    // objects then stay alive together, and neither start may see the other as its owner.
    EXPECT_NE(a.serverName(), b.serverName());
    EXPECT_EQ(a.start({}), SingleInstance::Role::Primary);
    EXPECT_EQ(b.start({}), SingleInstance::Role::Primary);
}

TEST(SignalWatcher, StopSignalsArriveOnTheMainThreadAndPreviousHandlersReturn)
{
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        struct sigaction before = {};
        // A null new action only reads the current handler and changes nothing.
        ASSERT_EQ(sigaction(sig, nullptr, &before), 0);
        {
            SignalWatcher watcher({SIGINT, SIGTERM});
            // Must be fatal: without the handlers in place, the signal raised below would take its
            // default action and end the test process.
            ASSERT_TRUE(watcher.isWatching());
            QList<int> got;
            QThread* gotOn = nullptr;
            // There is no context object, so the lambda runs directly on whichever thread emits
            // the signal, and gotOn records that thread.
            QObject::connect(&watcher, &SignalWatcher::signalled, [&](int s) {
                got.append(s);
                gotOn = QThread::currentThread();
            });
            // Raised from another thread, as the system may deliver it anywhere.
            std::thread([sig] { ::kill(::getpid(), sig); }).join();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !got.isEmpty(); }, 5000));
            // One raised signal must arrive exactly once and with its own number, though both are
            // being watched.
            EXPECT_EQ(got, QList<int>{sig});
            EXPECT_EQ(gotOn, QCoreApplication::instance()->thread());
        }
        // Read after the watcher's scope has ended, since it is its destruction that puts the
        // previous handler back.
        struct sigaction after = {};
        ASSERT_EQ(sigaction(sig, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}
