// The material tile against the local material server: cache state, package download and
// unpacking, add buttons, drag and bad input.
#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "FlippedViews.h"
#include "KFFileManager.h"
#include "KFImageView.h"
#include "LibraryTestSupport.h"
#include "MaterialPackage.h"
#include "MaterialThumbnail.h"
#include "NetManager.h"
#include "VEMediaHelper.h"
#include "VEProxyStore.h"
#include "NotificationCenter.h"

#include <QCursor>
#include <QEnterEvent>
#include "SourceMaterialItem.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "YZButton.h"

#include <QDir>
#include <QDirIterator>
#include <QDrag>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QMimeData>
#include <gtest/gtest.h>

#include <QRegularExpression>

using rwtest::filesBelow;
using rwtest::waitUntil;

namespace {

QString net() { return KFFileManager::sharedManager().netMaterialPath(); }

MaterialItemModelPtr record(uint64_t type, const QString& category, const QString& name, const QString& package,
                            const QString& categoryId = QStringLiteral("1"), const QString& time = QStringLiteral("1"))
{
    auto r = std::make_shared<MaterialItemModel>();
    r->name = name;
    r->category_id = categoryId;
    r->categoryName = category;
    r->update_time = time;
    r->file_package = package;
    r->setMaterialType(type);
    return r;
}

// A media bin record of a file on disk.
MaterialItemModelPtr binRecord(const QString& path, const QString& name)
{
    auto r = std::make_shared<MaterialItemModel>();
    r->name = name;
    r->materialItemPath = path;
    r->categoryName = "local";
    return r;
}

// A cached package of an online record: one file in its item folder and the record's time.
void cacheItem(const QString& category, const QString& item, const QString& rel, const QString& time = "1")
{
    const QString path = net() + "/" + category + "/" + item + "/" + rel;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(KFFileManager::sharedManager().saveMaterialItem(item, category, time.toStdString()));
}

struct Posted : QObject {
    QList<Notification> list;
    Posted()
    {
        for (const char* name : {"sourceItemAdd", "sourceLocalItemAdd"})
            NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(name),
                                                           [this](const Notification& n) { list.append(n); });
    }
};

struct TileOwner : QObject, SourceMaterialItemDelegate {
    int clicks = 0;
    int rightClicks = 0;
    KFTrackMaterialModelPtr updated;
    void sourceMaterialItemCilcked(SourceMaterialItem*) override { ++clicks; }
    void sourceMaterialItemRightClicked(SourceMaterialItem*, const QPoint&) override { ++rightClicks; }
    void sourceMaterialItemUpdateLocalJson(SourceMaterialItem*, const KFTrackMaterialModelPtr& m) override
    {
        updated = m;
    }
};

// One tile in a window, under real pointer events.
struct TileWindow {
    TileWindow()
    {
        window.resize(200, 200);
        tile = new SourceMaterialItem(&window);
        tile->move(50, 50);
        tile->setDelegate(&owner);
    }
    bool show() { return wt::showActive(window); }
    // The tile of a record (and the media model it has read), on screen.
    bool show(const MaterialItemModelPtr& record, const KFTrackMaterialModelPtr& model = nullptr)
    {
        tile->setItemModel(record);
        if (model)
            tile->setMaterialModel(model);
        return show();
    }
    bool clickAndWaitForDownload()
    {
        bool done = false;
        QObject::connect(tile, &SourceMaterialItem::downloaded, &window, [&done] { done = true; });
        wt::click(tile, QPoint(40, 30));
        return waitUntil([&] { return done; }, 20000);
    }
    QWidget window;
    SourceMaterialItem* tile = nullptr;
    TileOwner owner;
};

class TileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }
    QString file(const QString& rel) const { return server.url(QStringLiteral("/files/") + rel); }
    rwtest::LocalMaterialServer server;
};

} // namespace

