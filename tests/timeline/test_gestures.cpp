// Pointer gestures on the canvas with real mouse events: clicks, double
// clicks, edge zones, blank clicks, the marquee, select all, the context
// menu, moving clips, trimming edges and zoom segments.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFEditViewManager.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFTrackLook.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"
#include "VEMedia.h"
#include "rdve_testing.h"

#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

using namespace tltest;

namespace {

struct Reports : KFTrackContentDelegate {
    QList<KFTrackMaterialView*> clicks, doubleClicks, transitions, zooms;
    std::vector<double> seekTimes;
    int selectAll = 0;
    int deletes = 0;
    void trackContentClickedOnMaterial(KFTrackContent*, KFTrackMaterialView* v) override { clicks.append(v); }
    void trackContentDoubleClickedOnMaterial(KFTrackContent*, KFTrackMaterialView* v) override
    {
        doubleClicks.append(v);
    }
    void trackContentClickedOnTransition(KFTrackContent*, KFTrackMaterialView* v) override { transitions.append(v); }
    void trackContentClickedOnZoomView(KFTrackContent*, KFTrackMaterialView* v) override { zooms.append(v); }
    void trackContentSeekTimeChanged(KFTrackContent*, double t) override { seekTimes.push_back(t); }
    void trackContentSelectAllMaterial(KFTrackContent*, QObject*) override { ++selectAll; }
    void trackContentDeleteMaterialView(KFTrackContent*) override { ++deletes; }
};

// Row tops at 100 px/s with rows main, PIP, text, effects, overlay, music.
constexpr int kMainY = 30, kPipY = 110, kTextY = 165, kEffectsY = 200, kMusicY = 270;

QPoint pt(double x, double y) { return QPoint(int(std::lround(x)), int(std::lround(y))); }

const QList<KFTrackUndoModelPtr>& undoArray() { return KFTrackUndoManager::sharedManager().undoArray(); }

struct Gestures : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        canvas.resize(1000, 330);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(100);
        canvas.setMDelegate(&reports);
        ASSERT_TRUE(wt::showActive(canvas));
    }
    void TearDown() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        rdve::testing::setTraceEnabled(false);
        KFTrackUndoManager::sharedManager().removeAllRecords();
    }
    KFTrackMaterialView* add(uint64_t type, double origin, double length, int row)
    {
        KFTrackMaterialView* v = place(canvas, clip(type, origin, length), row);
        canvas.refreshMaxSeekTime(v->frame().right());
        canvas.refreshMainTrackMaterialArray();
        return v;
    }
    // Press at `from`, move through `path`, release at its last point.
    void drag(QPointF from, std::initializer_list<QPointF> path)
    {
        wt::press(&canvas, pt(from.x(), from.y()));
        QPointF last = from;
        for (const QPointF& p : path) {
            wt::moveTo(&canvas, pt(p.x(), p.y()));
            last = p;
        }
        wt::release(&canvas, pt(last.x(), last.y()));
    }
    void doubleClick(QPoint p)
    {
        QTest::mouseDClick(canvas.windowHandle(), Qt::LeftButton, {}, p);
        QApplication::processEvents();
    }
    Qt::CursorShape viewportCursor() const { return canvas.scrollView()->viewport()->cursor().shape(); }
    static double start(KFTrackMaterialView* v) { return v->materialModel()->mediaOriginTime(); }
    static double end(KFTrackMaterialView* v) { return start(v) + v->materialModel()->durationOnTimeline(); }

    KFTrackContent canvas;
    Reports reports;
};

QString shotPath(const QString& name)
{
    const QString dir = qEnvironmentVariable("RW_SHOT_DIR");
    return dir.isEmpty() ? QString() : QDir(dir).filePath(name);
}

} // namespace

// ---- clicks and zones -------------------------------------------------------------------------------

TEST_F(Gestures, ClickSelectsOneClipAndDoubleClickMovesTheSeekLine)
{
    KFTrackMaterialView* a = add(0, 0, 2, 0);
    KFTrackMaterialView* b = add(0, 2, 3, 0);
    b->setSelected(1);
    wt::click(&canvas, pt(100, kMainY));
    EXPECT_EQ(a->selected(), 1.0);
    EXPECT_EQ(b->selected(), 0.0);
    EXPECT_EQ(canvas.currentDragView(), a);
    ASSERT_FALSE(reports.clicks.isEmpty());
    EXPECT_EQ(reports.clicks.last(), a);
    EXPECT_TRUE(reports.doubleClicks.isEmpty());

    doubleClick(pt(350, kMainY));
    ASSERT_EQ(reports.doubleClicks.size(), 1);
    EXPECT_EQ(reports.doubleClicks.first(), b);
    EXPECT_NEAR(canvas.seekTime(), 2.05, 1e-9);
    EXPECT_EQ(b->selected(), 1.0);
    EXPECT_EQ(a->selected(), 0.0);
}

// A clip no wider than its border's two sides is drawn by its row, not by a
// widget of its own (a zoom out shows thousands of them): on screen and to
// the pointer it is a clip as any other.
TEST_F(Gestures, AClipDrawnByItsRowActsAsAClip)
{
    KFTrackMaterialView* a = add(0, 0, 2, 0);
    KFTrackMaterialView* n = add(0, 2, 0.03, 0);  // 3 pt at 200
    KFTrackMaterialView* b = add(0, 2.03, 3, 0);
    const QPoint at = pt(201, kMainY);
    const QPoint blank = pt(600, kEffectsY);
    // The screen shows `c` at p (repaints come after a short while).
    const auto shows = [&](QPoint p, const QColor& c) {
        return QTest::qWaitFor([&] {
            flushPaints();
            return QColor(canvas.screen()->grabWindow(canvas.winId()).toImage().pixel(p)) == c;
        }, 2000);
    };
    ASSERT_TRUE(n->isDrawnByRow());
    EXPECT_FALSE(a->isDrawnByRow());
    EXPECT_TRUE(shows(at, kftl::look::kBorder));
    EXPECT_TRUE(shows(pt(150, kMainY), kftl::look::kClipBackground));

    // Hovered, it is all edge, as a narrow clip view is.
    wt::moveTo(&canvas, at);
    ASSERT_NE(canvas.childAt(at), nullptr);
    EXPECT_EQ(canvas.childAt(at)->cursor().shape(), Qt::SizeHorCursor);
    wt::moveTo(&canvas, pt(700, kMainY));  // its row, past the last clip
    EXPECT_NE(canvas.childAt(pt(700, kMainY))->cursor().shape(), Qt::SizeHorCursor);

    // A click selects it and it shows selected; a blank click hands it back to its row.
    wt::click(&canvas, at);
    EXPECT_EQ(n->selected(), 1.0);
    EXPECT_EQ(a->selected(), 0.0);
    ASSERT_FALSE(reports.clicks.isEmpty());
    EXPECT_EQ(reports.clicks.last(), n);
    EXPECT_FALSE(n->isDrawnByRow());
    EXPECT_TRUE(shows(at, kftl::look::kBorderSelected));
    wt::click(&canvas, blank);
    EXPECT_EQ(n->selected(), 0.0);
    EXPECT_TRUE(n->isDrawnByRow());
    EXPECT_TRUE(shows(at, kftl::look::kBorder));

    // A right click makes it the current clip, with the clip's menu.
    wt::click(&canvas, at, Qt::RightButton);
    EXPECT_TRUE(canvas.menuView()->isVisible());
    EXPECT_EQ(canvas.menuView()->rows().size(), 8);
    EXPECT_EQ(canvas.currentDragView(), n);
    EXPECT_EQ(n->selected(), 1.0);
    canvas.menuView()->hide();
    wt::click(&canvas, blank);

    // A marquee that touches it alone selects it alone.
    drag(pt(201, kEffectsY), {pt(202, 150), pt(202, kMainY)});
    EXPECT_EQ(n->selected(), 1.0);
    EXPECT_EQ(a->selected(), 0.0);
    EXPECT_EQ(b->selected(), 0.0);
    wt::click(&canvas, blank);

    // It is all edge to a press too: a drag from its right half trims its end,
    // and the clip, wide now, paints itself; narrow again, its row paints it.
    n->materialModel()->setMediaTotalTime(10);
    const qsizetype records = undoArray().size();
    drag(pt(202, kMainY), {pt(250, kMainY), pt(300, kMainY)});
    EXPECT_GT(end(n), 2.5);
    EXPECT_EQ(undoArray().size(), records + 1);
    EXPECT_FALSE(n->isDrawnByRow());
    wt::click(&canvas, blank);
    canvas.setSecondWidth(1);
    EXPECT_TRUE(n->isDrawnByRow());
    EXPECT_TRUE(shows(pt(n->frame().x() + 1, kMainY), kftl::look::kBorder));

    // Shorter than a pixel (a few frames, zoomed far out), it is still drawn, one
    // pixel wide, and in the selection's colour when selected.
    KFTrackMaterialView* tiny = add(0, 400, 0.1, 0); // a tenth of a point at 1
    ASSERT_LT(tiny->frame().width(), 0.5);
    const QPoint tinyAt = pt(tiny->drawnRect().x(), kMainY);
    EXPECT_EQ(tiny->drawnRect().width(), 1);
    EXPECT_TRUE(tiny->isDrawnByRow());
    EXPECT_TRUE(shows(tinyAt, kftl::look::kBorder));
    tiny->setSelected(1);
    EXPECT_TRUE(tiny->isDrawnByRow());
    EXPECT_TRUE(shows(tinyAt, kftl::look::kBorderSelected));
    tiny->setSelected(0);
    EXPECT_TRUE(shows(tinyAt, kftl::look::kBorder));
}

