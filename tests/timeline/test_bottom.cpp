// The bottom panel: time-scale zoom, fit, the settle timer and which clip
// tools are enabled.
#include "HostFixtures.h"
#include "KFBottomMainView.h"
#include "KFLabel.h"
#include "../controls/WidgetEvents.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tltest;

TEST(BottomPanel, ZoomStepsFitAndLimits)
{
    KFBottomMainView panel;
    panel.resize(990, 340);
    panel.show();
    KFTrackMainView* host = panel.trackMainView();
    EXPECT_DOUBLE_EQ(host->secondWidth(), 17.5);
    EXPECT_NEAR(panel.toolView()->sliderSize()->percentage(), 17.5 / 240, 1e-6);
    for (int i = 0; i < 5; ++i)
        panel.scaleUp();
    EXPECT_NEAR(panel.secondWidthScale(), 0.1729, 1e-4);
    EXPECT_NEAR(host->secondWidth(), 41.5, 1e-9);

    // Fit: 60 s on a 900 pt canvas, whose vertical scroll bar (always shown)
    // leaves 890 pt to see the clips in: the project's end shows beside the bar.
    ASSERT_EQ(panel.trackContent()->width(), 900);
    ASSERT_EQ(panel.trackContent()->scrollView()->viewport()->width(), 890);
    place(*panel.trackContent(), clip(0, 0, 60), 0);
    panel.trackContent()->refreshMaxSeekTime(60 * host->secondWidth());
    panel.trackContent()->scrollView()->horizontalScrollBar()->setValue(300);
    panel.adapteScale();
    EXPECT_DOUBLE_EQ(host->secondWidth(), 890.0 / 60);
    EXPECT_DOUBLE_EQ(panel.secondWidthScale(), 890.0 / 60 / 240);
    EXPECT_EQ(panel.trackContent()->scrollView()->horizontalScrollBar()->value(), 0);
    // Seen whole, the timeline has nothing to scroll to.
    EXPECT_EQ(panel.trackContent()->scrollView()->horizontalScrollBar()->maximum(), 0);
    panel.adapteScale();  // already fitting: nothing changes
    EXPECT_DOUBLE_EQ(host->secondWidth(), 890.0 / 60);
    // Rows that need the vertical scroll bar: the fit leaves the project's end
    // beside it, not under it.
    panel.resize(990, 120);
    QScrollArea* area = panel.trackContent()->scrollView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area->verticalScrollBar()->isVisible(); }, 2000));
    const int seen = area->viewport()->width();
    ASSERT_LT(seen, 900);
    panel.adapteScale();
    EXPECT_LE(60 * host->secondWidth(), seen);
    EXPECT_NEAR(60 * host->secondWidth(), seen, 1e-9);
    panel.resize(990, 340);

    for (int i = 0; i < 10; ++i)
        panel.scaleDown();
    EXPECT_DOUBLE_EQ(panel.secondWidthScale(), 0);
    EXPECT_DOUBLE_EQ(host->secondWidth(), 1);
}

