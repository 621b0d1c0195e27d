// The clip view: what it shows per item type, badge, edge bands and cursor,
// selection, zoom segments and the engine calls of the segments.
#include "../engine/EngineTrace.h"
#include "KFImageNamed.h"
#include "KFImageView.h"
#include "KFLabel.h"
#include "KFTimelineResources.h"
#include "KFTrackLook.h"
#include "KFLayer.h"
#include "KFMaterialType.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"
#include "VECompositionBuilder.h"
#include "../controls/WidgetEvents.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QSemaphore>
#include <QThreadPool>

#include "KFPictureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

using namespace tltest;

namespace {

const QColor kBorder(46, 54, 78);
const QColor kSelected(255, 237, 209);

// A clip view of `seconds` at `scale`, 73 pt high, placed as the canvas does.
std::unique_ptr<KFTrackMaterialView> clipView(double seconds, double scale, uint64_t type = 0)
{
    auto v = std::make_unique<KFTrackMaterialView>();
    v->setFrame(QRectF(0, 0, 10, 73));
    v->setMaterialModel(clip(type, 0, seconds, "clip"));
    v->setSecondWidth(scale);
    return v;
}

VEZoomModelPtr zoom(double start, double duration)
{
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(start);
    z->setDurationTime(duration);
    return z;
}

std::vector<bool> selection(const KFTrackMaterialView& v)
{
    std::vector<bool> out;
    for (auto* z : v.zoomViewArray())
        out.push_back(z->isSelected());
    return out;
}

} // namespace

