// The time ruler and the track-header column.
#include "../controls/WidgetEvents.h"
#include "KFLabel.h"
#include "KFTrackCategoryView.h"
#include "KFTrackRuler.h"
#include "TimelineFixtures.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace tltest;

namespace {

// Keeps each callback's value in arrival order, so a test can check the last value, the exact
// list, or that nothing was reported.
struct RulerRecorder : KFTrackRulerDelegate {
    std::vector<double> seeks, offsets;
    void trackRulerSeekTimeChanged(KFTrackRuler*, double t) override { seeks.push_back(t); }
    void trackRulerOffsetXChanged(KFTrackRuler*, double x) override { offsets.push_back(x); }
};

} // namespace

TEST(Ruler, TickStepsLabelsAndScaleLimits)
{
    // (scale → step s, distance px)
    struct Case {
        double scale, step, distance;
    };
    // Distance is step × scale, and in each case half the step would put the ticks less than 10 px
    // apart: at 17.5, 0.4 s gives 7 px and 0.8 s gives 14. At 50 a distance of exactly 10 is still
    // accepted.
    for (const Case& c : {Case{17.5, 0.8, 14}, Case{120, 0.1, 12}, Case{240, 0.05, 12}, Case{50, 0.2, 10},
                          Case{1, 12.8, 12.8}}) {
        double step = 0, p = 0;
        KFTrackRuler::tickStep(c.scale, step, p);
        EXPECT_NEAR(step, c.step, 1e-12) << c.scale;
        EXPECT_NEAR(p, c.distance, 1e-12) << c.scale;
    }
    // No scale is set here, so the positions below also pin the default of 120 px a second.
    KFTrackRuler ruler;
    ruler.resize(400, 30);
    const auto ticks = ruler.ticks(400);
    std::vector<std::pair<double, QString>> labels;
    // Ticks left of the edge are skipped, so that labels[0] is the one at time zero.
    for (const auto& t : ticks)
        if (t.major && t.x >= 0)
            labels.push_back({t.x, t.label});
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0], std::make_pair(0.0, QString("00:00:00.00")));
    EXPECT_NEAR(labels[1].first, 120, 1e-9);
    EXPECT_EQ(labels[1].second, "00:00:01.00");
    EXPECT_NEAR(labels[2].first, 240, 1e-9);
    EXPECT_EQ(labels[2].second, "00:00:02.00");
    // Neighbouring ticks are one 0.1 s step apart: 0.1 × 120 = 12 px.
    EXPECT_NEAR(ticks[1].x - ticks[0].x, 12, 1e-9);

    ruler.setSecondWidth(17.5);
    int majors = 0;
    for (const auto& t : ruler.ticks(400))
        majors += t.major && t.x >= 0;
    // The next major tick, 24 s, would lie at 420 px, beyond the 400 px asked for.
    EXPECT_EQ(majors, 3);  // 0, 8 and 16 s at 0, 140 and 280 px

    // A scale outside 1 to 240 is clamped to the nearer limit, not refused.
    ruler.setSecondWidth(0.5);
    EXPECT_EQ(ruler.secondWidth(), 1);
    ruler.setSecondWidth(500);
    EXPECT_EQ(ruler.secondWidth(), 240);

    // Only the visible ticks are drawn, whatever the timeline's length.
    ruler.setSecondWidth(17.5);
    ruler.setMaxSeekTime(10);
    const size_t shortCount = ruler.ticks(400).size();
    ruler.setMaxSeekTime(36000);
    ruler.setSeekTime(30000);
    // Puts the playhead 200 px from the left edge, at offset 524800. That is no multiple of the 14
    // px tick distance, so the count may differ by one from the unscrolled ruler's.
    ruler.setOffsetX(30000 * 17.5 - 200);
    EXPECT_NEAR(double(ruler.ticks(400).size()), double(shortCount), 1);
}

TEST(Ruler, DrawsTheMarkerAtThePlayhead)
{
    KFTrackRuler ruler;
    ruler.resize(400, 30);
    ruler.setSecondWidth(120);
    ruler.setSeekTime(1.5);  // x 180
    const QImage img = ruler.grab().toImage();
    EXPECT_EQ(img.pixelColor(180, 30 - 9), QColor(39, 135, 255));
    // A tick falls on x 300 too (25 steps of 12 px), but it must not reach up to row 5.
    EXPECT_EQ(img.pixelColor(300, 5), QColor(31, 31, 31));
    EXPECT_EQ(img.pixelColor(300, 29), QColor(102, 102, 102));  // the base line
}

