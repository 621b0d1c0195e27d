// The band-selection grid and the bin placeholder.
#include "../controls/WidgetEvents.h"
#include "DotRectangularView.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFMultiSelectCollectionView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the band-selection grid by pressing, moving and releasing the mouse on a real view and
// comparing what it reports with hand-worked tile positions. A data source that also acts as the
// selection delegate builds the tiles and logs each callback in order, and a small window helper
// puts the grid in a scroll area of known width. Each test shows that window first, since the
// expected figures depend on the laid-out width. The last test covers the dashed placeholder by
// reading its painted pixels and clicking on it.
struct Grid : QObject, KFCollectionViewDataSource, KFMultiSelectCollectionViewDelegagte {
    int count = 12;
    int made = 0;  // views made, not handed on
    QStringList events;
    QList<int> last;
    int numberOfItemsInCollectionView(KFCollectionView*) override { return count; }
    QWidget* collectionViewItemAt(KFCollectionView*, int index, QWidget* reused) override
    {
        // A null reused means the grid has no spare view to hand over, and only then does made
        // grow. That makes made a measure of how well views are recycled.
        QWidget* w = reused;
        if (!w) {
            w = new QWidget;
            w->setAutoFillBackground(true);
            ++made;
        }
        // Written for new and reused views alike, so a recycled view stops naming its former item.
        // The scrolling test reads this property to tell whether a view was set up again.
        w->setProperty("item", index);
        return w;
    }
    void multiSelectCollectionViewMouseDown(KFMultiSelectCollectionView*) override { events << "down"; }
    void multiSelectCollectionViewMouseUp(KFMultiSelectCollectionView*) override { events << "up"; }
    void multiSelectCollectionViewMultiSelected(KFMultiSelectCollectionView*, const QList<int>& i) override
    {
        events << "list";
        last = i;
    }
};

struct GridWindow {
    explicit GridWindow(int width, int count = 12)
    {
        // The count must be in place before reloadData below asks for it.
        grid.count = count;
        area.resize(width, 400);
        // With no frame and no scroll bars the viewport is exactly as wide as the window, which
        // the figures worked out for 600 and 200 points rely on.
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view = new KFMultiSelectCollectionView;
        view->setDataSource(&grid);
        view->setMDelegate(&grid);
        // The scroll area takes ownership of the view, so it is not deleted here. The area is
        // declared after the grid and so destroyed first, which keeps the data source alive as
        // long as the view.
        area.setWidget(view);
        view->reloadData();
    }
    // Press at a, drag through the points, release at the last.
    QList<int> band(QPointF a, const QList<QPointF>& through)
    {
        // Without this, a drag that reports nothing would return the list of an earlier one.
        grid.last.clear();
        wt::press(view, a.toPoint());
        for (QPointF p : through)
            wt::moveTo(view, p.toPoint());
        // Copied before the release, so the result is what the last move reported, whatever the
        // release adds.
        const QList<int> got = grid.last;
        wt::release(view, through.isEmpty() ? a.toPoint() : through.last().toPoint());
        return got;
    }
    Grid grid;
    QScrollArea area;
    KFMultiSelectCollectionView* view = nullptr;
};

} // namespace

TEST(KFMultiSelectCollectionView, TilesFollowTheFlowFigures)
{
    GridWindow w(600);
    ASSERT_TRUE(wt::showActive(w.area));
    EXPECT_EQ(w.view->width(), 600);
    EXPECT_EQ(w.view->mColumns(), 5);
    // Five tiles from x 15 to x 570 leave 555 - 400 = 155 points for the four gaps between them,
    // 38.75 each.
    EXPECT_DOUBLE_EQ(w.view->horizontalGap(), 38.75);
    // Tiles sit where the band math looks for them.
    for (int i : {0, 1, 4, 5, 11}) {
        const QPointF centre = w.view->frameForItem(i).center();
        EXPECT_EQ(w.view->findIndexForItemAtLocation(centre, 0), i);
        EXPECT_EQ(w.view->itemAt(i)->geometry(), w.view->frameForItem(i).toRect());
    }
    // Item 5 is the first of the second row: x 15, y 99, at the tile size of 80 by 84.
    EXPECT_EQ(w.view->itemAt(5)->geometry(), QRect(15, 99, 80, 84));
}