TEST(ClipView, ShowsIconLabelsAndCoverByType)
{
    const QString cover = rwtest::makeColorPicture("0x2040ff", 160, 90);
    QImage thumb(120, 90, QImage::Format_RGB32);
    thumb.fill(Qt::red);
    // (type, icon, name shown, description shown, cover width at 73 pt: 0 = hidden)
    struct Case {
        uint64_t type;
        const char* icon;
        bool name, describe;
        double coverWidth;
    };
    const Case cases[] = {
        {0, "iconVideo", true, false, 97.33},   {4, "iconVideo", true, false, 97.33},
        {1, "iconPhoto", true, false, 129.78},  {5, "iconPhoto", true, false, 129.78},
        {2, "iconSticker", true, false, 97.33}, {6, "iconSticker", true, false, 97.33},
        {3, "ico_wenzi1", true, false, 129.78}, {7, "", false, true, 73},
        {8, "", false, true, 129.78},           {10, "", false, true, 129.78},
        {11, "", false, true, 129.78},          {12, "iconAudio", true, false, 97.33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto item = clip(c.type, 1, 10, "名字");
        item->setThumImage(thumb);
        item->setCover(cover);
        KFTrackMaterialView v;
        v.setFrame(QRectF(0, 0, 10, 73));
        const int64_t decoded = KFPictureCache::shared().decodeCount();
        v.setMaterialModel(item);
        v.setSecondWidth(20);
        // The cover is asked for when the view is first painted, not before,
        // and shown when its job hands it back.
        EXPECT_EQ(KFPictureCache::shared().decodeCount(), decoded);
        EXPECT_EQ(v.isCoverPending(), c.type != 7);
        v.grab();
        EXPECT_FALSE(v.isCoverPending());
        EXPECT_EQ(v.isCoverLoading(), c.type != 7);
        if (c.type != 7) {
            EXPECT_FALSE(v.contentImageView()->isVisibleTo(&v));
        }
        ASSERT_TRUE(waitFor([&] { return !v.isCoverLoading(); }));
        EXPECT_TRUE(v.contentImageView()->isVisibleTo(&v));
        EXPECT_EQ(v.iconImageView()->isVisibleTo(&v), *c.icon != 0);
        if (*c.icon) {
            EXPECT_EQ(v.iconImageView()->image(), kf::imageNamed(c.icon));
        }
        EXPECT_FALSE(v.iconImageView()->image().isNull() && *c.icon);
        EXPECT_EQ(v.nameLabel()->isVisibleTo(&v), c.name);
        EXPECT_EQ(v.describeLabel()->isVisibleTo(&v), c.describe);
        EXPECT_EQ(v.nameLabel()->stringValue(), "名字");
        EXPECT_EQ(v.describeLabel()->stringValue(), "名字");
        EXPECT_FALSE(v.transitionImageView()->isVisibleTo(&v));
        EXPECT_NEAR(v.contentImageView()->width(), c.coverWidth, 0.5);
        // Held at its size on screen (no smooth shrinking on every paint).
        EXPECT_LE(v.contentImageView()->image().height(), 73 * v.devicePixelRatio());
        // The description sits right of the cover picture.
        EXPECT_NEAR(v.describeLabel()->x(), c.coverWidth + 4, 0.5);
    }
    // Audio without a thumbnail and a picture whose cover cannot be read: no cover.
    for (uint64_t type : {12, 1}) {
        KFTrackMaterialView v;
        auto item = clip(type, 0, 5);
        item->setCover("/nonexistent/cover.png");
        v.setMaterialModel(item);
        v.grab();
        ASSERT_TRUE(waitFor([&] { return !v.isCoverLoading(); }));
        EXPECT_FALSE(v.contentImageView()->isVisibleTo(&v));
    }
    // Nil changes nothing.
    KFTrackMaterialView v;
    auto item = clip(0, 0, 5);
    v.setMaterialModel(item);
    v.setMaterialModel(nullptr);
    EXPECT_EQ(v.materialModel(), item);
}

// A clip is one widget (its zoom segments apart) that paints its parts
// itself, and looks exactly as the same parts as widgets (made when something
// asks for one) look.
TEST(ClipView, PaintsItsPartsItselfAsTheirWidgetsWould)
{
    const QString cover = rwtest::makeColorPicture("0x2040ff", 160, 90);
    const QString badge = rwtest::makeColorPicture("0xffa020", 60, 60);
    QImage thumb(120, 90, QImage::Format_RGB32);
    thumb.fill(QColor(200, 40, 40));
    struct Case {
        uint64_t type;
        double seconds, scale;
        const char* name;
        bool selected = false, transition = false, transitionSelected = false, offline = false;
        int segments = 0;
    };
    const Case cases[] = {
        {0, 10, 20, "clip.mp4"},
        {0, 10, 20, "一段很长的名字, long enough to be cut at the clip's end", true, true},
        {1, 6, 30, "photo.png", false, true, true, false, 2},
        {7, 8, 20, "字幕模板"},
        {8, 5, 20, "filter"},
        {12, 6, 20, "music.mp3", true},
        {0, 0.6, 20, "narrow"},
        {0, 10, 20, "missing.mp4", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto make = [&] {
            auto item = clip(c.type, 0, c.seconds, QString::fromUtf8(c.name));
            item->setThumImage(thumb);
            item->setCover(cover);
            if (c.offline)
                item->setOffline(KFTrackMaterialModel::Offline::Missing);
            auto v = std::make_unique<KFTrackMaterialView>();
            v->setFrame(QRectF(0, 0, 10, 73));
            v->setMaterialModel(item);
            v->setSecondWidth(c.scale);
            if (c.transition) {
                auto t = clip(9, 0, 1);
                t->setCover(badge);
                v->refreshTransitionImageView(t);
            }
            for (int i = 0; i < c.segments; ++i)
                v->addZoomModelToTrackView(zoom(1 + 2 * i, 1.5));
            v->setSelected(c.selected ? 1 : 0);
            v->setTransitionSelected(c.transitionSelected ? 1 : 0);
            if (c.segments)
                v->setZoomSelectedIndex(0);
            v->grab();
            EXPECT_TRUE(waitFor([&] { return !v->isCoverLoading(); }));
            return v;
        };
        auto painted = make();
        if (c.segments == 0) {
            EXPECT_TRUE(painted->findChildren<QWidget*>().isEmpty());
        }
        const QImage self = painted->grab().toImage();
        auto parted = make();
        ASSERT_NE(parted->nameLabel(), nullptr);
        const QImage widgets = parted->grab().toImage();
        ASSERT_EQ(self.size(), widgets.size());
        int differ = 0;
        for (int y = 0; y < self.height(); ++y)
            for (int x = 0; x < self.width(); ++x)
                differ += self.pixel(x, y) != widgets.pixel(x, y);
        EXPECT_EQ(differ, 0);
    }
}

// A text clip's edited text shows on screen at once, as a clip made with that
// text shows it.
TEST(ClipView, AnEditedDescriptionIsRepaintedAtOnce)
{
    QWidget window;
    window.resize(200, 80);
    auto edited = clipView(5, 20, 8);
    edited->setParent(&window);
    ASSERT_TRUE(wt::showActive(window));
    flushPaints();
    PaintCount counter;
    edited->installEventFilter(&counter);
    edited->setDescribeText(QStringLiteral("新的文字"));
    flushPaints();
    EXPECT_GT(counter.paints, 0);
    KFTrackMaterialView fresh;
    fresh.setFrame(QRectF(0, 0, 10, 73));
    fresh.setMaterialModel(clip(8, 0, 5, QStringLiteral("新的文字")));
    fresh.setSecondWidth(20);
    EXPECT_EQ(edited->grab().toImage().convertToFormat(QImage::Format_RGB32),
              fresh.grab().toImage().convertToFormat(QImage::Format_RGB32));
    edited->setParent(nullptr);
}

TEST(ClipView, ACoverJobHandsNothingToAViewGoneOrShowingAnotherItem)
{
    const QString blue = rwtest::makeColorPicture("0x2040ff", 640, 360);
    const QString green = rwtest::makeColorPicture("0x20ff40", 360, 360);
    // When the view (or its item) goes relative to the job: before the job
    // starts (the pool held), while it may run, or after it ended but before
    // the main thread took its picture.
    enum class When { Queued, Running, HandedBack };
    enum class What { DeleteView, DeleteViewAndItem, ShowAnotherItem };
    for (When when : {When::Queued, When::Running, When::HandedBack}) {
        for (What what : {What::DeleteView, What::DeleteViewAndItem, What::ShowAnotherItem}) {
            SCOPED_TRACE(int(when) * 10 + int(what));
            KFPictureCache::shared().clear();
            QSemaphore hold, held;
            if (when == When::Queued) {
                for (int i = 0; i < KFTrackMaterialView::coverPool()->maxThreadCount(); ++i)
                    KFTrackMaterialView::coverPool()->start([&] {
                        held.release();
                        hold.acquire();
                    });
                held.acquire(KFTrackMaterialView::coverPool()->maxThreadCount());
            }
            auto item = clip(1, 0, 5);
            item->setCover(blue);
            auto* v = new KFTrackMaterialView;
            v->setFrame(QRectF(0, 0, 10, 73));
            v->setMaterialModel(item);
            v->setSecondWidth(20);
            v->grab();
            ASSERT_TRUE(v->isCoverLoading());
            if (when == When::HandedBack)
                KFTrackMaterialView::coverPool()->waitForDone(60000);
            auto other = clip(1, 0, 5);
            other->setCover(green);
            if (what == What::ShowAnotherItem) {
                v->setMaterialModel(other);
                EXPECT_FALSE(v->isCoverLoading());
            } else {
                delete v;
                v = nullptr;
            }
            if (what == What::DeleteViewAndItem)
                item.reset();
            hold.release(KFTrackMaterialView::coverPool()->maxThreadCount());
            KFTrackMaterialView::coverPool()->waitForDone(60000);
            QCoreApplication::processEvents();
            if (v) {
                // The first item's picture never shows; the new item's cover
                // comes at the view's next paint.
                EXPECT_TRUE(v->contentImageView()->isHidden());
                EXPECT_TRUE(v->isCoverPending());
                v->grab();
                ASSERT_TRUE(waitFor([&] { return !v->isCoverLoading(); }));
                EXPECT_EQ(v->contentImageView()->image().pixelColor(2, 2), QImage(green).pixelColor(2, 2));
                EXPECT_NEAR(v->contentImageView()->width(), 73, 0.5);
                delete v;
            }
        }
    }
}

TEST(ClipView, CoversHandedBackWithinAFrameArePaintedInOneRepaint)
{
    // Eight clips side by side, their covers asked for by their first paint
    // while the cover pool is held, then all made before the main thread
    // takes any of them in.
    const QString cover = rwtest::makeColorPicture("0x2040ff", 160, 90);
    QWidget window;
    window.resize(800, 73);
    std::vector<KFTrackMaterialView*> views;
    for (int i = 0; i < 8; ++i) {
        auto item = clip(1, 0, 5);
        item->setCover(cover);
        auto* v = new KFTrackMaterialView(&window);
        v->setFrame(QRectF(100 * i, 0, 10, 73));
        v->setMaterialModel(item);
        v->setSecondWidth(20);
        views.push_back(v);
    }
    QThreadPool* pool = KFTrackMaterialView::coverPool();
    QSemaphore hold, held;
    for (int i = 0; i < pool->maxThreadCount(); ++i)
        pool->start([&] {
            held.release();
            hold.acquire();
        });
    held.acquire(pool->maxThreadCount());
    window.show();
    const bool exposed = QTest::qWaitForWindowExposed(&window);
    flushPaints();
    const bool asked = std::all_of(views.begin(), views.end(), [](KFTrackMaterialView* v) { return v->isCoverLoading(); });
    hold.release(pool->maxThreadCount());
    ASSERT_TRUE(exposed);
    ASSERT_TRUE(asked);
    pool->waitForDone(60000);

    // A main thread quick enough to repaint between any two calls handed to
    // it still paints the eight covers in one repaint of the window.
    struct EagerRepaints : QObject {
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::MetaCall)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
            return false;
        }
    } eager;
    struct Repaints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::UpdateRequest;
            return false;
        }
    } repaints;
    qApp->installEventFilter(&eager);
    window.installEventFilter(&repaints);
    const bool shown = waitFor([&] {
        return std::none_of(views.begin(), views.end(), [](KFTrackMaterialView* v) { return v->isCoverLoading(); });
    });
    flushPaints();
    qApp->removeEventFilter(&eager);
    ASSERT_TRUE(shown);
    EXPECT_EQ(repaints.count, 1);
    for (KFTrackMaterialView* v : views)
        EXPECT_TRUE(v->contentImageView()->isVisibleTo(v));
}

