// The library against the bundled material server as a new user meets it: items whose
// names hold Chinese characters and spaces, a server that moved to another port since
// the last run, the facts the server states for every item, and failures said in the
// interface's language.
#include "../material/LocalMaterialServer.h"
#include "KFFileManager.h"
#include "LibraryTestSupport.h"
#include "MainAPI.h"
#include "SourceMaterialItem.h"
#include "SourceMaterialView.h"
#include "TestEnv.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using libtest::TileDownload;
using nlohmann::json;
using rwtest::waitUntil;

namespace {

QString net() { return KFFileManager::sharedManager().netMaterialPath(); }

// Each test starts its own server through start(), not SetUp, because one of them needs two
// servers in turn. The usual path is start(), then loaded() for a filled grid, named() for one
// record and clickToDownload() for its package.
class CatalogueServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests serve a copy because one of them writes a broken package into the catalogue.
        catalogue = rwtest::catalogueCopy();
        ASSERT_TRUE(libtest::catalogueOnDisk());
        // The cache folder is shared by all tests. Lists or packages left from an earlier one
        // would be taken as already present, and the requests and downloads under test might not
        // happen.
        for (const char* t : {"opening", "cloud_music", "sticker"})
            QDir(net() + "/" + t).removeRecursively();
    }
    void TearDown() override { MainAPI::setServerAddress(QString()); }

    bool start(rwtest::LocalMaterialServer& server)
    {
        // The address is set only after a successful start, since base() is that of the running
        // server. On failure the earlier address stays and the caller's assertion ends the test.
        if (!server.start(catalogue))
            return false;
        MainAPI::setServerAddress(server.base());
        return true;
    }
    // A grid of the type with its whole catalogue loaded.
    std::unique_ptr<SourceMaterialView> loaded(uint64_t type)
    {
        const bool music = type == SourceMaterialTypeMusic || type == SourceMaterialTypeSoundEffect;
        std::unique_ptr<SourceMaterialView> g(music ? new SourceMusicView : new SourceMaterialView);
        g->resize(400, 500);
        bool done = false;
        // The signal is connected before setMaterialType, which sets the load going; connected
        // afterwards, a load that finished at once would be missed and the wait would run out.
        QObject::connect(g.get(), &SourceMaterialView::catalogueLoaded, g.get(), [&] { done = true; });
        g->setMaterialType(type);
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        EXPECT_TRUE(libtest::catalogueOnDisk());
        return g;
    }
    // Answers the first record of that name in grid order, or null if there is none, so callers
    // assert before using it.
    static MaterialItemModelPtr named(const SourceMaterialView& grid, const QString& name)
    {
        for (const auto& m : grid.dataSourceArray())
            if (m->name == name)
                return m;
        return nullptr;
    }
    // Clicks a tile of the record as the grid shows it; answers the failure (empty: it downloaded).
    static QString clickToDownload(const MaterialItemModelPtr& record, uint64_t type, const QString& category)
    {
        // The record is changed in place through the shared pointer. That is why a caller can read
        // materialItemPath from its own pointer after the download.
        record->categoryName = category;
        record->setMaterialType(type);
        TileDownload download(record);
        if (!download.start())
            return QStringLiteral("no window");
        if (!waitUntil([&] { return download.ended; }, 20000))
            return QStringLiteral("no end");
        // An empty failure text is not taken as success by itself: the tile must also report the
        // package as downloaded. Each way of failing gives a non-empty answer, so callers need
        // only one isEmpty() check.
        if (download.failure.isEmpty() && !download.tile->isDowned())
            return QStringLiteral("not downloaded");
        return download.failure;
    }
    // Both callbacks end the wait, so the expectation only proves that an answer came. After a
    // failure the returned json is still null.
    json post(const rwtest::LocalMaterialServer& server, const QString& path, const QVariantMap& fields)
    {
        json out;
        bool done = false;
        NetManager::postWithURL(server.url(path), fields, [&](const json& r) { out = r; done = true; },
                                [&](int64_t, const QString&) { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }

    QString catalogue;
};

} // namespace

