// Category, items, package download and unpacking for every material type, against the
// local material server and its sample catalogue.
#include "KFFileManager.h"
#include "LocalMaterialServer.h"
#include "MainAPI.h"
#include "MaterialModels.h"
#include "TestEnv.h"
#include "UnpackUtil.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using nlohmann::json;
using rwtest::waitUntil;

namespace {

// Turns a callback request into a blocking call: it sends, then runs the event loop until one of
// the two callbacks fires or waitUntil's default 10 s pass. The result is empty on failure and on
// time-out alike, so callers assert on it before they dereference it.
std::optional<json> request(std::function<void(NetManager::SuccessBlock, NetManager::FailureBlock)> send)
{
    std::optional<json> reply;
    bool done = false;
    // Both callbacks set done, so a failed request ends the wait at once instead of running into
    // the time-out; only success fills reply.
    send([&](const json& r) { reply = r; done = true; }, [&](int64_t, const QString&) { done = true; });
    waitUntil([&] { return done; });
    return reply;
}

} // namespace

TEST(CatalogueFlow, EveryMaterialTypeDownloadsAndUnpacks)
{
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start());
    MainAPI::setServerAddress(server.base());
    KFFileManager& cache = KFFileManager::sharedManager();
    const QString net = cache.netMaterialPath();
    QDir(net).removeRecursively();  // start with an empty material cache
    // The removal above takes the root folder itself, so it has to be made again before anything
    // is stored in it.
    QDir().mkpath(net);

    // Pairs a material type with the track type that switchMaterialTypeToTrackType must give for
    // the downloaded item. The 0 of SourceMaterialTypeMediaAnimate is not compared, since that
    // check is skipped below.
    struct Case { uint64_t type; uint64_t trackType; };
    const std::vector<Case> cases = {
        {SourceMaterialTypeOpening, 0},    {SourceMaterialTypeBackdrop, 1},
        {SourceMaterialTypeText, 3},  // its first category is "文字片头": a text opening
        {SourceMaterialTypeEffect, 8},     {SourceMaterialTypeTransition, 9}, {SourceMaterialTypeFilter, 10},
        {SourceMaterialTypeOverlay, 11},   {SourceMaterialTypeSticker, 2},    {SourceMaterialTypeMediaAnimate, 0},
        {SourceMaterialTypeMusic, 12},     {SourceMaterialTypeSoundEffect, 12},
    };
    for (const Case& c : cases) {
        const QString type = SourceMaterialEnum::stringFromType(c.type);
        SCOPED_TRACE(type.toStdString());
        MaterialItemModelPtr item;
        // Music and sound effects have their own requests and models. Their first record is
        // converted to a material item, so everything after this branch is shared by all types.
        if (c.type == SourceMaterialTypeMusic || c.type == SourceMaterialTypeSoundEffect) {
            auto reply = request([&](auto ok, auto fail) {
                MainAPI::musicClassifyRequest({{QStringLiteral("type"), type}}, ok, fail);
            });
            ASSERT_TRUE(reply);
            const auto cats = MusicCategoryModel::listFromReply(*reply);
            ASSERT_FALSE(cats.empty());
            auto items = request([&](auto ok, auto fail) {
                MainAPI::musicContentRequest({{QStringLiteral("type"), type}, {QStringLiteral("category"), cats[0]->musicId}},
                                             ok, fail);
            });
            ASSERT_TRUE(items);
            const auto music = MusicItemModel::listFromReply(*items);
            ASSERT_FALSE(music.empty());
            item = music[0]->toMaterialItem(c.type);
        } else {
            auto reply = request([&](auto ok, auto fail) {
                // An empty category id asks for the category list; the same parameters with an id
                // are used below to ask for the items of that category.
                MainAPI::backImgAndOpeningContentRequest(MainAPI::materialParameters(type, QString()), ok, fail);
            });
            ASSERT_TRUE(reply);
            const auto cats = MaterialCategoryModel::listFromReply(*reply);
            // Two are needed: the first is the category that holds all items, the second an
            // ordinary one whose items are fetched.
            ASSERT_GE(cats.size(), 2u);
            EXPECT_EQ(cats[0]->pid, 0);
            EXPECT_FALSE(cats[1]->update_time.isEmpty());
            auto items = request([&](auto ok, auto fail) {
                MainAPI::backImgAndOpeningMaterialRequest(MainAPI::materialParameters(type, cats[1]->materialId), ok, fail);
            });
            ASSERT_TRUE(items);
            const auto list = MaterialItemModel::listFromReply(*items);
            ASSERT_FALSE(list.empty());
            item = list[0];
            EXPECT_EQ(item->category_id, cats[1]->materialId);
            item->toolName = cats[1]->title();
            // The item gets its type string here because the cache calls below look it up by
            // cacheName together with categoryName.
            item->categoryName = type;
            item->setMaterialType(c.type);

            // The category of all items lists at least as many.
            auto all = request([&](auto ok, auto fail) {
                MainAPI::backImgAndOpeningMaterialRequest(MainAPI::materialParameters(type, cats[0]->materialId), ok, fail);
            });
            ASSERT_TRUE(all);
            EXPECT_GE(MaterialItemModel::listFromReply(*all).size(), list.size());
        }

        // As a tile shows the record: its update time is stored, which makes the item folder.
        const QString folder = item->itemFolder(net);
        ASSERT_FALSE(folder.isEmpty());
        ASSERT_TRUE(cache.saveMaterialItem(item->cacheName(), item->categoryName, item->update_time.toStdString()));
        // A stored update time alone must not count as a cached item; the same call has to turn
        // true once the package is in the folder.
        EXPECT_FALSE(cache.isExistMaterialItem(item->cacheName(), item->categoryName));
        // Effects and media animations are saved as "file", the others under the item's own name;
        // the extension comes from the address.
        const QString fileName = (type == QLatin1String("effect") || type == QLatin1String("mediaAnimate"))
                                     ? QStringLiteral("file") : item->name;
        QString path;
        bool ok = false, done = false;
        NetManager::downloadFile(item->file_package, folder, fileName, {}, [&](const QString& p, bool good, const QString&) {
            path = p;
            ok = good;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_TRUE(ok);
        // Only archives are unpacked; a material that arrives as a single file is used as
        // downloaded. The unpacker returns the path it was given when it succeeds.
        if (QFileInfo(path).fileName().contains(QLatin1String("zip"))) {
            ASSERT_EQ(UnpackUtil::unzipArchiveWithFilePath(path), path);
        }
        EXPECT_TRUE(cache.isExistMaterialItem(item->cacheName(), item->categoryName));
        item->materialItemPath = cache.getMaterialItemFilePath(item->cacheName(), item->categoryName,
                                                               int64_t(item->materialType()));
        ASSERT_FALSE(item->materialItemPath.isEmpty());
        // The added slash stops a sibling folder from matching: with folder ".../Warm", a file in
        // ".../Warm2" would pass a bare prefix test.
        EXPECT_TRUE(item->materialItemPath.startsWith(folder + QLatin1Char('/')));
        // QFileInfo gives size 0 for a file that does not exist, so this also proves that the path
        // found is real.
        EXPECT_GT(QFileInfo(item->materialItemPath).size(), 0);
        if (c.type != SourceMaterialTypeMediaAnimate) {
            EXPECT_EQ(item->switchMaterialTypeToTrackType(item->materialType(), 0), c.trackType);
        }
    }
    // The server stops when this scope ends, so the address set above must not stay behind for
    // later tests in the same process.
    MainAPI::setServerAddress(QString());
}