TEST(ClipView, TheBadgeCoversTheLastSecondInsideTheRightEnd)
{
    // (clip length in s, scale, transition length → badge x and width)
    struct Case {
        double seconds, scale, transition, x, width;
    };
    const Case cases[] = {
        {50.0 / 120, 120, 1, 2, 46},  // narrower than a second: 2 pt in from each end
        {5, 20, 1, 78, 20},
        {5, 20, 0.5, 88, 10},
    };
    for (const Case& c : cases) {
        auto v = clipView(c.seconds, c.scale);
        auto t = clip(9, 0, c.transition);
        v->refreshTransitionImageView(t);
        EXPECT_EQ(v->materialModel()->transitionModel(), t);
        EXPECT_TRUE(v->transitionImageView()->isVisibleTo(v.get()));
        EXPECT_EQ(v->transitionImageView()->geometry(), QRect(int(c.x), 22, int(c.width), 30));
    }
    // A change of scale re-places a shown badge at one second's width.
    auto v = clipView(5, 20);
    v->refreshTransitionImageView(clip(9, 0, 1));
    v->setSecondWidth(10);
    EXPECT_EQ(v->transitionImageView()->geometry(), QRect(50 - 10 - 2, 22, 10, 30));
    // The builder hides this view's badge when the transition leaves the engine.
    v->removeTransitionMaterialOfVirualVideo();
    EXPECT_FALSE(v->transitionImageView()->isVisibleTo(v.get()));
}