TEST(KFMultiSelectCollectionView, AHundredThousandItemsHaveViewsOnlyWhereTheyCanBeSeen)
{
    GridWindow w(600, 100000);
    ASSERT_TRUE(wt::showActive(w.area));
    EXPECT_EQ(w.view->numberOfItems(), 100000);
    EXPECT_EQ(w.view->height(), int(std::ceil(w.view->contentHeight())));
    // Five columns, rows every 99 points, 400 points of viewport: a few rows' worth.
    EXPECT_LE(w.grid.made, 40);
    // ASSERT stops the test here, so later steps don't run against a grid that built nothing.
    ASSERT_NE(w.view->itemAt(0), nullptr);
    EXPECT_EQ(w.view->itemAt(1000), nullptr);
    QScrollBar* bar = w.area.verticalScrollBar();
    const int madeAtStart = w.grid.made;
    for (int value : {bar->maximum() / 3, bar->maximum() / 2, bar->maximum()}) {
        // The scroll value is the content's y at the top of the viewport, so value + 200 below is
        // the middle of the 400 points shown. An x of 20 lies in the first column, which spans 15
        // to 95.
        bar->setValue(value);
        QApplication::processEvents();
        // The item in the middle of the viewport has its view, where the flow puts it,
        // set up for that item.
        const int middle = w.view->findIndexForItemAtLocation(QPointF(20, value + 200), 0);
        QWidget* view = w.view->itemAt(middle);
        ASSERT_NE(view, nullptr) << middle;
        EXPECT_EQ(view->property("item").toInt(), middle);
        EXPECT_EQ(view->geometry(), w.view->frameForItem(middle).toRect());
        EXPECT_TRUE(view->isVisible());
    }
    // Views were handed on, not made anew.
    EXPECT_LE(w.grid.made, madeAtStart + 10);
    ASSERT_NE(w.view->itemAt(99999), nullptr);
    EXPECT_EQ(w.view->itemAt(0), nullptr);

    // Fewer items: the views past the end go, those in view are set up again.
    w.grid.count = 3;
    // The bar stood at the far end, so this reload must cope with a scroll position well past the
    // new content. Items 0 to 2 have to appear without any further scrolling.
    w.view->reloadData();
    QApplication::processEvents();
    EXPECT_EQ(w.view->itemAt(99999), nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(w.view->itemAt(i), nullptr);
        EXPECT_EQ(w.view->itemAt(i)->property("item").toInt(), i);
    }
}

