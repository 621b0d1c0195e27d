// Filmstrip expected and jobs, the strips of clips an edit moved into view,
// playhead following and edge auto-scroll.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFEditViewManager.h"
#include "KFTrackLook.h"
#include "KFTrackUndoManager.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"
#include "rdve_testing.h"

#include <QElapsedTimer>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace tltest;

namespace {

QList<int> shownSlots(const KFTrackMaterialView& v)
{
    QList<int> out;
    for (const QString& k : v.drawPictureDictionary().keys())
        out.append(k.toInt());
    std::sort(out.begin(), out.end());
    return out;
}

size_t snapshots() { return enginetest::argsOf("rdVEMediaSnapshotBGRA").size(); }

} // namespace

TEST(Filmstrip, SlotWidthsAndVisibleSlots)
{
    EXPECT_NEAR(KFTrackMaterialView::slotWidth(73, 1920.f / 1080.f), 129.78, 0.005);
    EXPECT_DOUBLE_EQ(KFTrackMaterialView::placedSlotWidth(73, 1920.f / 1080.f), 129);
    EXPECT_EQ(int(300 * double(1920.f / 1080.f)), 533);
    const double r = 1920.f / 1080.f;
    // (clip x, width, visible width, offset → expected)
    struct Case {
        double x, w, v, o;
        QList<int> expected;
    };
    const Case cases[] = {
        {0, 175, 800, 0, {0, 1}},            // 10 s at 17.5 pt/s seen from its left edge
        {1000, 175, 800, 0, {}},             // wholly right of the view
        {0, 1000, 300, 400, {3, 4, 5}},      // cut on both sides
        {100, 1000, 300, 229.78, {1, 2, 3}}, // slot 0 ends just left of the view: out
    };
    for (const Case& c : cases)
        EXPECT_EQ(KFTrackMaterialView::visibleSlots(c.x, c.w, 73, r, c.v, c.o), c.expected) << c.x << " " << c.o;
}

