// The timeline canvas: rows, clip geometry, main-track packing, playhead and
// length, and the notifications it posts and observes.
#include "KFImageView.h"
#include "KFLabel.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"
#include "VENotificationValues.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace tltest;

namespace {

struct Canvas : ::testing::Test {
    void SetUp() override
    {
        canvas.resize(800, 330);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(17.5);
        canvas.setMDelegate(&recorder);
    }
    KFTrackContent canvas;
    Recorder recorder;
};

std::vector<double> rowTops(const KFTrackContent& c)
{
    std::vector<double> out;
    for (auto* item : c.contentItemArray())
        out.push_back(item->frame().y());
    return out;
}

} // namespace

TEST_F(Canvas, RowsStackFromTheTopTwoPointsApart)
{
    EXPECT_EQ(rowTops(canvas), (std::vector<double>{0, 75, 150, 185, 220, 255}));
    EXPECT_DOUBLE_EQ(canvas.contentItemArray().at(1)->frame().height(), 73);
    EXPECT_DOUBLE_EQ(canvas.contentItemArray().at(2)->frame().height(), 33);
    EXPECT_DOUBLE_EQ(canvas.contentSize().height(), 300);
    EXPECT_EQ(canvas.contentView()->height(), 300);

    // An empty row list keeps the rows and clips on screen.
    auto* v = place(canvas, clip(0, 0, 4), 0);
    canvas.setDataSourceArray({});
    EXPECT_EQ(canvas.contentItemArray().size(), 6);
    EXPECT_FALSE(v->isHidden());
    EXPECT_DOUBLE_EQ(canvas.contentSize().height(), 300);
}

TEST_F(Canvas, AddContentFindsTheRowsPlaceByType)
{
    // (type added, index where the new row lands, row tops after)
    struct Case {
        int64_t type;
        int index;
        std::vector<double> tops;
        double height;
    };
    const Case cases[] = {
        {6, -1, {0, 75, 150, 185, 220, 255}, 300},            // the "remove blank tracks" entry: ignored
        {2, 3, {0, 75, 150, 185, 220, 255, 290}, 335},        // a second text row: below the first, above effects
        {1, 2, {0, 75, 150, 225, 260, 295, 330, 365}, 410},   // a picture-in-picture row under the first one
    };
    for (const Case& c : cases) {
        const int before = int(canvas.dataSourceArray().size());
        auto row = KFTrackCategoryModel::create(c.type);
        canvas.addContent(row);
        SCOPED_TRACE(c.type);
        if (c.index < 0) {
            EXPECT_EQ(canvas.dataSourceArray().size(), before);
        } else {
            ASSERT_EQ(canvas.dataSourceArray().size(), before + 1);
            EXPECT_EQ(canvas.dataSourceArray().at(c.index), row);
        }
        EXPECT_EQ(rowTops(canvas), c.tops);
        EXPECT_DOUBLE_EQ(canvas.contentSize().height(), c.height);
    }
    // Appending to a canvas without rows starts at 0.
    KFTrackContent empty;
    empty.addContent(KFTrackCategoryModel::create(5));
    EXPECT_EQ(rowTops(empty), (std::vector<double>{0}));
}