TEST_F(TileTest, ClickDownloadsAndUnpacksIntoTheCache)
{
    struct Case {
        uint64_t type;
        const char* category;
        const char* name;
        const char* categoryId;
        const char* package;
        const char* archive;   // where the download lands, below the material folder
        const char* mainFile;  // how the main file's name ends
    };
    const Case cases[] = {
        {SourceMaterialTypeEffect, "effect", "Glow", "12", "effect/02_light/Glow/package.zip", "effect/12_Glow/file.zip",
         "config.json"},
        {SourceMaterialTypeFilter, "filter", "Warm", "501", "filter/02_tone/Warm/package.zip", "filter/Warm/Warm.zip",
         ".frag"},
        {SourceMaterialTypeTransition, "transition", "Fade", "701", "transition/02_basic/Fade/package.zip",
         "transition/Fade/Fade.zip", ".frag"},
        {SourceMaterialTypeMusic, "cloud_music", "Calm1", "1101", "cloud_music/01_calm/Calm1/Calm1.mp3?v=1",
         "cloud_music/Calm1/Calm1.mp3", ".mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileWindow w;
        auto r = record(c.type, c.category, c.name, file(c.package), c.categoryId);
        ASSERT_TRUE(w.show(r));
        EXPECT_FALSE(w.tile->isDowned());
        EXPECT_TRUE(w.tile->downImageView()->isVisible());
        ASSERT_TRUE(w.clickAndWaitForDownload());
        EXPECT_TRUE(QFileInfo::exists(net() + "/" + c.archive));
        EXPECT_TRUE(w.tile->isDowned());
        EXPECT_TRUE(w.tile->maskView()->isVisible());
        EXPECT_FALSE(w.tile->notDownView()->isVisible());
        EXPECT_TRUE(r->materialItemPath.endsWith(QLatin1String(c.mainFile))) << r->materialItemPath.toStdString();
        EXPECT_TRUE(r->materialItemPath.startsWith(net() + "/" + c.category + "/")) << r->materialItemPath.toStdString();
        EXPECT_TRUE(QFileInfo::exists(r->materialItemPath));
        // A tile for the same record shows it cached at once, with the same main file.
        SourceMaterialItem again;
        auto copy = record(c.type, c.category, c.name, file(c.package), c.categoryId);
        again.setItemModel(copy);
        EXPECT_TRUE(again.isDowned());
        EXPECT_EQ(copy->materialItemPath, r->materialItemPath);
    }
}

TEST_F(TileTest, ChangedUpdateTimeReplacesThePackage)
{
    struct Case {
        uint64_t type;
        const char* category;
        const char* name;
        const char* package;
    };
    const Case cases[] = {
        {SourceMaterialTypeSoundEffect, "audio", "Bell", "audio/01_nature/Bell/Bell.mp3?v=1"},
        {SourceMaterialTypeTransition, "transition", "Fade", "transition/02_basic/Fade/package.zip"},
        {SourceMaterialTypeSticker, "sticker", "Star", "sticker/02_fun/Star/package.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = net() + "/" + c.category + "/" + c.name;
        QDir(folder).removeRecursively();
        TileWindow w;
        w.tile->setItemModel(record(c.type, c.category, c.name, file(c.package), "1", "t1"));
        ASSERT_TRUE(w.show());
        ASSERT_TRUE(w.clickAndWaitForDownload());
        QFile thumb(folder + "/thumb.png");
        ASSERT_TRUE(thumb.open(QIODevice::WriteOnly));
        thumb.write("png");
        thumb.close();

        // The server's time changed: the next showing drops the old package.
        auto changed = record(c.type, c.category, c.name, file(c.package), "1", "t2");
        w.tile->setItemModel(changed);
        EXPECT_FALSE(w.tile->isDowned());
        EXPECT_TRUE(changed->materialItemPath.isEmpty());
        EXPECT_EQ(filesBelow(folder), (QStringList{"thumb.png", "updatetime.json"}));
        ASSERT_TRUE(w.clickAndWaitForDownload());
        EXPECT_TRUE(QFileInfo::exists(changed->materialItemPath));
        EXPECT_EQ(KFFileManager::sharedManager().readMaterialItem(c.name, c.category), nlohmann::json("t2"));
    }
}

TEST_F(TileTest, HoverShowsTheAddButtonsAndAddsPostTheItem)
{
    // Cached online records: a file in each item folder is enough for the cache test.
    cacheItem("sticker", "Spin", "Spin/spin.png");
    cacheItem("opening", "Coast", "Coast/coast.mp4");
    cacheItem("text", "TitleIn", "TitleIn/config.json");
    cacheItem("cloud_music", "Happy1", "Happy1.mp3");
    cacheItem("audio", "Click", "Click.mp3");

    auto local = [](const QString& name) {
        auto r = binRecord("/media/" + name, name);
        r->update_time = "";
        return r;
    };
    auto opening = record(SourceMaterialTypeOpening, "opening", "Coast", "");
    opening->alias_list = std::make_shared<MaterialAliasModel>();
    opening->alias_list->zh_CN = QStringLiteral("海岸");
    auto text = record(SourceMaterialTypeText, "text", "TitleIn", "");
    text->toolName = QStringLiteral("文字片头");
    text->setMaterialType(SourceMaterialTypeText);

    struct Case {
        const char* what;
        MaterialItemModelPtr r;
        bool pair;
    };
    const QList<Case> cases = {
        {"bin clip.MP4", local("clip.MP4"), true},
        {"sticker", record(SourceMaterialTypeSticker, "sticker", "Spin", ""), true},
        {"opening", opening, true},
        {"bin song.mp3", local("song.mp3"), false},
        {"music", record(SourceMaterialTypeMusic, "cloud_music", "Happy1", ""), false},
        {"sound effect", record(SourceMaterialTypeSoundEffect, "audio", "Click", ""), false},
        {"text opening", text, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TileWindow w;
        ASSERT_TRUE(w.show(c.r));
        ASSERT_TRUE(w.tile->isDowned());
        wt::moveTo(w.tile, QPoint(40, 40));
        EXPECT_EQ(w.tile->leftAddButton()->isVisible(), c.pair);
        EXPECT_EQ(w.tile->pipAddButton()->isVisible(), c.pair);
        EXPECT_EQ(w.tile->centerAddButton()->isVisible(), !c.pair);
        EXPECT_EQ(w.tile->materialImageView()->layerStyle().backgroundColor, QColor(Qt::black));
        wt::moveTo(&w.window, QPoint(5, 5));
        EXPECT_FALSE(w.tile->leftAddButton()->isVisible());
        EXPECT_FALSE(w.tile->centerAddButton()->isVisible());
        EXPECT_EQ(w.tile->materialImageView()->layerStyle().backgroundColor, QColor(25, 25, 25));

        // An enter the window system delivers while the pointer really stands where an
        // add button shows: the button shown under it makes the application send the
        // tile an enter of its own, which must not start the round again.
        const QPoint under = (c.pair ? w.tile->leftAddButton() : w.tile->centerAddButton())->geometry().center();
        QCursor::setPos(w.tile->mapToGlobal(under));
        QEnterEvent enter(QPointF(under), QPointF(w.tile->mapTo(&w.window, under)), QPointF(w.tile->mapToGlobal(under)));
        QCoreApplication::sendEvent(w.tile, &enter);
        EXPECT_EQ(w.tile->centerAddButton()->isVisible(), !c.pair);
        EXPECT_EQ(w.tile->leftAddButton()->isVisible(), c.pair);
        QCursor::setPos(w.window.mapToGlobal(QPoint(5, 5)));
        wt::moveTo(&w.window, QPoint(5, 5));
    }

    // The adds, by real clicks on the buttons.
    struct Add {
        const char* what;
        MaterialItemModelPtr r;
        bool pip;
        qulonglong type;
        QString name;
    };
    const QList<Add> adds = {
        {"sticker as picture-in-picture", record(SourceMaterialTypeSticker, "sticker", "Spin", ""), true, 6, "Spin"},
        {"opening on the main track", opening, false, 0, QStringLiteral("海岸")},
        {"text opening", text, false, 3, "TitleIn"},
    };
    for (const Add& a : adds) {
        SCOPED_TRACE(a.what);
        TileWindow w;
        ASSERT_TRUE(w.show(a.r));
        Posted posted;
        wt::moveTo(w.tile, QPoint(40, 40));
        YZButton* b = a.pip ? w.tile->pipAddButton()
                            : (w.tile->leftAddButton()->isVisible() ? w.tile->leftAddButton() : w.tile->centerAddButton());
        wt::click(b);
        ASSERT_EQ(posted.list.size(), 1);
        const Notification& n = posted.list[0];
        EXPECT_EQ(n.name, "sourceItemAdd");
        EXPECT_EQ(n.userInfo.value("trackMaterialType").toULongLong(), a.type);
        EXPECT_EQ(n.userInfo.value("materialItemName").toString(), a.name);
        EXPECT_EQ(n.userInfo.value("materialItemPath").toString(), a.r->materialItemPath);
        // A title from the openings goes over the film's start (the timeline reads this).
        EXPECT_EQ(n.userInfo.value("openingTitle").toBool(), a.r == text);
        EXPECT_TRUE(QFileInfo::exists(a.r->materialItemPath));
    }
}

TEST_F(TileTest, BinTileWithoutLengthIsProbedAgainBeforeItIsAdded)
{
    const QString video = rwtest::makeTestVideo(1.0, 64, 48);
    auto r = binRecord(video, QFileInfo(video).fileName());
    auto model = KFTrackMaterialModel::create();
    model->setFilePath(video);
    model->setName(r->name);
    ASSERT_EQ(model->mediaTotalTime(), 0.0);

    TileWindow w;
    ASSERT_TRUE(w.show(r, model));
    Posted posted;
    wt::moveTo(w.tile, QPoint(40, 40));
    ASSERT_TRUE(w.tile->leftAddButton()->isVisible());
    wt::click(w.tile->leftAddButton());
    ASSERT_TRUE(w.owner.updated);
    EXPECT_NE(w.owner.updated, model);
    EXPECT_NEAR(w.owner.updated->mediaTotalTime(), 1.0, 0.1);
    EXPECT_EQ(w.tile->materialModel(), w.owner.updated);
    ASSERT_EQ(posted.list.size(), 1);
    EXPECT_EQ(posted.list[0].name, "sourceLocalItemAdd");
    const auto sent = posted.list[0].userInfo.value("trackMaterialModel").value<KFTrackMaterialModelPtr>();
    EXPECT_EQ(sent, w.owner.updated);
    EXPECT_EQ(sent->materialType(), 0u);
}

// A bin file the engine cannot read (no length even when probed again) is not
// added by either button nor dragged: it would become a clip of length 0 that
// nobody sees. A message names the file instead.
TEST_F(TileTest, UnreadableBinFileIsNotAddedNorDragged)
{
    const QString dir = rwtest::makeTempDir("unreadable");
    const QString path = dir + "/broken.mp4";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(20000, '\x5a'));
    f.close();
    auto r = binRecord(path, "broken.mp4");
    auto model = VEMediaHelper::getLocalMediaInfo(path);
    ASSERT_EQ(model->mediaTotalTime(), 0.0);

    QList<QString> drags;
    SourceMaterialItem::setDragRunner([&](QDrag* d) { drags.append(d->mimeData()->text()); });
    enum Way { MainButton, PipButton, Drag };
    for (Way way : {MainButton, PipButton, Drag}) {
        SCOPED_TRACE(int(way));
        TileWindow w;
        ASSERT_TRUE(w.show(r, model));
        Posted posted;
        wt::moveTo(w.tile, QPoint(40, 40));
        if (way == Drag) {
            wt::press(w.tile, QPoint(40, 30));
            QTest::mouseMove(w.window.windowHandle(), wt::inWindow(w.tile, QPoint(60, 50)));
            QApplication::processEvents();
            wt::release(w.tile, QPoint(60, 50));
        } else {
            YZButton* b = way == PipButton ? w.tile->pipAddButton() : w.tile->leftAddButton();
            ASSERT_TRUE(b->isVisible());
            wt::click(b);
        }
        EXPECT_TRUE(posted.list.isEmpty());
        EXPECT_TRUE(drags.isEmpty());
        auto* box = w.window.findChild<QMessageBox*>();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->text().contains("broken.mp4")) << box->text().toStdString();
        box->close();
        QApplication::processEvents();
    }
    SourceMaterialItem::setDragRunner({});
}

TEST_F(TileTest, DragStartsAfterTenPointsOnceAndCarriesTheItem)
{
    const QString video = rwtest::makeTestVideo(1.0, 64, 48);
    auto r = binRecord(video, "clip.mp4");
    auto model = VEMediaHelper::getLocalMediaInfo(video);

    QList<QString> drags;
    SourceMaterialItem::setDragRunner([&](QDrag* d) { drags.append(d->mimeData()->text()); });
    struct Move {
        QPoint to;
        int dragsAfter;
    };
    const QList<QList<Move>> presses = {
        {{{49, 39}, 0}, {{31, 21}, 0}},   // 9 points either way: nothing
        {{{50, 30}, 1}, {{70, 50}, 1}},   // 10 to the right: one drag, no second
        {{{40, 20}, 1}},                  // 10 up
    };
    for (const auto& moves : presses) {
        TileWindow w;
        ASSERT_TRUE(w.show(r, model));
        drags.clear();
        wt::press(w.tile, QPoint(40, 30));
        for (const Move& m : moves) {
            QTest::mouseMove(w.window.windowHandle(), wt::inWindow(w.tile, m.to));
            QApplication::processEvents();
            EXPECT_EQ(drags.size(), m.dragsAfter);
        }
        wt::release(w.tile, moves.last().to);
    }
    SourceMaterialItem::setDragRunner({});

    ASSERT_EQ(drags.size(), 1);
    const KFTrackMaterialModelPtr back = KFTrackMaterialModel::fromJsonString(drags[0]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson(), model->toJson());
    EXPECT_EQ(back->materialType(), 0u);
    EXPECT_EQ(back->name(), "clip.mp4");
    EXPECT_FALSE(back->hasTextVideo());

    // A text template carries item type 3 with hasTextVideo set.
    cacheItem("text", "Caption", "Caption/config.json");
    auto text = record(SourceMaterialTypeText, "text", "Caption", "");
    text->toolName = QStringLiteral("文字片尾");
    text->setMaterialType(SourceMaterialTypeText);
    SourceMaterialItem tile;
    tile.setItemModel(text);
    std::unique_ptr<QMimeData> data(tile.dragMimeData());
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(), QStringList{"text/plain"});
    const auto item = KFTrackMaterialModel::fromJsonString(data->text());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->materialType(), 3u);
    EXPECT_TRUE(item->hasTextVideo());
    EXPECT_EQ(item->name(), "Caption");
}

