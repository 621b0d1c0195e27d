// The free-standing caption view: its rectangle operations, drawing, and
// mouse editing with real events (grab zones, the three drag modes, moves,
// releases and hover cursors). Points and rectangles are in the view's own
// units, y growing upward.
#include "../controls/WidgetEvents.h"
#include "KFCropTmpView.h"
#include "KFSubtitleView.h"

#include <QDir>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {
// Keeps the calls a gesture makes: begins are counted, while the rectangles of moves and ends are
// stored in order. The images count goes up with each label image handed over, which the tests use
// to count redraws.
struct Recorder : KFSubtitleViewDelegate {
    int begins = 0, images = 0;
    QList<QRectF> moved, ends;
    QImage lastImage;
    void actionMouseMoveBeginForViewBlock(KFSubtitleView*, const QRectF& r) override
    {
        ++begins;
        // The start of a gesture carries no rectangle; places come with the later calls.
        EXPECT_TRUE(r.isNull());
    }
    void actionMouseMovedForViewBlock(KFSubtitleView*, const QRectF& r) override { moved << r; }
    void actionMouseMoveEndForViewBlock(KFSubtitleView*, const QRectF& r) override { ends << r; }
    void DreawImage(const QImage& image) override
    {
        ++images;
        lastImage = image;
    }
};

void expectRect(const QRectF& got, const QRectF& want, double tolerance = 0.01)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

// A 300 x 200 caption view in an active window, with a picture or a text.
struct Stage {
    QWidget window;
    // Owned by the window, its parent, which deletes it.
    KFSubtitleView* view;
    Recorder rec;

