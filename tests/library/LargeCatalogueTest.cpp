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

} // namespace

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