TEST(ClipView, EdgeBandsAndTheResizeCursor)
{
    // (width → left band, right band)
    struct Case {
        double width;
        QRectF left, right;
    };
    const Case cases[] = {
        {200, {0, 0, 15, 73}, {185, 0, 15, 73}},
        {12, {0, 0, 12, 73}, {0, 0, 12, 73}},
        {30, {0, 0, 15, 73}, {15, 0, 15, 73}},
    };
    for (const Case& c : cases) {
        auto v = clipView(c.width / 10, 10);
        EXPECT_EQ(v->leftArea(), c.left);
        EXPECT_EQ(v->rightArea(), c.right);
    }

    QWidget window;
    window.resize(400, 120);
    auto* small = new KFTrackMaterialView(&window);
    small->setFrame(QRectF(100, 20, 10, 73));
    small->setMaterialModel(clip(0, 10, 1.2));
    small->setSecondWidth(10);  // 12 pt wide at x 100
    auto* wide = new KFTrackMaterialView(&window);
    wide->setFrame(QRectF(0, 20, 10, 73));
    wide->setMaterialModel(clip(0, 15, 10));
    wide->setSecondWidth(10);   // 150 .. 250
    ASSERT_TRUE(wt::showActive(window));

    wt::moveTo(&window, {50, 5});
    wt::moveTo(small, {6, 30});  // the middle of a 12 pt clip is an edge
    EXPECT_EQ(small->cursor().shape(), Qt::SizeHorCursor);
    wt::moveTo(&window, {50, 5});
    EXPECT_EQ(small->cursor().shape(), Qt::ArrowCursor);

    wt::moveTo(wide, {50, 30});  // the middle of a wide clip is not
    EXPECT_NE(wide->cursor().shape(), Qt::SizeHorCursor);
    wt::moveTo(wide, {95, 30});
    EXPECT_EQ(wide->cursor().shape(), Qt::SizeHorCursor);
    wt::moveTo(wide, {80, 30});
    EXPECT_EQ(wide->cursor().shape(), Qt::ArrowCursor);
}