TEST(BottomPanel, AZoomKeepsThePlayheadInPlaceOrElseTheLeftEdgesTime)
{
    KFBottomMainView panel;
    panel.resize(990, 340);
    panel.show();
    KFTrackMainView* host = panel.trackMainView();
    KFTrackContent& canvas = *panel.trackContent();
    QScrollBar* bar = canvas.scrollView()->horizontalScrollBar();
    place(canvas, clip(0, 0, 200), 0);
    canvas.refreshMaxSeekTime(200 * host->secondWidth());
    canvas.refreshContentFrame(200 * host->secondWidth());
    ASSERT_GE(canvas.scrollView()->viewport()->width(), 800);
    // One step after the other (the scale carries over): playhead and scroll
    // set, the command, then the scale, the offset and where the playhead is drawn.
    enum Command { In, Out, Slider, Fit };
    struct Case {
        double seek;
        int from;
        Command command;
        double scale;
        int offset;
        double lineX;
    };
    const Case cases[] = {
        {50, 500, In, 22.3, 740, 375},          // in view at 375: stays there
        {0, 1000, In, 27.1, 1215, -1215},       // out of view: the left edge's 44.84 s stays
        {60, 1200, Out, 22.3, 912, 426},
        {100, 912, Slider, 120, 4908, 7092},    // out of view to the right: 40.9 s stays at the left edge
        {45, 5000, Out, 115.2, 4784, 400},
        {2, 0, Out, 110.4, 0, 220.8},           // would need a negative offset: from the start
        {60, 1000, Fit, 890.0 / 200, 0, 267},   // a fit shows the timeline from its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        host->setSeekTime(c.seek);
        bar->setValue(c.from);
        ASSERT_EQ(bar->value(), c.from);
        switch (c.command) {
        case In: panel.scaleUp(); break;
        case Out: panel.scaleDown(); break;
        case Slider:
            panel.toolView()->sliderSize()->pDelegate->actionMouseDownForProgressSliderBlock(
                nullptr, panel.toolView()->sliderSize(), 0.5f);
            break;
        case Fit: panel.adapteScale(); break;
        }
        EXPECT_NEAR(host->secondWidth(), c.scale, 1e-9);
        EXPECT_EQ(bar->value(), c.offset);
        EXPECT_EQ(canvas.scrollOffsetX(), c.offset);
        EXPECT_EQ(host->rulerView()->offsetX(), c.offset);
        EXPECT_NEAR(canvas.seekFrame().x() + 0.5, c.lineX, 0.5);
        EXPECT_NEAR(host->rulerView()->seekShowX(), c.lineX, 0.5);
    }
}

TEST(BottomPanel, ClipsComingIntoSightByAFitShowWhereTheyAreAndTakeClicks)
{
    KFBottomMainView panel;
    panel.resize(990, 340);
    ASSERT_TRUE(wt::showActive(panel));
    KFTrackMainView* host = panel.trackMainView();
    KFTrackContent& canvas = *panel.trackContent();
    QScrollBar* bar = canvas.scrollView()->horizontalScrollBar();
    host->setSecondWidth(100);
    // 60 clips of 2 s back to back: 12,000 pt, most of it out of sight.
    std::vector<KFTrackMaterialView*> views;
    for (int i = 0; i < 60; ++i)
        views.push_back(place(canvas, clip(i % 2, 2.0 * i, 2), 0));
    canvas.refreshMaxSeekTime(views.back()->frame().right());
    canvas.refreshContentFrame(views.back()->frame().right());
    canvas.refreshMainTrackMaterialArray();
    canvas.showMaterialViewsInSight();
    ASSERT_TRUE(views.at(50)->isOutOfSight());

    // Each clip in view, at its place at the new scale, once the loop has run.
    const auto allShownAtTheirFrames = [&](double scale) {
        for (auto* v : views) {
            const bool near = canvas.isInSight(v->frame());
            if (v->isVisible() != near || (near && v->geometry() != kftl::displayRect(v->frame())))
                return false;
            if (std::abs(v->frame().x() - v->materialModel()->mediaOriginTime() * scale) > 1e-9)
                return false;
        }
        return true;
    };
    const auto clickOn = [&](KFTrackMaterialView* v) {
        const QPointF c = v->frame().center() - QPointF(canvas.scrollOffsetX(), 0);
        wt::click(&canvas, c.toPoint());
        return canvas.currentDragView() == v;
    };
    // The clips coming into sight and the rows under them are painted in one
    // go: none of them asks for a repaint of the whole timeline afterwards.
    flushPaints();
    PaintCount counter;
    canvas.contentView()->installEventFilter(&counter);
    panel.adapteScale();
    flushPaints();
    EXPECT_EQ(counter.paints, 1);
    const double fitted = canvas.scrollView()->viewport()->width() / 120.0;
    EXPECT_DOUBLE_EQ(host->secondWidth(), fitted);
    EXPECT_EQ(bar->value(), 0);
    ASSERT_TRUE(waitFor([&] { return allShownAtTheirFrames(fitted); }));
    EXPECT_TRUE(clickOn(views.at(50)));

    // In again and along to a far clip: it shows where it is and a click finds it.
    for (int i = 0; i < 4; ++i)
        panel.scaleUp();
    const double scale = host->secondWidth();
    bar->setValue(int(views.at(57)->frame().x()) - 300);
    ASSERT_TRUE(waitFor([&] { return allShownAtTheirFrames(scale); }));
    EXPECT_TRUE(views.at(57)->isVisible());
    EXPECT_EQ(views.at(57)->nameLabel()->geometry().right() + 1, std::lround(views.at(57)->frame().width() - 4));
    EXPECT_TRUE(clickOn(views.at(57)));
    EXPECT_TRUE(clickOn(views.at(56)));
}

