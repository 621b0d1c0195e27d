/*
 * Exercises a bookmark store, the settings store beneath it and the application's identity paths
 * against real files in temporary folders. The bookmark tests hand a UserDefaults to an
 * EMBookmark, so a saved path becomes a key in an ini file, and a fresh pair over the same ini
 * shows what reached the disk. The settings tests write values from one thread or several and read
 * them back. Checks on the disk depend on an earlier flush: the end of the first object's scope, a
 * synchronize(), or a turning main event loop.
 */
#include "AppIdentity.h"
#include "EMBookmark.h"
#include "TestEnv.h"
#include "UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
// QFile's destructor closes the file on return, so the byte is written out before a caller uses
// the path. A failed open is recorded but doesn't stop the test, since ASSERT_TRUE can't be used
// in a function that returns a value.
QString makeFile(const QString& dir, const QString& name)
{
    const QString path = dir + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
}
} // namespace

TEST(EMBookmark, PathHashIsStableFnv1a)
{
    // Known FNV-1a 64 values: the hash must never change between runs or builds.
    EXPECT_EQ(EMBookmark::pathHash(""), 14695981039346656037ULL);
    // One round of the hash: the empty-text value 0xcbf29ce484222325 XOR 0x61 gives
    // 0xcbf29ce484222344, and multiplying by the prime 0x100000001b3 modulo 2^64 leaves this.
    EXPECT_EQ(EMBookmark::pathHash("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(EMBookmark::pathHash("foobar"), 0x85944171f73967e8ULL);
    // Over the UTF-8 bytes of the text.
    EXPECT_EQ(EMBookmark::pathHash(QString::fromUtf8("/视频/a.mp4")), 0xd2060a73a09dce92ULL);
    // The key holds the hash in decimal, not hex. Changing the prefix or the base would leave
    // entries already on disk unreachable.
    EXPECT_EQ(EMBookmark::bookmarkKey("a"), QString("Access:") + QString::number(0xaf63dc4c8601ec8cULL));
}

TEST(EMBookmark, EntriesSurviveAReopenedStore)
{
    const QString dir = rwtest::makeTempDir("bm");
    const QString ini = dir + "/defaults.ini";
    const QString file = makeFile(dir, QString::fromUtf8("片段 1.mp4"));
    {
        // Locals die in reverse order, so the store goes before the settings object it was built
        // on.
        UserDefaults defaults(ini);
        EMBookmark store(defaults);
        EXPECT_TRUE(store.saveOpenFileToBookmarkWithFilePath(file));
        EXPECT_TRUE(store.saveOpenFileToBookmarkWithFilePath(file));  // again: still one entry
        EXPECT_EQ(defaults.allKeys().size(), 1);
    }
    // The entry is on disk, not only in memory.
    QFile onDisk(ini);
    ASSERT_TRUE(onDisk.open(QIODevice::ReadOnly));
    // Looks for the decimal hash in the raw bytes, which keeps the settings parser out of the
    // check.
    EXPECT_TRUE(onDisk.readAll().contains(QByteArray::number(qulonglong(EMBookmark::pathHash(file)))));

    UserDefaults reopened(ini);
    EMBookmark store(reopened);
    EXPECT_TRUE(store.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file));
    // Stop gives false even right after a successful start, so false here doesn't mean that access
    // was refused.
    EXPECT_FALSE(store.BookmarkStopAccessingSecurityScopedResourceWithFilePath(file));
    EXPECT_TRUE(store.removeFileBookmarkInfoWithFilePath(file));
    // The first removal took the entry, so a second has nothing to remove. The file still exists,
    // yet start fails below: the entry is required too.
    EXPECT_FALSE(store.removeFileBookmarkInfoWithFilePath(file));
    EXPECT_FALSE(store.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file));
}

TEST(EMBookmark, StartAccessNeedsAnEntryAndAReadableFile)
{
    const QString dir = rwtest::makeTempDir("bm");
    UserDefaults defaults(dir + "/defaults.ini");
    EMBookmark store(defaults);
    const QString file = makeFile(dir, "a.png");

    EXPECT_FALSE(store.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file));  // never stored
    EXPECT_TRUE(defaults.allKeys().isEmpty());                                            // changed nothing
    EXPECT_FALSE(store.saveOpenFileToBookmarkWithFilePath(dir + "/missing.png"));
    EXPECT_FALSE(store.saveOpenFileToBookmarkWithFilePath(""));
    EXPECT_TRUE(store.saveOpenFileToBookmarkWithFilePath(dir));  // folders too
    EXPECT_TRUE(store.BookmarkStartAccessingSecurityScopedResourceWithFilePath(dir));

    // Fatal on failure, because the last check must fail for the deleted file and not for a
    // missing entry.
    ASSERT_TRUE(store.saveOpenFileToBookmarkWithFilePath(file));
    QFile::remove(file);
    EXPECT_FALSE(store.BookmarkStartAccessingSecurityScopedResourceWithFilePath(file));
}

