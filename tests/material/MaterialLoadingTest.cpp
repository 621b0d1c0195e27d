// What the project loader asks of the library: item types of file records, missing
// packages fetched during loading, reversed clips made again.
#include "KFFileManager.h"
#include "KFProjectModel.h"
#include "LocalMaterialServer.h"
#include "MainAPI.h"
#include "MaterialLoading.h"
#include "ProjectItemMapping.h"
#include "KFTrackMaterialModel.h"
#include "TestEnv.h"
#include "TestMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>

using rwtest::waitUntil;

namespace {

// Runs fn on a worker thread, as the loading task does, while the main loop turns.
template <class Fn>
bool runOnWorker(Fn fn, int ms = 15000)
{
    std::atomic<bool> finished{false};
    QThread* worker = QThread::create([&] {
        fn();
        finished = true;
    });
    worker->start();
    const bool ok = waitUntil([&] { return finished.load(); }, ms);
    worker->wait();
    delete worker;
    return ok;
}

// Stores the item list of one category as the grids do, so the cache can name the package.
void cacheItemList(const QString& type, const QString& categoryId)
{
    std::optional<nlohmann::json> reply;
    bool done = false;
    MainAPI::backImgAndOpeningMaterialRequest(
        MainAPI::materialParameters(type, categoryId),
        [&](const nlohmann::json& r) { reply = r; done = true; }, [&](int64_t, const QString&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(reply.has_value());
    ASSERT_TRUE(KFFileManager::sharedManager().saveMaterialCategory(type, *reply, QStringLiteral("SaveList_%1.json").arg(categoryId)));
}

} // namespace

TEST(MaterialLoading, ItemTypeOfAFileRecord)
{
    struct Case { uint64_t track; const char* path; KFMaterialType expected; bool moving = false; };
    const Case cases[] = {
        // A video of the user's own is a video whatever its extension; a
        // sticker is one of the library's.
        {1, "/m/a.WEBM", KFMaterialTypePIPVideo},   {1, "/m/a.png", KFMaterialTypePIPImage},
        {1, "/m/a.mp4", KFMaterialTypePIPVideo},    {1, "/m/a.mp3", KFMaterialTypeVideo},
        {1, "/m/clip.bin", KFMaterialTypePIPVideo, true},
        {0, "/m/a.PNG", KFMaterialTypeImage},       {0, "/m/a.mov", KFMaterialTypeVideo},
        {0, "/m/a.webm", KFMaterialTypeVideo},      {0, "/m/noext", KFMaterialTypeVideo},
        {0, "*sticker\\Star\\star.webm", KFMaterialTypeSticker},
        {1, "/home/u/.cache/NetMaterial/sticker/Star/star.webm", KFMaterialTypePIPSticker},
        {2, "/m/config.json", KFMaterialTypeTextTemplate},
        // An opening title on the main track stays a text clip.
        {0, "*text\\TitleIn\\config.json", KFMaterialTypeText},
        {0, "/home/u/.cache/NetMaterial/text/TitleIn/config.json", KFMaterialTypeText},
        {0, "*opening\\Coast\\config.json", KFMaterialTypeVideo},
        {0, "/m/text/config.json", KFMaterialTypeVideo},
        {3, "/n/effect/1_Glow/config.json", KFMaterialTypeFilter},
        {3, "/n/filter/Warm/Warm.frag", KFMaterialTypeEffect},
        {4, "/m/a.mp4", KFMaterialTypeOverlay},     {5, "/m/a.mp3", KFMaterialTypeAudio},
        {6, "/m/a.frag", KFMaterialTypeTransition}, {9, "/m/a.mp4", KFMaterialTypeVideo},
    };
    for (const Case& c : cases) {
        KFPVEMaterialModel record;
        record.MaterialType = c.track;
        record.FilePath = QString::fromLatin1(c.path);
        const KFMaterialType type = c.moving ? MaterialLoading::switchTrackTypeToMaterialType(c.track, record.FilePath, true)
                                             : MaterialLoading::switchTrackTypeToMaterialType(record);
        EXPECT_EQ(type, c.expected) << c.track << " " << c.path;
    }
}

class MaterialLoadingServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        MainAPI::setServerAddress(server.base());
        net = KFFileManager::sharedManager().netMaterialPath();
        ASSERT_FALSE(net.isEmpty());
        QDir(net).removeRecursively();  // every test starts with an empty material cache
        QDir().mkpath(net);
    }
    void TearDown() override { MainAPI::setServerAddress(QString()); }
    rwtest::LocalMaterialServer server;
    QString net;
};

TEST_F(MaterialLoadingServer, MissingPackageIsFetchedDuringLoading)
{
    cacheItemList(QStringLiteral("filter"), QStringLiteral("801"));
    cacheItemList(QStringLiteral("transition"), QStringLiteral("701"));
    // Main files as the tiles leave them: a filter fills its item folder, a transition
    // is unpacked inside its own item folder.
    const QStringList paths{net + QStringLiteral("/filter/Warm/Warm.frag"),
                            net + QStringLiteral("/transition/Fade/Fade/Fade.frag")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_FALSE(QFileInfo::exists(path));
        const QString pkg = KFFileManager::sharedManager().findFilePackagePath(path, true);
        ASSERT_TRUE(pkg.startsWith(server.base())) << pkg.toStdString();
        bool ok = false;
        ASSERT_TRUE(runOnWorker([&] { ok = MaterialLoading::downPackage(pkg, path, 10000, [] { return false; }); }));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(QFileInfo(path).size() > 0);
        // Found again by the cache the next time.
        EXPECT_EQ(KFFileManager::sharedManager().findFilePackagePath(path, true), path);
    }
}

