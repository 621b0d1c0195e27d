// The library against servers that misbehave: every failure is said in the tab or on the
// tile, nothing that passes for a good download stays in the cache, and while the server
// cannot be reached the grids show the catalogue kept in the cache, marked offline.
#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "KFFileManager.h"
#include "LibraryTestSupport.h"
#include "MainAPI.h"
#include "SourceMaterialItem.h"
#include "SourceMaterialView.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TestZip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <gtest/gtest.h>

using rwtest::filesBelow;
using rwtest::waitUntil;

namespace {

QString net() { return KFFileManager::sharedManager().netMaterialPath(); }

QStringList names(const SourceMaterialView& grid)
{
    QStringList out;
    for (const auto& m : grid.dataSourceArray())
        out << m->name;
    return out;
}
using libtest::TileDownload;

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        catalogue = rwtest::catalogueCopy();
        ASSERT_TRUE(server.start(catalogue));
        MainAPI::setServerAddress(server.base());
        ASSERT_TRUE(libtest::catalogueOnDisk());
        for (const char* t : {"opening", "sticker", "cloud_music"})
            QDir(net() + "/" + t).removeRecursively();
    }
    void TearDown() override
    {
        MainAPI::setServerAddress(QString());
        NetManager::setRequestTimeout(15000);
    }
    // Every later API request misbehaves as the mode says ("" ends it).
    void mode(const QString& m, const QString& msg = QString())
    {
        bool done = false;
        NetManager::postWithURL(server.url("/test/mode"), {{"mode", m}, {"msg", msg}},
                                [&](const nlohmann::json&) { done = true; }, [&](int64_t, const QString&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }
    std::unique_ptr<SourceMaterialView> grid(uint64_t type)
    {
        const bool music = type == SourceMaterialTypeMusic || type == SourceMaterialTypeSoundEffect;
        std::unique_ptr<SourceMaterialView> g(music ? new SourceMusicView : new SourceMaterialView);
        g->resize(400, 500);
        g->setMaterialType(type);
        return g;
    }
    std::unique_ptr<SourceMaterialView> loaded(uint64_t type)
    {
        auto g = grid(type);
        EXPECT_TRUE(waitUntil([&] { return !g->dataSourceArray().isEmpty(); }, 20000));
        EXPECT_TRUE(libtest::catalogueOnDisk());
        return g;
    }
    QString catalogue;
    rwtest::LocalMaterialServer server;
};

} // namespace