TEST(ClipView, SelectionBordersOnScreen)
{
    auto v = clipView(5, 20);
    v->refreshTransitionImageView(clip(9, 0, 1));
    v->addZoomModelToTrackView(zoom(0.5, 1));
    v->addZoomModelToTrackView(zoom(2, 1));
    const auto borderAt = [&](int x, int y) { return v->grab().toImage().pixelColor(x, y); };
    EXPECT_EQ(borderAt(0, 36), kBorder);
    EXPECT_EQ(borderAt(99, 36), kBorder);

    v->setTransitionSelected(1);
    v->setZoomSelectedIndex(1);
    EXPECT_EQ(borderAt(79, 36), kSelected);  // the badge's left border
    EXPECT_EQ(selection(*v), (std::vector<bool>{false, true}));
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), 1);
    EXPECT_EQ(borderAt(40, 23), kSelected);  // the top border of the second segment

    // Selecting the clip clears the transition and the segments.
    v->setSelected(1);
    EXPECT_EQ(borderAt(0, 36), kSelected);
    EXPECT_EQ(borderAt(10, 0), kSelected);
    EXPECT_EQ(v->transitionSelected(), 0);
    EXPECT_EQ(selection(*v), (std::vector<bool>{false, false}));
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), -1);
    EXPECT_EQ(borderAt(79, 36), kBorder);

    // Deselecting keeps them.
    v->setTransitionSelected(1);
    v->setZoomSelectedIndex(0);
    v->setSelected(0);
    EXPECT_EQ(borderAt(0, 36), kBorder);
    EXPECT_EQ(v->transitionSelected(), 1);
    EXPECT_EQ(selection(*v), (std::vector<bool>{true, false}));

    // An index past the segments is only stored.
    v->setZoomSelectedIndex(5);
    EXPECT_EQ(v->zoomSelectedIndex(), 5);
    EXPECT_EQ(selection(*v), (std::vector<bool>{true, false}));
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), 0);
}

// The border filled in bands covers the pixels of the ring it stands for, on
// wide clips and on those narrower or lower than its two sides, at 1x and 2x.
TEST(ClipView, TheBorderFillsTheRingOfItsRectangle)
{
    const QColor ground(30, 60, 90);
    for (const double dpr : {1.0, 2.0}) {
        for (const QRect r : {QRect(0, 0, 120, 73), QRect(3, 1, 5, 73), QRect(0, 0, 4, 73), QRect(0, 0, 3, 73),
                              QRect(0, 0, 1, 73), QRect(0, 0, 40, 4), QRect(2, 2, 7, 5)}) {
            const auto paint = [&](const std::function<void(QPainter&)>& draw) {
                QImage image(int(130 * dpr), int(80 * dpr), QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
                image.fill(ground);
                QPainter p(&image);
                draw(p);
                return image;
            };
            const QImage ring = paint([&](QPainter& p) { kf::strokeInsideRect(p, r, 0, 2, kBorder); });
            const QImage bands = paint([&](QPainter& p) { kftl::look::fillBorder(p, r, 2, kBorder); });
            EXPECT_EQ(bands, ring) << "rect " << r.width() << "x" << r.height() << " at " << dpr << "x";
        }
    }
}

// Zoomed far out a clip is a few points wide: up to the border's two sides it
// shows its border alone, in the colour of its selection; one point wider, its
// inside shows again.
TEST(ClipView, AClipNoWiderThanItsBorderIsAllBorder)
{
    for (const double width : {1.0, 2.0, 4.0, 5.0}) {
        auto v = clipView(width / 20, 20);
        ASSERT_EQ(v->width(), int(width));
        for (const bool selected : {false, true}) {
            v->setSelected(selected ? 1 : 0);
            const QImage shown = v->grab().toImage();
            int border = 0;
            for (int x = 0; x < shown.width(); ++x)
                for (int y = 0; y < shown.height(); ++y)
                    border += shown.pixelColor(x, y) == (selected ? kSelected : kBorder);
            if (width <= 4)
                EXPECT_EQ(border, shown.width() * shown.height()) << width << " pt";
            else
                EXPECT_EQ(border, shown.width() * shown.height() - (73 - 4)) << width << " pt";
        }
    }
}

// Every press deselects every clip: a clip whose selection stays as it was is not
// repainted, only the one whose look changes.
TEST(ClipView, OnlyAChangedSelectionRepaints)
{
    QWidget canvas;
    canvas.resize(400, 80);
    std::vector<std::unique_ptr<KFTrackMaterialView>> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(clipView(5, 20));
        views.back()->setParent(&canvas);
        views.back()->move(i * 120, 0);
        views.back()->refreshTransitionImageView(clip(9, 0, 1));
        views.back()->addZoomModelToTrackView(zoom(0.5, 1));
    }
    canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    struct PaintCounter : QObject {
        std::map<QObject*, int> paints; // by clip view
        std::map<QObject*, QObject*> clipOf;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints[clipOf[o]];
            return false;
        }
    } counter;
    for (auto& v : views) {
        counter.clipOf[v.get()] = v.get();
        v->installEventFilter(&counter);
        for (QWidget* w : v->findChildren<QWidget*>()) {
            counter.clipOf[w] = v.get();
            w->installEventFilter(&counter);
        }
    }
    const auto pressOn = [&](KFTrackMaterialView* chosen) {
        QCoreApplication::processEvents();
        counter.paints.clear();
        for (auto& v : views) { // as the canvas clears the selection on a press
            v->setSelected(0);
            v->setTransitionSelected(0);
            v->setZoomSelectedIndex(-1);
        }
        if (chosen)
            chosen->setSelected(1);
        QCoreApplication::processEvents();
        std::vector<int> out;
        for (auto& v : views)
            out.push_back(counter.paints[v.get()]);
        return out;
    };
    EXPECT_EQ(pressOn(nullptr), (std::vector<int>{0, 0, 0}));
    const auto first = pressOn(views[1].get());
    EXPECT_EQ(first[0], 0);
    EXPECT_GT(first[1], 0);
    EXPECT_EQ(first[2], 0);
    const auto second = pressOn(views[2].get());
    EXPECT_EQ(second[0], 0);
    EXPECT_GT(second[1], 0); // deselected
    EXPECT_GT(second[2], 0);
    views[0]->setTransitionSelected(1);
    views[0]->setZoomSelectedIndex(0);
    const auto third = pressOn(views[2].get());
    EXPECT_GT(third[0], 0); // its badge and segment lose their selection
    EXPECT_EQ(third[1], 0);  // (the pressed clip is deselected and selected again)
    for (auto& v : views)
        v->setParent(nullptr);
}