TEST(UserDefaults, TypedValuesRoundTripThroughDisk)
{
    const QString ini = rwtest::makeTempDir("ud") + "/d.ini";
    {
        UserDefaults d(ini);
        d.setBool("b", true);
        // This is -(2^53 + 1), which a double can't represent: a detour through one would come
        // back as -9007199254740992.
        d.setInteger("i", -9007199254740993LL);
        d.setDouble("d", 0.1);
        d.setString("s", QString::fromUtf8("中文 text"));
        // The explicit length matters: the data starts with a zero byte, where a C-string
        // constructor would stop and store nothing.
        d.setData("data", QByteArray("\0\1\2", 3));
        d.setStringList("l", {"x", "y"});
        d.setDictionary("m", {{"k", 1}});
        EXPECT_TRUE(d.synchronize());
    }
    UserDefaults d(ini);
    EXPECT_TRUE(d.boolForKey("b"));
    EXPECT_EQ(d.integerForKey("i"), -9007199254740993LL);
    EXPECT_DOUBLE_EQ(d.doubleForKey("d"), 0.1);
    EXPECT_EQ(d.stringForKey("s"), QString::fromUtf8("中文 text"));
    EXPECT_EQ(d.dataForKey("data"), QByteArray("\0\1\2", 3));
    EXPECT_EQ(d.stringListForKey("l"), QStringList({"x", "y"}));
    EXPECT_EQ(d.dictionaryForKey("m").value("k").toInt(), 1);
    // Absent keys give the defaults.
    EXPECT_FALSE(d.boolForKey("none"));
    EXPECT_EQ(d.integerForKey("none", 7), 7);
    EXPECT_EQ(d.stringForKey("none"), QString());
    d.removeObjectForKey("b");
    EXPECT_FALSE(d.contains("b"));
}

TEST(UserDefaults, ConcurrentWritersLoseNothing)
{
    const QString ini = rwtest::makeTempDir("ud") + "/d.ini";
    UserDefaults d(ini);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; d is shared by
        // reference, which is the point of the test.
        threads.emplace_back(QThread::create([&d, t] {
            for (int i = 0; i < 200; ++i)
                d.setInteger(QString("t%1/k%2").arg(t).arg(i), i);
        }));
        threads.back()->start();
    }
    for (auto& th : threads)
        th->wait();
    // Four threads write 200 distinct keys each, from t0/k0 to t3/k199, so any lost write brings
    // the count below 800.
    EXPECT_EQ(d.allKeys().size(), 800);
}

TEST(AppIdentity, NamesAndCacheFolder)
{
    AppIdentity::apply();
    EXPECT_EQ(AppIdentity::bundleIdentifier(), "org.reelwright.Reelwright");
    EXPECT_EQ(AppIdentity::appCacheDir(),
              qEnvironmentVariable("XDG_CACHE_HOME") + "/org.reelwright.Reelwright");
    // Settings land in the user's config folder, inside the test sandbox.
    EXPECT_TRUE(UserDefaults::standard().fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));

    // The folder is worked out from the environment at each call, so changing the variable shows
    // at once. The checks are non-fatal, so the restore at the end is reached even if one fails.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(AppIdentity::appCacheDir(), QDir::homePath() + "/.cache/org.reelwright.Reelwright");
    // A relative value counts as unset and falls back to ~/.cache.
    qputenv("XDG_CACHE_HOME", "relative/path");
    EXPECT_EQ(AppIdentity::appCacheDir(), QDir::homePath() + "/.cache/org.reelwright.Reelwright");
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(UserDefaults, StoreMadeOnAWorkerThreadStillFlushesFromTheMainLoop)
{
    const QString ini = rwtest::makeTempDir("ud") + "/worker.ini";
    std::unique_ptr<UserDefaults> store;
    // The thread runs only this lambda, with no event loop of its own, and has ended before the
    // wait below begins. A delayed write tied to that thread would never happen.
    std::unique_ptr<QThread> worker(QThread::create([&] {
        store = std::make_unique<UserDefaults>(ini);
        store->setString("k", "v");
    }));
    worker->start();
    worker->wait();
    // No synchronize(): the main loop writes the change out.
    QElapsedTimer t;
    t.start();
    // Ends as soon as the file appears; the limit turns a missing flush into a failed open instead
    // of a hang.
    while (!QFile::exists(ini) && t.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The store is still alive here, so its destructor can't be what wrote the entry.
    EXPECT_TRUE(f.readAll().contains("k=v"));
}