TEST_F(HostileServerTest, EveryCatalogueFailureIsSaidInTheTabWithAWayToRetry)
{
    struct Case {
        const char* what;
        const char* mode;
        const char* serverMessage;
        const char* said;  // a part of the tab's message
    };
    const Case cases[] = {
        {"garbage instead of JSON", "notjson", "", "not a catalogue"},
        {"an error code", "error", "under maintenance", "error 503 (under maintenance)."},
        {"an error code without words", "error", "", "error 503."},
        {"an error status", "status", "database down", "error 500 (database down)."},
        {"a dropped connection", "drop", "", "cannot be reached"},
        {"a hung server", "hang", "", "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode(c.mode, c.serverMessage);
        NetManager::setRequestTimeout(1500);  // the hung server's wait, made short
        auto g = grid(SourceMaterialTypeOpening);
        EXPECT_TRUE(g->message().contains("Loading")) << g->message().toStdString();
        ASSERT_TRUE(waitUntil([&] { return g->message().contains(c.said); }, 20000)) << g->message().toStdString();
        EXPECT_TRUE(g->messageLine()->isVisibleTo(g.get()));
        EXPECT_TRUE(g->messageLine()->text().contains("href")) << "no way to try again";
        EXPECT_TRUE(g->dataSourceArray().isEmpty());
        EXPECT_FALSE(g->isOffline());
        // Once the server answers well, trying again fills the grid and the line goes.
        NetManager::setRequestTimeout(15000);
        mode("");
        g->retry();
        ASSERT_TRUE(waitUntil([&] { return g->dataSourceArray().size() == 4; }, 20000));
        EXPECT_TRUE(g->message().isEmpty()) << g->message().toStdString();
        EXPECT_FALSE(g->messageLine()->isVisibleTo(g.get()));
        ASSERT_TRUE(libtest::catalogueOnDisk());
        QDir(net() + "/opening").removeRecursively();
    }

    // An item list that fails is said too, once the walk has ended.
    mode("");
    {
        bool done = false;
        NetManager::postWithURL(server.url("/test/fail"), {{"type", "opening"}, {"category", "101"}},
                                [&](const nlohmann::json&) { done = true; }, [&](int64_t, const QString&) { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        auto g = loaded(SourceMaterialTypeOpening);
        ASSERT_TRUE(waitUntil([&] { return g->message().contains("1 of the categories"); })) << g->message().toStdString();
        EXPECT_TRUE(g->message().contains("failing on purpose")) << g->message().toStdString();
    }

    // No server at all, and one that is not there: the empty tab says which.
    server.stop();
    auto stopped = grid(SourceMaterialTypeSticker);
    ASSERT_TRUE(waitUntil([&] { return stopped->message().contains("cannot be reached"); }))
        << stopped->message().toStdString();
    EXPECT_TRUE(stopped->messageLine()->text().contains("href"));
    MainAPI::setServerAddress(QString());
    auto none = grid(SourceMaterialTypeSticker);
    ASSERT_TRUE(waitUntil([&] { return none->message().contains("has no server"); })) << none->message().toStdString();
    EXPECT_FALSE(none->messageLine()->text().contains("href"));
}

TEST_F(HostileServerTest, FailedDownloadsAreSaidOnTheTileAndLeaveNothingInTheCache)
{
    const QString hostile = catalogue + "/hostile";
    QDir().mkpath(hostile);
    ASSERT_TRUE(rwtest::writeZip(hostile + "/readme.zip", {{"Readme/readme.txt", "nothing to show"}}));
    ASSERT_TRUE(rwtest::writeZip(hostile + "/escape.zip", {{"Escape/star.png", "x"}, {"Escape/../../evil.png", "x"}}));
    ASSERT_TRUE(rwtest::writeZip(hostile + "/link.zip", {{"Link/star.png", "/etc/passwd", true}}));
    mode("status", "quota exceeded");
    const QString mp3 = "/test/cut/cloud_music/01_calm/Calm1/Calm1.mp3";
    struct Case {
        const char* name;
        uint64_t type;
        const char* category;
        QString package;
        const char* said;  // a part of the message; empty: the download succeeds
    };
    const QList<Case> cases = {
        {"Readme", SourceMaterialTypeSticker, "sticker", server.url("/files/hostile/readme.zip"), "no file this material can use"},
        {"Escape", SourceMaterialTypeSticker, "sticker", server.url("/files/hostile/escape.zip"), "refused"},
        {"Link", SourceMaterialTypeSticker, "sticker", server.url("/files/hostile/link.zip"), "refused"},
        {"Gone", SourceMaterialTypeSticker, "sticker", server.url("/files/hostile/gone.zip"), "404"},
        {"Said", SourceMaterialTypeSticker, "sticker", server.url("/api/v2/pack.zip"), "The server said: quota exceeded"},
        {"Cut", SourceMaterialTypeMusic, "cloud_music", server.url(mp3), "cut short"},
        {"Whole", SourceMaterialTypeMusic, "cloud_music", server.url("/files/cloud_music/01_calm/Calm1/Calm1.mp3"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = std::make_shared<MaterialItemModel>();
        r->name = c.name;
        r->category_id = "1";
        r->categoryName = c.category;
        r->update_time = "1";
        r->file_package = c.package;
        r->setMaterialType(c.type);
        TileDownload download(r);
        ASSERT_TRUE(download.start());
        SourceMaterialItem* tile = download.tile;
        EXPECT_TRUE(tile->messageLabel()->isVisible());  // "Downloading…" while it runs
        ASSERT_TRUE(waitUntil([&] { return download.ended; }, 20000));
        const QString& failure = download.failure;
        const QString folder = net() + "/" + c.category + "/" + c.name;
        if (!*c.said) {
            EXPECT_TRUE(tile->isDowned());
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_FALSE(tile->messageLabel()->isVisible());
            EXPECT_EQ(QFileInfo(r->materialItemPath).size(), QFileInfo(catalogue + "/cloud_music/01_calm/Calm1/Calm1.mp3").size());
            continue;
        }
        EXPECT_TRUE(failure.contains(c.said)) << failure.toStdString();
        EXPECT_EQ(download.failedName, c.name);
        EXPECT_FALSE(tile->isDowned());
        EXPECT_TRUE(r->materialItemPath.isEmpty());
        EXPECT_EQ(r->downloadMessage, failure);
        EXPECT_TRUE(tile->messageLabel()->isVisible());
        EXPECT_TRUE(tile->messageLabel()->text().contains("retry")) << tile->messageLabel()->text().toStdString();
        EXPECT_EQ(tile->toolTip(), failure);
        EXPECT_EQ(filesBelow(folder), QStringList{});
        EXPECT_FALSE(QFileInfo::exists(net() + "/evil.png"));
        // A tile made again for the record still says so.
        SourceMaterialItem again;
        again.setItemModel(r);
        EXPECT_TRUE(again.messageLabel()->isVisibleTo(&again));
    }
    mode("");
}

// A constant-rate mp3 without a header of its length, cut in half and the connection
// closed: nothing in the transfer tells, and the half reads as a whole file of half the
// length. Where the catalogue states the file's size, checksum or length, the download is
// refused and says why; where neither the catalogue nor the server states anything, the
// download cannot be checked and is refused too, whole or not.
TEST_F(HostileServerTest, ACutDownloadIsRefusedWhereTheCatalogueStatesTheFile)
{
    const QString whole = catalogue + "/hostile/plain.mp3";
    QDir().mkpath(catalogue + "/hostile");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-ac", "2",
                                   "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0"},
                                  whole));
    QFile bytes(whole);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray content = bytes.readAll();
    MaterialFileFacts all;
    all.file_size = content.size();
    all.file_md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());
    all.duration = 10.03;
    MaterialFileFacts size, md5, length;
    size.file_size = all.file_size;
    md5.file_md5 = all.file_md5;
    length.duration = all.duration;

    const QString cut = server.url("/test/cut/hostile/plain.mp3");
    struct Case {
        const char* name;
        QString address;
        MaterialFileFacts stated;
        const char* said;  // a part of the message; empty: the download is kept
    };
    const QList<Case> cases = {
        {"Size", cut, size, "bytes where the catalogue states"},
        {"Checksum", cut, md5, "checksum differs"},
        {"Length", cut, length, "where the catalogue states 10.03 s"},
        {"Unstated", cut, MaterialFileFacts(), "cut short cannot be told from a whole one"},
        {"UnstatedWhole", cut + "?fraction=1", MaterialFileFacts(), "cut short cannot be told from a whole one"},
        {"WholeAllStated", cut + "?fraction=1", all, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = std::make_shared<MaterialItemModel>();
        r->name = c.name;
        r->categoryName = "cloud_music";
        r->update_time = "1";
        r->file_package = c.address;
        r->fileFacts = c.stated;
        r->setMaterialType(SourceMaterialTypeMusic);
        TileDownload download(r);
        ASSERT_TRUE(download.start());
        SourceMaterialItem* tile = download.tile;
        ASSERT_TRUE(waitUntil([&] { return download.ended; }, 20000));
        const QString& failure = download.failure;
        const QString folder = net() + "/cloud_music/" + c.name;
        if (!*c.said) {
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_TRUE(tile->isDowned());
            EXPECT_TRUE(QFileInfo::exists(r->materialItemPath));
            continue;
        }
        EXPECT_TRUE(failure.startsWith("Download failed: ")) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.said)) << failure.toStdString();
        EXPECT_FALSE(tile->isDowned());
        EXPECT_TRUE(r->materialItemPath.isEmpty());
        EXPECT_EQ(tile->toolTip(), failure);
        EXPECT_EQ(filesBelow(folder), QStringList{});
    }
}