// A clip whose item came from a file with many zoom regions makes no widget
// per segment (a thousand per clip would hold the main thread as the project
// opens, and scrolls): the clip paints them until something asks for them as
// views, and painted they look as the views do.
TEST(ClipView, ManySegmentsArePaintedByTheClipUntilAskedForAsViews)
{
    auto v = clipView(100, 10); // 1000 pt
    auto& zooms = v->materialModel()->media()->zoomModelArray();
    for (int i = 0; i < 1000; ++i)
        zooms.append(zoom(i * 0.1, 0.05 + (i % 7) * 0.3));
    v->materialModel()->media()->setSelectedZoom(3);
    v->updateZoomView();
    EXPECT_TRUE(v->findChildren<KFTrackZoomView*>().isEmpty());
    const QImage painted = v->grab().toImage();
    EXPECT_TRUE(v->findChildren<KFTrackZoomView*>().isEmpty()) << "painting made none";
    // Asked for, the views come in the models' order, the selected one selected.
    ASSERT_EQ(v->zoomViewArray().size(), 1000);
    for (int i : {0, 3, 999}) {
        EXPECT_EQ(v->zoomViewArray().at(i)->zoomModel(), zooms.at(i));
        EXPECT_EQ(v->zoomViewArray().at(i)->isSelected(), i == 3);
    }
    EXPECT_EQ(v->grab().toImage(), painted);
    // Laid out again from the models, they are painted again.
    v->updateZoomView();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v->findChildren<KFTrackZoomView*>().isEmpty());
    EXPECT_EQ(v->grab().toImage(), painted);
}

TEST(ClipView, SegmentsStayInsideTheClip)
{
    // A 10 s clip at 10 pt/s: (start, duration → x, width)
    struct Case {
        double start, duration;
        QRectF frame;
    };
    const Case cases[] = {
        {0, 3, {2, 21.5, 30, 30}},    // from 0: 2 pt in from the left border
        {4, 2, {40, 21.5, 20, 30}},
        {7, 3, {70, 21.5, 28, 30}},   // reaching the clip's end: 2 pt shorter
        {8, 5, {80, 21.5, 48, 30}},   // past it, too
    };
    auto v = clipView(10, 10);
    for (const Case& c : cases) {
        KFTrackZoomView* z = v->addZoomModelToTrackView(zoom(c.start, c.duration));
        EXPECT_EQ(z->frame(), c.frame);
        EXPECT_EQ(z->leftArea().width(), std::min(15.0, c.frame.width()));
    }
    const auto& zooms = v->materialModel()->media()->zoomModelArray();
    ASSERT_EQ(zooms.size(), 4);
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), 3);
    // The badge (88 .. 98) stays above the segments (80 .. 98 and 90 .. 98),
    // as painted by the view and as its own widget once asked for.
    v->refreshTransitionImageView(clip(9, 0, 1));
    v->addZoomModelToTrackView(zoom(9, 1));
    const QColor badgeGround(64, 86, 151);
    EXPECT_EQ(v->grab().toImage().pixelColor(93, 36), badgeGround);
    KFImageView* badge = v->transitionImageView();
    const auto kids = v->children();
    EXPECT_GT(kids.indexOf(badge), kids.indexOf(v->zoomViewArray().last()));
    EXPECT_EQ(v->grab().toImage().pixelColor(93, 36), badgeGround);
}