TEST_F(Canvas, ARowInsertedAboveFilledRowsMovesTheirClipsAndKeys)
{
    auto* pip = place(canvas, clip(4, 1, 2), 1);
    auto* text = place(canvas, clip(7, 0, 3), 2);
    auto* music = place(canvas, clip(12, 2, 5), 5);
    const double pipY = pip->frame().y(), textY = text->frame().y(), musicY = music->frame().y();

    canvas.addContent(KFTrackCategoryModel::create(1), 1);  // a tall row at index 1

    const auto& dic = canvas.materialViewDic();
    EXPECT_TRUE(dic.value("1").isEmpty());
    EXPECT_EQ(dic.value("2"), KFTrackContent::ViewList{pip});
    EXPECT_EQ(dic.value("3"), KFTrackContent::ViewList{text});
    EXPECT_EQ(dic.value("6"), KFTrackContent::ViewList{music});
    EXPECT_TRUE(dic.value("5").isEmpty());
    EXPECT_DOUBLE_EQ(pip->frame().y(), pipY + 75);
    EXPECT_DOUBLE_EQ(text->frame().y(), textY + 75);
    EXPECT_DOUBLE_EQ(music->frame().y(), musicY + 75);
    // Each clip lies on its row's background, and the main track stays put.
    EXPECT_DOUBLE_EQ(pip->frame().y(), canvas.contentItemArray().at(2)->frame().y());
    EXPECT_DOUBLE_EQ(music->frame().y(), canvas.contentItemArray().at(6)->frame().y());
    EXPECT_DOUBLE_EQ(canvas.contentSize().height(), 375);

    // Laying everything out again from the rows gives the same places.
    canvas.redrawContentAndMaterials();
    EXPECT_EQ(recorder.categoryReports, 1);
    EXPECT_DOUBLE_EQ(music->frame().y(), 330);
    EXPECT_DOUBLE_EQ(canvas.contentSize().height(), 375);
}

TEST_F(Canvas, ClipGeometryFollowsTimesScaleAndSpeed)
{
    // (type, start, length, video speed, audio speed, scale → x, width)
    struct Case {
        uint64_t type;
        double start, length, videoSpeed, audioSpeed, scale, x, width;
    };
    const Case cases[] = {
        {0, 2, 4, 1, 1, 17.5, 35, 70},
        {0, 2, 4, 2, 1, 17.5, 35, 35},
        {4, 2, 4, 0.5, 1, 17.5, 35, 140},
        {12, 2, 4, 2, 4, 17.5, 35, 17.5},  // audio goes by its own speed
        {1, 2, 4, 2, 1, 17.5, 35, 35},     // as long as the engine times it
        {0, 2, 4, 0, 1, 17.5, 35, 70},     // a zero speed counts as 1
        {0, 3.33, 3.33, 1, 1, 240, 799.2, 799.2},
    };
    for (const Case& c : cases) {
        auto m = clip(c.type, c.start, c.length);
        m->media()->setVideoSpeed(c.videoSpeed);
        m->audio()->setAudioSpeed(c.audioSpeed);
        canvas.setSecondWidth(c.scale);
        auto* v = place(canvas, m, c.type == 12 ? 5 : c.type >= 4 ? 1 : 0);
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " speed " << c.videoSpeed);
        EXPECT_NEAR(v->frame().x(), c.x, 1e-9);
        EXPECT_NEAR(v->frame().width(), c.width, 1e-9);
        // The widget shows the rounding of the frame.
        EXPECT_EQ(v->x(), int(std::lround(c.x)));
        delete v;
        canvas.materialViewDic().clear();
    }
}

TEST_F(Canvas, ContentIsOneCanvasWidthWiderThanTheTimeline)
{
    canvas.refreshContentFrame(0);
    EXPECT_DOUBLE_EQ(canvas.contentSize().width(), 1200);
    canvas.refreshContentFrame(1000);
    EXPECT_DOUBLE_EQ(canvas.contentSize().width(), 1800);
    for (auto* item : canvas.contentItemArray())
        EXPECT_DOUBLE_EQ(item->frame().width(), 1800);
    // A timeline seen whole (as a fit leaves it) has nothing to scroll to.
    const double seen = canvas.scrollView()->viewport()->width();
    canvas.refreshContentFrame(seen - 10);
    EXPECT_DOUBLE_EQ(canvas.contentSize().width(), seen);

    // A change of scale re-frames every clip and makes room for the longest.
    auto* v = place(canvas, clip(0, 0, 10), 0);
    place(canvas, clip(12, 5, 20), 5);
    canvas.setSecondWidth(35);
    EXPECT_DOUBLE_EQ(v->frame().width(), 350);
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 25);
    EXPECT_DOUBLE_EQ(canvas.contentSize().width(), 25 * 35 + 800);
    EXPECT_EQ(canvas.contentView()->width(), 25 * 35 + 800);

    // A resize keeps the room for the clips.
    canvas.show();
    canvas.resize(600, 330);
    EXPECT_DOUBLE_EQ(canvas.contentSize().width(), 25 * 35 + 600);
}

