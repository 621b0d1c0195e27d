// The caption layer's geometry for free-caption boxes: grip zones, drag steps
// (free, aspect-kept, past the opposite edge) and the caption's fractions.
// Coordinates grow upward.
#include "KFCaptionLayerGeometry.h"

#include <gtest/gtest.h>

namespace g = KFCaptionLayerGeometry;

namespace {
// Compares the origin and the size. As y grows upward here, QRectF's y() is the lower edge of the
// box and y() + height() its upper one.
void expectRect(const QRectF& got, const QRectF& want)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-6);
    EXPECT_NEAR(got.y(), want.y(), 1e-6);
    EXPECT_NEAR(got.width(), want.width(), 1e-6);
    EXPECT_NEAR(got.height(), want.height(), 1e-6);
}
} // namespace

TEST(CaptionLayerGeometry, GripZones)
{
    struct Case {
        const char* name;
        QRectF box;
        QPointF p;
        unsigned grip;
    };
    const QRectF box(100, 100, 200, 100);  // top edge at y 200
    // The corner (100, 200) takes a press from 90 up to but not including 110 in x, and from 190
    // up to but not including 210 in y. Body is also the answer for a point outside the box that
    // no zone holds, as (110, 210) shows. On the 16-wide box, x 108 is within 10 of both lower
    // corners and of the middle, and the left corner wins.
    const Case cases[] = {
        {"5 left of and above the top-left corner", box, {95, 205}, g::TopLeft},
        {"lower bounds in", box, {90, 190}, g::TopLeft},
        {"upper bounds out", box, {110, 210}, g::Body},
        {"inside, far from every zone", box, {150, 150}, g::Body},
        {"right middle", box, {305, 150}, g::Right},
        {"bottom middle of a 16-wide box: corners first", {100, 100, 16, 50}, {108, 100}, g::BottomLeft},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g::gripAt(c.box, c.p), c.grip) << c.name;
}

TEST(CaptionLayerGeometry, DragSteps)
{
    struct Case {
        const char* name;
        unsigned grip;
        bool free;
        QRectF box;
        QPointF pressAt, pointer;
        QRectF result;
    };
    const QRectF b(100, 100, 200, 100);
    // With the aspect kept, a corner follows the side that asks for the larger box. From 200x100,
    // a travel of (30, 30) asks for 230x115 by width or 260x130 by height, so height wins; (40,
    // 10) asks for 240x120 or 220x110, so width wins. The dragged corner stays at the pointer, so
    // the left or the bottom edge gives way. A middle grip grows the other side evenly about its
    // centre: 50 up gives 300 wide, from x 50 to 350.
    const Case cases[] = {
        {"move keeps the grab offset", g::Body, false, b, {150, 150}, {170, 120}, {120, 70, 200, 100}},
        {"free right middle: width only", g::Right, true, b, {300, 150}, {350, 190}, {100, 100, 250, 100}},
        {"free top-left: two edges", g::TopLeft, true, b, {100, 200}, {80, 230}, {80, 100, 220, 130}},
        {"aspect top middle up 50", g::Top, false, b, {200, 200}, {200, 250}, {50, 100, 300, 150}},
        {"aspect corner, equal travel: height-driven", g::TopRight, false, b, {300, 200}, {330, 230},
         {330 - 260, 100, 260, 130}},
        {"aspect corner, wider travel: width-driven", g::TopRight, false, b, {300, 200}, {340, 210},
         {100, 210 - 120, 240, 120}},
        {"free left past the right edge stops", g::Left, true, b, {100, 150}, {500, 150},
         {300 - g::kMinBoxSide, 100, g::kMinBoxSide, 100}},
        {"free bottom past the top stops", g::Bottom, true, b, {200, 100}, {200, 400},
         {100, 200 - g::kMinBoxSide, 200, g::kMinBoxSide}},
        {"aspect right past the left edge stops", g::Right, false, b, {300, 150}, {0, 150},
         {100, 150 - 5, 20, 10}},
        {"aspect bottom-left past the top-right stops", g::BottomLeft, false, b, {100, 100}, {400, 500},
         {300 - 20, 200 - 10, 20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The box at the press is also the current frame, so each case is a single step from the
        // press.
        const g::Press at = g::press(c.box, c.pressAt);
        expectRect(g::dragFrame(c.grip, c.free, at, c.box, c.pointer), c.result);
    }
}

TEST(CaptionLayerGeometry, FractionsFromTheTopLeft)
{
    // The vertical fractions are measured down from the top: bottom is 1 - 36/360 = 0.9 and top is
    // 1 - (36 + 72)/360 = 0.7, so top is the smaller one.
    const SLIDE_RECT a = g::fractions(QRectF(64, 36, 128, 72), QSizeF(640, 360));
    EXPECT_FLOAT_EQ(a.left, 0.1f);
    EXPECT_FLOAT_EQ(a.right, 0.3f);
    EXPECT_FLOAT_EQ(a.bottom, 0.9f);
    EXPECT_FLOAT_EQ(a.top, 0.7f);
    const SLIDE_RECT b = g::fractions(QRectF(40, 30, 100, 20), QSizeF(400, 300));
    EXPECT_FLOAT_EQ(b.left, 0.1f);
    EXPECT_FLOAT_EQ(b.right, 0.35f);
    EXPECT_FLOAT_EQ(b.bottom, 0.9f);
    EXPECT_NEAR(b.top, 0.8333333f, 1e-6);
}