TEST_F(HostileServerTest, WithTheServerStoppedTheGridsShowTheCachedCatalogueOffline)
{
    QStringList online, onlineMusic;
    QString kept;
    {
        auto g = loaded(SourceMaterialTypeOpening);
        online = names(*g);
        auto music = loaded(SourceMaterialTypeMusic);
        onlineMusic = names(*music);
        // One package is downloaded before the server goes.
        const MaterialItemModelPtr coast = g->dataSourceArray().front();
        coast->categoryName = "opening";
        coast->setMaterialType(SourceMaterialTypeOpening);
        SourceMaterialItem tile;
        tile.setItemModel(coast);
        bool done = false;
        QObject::connect(&tile, &SourceMaterialItem::downloaded, &tile, [&] { done = true; });
        tile.downPackage(coast);
        ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
        kept = coast->materialItemPath;
    }
    server.stop();
    auto g = grid(SourceMaterialTypeOpening);
    auto music = grid(SourceMaterialTypeMusic);
    for (SourceMaterialView* v : {g.get(), music.get()}) {
        ASSERT_TRUE(waitUntil([&] { return v->message().contains("Offline"); })) << v->message().toStdString();
        EXPECT_TRUE(v->isOffline());
        EXPECT_TRUE(v->message().contains("cannot be reached"));
        EXPECT_TRUE(v->messageLine()->isVisibleTo(v));
    }
    // The cached lists are read off the interface thread: they follow the note.
    EXPECT_TRUE(waitUntil([&] { return names(*g) == online; })) << names(*g).join(", ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return names(*music) == onlineMusic; })) << names(*music).join(", ").toStdString();
    // The package on disk is still downloaded and usable; the others still await the server.
    const MaterialItemModelPtr coast = g->dataSourceArray().front();
    coast->categoryName = "opening";
    coast->setMaterialType(SourceMaterialTypeOpening);
    SourceMaterialItem tile;
    tile.setItemModel(coast);
    EXPECT_TRUE(tile.isDowned());
    EXPECT_EQ(coast->materialItemPath, kept);
    EXPECT_TRUE(QFileInfo::exists(kept));
    // Choosing the tab again asks again; the cached catalogue stays meanwhile.
    g->setMaterialType(SourceMaterialTypeOpening);
    QTest::qWait(300);
    EXPECT_EQ(names(*g), online);
    EXPECT_TRUE(g->isOffline());

    // The server is back: the next choice of the tab goes online again.
    ASSERT_TRUE(server.start(catalogue));
    MainAPI::setServerAddress(server.base());
    g->setMaterialType(SourceMaterialTypeOpening);
    ASSERT_TRUE(waitUntil([&] { return !g->isOffline(); }, 20000));
    EXPECT_TRUE(g->message().isEmpty()) << g->message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return names(*g) == online; }));
}

