// File downloads: complete 2xx transfers only, nothing left behind on failure, one
// writer per path.
#include "LocalMaterialServer.h"
#include "NetManager.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>

using rwtest::waitUntil;

namespace {

// What a completion reported. Tests wait for calls to rise above 0, which tells a failed download
// (ok false, calls 1) from one that has not finished.
struct Done {
    QString path;
    bool ok = false;
    int calls = 0;
};

// Builds a completion that writes into d by reference, so d must outlive the download; the tests
// wait for calls before it goes out of scope. The message argument is dropped.
NetManager::DownloadDoneBlock record(Done& d)
{
    return [&d](const QString& path, bool ok, const QString&) {
        d.path = path;
        d.ok = ok;
        ++d.calls;
    };
}

// Hidden entries and folders are included, so a temporary file with a leading dot would show up as
// a leftover too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Gives each test its own server process and its own empty folder, so hit counts and folder
// listings start fresh. The time-out and size limit belong to NetManager as a whole and outlive a
// test, which is why TearDown puts them back.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(server.start());
        folder = rwtest::makeTempDir(QStringLiteral("dl"));
    }
    void TearDown() override
    {
        NetManager::setRequestTimeout(15000);
        // 2 GiB, 2147483648 bytes; the ll suffix makes the shift 64-bit, as the value does not fit
        // a 32-bit int.
        NetManager::setMaxDownloadSize(2ll << 30);
    }
    // rel is relative to the catalogue root, so the same string also finds the source file under
    // RW_SAMPLE_CATALOGUE for comparison.
    QString fileUrl(const QString& rel) const { return server.url(QStringLiteral("/files/") + rel); }
    // Asks the server's test route how often a file was requested. Negative results are not
    // counts: -1 means no answer in time, -2 a reply without "hits", -3 a failed request.
    int hits(const QString& rel)
    {
        int n = -1;
        NetManager::getWithURL(server.url(QStringLiteral("/test/hits")),
                               {{QStringLiteral("path"), QStringLiteral("/files/") + rel}},
                               [&](const nlohmann::json& r) { n = r.value("hits", -2); },
                               [&](int64_t, const QString&) { n = -3; });
        waitUntil([&] { return n != -1; });
        return n;
    }
    rwtest::LocalMaterialServer server;
    QString folder;
};

} // namespace

TEST(DownloadPath, NameAndExtensionFromTheAddress)
{
    struct Case { const char* url; const char* expected; };
    // The extension is what follows the last dot of the last path segment, with the query cut off
    // first: "pack.zip?v=3&x=y.png" gives zip, not png, and "file.tar.gz" gives only gz. The dot
    // in the folder "a.b" does not count, and a name without an extension keeps a bare trailing
    // dot.
    const Case cases[] = {
        {"http://h/a/pack.zip?v=3&x=y.png", "/f/Name.zip"},
        {"http://h/a/noext", "/f/Name."},
        {"http://h/a.b/file.tar.gz", "/f/Name.gz"},
        {"http://h/music/Calm1.mp3?v=2026", "/f/Name.mp3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NetManager::localPathForDownload(QString::fromLatin1(c.url), QStringLiteral("/f"), QStringLiteral("Name")),
                  QString::fromLatin1(c.expected))
            << c.url;
}

TEST_F(DownloadTest, CompleteTransferLandsUnderThePlannedName)
{
    const QString rel = QStringLiteral("effect/02_light/Glow/package.zip");
    Done d;
    std::vector<std::pair<int64_t, int64_t>> progress;
    // The version query must not reach the local name: "file" plus the address's .zip gives
    // file.zip.
    NetManager::downloadFile(fileUrl(rel) + QStringLiteral("?v=20260101"), folder, QStringLiteral("file"),
                             [&](int64_t r, int64_t t) { progress.emplace_back(r, t); }, record(d));
    ASSERT_TRUE(waitUntil([&] { return d.calls > 0; }));
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.path, folder + QStringLiteral("/file.zip"));
    QFile got(d.path), want(QStringLiteral(RW_SAMPLE_CATALOGUE "/") + rel);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), want.readAll());
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("file.zip")});  // no temporary file left
    ASSERT_FALSE(progress.empty());
    // The last progress report must cover the whole file, so a progress display can reach its end.
    EXPECT_EQ(progress.back().first, QFileInfo(want).size());
}