    explicit Stage(int type, QImage picture = {})
    {
        window.resize(400, 300);
        view = new KFSubtitleView(QRectF(50, 50, 300, 200), &window);
        view->setDelegate(&rec);
        // A null picture means a text caption, so a caller picks the content by passing an image
        // or leaving it out.
        if (!picture.isNull())
            view->setSubtitle(picture);
        else
            view->setSubtitleString(QStringLiteral("caption"));
        view->setType(type);
        // An EXPECT, because the fatal ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(wt::showActive(window));
    }
    // A point in the view's upward units → Qt's.
    QPoint at(double x, double y) const { return view->toQt(QRectF(x, y, 0, 0)).topLeft().toPoint(); }
    void press(double x, double y) { wt::press(view, at(x, y)); }
    void dragTo(double x, double y)
    {
        // The move goes to the native window, so the point is first mapped from the view to the
        // window. The events are then processed so that the view has handled the move before the
        // caller checks anything.
        QTest::mouseMove(window.windowHandle(), wt::inWindow(view, at(x, y)));
        QApplication::processEvents();
    }
    void release(double x, double y) { wt::release(view, at(x, y)); }
    // Goes through the halfway point, so the view sees a drag in two steps and not one jump.
    void gesture(QPointF from, QPointF to)
    {
        press(from.x(), from.y());
        dragTo((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
        dragTo(to.x(), to.y());
        release(to.x(), to.y());
    }
    // The rectangle as the next draw reads it from the edge views.
    QRectF drawnRect()
    {
        view->grab();
        return view->getclipRectFrame();
    }
};

QImage picture(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(QColor(255, 160, 0));
    return img;
}
} // namespace

TEST(SubtitleView, RectangleOperations)
{
    KFSubtitleView v(QRectF(0, 0, 300, 200));
    // Before any layout the edge views' first frames give the rectangle.
    v.grab();
    // One unit in from each side of the 300 x 200 frame.
    expectRect(v.getclipRectFrame(), {1, 1, 298, 198});

    struct ClipCase {
        const char* name;
        QRectF given, kept;
    };
    // The size is kept between 10 x 10 and the frame's own size, and the origin is not touched.
    // The second case therefore still starts at (20, 30), although 300 x 200 from there reaches
    // past the frame.
    const ClipCase clips[] = {
        {"below the floor", {5, 5, 4, 3}, {5, 5, 10, 10}},
        {"larger than the frame", {20, 30, 500, 400}, {20, 30, 300, 200}},
        {"inside", {10, 20, 100, 50}, {10, 20, 100, 50}},
    };
    for (const ClipCase& c : clips) {
        SCOPED_TRACE(c.name);
        v.setClipRect(c.given);
        expectRect(v.getclipRectFrame(), c.kept);
        v.grab();
        expectRect(v.getclipRectFrame(), c.kept);  // the edge views hold it
    }

    v.setVideoSize(QSizeF(1920, 1080));
    struct CropCase {
        int type;
        QRectF rect;
    };
    // Type 1 is a centred square as high as the view: x = (300 - 200) / 2 = 50. Type 3 takes the
    // full height at 1920:1080, so the width is 200 * 16 / 9 = 355.56 and x is (300 - 355.56) / 2
    // = -27.78. That is wider than the view, and unlike setClipRect it is not cut to the frame.
    const CropCase crops[] = {
        {1, {50, 0, 200, 200}},
        {2, {0, 0, 300, 200}},
        {3, {-27.78, 0, 355.56, 200}},
    };
    for (const CropCase& c : crops) {
        SCOPED_TRACE(c.type);
        v.setCropType(c.type);
        EXPECT_EQ(v.scale_Type(), c.type);
        expectRect(v.getclipRectFrame(), c.rect);
    }
    // Video pixels per view unit, 1920 / 300.
    EXPECT_NEAR(v.getclipRectScale(), 6.4, 1e-6);
    // The same rectangle in video pixels. The tolerance is wider because the rounding in the
    // two-decimal values is multiplied by 6.4 too.
    expectRect(v.getclipRect(), {-27.78 * 6.4, 0, 355.56 * 6.4, 1280}, 0.1);

    struct CheckCase {
        const char* name;
        QRectF given, answer;
    };
    // A rectangle that is too high shrinks as a whole: 400 goes to 200, so the width is halved to
    // 50 and the origin stays. The one 600 wide comes back unchanged, since its height fits.
    const CheckCase checks[] = {
        {"inside", {10, 10, 100, 100}, {10, 10, 100, 100}},
        {"wider and flatter", {10, 10, 600, 100}, {10, 10, 600, 100}},
        {"higher", {10, 10, 100, 400}, {10, 10, 50, 200}},
    };
    for (const CheckCase& c : checks) {
        SCOPED_TRACE(c.name);
        expectRect(v.getCheckClipRect(c.given), c.answer);
    }
}

TEST(SubtitleView, ChangeclipEDGEKeepsAGapAndSkipsTheRedisplayWhenCorrected)
{
    // On screen every draw reads the rectangle back from the edge views, so a
    // redisplay shows as the rectangle going back to the laid-out one.
    Stage s(KFSubtitleView::TextCaption);
    s.view->setFrameRect(QRectF(50, 50, 300, 200));
    s.view->setClipRect(QRectF(100, 50, 100, 50));
    // Setting up the stage draws as well, so the redraws are counted from here.
    const int before = s.rec.images;
    s.view->ChangeclipEDGE(0, 10, 0, 0);
    // The accepted change is followed by a redisplay: one more image, and the rectangle is read
    // back from the edge views as it was laid out.
    EXPECT_EQ(s.rec.images, before + 1);
    expectRect(s.view->getclipRectFrame(), {100, 50, 100, 50});
    // Adding 150 would put the right edge at 350. It is stopped at 299.9, which is 0.1 short of
    // the frame, giving a width of 199.9. No image is added this time, so the corrected rectangle
    // is still there to be read.
    s.view->ChangeclipEDGE(0, 150, 0, 0);
    EXPECT_EQ(s.rec.images, before + 1);
    expectRect(s.view->getclipRectFrame(), {100, 50, 199.9, 50}, 1e-4);
}

TEST(SubtitleView, DrawingTextFrameAndLayer)
{
    QWidget host;
    host.resize(300, 200);
    // A black ground makes the white frame and the red layer measurable by brightness and colour.
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Qt::black);
    host.setPalette(pal);
    auto* v = new KFSubtitleView(QRectF(0, 0, 300, 200), &host);
    Recorder r;
    v->setDelegate(&r);
    v->setType(KFSubtitleView::TextCaption);
    v->setClipRect(QRectF(50, 50, 200, 100));

    // An empty text is laid out as one space, handed over, and shows no frame.
    QImage img = host.grab().toImage();
    EXPECT_EQ(v->subtitleString(), QStringLiteral(" "));
    EXPECT_EQ(r.images, 1);
    const QPoint leftEdge = v->toQt(QRectF(50, 80, 0, 0)).topLeft().toPoint();
    // A point on the left edge of the rectangle, where the frame would run; dark means that it was
    // not drawn.
    EXPECT_LT(qGray(img.pixel(leftEdge)), 60);