TEST(BottomPanel, QuickZoomStepsLeadToOneLateRedraw)
{
    KFBottomMainView panel;
    panel.resize(990, 340);
    panel.show();
    QElapsedTimer sinceLast;
    for (int i = 0; i < 10; ++i) {
        panel.scaleUp();
        sinceLast.start();
        QTest::qWait(30);
    }
    EXPECT_TRUE(panel.isSettling());
    // Five ticks of 200 ms, the first at once: the redraw comes about 0.8 s after the last step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.isSettling(); }, 20000));
    EXPECT_GE(sinceLast.elapsed(), 700);
    EXPECT_TRUE(panel.trackContent()->canDrawPictures());
}

TEST(BottomPanel, ClipToolsByTypeAndPlayhead)
{
    // (type, transition selected → tools with the playhead outside, inside)
    struct Case {
        uint64_t type;
        bool transition;
        QList<int> outside, inside;
    };
    const Case cases[] = {
        {0, false, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4, 5, 6}},
        {1, false, {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4, 5}},
        {3, false, {0, 1}, {0, 1}},
        {4, false, {0, 1, 3, 5}, {0, 1, 2, 3, 5, 6}},
        {5, false, {0, 1, 3, 5}, {0, 1, 2, 3, 5}},
        {12, false, {0, 1}, {0, 1, 2}},
        {0, true, {0, 1}, {0, 1}},
    };
    KFBottomMainView panel;
    panel.resize(990, 340);
    panel.show();
    KFTrackMainView* host = panel.trackMainView();
    host->setSecondWidth(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto* v = place(*panel.trackContent(), clip(c.type, 2, 3), c.type == 12 ? 5 : c.type >= 4 ? 1 : 0);
        v->setSelected(1.0);  // the tools are a selected clip's
        v->setTransitionSelected(c.transition ? 1 : 0);
        for (auto [t, expected] : {std::pair{1.0, c.outside}, {3.0, c.inside}}) {
            host->setSeekTime(t);
            host->updateBottomToolStatus(v);
            EXPECT_EQ(panel.toolView()->enableArray(), (c.transition ? QList<int>{0, 1} : expected)) << t;
        }
        if (!c.transition) {
            EditView open(1);
            host->updateBottomToolStatus(v);
            QList<int> kept;
            for (int k : c.inside)
                if (k != 0 && k != 2 && k != 6)
                    kept << k;
            EXPECT_EQ(panel.toolView()->enableArray(), kept);
        }
        delete v;
        panel.trackContent()->materialViewDic().clear();
    }
    auto* v = place(*panel.trackContent(), clip(0, 0, 3), 0);
    v->setTransitionSelected(1);
    host->updateBottomToolStatus(v);
    EXPECT_EQ(panel.toolView()->enableArray(), QList<int>({0, 1}));
    {
        EditView open(1);
        host->updateBottomToolStatus(v);
        EXPECT_EQ(panel.toolView()->enableArray(), QList<int>{1});
    }
    host->updateBottomToolStatus(nullptr);
    EXPECT_TRUE(panel.toolView()->enableArray().isEmpty());
    panel.trackContent()->mDelegate()->trackContentSelectAllMaterial(panel.trackContent(), nullptr);
    EXPECT_EQ(panel.toolView()->enableArray(), QList<int>{0});
}