TEST_F(Gestures, EdgeZonesChooseBetweenTrimmingAndMoving)
{
    struct Case {
        double width, offset;
        bool left, right;
    };
    const Case cases[] = {
        {20, 10, true, true},    // 10 px zones meet at the middle
        {20, 0, false, false},   // the very left edge is outside the zone
        {200, 15, true, false},  // 15 px in trims
        {200, 16, false, false}, // 16 px in moves
        {200, 185, false, true},
        {200, 184, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " px, " << c.offset);
        KFTrackMaterialView* v = add(5, 1, c.width / 100, 1);
        wt::press(&canvas, pt(100 + c.offset, kPipY));
        EXPECT_EQ(canvas.isDragViewLeft(), c.left);
        EXPECT_EQ(canvas.isDragViewRight(), c.right);
        EXPECT_EQ(viewportCursor(), c.left || c.right ? Qt::SizeHorCursor : Qt::ArrowCursor);
        wt::release(&canvas, pt(100 + c.offset, kPipY));
        EXPECT_EQ(viewportCursor(), Qt::ArrowCursor);
        canvas.materialViewDic()["1"].removeAll(v);
        delete v;
    }

    // A press on the middle of a 20 px clip and a drag trims the right edge.
    KFTrackMaterialView* v = add(5, 1, 0.2, 1);
    drag(QPointF(110, kPipY), {QPointF(125, kPipY), QPointF(140, kPipY)});
    EXPECT_DOUBLE_EQ(v->frame().x(), 100);
    EXPECT_DOUBLE_EQ(v->frame().width(), 50);
    EXPECT_NEAR(end(v), 1.5, 1e-9);
}

TEST_F(Gestures, BlankClicksClearTheSelectionAndMoveThePlayhead)
{
    struct Case {
        unsigned editView;
        QPointF release;  // the press is at (450, kEffectsY)
        double seek;      // -1: the playhead stays
    };
    const Case cases[] = {
        {0, {450, kEffectsY}, 4.5},
        {0, {454, kEffectsY + 4}, 4.54},  // within 5 px: still a click, where it ends
        {1, {450, kEffectsY}, -1},        // the clip panel open: only clears
    };
    KFTrackMaterialView* a = add(0, 0, 8, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release.x());
        canvas.setSeekTime(1);
        wt::click(&canvas, pt(100, kMainY));
        ASSERT_EQ(a->selected(), 1.0);
        KFEditViewManager::sharedManager().setEditViewShowType(c.editView);
        drag(QPointF(450, kEffectsY), {c.release});
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        EXPECT_EQ(a->selected(), 0.0);
        EXPECT_EQ(canvas.currentDragView(), nullptr);
        EXPECT_FALSE(canvas.isMarqueeShow());
        EXPECT_EQ(canvas.dragView(), nullptr);
        EXPECT_NEAR(canvas.seekTime(), c.seek < 0 ? 1.0 : c.seek, 1e-9);
    }
}

TEST_F(Gestures, MarqueeUpAndLeftStopsAtTheCornerAndSelectsWhatItTouches)
{
    KFTrackMaterialView* a = add(0, 0, 2, 0);
    KFTrackMaterialView* b = add(0, 2, 3, 0);
    KFTrackMaterialView* pip = add(5, 3, 1, 1);
    KFTrackMaterialView* music = add(12, 6, 2, 5);
    KFTrackMaterialView* late = add(5, 6, 1, 1);
    late->setSelected(1);

    wt::press(&canvas, pt(450, kEffectsY));
    ASSERT_NE(canvas.dragView(), nullptr);
    wt::moveTo(&canvas, pt(200, 100));
    wt::moveTo(&canvas, pt(-40, -30));
    ASSERT_NE(canvas.dragView(), nullptr);
    EXPECT_EQ(canvas.dragView()->geometry(), QRect(0, 0, 450, kEffectsY));
    EXPECT_TRUE(canvas.isMarqueeShow());
    if (const QString path = shotPath("timeline-marquee.png"); !path.isEmpty())
        canvas.grab().save(path);
    wt::release(&canvas, pt(-40, -30));

    for (KFTrackMaterialView* v : {a, b, pip}) {
        EXPECT_EQ(v->selected(), 1.0);
        EXPECT_EQ(v->transitionSelected(), 1.0);
    }
    for (KFTrackMaterialView* v : {music, late}) {
        EXPECT_EQ(v->selected(), 0.0);
        EXPECT_EQ(v->transitionSelected(), 0.0);
    }
    // The last selected clip of the last row with a selection is current.
    EXPECT_EQ(canvas.currentDragView(), pip);
    ASSERT_FALSE(reports.clicks.isEmpty());
    EXPECT_EQ(reports.clicks.last(), pip);
    EXPECT_EQ(canvas.dragView(), nullptr);
    EXPECT_FALSE(canvas.isMarqueeShow());
}

TEST_F(Gestures, ADragFromATransitionBadgeDoesNothing)
{
    KFTrackMaterialView* a = add(0, 0, 3, 0);
    KFTrackMaterialView* b = add(0, 3, 3, 0);
    auto transition = clip(9, 0, 1);
    a->refreshTransitionImageView(transition);
    // A blank press first leaves its anchor behind.
    wt::click(&canvas, pt(700, kEffectsY));
    const QRect badge = a->transitionImageView()->geometry().translated(pt(a->frame().x(), a->frame().y()));
    drag(QPointF(badge.center()), {QPointF(600, kMusicY), QPointF(650, kMusicY)});
    EXPECT_EQ(a->transitionSelected(), 1.0);
    EXPECT_EQ(b->selected(), 0.0);
    EXPECT_EQ(reports.transitions.size(), 1);
    EXPECT_EQ(canvas.currentDragView(), a);
    EXPECT_TRUE(undoArray().isEmpty());
}