TEST(Filmstrip, JobsFetchVisibleSlotsOnceAndKeepInsideTheSource)
{
    const QString video = rwtest::makeTestVideo(10, 192, 108, 25, false);
    const QString reversed = rwtest::makeTestVideo(10, 192, 108, 25, false, "mkv");
    ASSERT_FALSE(video.isEmpty());
    auto item = clip(0, 0, 10);
    item->setFilePath(video);
    item->media()->setFilePath(video);
    item->setIsVideo(true);
    item->setWidth(1920);
    item->setHeight(1080);
    KFTrackMaterialView v;
    v.setFrame(QRectF(0, 0, 10, 73));
    v.setMaterialModel(item);
    v.setSecondWidth(17.5);

    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    v.drawPicturesOfVideo(800, 0);
    ASSERT_TRUE(waitFor([&] { return v.filmstripJobsRunning() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownSlots(v), (QList<int>{0, 1}));
    ASSERT_EQ(snapshots(), 2u);
    const auto args = enginetest::argsOf("rdVEMediaSnapshotBGRA");
    EXPECT_EQ(args[0][2], "100000");  // slot 0 at 0 s is taken 0.1 s in
    EXPECT_EQ(args[1][2], std::to_string(int64_t(double(float(129)) / 17.5 * 1e6)));
    EXPECT_EQ(args[0][3], "533");
    EXPECT_EQ(args[0][4], "300");
    EXPECT_EQ(v.drawPictureDictionary().value("1").rect, QRect(129, 0, 129, 73));
    // The pictures are painted in their slots (centred, cut at the clip's
    // right end): the clip view's own picture shows them there.
    {
        const QImage shot = v.grab().toImage();
        ASSERT_EQ(shot.width(), 175);
        for (const QString& key : {QStringLiteral("0"), QStringLiteral("1")}) {
            const auto pic = v.drawPictureDictionary().value(key);
            ASSERT_FALSE(pic.image.isNull());
            ASSERT_LE(pic.image.width(), 129);  // made at its size on screen
            const QPoint at(pic.rect.x() + std::min(pic.rect.width(), 175 - pic.rect.x()) / 2, 36);
            const QPoint topLeft = pic.rect.topLeft() + QPoint((pic.rect.width() - pic.image.width()) / 2,
                                                               (pic.rect.height() - pic.image.height()) / 2);
            const QColor want = pic.image.pixelColor(at - topLeft);
            const QColor got = shot.pixelColor(at);
            EXPECT_NEAR(got.red(), want.red(), 24) << key.toStdString();
            EXPECT_NEAR(got.green(), want.green(), 24) << key.toStdString();
            EXPECT_NEAR(got.blue(), want.blue(), 24) << key.toStdString();
        }
    }

    // Scrolling back and forth over the same part fetches nothing new.
    v.drawPicturesOfVideo(800, 50);
    v.drawPicturesOfVideo(800, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(snapshots(), 2u);
    // A new scale keeps slot 0 (the first frame at any scale) and fetches
    // only the slots whose times it moved.
    v.setSecondWidth(35);
    EXPECT_EQ(shownSlots(v), (QList<int>{0}));
    rdve::testing::clearTrace();
    v.drawPicturesOfVideo(800, 0);
    ASSERT_TRUE(waitFor([&] { return v.filmstripJobsRunning() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownSlots(v), (QList<int>{0, 1, 2}));
    const auto rescaled = enginetest::argsOf("rdVEMediaSnapshotBGRA");
    ASSERT_EQ(rescaled.size(), 2u);
    EXPECT_EQ(rescaled[0][2], std::to_string(int64_t(double(float(129)) / 35 * 1e6)));
    v.setSecondWidth(17.5);
    // Wholly right of the view: nothing listed; slot 0 stays, the others go.
    v.drawPicturesOfVideo(100, -500);
    EXPECT_EQ(shownSlots(v), (QList<int>{0}));
    // Wholly left: every picture goes.
    v.drawPicturesOfVideo(800, 400);
    EXPECT_TRUE(v.drawPictureDictionary().isEmpty());

    // A slot past the source's end is taken 0.1 s before it; a reversed clip
    // reads the reversed file.
    item->setMediaLeftTime(9.5);
    item->media()->setReversePath(reversed);
    item->media()->setIsReverse(true);
    rdve::testing::clearTrace();
    v.drawPicturesOfVideo(800, 0);
    ASSERT_TRUE(waitFor([&] { return v.filmstripJobsRunning() == 0; }));
    const auto later = enginetest::argsOf("rdVEMediaSnapshotBGRA");
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back()[2], "9900000");
    const auto opened = enginetest::argsOf("rdVEMediaSnapshotOpen");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0][0].find(".mkv"), std::string::npos);
    rdve::testing::setTraceEnabled(false);

    // A clip that is not a video file never gets a strip.
    item->setIsVideo(false);
    v.removeAllPictures();
    v.drawPicturesOfVideo(800, 0);
    EXPECT_EQ(v.filmstripJobsRunning(), 0);
}

TEST(Filmstrip, AViewDeletedWhileItsJobRunsIsLeftAlone)
{
    const QString video = rwtest::makeTestVideo(20, 192, 108, 25, false);
    for (int round = 0; round < 5; ++round) {
        auto item = clip(0, 0, 20);
        item->setFilePath(video);
        item->setIsVideo(true);
        item->setWidth(16);
        item->setHeight(9);
        auto* v = new KFTrackMaterialView;
        v->setFrame(QRectF(0, 0, 10, 73));
        v->setMaterialModel(item);
        v->setSecondWidth(100);
        v->drawPicturesOfVideo(2000, 0);
        EXPECT_GT(v->filmstripJobsRunning(), 0);
        delete v;
        item.reset();
    }
    // The jobs end on their own and hand nothing to the deleted views.
    KFTrackMaterialView::filmstripPool()->waitForDone(60000);
    QCoreApplication::processEvents();
}

namespace {

struct Scroll : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        canvas.resize(800, 330);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(17.5);
        canvas.show();
        place(canvas, clip(0, 0, 200), 0);
        canvas.refreshMaxSeekTime(200 * 17.5);
        canvas.refreshContentFrame(200 * 17.5);
        QCoreApplication::processEvents();
    }
    void TearDown() override { KFTrackUndoManager::sharedManager().removeAllRecords(); }
    QScrollBar* bar() const { return canvas.scrollView()->horizontalScrollBar(); }
    KFTrackContent canvas;
};

} // namespace