TEST_F(DownloadTest, FailedTransfersLeaveNothingAndKeepTheOldFile)
{
    // A previous, good file at the target stays when a new download fails.
    QFile old(folder + QStringLiteral("/kept.zip"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
    old.close();

    // Well below the 3000 ms the server holds back the "slow" case, so that download fails by
    // time-out.
    NetManager::setRequestTimeout(400);
    struct Case { QString url; QString name; };
    // The last case aims at kept.zip, which already exists, so a transfer that breaks off midway
    // must not have touched the old bytes.
    const Case cases[] = {
        {fileUrl(QStringLiteral("no/such/pack.zip")), QStringLiteral("missing")},       // 404
        {server.url(QStringLiteral("/test/truncated/pack.zip")), QStringLiteral("cut")}, // short of Content-Length
        {fileUrl(QStringLiteral("effect/02_light/Glow/package.zip?delay_ms=3000")), QStringLiteral("slow")},
        {server.url(QStringLiteral("/test/truncated/pack.zip")), QStringLiteral("kept")},
    };
    for (const Case& c : cases) {
        Done d;
        NetManager::downloadFile(c.url, folder, c.name, {}, record(d));
        ASSERT_TRUE(waitUntil([&] { return d.calls > 0; }, 8000)) << c.name.toStdString();
        EXPECT_FALSE(d.ok) << c.name.toStdString();
        EXPECT_EQ(d.path, folder + QLatin1Char('/') + c.name + QStringLiteral(".zip"));  // the planned path all the same
    }
    // One listing after all four cases: neither a partial nor a temporary file of any of them may
    // remain beside the old one.
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("kept.zip")});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old bytes"));

    // The plain form reports the planned path too, whatever happened.
    QString path;
    // This form's callback carries only a path and no result, so a caller has to check that the
    // file exists to learn whether the download worked.
    NetManager::downWithUrl(fileUrl(QStringLiteral("no/such/pack.zip")), folder, QStringLiteral("x"),
                            [&](const QString& p) { path = p; });
    ASSERT_TRUE(waitUntil([&] { return !path.isEmpty(); }));
    EXPECT_EQ(path, folder + QStringLiteral("/x.zip"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A download may bring at most the size limit: one announced larger is refused at
// once, one that grows past it is ended; nothing of either is left.
TEST_F(DownloadTest, TransfersBeyondTheSizeLimitFail)
{
    const QString rel = QStringLiteral("effect/02_light/Glow/package.zip");
    const qint64 size = QFileInfo(QStringLiteral(RW_SAMPLE_CATALOGUE "/") + rel).size();
    ASSERT_GT(size, 100);
    // One byte below the real size, so the first case fails by the smallest possible margin.
    NetManager::setMaxDownloadSize(size - 1);
    struct Case { QString url; QString name; };
    const Case cases[] = {
        {fileUrl(rel), QStringLiteral("package")},                                      // one byte too many
        {server.url(QStringLiteral("/test/truncated/pack.zip")), QStringLiteral("announced")}, // 100000 announced
    };
    for (const Case& c : cases) {
        Done d;
        NetManager::downloadFile(c.url, folder, c.name, {}, record(d));
        ASSERT_TRUE(waitUntil([&] { return d.calls > 0; }, 20000)) << c.name.toStdString();
        EXPECT_FALSE(d.ok) << c.name.toStdString();
    }
    EXPECT_TRUE(entriesOf(folder).isEmpty()) << entriesOf(folder).join(' ').toStdString();

    // The limit is inclusive: a file of exactly the permitted size must still come through.
    NetManager::setMaxDownloadSize(size);
    Done exact;
    NetManager::downloadFile(fileUrl(rel), folder, QStringLiteral("package"), {}, record(exact));
    ASSERT_TRUE(waitUntil([&] { return exact.calls > 0; }, 20000));
    EXPECT_TRUE(exact.ok);
}

TEST_F(DownloadTest, SecondRequestForARunningPathJoinsIt)
{
    const QString rel = QStringLiteral("transition/02_basic/Fade/package.zip");
    Done first, second;
    // The 400 ms delay keeps the first transfer running long enough for the second request to meet
    // it.
    NetManager::downloadFile(fileUrl(rel) + QStringLiteral("?delay_ms=400"), folder, QStringLiteral("Fade"), {}, record(first));
    // The second request may only be sent once the path is registered as running; otherwise the
    // test would not show a join.
    ASSERT_TRUE(waitUntil([&] { return NetManager::isDownloading(folder + QStringLiteral("/Fade.zip")); }, 2000));
    NetManager::downloadFile(fileUrl(rel) + QStringLiteral("?delay_ms=400"), folder, QStringLiteral("Fade"), {}, record(second));
    ASSERT_TRUE(waitUntil([&] { return first.calls > 0 && second.calls > 0; }));
    EXPECT_TRUE(first.ok);
    EXPECT_TRUE(second.ok);
    // One hit for two successful completions proves that the second caller shared the transfer
    // instead of starting its own.
    EXPECT_EQ(hits(rel), 1);
    EXPECT_EQ(entriesOf(folder), QStringList{QStringLiteral("Fade.zip")});
}

TEST_F(DownloadTest, RefusesNamesAndAddressesThatLeaveTheCache)
{
    const QString parent = QFileInfo(folder).path();
    // Each name is either empty or would change the folder: "../escape" would land in the parent
    // as escape.zip, "a/b" in a subfolder. The completion still runs, but with an empty path,
    // unlike a failed transfer, which reports its planned path.
    for (const char* name : {"../escape", "..", "a/b", ""}) {
        Done d;
        NetManager::downloadFile(fileUrl(QStringLiteral("effect/02_light/Glow/package.zip")), folder,
                                 QString::fromLatin1(name), {}, record(d));
        ASSERT_TRUE(waitUntil([&] { return d.calls > 0; })) << name;
        EXPECT_FALSE(d.ok) << name;
        EXPECT_TRUE(d.path.isEmpty()) << name;
    }
    Done local;
    // A file: address must be refused as well, so a local file cannot be copied into the cache
    // through a download.
    NetManager::downloadFile(QStringLiteral("file:///etc/hostname"), folder, QStringLiteral("host"), {}, record(local));
    ASSERT_TRUE(waitUntil([&] { return local.calls > 0; }));
    EXPECT_FALSE(local.ok);
    EXPECT_TRUE(entriesOf(folder).isEmpty());
    // The folder listing cannot see a file written one level up, so the parent is checked
    // separately.
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/escape.zip")));
}

TEST_F(DownloadTest, BackgroundThreadCanWaitForADownload)
{
    // The project loader asks from a worker thread and blocks until the completion runs.
    std::atomic<bool> finished{false};
    QString path;
    Qt::HANDLE completionThread = nullptr;
    QThread* worker = QThread::create([&] {
        // Atomic because the completion sets it on the main thread while the worker polls it.
        std::atomic<bool> done{false};
        NetManager::downWithUrl(fileUrl(QStringLiteral("audio/01_nature/Bell/Bell.mp3?v=1")), folder,
                                QStringLiteral("Bell"), [&](const QString& p) {
                                    path = p;
                                    completionThread = QThread::currentThreadId();
                                    done = true;
                                });
        while (!done)
            QThread::msleep(5);
        finished = true;
    });
    worker->start();
    // The main thread has to run its event loop here, since the completion is delivered on it.
    // Calling worker->wait() first would block that loop while the worker waits for done, and
    // neither could go on.
    ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
    worker->wait();
    delete worker;
    // The completion must run on the thread of the test, not on the worker that asked for the
    // download.
    EXPECT_EQ(completionThread, QThread::currentThreadId());
    EXPECT_EQ(path, folder + QStringLiteral("/Bell.mp3"));
    EXPECT_TRUE(QFileInfo(path).size() > 1000);
}