TEST_F(Gestures, SelectAllOnlyWhileTheWindowIsActive)
{
    KFTrackMaterialView* a = add(0, 0, 2, 0);
    KFTrackMaterialView* p = add(5, 0, 2, 1);
    auto& nc = NotificationCenter::defaultCenter();

    QWidget other;
    other.resize(100, 100);
    ASSERT_TRUE(wt::showActive(other));
    nc.post(QStringLiteral("MaterialSelectAllNotification"));
    EXPECT_EQ(a->selected(), 0.0);

    ASSERT_TRUE(wt::showActive(canvas));
    nc.post(QStringLiteral("MaterialSelectAllNotification"));
    EXPECT_EQ(a->selected(), 1.0);
    EXPECT_EQ(p->selected(), 1.0);
    EXPECT_NE(canvas.currentDragView(), nullptr);
    nc.post(QStringLiteral("MaterialDeselectAllNotification"));
    EXPECT_EQ(a->selected(), 0.0);
    EXPECT_EQ(p->selected(), 0.0);
    EXPECT_EQ(canvas.currentDragView(), nullptr);
}

TEST_F(Gestures, ContextMenuRowsAndCodes)
{
    KFTrackMaterialView* a = add(0, 0, 2, 0);
    KFTrackMaterialView* b = add(0, 2, 3, 0);
    KFTrackMaterialView* p = add(5, 0, 2, 1);

    // Without a current clip: two rows; the right click selects nothing.
    wt::click(&canvas, pt(600, kEffectsY), Qt::RightButton);
    BaseMenuView* menu = canvas.menuView();
    auto row = [menu](const char* title) -> BaseMenuItemView* {
        for (BaseMenuItemView* r : menu->rows())
            if (r->title() == QString::fromUtf8(title))
                return r;
        ADD_FAILURE() << title;
        return menu->rows().first();
    };
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->rows().size(), 3);  // paste, select all, deselect all
    EXPECT_EQ(canvas.currentDragView(), nullptr);
    menu->hide();

    // A right-click on a clip selects it, as a click does, and offers the clip's menu.
    wt::click(&canvas, pt(100, kMainY));
    reports.clicks.clear();
    wt::click(&canvas, pt(300, kMainY), Qt::RightButton);
    EXPECT_TRUE(menu->isVisible());
    ASSERT_EQ(menu->rows().size(), 8);
    EXPECT_EQ(menu->rows().at(5)->title(), QStringLiteral("删除"));
    EXPECT_EQ(canvas.currentDragView(), b);
    EXPECT_EQ(b->selected(), 1.0);
    EXPECT_EQ(a->selected(), 0.0);
    EXPECT_EQ(reports.clicks, QList<KFTrackMaterialView*>{b});
    menu->hide();
    // One of several selected keeps the selection.
    a->setSelected(1);
    wt::click(&canvas, pt(100, kMainY), Qt::RightButton);
    EXPECT_EQ(canvas.currentDragView(), a);
    EXPECT_EQ(a->selected(), 1.0);
    EXPECT_EQ(b->selected(), 1.0);

    menu->menuItemViewClicked(row("全选"));
    EXPECT_EQ(reports.selectAll, 1);
    EXPECT_EQ(b->selected(), 1.0);
    EXPECT_EQ(p->selected(), 1.0);
    menu->menuItemViewClicked(row("取消全选"));
    EXPECT_EQ(a->selected(), 0.0);
    EXPECT_EQ(canvas.currentDragView(), nullptr);
    menu->hide();

    // With nothing selected, the right-click alone makes the clip the one deleted.
    wt::click(&canvas, pt(300, kMainY), Qt::RightButton);
    menu->menuItemViewClicked(row("删除"));
    menu->hide();
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(canvas.materialViewDic().value("0").contains(b));
    EXPECT_EQ(reports.deletes, 1);
    ASSERT_FALSE(undoArray().isEmpty());
    EXPECT_EQ(undoArray().last()->undoType, uint64_t(KFUndoTypeDeleteMaterial));
}

// Ctrl with the wheel zooms the timeline as Ctrl+= and Ctrl+- do: one step a
// notch, a touchpad's small steps added up; the wheel alone zooms nothing.
TEST_F(Gestures, CtrlWheelZoomsLikeTheZoomKeys)
{
    add(0, 0, 30, 0);
    QStringList posted;
    QObject listener;
    for (const char* name : {"MenuScaleUpNotification", "MenuScaleDownNotification"})
        NotificationCenter::defaultCenter().addObserver(&listener, QString::fromLatin1(name),
                                                        [&](const Notification& n) { posted << n.name; });
    // Over the clip and over an empty row alike.
    int turn = 0;
    auto wheel = [&](int delta, Qt::KeyboardModifiers mods) {
        wt::wheel(&canvas, pt(++turn % 2 ? 200 : 600, turn % 2 ? kMainY : kEffectsY), delta, mods);
    };
    wheel(120, Qt::ControlModifier);
    wheel(-240, Qt::ControlModifier);
    for (int i = 0; i < 4; ++i)
        wheel(30, Qt::ControlModifier);
    EXPECT_EQ(posted, (QStringList{"MenuScaleUpNotification", "MenuScaleDownNotification", "MenuScaleDownNotification",
                                   "MenuScaleUpNotification"}));
    posted.clear();
    wheel(-120, {});
    EXPECT_TRUE(posted.isEmpty());
}

// ---- moving clips -----------------------------------------------------------------------------------

