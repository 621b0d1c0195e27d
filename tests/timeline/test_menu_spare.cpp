// The add-track pop-up menu and the spare timeline views.
#include "../controls/WidgetEvents.h"
#include "FlippedViews.h"
#include "KFTrackSpareViews.h"
#include "LocalMouseMonitor.h"
#include "NSTrackMenuView.h"
#include "UserDefaults.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace {

// Builds one model per type, in the order given. Type 0 gets an empty title and stands for the
// separator: it stays in the data source but makes no row in items().
QList<KFTrackMenuModelPtr> entries(std::initializer_list<unsigned> types)
{
    QList<KFTrackMenuModelPtr> out;
    for (unsigned t : types)
        out.append(std::make_shared<KFTrackMenuModel>(KFTrackMenuModel{t, "music", t ? "添加配乐轨道" : ""}));
    return out;
}

// Both selection callbacks are logged, so a test can tell that one choice reported its index and
// its model once each.
struct MenuRecorder : NSTrackMenuViewDelegate {
    std::vector<int> indexes;
    std::vector<KFTrackMenuModelPtr> models;
    void trackMenuViewSelectedAtIndex(NSTrackMenuView*, int i) override { indexes.push_back(i); }
    void trackMenuViewSelectedWithModel(NSTrackMenuView*, const KFTrackMenuModelPtr& m) override
    {
        models.push_back(m);
    }
};

} // namespace