    // With a text: the dashed white frame, and the label's image handed over.
    v->setSubtitleString(QStringLiteral("Hello"));
    QFont f;
    f.setPixelSize(30);
    v->setSubtitleFont(f);
    img = host.grab().toImage();
    // Counts the lit rows among the 100 along the edge at x = 250, looking at both pixel columns
    // the line may fall on. Dashes of 10 and gaps of 5 light about two thirds of them, so the
    // bounds rule out both a missing frame and a solid one.
    int white = 0;  // along the right edge, away from the text
    for (int y = 50; y < 150; ++y)
        white += qGray(img.pixel(249, y)) > 200 || qGray(img.pixel(250, y)) > 200;
    EXPECT_GT(white, 40);  // dashes of 10 with gaps of 5
    EXPECT_LT(white, 90);
    // One image per grab: setting the text and the font in between handed over none.
    EXPECT_EQ(r.images, 2);
    // The image has the size of the clip rectangle, not of the view.
    EXPECT_EQ(r.lastImage.size(), QSize(200, 100));
    // Parts of the 300 x 200 view: 50 / 200 = 0.25 and 100 / 200 = 0.5 upward.
    expectRect(v->getPercentTextClipRect(), {50.0 / 300, 0.25, 200.0 / 300, 0.5});
    EXPECT_TRUE(QDir(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)).exists(QStringLiteral("RootDir")));

    // Shown again, the view's layer is half-transparent red.
    v->setHidden(false);
    img = host.grab().toImage();
    // The point lies outside the clip rectangle, so it shows the layer alone: half of 255 red over
    // black is about 128.
    const QColor px = img.pixelColor(10, 10);
    EXPECT_NEAR(px.red(), 128, 6);
    EXPECT_LT(px.green(), 10);
}

