// The library panel: tab column, pages, the media page, and every catalogue starting
// when the panel is created.
#include "../controls/WidgetEvents.h"
#include "../material/LocalMaterialServer.h"
#include "KFButton.h"
#include "KFFileManager.h"
#include "KFImageNamed.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "LibraryResources.h"
#include "LibraryTestSupport.h"
#include "MainAPI.h"
#include "SourceLocalView.h"
#include "SourceMainView.h"
#include "SourceMaterialView.h"
#include "TestEnv.h"

#include <QDir>
#include <QFontMetrics>
#include <gtest/gtest.h>

using nlohmann::json;
using rwtest::waitUntil;

namespace {

struct Panel {
    explicit Panel(int height = 800)
    {
        panel.resize(600, height);
    }
    bool show() { return wt::showActive(panel); }
    SourceMainView panel;
};

} // namespace

TEST(SourceMainView, TabRowsByColumnHeight)
{
    MainAPI::setServerAddress(QString());
    struct Case {
        int height;
        bool withImage;
        bool compact;  // a short row: a smaller picture above the title
    };
    // 400: the column at 1366 × 768, where the pictures must stay.
    for (const Case& c : {Case{800, true, false}, Case{400, true, true}, Case{240, false, false}}) {
        SCOPED_TRACE(c.height);
        Panel p(c.height);
        ASSERT_TRUE(p.show());
        SourceMenuView* column = p.panel.menuView();
        EXPECT_EQ(column->geometry(), QRect(0, 0, 90, c.height));
        EXPECT_EQ(p.panel.tabView()->geometry(), QRect(90, 0, 510, c.height));
        const QList<SourceMenuItem*> rows = column->rows();
        ASSERT_EQ(rows.size(), 8);
        const int h = c.height / 8;
        EXPECT_EQ(rows[0]->geometry(), QRect(0, 0, 90, h));
        EXPECT_EQ(rows[7]->geometry(), QRect(0, 7 * h, 90, h));
        EXPECT_EQ(rows[0]->textString(), "素材");
        EXPECT_EQ(rows[7]->textString(), "配乐");
        const double m = (h - 52) / 2.0;
        // The title is as tall as its font's line (at least 16): its strokes are never cut.
        const int th = std::max(16, QFontMetrics(rows[0]->nameField()->font()).height());
        EXPECT_EQ(rows[0]->imageView()->isVisible(), c.withImage);
        if (c.compact) {
            // Picture and title centred together, 2 apart, 6 left for the gaps.
            const int side = std::min(34, h - th - 6);
            ASSERT_GE(side, SourceMenuItem::kMinImageSide);
            const int top = (h - side - 2 - th) / 2;
            EXPECT_EQ(rows[0]->imageView()->geometry(), QRect((90 - side) / 2, top, side, side));
            EXPECT_EQ(rows[0]->nameField()->geometry(), QRect(0, top + side + 2, 90, th));
        } else if (c.withImage) {
            // Picture 34 × 34 centred, its lower edge m + 18 above the row's bottom; title 16 above m.
            EXPECT_EQ(rows[0]->imageView()->geometry(), QRect(28, int(h - (m + 18) - 34), 34, 34));
            EXPECT_EQ(rows[0]->nameField()->geometry(), QRect(0, int(h - m - 16), 90, th));
        } else {
            EXPECT_EQ(rows[0]->nameField()->geometry(), QRectF(0, (h - th) / 2.0, 90, th).toRect());
        }
        EXPECT_TRUE(rows[0]->selected());
        EXPECT_EQ(rows[0]->backgroundColor(), QColor(55, 55, 55));
        EXPECT_EQ(rows[1]->backgroundColor(), QColor(25, 25, 25));
    }
}