TEST_F(MaterialLoadingServer, WaitEndsOnCancelAndOnTimeOut)
{
    // The server holds this package for 30 s; the waits below must end long before it.
    // The bounds only tell an ended wait from one that sat out the download.
    const QString slow = server.url(QStringLiteral("/files/filter/02_tone/Cool/package.zip?delay_ms=30000"));
    const QString slowPath = net + QStringLiteral("/filter/Slow/Slow.frag");

    std::atomic<bool> cancel{false};
    bool ok = true;
    QElapsedTimer t;
    t.start();
    QTimer::singleShot(200, [&] { cancel = true; });
    ASSERT_TRUE(runOnWorker([&] { ok = MaterialLoading::downPackage(slow, slowPath, 60000, [&] { return cancel.load(); }); },
                            25000));
    EXPECT_FALSE(ok);
    EXPECT_LT(t.elapsed(), 20000);

    t.restart();
    ASSERT_TRUE(runOnWorker([&] { ok = MaterialLoading::downPackage(slow, slowPath, 300, [] { return false; }); }, 25000));
    EXPECT_FALSE(ok);
    EXPECT_LT(t.elapsed(), 20000);

    // On the main thread the wait keeps the event loop turning, so the download can end.
    const QString path = net + QStringLiteral("/filter/Cool/Cool.frag");
    const QString good = server.url(QStringLiteral("/files/filter/02_tone/Cool/package.zip"));
    EXPECT_TRUE(MaterialLoading::downPackage(good, path, 20000, [] { return false; }));

    // A package that does not exist comes back as a failure with nothing cached.
    const QString missing = net + QStringLiteral("/sticker/Nope/Nope.png");
    EXPECT_FALSE(MaterialLoading::downPackage(server.url(QStringLiteral("/files/none.zip")), missing, 5000,
                                              [] { return false; }));
    EXPECT_TRUE(QDir(QFileInfo(missing).path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A project opened by a profile whose library never reached the server (no
// catalogue kept): the loading asks the server's catalogue for the caption
// template and fetches it; only what the server truly does not list is named
// unknown, and by its template's name, not the caption it shows. Where the
// server cannot be asked, nothing is called unknown.
TEST_F(MaterialLoadingServer, ALibraryItemIsUnknownOnlyWhenTheServersCatalogueDoesNotListIt)
{
    auto caption = [](const char* name) {
        auto rec = std::make_shared<KFPVEMaterialModel>();
        rec->MaterialType = KFTrackTypeText;
        rec->FilePath = QStringLiteral("*text\\%1\\config.json").arg(QLatin1String(name));
        rec->MaterialPath = rec->FilePath;
        rec->strDisplayText = QStringLiteral("Line01 the quick brown fox");
        rec->EndCutTime = rec->TotalTime = 5000000;
        return rec;
    };
    ASSERT_FALSE(QFileInfo::exists(net + QStringLiteral("/text/SaveList_301.json")));
    struct Case {
        const char* name;
        bool serverUp;
        bool fetched;
        bool unknown;
        bool unfetched;
    } cases[] = {
        {"TitleIn", true, true, false, false},
        {"NoSuchTemplate", true, false, true, false},
        {"TitleOut", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.serverUp)
            server.stop();
        MappingNotes notes;
        ProjectItemMapping::ItemList items;
        ASSERT_TRUE(runOnWorker([&] {
            items = ProjectItemMapping::recordsToItems({caption(c.name)}, KFTrackTypeText, {}, &notes);
        }, 60000));
        ASSERT_EQ(items.size(), 1);
        const QString config = net + QStringLiteral("/text/%1/config.json").arg(QLatin1String(c.name));
        EXPECT_EQ(QFileInfo::exists(config), c.fetched);
        EXPECT_EQ(notes.unrestored.join(QLatin1Char('|')).toStdString(), c.unknown ? c.name : "");
        EXPECT_EQ(notes.unfetched.join(QLatin1Char('|')).toStdString(), c.unfetched ? c.name : "");
    }
}

TEST(MaterialLoading, ReversedClipIsMadeAgainWithNothingPartialLeft)
{
    const QString source = rwtest::makeTestVideo(1.0, 160, 90, 25, false);
    ASSERT_FALSE(source.isEmpty());
    const QString dir = rwtest::makeTempDir(QStringLiteral("reverse"));
    const QString out = dir + QStringLiteral("/clip_reverse.mp4");
    ASSERT_TRUE(MaterialLoading::reverseMaterialFile(source, out));
    EXPECT_GT(QFileInfo(out).size(), 0);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no partial file beside it
    // A missing source fails and leaves nothing behind.
    EXPECT_FALSE(MaterialLoading::reverseMaterialFile(dir + QStringLiteral("/missing.mp4"), out + QStringLiteral("2")));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
