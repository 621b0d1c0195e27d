// The editors' crop box: what a press grabs, how drags move and resize the
// box, and what it reports.
#include "../controls/WidgetEvents.h"
#include "regions/KFCropBoxView.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace KFCropBox;

namespace {

::testing::AssertionResult same(const QRectF& a, const QRectF& b)
{
    const double tol = 1e-9;
    if (std::abs(a.x() - b.x()) < tol && std::abs(a.y() - b.y()) < tol && std::abs(a.width() - b.width()) < tol &&
        std::abs(a.height() - b.height()) < tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x() << ", " << a.y() << ", " << a.width() << ", " << a.height()
                                         << ") vs (" << b.x() << ", " << b.y() << ", " << b.width() << ", "
                                         << b.height() << ")";
}

} // namespace

TEST(CropBoxGrab, PressesTakeTheFirstMatchingZone)
{
    // View sizes are the box grown by 4 on every side.
    struct Case {
        QSizeF box;
        QPointF press;  // in the view
        Grip grip;
    };
    const Case cases[] = {
        // A box 24 high: its top-left corner is within reach of the left middle, tried first.
        {{100, 24}, {4, 4}, GripLeft},
        {{100, 12}, {4, 4}, GripBottomLeft},
        {{100, 100}, {4, 4}, GripTopLeft},
        {{100, 100}, {4, 104}, GripBottomLeft},
        {{100, 100}, {0, 54}, GripLeft},
        {{100, 100}, {54, 4}, GripTop},
        {{100, 100}, {104, 4}, GripTopRight},
        {{100, 100}, {108, 54}, GripRight},
        {{100, 100}, {104, 104}, GripBottomRight},
        {{100, 100}, {54, 100}, GripBottom},
        {{100, 100}, {40, 40}, GripMove},
        // On the outline of a long edge, away from corners and middles: nothing; one point inside: move.
        {{200, 100}, {30, 4}, GripNone},
        {{200, 100}, {30, 5}, GripMove},
        {{200, 100}, {30, 2}, GripNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grab(c.press, c.box + QSizeF(8, 8)), c.grip) << c.box.width() << "x" << c.box.height() << " at "
                                                              << c.press.x() << "," << c.press.y();
}

TEST(CropBoxDrag, EdgesStopAtTheSidesAndAtTheMinimum)
{
    const QSizeF bounds(400, 300);
    const QRectF box(100, 100, 100, 50);
    struct Case {
        const char* what;
        Grip grip;
        QPointF delta;
        bool freedom;
        double ratio;
        QRectF expected;
    };
    const Case cases[] = {
        {"grab nothing", GripNone, {30, 30}, true, 0, box},
        {"move", GripMove, {10, -5}, true, 0, {110, 95, 100, 50}},
        {"move past every side", GripMove, {1000, 1000}, true, 0, {300, 250, 100, 50}},
        {"move past the origin", GripMove, {-1000, -1000}, true, 0, {0, 0, 100, 50}},
        {"free corner", GripBottomRight, {20, 10}, true, 0, {100, 100, 120, 60}},
        {"free left far left", GripLeft, {-1000, 0}, true, 0, {0, 100, 200, 50}},
        {"free top-left shrinks to 16", GripTopLeft, {1000, 1000}, true, 0, {184, 134, 16, 16}},
        {"free right to the superview", GripRight, {1000, 0}, true, 0, {100, 100, 300, 50}},
        {"free bottom-right shrinks to 16", GripBottomRight, {-1000, -1000}, true, 0, {100, 100, 16, 16}},
        // Fixed ratio: corners follow dx only.
        {"fixed corner straight down", GripBottomRight, {0, 40}, false, 2, box},
        {"fixed corner straight up", GripTopLeft, {0, -40}, false, 2, box},
        {"fixed bottom-right", GripBottomRight, {20, 0}, false, 2, {100, 100, 120, 60}},
        {"fixed top-left", GripTopLeft, {-20, 0}, false, 2, {80, 90, 120, 60}},
        {"fixed top-right to the superview", GripTopRight, {1000, 0}, false, 2, {100, 0, 300, 150}},
        {"fixed bottom-left to the bottom", GripBottomLeft, {-1000, 0}, false, 2, {0, 100, 200, 100}},
        // A 2:1 box's left middle 10 right: width - 10, height - 5, centre kept.
        {"fixed left middle", GripLeft, {10, 0}, false, 2, {110, 102.5, 90, 45}},
        {"fixed right middle to the superview", GripRight, {1000, 0}, false, 2, {100, 50, 300, 150}},
        {"fixed left middle shrinks to 16 high", GripLeft, {1000, 0}, false, 2, {168, 117, 32, 16}},
        {"fixed top middle", GripTop, {0, 10}, false, 2, {110, 110, 80, 40}},
        {"fixed bottom middle grows", GripBottom, {0, 20}, false, 2, {80, 100, 140, 70}},
        // A ratio of 0 keeps the box free.
        {"fixed without a ratio", GripBottomRight, {20, 10}, false, 0, {100, 100, 120, 60}},
    };
    for (const Case& c : cases) {
        Drag d;
        d.grip = c.grip;
        d.delta = c.delta;
        d.origin = box;
        d.bounds = bounds;
        d.freedom = c.freedom;
        d.ratio = c.ratio;
        EXPECT_TRUE(same(drag(d), c.expected)) << c.what;
    }
    // Top and bottom middles at a ratio of 0.5 set no minimum on the width.
    for (Grip g : {GripTop, GripBottom}) {
        Drag d;
        d.grip = g;
        d.delta = QPointF(0, g == GripTop ? 1000 : -1000);
        d.origin = QRectF(100, 100, 20, 40);
        d.bounds = bounds;
        d.ratio = 0.5;
        EXPECT_DOUBLE_EQ(drag(d).width(), 8.0) << g;
        EXPECT_DOUBLE_EQ(drag(d).height(), 16.0) << g;
    }
    // Every right-edge handle stops at the superview's width, every left-edge one at 0.
    for (Grip g : {GripTopRight, GripRight, GripBottomRight}) {
        for (bool freedom : {true, false}) {
            Drag d{g, {1000, 0}, QRectF(100, 400, 60, 30), {400, 1000}, freedom, 2};
            EXPECT_DOUBLE_EQ(drag(d).right(), 400) << g << freedom;
        }
    }
    for (Grip g : {GripTopLeft, GripLeft, GripBottomLeft}) {
        for (bool freedom : {true, false}) {
            Drag d{g, {-1000, 0}, QRectF(100, 400, 60, 30), {400, 1000}, freedom, 2};
            EXPECT_DOUBLE_EQ(drag(d).left(), 0) << g << freedom;
        }
    }
}

TEST(CropBoxDrag, FitKeepsTheTopLeftCorner)
{
    EXPECT_TRUE(same(fit(QRectF(10, 20, 200, 50), 2), QRectF(10, 20, 100, 50)));
    EXPECT_TRUE(same(fit(QRectF(10, 20, 100, 100), 2), QRectF(10, 20, 100, 50)));
    EXPECT_TRUE(same(fit(QRectF(10, 20, 100, 100), 0), QRectF(10, 20, 100, 100)));
    EXPECT_TRUE(same(fit(QRectF(10, 20, 0, 100), 2), QRectF(10, 20, 0, 100)));
}

namespace {

// A real drag in host points: press, three steps, release.
void dragIn(QWidget* host, QPoint from, QPoint to)
{
    wt::press(host, from);
    for (int i = 1; i <= 3; ++i)
        wt::moveTo(host, from + (to - from) * i / 3);
    wt::release(host, to);
}

struct Recorder : KFCropBoxViewDelegate {
    std::vector<std::pair<char, QRectF>> calls;
    void kf_cropBoxViewMouseDown(KFCropBoxView*, const QRectF& r) override { calls.push_back({'d', r}); }
    void kf_cropBoxViewMouseDragged(KFCropBoxView*, const QRectF& r) override { calls.push_back({'m', r}); }
    void kf_cropBoxViewMouseUp(KFCropBoxView*, const QRectF& r) override { calls.push_back({'u', r}); }
    int count(char c) const { return int(std::count_if(calls.begin(), calls.end(), [c](auto& p) { return p.first == c; })); }
};

} // namespace

TEST(CropBoxView, RealDragsMoveResizeAndReport)
{
    QWidget host;
    host.resize(400, 300);
    KFCropBoxView box(QRectF(), &host);
    box.setClipRect(QRectF(100, 100, 100, 50));
    box.setFreedom(true);
    Recorder rec;
    box.mDelegate = &rec;
    ASSERT_TRUE(wt::showActive(host));
    EXPECT_EQ(box.geometry(), QRect(96, 96, 108, 58));

    // Inside: a move of 30, 20.
    dragIn(&host, QPoint(150, 125), QPoint(180, 145));
    EXPECT_TRUE(same(box.clipRect(), QRectF(130, 120, 100, 50)));
    EXPECT_EQ(box.touchPositon(), unsigned(GripMove));
    EXPECT_EQ(rec.count('d'), 1);
    EXPECT_GE(rec.count('m'), 1);
    EXPECT_EQ(rec.count('u'), 1);
    EXPECT_TRUE(same(rec.calls.back().second, box.clipRect()));

    // The bottom-right handle, 20 right and 10 down.
    const QPoint corner(230, 170);
    dragIn(&host, corner, corner + QPoint(20, 10));
    EXPECT_TRUE(same(box.clipRect(), QRectF(130, 120, 120, 60)));

    // Unselected: the press is reported, neither drags nor the release.
    box.setIsSeleted(false);
    rec.calls.clear();
    dragIn(&host, QPoint(180, 145), QPoint(210, 165));
    EXPECT_TRUE(same(box.clipRect(), QRectF(130, 120, 120, 60)));
    EXPECT_EQ(rec.count('d'), 1);
    EXPECT_EQ(rec.count('m'), 0);
    EXPECT_EQ(rec.count('u'), 0);
}

TEST(CropBoxView, FixedRatioRefitsOnSwitchAndPress)
{
    QWidget host;
    host.resize(400, 300);
    KFCropBoxView box(QRectF(), &host);
    box.setFreedom(true);
    box.setClipRect(QRectF(10, 10, 200, 200));
    Recorder rec;
    box.mDelegate = &rec;
    box.setAspectRatio(2);
    EXPECT_TRUE(same(box.clipRect(), QRectF(10, 10, 200, 200)));  // stored only
    box.setFreedom(false);
    EXPECT_TRUE(same(box.clipRect(), QRectF(10, 10, 200, 100)));
    ASSERT_EQ(rec.count('u'), 1);

    // A box set without regard to the ratio snaps to it at the first press.
    box.setClipRect(QRectF(10, 10, 100, 100));
    ASSERT_TRUE(wt::showActive(host));
    wt::press(&host, QPoint(50, 30));
    EXPECT_TRUE(same(box.clipRect(), QRectF(10, 10, 100, 50)));
    wt::release(&host, QPoint(50, 30));

    // A first press without any ratio keeps the box free.
    KFCropBoxView fresh(QRectF(), &host);
    fresh.setClipRect(QRectF(50, 50, 100, 40));
    fresh.show();
    fresh.raise();
    wt::press(&host, QPoint(80, 70));
    EXPECT_EQ(fresh.aspectRatio(), 0.0);
    EXPECT_TRUE(same(fresh.clipRect(), QRectF(50, 50, 100, 40)));
}