namespace {

// A main-track picture clip built into the engine, so re-timing shows in the trace.
KFTrackMaterialView* engineClip(KFTrackContent& canvas, uint64_t type, double origin, double length, int row,
                                const QString& name)
{
    static const QString picture = rwtest::makeColorPicture(QStringLiteral("0x2040ff"), 64, 36);
    auto item = clip(type, origin, length, name);
    item->setFilePath(picture);
    item->setMediaTotalTime(3600);
    item->setWidth(64);
    item->setHeight(36);
    KFTrackMaterialView* v = place(canvas, item, row);
    v->addMaterialToVirualVideo(item);
    canvas.refreshMaxSeekTime(v->frame().right());
    canvas.refreshMainTrackMaterialArray();
    return v;
}

QString mainOrder(KFTrackContent& canvas)
{
    canvas.refreshMainTrackMaterialArray();
    QStringList out;
    for (KFTrackMaterialView* v : canvas.mainTrackMaterialArray()) {
        const auto m = v->materialModel();
        out.append(QStringLiteral("%1 %2-%3").arg(m->name()).arg(m->mediaOriginTime()).arg(
            m->mediaOriginTime() + m->durationOnTimeline()));
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

TEST_F(Gestures, MainTrackMoves)
{
    struct Case {
        const char* clip;
        double dx;
        const char* order;
        bool record;
        const char* retimed; // the clips whose place changed
    };
    const Case cases[] = {
        {"A", 150, "B 0-3, A 3-5, C 5-6", true, "AB"},
        {"A", 450, "B 0-3, A 3-5, C 5-6", true, "AB"},
        {"A", 550, "B 0-3, C 3-4, A 4-6", true, "ABC"},
        {"C", -40, "A 0-2, C 2-3, B 3-6", true, "BC"},
        {"C", -25, "A 0-2, B 2-5, C 5-6", false, ""},
        {"B", 25, "A 0-2, B 2-5, C 5-6", false, ""},
        {"C", 50, "A 0-2, B 2-5, C 5-6", false, ""},  // the last clip, half its width: back
        {"B", 0, "A 0-2, B 2-5, C 5-6", false, ""},   // a plain click
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip << " " << c.dx);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.allMaterialViews()) {
            v->removeMaterialOfVirualVideo();
            delete v;
        }
        canvas.materialViewDic().clear();
        QMap<QString, KFTrackMaterialView*> views;
        views["A"] = engineClip(canvas, 1, 0, 2, 0, "A");
        views["B"] = engineClip(canvas, 1, 2, 3, 0, "B");
        views["C"] = engineClip(canvas, 1, 5, 1, 0, "C");
        KFTrackMaterialView* v = views[c.clip];
        const double x = v->frame().x() + 40;
        using Places = std::multiset<std::pair<std::string, std::string>>;
        // Where the engine has these clips, as it is re-timed; and where the clips are now.
        const auto retimed = [] {
            Places out;
            for (const auto& args : enginetest::argsOf("rdVEUpdateSceneTimeline"))
                out.insert({args.at(1), args.at(2)});
            return out;
        };
        const auto placesOf = [&](const char* names) {
            const auto micros = [](double s) { return std::to_string(std::llround(s * 1000000.0)); };
            Places out;
            for (const char* name = names; *name; ++name) {
                const auto m = views[QString(QLatin1Char(*name))]->materialModel();
                out.insert({micros(m->mediaOriginTime()), micros(m->mediaOriginTime() + m->durationOnTimeline())});
            }
            return out;
        };
        const Places before = placesOf(c.retimed);
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
        KFProjectManager::sharedManager().setIsProjectChanged(false);
        if (c.dx == 0)
            wt::click(&canvas, pt(x, kMainY));
        else
            drag(QPointF(x, kMainY), {QPointF(x + c.dx / 2, kMainY), QPointF(x + c.dx, kMainY)});
        rdve::testing::setTraceEnabled(false);
        EXPECT_EQ(mainOrder(canvas).toStdString(), c.order);
        // Only a real move marks the project changed.
        EXPECT_EQ(KFProjectManager::sharedManager().isProjectChanged(), c.record);
        ASSERT_EQ(undoArray().size(), c.record ? 1 : 0);
        // The clips whose place changed are re-timed in the engine, each at
        // its new place, the others are left as they are, and the preview is
        // shown again once for the whole track, not once per clip.
        EXPECT_EQ(retimed(), placesOf(c.retimed));
        EXPECT_LE(enginetest::argsOf("rdVEPreviewSeek").size(), 1u);
        if (c.record) {
            auto* r = dynamic_cast<KFUndoChangeContentModel*>(undoArray().last().get());
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->undoType, uint64_t(KFUndoTypeChangeContent));
            EXPECT_TRUE(r->isInMainTrack);
            EXPECT_EQ(r->materialView, v);
            EXPECT_DOUBLE_EQ(r->premierOriginTime, views[c.clip] == views["C"] ? 5 : 0);
            EXPECT_DOUBLE_EQ(r->changedLeftTime, r->premierLeftTime);
            EXPECT_NE(r->changedOriginTime, r->premierOriginTime);
            // Its undo and redo re-time the same clips, and only those.
            for (const bool back : {true, false}) {
                rdve::testing::setTraceEnabled(true);
                rdve::testing::clearTrace();
                auto& manager = KFTrackUndoManager::sharedManager();
                const auto apply = [this, back](bool, bool, const KFTrackUndoModelPtr& u) {
                    back ? canvas.undoActionWithModel(u) : canvas.redoActionWithModel(u);
                };
                back ? manager.undoWithFinishBlock(apply) : manager.redoWithFinishBlock(apply);
                rdve::testing::setTraceEnabled(false);
                EXPECT_EQ(retimed(), back ? before : placesOf(c.retimed)) << (back ? "undo" : "redo");
                EXPECT_EQ(mainOrder(canvas).toStdString(), back ? "A 0-2, B 2-5, C 5-6" : c.order);
            }
        }
    }
    // A click keeps a flag that was already set.
    KFProjectManager::sharedManager().setIsProjectChanged(true);
    wt::click(&canvas, pt(canvas.materialViewDic()["0"].first()->frame().x() + 40, kMainY));
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged());
    KFProjectManager::sharedManager().setIsProjectChanged(false);
}

// Two clips a save cannot tell apart (one picture, one length, one name) that
// trade places leave the project as it was: they are put back, nothing is
// marked and there is no step to undo. A move that changes the order a save
// writes is still one step.
TEST_F(Gestures, ClipsASaveCannotTellApartTradingPlacesIsNoEdit)
{
    KFTrackMaterialView* a = engineClip(canvas, 1, 0, 2, 0, "twin");
    KFTrackMaterialView* b = engineClip(canvas, 1, 2, 2, 0, "twin");
    KFTrackMaterialView* c = engineClip(canvas, 1, 4, 1, 0, "C");
    auto& pm = KFProjectManager::sharedManager();
    for (double dx : {150.0, 250.0}) {  // a swap with the next clip; a jump past it
        SCOPED_TRACE(dx);
        pm.setIsProjectChanged(false);
        const double x = a->frame().x() + 40;
        drag(QPointF(x, kMainY), {QPointF(x + dx / 2, kMainY), QPointF(x + dx, kMainY)});
        EXPECT_DOUBLE_EQ(start(a), 0);
        EXPECT_DOUBLE_EQ(start(b), 2);
        EXPECT_DOUBLE_EQ(start(c), 4);
        EXPECT_DOUBLE_EQ(a->frame().x(), 0);
        EXPECT_DOUBLE_EQ(b->frame().x(), 200);
        EXPECT_FALSE(pm.isProjectChanged());
        EXPECT_TRUE(undoArray().isEmpty());
    }
    // The last clip before the twins is a move.
    pm.setIsProjectChanged(false);
    const double x = c->frame().x() + 40;
    drag(QPointF(x, kMainY), {QPointF(x - 75, kMainY), QPointF(x - 150, kMainY)});
    EXPECT_EQ(mainOrder(canvas).toStdString(), "twin 0-2, C 2-3, twin 3-5");
    EXPECT_TRUE(pm.isProjectChanged());
    EXPECT_EQ(undoArray().size(), 1);
    pm.setIsProjectChanged(false);
}

// Two copies of one picture of one length that a save still tells apart (one
// has its colour changed) trading places is a move like any other.
TEST_F(Gestures, ClipsOfOneFileASaveTellsApartTradingPlacesIsAMove)
{
    KFTrackMaterialView* a = engineClip(canvas, 1, 0, 2, 0, "twin");
    KFTrackMaterialView* b = engineClip(canvas, 1, 2, 2, 0, "twin");
    engineClip(canvas, 1, 4, 1, 0, "C");
    b->materialModel()->media()->setContrast(20);
    auto& pm = KFProjectManager::sharedManager();
    pm.setIsProjectChanged(false);
    const double x = a->frame().x() + 40;
    drag(QPointF(x, kMainY), {QPointF(x + 75, kMainY), QPointF(x + 150, kMainY)});
    EXPECT_DOUBLE_EQ(start(b), 0);
    EXPECT_DOUBLE_EQ(start(a), 2);
    EXPECT_TRUE(pm.isProjectChanged());
    EXPECT_EQ(undoArray().size(), 1);
    pm.setIsProjectChanged(false);
}

