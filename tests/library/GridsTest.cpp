// The online grids, the catalogue cache, the category bar and the music tab, against the
// local material server (its request log and failing categories).
#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "CustomBtn.h"
#include "KFFileManager.h"
#include "LibraryTestSupport.h"
#include "MainAPI.h"
#include "NotificationCenter.h"
#include "SourceMaterialView.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <gtest/gtest.h>

using nlohmann::json;
using rwtest::waitUntil;

namespace {

QString net() { return KFFileManager::sharedManager().netMaterialPath(); }

// Writes a new update time into a category file of the served catalogue, which makes the server
// state a changed category. The key already in the file is kept: "updatetime" if present,
// otherwise "update_time". The whole file is read before it is opened for writing, because
// Truncate empties it.
void setCategoryTime(const QString& file, const QString& time)
{
    json j = KFFileManager::readDictionaryFromJsonFile(file);
    j[j.contains("updatetime") ? "updatetime" : "update_time"] = time.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray::fromStdString(j.dump()));
}

// One server per test, started in SetUp on a fresh copy of the catalogue. Most tests follow one
// pattern: empty the request log with requests(), load a grid with loaded(), then compare the new
// log with the requests the walk should make. The server's /test paths supply that log and make
// chosen categories fail.
class GridsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests rewrite a category file and delete a category folder, so they must not work on
        // the catalogue itself.
        catalogue = rwtest::catalogueCopy();
        ASSERT_TRUE(server.start(catalogue));
        MainAPI::setServerAddress(server.base());
        ASSERT_TRUE(libtest::catalogueOnDisk());
        // Kept lists from an earlier test would answer in place of the server and shorten the
        // expected request lists, so each test starts with these types uncached.
        for (const char* t : {"opening", "backdrop", "text", "filter", "sticker", "cloud_music", "audio"})
            QDir(net() + "/" + t).removeRecursively();
    }
    void TearDown() override { MainAPI::setServerAddress(QString()); }

    // Sends one request and waits for its end. A failure or a wait that runs out leaves the result
    // null, and nothing is asserted here.
    json call(const QString& path, const QVariantMap& fields = {}, bool get = false)
    {
        json out;
        bool done = false;
        auto ok = [&](const json& r) { out = r; done = true; };
        auto fail = [&](int64_t, const QString&) { done = true; };
        if (get)
            NetManager::getWithURL(server.url(path), fields, ok, fail);
        else
            NetManager::postWithURL(server.url(path), fields, ok, fail);
        waitUntil([&] { return done; });
        return out;
    }
    // The API requests since the last call, as "path type id".
    QStringList requests()
    {
        // Reading is followed by clearing, so each call covers only the time since the one before.
        // A call whose result is ignored serves to empty the log.
        const json r = call("/test/requests", {}, true);
        call("/test/requests/clear");
        QStringList out;
        for (const auto& e : r.value("requests", json::array())) {
            const json f = e.value("fields", json::object());
            // Only the last part of the path is kept: "/api/v2/material" with type "opening" and
            // category_id "101" becomes "material opening 101".
            QString line = QString::fromStdString(e.value("path", "")).section('/', -1) + " "
                           + QString::fromStdString(f.value("type", ""));
            // Material requests name the category "category_id" and music requests "category". A
            // request for the category list has neither, so its line ends after the type.
            for (const char* k : {"category_id", "category"})
                if (f.contains(k))
                    line += " " + QString::fromStdString(f.value(k, ""));
            out << line;
        }
        return out;
    }
    void fail(const QString& type, const QString& category)
    {
        call("/test/fail", {{"type", type}, {"category", category}});
    }
    // A grid of the type, loaded to its end.
    std::unique_ptr<SourceMaterialView> loaded(uint64_t type)
    {
        const bool music = type == SourceMaterialTypeMusic || type == SourceMaterialTypeSoundEffect;
        std::unique_ptr<SourceMaterialView> grid(music ? new SourceMusicView : new SourceMaterialView);
        grid->resize(400, 500);
        bool done = false;
        // Connected before the type is set, since setting it starts the walk and the end of a
        // quick one could otherwise go unseen.
        QObject::connect(grid.get(), &SourceMaterialView::catalogueLoaded, grid.get(), [&] { done = true; });
        grid->setMaterialType(type);
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(libtest::catalogueOnDisk());
        return grid;
    }
    QString catalogue;
    rwtest::LocalMaterialServer server;
};

