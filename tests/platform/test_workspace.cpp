// Showing a file in the file manager: the ShowItems call on a bus of the
// test's own, with a stand-in file manager, and the folder opened instead when
// the call cannot be made.
#include "KFWorkspace.h"

#include "TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Answers ShowItems as a desktop file manager does, keeping what it was given.
class StandInFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Holds the URIs of the last call alone, since each call overwrites them; the test reads them
    // before asking for the next file.
    QStringList shown;
    QString startupId;
    // The test sets this back to 0 before each name, so a value of 1 proves a single call was made
    // for that file, neither repeated nor skipped.
    int calls = 0;

public slots:
    // Reached over D-Bus because the object is registered with ExportAllSlots: it has to stay a
    // public slot, and its two parameters form the call's signature, a list of strings and a
    // string.
    void ShowItems(const QStringList& uris, const QString& startup)
    {
        ++calls;
        shown = uris;
        startupId = startup;
    }
};

// Catches what QDesktopServices::openUrl opens.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // The handler is found by the slot's name, so "open" here and the slot below must be renamed
    // together. A scheme has one handler at a time in the whole process, so two of these objects
    // must not overlap.
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// A session bus of the test's own.
class PrivateBus
{
public:
    // Leaves the address empty when the daemon is not installed, does not start, or prints nothing
    // within ten seconds; the test takes an empty address as the reason to skip.
    PrivateBus()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return;
        // With --nofork the daemon stays the very process QProcess started, so terminate() in the
        // destructor reaches it. --print-address=1 writes the address to standard output, where it
        // is read as the first line.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(10000) || !m_daemon.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        // Qt keeps connections by name for the whole process, so the two names used in the test
        // are dropped here, before the daemon they talk to is stopped.
        QDBusConnection::disconnectFromBus(QStringLiteral("fm"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        m_daemon.terminate();
        m_daemon.waitForFinished(10000);
    }
    QString address;

private:
    QProcess m_daemon;
};

} // namespace

// Both ends live in this process but on two connections, so the call really crosses the daemon. It
// is answered only while the event loop runs, which is why each result is waited for and not read
// at once.
TEST(Workspace, ShowItemsCarriesAnyFileNameToTheFileManager)
{
    PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    QDBusConnection fmBus = QDBusConnection::connectToBus(bus.address, QStringLiteral("fm"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
    ASSERT_TRUE(fmBus.isConnected());
    ASSERT_TRUE(client.isConnected());
    StandInFileManager fileManager;
    // The service name, the object path and the interface named in Q_CLASSINFO together make the
    // address of the call; if one differs, the call fails and the folder is opened instead.
    ASSERT_TRUE(fmBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(fmBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                     QDBusConnection::ExportAllSlots));
    OpenedUrls opened;

    const QString dir = rwtest::makeTempDir(QStringLiteral("show"));
    // Spaces, commas, both kinds of quote, a backslash, brackets and letters beyond ASCII are what
    // URI escaping or quoting could change on the way. No such files are made: only their paths
    // travel.
    const char* names[] = {"plain.zip", "a dir, with commas.zip", "it's \"odd\".zip", "back\\slash ['x'].zip",
                           "项目 归档.zip"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString path = dir + QLatin1Char('/') + QString::fromUtf8(name);
        // Empty means not answered yet, which a plain bool could not tell from an answer of false.
        std::optional<bool> result;
        fileManager.calls = 0;
        KFWorkspace::selectFile(path, client, [&](bool ok) { result = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        EXPECT_TRUE(*result);
        EXPECT_EQ(fileManager.calls, 1);
        ASSERT_EQ(fileManager.shown.size(), 1);
        // Compared after decoding, so the test does not depend on which characters the URI writes
        // as percent codes.
        EXPECT_EQ(QUrl(fileManager.shown[0]).toLocalFile(), path);
        EXPECT_TRUE(fileManager.startupId.isEmpty());
    }
    EXPECT_TRUE(opened.urls.isEmpty());

    // No file manager on the bus: the folder is opened instead.
    fmBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    // The client connection is still up here; only the service is gone. The answer is then false,
    // and what is opened is the folder holding the file, not the file.
    std::optional<bool> result;
    KFWorkspace::selectFile(dir + QStringLiteral("/plain.zip"), client, [&](bool ok) { result = ok; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
    EXPECT_FALSE(*result);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir)});
}

TEST(Workspace, WithoutABusTheFolderIsOpened)
{
    OpenedUrls opened;
    const QString dir = rwtest::makeTempDir(QStringLiteral("nobus"));
    std::optional<bool> result;
    // A connection looked up under a name that was never opened is not connected. The callback has
    // already run when selectFile returns, so nothing is waited for here.
    KFWorkspace::selectFile(dir + QStringLiteral("/x.zip"), QDBusConnection(QStringLiteral("not connected")),
                            [&](bool ok) { result = ok; });
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir)});
    // A folder opens itself.
    opened.urls.clear();
    // An empty callback is accepted, and a path that is itself a folder is opened as it is, not
    // its parent.
    KFWorkspace::selectFile(dir, QDBusConnection(QStringLiteral("not connected")), {});
    EXPECT_EQ(opened.urls, QList<QUrl>{QUrl::fromLocalFile(dir)});
}

#include "test_workspace.moc"