TEST_F(TileTest, APressOnTheMiddleAddButtonThatMovesOnDragsTheTile)
{
    cacheItem("text", "Caption", "Caption/config.json");
    auto text = record(SourceMaterialTypeText, "text", "Caption", "");
    text->setMaterialType(SourceMaterialTypeText);
    QList<QString> drags;
    SourceMaterialItem::setDragRunner([&](QDrag* d) { drags.append(d->mimeData()->text()); });
    for (const bool moveOn : {true, false}) {
        SCOPED_TRACE(moveOn);
        TileWindow w;
        ASSERT_TRUE(w.show(text));
        drags.clear();
        Posted posted;
        wt::moveTo(w.tile, QPoint(40, 40));
        YZButton* add = w.tile->centerAddButton();
        ASSERT_TRUE(add->isVisible());
        const QPoint at = add->rect().center();
        wt::press(add, at);
        const QPoint to = moveOn ? at + QPoint(20, 15) : at + QPoint(3, 2);
        QTest::mouseMove(w.window.windowHandle(), wt::inWindow(add, to));
        QApplication::processEvents();
        wt::release(add, to);
        QApplication::processEvents();
        // Moved on: one drag of the template and no add; a click that barely moves: the add.
        EXPECT_EQ(drags.size(), moveOn ? 1 : 0);
        EXPECT_EQ(posted.list.size(), moveOn ? 0 : 1);
    }
    SourceMaterialItem::setDragRunner({});
}