TEST(Ruler, ClicksDragsAndOffsets)
{
    QWidget window;
    window.resize(500, 60);
    auto* ruler = new KFTrackRuler(&window);
    ruler->setGeometry(0, 10, 500, 30);
    RulerRecorder rec;
    ruler->setMDelegate(&rec);
    ruler->setSecondWidth(100);
    ruler->setMaxSeekTime(3);
    ASSERT_TRUE(wt::showActive(window));

    // x 400 at 100 px a second is 4 s, past the 3 s maximum.
    wt::click(ruler, {400, 15});  // past the end: nothing
    EXPECT_TRUE(rec.seeks.empty());
    EXPECT_EQ(ruler->seekTime(), 0);
    wt::click(ruler, {150, 15});
    // Press and release together report a single seek.
    EXPECT_EQ(rec.seeks, std::vector<double>{1.5});
    wt::press(ruler, {100, 15});
    // Unlike a click, a drag past either end is clamped: 4.5 s becomes 3, and −0.4 s becomes 0.
    wt::moveTo(ruler, {450, 15});
    EXPECT_DOUBLE_EQ(ruler->seekTime(), 3);
    wt::moveTo(ruler, {-40, 15});
    EXPECT_DOUBLE_EQ(ruler->seekTime(), 0);
    wt::release(ruler, {-40, 15});

    // A negative offset is corrected and reported.
    rec.offsets.clear();
    ruler->setSeekTime(1);
    ruler->setOffsetX(-50);
    EXPECT_EQ(ruler->offsetX(), 0);
    EXPECT_EQ(rec.offsets.back(), 0);
    EXPECT_DOUBLE_EQ(ruler->seekShowX(), 100);

    // A zoom keeps the marker's x and reports the offset that does it.
    ruler->setSecondWidth(17.5);
    ruler->setMaxSeekTime(100);
    ruler->setSeekTime(40);  // x 700 − offset
    ruler->setOffsetX(500);
    const double markerX = ruler->seekShowX();
    // The marker stands at 700 − 500 = 200. At the new scale 40 s lies at 1400 px, so the offset
    // has to become 1200.
    ruler->setSecondWidth(35);
    EXPECT_DOUBLE_EQ(ruler->seekShowX(), markerX);
    EXPECT_DOUBLE_EQ(ruler->offsetX(), 40 * 35 - markerX);
    EXPECT_DOUBLE_EQ(rec.offsets.back(), 40 * 35 - markerX);
}

namespace {

struct HeaderRecorder : KFTrackCategoryViewDelegate {
    std::vector<QRectF> bounds;
    void trackCategoryBoundsChanged(KFTrackCategoryView*, const QRectF& r) override { bounds.push_back(r); }
};

// Pairs each header's y with its number text, in list order, so one comparison covers placement
// and numbering.
std::vector<std::pair<int, QString>> headers(const KFTrackCategoryView& v)
{
    std::vector<std::pair<int, QString>> out;
    for (auto* item : v.items())
        out.push_back({item->y(), item->numberLable()->stringValue()});
    return out;
}

} // namespace

TEST(TrackHeaders, NumbersPlacesAndInsertion)
{
    KFTrackCategoryView view;
    view.resize(90, 200);
    auto list = rows({0, 1, 1, 2, 5});
    view.setDataSourceArray(list);
    // Numbers count within a type, so the rows of types 2 and 5 each start at "1"; the type 0 row
    // shows a single space.
    EXPECT_EQ(headers(view), (std::vector<std::pair<int, QString>>{
                                 {0, " "}, {75, "1"}, {150, "2"}, {225, "1"}, {260, "1"}}));
    // The last row starts at 260 and is 45 high.
    EXPECT_EQ(view.contentView()->height(), 305);
    EXPECT_EQ(view.dataSourceArray().at(1), list.at(1));  // held, not copied
    EXPECT_FALSE(view.items().at(1)->imageView()->image().isNull());
    // x 33 centres the 24 px icon in the 90 px column: (90 − 24) / 2.
    EXPECT_EQ(view.items().at(1)->imageView()->geometry(), QRect(33, 24, 24, 24));

    // Without an index the row goes after the last one of its type, here at 225, and pushes the
    // rows below down by its height of 75.
    view.addCategory(KFTrackCategoryModel::create(1));
    EXPECT_EQ(headers(view), (std::vector<std::pair<int, QString>>{
                                 {0, " "}, {75, "1"}, {150, "2"}, {225, "3"}, {300, "1"}, {335, "1"}}));
    EXPECT_EQ(view.contentView()->height(), 380);

    // Numbers follow creation: a row inserted above the others takes the next one.
    view.addCategory(KFTrackCategoryModel::create(1), 1);
    EXPECT_EQ(view.items().at(1)->numberLable()->stringValue(), "4");

    // (type → name)
    const std::pair<int64_t, QString> names[] = {{0, "视频"}, {1, "画中画"}, {2, "文字"}, {3, "特效/滤镜"},
                                                 {4, "叠附"}, {5, "配乐"}, {7, ""}, {-1, ""}};
    // Types without a name, such as 7 and −1, give an empty string.
    for (const auto& [type, name] : names)
        EXPECT_EQ(KFTrackCategoryView::getTrackType(type), name) << type;
}

TEST(TrackHeaders, AWheelScrollReportsTheVisibleRectangle)
{
    QWidget window;
    window.resize(120, 150);
    auto* view = new KFTrackCategoryView(&window);
    view->setGeometry(0, 0, 90, 150);
    HeaderRecorder rec;
    view->setMDelegate(&rec);
    // These rows are 305 px high in a 150 px view, which leaves room to scroll.
    view->setDataSourceArray(rows({0, 1, 1, 2, 5}));
    ASSERT_TRUE(wt::showActive(window));
    QWidget* vp = view->scrollView()->viewport();
    const QPoint at(40, 60);
    // A negative vertical angle delta scrolls down, so the reported y must grow.
    QWheelEvent wheel(at, vp->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    // This has to stop the test when nothing was reported, because back() on an empty vector is
    // undefined.
    ASSERT_FALSE(rec.bounds.empty());
    EXPECT_GT(rec.bounds.back().y(), 0);
    EXPECT_EQ(rec.bounds.back().height(), 150);
    // A scroll made by code is reported to the delegate just as the wheel's is.
    view->scrollToY(0);
    EXPECT_EQ(rec.bounds.back().y(), 0);
}
