// The selection box over the picture, driven by real pointer events.
#include "CropBoxView.h"
#include "../controls/WidgetEvents.h"

#include <QMouseEvent>

#include <algorithm>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps one letter per delegate call in arrival order, so a test can compare the whole sequence
// and not just totals.
struct Recorder : CropBoxViewDelegate {
    std::vector<char> calls;  // 'd', 'm', 'u'
    void cropBoxViewMouseDown(CropBoxView*, QMouseEvent*) override { calls.push_back('d'); }
    void cropBoxViewMouseDragged(CropBoxView*, QMouseEvent*) override { calls.push_back('m'); }
    void cropBoxViewMouseUp(CropBoxView*, QMouseEvent*) override { calls.push_back('u'); }
    int count(char c) const { return int(std::count(calls.begin(), calls.end(), c)); }
};

// Puts the box over the full window from its top left corner, so event points and clip rectangles
// share one coordinate system. The box is a child of the window and is deleted by it; nothing here
// deletes it.
struct BoxWindow {
    QWidget window;
    CropBoxView* box;
    Recorder recorder;
    explicit BoxWindow(QSize size)
    {
        window.resize(size);
        box = new CropBoxView(QRect(QPoint(0, 0), size), &window);
        box->setDelegate(&recorder);
        EXPECT_TRUE(wt::showActive(window));
    }
    // Sends one move event per entry and releases at the last one, or at the press point when
    // there are no moves. That is why a drag that grabbed something must report exactly as many
    // 'm' calls as there are moves.
    void drag(QPoint from, std::vector<QPoint> to)
    {
        wt::press(box, from);
        for (QPoint p : to)
            wt::moveTo(box, p);
        wt::release(box, to.empty() ? from : to.back());
    }
};

} // namespace

TEST(CropBox, PressGrabsHandleInsideOrNothing)
{
    BoxWindow w(QSize(640, 360));
    struct Case {
        QPoint at;
        unsigned long long grabbed;
    };
    // The box spans 10 to 110 across and 10 to 70 down, and its handles sit 1 inside those sides.
    // On the left, x 20 still grabs the side while x 25 already counts as inside, so the handle's
    // reach ends between the two.
    const Case cases[] = {
        {{11, 11}, CropBoxTouchTopLeft},  {{60, 72}, CropBoxTouchBottom},  // 2 pt below the bottom side
        {{60, 40}, CropBoxTouchInside},   {{60, 90}, CropBoxTouchNone},
        {{25, 40}, CropBoxTouchInside},   {{20, 40}, CropBoxTouchLeft},
        {{109, 69}, CropBoxTouchBottomRight}, {{109, 40}, CropBoxTouchRight},
        {{109, 11}, CropBoxTouchTopRight}, {{60, 11}, CropBoxTouchTop},
        {{11, 69}, CropBoxTouchBottomLeft},
    };
    for (const Case& c : cases) {
        w.box->setClipRect(QRectF(10, 10, 100, 60));
        w.recorder.calls.clear();
        wt::click(w.box, c.at);
        // Read after the release, so the grabbed part has to outlive the mouse up.
        EXPECT_EQ(w.box->touchPositon(), c.grabbed) << c.at.x() << "," << c.at.y();
        // The down and up are reported even for the press that grabs nothing.
        EXPECT_EQ(w.recorder.calls, (std::vector<char>{'d', 'u'}));
    }
}