TEST_F(Gestures, PictureInPictureClipChangesRowAndTheRowsFollow)
{
    canvas.setDataSourceArray(rows({0, 1, 1, 2, 3, 4, 5}));
    KFTrackMaterialView* x = add(5, 2, 2, 1);
    // Over the text row (below the second PIP row) it stays on the last PIP row.
    const double pip2 = canvas.rowY(2);
    wt::press(&canvas, pt(250, kPipY));
    wt::moveTo(&canvas, pt(350, canvas.rowY(3) + 10));
    EXPECT_DOUBLE_EQ(x->frame().y(), pip2);
    EXPECT_DOUBLE_EQ(x->frame().x(), 300);
    wt::release(&canvas, pt(350, canvas.rowY(3) + 10));

    std::vector<int64_t> types;
    for (const auto& r : canvas.dataSourceArray())
        types.push_back(r->trackType());
    EXPECT_EQ(types, (std::vector<int64_t>{0, 1, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(canvas.materialViewDic().value("1").contains(x));
    EXPECT_TRUE(canvas.materialViewDic().value("2").isEmpty());
    EXPECT_DOUBLE_EQ(x->frame().y(), canvas.rowY(1));
    EXPECT_DOUBLE_EQ(start(x), 3);
    ASSERT_EQ(undoArray().size(), 1);
    auto* r = dynamic_cast<KFUndoChangeTrackModel*>(undoArray().last().get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->fromIndex, 1);
    EXPECT_EQ(r->toIndex, 2);
    EXPECT_EQ(r->deletedTrackIndex, 1);
    EXPECT_EQ(r->addedTrackIndex, 2);
    EXPECT_EQ(r->trackType, 1u);
    EXPECT_DOUBLE_EQ(r->fromTime, 2);
    EXPECT_DOUBLE_EQ(r->toTime, 3);

    // Dragged left past 0 it stops at 0.
    drag(QPointF(450, kPipY), {QPointF(200, kPipY), QPointF(100, kPipY)});
    EXPECT_DOUBLE_EQ(start(x), 0);
    EXPECT_DOUBLE_EQ(x->frame().x(), 0);
}

// The timeline zoomed between an edit and its undo: the clip comes back at its
// times, drawn at the present scale, and the length is read from it.
TEST_F(Gestures, UndoAfterTheScaleChangedGivesBackTimes)
{
    auto undo = [this] {
        KFTrackUndoManager::sharedManager().undoWithFinishBlock(
            [this](bool, bool, const KFTrackUndoModelPtr& u) { canvas.undoActionWithModel(u); });
    };
    auto redo = [this] {
        KFTrackUndoManager::sharedManager().redoWithFinishBlock(
            [this](bool, bool, const KFTrackUndoModelPtr& u) { canvas.redoActionWithModel(u); });
    };
    canvas.setDataSourceArray(rows({0, 1, 1, 2, 3, 4, 5}));
    KFTrackMaterialView* x = add(5, 2, 2, 1);
    wt::press(&canvas, pt(250, kPipY));
    wt::moveTo(&canvas, pt(350, canvas.rowY(3) + 10));
    wt::release(&canvas, pt(350, canvas.rowY(3) + 10));
    ASSERT_DOUBLE_EQ(start(x), 3);
    ASSERT_EQ(undoArray().size(), 1);

    // Moved to another row, zoomed out to half, undone and redone.
    canvas.setSecondWidth(50);
    undo();
    EXPECT_DOUBLE_EQ(start(x), 2);
    EXPECT_DOUBLE_EQ(x->frame().x(), 100);
    redo();
    EXPECT_DOUBLE_EQ(start(x), 3);
    EXPECT_DOUBLE_EQ(x->frame().x(), 150);

    // Deleted, zoomed back in, undone: the view kept aside missed the zoom.
    x->setSelected(1);
    canvas.setCurrentDragView(x);
    canvas.deleteSelectedMaterialView();
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 0);
    canvas.setSecondWidth(100);
    undo();
    EXPECT_DOUBLE_EQ(start(x), 3);
    EXPECT_DOUBLE_EQ(x->frame().x(), 300);
    EXPECT_DOUBLE_EQ(x->frame().width(), 200);
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 5);
}

TEST_F(Gestures, HoldingNearTheRightEdgeScrollsAndCarriesTheClip)
{
    add(12, 0, 100, 5);  // a long timeline
    KFTrackMaterialView* x = add(5, 2, 2, 1);
    const int edge = canvas.scrollView()->width() - 40;
    wt::press(&canvas, pt(250, kPipY));
    wt::moveTo(&canvas, pt(400, kPipY));
    wt::moveTo(&canvas, pt(edge, kPipY));
    EXPECT_TRUE(canvas.isAutoScroll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas.scrollOffsetX() > 0 && x->frame().x() > 200 + canvas.scrollOffsetX() / 2; }, 5000));
    const double scrolled = canvas.scrollOffsetX();
    EXPECT_GT(scrolled, 0);
    EXPECT_GT(x->frame().x(), 200 + scrolled / 2);
    wt::moveTo(&canvas, pt(500, kPipY));
    EXPECT_FALSE(canvas.isAutoScroll());
    QTest::qWait(200);
    EXPECT_DOUBLE_EQ(canvas.scrollOffsetX(), scrolled);
    wt::release(&canvas, pt(500, kPipY));
    EXPECT_NEAR(start(x), (x->frame().x()) / 100, 1e-9);
}

TEST_F(Gestures, APressAndReleaseInPlaceKeepsUndoRedoAndTheChangedFlag)
{
    // (what, type, row, y and x of the press) for a clip at 2 .. 5 s, or at
    // 0 .. 3 s on the main track, with a zoom segment 0.5 .. 1.5 s into it
    struct Case {
        const char* what;
        uint64_t type;
        int row, y;
        double x;
    };
    const Case cases[] = {
        {"main-track video", 0, 0, kMainY, 250},        {"main-track left edge", 0, 0, kMainY, 5},
        {"main-track right edge", 0, 0, kMainY, 295},   {"zoom segment", 0, 0, 36, 100},
        {"picture in picture", 4, 1, kPipY, 450},       {"picture-in-picture left edge", 4, 1, kPipY, 205},
        {"picture-in-picture right edge", 4, 1, kPipY, 495}, {"text template", 7, 2, kTextY, 350},
        {"caption edge", 7, 2, kTextY, 495},            {"music", 12, 5, kMusicY, 350},
        {"music edge", 12, 5, kMusicY, 205},
    };
    auto& undo = KFTrackUndoManager::sharedManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        undo.removeAllRecords();
        const double origin = c.row == 0 ? 0 : 2;
        KFTrackMaterialView* v = add(c.type, origin, 3, c.row);
        auto z = std::make_shared<VEZoomModel>();
        z->setStartTime(0.5);
        z->setDurationTime(1);
        if (c.type == 0)
            v->addZoomModelToTrackView(z);
        // An edit that was undone: its redo must survive.
        auto earlier = std::make_shared<KFUndoChangeContentModel>();
        earlier->changedOriginTime = 1;
        canvas.registerChangeContent(earlier);
        undo.undoWithFinishBlock();
        ASSERT_EQ(undo.redoArray().size(), 1);
        KFProjectManager::sharedManager().setIsProjectChanged(false);

        wt::click(&canvas, pt(c.x, c.y));
        EXPECT_EQ(canvas.currentDragView(), v);
        EXPECT_TRUE(undo.undoArray().isEmpty());
        EXPECT_EQ(undo.redoArray().size(), 1);
        EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
        EXPECT_DOUBLE_EQ(start(v), origin);
        EXPECT_DOUBLE_EQ(end(v), origin + 3);
        EXPECT_DOUBLE_EQ(z->startTime(), 0.5);
        EXPECT_DOUBLE_EQ(z->durationTime(), 1);
    }
}

// ---- trimming edges -------------------------------------------------------------------------------------

