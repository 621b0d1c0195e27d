// Category, items, package download and unpacking for every material type, against the
// local material server and its sample catalogue.
#include "LocalMaterialServer.h"
#include "MainAPI.h"
#include "MaterialModels.h"
#include "TestEnv.h"
#include "UnpackUtil.h"

#include <QDirIterator>
#include <QFileInfo>
#include <gtest/gtest.h>

using nlohmann::json;
using rwtest::waitUntil;

namespace {

// The first file below the item folder whose relative path holds one of the patterns
// (tried in order) and not "thumb": how the cache finds an item's main file.
QString mainFile(const QString& itemFolder, const QStringList& patterns)
{
    QStringList entries;
    QDirIterator it(itemFolder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(itemFolder).relativeFilePath(it.next());
    // Directory iteration has no fixed order; sorting makes the choice the same on each run when
    // several files fit one pattern.
    entries.sort();
    // The patterns form the outer loop, so an earlier pattern beats an earlier file name: with
    // {".frag", ".jpeg"}, "z.frag" is taken before "a.jpeg".
    for (const QString& p : patterns)
        for (const QString& e : entries)
            if (e.contains(p) && !e.contains(QLatin1String("thumb")))
                return itemFolder + QLatin1Char('/') + e;
    // A null string means that no file fits, which is also the result for a folder that is missing
    // or empty; the caller checks it with isEmpty().
    return QString();
}

// Turns a callback request into a plain call: it sends, waits until either callback has set done,
// and returns the reply. A failure and a wait that runs out both give an empty optional, so
// callers assert on the result before they read it.
std::optional<json> request(std::function<void(NetManager::SuccessBlock, NetManager::FailureBlock)> send)
{
    std::optional<json> reply;
    bool done = false;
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
    const QString net = rwtest::makeTempDir(QStringLiteral("NetMaterial"));

    // trackType is what switchMaterialTypeToTrackType must answer for the type. The 0 given for
    // SourceMaterialTypeMediaAnimate is a filler, as that type skips the check at the end of the
    // loop.
    struct Case { uint64_t type; QStringList patterns; uint64_t trackType; };
    const std::vector<Case> cases = {
        {SourceMaterialTypeOpening, {".mp4", ".mov", ".flv", ".webm", ".png", ".jpg", ".bmp"}, 0},
        {SourceMaterialTypeBackdrop, {".mp4", ".mov", ".flv", ".webm", ".png", ".jpg", ".bmp"}, 1},
        {SourceMaterialTypeText, {"config.json"}, 3},  // first category is "文字片头"
        {SourceMaterialTypeEffect, {"config.json"}, 8},
        {SourceMaterialTypeTransition, {".frag", ".jpeg", "config.json"}, 9},
        {SourceMaterialTypeFilter, {".frag"}, 10},
        {SourceMaterialTypeOverlay, {".mp4", ".webm", ".png"}, 11},
        {SourceMaterialTypeSticker, {".mp4", ".webm", ".png"}, 2},
        {SourceMaterialTypeMediaAnimate, {"config.json"}, 0},
        {SourceMaterialTypeMusic, {".mp3"}, 12},
        {SourceMaterialTypeSoundEffect, {".mp3"}, 12},
    };
    for (const Case& c : cases) {
        const QString type = SourceMaterialEnum::stringFromType(c.type);
        SCOPED_TRACE(type.toStdString());
        MaterialItemModelPtr item;
        // Music and sound effects have their own pair of requests and their own models.
        // toMaterialItem turns the result into the common item, so download, unpacking and file
        // search below are shared by both branches.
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
                MainAPI::backImgAndOpeningContentRequest(MainAPI::materialParameters(type, QString()), ok, fail);
            });
            ASSERT_TRUE(reply);
            const auto cats = MaterialCategoryModel::listFromReply(*reply);
            // Entry 0 is the category of all items and entry 1 the first real one. Both are used
            // below, so fewer than two must end the test here.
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
            // These three values are filled in on the record here, after the list has been parsed.
            // They have to be in place before the folder and the track type are asked from the
            // item.
            item->toolName = cats[1]->title();
            item->categoryName = type;
            item->setMaterialType(c.type);

            // The category of all items lists at least as many.
            auto all = request([&](auto ok, auto fail) {
                MainAPI::backImgAndOpeningMaterialRequest(MainAPI::materialParameters(type, cats[0]->materialId), ok, fail);
            });
            ASSERT_TRUE(all);
            EXPECT_GE(MaterialItemModel::listFromReply(*all).size(), list.size());
        }

        const QString folder = item->itemFolder(net);
        ASSERT_FALSE(folder.isEmpty());
        // Packages of these two types are saved under the fixed name "file", the others under the
        // item's name. The test then goes by the path the download reports, not by this name.
        const QString fileName = (type == QLatin1String("effect") || type == QLatin1String("mediaAnimate"))
                                     ? QStringLiteral("file") : item->name;
        QString path;
        bool ok = false, done = false;
        NetManager::downloadFile(item->file_package, folder, fileName, {}, [&](const QString& p, bool good, const QString&) {
            path = p;
            ok = good;
            done = true;
        });
        // Two assertions keep the causes apart: the first fails when no callback came in time, the
        // second when the download ended but reported failure.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        ASSERT_TRUE(ok);
        // Only the file name is searched for "zip", so a folder name holding it has no effect. A
        // plain file such as an .mp3 stays as it was downloaded.
        if (QFileInfo(path).fileName().contains(QLatin1String("zip"))) {
            // Success is the same path coming back, so any other answer ends the test.
            ASSERT_EQ(UnpackUtil::unzipArchiveWithFilePath(path), path);
        }
        item->materialItemPath = mainFile(folder, c.patterns);
        ASSERT_FALSE(item->materialItemPath.isEmpty());
        // The file's presence alone is not enough: an entry created during unpacking but left with
        // 0 bytes would fail here.
        EXPECT_GT(QFileInfo(item->materialItemPath).size(), 0);
        if (c.type != SourceMaterialTypeMediaAnimate) {
            EXPECT_EQ(item->switchMaterialTypeToTrackType(item->materialType(), 0), c.trackType);
        }
    }
    MainAPI::setServerAddress(QString());
}