TEST(CropBox, DragsResizeFromThePressAndMovesStayInView)
{
    BoxWindow w(QSize(640, 360));
    struct Case {
        const char* what;
        QRectF box;
        bool freedom;
        QPoint press;
        std::vector<QPoint> moves;
        QRectF expected;
    };
    // Each resize leaves the opposite side in place. With the ratio kept, +50 across makes 150
    // wide and 150 * 60 / 100 = 90 high, whatever the pointer did vertically. The free left handle
    // would go past the right side at 300, so the width stops at 1 and x at 299. Moves leave 5 of
    // the box in view: -95 + 100 = 5 on the left, 640 - 5 = 635 on the right.
    const Case cases[] = {
        {"ratio kept, bottom right by (+50, -200)", {200, 150, 100, 60}, false, {299, 209}, {{349, 9}}, {200, 150, 150, 90}},
        {"free, left handle 150 right", {200, 150, 100, 60}, true, {201, 180}, {{351, 180}}, {299, 150, 1, 60}},
        {"ratio kept, top handle 10 down", {200, 150, 100, 50}, false, {250, 151}, {{250, 161}}, {210, 160, 80, 40}},
        {"free, right side out and back past its start", {200, 150, 100, 60}, true, {299, 180},
         {{349, 180}, {269, 180}}, {200, 150, 70, 60}},
        {"move far left", {10, 10, 100, 60}, false, {60, 40}, {{-600, 40}}, {-95, 10, 100, 60}},
        {"move far right", {10, 10, 100, 60}, false, {60, 40}, {{1300, 40}}, {635, 10, 100, 60}},
        {"move far up", {10, 10, 100, 60}, false, {60, 40}, {{60, -600}}, {10, -55, 100, 60}},
        {"move far down", {10, 10, 100, 60}, false, {60, 40}, {{60, 900}}, {10, 355, 100, 60}},
    };
    for (const Case& c : cases) {
        // One view serves all cases, so rectangle, freedom and log are set anew each time;
        // otherwise a case would start from the previous result.
        w.box->setClipRect(c.box);
        w.box->setFreedom(c.freedom);
        w.recorder.calls.clear();
        w.drag(c.press, c.moves);
        const QRectF r = w.box->clipRect();
        EXPECT_DOUBLE_EQ(r.x(), c.expected.x()) << c.what;
        EXPECT_DOUBLE_EQ(r.y(), c.expected.y()) << c.what;
        EXPECT_DOUBLE_EQ(r.width(), c.expected.width()) << c.what;
        EXPECT_DOUBLE_EQ(r.height(), c.expected.height()) << c.what;
        EXPECT_EQ(w.recorder.count('d'), 1) << c.what;
        EXPECT_EQ(w.recorder.count('m'), int(c.moves.size())) << c.what;
        EXPECT_EQ(w.recorder.count('u'), 1) << c.what;
    }
}

TEST(CropBox, DragAfterAPressOnNothingChangesAndReportsNothing)
{
    BoxWindow w(QSize(640, 360));
    w.box->setClipRect(QRectF(10, 10, 100, 60));
    w.drag(QPoint(300, 300), {QPoint(320, 310), QPoint(400, 200)});
    EXPECT_EQ(w.box->touchPositon(), CropBoxTouchNone);
    EXPECT_EQ(w.box->clipRect(), QRectF(10, 10, 100, 60));
    // Two moves were sent, yet no 'm' appears: drags are passed on only when the press grabbed
    // something.
    EXPECT_EQ(w.recorder.calls, (std::vector<char>{'d', 'u'}));
}

TEST(CropBox, DrawsDashedWhiteOutlineAndBlueHandles)
{
    QWidget window;
    window.resize(400, 300);
    // A black ground keeps the gaps between dashes far below the lightness limit of 200 used
    // further down.
    window.setStyleSheet(QStringLiteral("background: black"));
    auto* box = new CropBoxView(QRect(0, 0, 400, 300), &window);
    box->setClipRect(QRectF(100, 100, 200, 100));
    ASSERT_TRUE(wt::showActive(window));
    // Points are used directly as pixel positions in this image, which holds only at one pixel per
    // point.
    const QImage shot = window.grab().toImage();
    auto isHandle = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(38, 135, 255); };
    // Handle centres: corners and side middles of the inset rectangle.
    const QPoint handles[] = {{101, 101}, {101, 150}, {101, 199}, {200, 199},
                              {299, 199}, {299, 150}, {299, 101}, {200, 101}};
    for (QPoint h : handles)
        EXPECT_TRUE(isHandle(h.x(), h.y())) << h.x() << "," << h.y();
    EXPECT_FALSE(isHandle(150, 150));
    // Down the left side from y 101: 5 drawn, 5 left out.
    auto white = [&](int x, int y) { return shot.pixelColor(x, y).lightness() > 200; };
    // Offsets from y 101 repeat every 10: 123 is 22 along, 2 into a dash; 118 is 17 along, 7 in
    // and so in a gap. The probes also keep clear of the handles at 101, 150 and 199.
    EXPECT_TRUE(white(101, 123));
    EXPECT_FALSE(white(101, 118));
    EXPECT_TRUE(white(101, 133));
    // The pattern runs on round the corner: the left side is 98 long, so the
    // bottom starts 2 into a gap.
    EXPECT_TRUE(white(105, 199));
    // Counted on from the 98 of the left side: x 105 is 98 + 4 = 102, 2 into a dash, and x 110 is
    // 98 + 9 = 107, 7 in and so in a gap.
    EXPECT_FALSE(white(110, 199));
    // Inside and outside the box nothing is drawn.
    EXPECT_FALSE(white(150, 130));
    EXPECT_FALSE(white(50, 50));
}