TEST(ClipView, RedrawingSegmentsShowsWhatTheModelHolds)
{
    auto v = clipView(10, 10);
    for (double s : {1.0, 3.0, 5.0, 7.0})
        v->addZoomModelToTrackView(zoom(s, 1));
    auto& zooms = v->materialModel()->media()->zoomModelArray();
    const auto kept = QList<VEZoomModelPtr>{zooms.at(1), zooms.at(3)};
    zooms = kept;
    v->materialModel()->media()->setSelectedZoom(1);
    v->updateZoomView();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(v->zoomViewArray().size(), 2);
    EXPECT_EQ(v->zoomViewArray().at(0)->zoomModel(), kept.at(0));
    EXPECT_EQ(v->zoomViewArray().at(1)->zoomModel(), kept.at(1));
    EXPECT_EQ(selection(*v), (std::vector<bool>{false, true}));
    EXPECT_EQ(v->findChildren<KFTrackZoomView*>().size(), 2);
}

TEST(ClipView, DeletingASegmentWithoutAnEngineMediaTakesItOutOfTheModel)
{
    auto v = clipView(10, 10);
    ASSERT_EQ(v->materialModel()->media()->hMedia(), nullptr);
    const auto a = zoom(1, 1), b = zoom(3, 1);
    v->addZoomModelToTrackView(a);
    v->addZoomModelToTrackView(b);
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    v->deleteZoomViewAtIndex(0);
    v->deleteZoomViewAtIndex(7);  // outside: nothing
    v->deleteZoomViewAtIndex(-1);
    EXPECT_EQ(v->materialModel()->media()->zoomModelArray(), QList<VEZoomModelPtr>{b});
    EXPECT_EQ(v->zoomViewArray().size(), 1);
    // A redraw does not bring it back.
    v->updateZoomView();
    ASSERT_EQ(v->zoomViewArray().size(), 1);
    EXPECT_EQ(v->zoomViewArray().front()->zoomModel(), b);
    // Without a handle the engine is never called.
    v->addZoomModelToVirualVideo(a);
    v->updateZoomTimeline(b);
    EXPECT_TRUE(enginetest::calls().empty());
    rdve::testing::setTraceEnabled(false);
}

TEST(ClipView, SegmentEditsReachTheEngineInMicroseconds)
{
    const QString video = rwtest::makeTestVideo(4, 160, 120);
    ASSERT_FALSE(video.isEmpty());
    auto item = clip(0, 0, 4);
    item->setFilePath(video);
    item->setMedia(VEMedia::initWithPath(video));
    ASSERT_NE(item->media()->hMedia(), nullptr);
    KFTrackMaterialView v;
    v.setMaterialModel(item);
    v.setSecondWidth(17.5);

    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    const auto z = zoom(1.25, 0.3333339);
    v.addZoomModelToTrackView(z);
    v.addZoomModelToVirualVideo(z);
    ASSERT_NE(z->hZoom(), nullptr);
    EXPECT_EQ(z->rtZoom().left, 0.25f);
    EXPECT_EQ(z->rtZoom().bottom, 0.75f);
    z->setStartTime(2.0000004);
    z->setDurationTime(1.5);
    v.updateZoomTimeline(z);
    v.deleteZoomViewAtIndex(0);

    using enginetest::argsOf;
    ASSERT_EQ(argsOf("rdVEMediaAddZoom").size(), 1u);
    EXPECT_EQ(argsOf("rdVEMediaAddZoom")[0][1], "1250000");
    EXPECT_EQ(argsOf("rdVEMediaAddZoom")[0][2], "333334");  // rounded, as the file holds it
    ASSERT_EQ(argsOf("rdVEMediaUpdateZoom").size(), 1u);
    EXPECT_EQ(argsOf("rdVEMediaUpdateZoom")[0][2], "2000000");
    EXPECT_EQ(argsOf("rdVEMediaUpdateZoom")[0][3], "1500000");
    EXPECT_EQ(argsOf("rdVEMediaDeleteZoom").size(), 1u);
    EXPECT_TRUE(item->media()->zoomModelArray().isEmpty());
    EXPECT_EQ(z->hZoom(), nullptr);
    rdve::testing::setTraceEnabled(false);
    rdVESceneDeleteMedia(item->media()->hMedia());
}