TEST(TrackMenu, HeightsOfTheHostsEntriesAndOfALongList)
{
    // Six rows of 34, a separator of 7 and a margin of 3 at top and bottom give 3 + 204 + 7 + 3 =
    // 217. The width is 170 + 2 × 3 = 176.
    NSTrackMenuView menu;
    menu.setDataSource(entries({1, 2, 3, 4, 5, 0, 6}));
    EXPECT_EQ(menu.height(), 217);
    EXPECT_EQ(menu.width(), 176);
    EXPECT_EQ(menu.items().size(), 6);
    EXPECT_EQ(menu.items().at(5)->geometry(), QRect(3, 3 + 5 * 34 + 7, 170, 34));

    // Ten rows need 3 + 340 + 3 = 346, but the visible part stops at 204, the height of six rows,
    // and the content scrolls inside it.
    NSTrackMenuView tall;
    tall.setDataSource(entries({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(tall.contentView()->height(), 346);
    EXPECT_EQ(tall.height(), 204);
    EXPECT_EQ(tall.scrollView()->height(), 204);
}

TEST(TrackMenu, ShownInAWindowItChoosesHoversAndClosesOnAnOutsideClick)
{
    QWidget window;
    window.resize(600, 400);
    auto* button = new QPushButton("outside", &window);
    button->setGeometry(400, 300, 100, 30);
    int buttonClicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++buttonClicks; });
    ASSERT_TRUE(wt::showActive(window));

    NSTrackMenuView menu;
    MenuRecorder rec;
    menu.mDelegate = &rec;
    const auto list = entries({1, 2, 0, 6});
    menu.setDataSource(list);
    // Monitors are counted for the whole program, so the test compares with the count before
    // showing and does not expect zero.
    const int monitors = LocalMouseMonitor::installedCount();
    menu.showMenuInView(&window, QPointF(20, 10));  // no room to hang: top at the point
    // Showing an open menu again must not install a second monitor, hence the rise of just one
    // below.
    menu.showMenuInView(&window, QPointF(20, 10));
    EXPECT_EQ(LocalMouseMonitor::installedCount(), monitors + 1);
    EXPECT_EQ(menu.pos(), QPoint(20, 10));
    EXPECT_TRUE(menu.isVisible());

    // Hover: one highlighted row.
    KFTrackMenuItem* second = menu.items().at(1);
    // The pointer visits the first row before the second, so the test also sees the first one lose
    // its highlight.
    wt::moveTo(menu.items().at(0), {20, 10});
    wt::moveTo(second, {20, 10});
    EXPECT_TRUE(second->isSelected());
    EXPECT_FALSE(menu.items().at(0)->isSelected());
    EXPECT_EQ(wt::pixel(second, 100, 2), QColor(55, 55, 55));

    // The separator lies inside the box: nothing closes, nothing is chosen.
    wt::click(menu.contentView(), {60, 3 + 2 * 34 + 3});
    // The click was at y = 74, within the separator's 71 to 78.
    EXPECT_TRUE(menu.isVisible());
    EXPECT_TRUE(rec.indexes.empty());

    wt::click(second, {20, 10});
    EXPECT_EQ(rec.indexes, std::vector<int>{1});
    ASSERT_EQ(rec.models.size(), 1u);
    EXPECT_EQ(rec.models[0], list.at(1));
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(LocalMouseMonitor::installedCount(), monitors);

    // A click outside closes the menu and still reaches the button.
    menu.showMenuInView(&window, QPointF(20, 300));  // room to hang: bottom at the point
    // Two rows, the separator and a third row make the menu 3 + 102 + 7 + 3 = 115 high, so its top
    // is at 185.
    EXPECT_EQ(menu.pos(), QPoint(20, 300 - menu.height()));
    wt::click(button);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_EQ(LocalMouseMonitor::installedCount(), monitors);
}

TEST(SpareViews, TrimHandleLimitsHitAreaAndTransitionDelete)
{
    UserDefaults& d = UserDefaults::standard();
    // (type, extension, rulerStep (−1 missing), x → limited x); origin time 200,
    // originX 100, originMAXX 300.
    struct Case {
        int type;
        const char* ext;
        double step, x, limited;
    };
    // Dragging is bounded by the source length, 200 × 100 / step, measured from the opposite edge.
    // At step 50 that is 400, so a right handle starting at 100 may reach 500. The ".MP4" row
    // shows that upper case is still limited.
    const Case cases[] = {
        {0, ".mp4", 100, 50, 100},   // left: at least MAXX − 200 × 100 / step
        {0, ".mp4", 100, 105, 100},  // within 7 of it: snaps
        {0, ".mp4", 100, 200, 200},
        {0, ".mp4", 100, 295, 290},  // at most MAXX − 10
        {1, ".MP4", 100, 90, 110},   // right: below originX → originX + 10
        {1, ".mp4", 100, 500, 300},  // at most originX + 200 × 100 / step
        {1, ".mp4", 50, 500, 500},   // 100 / 50: up to 500
        {1, ".mp4", 0, 900, 900},    // zero step: no limit
        {1, ".mp4", -1, 900, 900},   // missing: no limit
        {1, ".png", 100, 900, 900},  // not a media kind
    };
    for (const Case& c : cases) {
        // A negative step in the table means that the key is absent, which differs from a stored
        // zero.
        if (c.step < 0)
            d.removeObjectForKey("rulerStep");
        else
            d.setDouble("rulerStep", c.step);
        BaseCutTrackView handle(QRect(0, 0, 10, 20), c.type, 0);
        handle.trackType = c.ext;
        handle.originTime = 200;
        handle.originX = 100;
        handle.originMAXX = 300;
        EXPECT_DOUBLE_EQ(handle.limitedX(c.x), c.limited) << c.type << c.ext << c.step << " " << c.x;
        // The handle is only 10 by 20, so its hit area has to grow past its own bounds while
        // keeping the same centre.
        EXPECT_GE(handle.hitRect().width(), 44);
        EXPECT_GE(handle.hitRect().height(), 44);
        EXPECT_EQ(handle.hitRect().center(), handle.rect().center());
    }

    struct Remover : BaseTransitionViewDelegate {
        BaseTransitionView* removed = nullptr;
        void removeOfView(BaseTransitionView* v) override { removed = v; }
    } remover;
    BaseTransitionView box;
    box.transitionDelegate = &remover;
    QMenu* menu = box.makeContextMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "删除");
    // Triggering the action directly runs the delegate call at once, without opening the menu on
    // screen.
    menu->actions().first()->trigger();
    EXPECT_EQ(remover.removed, &box);
}