TEST_F(Gestures, TrimTable)
{
    struct Case {
        const char* what;
        uint64_t type;
        int row;
        double speed, in, out, total;
        char edge;
        double dx;
        double origin, left, right;  // afterwards, in the model
        double next;                 // start of the main clip after it (-1: none)
    };
    const Case cases[] = {
        {"left out past the source start", 0, 0, 1, 2, 12, 12, 'L', -300, 0, 0, 12, 12},
        {"left in", 0, 0, 1, 2, 12, 12, 'L', 100, 0, 3, 12, 9},
        {"left in by 3 px cuts 4", 0, 0, 1, 2, 12, 12, 'L', 3, 0, 2.04, 12, 9.96},
        {"right past the left edge", 0, 0, 1, 2, 7, 7, 'R', -600, 0, 2, 2.04, 0.04},
        {"picture stretches", 1, 0, 1, 0, 5, 5, 'R', 300, 0, 0, 8, 8},
        // A still has no time before its source: the in point stays at 0, the out point moves out.
        {"picture stretches past its start", 1, 0, 1, 0, 2, 2, 'L', -200, 0, 0, 4, 4},
        {"picture cut in, then stretched past its start", 1, 0, 1, 1, 3, 3, 'L', -300, 0, 0, 5, 5},
        {"video stops at its source end", 0, 0, 1, 2, 7, 8, 'R', 300, 0, 2, 8, 6},
        {"2x speed", 0, 0, 2, 4, 24, 24, 'L', 100, 0, 6, 24, 9},
        {"pip video stops at its source end", 4, 1, 1, 2, 7, 8, 'R', 300, 0, 2, 8, -1},
        {"audio stops at its source end", 12, 5, 1, 0, 5, 6, 'R', 300, 0, 0, 6, -1},
        {"pip left in", 5, 1, 1, 0, 10, 10, 'L', 100, 1, 1, 10, -1},
        {"pip left press at x 0, no move", 5, 1, 1, 0, 10, 10, 'L', 0, 0, 0, 10, -1},
        {"pip right press, no move", 5, 1, 1, 0, 5, 5, 'R', 0, 0, 0, 5, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        auto item = rwtest::trackItem(c.type, QString(), 0, c.in, c.out);
        item->setMediaTotalTime(c.total);
        item->media()->setVideoSpeed(c.speed);
        KFTrackMaterialView* v = place(canvas, item, c.row);
        KFTrackMaterialView* n = c.row == 0 ? add(1, v->materialModel()->durationOnTimeline(), 5, 0) : nullptr;
        canvas.resetMaxSeekTime();
        canvas.refreshMainTrackMaterialArray();
        const double y = canvas.rowY(c.row) + 20;
        const double x = c.edge == 'L' ? v->frame().x() + 5 : v->frame().right() - 5;
        drag(QPointF(x, y), {QPointF(x + c.dx / 2, y), QPointF(x + c.dx, y)});

        const auto m = v->materialModel();
        EXPECT_NEAR(m->mediaOriginTime(), c.origin, 1e-9);
        EXPECT_NEAR(m->mediaLeftTime(), c.left, 1e-9);
        EXPECT_NEAR(m->mediaRightTime(), c.right, 1e-9);
        // The view and the model agree.
        EXPECT_NEAR(v->frame().x(), m->mediaOriginTime() * 100, 1e-6);
        EXPECT_NEAR(v->frame().width(), m->durationOnTimeline() * 100, 1e-6);
        if (n)
            EXPECT_NEAR(start(n), c.next, 1e-9);
        // A press that does not move records nothing.
        ASSERT_EQ(undoArray().size(), c.dx != 0 ? 1 : 0);
        if (c.dx == 0)
            continue;
        auto* r = dynamic_cast<KFUndoChangeContentModel*>(undoArray().last().get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->isInMainTrack, c.row == 0);
        EXPECT_DOUBLE_EQ(r->premierLeftTime, c.in);
        EXPECT_DOUBLE_EQ(r->premierRightTime, c.out);
        EXPECT_NEAR(r->changedLeftTime, c.left, 1e-9);
        EXPECT_NEAR(r->changedRightTime, c.right, 1e-9);
    }
}

// A main-track clip keeps at least 4 pt when its left edge is drawn in: a
// clip that narrow already stays as it is, with no undo step, never a clip of
// no length.
TEST_F(Gestures, ALeftEdgeDrawnInLeavesFourPoints)
{
    struct Case {
        const char* what;
        double in;           // the picture's in point; its out point is 5 s
        double left;         // afterwards
        size_t records;
    };
    const Case cases[] = {
        {"10 pt wide", 4.9, 4.96, 1},
        {"4 pt wide", 4.96, 4.96, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        auto item = rwtest::trackItem(1, QString(), 0, c.in, 5);
        KFTrackMaterialView* v = place(canvas, item, 0);
        KFTrackMaterialView* n = add(1, item->durationOnTimeline(), 5, 0);
        canvas.resetMaxSeekTime();
        canvas.refreshMainTrackMaterialArray();
        drag(QPointF(1, kMainY), {QPointF(50, kMainY), QPointF(101, kMainY)});
        EXPECT_NEAR(item->mediaLeftTime(), c.left, 1e-9);
        EXPECT_NEAR(item->mediaRightTime(), 5, 1e-9);
        EXPECT_NEAR(v->frame().width(), 4, 1e-6);
        EXPECT_NEAR(start(n), 0.04, 1e-9);
        EXPECT_EQ(size_t(undoArray().size()), c.records);
    }
}

// A picture stretched to the left keeps its place and length in the project file: on
// the main track the clips after it follow and no gap opens when the project is read
// back; on a picture-in-picture row its start moves left.
TEST_F(Gestures, StillsStretchedToTheLeftComeBackFromTheProjectFileAsTheyWere)
{
    const QString picture = rwtest::makeColorPicture(QStringLiteral("0x30a050"), 64, 36);
    auto still = [&](uint64_t type, double origin, double length, int row) {
        auto item = rwtest::trackItem(type, picture, origin, 0, length);
        item->setIsImage(true);
        KFTrackMaterialView* v = place(canvas, item, row);
        canvas.refreshMaxSeekTime(v->frame().right());
        canvas.refreshMainTrackMaterialArray();
        return v;
    };
    KFTrackMaterialView* main = still(1, 0, 2, 0);
    KFTrackMaterialView* next = still(1, 2, 3, 0);
    KFTrackMaterialView* pip = still(5, 3, 2, 1);
    // Stretch both 2 s to the left.
    drag(QPointF(5, kMainY), {QPointF(-100, kMainY), QPointF(-195, kMainY)});
    drag(QPointF(305, kPipY), {QPointF(200, kPipY), QPointF(105, kPipY)});
    struct Span {
        double start, length;
    };
    const Span want[] = {{0, 4}, {4, 3}, {1, 4}};  // main, next, pip
    KFTrackMaterialView* const views[] = {main, next, pip};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(start(views[i]), want[i].start, 1e-9) << i;
        EXPECT_NEAR(views[i]->materialModel()->durationOnTimeline(), want[i].length, 1e-9) << i;
    }

    KFProjectManager::MaterialDic items;
    for (auto it = canvas.materialViewDic().cbegin(); it != canvas.materialViewDic().cend(); ++it)
        for (KFTrackMaterialView* v : it.value())
            items[it.key()].append(v->materialModel());
    const QString path = QDir(rwtest::makeTempDir(QStringLiteral("stretch"))).filePath(QStringLiteral("p.pve"));
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(path, canvas.dataSourceArray(), items).ok);
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
    const KFProjectOpening::LoadResult back = KFProjectOpening::initProjectData();
    KFProjectOpening::discardOpen();
    const auto mainBack = back.items.value(QStringLiteral("0"));
    const auto pipBack = back.items.value(QStringLiteral("1"));
    ASSERT_EQ(mainBack.size(), 2);
    ASSERT_EQ(pipBack.size(), 1);
    const KFTrackMaterialModelPtr read[] = {mainBack[0], mainBack[1], pipBack[0]};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(read[i]->isOffline());
        EXPECT_NEAR(read[i]->mediaOriginTime(), want[i].start, 1e-6);
        EXPECT_NEAR(read[i]->durationOnTimeline(), want[i].length, 1e-6);
        EXPECT_GE(read[i]->mediaLeftTime(), 0.0);
    }
    // No gap on the main track.
    EXPECT_NEAR(read[0]->endTimeOnTimeline(), read[1]->mediaOriginTime(), 1e-6);
}

// What the window shows, not what a fresh render of the canvas would show: a
// clip view whose new frame is not repainted stays drawn where it was.
TEST_F(Gestures, TrimmedAndMovedClipsAreDrawnAtTheirNewPlaceAtOnce)
{
    const QString picture = rwtest::makeColorPicture(QStringLiteral("0x30a050"), 64, 36);
    struct Case {
        const char* what;
        uint64_t type;
        int row;
        double from, to;  // pointer x of the press and of the release
    };
    const Case cases[] = {
        {"pip picture stretched to the left", 5, 1, 305, 105},
        {"pip picture stretched to the right", 5, 1, 495, 695},
        {"pip picture cut from the left", 5, 1, 305, 355},
        {"pip picture moved", 5, 1, 400, 600},
        {"main picture stretched to the right", 1, 0, 195, 395},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        auto item = rwtest::trackItem(c.type, picture, c.row == 0 ? 0 : 3, 0, 2);
        item->setIsImage(true);
        KFTrackMaterialView* v = place(canvas, item, c.row);
        canvas.resetMaxSeekTime();
        canvas.refreshMainTrackMaterialArray();
        QTest::qWait(50);  // the first paint
        const double y = canvas.rowY(c.row) + 20;
        drag(QPointF(c.from, y), {QPointF((c.from + c.to) / 2, y), QPointF(c.to, y)});
        const QRect placed = v->geometry();
        ASSERT_EQ(placed, kftl::displayRect(QRectF(item->mediaOriginTime() * 100, v->frame().y(),
                                                   item->durationOnTimeline() * 100, v->frame().height())));
        // The window's own pixels once the asked-for repaint has run.
        QImage shown;
        const auto clipColourAt = [&](int x) {
            const QColor p = shown.pixelColor(v->parentWidget()->mapTo(&canvas, QPoint(x, placed.center().y() + 20)));
            const QColor want = kftl::look::kClipBackground;
            return std::abs(p.red() - want.red()) < 12 && std::abs(p.green() - want.green()) < 12 &&
                   std::abs(p.blue() - want.blue()) < 12;
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                shown = QGuiApplication::primaryScreen()->grabWindow(canvas.winId()).toImage();
                return clipColourAt(placed.left() + 8) && clipColourAt(placed.right() - 8);
            },
            2000));
        if (const QString path = shotPath(QStringLiteral("timeline-trim-%1.png").arg(&c - cases)); !path.isEmpty())
            shown.save(path);
    }
}