TEST(SubtitleView, PictureHandlesAndTransparency)
{
    struct Case {
        const char* name;
        int scaleType;
        bool middleHandles;
    };
    const Case cases[] = {{"free", 0, true}, {"picture aspect", 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KFSubtitleView v(QRectF(0, 0, 300, 200));
        v.setSubtitle(picture(200, 100));
        v.setType(KFSubtitleView::PictureCaption);
        v.setSubtitleAlph(50);
        v.setClipRect(QRectF(50, 50, 200, 100));
        v.setScale_Type(c.scaleType);
        QImage img(300, 200, QImage::Format_ARGB32);
        img.fill(Qt::black);
        // Without the window background flag the view does not paint its own ground, so the black
        // fill stays behind the half-transparent picture.
        v.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        auto at = [&](double x, double y) { return img.pixelColor(v.toQt(QRectF(x, y, 0, 0)).topLeft().toPoint()); };
        EXPECT_EQ(at(52, 52), QColor(0, 0, 255));     // bottom-left corner handle
        EXPECT_EQ(at(247, 147), QColor(0, 0, 255));   // top-right
        // The middle of the left edge. With the picture's aspect kept, an edge cannot be dragged
        // by itself, and no handle is drawn there.
        EXPECT_EQ(at(52, 100) == QColor(0, 0, 255), c.middleHandles);
        // Half of the fill colour (255, 160, 0) over black gives 128 and 80.
        const QColor mid = at(150, 100);  // the picture at half opacity over black
        EXPECT_NEAR(mid.red(), 128, 4);
        EXPECT_NEAR(mid.green(), 80, 4);
    }
}

TEST(SubtitleView, SmallViews)
{
    // A crop view fills its own layer: clear leaves what is behind it, a
    // colour covers it.
    QWidget back;
    back.resize(20, 20);
    back.setAutoFillBackground(true);
    QPalette pal = back.palette();
    pal.setColor(QPalette::Window, Qt::red);
    back.setPalette(pal);
    auto* crop = new KFCropTmpView(&back);
    crop->setGeometry(0, 0, 20, 20);
    EXPECT_EQ(back.grab().toImage().pixelColor(5, 5), QColor(Qt::red));  // no colour: draws nothing
    // A transparent colour that was set looks the same as no colour at all.
    crop->setBackgroundColor(QColor(0, 0, 0, 0));
    EXPECT_EQ(back.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
    crop->setBackgroundColor(QColor(0, 0, 255));
    EXPECT_EQ(back.grab().toImage().pixelColor(5, 5), QColor(0, 0, 255));

    // The label shows its text only, wherever oringeY says.
    QYTextFiledCenter label;
    label.resize(120, 40);
    label.setText(QStringLiteral("Wg"));
    QFont f;
    f.setPixelSize(24);
    label.setFont(f);
    label.setTextColor(Qt::white);
    // Both background settings are made on purpose: the label must still show no red.
    label.setBackgroundColor(Qt::red);
    label.setDrawsBackground(true);
    const QImage first = label.grab().toImage();
    int red = 0, white = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            const QColor p = first.pixelColor(x, y);
            // Red needs a low green value and white a high one. The blended pixels at the letters'
            // edges may fall into neither group, so the white count has just a low lower bound.
            red += p.red() > 200 && p.green() < 60;
            white += p.red() > 200 && p.green() > 200 && p.alpha() > 200;
        }
    EXPECT_EQ(red, 0);
    EXPECT_GT(white, 20);
    label.setOringeY(15);
    EXPECT_EQ(label.grab().toImage(), first);
}

TEST(SubtitleViewMouse, PressZonesAndTheDragModes)
{
    // The code is the grab zone that the press must report, and the result is the rectangle read
    // back after the release. A movedCalls of 0 means the gesture must not report a single move;
    // -1 leaves the number open but not zero.
    struct Case {
        const char* name;
        int type;
        int scaleType;
        QRectF start;
        QPointF from, to;
        int code;
        QRectF result;
        int movedCalls;  // -1: some
    };
    const QImage pic = picture(200, 100);  // k = 0.5
    // The side opposite the handle stays put. The left handle stops 40 short of the right edge
    // (200 - 40 = 160), while the right handle stops at a width of 10. The bottom edge goes to the
    // pointer itself: 20, with the top still at 130. With the aspect kept, the bottom-left corner
    // runs out of room at 0, so the height is 100, the width 200 and the left edge 250 - 200 = 50.
    // A move ends at 300 - 100 = 200 and 200 - 50 = 150.
    const Case cases[] = {
        {"outside the top-left corner: grabbed, not dragged", 2, 0, {100, 50, 100, 80}, {85, 130}, {40, 180}, 1,
         {100, 50, 100, 80}, 0},
        {"free: left handle stops at 40", 2, 0, {100, 50, 100, 80}, {105, 90}, {290, 90}, 5, {160, 50, 40, 80}, -1},
        {"free: right handle stops at 10", 2, 0, {100, 50, 100, 80}, {195, 90}, {5, 90}, 6, {100, 50, 10, 80}, -1},
        {"free: bottom handle", 2, 0, {100, 50, 100, 80}, {150, 55}, {150, 20}, 8, {100, 20, 100, 110}, -1},
        {"aspect: an edge middle is inert", 2, 3, {150, 50, 100, 50}, {155, 75}, {20, 75}, 5, {150, 50, 100, 50}, 0},
        {"aspect: bottom-left stops at the bottom", 2, 3, {150, 50, 100, 50}, {155, 55}, {0, 55}, 3,
         {50, 0, 200, 100}, -1},
        {"aspect: top-left grows at the top", 2, 3, {150, 100, 100, 50}, {155, 145}, {0, 145}, 1,
         {0, 100, 250, 100}, -1},
        {"video aspect: top corner below the bottom", 2, 2, {100, 50, 100, 56.25}, {105, 101}, {105, 10}, 1,
         {190, 50, 10, 10}, -1},
        {"text caption only moves", 4, 0, {100, 50, 100, 80}, {101, 129}, {121, 109}, 9, {120, 30, 100, 80}, -1},
        {"move stops flush bottom-left", 2, 0, {100, 50, 100, 50}, {150, 75}, {-100, -100}, 9, {0, 0, 100, 50}, -1},
        {"move stops flush top-right", 2, 0, {100, 50, 100, 50}, {150, 75}, {1000, 1000}, 9, {200, 150, 100, 50},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(c.type, c.type == 2 ? pic : QImage());
        // The case that keeps the video's aspect needs this size: 100 wide at 1920:1080 is 56.25
        // high.
        s.view->setVideoSize(QSizeF(1920, 1080));
        s.view->setClipRect(c.start);
        s.view->setScale_Type(c.scaleType);
        s.press(c.from.x(), c.from.y());
        EXPECT_EQ(s.view->moveTouchPoint(), c.code);
        EXPECT_EQ(s.rec.begins, 1);
        s.dragTo((c.from.x() + c.to.x()) / 2, (c.from.y() + c.to.y()) / 2);
        s.dragTo(c.to.x(), c.to.y());
        if (c.movedCalls >= 0)
            EXPECT_EQ(s.rec.moved.size(), c.movedCalls);
        else
            EXPECT_GT(s.rec.moved.size(), 0);
        s.release(c.to.x(), c.to.y());
        // The zone is held just for the gesture; the release clears it.
        EXPECT_EQ(s.view->moveTouchPoint(), 0);
        expectRect(s.drawnRect(), c.result, 0.05);
        // The end is reported once, even after a gesture that moved nothing.
        ASSERT_EQ(s.rec.ends.size(), 1);
    }
}

TEST(SubtitleViewMouse, ReleaseReportsFractionsAndDisabledViewsIgnoreTheMouse)
{
    Stage s(KFSubtitleView::PictureCaption, picture(100, 100));
    s.view->setClipRect(QRectF(60, 40, 120, 80));
    s.press(120, 80);
    s.release(120, 80);
    ASSERT_EQ(s.rec.ends.size(), 1);
    // The end is reported in fractions of the view, not in its units: 60 / 300, 40 / 200, 120 /
    // 300 and 80 / 200.
    expectRect(s.rec.ends[0], {0.2, 0.2, 0.4, 0.4}, 1e-9);
    EXPECT_EQ(s.view->cursor().shape(), Qt::OpenHandCursor);

    s.view->setEnabled(false);
    // A full gesture on the disabled view adds nothing: both counts are still those of the first
    // press and release, and the rectangle has not moved.
    s.gesture({120, 80}, {10, 10});
    EXPECT_EQ(s.rec.begins, 1);
    EXPECT_EQ(s.rec.ends.size(), 1);
    expectRect(s.drawnRect(), {60, 40, 120, 80});
}

TEST(SubtitleViewMouse, HoverCursorsFollowTheZones)
{
    struct Case {
        const char* name;
        int scaleType;
        QPointF at;
        Qt::CursorShape cursor;  // after a hover from inside (open hand)
    };
    // Rectangle (60, 40, 120, 80): L 60, B 40, R 180, T 120.
    const Case cases[] = {
        {"outside", 0, {20, 20}, Qt::ArrowCursor},
        {"left edge near the top", 0, {65, 115}, Qt::SizeHorCursor},
        {"left edge middle", 0, {65, 80}, Qt::SizeHorCursor},
        {"left edge elsewhere: unchanged", 0, {65, 95}, Qt::OpenHandCursor},
        {"bottom middle", 0, {120, 45}, Qt::SizeVerCursor},
        {"bottom elsewhere: unchanged", 0, {100, 45}, Qt::OpenHandCursor},
        {"inside", 0, {120, 80}, Qt::OpenHandCursor},
        {"left middle with the picture's aspect: unchanged", 3, {65, 80}, Qt::OpenHandCursor},
        {"bottom middle with the picture's aspect: unchanged", 3, {120, 45}, Qt::OpenHandCursor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage s(KFSubtitleView::PictureCaption, picture(120, 80));
        s.view->setClipRect(QRectF(60, 40, 120, 80));
        s.view->setScale_Type(c.scaleType);
        wt::moveTo(s.view, s.at(5, 5));  // (a move to where the pointer is sends nothing)
        wt::moveTo(s.view, s.at(120, 80));
        // The rows called "unchanged" expect this same open hand, so they mean something only if
        // it is in place before the last move.
        ASSERT_EQ(s.view->cursor().shape(), Qt::OpenHandCursor);
        // A resize cursor shows near a corner or the middle of an edge: (65, 80) is level with the
        // middle of the left edge, while (65, 95), 15 above it, is in no zone and keeps the old
        // cursor.
        wt::moveTo(s.view, s.at(c.at.x(), c.at.y()));
        EXPECT_EQ(s.view->cursor().shape(), c.cursor);
    }
    // A text caption shows the open hand anywhere inside.
    Stage text(KFSubtitleView::TextCaption);
    text.view->setClipRect(QRectF(60, 40, 120, 80));
    wt::moveTo(text.view, text.at(20, 20));
    // Two units in from the bottom-left corner, where a picture would be grabbed for resizing; a
    // text caption can just be moved.
    wt::moveTo(text.view, text.at(62, 42));
    EXPECT_EQ(text.view->cursor().shape(), Qt::OpenHandCursor);
}
