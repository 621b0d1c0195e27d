/*
 * Checks scrollers, view helpers, image cropping and saving, and path conversion through their
 * visible results: geometry, grabbed pixels, image sizes and file contents. The widget tests that
 * need input show a window first and then send it mouse events. The image tests share one
 * generated picture whose colours tell which part of the source a result came from. Each test
 * builds its own objects, so none depends on another having run.
 */
#include "WidgetEvents.h"

#include "FlippedViews.h"
#include "ImageCrop.h"
#include "KFScroller.h"
#include "ViewFrame.h"

#include <QFile>
#include <QScrollArea>
#include <QSignalSpy>
#include <QPushButton>
#include <gtest/gtest.h>

#include "TestEnv.h"

namespace {

// Exists only to be a class derived from KFScroller, for which overlay compatibility is refused.
// Q_OBJECT in a source file needs the .moc include at the end.
class SubScroller : public KFScroller {
    Q_OBJECT
};

TEST(KFScroller, TenWideEverywhere)
{
    for (int size : {0, 1, 2, 3})
        for (int style : {0, 1})
            EXPECT_DOUBLE_EQ(KFScroller::scrollerWidthForControlSize(size, style), 10.0);

    QScrollArea area;
    area.resize(200, 200);
    area.setVerticalScrollBar(new KFScroller(Qt::Vertical));
    area.setHorizontalScrollBar(new KFScroller(Qt::Horizontal));
    auto* doc = new KFFlippedView;
    // A 600 by 600 document in a 200 by 200 area overflows both ways, so both scroll bars appear
    // and get laid out.
    doc->resize(600, 600);
    area.setWidget(doc);
    ASSERT_TRUE(wt::showActive(area));
    EXPECT_EQ(area.verticalScrollBar()->width(), 10);
    EXPECT_EQ(area.horizontalScrollBar()->height(), 10);

    auto* v = static_cast<KFScroller*>(area.verticalScrollBar());
    EXPECT_TRUE(v->isCompatibleWithOverlayScrollers());
    SubScroller sub;
    EXPECT_FALSE(sub.isCompatibleWithOverlayScrollers());

    // Dragging the knob scrolls; the scroller stays opaque with one fade-out pending.
    const QRectF k = v->knobRect();
    wt::press(v, k.center().toPoint());
    // k was taken before the drag, so both points are measured from the knob's old centre, and the
    // drag is exactly 40 down.
    wt::moveTo(v, (k.center() + QPointF(0, 40)).toPoint());
    wt::release(v, (k.center() + QPointF(0, 40)).toPoint());
    EXPECT_GT(v->value(), 0);
    EXPECT_DOUBLE_EQ(v->alphaValue(), 1.0);
    EXPECT_TRUE(v->fadeOutPending());
    // Asks for knobRect again because the knob has moved; x = 5 is the middle of the 10-wide bar.
    EXPECT_EQ(v->grab().toImage().pixelColor(5, int(v->knobRect().center().y())).rgb() & 0xFFFFFF, 0x5A5A5Au);
}

TEST(KFScroller, NegativeKnobRectanglesAreDrawnFromZero)
{
    // A negative origin becomes 0 and the long side becomes 10, not the 36 that clipping 40 at
    // zero would leave.
    EXPECT_EQ(KFScroller::knobRectForDrawing(QRectF(-4, 3, 40, 10)), QRectF(0, 3, 10, 10));
    EXPECT_EQ(KFScroller::knobRectForDrawing(QRectF(0, -2, 10, 40)), QRectF(0, 0, 10, 10));
}

TEST(ViewFrame, SettersKeepTheOtherParts)
{
    QWidget parent;
    QWidget v(&parent);
    v.setGeometry(10, 20, 30, 40);
    ViewFrame::setWidth(&v, 50);
    EXPECT_EQ(v.geometry(), QRect(10, 20, 50, 40));
    ViewFrame::setOrigin(&v, QPointF(1, 2));
    EXPECT_EQ(v.geometry(), QRect(1, 2, 50, 40));
    ViewFrame::setY(&v, 7);
    EXPECT_DOUBLE_EQ(ViewFrame::y(&v), 7);
    EXPECT_EQ(ViewFrame::size(&v), QSizeF(50, 40));

    KFView layered;
    ViewFrame::setBackgroundColor(&layered, Qt::red);
    // The view's own background colour stays black; the layer colour is held apart from it, and is
    // the one that shows in the grab below.
    EXPECT_EQ(ViewFrame::backgroundColor(&layered), QColor(Qt::black));
    EXPECT_EQ(ViewFrame::layerBackgroundColor(&layered), QColor(Qt::red));
    layered.resize(10, 10);
    EXPECT_EQ(layered.grab().toImage().pixelColor(5, 5), QColor(Qt::red));
}

TEST(KFEventMaskView, SwallowsClicksOverOtherViews)
{
    KFView w;
    w.resize(200, 100);
    auto* button = new QPushButton(QStringLiteral("x"), &w);
    button->setGeometry(10, 10, 80, 30);
    auto* mask = new KFEventMaskView(&w);
    mask->setGeometry(0, 0, 200, 100);
    ASSERT_TRUE(wt::showActive(w));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // The click goes to the window, not to the button, so whatever lies on top at (40, 20) gets
    // it. The mask was created after the button and is therefore stacked above it.
    wt::click(&w, QPoint(40, 20));
    EXPECT_EQ(clicked.count(), 0);
    mask->hide();
    // Repeating the same click shows that the point does hit the button, so the zero count above
    // was the mask's doing.
    wt::click(&w, QPoint(40, 20));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(UndraggedImageView, NeverAcceptsDrops)
{
    UndraggedImageView v;
    v.setEditable(true);
    EXPECT_FALSE(v.acceptsDrops());
    KFImageView plain;
    plain.setEditable(true);
    EXPECT_TRUE(plain.acceptsDrops());
}

// Four quadrants: red top-left, green top-right, blue bottom-left, white bottom-right,
// with a yellow band in the top middle.
QImage quadrants()
{
    QImage img(200, 100, QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            QRgb c = y < 50 ? (x < 100 ? qRgb(255, 0, 0) : qRgb(0, 255, 0)) : (x < 100 ? qRgb(0, 0, 255) : qRgb(255, 255, 255));
            if (y < 50 && x >= 50 && x < 150 && y >= 20 && y < 30)
                c = qRgb(255, 255, 0);
            img.setPixel(x, y, c);
        }
    return img;
}

TEST(ImageCrop, CutsByFractionsFromTheTop)
{
    // The fractions are left, top, right and bottom: 0.25 to 0.75 of 200 is x 50 to 150, and 0 to
    // 0.5 of 100 is y 0 to 50. Crop pixel (10, 5) is thus source pixel (60, 5).
    const QImage crop = ImageCrop::cropImageWithRect(quadrants(), CROP_RECT{0.25f, 0.0f, 0.75f, 0.5f});
    ASSERT_EQ(crop.size(), QSize(100, 50));
    EXPECT_EQ(crop.pixel(10, 5), qRgb(255, 0, 0));   // from the red quarter
    EXPECT_EQ(crop.pixel(90, 5), qRgb(0, 255, 0));   // and the green one
    EXPECT_EQ(crop.pixel(50, 25), qRgb(255, 255, 0)); // the band in the top middle

    // A rectangle wholly outside the picture gives a null image, while one partly outside is cut
    // at the edge: 0.5 to 1.5 keeps the last 100 by 50.
    EXPECT_TRUE(ImageCrop::cropImageWithRect(quadrants(), CROP_RECT{1.5f, 1.5f, 2.0f, 2.0f}).isNull());
    EXPECT_EQ(ImageCrop::cropImageWithRect(quadrants(), CROP_RECT{0.5f, 0.5f, 1.5f, 1.5f}).size(), QSize(100, 50));
    EXPECT_TRUE(ImageCrop::cropImageWithRect(QImage(), CROP_RECT{}).isNull());
}

TEST(ImageCrop, ResizesFillTheMiddleSquare)
{
    // The middle square of a 200 by 100 picture is x 50 to 150, so result pixel (5, 5) comes from
    // (55, 5) and (50, 25) from (100, 25), inside the band.
    for (auto fn : {&ImageCrop::resizeImage1, &ImageCrop::resizeImage2}) {
        const QImage sq = fn(quadrants(), QSizeF(100, 100));
        ASSERT_EQ(sq.size(), QSize(100, 100));
        EXPECT_EQ(sq.pixelColor(5, 5).rgb(), qRgb(255, 0, 0));
        EXPECT_EQ(sq.pixelColor(95, 5).rgb(), qRgb(0, 255, 0));
        EXPECT_EQ(sq.pixelColor(5, 95).rgb(), qRgb(0, 0, 255));
        EXPECT_EQ(sq.pixelColor(50, 25).rgb(), qRgb(255, 255, 0)); // the band crosses the square
    }
    EXPECT_EQ(ImageCrop::resizeImage(quadrants(), QSizeF(20, 30)).size(), QSize(20, 30));
}

TEST(ImageCrop, JoinsSideBySideOnTheLowerEdge)
{
    QImage a(10, 20, QImage::Format_ARGB32), b(30, 5, QImage::Format_ARGB32);
    a.fill(Qt::red);
    b.fill(Qt::blue);
    const QImage j = ImageCrop::jointedImageWithImages({a, b});
    ASSERT_EQ(j.size(), QSize(40, 20));
    // The blue image is 5 high in a result 20 high, so it fills rows 15 to 19, and row 14 above it
    // stays transparent.
    EXPECT_EQ(j.pixelColor(10, 19), QColor(Qt::blue));
    EXPECT_EQ(j.pixelColor(10, 14).alpha(), 0);
    EXPECT_EQ(j.pixelColor(0, 0), QColor(Qt::red));
}

TEST(ImageCrop, SavesJpegOnlyForLowerCaseJpg)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("img"));
    struct Case {
        const char* name;
        const char* magic;
    } cases[] = {{"a.jpg", "\xFF\xD8"}, {"b.JPG", "\x89PNG"}, {"c.png", "\x89PNG"}};
    // The suffix test is case-sensitive, so b.JPG is written as PNG; the leading bytes of each
    // file show the format really used.
    for (const Case& c : cases) {
        ASSERT_TRUE(ImageCrop::saveImage(quadrants(), QString::fromLatin1(c.name), dir)) << c.name;
        QFile f(dir + QLatin1Char('/') + QString::fromLatin1(c.name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.read(4).startsWith(QByteArray(c.magic))) << c.name;
    }
    // A missing folder is not created; saving into it returns false.
    EXPECT_FALSE(ImageCrop::saveImage(quadrants(), QStringLiteral("x.png"), dir + QStringLiteral("/missing/deeper")));
    EXPECT_DOUBLE_EQ(ImageCrop::compressionFactorFor(200000, 50), 0.25);
    EXPECT_TRUE(ImageCrop::compressImgData(QByteArray(), 50).isEmpty());
    EXPECT_TRUE(ImageCrop::compressImgData(QByteArray("not a picture"), 50).isEmpty());
}

TEST(BezierPath, QuartzPathClosesOpenPaths)
{
    KFBezierPath tri;
    tri.moveTo({0, 0});
    tri.lineTo({10, 0});
    tri.lineTo({10, 10});
    const auto p = tri.quartzPath();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->elementCount(), 4); // move, two lines, the closing line
    EXPECT_EQ(QPointF(p->elementAt(3)), QPointF(0, 0));

    KFBezierPath single;
    single.moveTo({3, 4});
    // A lone move has no line to close, so nothing is added; a path with no elements gives no
    // value at all.
    EXPECT_EQ(single.quartzPath()->elementCount(), 1);
    EXPECT_FALSE(KFBezierPath().quartzPath().has_value());
}

} // namespace

#include "test_widgets_views.moc"