// The names in grid order, so that a comparison checks the order as well as the content.
QStringList names(const SourceMaterialView& grid)
{
    QStringList out;
    for (const auto& m : grid.dataSourceArray())
        out << m->name;
    return out;
}

} // namespace

TEST_F(GridsTest, TheWalkTakesCategoriesInOrderFromTheServerOrTheCache)
{
    requests();
    {
        // The block destroys the first grid, so the steps below can rely only on what it left on
        // disk.
        auto grid = loaded(SourceMaterialTypeOpening);
        // Entry 0, the category of all items, is not requested: it is put together from the
        // others. Its count is therefore 2 + 2 = 4, and its items are those of 101 followed by
        // those of 102.
        EXPECT_EQ(requests(), (QStringList{"category opening", "material opening 101", "material opening 102"}));
        EXPECT_EQ(grid->toolNameArray(), (QStringList{"全部(4)", "旅行(2)", "派对(2)"}));
        EXPECT_EQ(grid->categorIndex(), 0);
        EXPECT_EQ(names(*grid), (QStringList{"Coast", "Sunrise", "Confetti", "夏日 海滩"}));
        EXPECT_EQ(grid->collectionView()->numberOfItems(), 4);
        // A record's toolName is the bare category title, without the count that the bar adds.
        EXPECT_EQ(grid->dataSourceArray()[0]->toolName, "旅行");
    }
    // change runs just before a new grid is loaded. The steps build on each other: the time set in
    // the second stays in the catalogue, and the third expects 102 to come from the cache again
    // because that time has been stored by then.
    struct Step {
        const char* what;
        std::function<void()> change;
        QStringList expected;
    };
    const QList<Step> steps = {
        {"unchanged: items from the cache", [] {}, {"category opening"}},
        {"a changed time requests that category alone",
         [&] { setCategoryTime(catalogue + "/opening/03_party/category.json", "20270101"); },
         {"category opening", "material opening 102"}},
        {"a lost item list with an unchanged time is requested again",
         [&] { QFile::remove(net() + "/opening/SaveList_101.json"); },
         {"category opening", "material opening 101"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        auto grid = loaded(SourceMaterialTypeOpening);
        // The category list is requested in each step, since it tells which item lists are out of
        // date. The titles and names below must be the same whether a list came from the server or
        // from disk.
        EXPECT_EQ(requests(), s.expected);
        EXPECT_EQ(grid->toolNameArray(), (QStringList{"全部(4)", "旅行(2)", "派对(2)"}));
        EXPECT_EQ(names(*grid), (QStringList{"Coast", "Sunrise", "Confetti", "夏日 海滩"}));
    }
    // Only 102 has the new time. Requesting the lost list of 101 again leaves its time at
    // 20260101, as the server's value did not change.
    EXPECT_EQ(KFFileManager::sharedManager().readCategoryUpdateTime("opening"),
              (json{{"101", "20260101"}, {"102", "20270101"}}));
}

TEST_F(GridsTest, AFailedCategoryRequestAndASingleCategory)
{
    // Material grid: B fails, C is still requested; the grid shows index 0 at the end.
    fail("opening", "101");
    requests();
    auto grid = loaded(SourceMaterialTypeOpening);
    // SetUp removed the kept lists, so the failed 101 has nothing to fall back on. Its title stays
    // without a count, and the total is the 2 items of 102 alone.
    EXPECT_EQ(requests(), (QStringList{"category opening", "material opening 101", "material opening 102"}));
    EXPECT_EQ(grid->toolNameArray(), (QStringList{"全部(2)", "旅行", "派对(2)"}));
    EXPECT_EQ(names(*grid), (QStringList{"Confetti", "夏日 海滩"}));

    // Music grid: nothing after the failed category; index 0 shown all the same.
    fail("cloud_music", "1101");
    auto music = loaded(SourceMaterialTypeMusic);
    // Unlike the material grid, the music walk stops at the first failure: 1102 and 1103 are not
    // requested, none of the three titles gets a count and the total is 0.
    EXPECT_EQ(requests(), (QStringList{"typedata cloud_music", "appdata cloud_music 1101"}));
    EXPECT_EQ(music->toolNameArray(), (QStringList{"全部(0)", "舒缓", "欢快", "测试"}));
    EXPECT_EQ(music->categorIndex(), 0);
    fail("", "");

    // One category alone is requested at index 0 and gets its count.
    QDir(catalogue + "/filter/01_all").removeRecursively();
    // With its folder gone from the copy, the filter type is left with one category, which now
    // sits at index 0. Elsewhere that index is the category of all items and is skipped; here it
    // must be requested, or the grid would stay empty.
    auto filter = loaded(SourceMaterialTypeFilter);
    EXPECT_EQ(requests(), (QStringList{"category filter", "material filter 801"}));
    EXPECT_EQ(filter->toolNameArray().size(), 1);
    EXPECT_TRUE(filter->toolNameArray()[0].endsWith("(2)")) << filter->toolNameArray()[0].toStdString();
}

TEST_F(GridsTest, MusicWalkAndTheDevelopmentMarker)
{
    requests();
    {
        auto music = loaded(SourceMaterialTypeMusic);
        // The music walk has the same form with other request names: typedata for the categories,
        // then one appdata for each, giving a total of 1 + 1 + 1 = 3.
        EXPECT_EQ(requests(), (QStringList{"typedata cloud_music", "appdata cloud_music 1101", "appdata cloud_music 1102",
                                           "appdata cloud_music 1103"}));
        EXPECT_EQ(music->toolNameArray(), (QStringList{"全部(3)", "舒缓(1)", "欢快(1)", "测试(1)"}));
        for (const auto& m : music->dataSourceArray()) {
            EXPECT_EQ(m->update_time, "20260101");
            EXPECT_EQ(m->materialType(), SourceMaterialTypeMusic);
        }
    }
    auto cached = loaded(SourceMaterialTypeMusic);
    // The second load finds all three item lists on disk and asks for the categories only.
    EXPECT_EQ(requests(), QStringList{"typedata cloud_music"});
    // A development catalogue: its first category's icon bears the marker.
    json cat = KFFileManager::readDictionaryFromJsonFile(net() + "/cloud_music/category.json");
    // The change goes into the kept category list, not into the served catalogue. Once it is
    // saved, the next load must request all three item lists, although the same lists were enough
    // for the load before.
    cat["data"][0]["icon"] = "http://x/video_clip_dev/icon.png";
    ASSERT_TRUE(KFFileManager::sharedManager().saveMaterialCategory("cloud_music", cat));
    auto dev = loaded(SourceMaterialTypeMusic);
    EXPECT_EQ(requests(), (QStringList{"typedata cloud_music", "appdata cloud_music 1101", "appdata cloud_music 1102",
                                       "appdata cloud_music 1103"}));
}

TEST_F(GridsTest, TextTemplatesClicksMenusAndAdds)
{
    // Collects the notifications of the three names in the order they are posted. The list is
    // cleared before each action, so that a count or comparison covers that action alone.
    struct Posted : QObject {
        QList<Notification> list;
        Posted()
        {
            for (const char* n : {"sourceItemAdd", "sourceAddToPreview", "sourcePreview"})
                NotificationCenter::defaultCenter().addObserver(this, QString::fromLatin1(n),
                                                               [this](const Notification& x) { list.append(x); });
        }
    };
    // Text templates: types 4 and 5 on their tiles, item type 3 when added.
    auto text = loaded(SourceMaterialTypeText);
    QList<uint64_t> types;
    for (const auto& m : text->dataSourceArray())
        types << m->materialType();
    // The first two records keep their finer types 4 and 5 on the tile; the third is plain type 3.
    EXPECT_EQ(types, (QList<uint64_t>{4, 5, 3}));
    const auto& opening = text->dataSourceArray()[0];
    // The path is set by hand and the test creates no file there. A record without name and path
    // would post nothing, as the end of this test shows.
    opening->materialItemPath = "/cache/text/TitleIn/config.json";
    // The menu acts on the record in itemModel, so this must be set before a menu click is
    // simulated.
    text->menuView()->itemModel = opening;
    Posted posted;
    text->menuViewClickedWithType(text->menuView(), BaseMenuClickAdd);
    ASSERT_EQ(posted.list.size(), 1);
    // The record is of type 4 on its tile but is posted as 3, with openingTitle stating what the
    // change of type would lose.
    EXPECT_EQ(posted.list[0].userInfo.value("trackMaterialType").toULongLong(), 3u);
    EXPECT_TRUE(posted.list[0].userInfo.value("openingTitle").toBool());

    // Clicks on downloaded tiles preview by type; right clicks open the menu of the type.
    struct Case {
        uint64_t type;
        bool previews;
        int64_t menu;
    };
    // The filter is the odd one: a left click on its tile posts no preview. The last number is the
    // menu kind that a right click must bring up.
    for (const Case& c : {Case{SourceMaterialTypeBackdrop, true, 3}, Case{SourceMaterialTypeSticker, true, 3},
                          Case{SourceMaterialTypeFilter, false, 5}, Case{SourceMaterialTypeMusic, true, 4}}) {
        SCOPED_TRACE(int(c.type));
        auto grid = loaded(c.type);
        QWidget window;
        window.resize(420, 520);
        grid->setParent(&window);
        grid->setGeometry(0, 0, 400, 500);
        // Giving a Qt widget a new parent hides it, so it must be shown again for the clicks to
        // reach its tiles.
        grid->show();
        ASSERT_TRUE(wt::showActive(window));
        // Mark the first two tiles' packages as cached.
        for (int i = 0; i < 2; ++i) {
            const auto& m = grid->dataSourceArray()[i];
            const QString folder = m->itemFolder(net());
            QDir().mkpath(folder);
            // An empty file is enough to count as cached, but its ending has to suit the type:
            // .frag for filters, .mp3 for music and .png for the other two.
            QFile f(folder + "/" + m->name + (c.type == SourceMaterialTypeFilter ? ".frag" : c.type == SourceMaterialTypeMusic ? ".mp3" : ".png"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The tiles were built before the files existed; the reload makes them look again, which
        // the next assertion confirms.
        grid->collectionView()->reloadData();
        ASSERT_TRUE(grid->tileAt(0)->isDowned());
        posted.list.clear();
        // Above the add buttons, which sit in the middle of the thumbnail.
        wt::click(grid->tileAt(0), QPoint(40, 6));
        wt::click(grid->tileAt(1), QPoint(40, 6));
        EXPECT_EQ(posted.list.size(), c.previews ? 2 : 0);
        // Selection is single: clicking the second tile must have cleared the first. This holds
        // for the filter too, which is selected without a preview.
        EXPECT_FALSE(grid->dataSourceArray()[0]->isSelected);
        EXPECT_TRUE(grid->dataSourceArray()[1]->isSelected);
        wt::click(grid->tileAt(1), QPoint(40, 6), Qt::RightButton);
        EXPECT_EQ(grid->menuView()->rightMenuType(), c.menu);
        grid->menuView()->hide();
        // Drops the previews posted by the clicks, so that only those of the two menu calls are
        // compared.
        posted.list.clear();
        grid->menuViewClickedWithType(grid->menuView(), BaseMenuClickPreview);
        grid->menuViewClickedWithType(grid->menuView(), BaseMenuClickAddPIP);
        QStringList got;
        for (const auto& n : posted.list)
            got << n.name;
        // Music cannot be added as picture in picture, so only its preview is posted. The filter
        // does post a preview from the menu, although a click on its tile does not.
        const bool pip = c.type != SourceMaterialTypeMusic;
        EXPECT_EQ(got, pip ? (QStringList{"sourcePreview", "sourceItemAdd"}) : (QStringList{"sourcePreview"}));
        // The grid has two owners while it is a child of window. window is declared later and so
        // destroyed first, and would delete the grid before the unique_ptr does; taking it out
        // leaves a single owner.
        grid->setParent(nullptr);
    }

    // A record without name or path posts nothing.
    auto nameless = std::make_shared<MaterialItemModel>();
    nameless->setMaterialType(SourceMaterialTypeSticker);
    // The text grid from the start of the test is used again, with a record that has a type but
    // neither name nor path.
    text->menuView()->itemModel = nameless;
    posted.list.clear();
    text->menuViewClickedWithType(text->menuView(), BaseMenuClickAdd);
    EXPECT_TRUE(posted.list.isEmpty());
}

TEST(SourceToolView, RowsBreakWhenTheNextTitleReachesTheWidth)
{
    // Stands in for the grid as the bar's delegate and records what the bar reports: the last
    // frame and each selected index in order.
    struct Owner : QObject, SourceToolViewDelegate {
        QRect frame;
        QList<int64_t> selected;
        void sourceToolViewSelectedAtIndex(SourceToolView*, int64_t i) override { selected << i; }
        void sourceToolViewRefreshFrame(SourceToolView*, const QRect& f) override { frame = f; }
    };
    // Empty titles measure 0, so every step is exactly 35 points.
    struct Case {
        int width;
        QList<QPoint> places;
        int height;
    };
    // At width 71 the second button ends at 35 + 35 = 70, below 71, and stays in the row; a third
    // would reach 105 and starts the next. At width 70 the same 70 equals the width and already
    // breaks. Each row adds 30 to the height: 4 rows give 120, 2 rows give 60.
    const QList<Case> cases = {
        {70, {{0, 0}, {0, 30}, {0, 60}, {0, 90}}, 120},   // x + 0 + 35 == 70 exactly: a new row each time
        {71, {{0, 0}, {35, 0}, {0, 30}, {35, 30}}, 60},   // the one after a break sits 35 further on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        SourceToolView bar;
        Owner owner;
        bar.setDelegate(&owner);
        bar.setGeometry(15, 15, c.width, 30);
        // Filling the bar lays it out, so the delegate and the width must be set before.
        bar.setDataSource({"", "", "", ""});
        const QList<CustomBtn*> buttons = bar.buttons();
        // An assertion rather than an expectation, because the loop below indexes four buttons.
        ASSERT_EQ(buttons.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(buttons[i]->pos(), c.places[i]) << i;
            EXPECT_EQ(buttons[i]->size(), QSize(4, 30));
        }
        EXPECT_EQ(bar.height(), c.height);
        // The delegate gets the bar's position and width unchanged, with the height of 30 set
        // above replaced by that of the rows.
        EXPECT_EQ(owner.frame, QRect(15, 15, c.width, c.height));
    }

    // Real titles: width w + 4, the selected one highlighted, a press selects another.
    SourceToolView bar;
    Owner owner;
    bar.setDelegate(&owner);
    bar.setGeometry(0, 0, 300, 30);
    bar.setDataSource({"全部(3)", "旅行(2)", "派对(1)"});
    QFont font;
    font.setPixelSize(13);
    const double w = QFontMetricsF(font).boundingRect("旅行(2)").width();
    // toAlignedRect widens to whole pixels: a text of 45.3 gives 49.3 with the margin, and so a
    // button 50 wide.
    EXPECT_EQ(bar.buttons()[1]->width(), QRectF(0, 0, w + 4, 30).toAlignedRect().width());
    EXPECT_TRUE(bar.buttons()[0]->isHighlighted());
    bar.buttonAction(bar.buttons()[2]);
    // The list holds index 2 and nothing else, so the highlight that the first button gets on
    // filling is not reported to the delegate as a selection.
    EXPECT_EQ(owner.selected, QList<int64_t>{2});
    EXPECT_TRUE(bar.buttons()[2]->isHighlighted());
    EXPECT_FALSE(bar.buttons()[0]->isHighlighted());
}

TEST(SourceMaterialView, GridFollowsTheBarAndTheMusicTabLaysOut)
{
    SourceMaterialView grid;
    grid.resize(300, 500);
    ASSERT_TRUE(wt::showActive(grid));
    // Twelve empty titles at 35 points each need 420, more than the grid's 300, so the bar must
    // break into several rows whatever the font.
    grid.toolView()->setDataSource({"", "", "", "", "", "", "", "", "", "", "", ""});
    const QRect bar = grid.toolView()->geometry();
    EXPECT_EQ(bar.topLeft(), QPoint(15, 15));
    EXPECT_GT(bar.height(), 30);
    // The scroll view starts 10 below the bar's new lower edge; if it kept the place for one row,
    // the further rows would cover it.
    EXPECT_EQ(grid.scrollView()->y(), bar.y() + bar.height() + 10);

    SourceMusicTabView tab;
    tab.resize(400, 600);
    ASSERT_TRUE(wt::showActive(tab));
    // The segment control is centred: (400 - 190) / 2 = 105.
    EXPECT_EQ(tab.segmentView()->geometry(), QRect(105, 20, 190, 22));
    EXPECT_FALSE(tab.audioView()->isVisibleTo(&tab));
    // Calls the delegate method directly in place of a click. Index 1 is the sound effect page,
    // and exactly one of the two pages may be visible at a time.
    tab.sourceSegmentViewClickedAtIndex(tab.segmentView(), 1);
    EXPECT_TRUE(tab.audioView()->isVisibleTo(&tab));
    EXPECT_FALSE(tab.musicView()->isVisibleTo(&tab));
    EXPECT_EQ(tab.audioView()->materialType(), uint64_t(SourceMaterialTypeSoundEffect));
}