TEST(KFMultiSelectCollectionView, BandSelectsTheCoveredItems)
{
    // Five columns of 80 with gaps of 38.75 from x 15; rows of 84 every 99.
    struct Case {
        const char* what;
        QPointF press;
        QList<QPointF> through;
        QList<int> expected;
    };
    // The step from one column to the next: 80 of tile plus 38.75 of gap. Item 3 thus starts at 15
    // + 3 * 118.75 = 371.25, and adding 40 reaches its middle.
    const double col = 118.75;
    // In the first case the band covers columns 1 to 3 of rows 0 to 2, which would be 1-3, 6-8 and
    // 11-13, but only items 0 to 11 exist. In the second, x 342.5 lies past item 2, which ends at
    // 332.5, and short of item 3.
    const QList<Case> cases = {
        {"rectangle cut at the last item, start in the gap right of item 0", {105, 10},
         {{200, 100}, {15 + 3 * col + 40, 2 * 99 + 40}}, {1, 2, 3, 6, 7, 8, 11}},
        {"far corner in a gap keeps the item before it", {105, 10}, {{15 + 2 * col + 90, 50}}, {1, 2}},
        {"a band inside one gap", {100, 10}, {{120, 60}}, {}},
        {"zero width: straight down", {105, 10}, {{105, 200}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridWindow w(600);
        ASSERT_TRUE(wt::showActive(w.area));
        EXPECT_EQ(w.band(c.press, c.through), c.expected);
        // The rectangle drawn for the band must be gone once the button is up.
        EXPECT_EQ(w.view->dragView(), nullptr);
    }
}

TEST(KFMultiSelectCollectionView, BandStopsAtTheEdgeAndIsDrawnYellow)
{
    GridWindow w(600);
    ASSERT_TRUE(wt::showActive(w.area));
    w.grid.events.clear();
    wt::press(w.view, QPoint(330, 250));
    wt::moveTo(w.view, QPoint(200, 150));
    ASSERT_NE(w.view->dragView(), nullptr);
    // The drag runs up and to the left, so the frame has to be normalised: its corner is the
    // pointer and its size is 330 - 200 by 250 - 150.
    EXPECT_EQ(w.view->dragView()->geometry(), QRect(200, 150, 130, 100));
    // A grab mid-drag shows the 2-point yellow outline and the grid inside it.
    const QImage shot = w.view->grab().toImage();
    // Row 200 is halfway down the left edge, clear of the corners. Columns 200 and 201 are the
    // outline and 203 is inside it. The numbers count image pixels, so they hold at a device pixel
    // ratio of 1.
    EXPECT_EQ(shot.pixelColor(200, 200), QColor(255, 255, 0));
    EXPECT_EQ(shot.pixelColor(201, 200), QColor(255, 255, 0));
    EXPECT_NE(shot.pixelColor(203, 200), QColor(255, 255, 0));

    // Past the top-left edge the band stops at (0, 0).
    const QRectF frame = w.view->drawSelectionFrameAtLocation(QPointF(-50, -60));
    EXPECT_EQ(frame, QRectF(0, 0, 330, 250));
    wt::release(w.view, QPoint(10, 10));
    EXPECT_EQ(w.view->dragView(), nullptr);
    // At least three events means at least one list between down and up, so the loop below has
    // something to check.
    ASSERT_GE(w.grid.events.size(), 3);
    EXPECT_EQ(w.grid.events.first(), "down");
    EXPECT_EQ(w.grid.events.last(), "up");
    for (int i = 1; i < w.grid.events.size() - 1; ++i)
        EXPECT_EQ(w.grid.events[i], "list");
}

TEST(KFMultiSelectCollectionView, OneColumnSelectsWithoutDividingByZero)
{
    GridWindow w(200);
    ASSERT_TRUE(wt::showActive(w.area));
    EXPECT_EQ(w.view->mColumns(), 1);
    // A single column has no space between columns to share out, so the gap must be plain zero.
    EXPECT_EQ(w.view->horizontalGap(), 0.0);
    // The press is right of the only column, which ends at x 95, and the drag ends left of it at x
    // 5. The y range 5 to 250 meets the rows starting at 0, 99 and 198, hence items 0, 1 and 2.
    const QList<int> got = w.band({100, 5}, {{60, 150}, {5, 250}});
    ASSERT_GE(got.size(), 3);
    EXPECT_EQ(got.mid(0, 3), (QList<int>{0, 1, 2}));
    for (int i : got)
        EXPECT_TRUE(i >= 0 && i < 12) << i;
}

namespace {
struct PlaceholderOwner : QObject, DotRectangularViewDelegate {
    int clicks = 0;
    void dotRectangularViewClick() override { ++clicks; }
};
} // namespace

TEST(DotRectangularView, DashedOutlinePictureHintAndClick)
{
    QWidget window;
    window.resize(400, 400);
    QPalette pal;
    // A dark background keeps the gaps of the dashed line well under the lightness limit of 200
    // used below.
    pal.setColor(QPalette::Window, QColor(25, 25, 25));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    auto* view = new DotRectangularView(&window);
    view->setGeometry(50, 50, 300, 240);
    PlaceholderOwner owner;
    view->setMDelegate(&owner);
    ASSERT_TRUE(wt::showActive(window));

    // The top edge: runs of 5 white pixels with gaps of 2.
    const QImage shot = view->grab().toImage();
    QString pattern;
    // Fourteen pixels are two full periods of 5 + 2, so the repeat is checked as well as the first
    // dash.
    for (int x = 0; x < 14; ++x)
        pattern += shot.pixelColor(x, 0).lightness() > 200 ? 'w' : '.';
    EXPECT_EQ(pattern, "wwwww..wwwww..");
    // Centred across the view: (300 - 60) / 2 = 120.
    EXPECT_EQ(view->dotAddImageView()->geometry(), QRect(120, 80, 60, 60));
    EXPECT_FALSE(view->dotAddImageView()->image().isNull());
    KFLabel* label = view->dotRectangularTitleLabel();
    EXPECT_EQ(label->stringValue(), QStringLiteral("拖动文件到这里/点击导入媒体"));
    EXPECT_EQ(label->textColor(), QColor(153, 153, 153));
    EXPECT_GE(label->width(), 180);
    // One point of slack, because the centre of an integer rectangle is rounded.
    EXPECT_LE(std::abs(label->geometry().center().x() - view->width() / 2), 1);
    EXPECT_EQ(label->geometry().top(), 152);
    EXPECT_EQ(label->height(), 16);

    // This point is away from both the picture and the hint, so the bare area must take clicks
    // too.
    wt::click(view, QPoint(20, 20));
    EXPECT_EQ(owner.clicks, 1);
}