TEST_F(HostileServerTest, InTheChineseInterfaceTheOfflineNoteReadsAsChineseSentences)
{
    libtest::ChineseMessages chinese;
    ASSERT_TRUE(chinese.ok());
    loaded(SourceMaterialTypeOpening);  // the catalogue the grids fall back on
    const QString offline = QStringLiteral("当前离线，显示的是之前保存的素材目录。");
    struct Case {
        const char* what;
        const char* mode;
        const char* serverMessage;
        QString said;  // the whole note
    };
    const Case cases[] = {
        {"an error code without words", "error", "", QStringLiteral("素材服务器返回错误（代码 503）。") + offline},
        {"an error code with words", "error", "维护中", QStringLiteral("素材服务器返回错误（代码 503：维护中）。") + offline},
        {"an error status with words", "status", "数据库故障", QStringLiteral("素材服务器返回错误（代码 500：数据库故障）。") + offline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mode(c.mode, QString::fromUtf8(c.serverMessage));
        auto g = grid(SourceMaterialTypeOpening);
        ASSERT_TRUE(waitUntil([&] { return g->isOffline(); }, 20000)) << g->message().toStdString();
        EXPECT_EQ(g->message().toStdString(), c.said.toStdString());
    }

    // A dropped connection: Qt's own words on it stand in the brackets of the sentence.
    mode("drop");
    auto g = grid(SourceMaterialTypeOpening);
    ASSERT_TRUE(waitUntil([&] { return g->isOffline(); }, 20000)) << g->message().toStdString();
    EXPECT_TRUE(g->message().startsWith(QStringLiteral("无法连接素材服务器（"))) << g->message().toStdString();
    EXPECT_TRUE(g->message().endsWith(QStringLiteral("）。") + offline)) << g->message().toStdString();
    mode("");
}

TEST_F(HostileServerTest, OfflineTheGridShowsOnlyListsSavedFromTheConfiguredAddress)
{
    QStringList online;
    {
        auto g = loaded(SourceMaterialTypeOpening);
        online = names(*g);
        ASSERT_FALSE(online.isEmpty());
    }
    server.stop();
    // Another address that cannot be reached: the lists saved from the first one lead
    // to files that are not to be had from here.
    MainAPI::setServerAddress(QStringLiteral("http://127.0.0.1:9"));
    {
        auto g = grid(SourceMaterialTypeOpening);
        ASSERT_TRUE(waitUntil([&] { return g->message().contains("another server address"); }, 20000))
            << g->message().toStdString();
        EXPECT_TRUE(g->isOffline());
        EXPECT_TRUE(g->messageLine()->isVisibleTo(g.get()));
        EXPECT_EQ(names(*g), QStringList{});
    }
    // Back at the address the lists came from, they show though the server is still away.
    MainAPI::setServerAddress(server.base());
    auto g = grid(SourceMaterialTypeOpening);
    ASSERT_TRUE(waitUntil([&] { return names(*g) == online; }, 20000)) << g->message().toStdString();
    EXPECT_TRUE(g->isOffline());
    EXPECT_FALSE(g->message().contains("another server address")) << g->message().toStdString();
}