TEST_F(TileTest, BadPackagesAndAddressesLeaveNothingCached)
{
    // Failed transfers: not cached, nothing of the package in the cache, next click retries.
    struct Case {
        const char* name;
        QString package;
    };
    const QList<Case> cases = {
        {"Missing", file("sticker/02_fun/Nope/package.zip")},
        {"Cut", server.url("/test/truncated/pack.zip")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileWindow w;
        w.tile->setItemModel(record(SourceMaterialTypeSticker, "sticker", c.name, c.package));
        ASSERT_TRUE(w.show());
        wt::click(w.tile, QPoint(40, 30));
        const QString folder = net() + "/sticker/" + c.name;
        // Wait until the transfer has ended.
        waitUntil([&] { return !NetManager::isDownloading(NetManager::localPathForDownload(c.package, folder, c.name)); });
        QTest::qWait(50);
        EXPECT_FALSE(w.tile->isDowned());
        EXPECT_EQ(filesBelow(folder), QStringList{});
        // A right click on a tile that is not cached does nothing.
        wt::click(w.tile, QPoint(40, 30), Qt::RightButton);
        EXPECT_EQ(w.owner.rightClicks, 0);
    }

    // Thumbnails come only over http or https.
    EXPECT_FALSE(MaterialThumbnail::isFetchable("file:///etc/hostname"));
    EXPECT_FALSE(MaterialThumbnail::isFetchable("/etc/hostname"));
    EXPECT_TRUE(MaterialThumbnail::isFetchable(file("x.png")));
    auto r = record(SourceMaterialTypeSticker, "sticker", "Local", "");
    r->file_thumb = "file:///etc/hostname";
    SourceMaterialItem tile;
    tile.setItemModel(r);
    QTest::qWait(100);
    EXPECT_TRUE(tile.materialImage().isNull());
    EXPECT_FALSE(QFileInfo::exists(net() + "/sticker/Local"));

    // A real thumbnail arrives and is shown; it is kept on disk once the item is fetched
    // (its folder is there), never for an item only shown.
    QDir(net() + "/sticker/Star").removeRecursively();
    for (bool fetched : {false, true}) {
        SCOPED_TRACE(fetched ? "fetched" : "shown only");
        if (fetched)
            QDir().mkpath(net() + "/sticker/Star");
        auto s = record(SourceMaterialTypeSticker, "sticker", "Star", "");
        s->file_thumb = file("sticker/02_fun/Star/thumb.png");
        tile.setItemModel(s);
        ASSERT_TRUE(waitUntil([&] { return !tile.materialImage().isNull(); }));
        QTest::qWait(50);
        EXPECT_EQ(QFileInfo::exists(net() + "/sticker/Star/thumb.png"), fetched);
    }
}

TEST_F(TileTest, WebpAndTiffThumbnailsAreShownAndReadBackFromTheCache)
{
    // Thumbnails on the server in the picture types it may send besides PNG and JPEG.
    const QString catalogue = rwtest::catalogueCopy();
    server.stop();
    ASSERT_TRUE(server.start(catalogue));
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {{"Webp", "webp"}, {"Tiff", "tiff"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString rel = QStringLiteral("thumbs/%1.%2").arg(QLatin1String(c.name), QLatin1String(c.type));
        QDir().mkpath(catalogue + "/thumbs");
        const QString picture = rwtest::makeColorPicture("0x2040ff", 48, 32, QLatin1String(c.type));
        ASSERT_TRUE(QFile::copy(picture, catalogue + "/" + rel));

        // Fetched: decoded for the tile and kept as the thumbnail of the item, whose
        // package the user fetched (its folder is there).
        QDir().mkpath(net() + "/sticker/" + c.name);
        auto r = record(SourceMaterialTypeSticker, "sticker", c.name, "");
        r->file_thumb = file(rel);
        SourceMaterialItem tile;
        tile.setItemModel(r);
        ASSERT_TRUE(waitUntil([&] { return !tile.materialImage().isNull(); })) << "no picture from the " << c.type;
        EXPECT_EQ(tile.materialImage().size(), QSize(48, 32));
        // The picture itself, not a stand-in (both types may carry it as YUV: near, not exact).
        const QColor middle = tile.materialImage().pixelColor(24, 16);
        EXPECT_NEAR(middle.red(), 0x20, 12);
        EXPECT_NEAR(middle.green(), 0x40, 12);
        EXPECT_NEAR(middle.blue(), 0xff, 12);
        const QString kept = net() + "/sticker/" + c.name + "/thumb." + c.type;
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

        // Shown again from the cache, with the server gone.
        server.stop();
        SourceMaterialItem again;
        auto copy = record(SourceMaterialTypeSticker, "sticker", c.name, "");
        copy->file_thumb = file(rel);
        again.setItemModel(copy);
        EXPECT_EQ(again.materialImage().size(), QSize(48, 32));
        ASSERT_TRUE(server.start(catalogue));
    }
}

// A package counts as fetched once its thumbnail is beside it, also when no tile has
// fetched the thumbnail yet: an item added from it takes its cover and size from it at
// once. A thumbnail the server does not have leaves the package fetched all the same.
TEST_F(TileTest, APackageIsFetchedWithItsThumbnailBesideIt)
{
    const QString catalogue = rwtest::catalogueCopy();
    server.stop();
    ASSERT_TRUE(server.start(catalogue));
    QDir().mkpath(catalogue + "/thumbs");
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture("0x2040ff", 48, 32, QStringLiteral("png")),
                            catalogue + "/thumbs/Warm.png"));
    for (const bool onServer : {true, false}) {
        SCOPED_TRACE(onServer ? "thumbnail on the server" : "thumbnail missing");
        QDir(net() + "/filter/Warm").removeRecursively();
        auto r = record(SourceMaterialTypeFilter, "filter", "Warm", file("filter/02_tone/Warm/package.zip"), "501");
        // An address no tile fetched in this run.
        r->file_thumb = file(onServer ? "thumbs/Warm.png" : "thumbs/Gone.png") + (onServer ? "?fresh" : "");
        bool ended = false, ok = false;
        ASSERT_TRUE(MaterialPackage::download(r, QStringLiteral("Warm"), [&](bool good) {
            ended = true;
            ok = good;
        }));
        ASSERT_TRUE(waitUntil([&] { return ended; }, 20000));
        EXPECT_TRUE(ok);
        EXPECT_EQ(QFileInfo::exists(net() + "/filter/Warm/thumb.png"), onServer);
    }
}