TEST(BottomPanel, SplitFollowsThePlayheadOverTheSelectedClip)
{
    KFBottomMainView panel;
    panel.resize(990, 340);
    ASSERT_TRUE(wt::showActive(panel));
    KFTrackMainView* host = panel.trackMainView();
    host->setSecondWidth(10);
    KFTrackContent& canvas = *panel.trackContent();
    KFTrackMaterialView* v = place(canvas, clip(0, 2, 3), 0);  // 2 .. 5 s
    canvas.refreshMaxSeekTime(v->frame().right() + 100);
    canvas.refreshMainTrackMaterialArray();
    // A real click selects the clip with the playhead at 0: no split.
    wt::click(&canvas, QPoint(int(v->frame().center().x()), int(v->frame().center().y())));
    ASSERT_EQ(canvas.currentDragView(), v);
    EXPECT_FALSE(panel.toolView()->enableArray().contains(2));

    auto& nc = NotificationCenter::defaultCenter();
    const auto splitAfter = [&](const char* note, double t) {
        nc.post(QString::fromLatin1(note), nullptr, {{QStringLiteral("sliderSeekTime"), t}});
        EXPECT_NEAR(host->seekTime(), t, 1e-6);
        return panel.toolView()->enableArray().contains(2);
    };
    // (how the playhead moves: a seek of the preview — its slider, a frame
    // step, stop — or playback; where to; split enabled after)
    struct Case {
        const char* note;
        double t;
        bool split;
    };
    const Case cases[] = {
        {"VideoSliderSeekChangedNotification", 3, true},  {"VideoSliderSeekChangedNotification", 6, false},
        {"VideoSliderTimerRunningNotification", 2.5, true}, {"VideoSliderTimerRunningNotification", 5.5, false},
        {"VideoSliderSeekChangedNotification", 4.9, true}, {"VideoSliderSeekChangedNotification", 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitAfter(c.note, c.t), c.split) << c.note << " " << c.t;

    // With nothing selected a seek leaves the tools as they are (select all keeps delete).
    canvas.mDelegate()->trackContentSelectAllMaterial(&canvas, nullptr);
    canvas.setCurrentDragView(nullptr);
    splitAfter("VideoSliderSeekChangedNotification", 3);
    EXPECT_EQ(panel.toolView()->enableArray(), QList<int>{0});
}

TEST(BottomPanel, AClipPickedOnThePictureIsSelectedAsOnTheTimeline)
{
    KFBottomMainView panel;
    panel.resize(990, 340);
    panel.show();
    KFTrackMainView* host = panel.trackMainView();
    host->setSecondWidth(10);
    KFTrackContent& canvas = *panel.trackContent();
    KFTrackMaterialView* main = place(canvas, clip(0, 0, 4), 0);  // 0 .. 4 s
    KFTrackMaterialView* pip = place(canvas, clip(4, 2, 3), 1);   // 2 .. 5 s
    host->setSeekTime(3);
    host->updateBottomToolStatus(nullptr);
    ASSERT_TRUE(panel.toolView()->enableArray().isEmpty());
    // (the clip picked on the preview, the tools a click on it in the timeline gives)
    const std::pair<KFTrackMaterialView*, QList<int>> cases[] = {{pip, {0, 1, 2, 3, 5, 6}},
                                                                 {main, {0, 1, 2, 3, 4, 5, 6}}};
    for (const auto& [v, tools] : cases) {
        NotificationCenter::defaultCenter().post(QStringLiteral("VideoClickOnMediaNotification"), nullptr,
                                                 {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(v)}});
        EXPECT_EQ(canvas.currentDragView(), v);
        EXPECT_NE(v->selected(), 0);
        EXPECT_EQ((v == pip ? main : pip)->selected(), 0);
        EXPECT_EQ(host->currentSelectedView(), v);
        EXPECT_EQ(panel.toolView()->enableArray(), tools);
    }
}