TEST(ClipView, OtherPanelsReadTheItemThroughItsProperty)
{
    auto v = clipView(3, 10);
    QObject* asObject = v.get();
    EXPECT_EQ(kfnote::materialModelOfView(asObject), v->materialModel());
    QObject plain;
    EXPECT_EQ(kfnote::materialModelOfView(&plain), nullptr);
    EXPECT_EQ(v->builder().materialModel(), v->materialModel());
}

TEST(ClipView, AnOfflineItemLooksMissing)
{
    const QString video = rwtest::makeTestVideo(2, 160, 120, 25, false);
    ASSERT_FALSE(video.isEmpty());
    for (bool offline : {false, true}) {
        SCOPED_TRACE(offline);
        auto item = clip(0, 0, 2, "clip");
        item->setFilePath(video);
        item->setIsVideo(true);
        item->setWidth(160);
        item->setHeight(120);
        item->setThumImage(QImage(16, 9, QImage::Format_RGB32));
        if (offline)
            item->setOffline(KFTrackMaterialModel::Offline::Missing);
        KFTrackMaterialView v;
        v.setFrame(QRectF(0, 0, 10, 73));
        v.setMaterialModel(item);
        v.setSecondWidth(100);
        v.grab();
        ASSERT_TRUE(waitFor([&] { return !v.isCoverLoading(); }));
        EXPECT_EQ(v.drawsFilmstrip(), !offline);
        EXPECT_EQ(v.contentImageView()->isHidden(), offline);
        EXPECT_EQ(v.toolTip().isEmpty(), !offline);
        // The hatched background shows between the border and the labels.
        const QColor c = v.grab().toImage().pixelColor(150, 60);
        if (offline)
            EXPECT_GT(c.red(), c.blue() + 20);
        else
            EXPECT_LE(c.red(), c.blue());
    }
}

// A music item shows its file's sound as a waveform once the file's outline is read:
// bars where the file sounds, none where it is silent, from the item's cut-in on at the
// timeline's scale (a file of 2 s of silence then 2 s of a tone).
TEST(ClipView, AMusicItemShowsItsSoundsWaveform)
{
    const QString path = rwtest::sandboxDir() + QStringLiteral("/silence_then_tone.wav");
    ASSERT_TRUE(QFileInfo::exists(path) ||
                rwtest::runFfmpeg({"-f", "lavfi", "-i", "aevalsrc=exprs='if(gte(t,2),0.8*sin(2*PI*300*t),0)':s=44100:d=4",
                                   "-c:a", "pcm_s16le"},
                                  path));
    const auto view = [&](double cutIn, double seconds) {
        auto item = clip(KFMaterialTypeAudio, 0, seconds, QStringLiteral("music"));
        item->setFilePath(path);
        item->setMediaTotalTime(4);
        item->setMediaLeftTime(cutIn);
        item->setMediaRightTime(cutIn + seconds);
        auto v = std::make_unique<KFTrackMaterialView>();
        v->setFrame(QRectF(0, 0, 10, 73));
        v->setMaterialModel(item);
        v->setSecondWidth(20);  // 20 pt a second
        return v;
    };
    // The middle row of a column, and how many of columns [from, to) differ from the
    // background there.
    const auto barsIn = [](const QImage& shown, int from, int to, QRgb background) {
        int bars = 0;
        for (int x = from; x < to; ++x)
            bars += shown.pixel(x, 36) != background && shown.pixel(x, 20) != background ? 1 : 0;
        return bars;
    };
    auto whole = view(0, 4);  // 80 pt: silent to x 40, sounding after it
    const QImage before = whole->grab().toImage();
    const QRgb background = before.pixel(20, 36);
    EXPECT_EQ(barsIn(before, 45, 75, background), 0) << "drawn before the outline was read";
    ASSERT_TRUE(waitFor([&] { return barsIn(whole->grab().toImage(), 45, 75, background) > 0; }));
    const QImage shown = whole->grab().toImage();
    EXPECT_EQ(barsIn(shown, 5, 35, background), 0);
    EXPECT_EQ(barsIn(shown, 45, 75, background), 30);

    // Cut in at 2 s: the item starts where the tone does.
    auto cut = view(2, 2);
    const QImage cutShown = cut->grab().toImage();  // the outline is read already
    EXPECT_EQ(barsIn(cutShown, 5, 35, background), 30);
}