// A heavy film in the bin gets its light copy made in the background: the tile tells how
// far it is and 取消 stops it, leaving no copy; a light film gets none.
TEST_F(TileTest, HeavyBinFilmShowsItsProxyProgressAndCancels)
{
    const QString heavy = rwtest::makeTestVideo(8.0, 2560, 1440, 25, false);
    const QString light = rwtest::makeTestVideo(1.0, 64, 48);
    VEProxyStore& store = VEProxyStore::shared();

    TileWindow w;
    ASSERT_TRUE(w.show(binRecord(heavy, "heavy.mp4"), VEMediaHelper::getLocalMediaInfo(heavy)));
    ASSERT_TRUE(waitUntil([&] { return w.tile->proxyLabel()->isVisible(); }, 60000));
    EXPECT_TRUE(w.tile->proxyLabel()->text().contains(QStringLiteral("轻量副本")));
    ASSERT_TRUE(w.tile->proxyCancelButton()->isVisible());
    { // the button leaves the label's words and figure in sight, at 100 % too
        const QLabel* label = w.tile->proxyLabel();
        const QString longest = label->text().replace(QRegularExpression(QStringLiteral("\\d+%")), QStringLiteral("100%"));
        const QRect words(label->geometry().topLeft(),
                          QSize(label->fontMetrics().horizontalAdvance(longest), label->height()));
        EXPECT_LE(words.right(), label->geometry().right()) << "the label holds its text";
        EXPECT_FALSE(words.intersects(w.tile->proxyCancelButton()->geometry())) << "取消 covers the figure";
    }
    wt::click(w.tile->proxyCancelButton());
    ASSERT_TRUE(waitUntil([&] { return !w.tile->proxyLabel()->isVisible(); }, 60000));
    ASSERT_TRUE(store.waitForIdle(60000));
    QApplication::processEvents();
    EXPECT_EQ(store.state(heavy), VEProxyStore::State::None);
    EXPECT_FALSE(QFileInfo::exists(store.proxyPathFor(heavy)));
    EXPECT_EQ(store.previewFile(heavy), heavy);

    TileWindow l;
    ASSERT_TRUE(l.show(binRecord(light, "light.mp4"), VEMediaHelper::getLocalMediaInfo(light)));
    ASSERT_TRUE(store.waitForIdle(60000));
    QApplication::processEvents();
    EXPECT_FALSE(l.tile->proxyLabel()->isVisible());
    EXPECT_EQ(store.state(light), VEProxyStore::State::None);
}
