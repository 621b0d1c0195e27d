// A catalogue far larger than any library lists: the tab keeps the first items of the
// list and says so, makes tiles only for what is in view, and leaves nothing in the
// cache for items nobody fetched.
#include "../material/LocalMaterialServer.h"
#include "KFFileManager.h"
#include "LibraryTestSupport.h"
#include "MainAPI.h"
#include "SourceMaterialItem.h"
#include "SourceMaterialView.h"
#include "TestEnv.h"

#include "CustomBtn.h"

#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using nlohmann::json;
using rwtest::waitUntil;

namespace {

QString net() { return KFFileManager::sharedManager().netMaterialPath(); }

// Item folders below the kind's cache folder.
QStringList itemFolders(const QString& kind)
{
    return QDir(net() + "/" + kind).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

void writeJson(const QString& path, const json& value)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(QByteArray::fromStdString(value.dump()));
}

// An item folder in `category` made from the sample sticker "Spin", under another id and name.
void addItem(const QString& catalogue, const QString& category, const QString& id, const std::string& name)
{
    const QString from = catalogue + "/sticker/02_fun/Spin";
    const QString to = category + "/" + id;
    ASSERT_TRUE(QDir().mkpath(to));
    for (const char* f : {"thumb.png", "package.zip"})
        ASSERT_TRUE(QFile::copy(from + "/" + f, to + "/" + f));
    writeJson(to + "/item.json", {{"id", id.toStdString()}, {"name", name}, {"update_time", "20260101"},
                                  {"thumb", "thumb.png"}, {"package", "package.zip"}});
}

} // namespace

TEST(LargeCatalogueTest, TwoHundredCategoriesLeaveTheGridItsRoomAndEveryCategoryWithinReach)
{
    // The sticker kind with the most categories a tab takes: "全部", "趣味" and 198 more,
    // one item each; the fifth also lists an item whose name is 10 MB long.
    const int most = int(MainAPI::kMostCategories);
    const QString catalogue = rwtest::catalogueCopy();
    for (int i = 0; i < most - 2; ++i) {
        const QString folder = QStringLiteral("%1/sticker/03_%2").arg(catalogue).arg(i, 3, 10, QLatin1Char('0'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const std::string name = QStringLiteral("Cat-%1").arg(i + 1).toStdString();
        writeJson(folder + "/category.json", {{"id", std::to_string(3000 + i)}, {"name", name}, {"pid", 1},
                                              {"update_time", "20260101"}, {"alias_list", {{"zh-CN", name}}}});
        addItem(catalogue, folder, QString::number(300000 + i), "Item-" + std::to_string(i + 1));
        if (i == 2)
            addItem(catalogue, folder, "399999", std::string(10 << 20, 'x'));
    }
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start(catalogue));
    MainAPI::setServerAddress(server.base());
    ASSERT_TRUE(libtest::catalogueOnDisk());
    QDir(net() + "/sticker").removeRecursively();

    QWidget window;
    window.resize(420, 520);
    auto* grid = new SourceMaterialView(&window);
    grid->setGeometry(0, 0, 400, 500);
    ASSERT_TRUE(wt::showActive(window));
    bool loaded = false;
    QObject::connect(grid, &SourceMaterialView::catalogueLoaded, grid, [&] { loaded = true; });
    grid->setMaterialType(SourceMaterialTypeSticker);
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 60000));
    ASSERT_EQ(grid->categoryCount(), most);

    // The bar keeps to its rows; the note and the first tiles show below it.
    SourceToolView* bar = grid->toolView();
    EXPECT_LE(bar->height(), SourceToolView::kMostRows * SourceToolView::kRowHeight);
    EXPECT_TRUE(grid->messageLine()->isVisible());
    EXPECT_GE(grid->messageLine()->y(), bar->geometry().bottom());
    EXPECT_LE(grid->messageLine()->geometry().bottom(), grid->height() / 2);
    EXPECT_TRUE(grid->message().contains("1 items were left out: their names or ids cannot name a file"))
        << grid->message().left(400).toStdString();
    EXPECT_LT(grid->message().size(), 1000);
    EXPECT_EQ(grid->dataSourceArray().size(), most);  // Spin, Star, and one item each of the 198
    SourceMaterialItem* first = grid->tileAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_LT(first->mapTo(grid, QPoint(0, 0)).y(), grid->height() - first->height());

    // The wheel over the bar brings its last category into sight, and a click shows its item.
    CustomBtn* last = bar->buttons().back();
    EXPECT_TRUE(last->title().startsWith("Cat-198(")) << last->title().toStdString();
    QWidget* viewport = bar->scrollArea()->viewport();
    const auto inSight = [&] {
        const QRect r(last->mapTo(viewport, QPoint(0, 0)), last->size());
        return viewport->rect().contains(r);
    };
    EXPECT_FALSE(inSight());
    for (int notch = 0; notch < 200 && !inSight(); ++notch)
        wt::wheel(viewport, viewport->rect().center(), -120);
    ASSERT_TRUE(inSight());
    wt::click(last, last->rect().center());
    EXPECT_EQ(grid->categorIndex(), most - 1);
    ASSERT_EQ(grid->dataSourceArray().size(), 1);
    EXPECT_EQ(grid->dataSourceArray().front()->name, "Item-198");
    MainAPI::setServerAddress(QString());
}