TEST_F(Canvas, OnlyClipsNearTheVisiblePartAreShownAndComeBackAsTheyWere)
{
    // 40 clips of 10 s back to back: 7,000 pt at 17.5 pt a second.
    std::vector<KFTrackMaterialView*> views;
    for (int i = 0; i < 40; ++i)
        views.push_back(place(canvas, clip(0, 10.0 * i, 10), 0));
    canvas.show();
    canvas.redrawContentAndMaterials();
    auto* firstClip = views.front();
    auto* farClip = views.at(30);    // at 5,250 pt
    auto* deleted = views.at(35);    // hidden by the user's delete, not by the canvas
    EXPECT_FALSE(firstClip->isHidden());
    EXPECT_TRUE(farClip->isHidden());
    EXPECT_TRUE(farClip->isOutOfSight());
    canvas.hideMaterialView(deleted);
    farClip->setSelected(1);

    // Re-framed while hidden, then brought into view by a zoom and a scroll.
    canvas.setSecondWidth(35);
    EXPECT_TRUE(farClip->isHidden());
    canvas.scrollView()->horizontalScrollBar()->setValue(int(farClip->frame().x()) - 100);
    for (auto* v : {farClip, views.at(31)}) {
        EXPECT_FALSE(v->isHidden());
        EXPECT_EQ(v->geometry(), kftl::displayRect(v->frame()));
        EXPECT_DOUBLE_EQ(v->frame().x(), v->materialModel()->mediaOriginTime() * 35);
        EXPECT_DOUBLE_EQ(v->frame().width(), 350);
        EXPECT_EQ(v->nameLabel()->geometry().width(), 350 - 27);
    }
    EXPECT_EQ(farClip->selected(), 1);
    EXPECT_EQ(views.at(31)->selected(), 0);
    EXPECT_TRUE(firstClip->isHidden());
    EXPECT_TRUE(deleted->isHidden());
    EXPECT_FALSE(deleted->isOutOfSight());

    // The clip being dragged stays shown wherever the view goes.
    canvas.setCurrentDragView(farClip);
    canvas.scrollView()->horizontalScrollBar()->setValue(0);
    EXPECT_FALSE(farClip->isHidden());
    EXPECT_FALSE(firstClip->isHidden());
    EXPECT_TRUE(views.at(31)->isHidden());

    // Packing the main track after the first clips became short carries far
    // clips into view: they are shown where they now are.
    canvas.setCurrentDragView(nullptr);
    for (int i = 0; i < 20; ++i)
        views.at(i)->materialModel()->setMediaRightTime(0.1);
    canvas.refreshMainTrackMaterialArray();
    canvas.setIsMainTrackViewChanged(true);
    canvas.resetMainTrackMaterialView();
    EXPECT_DOUBLE_EQ(views.at(20)->frame().x(), 20 * 3.5);
    EXPECT_FALSE(views.at(20)->isHidden());
    EXPECT_EQ(views.at(20)->geometry(), kftl::displayRect(views.at(20)->frame()));
}