TEST_F(Scroll, ThePlayheadIsFollowedUnlessTheUserIsScrolling)
{
    // (scrolled to, time → scrolled to, line x)
    struct Case {
        int from;
        double t;
        double to, line;
    };
    const Case cases[] = {
        {0, 50, 475, 399.5},    // past the right edge: the playhead to the middle
        {0, 20, 0, 349.5},      // in view: no scroll
        {1000, 10, 175, -0.5},  // left of the view: to its left edge
    };
    for (const Case& c : cases) {
        bar()->setValue(c.from);
        canvas.setSeekTime(c.t);
        canvas.scrollContentView(c.t);
        EXPECT_EQ(bar()->value(), c.to) << c.t;
        EXPECT_DOUBLE_EQ(canvas.scrollOffsetX(), c.to);
        EXPECT_DOUBLE_EQ(canvas.seekFrame().x(), c.line);
    }
    // After scrolling itself it still follows.
    canvas.setSeekTime(100);
    canvas.scrollContentView(100);
    EXPECT_EQ(bar()->value(), 1750 - 400);

    // A live scroll by the user holds following back until it ends.
    bar()->setSliderDown(true);
    EXPECT_TRUE(canvas.isScrolling());
    canvas.setSeekTime(10);
    canvas.scrollContentView(10);
    EXPECT_EQ(bar()->value(), 1750 - 400);
    bar()->setSliderDown(false);
    EXPECT_FALSE(canvas.isScrolling());
    canvas.scrollContentView(10);
    EXPECT_EQ(bar()->value(), 175);
}

TEST_F(Scroll, EdgeAutoScrollCarriesTheDraggedClip)
{
    canvas.setMaxSeekTime(60);  // E = 1050 pt: the right scroll stops at E − S = 250
    auto* dragged = canvas.materialViewDic().value("0").front();
    dragged->materialModel()->setMediaRightTime(4);
    dragged->setSecondWidth(17.5);
    canvas.setCurrentDragView(dragged);
    canvas.setOriginFrame(dragged->frame());
    const double w0 = dragged->frame().width();
    const double end = canvas.maxSeekTime() * 17.5;
    const double s = canvas.scrollView()->width();

    // Right: steps of 15 pt until the end; the clip never passes E + S − w0.
    canvas.setCurrentDragLocation({20, 10});
    canvas.startAutoScroll(1);
    canvas.startAutoScroll(0);  // a second start changes nothing
    ASSERT_TRUE(waitFor([&] { return !canvas.isAutoScroll(); }, 120000));
    EXPECT_LE(dragged->frame().x(), end + s - w0 + 1e-9);
    // The clip keeps its time in whole microseconds, as its file does.
    EXPECT_NEAR(dragged->materialModel()->mediaOriginTime(), dragged->frame().x() / 17.5, 5e-7);
    EXPECT_GT(bar()->value(), 0);
    EXPECT_GE(bar()->value(), end - s);
    EXPECT_LT(bar()->value(), end - s + 15);

    // Left: stops at 0.
    canvas.startAutoScroll(0);
    ASSERT_TRUE(waitFor([&] { return !canvas.isAutoScroll(); }, 120000));
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_GE(dragged->frame().x(), 0);

    // A negative grab point stops at once.
    bar()->setValue(600);
    canvas.setCurrentDragLocation({-5, 10});
    const double before = dragged->frame().x();
    canvas.startAutoScroll(0);
    ASSERT_TRUE(waitFor([&] { return !canvas.isAutoScroll(); }));
    EXPECT_EQ(bar()->value(), 585);
    EXPECT_DOUBLE_EQ(dragged->frame().x(), before);
}