TEST(SourceMainView, HoverSelectAndPages)
{
    MainAPI::setServerAddress(QString());
    Panel p;
    ASSERT_TRUE(p.show());
    SourceMenuItem* row = p.panel.menuView()->rows()[3];
    const QImage down = library::image("btnTabTrans_Down");
    ASSERT_FALSE(down.isNull());
    wt::moveTo(row, QPoint(45, 50));
    EXPECT_EQ(row->imageView()->image(), down);
    EXPECT_EQ(row->nameField()->textColor(), QColor(94, 155, 210));
    wt::moveTo(p.panel.tabView(), QPoint(200, 200));
    EXPECT_EQ(row->imageView()->image(), library::image("btnTabTrans_Normal"));
    EXPECT_EQ(row->nameField()->textColor(), QColor(147, 147, 147));

    // Tab to page, by real clicks on the rows.
    SourceTabView* tabs = p.panel.tabView();
    struct Case {
        int tab;
        QWidget* page;
        uint64_t type;
    };
    const QList<Case> cases = {
        {6, tabs->gridView(6), SourceMaterialTypeSticker},
        {1, tabs->gridView(1), SourceMaterialTypeText},
        {7, tabs->musicTabView(), SourceMaterialTypeMusic},
        {0, tabs->videoTabView(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tab);
        wt::click(p.panel.menuView()->rows()[c.tab], QPoint(45, 20));
        EXPECT_EQ(p.panel.menuView()->selectIndex(), c.tab);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(tabs->page(i)->isVisible(), tabs->page(i) == c.page) << i;
        if (c.tab >= 1 && c.tab <= 6)
            EXPECT_EQ(tabs->gridView(c.tab)->materialType(), c.type);
        if (c.tab == 7)
            EXPECT_EQ(tabs->musicTabView()->musicView()->materialType(), c.type);
        // The row leaves its hover look only when it is not the selected one.
        wt::moveTo(p.panel.tabView(), QPoint(200, 200));
        EXPECT_EQ(p.panel.menuView()->rows()[c.tab]->nameField()->textColor(), QColor(94, 155, 210));
    }
    tabs->setSelectIndex(9);
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(tabs->page(i)->isVisible());
    tabs->setSelectIndex(0);

    // The media page: bar 285 × 22, centred, 20 below the top; segments switch its pages.
    SourceVideoTabView* media = tabs->videoTabView();
    EXPECT_EQ(media->segmentView()->geometry(), QRect((media->width() - 285) / 2, 20, 285, 22));
    EXPECT_TRUE(media->localView()->isVisible());
    wt::click(media->segmentView()->buttons()[1]);
    EXPECT_TRUE(media->openingView()->isVisible());
    EXPECT_FALSE(media->localView()->isVisible());
    EXPECT_EQ(media->openingView()->materialType(), uint64_t(SourceMaterialTypeOpening));
    wt::click(media->segmentView()->buttons()[2]);
    EXPECT_TRUE(media->backdropView()->isVisible());
    EXPECT_EQ(media->backdropView()->materialType(), uint64_t(SourceMaterialTypeBackdrop));
    wt::click(media->segmentView()->buttons()[2]);  // the selected segment: nothing changes
    EXPECT_TRUE(media->backdropView()->isVisible());
    wt::click(media->segmentView()->buttons()[0]);
    EXPECT_TRUE(media->localView()->isVisible());

    // A view laid over the panel and taken away again leaves the tab and the page as they were.
    wt::click(p.panel.menuView()->rows()[4], QPoint(45, 20));
    auto* cover = new QWidget(&p.panel);
    cover->setGeometry(p.panel.rect());
    cover->show();
    cover->raise();
    p.panel.resize(620, 800);
    QApplication::processEvents();
    delete cover;
    EXPECT_EQ(p.panel.menuView()->selectIndex(), 4);
    EXPECT_TRUE(p.panel.menuView()->rows()[4]->selected());
    EXPECT_TRUE(tabs->gridView(4)->isVisible());
}

TEST(SourceMainView, EveryCatalogueStartsWhenThePanelIsMade)
{
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(libtest::catalogueOnDisk());
    for (const char* t : {"opening", "backdrop", "text", "effect", "transition", "filter", "overlay", "sticker",
                          "cloud_music", "audio"})
        QDir(KFFileManager::sharedManager().netMaterialPath() + "/" + t).removeRecursively();
    auto requests = [&] {
        json out;
        bool done = false;
        NetManager::getWithURL(server.url("/test/requests"), {}, [&](const json& r) { out = r; done = true; },
                               [&](int64_t, const QString&) { done = true; });
        waitUntil([&] { return done; });
        QStringList lines;
        for (const auto& e : out.value("requests", json::array()))
            lines << QString::fromStdString(e.value("path", "")).section('/', -1) + " "
                         + QString::fromStdString(e["fields"].value("type", ""));
        return lines;
    };
    MainAPI::setServerAddress(server.base());
    {
        Panel p;
        ASSERT_TRUE(p.show());
        // Each grid walks its categories after its own category request.
        ASSERT_TRUE(waitUntil([&] {
            SourceTabView* t = p.panel.tabView();
            for (int i = 1; i <= 6; ++i)
                if (t->gridView(i)->dataSourceArray().isEmpty())
                    return false;
            return !t->musicTabView()->audioView()->dataSourceArray().isEmpty()
                   && !t->videoTabView()->backdropView()->dataSourceArray().isEmpty();
        }, 30000));
        // Item requests a grid sends once its categories land may still be on their
        // way (a loaded machine): the count is read once nothing new has come for a while.
        QStringList all = requests();
        for (int quiet = 0; quiet < 3;) {
            QTest::qWait(200);
            const QStringList now = requests();
            quiet = now.size() == all.size() ? quiet + 1 : 0;
            all = now;
        }
        QStringList categories;
        for (const QString& r : all)
            if (r.startsWith("category ") || r.startsWith("typedata "))
                categories << r;
        categories.sort();
        EXPECT_EQ(categories, (QStringList{"category backdrop", "category effect", "category filter", "category opening",
                                           "category overlay", "category sticker", "category text",
                                           "category transition", "typedata audio", "typedata cloud_music"}));
        // The category requests all go out before any item request of the same grid.
        EXPECT_LT(all.indexOf("category text"), all.indexOf("material text"));
        // Switching tabs later sends nothing for grids that have their categories.
        const int before = int(all.size());
        for (int tab : {1, 2, 3, 6, 7, 0})
            wt::click(p.panel.menuView()->rows()[tab], QPoint(45, 20));
        QTest::qWait(200);
        const QStringList after = requests();
        EXPECT_EQ(after.size(), before) << "sent after the switches: " << after.mid(before).join(", ").toStdString();
    }
    // No server address: no request; the online pages show the catalogue kept from the
    // last visit, say they have no server and are offline; the bin still imports.
    // The last visit's catalogue files are on disk first (written off the interface
    // thread, they may still be on their way on a loaded machine).
    ASSERT_TRUE(libtest::catalogueOnDisk());
    MainAPI::setServerAddress(QString());
    const int before = int(requests().size());
    Panel p;
    ASSERT_TRUE(p.show());
    QTest::qWait(200);
    EXPECT_EQ(requests().size(), before);
    SourceMaterialView* text = p.panel.tabView()->gridView(1);
    ASSERT_TRUE(waitUntil([&] { return text->isOffline(); }));
    // The kept catalogue is read off the interface thread: its items may come after
    // the page says it is offline.
    EXPECT_TRUE(waitUntil([&] { return !text->dataSourceArray().isEmpty(); }));
    EXPECT_TRUE(text->message().contains("has no server")) << text->message().toStdString();
    const QString dir = rwtest::makeTempDir("noserver");
    QFile f(dir + "/a.png");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    SourceLocalView* bin = p.panel.tabView()->videoTabView()->localView();
    const int count = int(bin->allLocalDataArray().size());
    KFImportProgressControll::setProbe([](const QString& path) {
        auto r = KFTrackMaterialModel::create();
        r->setFilePath(path);
        r->setName(QFileInfo(path).fileName());
        return r;
    });
    bin->openFiles({dir + "/a.png"});
    KFImportProgressControll::setProbe({});
    EXPECT_EQ(bin->allLocalDataArray().size(), count + 1);
}