TEST_F(Canvas, OpeningAProjectPreparesTheCoversOfClipsOffScreen)
{
    // 40 pictures of 10 s: 7,000 pt, of which the first 800 are on screen.
    const QString cover = rwtest::makeColorPicture("0x2040ff", 160, 90);
    QMap<QString, QList<KFTrackMaterialModelPtr>> items;
    for (int i = 0; i < 40; ++i) {
        auto item = rwtest::trackItem(1, cover, 10.0 * i, 0, 10);
        item->setCover(cover);
        items["0"].append(item);
    }
    // The prepare pool held: a far clip scrolled into view before its turn
    // has its cover made on the cover pool.
    QSemaphore hold, held;
    KFTrackMaterialView::coverPreparePool()->start([&] {
        held.release();
        hold.acquire();
    });
    held.acquire();
    const std::unique_ptr<QSemaphore, void (*)(QSemaphore*)> letGo(&hold, [](QSemaphore* s) { s->release(); });
    canvas.show();
    canvas.refreshUIWithCategoryArray(canvas.dataSourceArray(), items);
    const auto views = canvas.materialViewDic().value("0");
    ASSERT_EQ(views.size(), 40);
    auto* far = views.at(30);
    ASSERT_TRUE(waitFor([&] { return far->isCoverLoading(); }));
    canvas.scrollView()->horizontalScrollBar()->setValue(int(far->frame().x()) - 100);
    flushPaints();
    ASSERT_TRUE(waitFor([&] { return !far->isCoverLoading(); }));
    EXPECT_TRUE(far->contentImageView()->isVisibleTo(far));
    EXPECT_TRUE(views.at(10)->isCoverLoading());

    // The others come in without being painted: zoomed out to the whole
    // project, no clip asks for its cover any more.
    hold.release();
    KFTrackMaterialView::coverPreparePool()->waitForDone(60000);
    const auto waiting = [&] {
        return std::any_of(views.begin(), views.end(),
                           [](KFTrackMaterialView* v) { return v->isCoverPending() || v->isCoverLoading(); });
    };
    ASSERT_TRUE(waitFor([&] { return !waiting(); }));
    canvas.setSecondWidth(1.75);
    canvas.scrollView()->horizontalScrollBar()->setValue(0);
    flushPaints();
    EXPECT_FALSE(waiting());
    for (KFTrackMaterialView* v : views) {
        ASSERT_FALSE(v->isHidden());
        EXPECT_TRUE(v->contentImageView()->isVisibleTo(v));
    }
}

TEST_F(Canvas, RepeatedPackingOfTheMainTrackDoesNotDrift)
{
    std::vector<KFTrackMaterialView*> views;
    std::vector<double> lengths;
    for (int i = 0; i < 30; ++i) {
        lengths.push_back(3.33 + 0.01 * (i % 7));
        auto m = clip(i % 2 ? 1 : 0, 0, lengths.back());
        if (i % 3 == 0)
            m->media()->setVideoSpeed(i % 2 ? 1.0 : 1.5);
        // Stored out of time order, as the row keeps the order clips were added.
        views.push_back(place(canvas, m, 0));
    }
    for (int round = 0; round < 50; ++round) {
        canvas.setSecondWidth(round % 2 ? 17.5 : 33.3);
        // Give each clip a start in the packed order, then pack again.
        double x = 0;
        for (auto* v : views) {
            v->setFrame(QRectF(x, v->frame().y(), v->frame().width(), v->frame().height()));
            x += v->frame().width() + 0.37;
        }
        canvas.refreshMainTrackMaterialArray();
        canvas.setIsMainTrackViewChanged(true);
        canvas.resetMainTrackMaterialView();
        EXPECT_FALSE(canvas.isMainTrackViewChanged());
    }
    double sum = 0;
    ASSERT_EQ(canvas.mainTrackMaterialArray().size(), 30);
    for (auto* v : canvas.mainTrackMaterialArray()) {
        EXPECT_NEAR(v->materialModel()->mediaOriginTime(), sum, 1e-6);
        EXPECT_NEAR(v->frame().x(), sum * canvas.secondWidth(), 1e-6);
        sum += v->materialModel()->durationOnTimeline();
    }
    EXPECT_NEAR(canvas.maxMainSeekTime(), sum, 1e-6);
    // Without the flag nothing moves.
    views.front()->materialModel()->setMediaOriginTime(99);
    canvas.resetMainTrackMaterialView();
    EXPECT_DOUBLE_EQ(views.front()->materialModel()->mediaOriginTime(), 99);
}

TEST_F(Canvas, MainTrackOrderIsByPositionWithTiesInStoredOrder)
{
    auto* a = place(canvas, clip(0, 5, 1), 0);
    auto* b = place(canvas, clip(0, 0, 1), 0);
    auto* c = place(canvas, clip(0, 5, 1), 0);
    auto* d = place(canvas, clip(0, 2, 1), 0);
    canvas.setCurrentKey("0");
    canvas.setCurrentDragView(c);
    canvas.refreshMainTrackMaterialArray();
    EXPECT_EQ(canvas.mainTrackMaterialArray(), (KFTrackContent::ViewList{b, d, a, c}));
    EXPECT_EQ(canvas.currentDragIndex(), 3);  // the last of the views at c's x
}