namespace {

// Two pictures and a long video after them, at 25 pt a second on an 800 pt
// canvas: the video starts at 22 s and runs past the view's right edge (32 s).
struct MovedStrip : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        canvas.resize(800, 330);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(25);
        ASSERT_TRUE(wt::showActive(canvas));
        static const QString picture = rwtest::makeColorPicture(QStringLiteral("0x2040ff"), 64, 36);
        static const QString video = rwtest::makeTestVideo(40, 160, 120, 25, false);
        ASSERT_FALSE(video.isEmpty());
        placeInEngine(canvas, 1, 0, 10, 0, picture, "A");
        b = placeInEngine(canvas, 1, 10, 12, 0, picture, "B");
        d = placeInEngine(canvas, 0, 22, 40, 0, video, "D");
        const KFTrackMaterialModelPtr m = d->materialModel();
        m->media()->setFilePath(video);
        m->setIsVideo(true);
        m->setWidth(160);
        m->setHeight(120);
        m->setMediaTotalTime(40);
        canvas.resetMaxSeekTime();
        canvas.refreshContentFrame(canvas.maxSeekTime() * 25);
        canvas.redrawPictures();
        // 250 pt of it in view: slots 0 to 2, of 133 pt each.
        ASSERT_EQ(seenSlots(), (QList<int>{0, 1, 2}));
        ASSERT_TRUE(waitFor([&] { return d->filmstripJobsRunning() == 0 && shownSlots(*d) == seenSlots(); }));
    }
    void TearDown() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.contentView()->findChildren<KFTrackMaterialView*>())
            v->removeMaterialOfVirualVideo();
    }
    // The slots of the video in view, as a scroll's or a zoom's end lays them out.
    QList<int> seenSlots() const
    {
        const QRectF f = d->frame();
        return KFTrackMaterialView::visibleSlots(f.x(), f.width(), f.height(), d->sourceAspect(),
                                                 canvas.scrollView()->width(), canvas.scrollOffsetX());
    }
    // The window's own pixels at content point p (once the asked-for repaints have run).
    QColor shownAt(QPointF p) const
    {
        const QPoint at = canvas.contentView()->mapTo(&canvas, p.toPoint());
        return canvas.screen()->grabWindow(canvas.winId()).toImage().pixelColor(at);
    }
    int mainY() const { return int(canvas.rowY(0)) + 30; }
    // After an edit that slid the video `slid` seconds left.
    void expectPicturesOverTheNewlySeenPart(double slid)
    {
        ASSERT_NEAR(d->frame().x(), (22 - slid) * 25, 1e-6);
        const QList<int> seen = seenSlots();
        ASSERT_GT(seen.size(), 3);
        EXPECT_TRUE(waitFor([&] { return d->filmstripJobsRunning() == 0 && shownSlots(*d) == seen; }, 20000))
            << shownSlots(*d).size() << " of " << seen.size() << " slots shown";
        // The middle of the part that was past the edge, on screen.
        const QPointF newlySeen(32 * 25 - slid * 25 / 2, d->frame().center().y());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                flushPaints();
                return shownAt(newlySeen) != kftl::look::kClipBackground;
            },
            2000));
    }
    KFTrackContent canvas;
    KFTrackMaterialView* b = nullptr;
    KFTrackMaterialView* d = nullptr;
};

} // namespace

// An edit that slides the video left brings in view the part of it that was
// past the right edge: that part shows its pictures (not the clip's bare
// ground), as it would after a zoom, whichever edit moved it.
TEST_F(MovedStrip, DeletingTheClipBeforeIt)
{
    wt::click(&canvas, QPoint(15 * 25, mainY()));
    ASSERT_EQ(b->selected(), 1);
    canvas.deleteSelectedMaterialView();
    expectPicturesOverTheNewlySeenPart(12);
}

TEST_F(MovedStrip, TrimmingTheClipBeforeItByItsRightEdge)
{
    wt::press(&canvas, QPoint(22 * 25 - 3, mainY()));
    wt::moveTo(&canvas, QPoint(18 * 25, mainY()));
    wt::moveTo(&canvas, QPoint(14 * 25, mainY()));
    wt::release(&canvas, QPoint(14 * 25, mainY()));
    expectPicturesOverTheNewlySeenPart(8);
}