TEST_F(Gestures, MainTrackOutwardTrimMovesTheNextClipWhileDraggingAndInwardShowsTheMask)
{
    auto item = rwtest::trackItem(0, QString(), 0, 2, 12);
    KFTrackMaterialView* v = place(canvas, item, 0);
    KFTrackMaterialView* n = add(1, 10, 5, 0);
    canvas.refreshMainTrackMaterialArray();
    wt::press(&canvas, pt(5, kMainY));
    wt::moveTo(&canvas, pt(-295, kMainY));
    EXPECT_DOUBLE_EQ(v->frame().width(), 1200);
    EXPECT_NEAR(start(n), 12, 1e-9);
    EXPECT_FALSE(canvas.draggedMaskView()->isVisible());
    // Back inwards: the clip is as it was and the mask darkens the part to cut.
    wt::moveTo(&canvas, pt(105, kMainY));
    EXPECT_DOUBLE_EQ(v->frame().width(), 1000);
    EXPECT_DOUBLE_EQ(item->mediaLeftTime(), 2);
    EXPECT_NEAR(start(n), 10, 1e-9);
    EXPECT_TRUE(canvas.draggedMaskView()->isVisible());
    EXPECT_EQ(canvas.draggedMaskView()->geometry(), QRect(0, 0, 105, 73));  // up to the pointer
    if (const QString path = shotPath("timeline-trim-mask.png"); !path.isEmpty())
        canvas.grab().save(path);
    wt::release(&canvas, pt(105, kMainY));
    EXPECT_FALSE(canvas.draggedMaskView()->isVisible());
    EXPECT_NEAR(item->mediaLeftTime(), 3, 1e-9);
    EXPECT_NEAR(start(n), 9, 1e-9);
    EXPECT_NEAR(canvas.maxSeekTime(), 14, 1e-9);
}

// ---- zoom segments ---------------------------------------------------------------------------------------

namespace {

VEZoomModelPtr segment(double start, double duration)
{
    auto z = std::make_shared<VEZoomModel>();
    z->setStartTime(start);
    z->setDurationTime(duration);
    return z;
}

} // namespace

TEST_F(Gestures, ZoomSegmentDrags)
{
    struct Case {
        double start, duration;
        double pressOffset;  // from the segment's left edge
        double dx;
        double newStart, newEnd;
    };
    const Case cases[] = {
        {1, 2, 100, 500, 6, 8},
        {1, 2, 100, 800, 7.98, 9.98},
        {1, 2, 5, 300, 2.96, 3.0},    // left edge
        {1, 2, 195, 300, 1, 6.0},     // right edge
        // Up to the clip's end, drawn 2 points short of it: the drag starts from
        // the times the segment had.
        {8, 2, 100, -300, 5, 6.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pressOffset << " " << c.dx);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        KFTrackMaterialView* v = add(0, 0, 10, 0);
        auto z = segment(c.start, c.duration);
        v->addZoomModelToTrackView(z);
        const double x = c.start * 100 + c.pressOffset;
        drag(QPointF(x, 36), {QPointF(x + c.dx / 2, 36), QPointF(x + c.dx, 36)});
        EXPECT_NEAR(z->startTime(), c.newStart, 1e-9);
        EXPECT_NEAR(z->startTime() + z->durationTime(), c.newEnd, 1e-9);
        ASSERT_EQ(undoArray().size(), 1);
        auto* r = dynamic_cast<KFUndoChangeZoomModel*>(undoArray().last().get());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->materialView, v);
        EXPECT_NEAR(r->originZoomModel->startTime(), c.start, 1e-9);
        EXPECT_NEAR(r->originZoomModel->durationTime(), c.duration, 1e-9);
        EXPECT_NEAR(r->changedZoomModel->startTime(), z->startTime(), 1e-12);
        EXPECT_NE(r->changedZoomModel, z);  // copies, never the live region
        EXPECT_EQ(reports.zooms.size(), 1);
        reports.zooms.clear();
        // Undo gives back the segment's own times.
        KFTrackUndoManager::sharedManager().undoWithFinishBlock(
            [this](bool, bool, const KFTrackUndoModelPtr& u) { canvas.undoActionWithModel(u); });
        EXPECT_DOUBLE_EQ(z->startTime(), c.start);
        EXPECT_DOUBLE_EQ(z->durationTime(), c.duration);
    }
}

TEST_F(Gestures, ZoomSegmentZonesAndOrder)
{
    KFTrackMaterialView* v = add(0, 0, 10, 0);
    auto a = segment(1, 0.2);  // 20 px
    auto b = segment(3, 1);    // 100 px
    auto c = segment(6, 1);
    for (const auto& z : {a, b, c})
        v->addZoomModelToTrackView(z);
    struct Zone {
        double x;
        bool left, right;
    };
    const Zone zones[] = {{110, true, true}, {300 + 15, true, false}, {300 + 16, false, false},
                          {300 + 85, false, true}};
    for (const Zone& zn : zones) {
        SCOPED_TRACE(zn.x);
        wt::press(&canvas, pt(zn.x, 36));
        EXPECT_TRUE(canvas.isClickedOnZoomView());
        EXPECT_EQ(canvas.isZoomViewLeft(), zn.left);
        EXPECT_EQ(canvas.isZoomViewRight(), zn.right);
        wt::release(&canvas, pt(zn.x, 36));
    }
    // Pressing the second of three selects it where it stands in both arrays.
    const auto& models = v->materialModel()->media()->zoomModelArray();
    const QList<VEZoomModelPtr> order = models;
    KFTrackZoomView* secondView = v->zoomViewArray().at(1);
    wt::press(&canvas, pt(350, 36));
    EXPECT_EQ(models, order);
    EXPECT_EQ(v->zoomViewArray().at(1), secondView);
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), 1);
    EXPECT_EQ(v->zoomSelectedIndex(), 1);
    EXPECT_EQ(canvas.currentZoomModel(), b);
    EXPECT_EQ(canvas.currentZoomView(), secondView);
    wt::release(&canvas, pt(350, 36));
}

// Segments the clip paints itself (read from a file, not asked for as views
// yet) take a press as views do.
TEST_F(Gestures, APressOnAPaintedSegmentTakesIt)
{
    KFTrackMaterialView* v = add(0, 0, 10, 0);
    auto a = segment(1, 3); // 100 to 400 points
    auto b = segment(5, 2); // 500 to 700 points
    v->materialModel()->media()->setZoomModelArray({a, b});
    v->updateZoomView();
    ASSERT_FALSE(v->hasZoomViews());
    wt::press(&canvas, pt(550, 36));
    EXPECT_TRUE(canvas.isClickedOnZoomView());
    EXPECT_EQ(canvas.currentZoomModel(), b);
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), 1);
    wt::release(&canvas, pt(550, 36));
}

