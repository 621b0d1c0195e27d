/*
 * Sends synthetic mouse events to sliders and checks what the delegate hears, where the value ends
 * and what gets drawn. A recorder set as the delegate appends each callback to a list, so a test
 * can check order and fractions together. The fixture gives each of its tests a fresh window,
 * slider and recorder; the remaining tests build their own with other sizes and ranges. Where
 * drawing matters, the slider is grabbed into an image before the cell's rectangles are read.
 */
#include "WidgetEvents.h"

#include "FlippedViews.h"
#include "SJProgressSlider.h"
#include "Sliders.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <vector>

namespace {

struct Report {
    char kind;
    float progress;
};

struct Recorder : ProgressSliderDelegate {
    std::vector<Report> reports;
    void actionMouseDownForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p) override { reports.push_back({'d', p}); }
    void actionProgressForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p) override { reports.push_back({'m', p}); }
    void actionMouseUpForProgressSliderBlock(QMouseEvent*, VideoSlider*, float p) override { reports.push_back({'u', p}); }
};

struct SliderFixture : ::testing::Test {
    KFView window;
    // Members are initialised in declaration order, so window has to stay above slider, which is
    // built from its address.
    VideoSlider* slider = VideoSlider::fromLayout(&window);
    Recorder rec;
    void SetUp() override
    {
        window.resize(400, 100);
        // With a width of 200 and a maximum of 100, a press at x = 50 reads as 50 / 200 = 0.25.
        slider->setGeometry(100, 40, 200, 20);
        slider->setMaxValue(100);
        slider->pDelegate = &rec;
        ASSERT_TRUE(wt::showActive(window));
    }
};

TEST_F(SliderFixture, ReportsTheFractionAndClampsBeyondTheEdges)
{
    QSignalSpy action(slider, &KFSliderControl::valueChanged);
    wt::press(slider, {50, 10});
    // -60 / 200 and 260 / 200 fall outside 0 to 1, so the reported fractions stop at 0 and 1.
    wt::moveTo(slider, {-60, 10});  // left of the slider
    wt::moveTo(slider, {260, 10});  // right of it
    wt::release(slider, {260, 10});
    ASSERT_EQ(rec.reports.size(), 4u);
    EXPECT_EQ(rec.reports[0].kind, 'd');
    EXPECT_FLOAT_EQ(rec.reports[0].progress, 0.25f);
    EXPECT_EQ(rec.reports[1].kind, 'm');
    EXPECT_FLOAT_EQ(rec.reports[1].progress, 0.0f);
    EXPECT_EQ(rec.reports[2].kind, 'm');
    EXPECT_FLOAT_EQ(rec.reports[2].progress, 1.0f);
    EXPECT_EQ(rec.reports[3].kind, 'u');
    EXPECT_FLOAT_EQ(rec.reports[3].progress, 1.0f);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 100.0);
    EXPECT_FLOAT_EQ(slider->percentage(), 1.0f);
    EXPECT_EQ(action.count(), 0); // only the delegate hears the mouse
}

TEST_F(SliderFixture, ProgrammaticSetMovesTheValueSilently)
{
    slider->setPercentage(0.5f);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 50.0);
    EXPECT_TRUE(rec.reports.empty());
}

TEST_F(SliderFixture, NotSlideableNeitherMovesNorReportsNorHighlights)
{
    // Built directly instead of through fromLayout, this slider does not slide: the click at x =
    // 150 would otherwise mean 0.75 of 10.
    auto* fixed = new VideoSlider(&window);
    fixed->setGeometry(100, 70, 200, 20);
    fixed->setMaxValue(10);
    fixed->pDelegate = &rec;
    fixed->show();
    wt::moveTo(fixed, {20, 10});
    wt::click(fixed, {150, 10});
    EXPECT_TRUE(rec.reports.empty());
    EXPECT_DOUBLE_EQ(fixed->doubleValue(), 0.0);
    EXPECT_FALSE(fixed->isHighlighted());

    wt::moveTo(slider, {20, 10});
    EXPECT_TRUE(slider->isHighlighted());
    wt::moveTo(fixed, {20, 10});
    EXPECT_TRUE(slider->isHighlighted()); // leaving keeps it highlighted
}

TEST(VideoSlider, EmptyWidthOrRangeNeverDividesByZero)
{
    KFView w;
    w.resize(100, 100);
    VideoSlider* s = VideoSlider::fromLayout(&w);
    s->setGeometry(10, 10, 0, 20);
    s->setMaxValue(0);
    Recorder rec;
    s->pDelegate = &rec;
    ASSERT_TRUE(wt::showActive(w));
    // The press is at x = 5 on a slider 0 wide with a maximum of 0; the fraction must come out as
    // 0, and the press is still reported.
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(15, 15), Qt::LeftButton, Qt::LeftButton, {});
    EXPECT_FLOAT_EQ(s->calculateLength(&e), 0.0f);
    QApplication::sendEvent(s, &e);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_FLOAT_EQ(rec.reports[0].progress, 0.0f);
    EXPECT_DOUBLE_EQ(s->doubleValue(), 0.0);
    s->resize(100, 20);
    s->setHighlighted(true);
    (void)s->grab(); // draws with a range of 0
    auto* cell = static_cast<VideoSliderCell*>(s->cell());
    EXPECT_DOUBLE_EQ(cell->leftBarRect().width(), 0.0);

    SJProgressSlider sj;
    sj.resize(100, 16);
    sj.setProgress(0.5f); // maxValue 0
    EXPECT_EQ(sj.tickMarkView()->x(), 0);
}

TEST(VideoSliderCell, KnobFollowsTheFilledPartAndShowsOnlyWhenHighlighted)
{
    KFView w;
    w.resize(300, 60);
    VideoSlider* s = VideoSlider::fromLayout(&w);
    s->setGeometry(0, 0, 200, 20);
    s->setMaxValue(1);
    auto* cell = static_cast<VideoSliderCell*>(s->cell());
    // The knob travels over the width less its own 12 points: 200 - 12 = 188, so 0.5 gives 94 and
    // 1.0 ends at 188 + 12 = 200.
    struct Case {
        double value;
        double knobX;
    } cases[] = {{0.0, 0.0}, {0.5, 94.0}, {1.0, 188.0}};
    s->setHighlighted(true);
    for (const Case& c : cases) {
        s->setDoubleValue(c.value);
        (void)s->grab();
        EXPECT_DOUBLE_EQ(cell->leftBarRect().width(), c.knobX) << c.value;
        EXPECT_DOUBLE_EQ(cell->knobDrawRect().x(), c.knobX) << c.value;
    }
    EXPECT_DOUBLE_EQ(cell->knobDrawRect().right(), 200.0); // at the maximum
    // The knob colour shows above and below the 3-point bar only while highlighted.
    EXPECT_EQ(s->grab().toImage().pixelColor(194, 5).rgb() & 0xFFFFFF, 0x167EFFu);
    s->setHighlighted(false);
    // Reads the same pixel as above, the middle of the knob's span from 188 to 200; these
    // coordinates assume a device pixel ratio of 1.
    EXPECT_NE(s->grab().toImage().pixelColor(194, 5).rgb() & 0xFFFFFF, 0x167EFFu);
}

} // namespace