TEST(LargeCatalogueTest, AListOfThousandsKeepsItsFirstItemsAndTheTabStaysLight)
{
    // The sticker category "02_fun" lists its first item 6000 times.
    constexpr int listed = 6000;
    const QString catalogue = rwtest::catalogueCopy();
    const QString category = catalogue + "/sticker/02_fun/category.json";
    json meta = KFFileManager::readDictionaryFromJsonFile(category);
    meta["generated_items"] = listed;
    QFile file(category);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray::fromStdString(meta.dump()));
    file.close();
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start(catalogue));
    MainAPI::setServerAddress(server.base());
    ASSERT_TRUE(libtest::catalogueOnDisk());
    QDir(net() + "/sticker").removeRecursively();

    const int kept = int(MainAPI::kMostItemsPerList);
    for (const char* run : {"from the server", "from the cache"}) {
        SCOPED_TRACE(run);
        QWidget window;
        window.resize(420, 520);
        auto* grid = new SourceMaterialView(&window);
        grid->setGeometry(0, 0, 400, 500);
        ASSERT_TRUE(wt::showActive(window));
        bool loaded = false;
        QObject::connect(grid, &SourceMaterialView::catalogueLoaded, grid, [&] { loaded = true; });
        grid->setMaterialType(SourceMaterialTypeSticker);
        ASSERT_TRUE(waitUntil([&] { return loaded; }, 60000));

        // The first items of the list, and a word on the rest.
        ASSERT_EQ(grid->dataSourceArray().size(), kept);
        EXPECT_EQ(grid->dataSourceArray().front()->name, "Spin-0001");
        EXPECT_EQ(grid->dataSourceArray().back()->name, QStringLiteral("Spin-%1").arg(kept));
        EXPECT_EQ(grid->toolNameArray(), (QStringList{QStringLiteral("全部(%1)").arg(kept), QStringLiteral("趣味(%1)").arg(kept)}));
        EXPECT_TRUE(grid->message().contains(QStringLiteral("lists %1 items; the first %2 are shown").arg(listed).arg(kept)))
            << grid->message().toStdString();
        EXPECT_TRUE(grid->messageLine()->isVisible());

        // Tiles for what is in view, and the same few handed on while scrolling to the end.
        const auto tiles = [&] { return grid->collectionView()->findChildren<SourceMaterialItem*>().size(); };
        EXPECT_LT(tiles(), 60);
        QScrollBar* bar = grid->scrollView()->verticalScrollBar();
        for (int step = 1; step <= 10; ++step) {
            bar->setValue(bar->maximum() * step / 10);
            QApplication::processEvents();
        }
        EXPECT_LT(tiles(), 60);
        SourceMaterialItem* last = grid->tileAt(kept - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->itemModel()->name, QStringLiteral("Spin-%1").arg(kept));
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(grid->tileAt(0), nullptr);

        // Showing items wrote nothing for them: the kind's folder holds the catalogue files alone.
        ASSERT_TRUE(libtest::catalogueOnDisk());
        EXPECT_EQ(itemFolders("sticker"), QStringList{});
        const json list = KFFileManager::readDictionaryFromJsonFile(net() + "/sticker/SaveList_1001.json");
        EXPECT_EQ(list["data"].size(), size_t(kept));
    }
    MainAPI::setServerAddress(QString());
}