// Two segments overlapping on a clip: a press on the one
// behind draws it in front and makes it the one the next press, drag and
// delete take, while the media's list, which the file writes in order, keeps
// its order: the press is no edit.
TEST_F(Gestures, APressOnAnOverlappedSegmentBringsItForwardWithoutReorderingTheSavedList)
{
    KFTrackMaterialView* v = add(0, 0, 10, 0);
    auto a = segment(1, 3);  // 100 to 400 points
    auto b = segment(3, 3);  // 300 to 600 points, drawn over a
    v->addZoomModelToTrackView(a);
    v->addZoomModelToTrackView(b);
    KFTrackZoomView* aView = v->zoomViewArray().at(0);
    KFTrackZoomView* bView = v->zoomViewArray().at(1);
    ASSERT_EQ(v->zoomViewsFrontToBack().first(), bView);
    const auto& models = v->materialModel()->media()->zoomModelArray();
    const QList<VEZoomModelPtr> order{a, b};
    ASSERT_EQ(models, order);

    wt::click(&canvas, pt(150, 36));  // a, where it lies alone
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(models, order) << "the press reorders nothing a save writes";
    EXPECT_EQ(v->zoomViewArray(), (QList<KFTrackZoomView*>{aView, bView}));
    EXPECT_EQ(v->zoomViewsFrontToBack().first(), aView) << "drawn in front";
    EXPECT_EQ(v->materialModel()->media()->selectedZoom(), 0);
    EXPECT_EQ(canvas.currentZoomModel(), a);
    EXPECT_EQ(canvas.currentZoomView(), aView);
    EXPECT_TRUE(undoArray().isEmpty());

    // Where they overlap, the one in front takes the drag; its undo record
    // finds it again.
    drag(QPointF(350, 36), {QPointF(400, 36), QPointF(450, 36)});
    EXPECT_NEAR(a->startTime(), 2, 1e-9);
    EXPECT_NEAR(b->startTime(), 3, 1e-9);
    EXPECT_EQ(models, order);
    ASSERT_EQ(undoArray().size(), 1);
    auto* r = dynamic_cast<KFUndoChangeZoomModel*>(undoArray().last().get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->zoomIndex, 0);
    KFTrackUndoManager::sharedManager().undoWithFinishBlock(
        [this](bool, bool, const KFTrackUndoModelPtr& u) { canvas.undoActionWithModel(u); });
    EXPECT_NEAR(a->startTime(), 1, 1e-9);
    EXPECT_NEAR(b->startTime(), 3, 1e-9);
    QTest::qWait(QApplication::doubleClickInterval() + 50);

    // A press on b (in front again) and a delete take b, not a.
    wt::click(&canvas, pt(550, 36));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ASSERT_EQ(canvas.currentZoomModel(), b);
    canvas.deleteSelectedMaterialView();
    ASSERT_EQ(models.size(), 1);
    EXPECT_EQ(models.first(), a);
}

// A picture (no filmstrip) with a segment over its last second, clicked, then
// the timeline zoomed out to half: the segment follows the scale at once, and a
// press where it lay before takes what is drawn there (the next clip or blank
// space), never a segment outside its clip.
TEST_F(Gestures, AfterAScaleChangeASegmentTakesPressesOnlyWhereItIsDrawn)
{
    struct Case {
        const char* what;
        bool nextClip;  // a clip right after the picture
    };
    for (const Case& c : {Case{"on the next clip", true}, Case{"on blank space", false}}) {
        SCOPED_TRACE(c.what);
        for (KFTrackMaterialView* v : canvas.allMaterialViews())
            delete v;
        canvas.materialViewDic().clear();
        canvas.setSecondWidth(100);
        KFTrackMaterialView* next = c.nextClip ? add(1, 3, 3, 0) : nullptr;
        KFTrackMaterialView* picture = add(1, 0, 3, 0);
        picture->addZoomModelToTrackView(segment(2, 1));
        ASSERT_FALSE(picture->drawsFilmstrip());
        const int y = int(picture->frame().center().y());
        wt::click(&canvas, pt(50, y));
        ASSERT_EQ(canvas.currentDragView(), picture);
        QTest::qWait(QApplication::doubleClickInterval() + 50);

        canvas.setSecondWidth(50);
        const QRectF drawn = picture->zoomViewArray().at(0)->frame();
        EXPECT_DOUBLE_EQ(drawn.x(), 100);
        EXPECT_DOUBLE_EQ(drawn.right(), 148);
        reports.zooms.clear();
        reports.clicks.clear();
        wt::click(&canvas, pt(250, y));  // where the segment lay at 100 px/s
        EXPECT_TRUE(reports.zooms.isEmpty());
        EXPECT_FALSE(canvas.isClickedOnZoomView());
        EXPECT_EQ(canvas.currentDragView(), next);
        EXPECT_EQ(picture->zoomSelectedIndex(), -1);
        QTest::qWait(QApplication::doubleClickInterval() + 50);

        wt::click(&canvas, pt(125, y));  // where it is drawn now
        ASSERT_EQ(reports.zooms.size(), 1);
        EXPECT_EQ(reports.zooms.at(0), picture);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
}

TEST_F(Gestures, WithTheZoomEditorOpenAPressFirstPutsTheSelectedSegmentIntoTheEngine)
{
    KFTrackMaterialView* v = engineClip(canvas, 1, 0, 10, 0, "A");
    ASSERT_NE(v->materialModel()->media()->hMedia(), nullptr);
    auto a = segment(1, 1);
    auto b = segment(5, 2);
    v->addZoomModelToTrackView(a);
    v->addZoomModelToTrackView(b);
    v->materialModel()->media()->setSelectedZoom(0);  // a, without an engine handle
    KFEditViewManager::sharedManager().setEditViewShowType(4);
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    drag(QPointF(600, 36), {QPointF(700, 36)});
    rdve::testing::setTraceEnabled(false);
    ASSERT_EQ(enginetest::argsOf("rdVEMediaAddZoom").size(), 1u);
    EXPECT_EQ(enginetest::argsOf("rdVEMediaAddZoom")[0][1], "1000000");
    EXPECT_NE(a->hZoom(), nullptr);
    EXPECT_NEAR(canvas.seekTime(), 5, 1e-9);
    // Dragging does nothing while an edit view is open.
    EXPECT_NEAR(b->startTime(), 5, 1e-9);
    EXPECT_TRUE(undoArray().isEmpty());
    // A second press with the handle now set updates instead.
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    v->materialModel()->media()->setSelectedZoom(0);
    wt::click(&canvas, pt(600, 36));
    rdve::testing::setTraceEnabled(false);
    EXPECT_EQ(enginetest::argsOf("rdVEMediaAddZoom").size(), 0u);
    EXPECT_EQ(enginetest::argsOf("rdVEMediaUpdateZoom").size(), 1u);
}

// What the screen shows after a clip is dragged along a row is what a fresh
// paint of the canvas shows: no copy of the clip left where it passed.
TEST_F(Gestures, AClipDraggedAlongItsRowLeavesNoCopiesBehind)
{
    struct Case {
        uint64_t type;
        int row, y;
    };
    for (const Case c : {Case{12, 5, kMusicY + 10}, Case{5, 1, kPipY + 10}}) {
        SCOPED_TRACE(c.row);
        KFTrackMaterialView* v = add(c.type, 1, 1, c.row);
        flushPaints();
        QTest::qWait(50);
        wt::press(&canvas, pt(150, c.y));
        for (int x = 170; x <= 450; x += 20) {
            wt::moveTo(&canvas, pt(x, c.y));
            flushPaints();
        }
        wt::release(&canvas, pt(450, c.y));
        flushPaints();
        QTest::qWait(50);
        const QImage shown = canvas.screen()->grabWindow(canvas.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size());
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differ += shown.pixel(x, y) != fresh.pixel(x, y);
        if (const QString p = shotPath(QStringLiteral("drag-row-%1.png").arg(c.row)); !p.isEmpty())
shown.save(p);
        EXPECT_EQ(differ, 0);
        delete v;
        canvas.materialViewDic().clear();
    }
}