TEST_F(CatalogueServerTest, ItemsWhoseAddressesHoldChineseAndSpacesDownload)
{
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(start(server));
    struct Case {
        uint64_t type;
        const char* category;
        QString name;
        QString mainFile;  // below the item folder
    };
    // Both names hold Chinese characters and a space. The opening is a package whose main file has
    // a plain name, while the music file carries the item's name itself, so the second case also
    // tests such a name on disk.
    const QList<Case> cases = {
        {SourceMaterialTypeOpening, "opening", "夏日 海滩", "clip.mp4"},
        {SourceMaterialTypeMusic, "cloud_music", "海浪 声音", "海浪 声音.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        auto grid = loaded(c.type);
        const MaterialItemModelPtr item = named(*grid, c.name);
        ASSERT_TRUE(item) << "the sample catalogue lists it";
        const QString failure = clickToDownload(item, c.type, c.category);
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        // The two checks complement each other: isFile() proves that the stored path opens as
        // written, and the ending proves that the name was kept readable. A file saved with a
        // percent-encoded name would pass the first and fail the second for the music case.
        EXPECT_TRUE(QFileInfo(item->materialItemPath).isFile()) << item->materialItemPath.toStdString();
        EXPECT_TRUE(item->materialItemPath.endsWith(c.mainFile)) << item->materialItemPath.toStdString();
    }
}

// The start script runs the sample server on a new port each time: the item lists kept
// from the last run name the old port, and a download must go to the server of now.
TEST_F(CatalogueServerTest, ListsKeptFromAServerAtAnotherAddressAreAskedAgain)
{
    {
        // The inner block destroys the first server and its grid before the second server starts.
        // What remains of them is the lists on disk, whose addresses name the first server.
        rwtest::LocalMaterialServer first;
        ASSERT_TRUE(start(first));
        auto grid = loaded(SourceMaterialTypeOpening);
        ASSERT_TRUE(named(*grid, "Coast"));
    }
    rwtest::LocalMaterialServer second;
    ASSERT_TRUE(start(second));
    auto grid = loaded(SourceMaterialTypeOpening);
    const MaterialItemModelPtr coast = named(*grid, "Coast");
    ASSERT_TRUE(coast);
    // A record taken from the kept list would still begin with the first server's address, so this
    // shows that the list was requested again.
    EXPECT_TRUE(coast->file_package.startsWith(second.base())) << coast->file_package.toStdString();
    const QString failure = clickToDownload(coast, SourceMaterialTypeOpening, "opening");
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();

    // While the address stays, the kept lists serve and only the categories are asked.
    post(second, "/test/requests/clear", {});
    auto again = loaded(SourceMaterialTypeOpening);
    // The log was cleared just before the third grid was loaded, so it shows that load alone. The
    // lambda is called on the spot to let the log be const.
    const json log = [&] {
        json out;
        bool done = false;
        NetManager::getWithURL(second.url("/test/requests"), {}, [&](const json& r) { out = r; done = true; },
                               [&](int64_t, const QString&) { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return out;
    }();
    QStringList paths;
    for (const auto& r : log.value("requests", json::array()))
        paths << QString::fromStdString(r.value("path", ""));
    // A single category request with no material request after it means that the items came from
    // the lists kept by the second load.
    EXPECT_EQ(paths, QStringList{"/api/v2/category"});
}

TEST_F(CatalogueServerTest, TheSampleServerStatesSizeChecksumAndLengthOfEveryItem)
{
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(start(server));
    std::vector<json> items;
    for (const char* type : {"opening", "backdrop", "sticker", "transition", "mediaAnimate"})
        for (const json& r : post(server, "/api/v2/material", {{"type", type}, {"version", "1"}}).value("data", json::array()))
            items.push_back(r);
    // Sounds take two steps: typedata lists the categories of a type, and appdata is then asked
    // once for each category id.
    for (const char* type : {"cloud_music", "audio"})
        for (const json& c : post(server, "/api/v1/typedata", {{"type", type}}).value("data", json::array()))
            for (const json& r : post(server, "/api/v1/appdata", {{"type", type}, {"category", QString::fromStdString(c.value("id", std::string()))}})
                                     .value("data", json::array()))
                items.push_back(r);
    // Missing data falls back to an empty array, so without this bound the loop below could pass
    // without having checked a single item.
    ASSERT_GT(items.size(), 15u);
    // The anchors demand exactly 32 lower-case hexadecimal digits; a longer, shorter or upper-case
    // checksum fails.
    const QRegularExpression md5(QStringLiteral("^[0-9a-f]{32}$"));
    for (const json& r : items) {
        SCOPED_TRACE(r.value("name", ""));
        const MaterialFileFacts facts = MaterialFileFacts::fromJson(r);
        EXPECT_GT(facts.file_size, 0);
        EXPECT_TRUE(md5.match(facts.file_md5).hasMatch()) << facts.file_md5.toStdString();
        // Each record must have the key, but the range below is checked only where "file" names an
        // .mp3. Both bounds are exclusive, so 2.0 passes and 1.5 does not.
        ASSERT_TRUE(r.contains("duration"));
        // A sound states its length; so does a package whose main file is a video.
        if (r.contains("file") && r.value("file", "").find(".mp3") != std::string::npos) {
            EXPECT_GT(facts.duration, 1.5);
            EXPECT_LT(facts.duration, 2.5);
        }
    }
}

TEST_F(CatalogueServerTest, DownloadFailuresAreSaidInTheInterfaceLanguage)
{
    libtest::ChineseMessages chinese;
    ASSERT_TRUE(chinese.ok());
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(start(server));
    QDir().mkpath(catalogue + "/broken");
    {
        // The block closes the file, and so flushes it, before the server is asked for it.
        QFile f(catalogue + "/broken/pack.zip");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 letters "z" form no zip archive. The download itself can succeed, so the failure
        // must come from unpacking.
        f.write(QByteArray(4096, 'z'));
    }
    struct Case {
        const char* name;
        QString address;
        const char* said;
    };
    // gone.zip is not created, so its message must carry the status 404. pack.zip exists but
    // cannot be unpacked, so its message must speak of the archive.
    const QList<Case> cases = {
        {"Gone", server.url("/files/broken/gone.zip"), "404"},
        {"Broken", server.url("/files/broken/pack.zip"), "压缩包"},
    };
    // Three Latin letters in a row count as English. Digits such as 404 and runs of one or two
    // letters do not match.
    const QRegularExpression english(QStringLiteral("[A-Za-z]{3,}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = std::make_shared<MaterialItemModel>();
        r->name = c.name;
        r->category_id = "1";
        r->update_time = "1";
        r->file_package = c.address;
        const QString failure = clickToDownload(r, SourceMaterialTypeSticker, "sticker");
        EXPECT_TRUE(failure.contains(QString::fromUtf8(c.said))) << failure.toStdString();
        // The item's own name and the format's name are the only Latin text in it.
        QString words = failure;
        words.remove(QString::fromLatin1(c.name));
        // "zip" is exactly three letters long and would match the pattern, as would "Gone" or
        // "Broken". The removal respects case, so "ZIP" would still be reported.
        words.remove(QStringLiteral("zip"));
        EXPECT_FALSE(english.match(words).hasMatch()) << failure.toStdString();
    }
}