TEST_F(Canvas, PlayheadAndLength)
{
    place(canvas, clip(0, 0, 10), 0);
    canvas.refreshMaxSeekTime(175);
    ASSERT_EQ(recorder.maxSeekTimes, (std::vector<double>{10}));

    // refreshSeekTime: points, clamped to [0, length], reported once.
    struct Case {
        double points, seconds;
    };
    for (const Case& c : {Case{87.5, 5}, Case{1000, 10}, Case{-30, 0}}) {
        recorder.seekTimes.clear();
        canvas.refreshSeekTime(c.points);
        EXPECT_DOUBLE_EQ(canvas.seekTime(), c.seconds);
        EXPECT_EQ(recorder.seekTimes, (std::vector<double>{c.seconds}));
    }
    // The line and marker follow: x = t × scale − scroll offset.
    canvas.refreshSeekTime(87.5);
    EXPECT_DOUBLE_EQ(canvas.seekFrame().x(), 87.0);
    EXPECT_EQ(canvas.seekFrame().height(), canvas.height());
    EXPECT_EQ(canvas.cutView()->geometry(), QRect(81, 20, 14, 23));

    // setSeekTime stores any value and reports nothing.
    recorder.seekTimes.clear();
    canvas.setSeekTime(42);
    EXPECT_DOUBLE_EQ(canvas.seekTime(), 42);
    canvas.setSeekTime(-3);
    EXPECT_DOUBLE_EQ(canvas.seekTime(), -3);
    EXPECT_TRUE(recorder.seekTimes.empty());

    // The length only grows through refreshMaxSeekTime.
    recorder.maxSeekTimes.clear();
    canvas.refreshMaxSeekTime(50);
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 10);
    EXPECT_TRUE(recorder.maxSeekTimes.empty());
}

TEST_F(Canvas, ResettingTheLengthRecomputesItAndPullsThePlayheadBack)
{
    auto* v = place(canvas, clip(12, 4, 6), 5);
    canvas.refreshMaxSeekTime(v->frame().right());
    canvas.setSeekTime(9);
    v->materialModel()->setMediaRightTime(2);
    v->setSecondWidth(canvas.secondWidth());
    recorder.maxSeekTimes.clear();
    recorder.seekTimes.clear();
    canvas.resetMaxSeekTime();
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 6);
    EXPECT_EQ(recorder.maxSeekTimes, (std::vector<double>{6}));
    EXPECT_EQ(recorder.seekTimes, (std::vector<double>{6}));

    // An empty canvas: length 0, reported, playhead back to 0.
    KFTrackContent empty;
    Recorder r;
    empty.setMDelegate(&r);
    empty.setSecondWidth(17.5);
    empty.setSeekTime(3);
    empty.resetMaxSeekTime();
    EXPECT_DOUBLE_EQ(empty.maxSeekTime(), 0);
    EXPECT_EQ(r.maxSeekTimes, (std::vector<double>{0}));
    EXPECT_EQ(r.seekTimes, (std::vector<double>{0}));
    EXPECT_DOUBLE_EQ(empty.seekTime(), 0);
}

TEST(CanvasNotifications, TheLiveClipViewsAreReadableFromTheInitialisation)
{
    KFMaterialViewDicReader reader;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "TrackViewInitializeNotification",
                                                    [&](const Notification& n) {
                                                        reader = kfnote::value<KFMaterialViewDicReader>(
                                                            n.userInfo, "materialViewDic");
                                                    });
    auto* canvas = new KFTrackContent;
    ASSERT_TRUE(reader);
    EXPECT_TRUE(reader().isEmpty());
    canvas->setDataSourceArray(rows({0, 5}));
    auto item = clip(12, 0, 3, "song");
    place(*canvas, item, 1);
    const KFMaterialViewDic views = reader();
    ASSERT_EQ(views.value("1").size(), 1);
    EXPECT_EQ(kfnote::materialModelOfView(views.value("1").front()), item);
    delete canvas;
    EXPECT_TRUE(reader().isEmpty());
}

