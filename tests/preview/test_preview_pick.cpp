// Selecting, moving and scaling clips on the timeline picture with real
// presses and drags: which clip a press selects, what a drag sends to the
// engine and reports, and the step the release hands to the timeline.
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackMaterialView.h"
#include "RegionsFixture.h"

#include <cmath>

namespace {

struct Seen {
    QObject owner;
    QList<Notification> got;
    explicit Seen(std::initializer_list<const char*> names)
    {
        for (const char* n : names)
            NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(n),
                                                            [this](const Notification& x) { got << x; });
    }
    QList<Notification> named(const char* name) const
    {
        QList<Notification> out;
        for (const Notification& n : got)
            if (n.name == QLatin1String(name))
                out << n;
        return out;
    }
};

class Pick : public Regions {
public:
    std::vector<std::unique_ptr<KFTrackMaterialView>> views;
    KFMaterialViewDic rows;
    QString video;

    void SetUp() override
    {
        Regions::SetUp();
        video = rwtest::makeTestVideo(1.0, 160, 90);
        canvas->setMaterialViewDicReader([this] { return rows; });
    }
    void TearDown() override
    {
        canvas->setMaterialViewDicReader({});
        views.clear();  // the canvas forgets a selected clip view that goes
    }
    // A clip on row `row` from `origin` with in and out points, placed at `show`.
    KFTrackMaterialView* clip(const char* row, SLIDE_RECT show, double origin = 0, double in = 0, double out = 4,
                              double speed = 1)
    {
        auto m = timelineClip(video, {160, 90});
        m->setMediaOriginTime(origin);
        m->setMediaLeftTime(in);
        m->setMediaRightTime(out);
        m->media()->setVideoSpeed(speed);
        m->media()->setShowRect(show);
        auto v = std::make_unique<KFTrackMaterialView>();
        v->setMaterialModel(m);
        rows[QString::fromLatin1(row)].append(v.get());
        views.push_back(std::move(v));
        return views.back().get();
    }
    void seek(double s) { VEMediaManager::shareVirualVideo().setSeekTime(s); }
    // A press, a drag in two steps and a release, at points of the picture.
    void drag(QPoint from, QPoint to)
    {
        wt::press(picture(), from);
        wt::moveTo(picture(), from + (to - from) / 2);
        wt::moveTo(picture(), to);
        wt::release(picture(), to);
    }
    QWidget* picture() const { return canvas->trackVideoView(); }
};

::testing::AssertionResult closeTo(const QRectF& a, const QRectF& b)
{
    if (std::abs(a.x() - b.x()) < 1e-3 && std::abs(a.y() - b.y()) < 1e-3 && std::abs(a.width() - b.width()) < 1e-3 &&
        std::abs(a.height() - b.height()) < 1e-3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.x() << "," << a.y() << " " << a.width() << "x" << a.height();
}

QPoint pt(double x, double y)
{
    return QPoint(int(std::lround(x)), int(std::lround(y)));
}

} // namespace

TEST_F(Pick, PressSelectsTheClipPlayingOnTopUnderThePointer)
{
    struct Case {
        const char* name;
        std::function<KFTrackMaterialView*(Pick&)> build;  // returns the clip that must be hit (or null)
        double seek;
        QPoint press;
    };
    const SLIDE_RECT half{0.25f, 0.25f, 0.75f, 0.75f};  // (160, 90) to (480, 270) on 640 x 360
    const Case cases[] = {
        {"row 2 over the main track", [&](Pick& t) { t.clip("0", half); return t.clip("2", half); }, 1.0, pt(320, 180)},
        {"row 10 before row 9", [&](Pick& t) { t.clip("9", half); return t.clip("10", half); }, 1.0, pt(320, 180)},
        {"3 pt outside hits", [&](Pick& t) { return t.clip("0", half); }, 1.0, pt(157, 180)},
        {"5 pt outside misses", [&](Pick& t) { t.clip("0", half); return nullptr; }, 1.0, pt(155, 180)},
        {"start of a clip at 5 s", [&](Pick& t) { return t.clip("0", half, 5, 1, 4); }, 5.0, pt(320, 180)},
        {"7.9 s at speed 1", [&](Pick& t) { return t.clip("0", half, 5, 1, 4); }, 7.9, pt(320, 180)},
        {"8.0 s is past it", [&](Pick& t) { t.clip("0", half, 5, 1, 4); return nullptr; }, 8.0, pt(320, 180)},
        {"6.6 s at speed 2 is past it", [&](Pick& t) { t.clip("0", half, 5, 1, 4, 2); return nullptr; }, 6.6, pt(320, 180)},
        {"a clip not playing is passed over", [&](Pick& t) { t.clip("3", half, 6, 0, 1); return t.clip("0", half); }, 1.0,
         pt(320, 180)},
        // A clip whose end in seconds lies a hair past the next one's start: the
        // engine, in whole microseconds, already shows the next one there.
        {"the next clip of a row at the instant the first ends",
         [&](Pick& t) { t.clip("1", half, 0.137, 0, 5); return t.clip("1", half, 5.137, 0, 1); }, 5.137, pt(320, 180)},
        {"the first clip of a row up to its last microsecond",
         [&](Pick& t) { t.clip("1", half, 5.137, 0, 1); return t.clip("1", half, 0.137, 0, 5); }, 5.136999,
         pt(320, 180)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rows.clear();
        canvas->hiddenCropBox();
        canvas->setMaterialView(nullptr);
        canvas->setMedia(nullptr);
        KFTrackMaterialView* expected = c.build(*this);
        seek(c.seek);
        Seen seen({"VideoClickOnMediaNotification"});
        wt::press(picture(), c.press);
        wt::release(picture(), c.press);
        const auto clicks = seen.named("VideoClickOnMediaNotification");
        if (!expected) {
            EXPECT_TRUE(clicks.isEmpty());
            EXPECT_FALSE(canvas->cropBoxVisible());
            continue;
        }
        ASSERT_EQ(clicks.size(), 1);
        EXPECT_EQ(clicks[0].userInfo.value(QStringLiteral("materialView")).value<QObject*>(), expected);
        EXPECT_EQ(canvas->materialView(), expected);
        EXPECT_EQ(canvas->media(), expected->materialModel()->media());
        EXPECT_TRUE(canvas->cropBoxVisible());
        EXPECT_TRUE(closeTo(canvas->cropBoxView()->clipRect(), QRectF(160, 90, 320, 180)));
    }
}

// A press picks what the picture shows under the pointer: a picture-in-picture
// clip only where its picture is drawn (fitted into its box, as the engine
// fits it), and a title, which the engine draws over every clip, before a
// clip of a higher row.
TEST_F(Pick, PressPicksWhatThePictureShowsThere)
{
    KFTrackMaterialView* main = clip("0", {0, 0, 1, 1});
    // A 16:9 picture in a box of 320 x 360 points: drawn from y 90 to 270.
    KFTrackMaterialView* tall = clip("1", {0.25f, 0, 0.75f, 1});
    tall->materialModel()->setMaterialType(KFMaterialTypePIPVideo);
    seek(1.0);
    const struct {
        QPoint press;
        KFTrackMaterialView* hit;
    } presses[] = {{pt(320, 180), tall}, {pt(320, 30), main}, {pt(320, 330), main}, {pt(320, 88), tall}};
    for (const auto& c : presses) {
        SCOPED_TRACE(c.press.y());
        wt::click(picture(), c.press);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_EQ(canvas->materialView(), c.hit);
    }
    // Turned a quarter, the picture stands 9:16 in its box: drawn from x 218.75 to 421.25.
    tall->materialModel()->media()->setVideoRotate(90);
    wt::click(picture(), pt(200, 180));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(canvas->materialView(), main);
    wt::click(picture(), pt(240, 30));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    EXPECT_EQ(canvas->materialView(), tall);

    // A title on the main track, under the picture-in-picture clip's row.
    KFTrackMaterialView* title = clip("0", {0, 0, 0.1f, 0.1f}, 0.5, 0, 2);
    const KFTrackMaterialModelPtr m = title->materialModel();
    m->setMaterialType(KFMaterialTypeText);
    m->media()->setHMedia(nullptr);
    auto layer = std::make_shared<KFSubtitleTextModel>();
    layer->rtShow = SLIDE_RECT{0.3f, 0.4f, 0.7f, 0.6f};
    m->setSubtitleArray({layer});
    wt::click(picture(), pt(320, 180));
    EXPECT_EQ(canvas->materialView(), title);
}

TEST_F(Pick, DoubleClicksEditViewsAndTheBoxGrabZone)
{
    // A double click asks for the clip panel and hides the box.
    KFTrackMaterialView* main = clip("0", {0, 0, 1, 1});
    seek(1.0);
    Seen seen({"VideoClickOnMediaNotification", "VideoDoubleClickOnMediaNotification"});
    QTest::mouseDClick(picture()->window()->windowHandle(), Qt::LeftButton, {}, wt::inWindow(picture(), pt(320, 180)));
    QApplication::processEvents();
    ASSERT_EQ(seen.named("VideoDoubleClickOnMediaNotification").size(), 1);
    EXPECT_EQ(seen.named("VideoDoubleClickOnMediaNotification")[0].userInfo.value(QStringLiteral("materialView")).value<QObject*>(), main);
    EXPECT_FALSE(canvas->cropBoxVisible());

    // With an edit view open a press only hides the box.
    wt::click(picture(), pt(320, 180));
    ASSERT_TRUE(canvas->cropBoxVisible());
    seen.got.clear();
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeEdit);
    wt::click(picture(), pt(320, 180));
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    EXPECT_TRUE(seen.got.isEmpty());
    EXPECT_FALSE(canvas->cropBoxVisible());

    // A small clip over the full-frame one is selected. A press 8 pt outside its corner
    // (out of the clip's reach, in its box's grip's) is its box's: the small clip stays
    // selected and a drag resizes it from that corner, the full-frame clip untouched (the
    // press picked the full-frame clip and moved it). So is a press 6 pt above its top
    // side, away from the grips: a drag moves it. Further out, the full-frame clip is
    // picked. The pointer tells each beforehand.
    KFTrackMaterialView* small = clip("1", {0.25f, 0.25f, 0.5f, 0.5f});
    wt::click(picture(), pt(240, 135));
    ASSERT_EQ(canvas->materialView(), small);
    const struct {
        QPoint over;
        Qt::CursorShape shape;
    } hovers[] = {{pt(152, 82), Qt::SizeFDiagCursor}, {pt(200, 84), Qt::SizeAllCursor},
                  {pt(240, 135), Qt::SizeAllCursor},  {pt(320, 135), Qt::SizeHorCursor},
                  {pt(240, 184), Qt::SizeVerCursor},  {pt(100, 30), Qt::ArrowCursor}};
    for (const auto& h : hovers) {
        wt::moveTo(picture(), h.over);
        EXPECT_EQ(canvas->cropBoxView()->cursor().shape(), h.shape) << h.over.x() << "," << h.over.y();
    }
    wt::press(picture(), pt(152, 82));
    EXPECT_EQ(canvas->materialView(), small);
    EXPECT_EQ(canvas->cropBoxView()->touchPositon(), CropBoxTouchTopLeft);
    wt::moveTo(picture(), pt(168, 82));
    wt::release(picture(), pt(168, 82));
    EXPECT_TRUE(near(main->materialModel()->media()->showRect(), SLIDE_RECT{0, 0, 1, 1}));
    EXPECT_TRUE(near(small->materialModel()->media()->showRect(), SLIDE_RECT{176.f / 640, 99.f / 360, 0.5f, 0.5f}));
    QTest::qWait(QApplication::doubleClickInterval() + 50);

    small->materialModel()->media()->setShowRect(SLIDE_RECT{0.25f, 0.25f, 0.5f, 0.5f});
    wt::click(picture(), pt(240, 135));
    ASSERT_EQ(canvas->materialView(), small);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    wt::press(picture(), pt(200, 84));
    EXPECT_EQ(canvas->materialView(), small);
    EXPECT_EQ(canvas->cropBoxView()->touchPositon(), CropBoxTouchInside);
    wt::moveTo(picture(), pt(210, 84));
    wt::release(picture(), pt(210, 84));
    EXPECT_TRUE(near(main->materialModel()->media()->showRect(), SLIDE_RECT{0, 0, 1, 1}));
    EXPECT_TRUE(near(small->materialModel()->media()->showRect(), SLIDE_RECT{170.f / 640, 0.25f, 330.f / 640, 0.5f}));
    QTest::qWait(QApplication::doubleClickInterval() + 50);

    wt::click(picture(), pt(200, 70));
    EXPECT_EQ(canvas->materialView(), main);
}

TEST_F(Pick, DragsSendTheBoxAndTheReleaseHandsTheStepOver)
{
    KFTrackMaterialView* v = clip("0", {0.25f, 0.25f, 0.75f, 0.75f});
    const VEMediaPtr media = v->materialModel()->media();
    seek(1.0);
    wt::click(picture(), pt(320, 180));
    ASSERT_EQ(canvas->media(), media);
    Seen seen({"cropboxLocationNoti", "VideoCropBoxMouseUpNotification"});
    Trace trace;
    // A move up and left past the picture's corner: fractions below 0 go as they are.
    wt::press(picture(), pt(320, 180));
    const QPoint steps[] = {pt(300, 160), pt(250, 120), pt(150, 50)};
    for (const QPoint& p : steps)
        wt::moveTo(picture(), p);
    wt::release(picture(), pt(150, 50));
    const auto sent = callsOn("rdVESetMediaShowRect", media->hMedia());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(near(rectOf(sent[0][1]), SLIDE_RECT{140.f / 640, 70.f / 360, 460.f / 640, 250.f / 360}));
    const SLIDE_RECT last{-10.f / 640, -40.f / 360, 310.f / 640, 140.f / 360};
    EXPECT_TRUE(near(rectOf(sent[2][1]), last));
    EXPECT_TRUE(near(media->showRect(), last));
    const auto reports = seen.named("cropboxLocationNoti");
    ASSERT_EQ(reports.size(), 3);
    const QVariantMap report = reports.last().userInfo.value(kNotificationObjectKey).toMap();
    EXPECT_EQ(report.value(QStringLiteral("x")).toString(), QStringLiteral("-10"));
    EXPECT_EQ(report.value(QStringLiteral("y")).toString(), QStringLiteral("-40"));
    EXPECT_NEAR(report.value(QStringLiteral("scale")).toDouble(), 0.5, 1e-6);
    EXPECT_FLOAT_EQ(media->scale(), 0.5f);
    const auto up = seen.named("VideoCropBoxMouseUpNotification");
    ASSERT_EQ(up.size(), 1);
    EXPECT_TRUE(near(up[0].userInfo.value(QStringLiteral("rtShow")).value<SLIDE_RECT>(), last));
    EXPECT_TRUE(near(up[0].userInfo.value(QStringLiteral("originRtShow")).value<SLIDE_RECT>(),
                     SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}));
    EXPECT_EQ(kfnote::value<VEMediaPtr>(up[0].userInfo, QStringLiteral("media")), media);

    // A clip without a size (an unreadable file) keeps its scale: no NaN to store.
    media->setMediaSize(QSizeF(0, 0));
    media->setScale(1.0f);
    wt::press(picture(), pt(150, 50));
    wt::moveTo(picture(), pt(170, 60));
    wt::release(picture(), pt(170, 60));
    EXPECT_FLOAT_EQ(media->scale(), 1.0f);
    EXPECT_TRUE(std::isfinite(seen.named("cropboxLocationNoti").last().userInfo.value(kNotificationObjectKey).toMap()
                                  .value(QStringLiteral("scale")).toDouble()));

    // The box follows a show rectangle an undo restored, with no engine call.
    media->setShowRect(SLIDE_RECT{0, 0, 0.5f, 0.5f});
    rdve::testing::clearTrace();
    post("EditVideoChangeRtShowNotification", {{kNotificationObjectKey, QVariant::fromValue(media)}});
    EXPECT_TRUE(closeTo(canvas->cropBoxView()->clipRect(), QRectF(0, 0, 320, 180)));
    EXPECT_TRUE(enginetest::argsOf("rdVESetMediaShowRect").empty());

    // A press whose pointer wiggles a few points and comes back is a click:
    // the clip stays exactly where it was, and there is no step to undo.
    media->setMediaSize(QSizeF(160, 90));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const int ups = seen.named("VideoCropBoxMouseUpNotification").size();
    for (const QPoint wiggle : {QPoint(2, 0), QPoint(0, -2), QPoint(3, 3)}) {
        SCOPED_TRACE(wiggle.x() * 10 + wiggle.y());
        wt::press(picture(), pt(160, 90));
        wt::moveTo(picture(), pt(160, 90) + wiggle);
        wt::moveTo(picture(), pt(160, 90));
        wt::release(picture(), pt(160, 90));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        EXPECT_TRUE(near(media->showRect(), SLIDE_RECT{0, 0, 0.5f, 0.5f}, 0));
        EXPECT_TRUE(closeTo(canvas->cropBoxView()->clipRect(), QRectF(0, 0, 320, 180)));
    }
    EXPECT_TRUE(enginetest::argsOf("rdVESetMediaShowRect").empty());
    EXPECT_EQ(seen.named("VideoCropBoxMouseUpNotification").size(), ups);
}

// On a picture whose width is no whole number of points (the box's widget is
// rounded to whole points), a clip moved by its box keeps its size, and the
// scale it reports is the one its show rectangle gives back when the file is read.
TEST_F(Pick, AMoveOnAPictureOfFractionalWidthKeepsTheClipsSize)
{
    hub->setGeometry(0, 0, 660 + 36, 361 + 118);
    QApplication::processEvents();
    const double W = canvas->trackVideoView()->frameF().width();
    ASSERT_GT(std::abs(W - std::round(W)), 0.1);
    KFTrackMaterialView* v = clip("0", {0.25f, 0.25f, 0.75f, 0.75f});
    const VEMediaPtr media = v->materialModel()->media();
    seek(1.0);
    const QPoint centre = canvas->pointsOf(media->showRect()).center().toPoint();
    wt::click(picture(), centre);
    ASSERT_EQ(canvas->media(), media);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    drag(centre, centre + QPoint(-40, 20));
    const SLIDE_RECT r = media->showRect();
    EXPECT_NEAR(r.right - r.left, 0.5, 1e-6);
    EXPECT_NEAR(r.bottom - r.top, 0.5, 1e-6);
    EXPECT_NEAR(media->scale(), std::max(r.right - r.left, r.bottom - r.top), 1e-6);
    EXPECT_TRUE(closeTo(canvas->cropBoxView()->clipRect(), canvas->pointsOf(r)));
}

// A template of several layers (a panel, texts, pictures) is one thing on the
// picture: a press on any of its layers shows the box around them all, and a
// drag inside it moves or scales every layer with it, as one undo step.
TEST_F(Pick, TemplateMovesAndScalesAsAWholeAndEachDragIsOneUndoStep)
{
    KFTrackMaterialView* v = clip("0", {0, 0, 0.1f, 0.1f});
    const KFTrackMaterialModelPtr m = v->materialModel();
    m->media()->setHMedia(nullptr);  // a template: only its layers can be hit
    auto under = std::make_shared<KFSubtitleTextModel>();
    under->rtShow = SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f};  // (160, 90) to (480, 270)
    under->fontSize = 20;
    auto over = std::make_shared<KFSubtitleTextModel>();
    over->rtShow = SLIDE_RECT{0.4f, 0.4f, 0.6f, 0.6f};
    auto turned = std::make_shared<KFSubtitleTextModel>();
    // 80 x 40 points at (280, 10), turned a quarter: a 40 x 80 box from (300, -10).
    turned->rtShow = SLIDE_RECT{280.f / 640, 10.f / 360, 360.f / 640, 50.f / 360};
    turned->angle = 90;
    turned->aspectRatio = 2;
    turned->heightPercentage = 0.5;
    turned->fontSize = 30;
    m->setSubtitleArray({under, over, turned});
    const KFTrackMaterialModel::SubtitleList entry = KFTextCaptionBuilder::snapshotLayers(m->subtitleArray());
    seek(1.0);
    Seen seen({"VideoClickOnMediaNotification", "VideoCropBoxMouseUpNotification",
               "SubtitleLayersChangedNotification"});
    wt::click(picture(), pt(320, 180));
    EXPECT_EQ(m->selectedSubtitle(), 1);  // the layer hit, from the last
    const QRectF whole(160, -10, 320, 280);
    EXPECT_TRUE(closeTo(canvas->cropBoxView()->clipRect(), whole));
    EXPECT_EQ(canvas->media(), nullptr);
    QTest::qWait(QApplication::doubleClickInterval() + 50);

    // A drag inside the box, 10 points right and down: every layer moves with it.
    CropBoxView* b = canvas->cropBoxView();
    const QPoint inside = pt(200, 240);  // on the panel alone
    ASSERT_EQ(picture()->window()->childAt(wt::inWindow(picture(), inside)), b);
    drag(inside, inside + QPoint(10, 10));
    const float dx = 10.f / 640, dy = 10.f / 360;
    for (qsizetype i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SLIDE_RECT r = entry[i]->rtShow;
        EXPECT_TRUE(near(m->subtitleArray()[i]->rtShow, SLIDE_RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy},
                         1e-4));
    }
    EXPECT_EQ(turned->fontSize, 30);
    EXPECT_EQ(under->fontSize, 20);
    EXPECT_TRUE(closeTo(b->clipRect(), whole.translated(10, 10)));
    EXPECT_TRUE(seen.named("VideoCropBoxMouseUpNotification").isEmpty());
    const auto layersOf = [](const Notification& n, const char* key) {
        return kfnote::value<KFTrackMaterialModel::SubtitleList>(n.userInfo, QString::fromLatin1(key));
    };
    auto steps = seen.named("SubtitleLayersChangedNotification");
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(kfnote::value<KFTrackMaterialModelPtr>(steps[0].userInfo, QStringLiteral("materialModel")), m);
    ASSERT_EQ(layersOf(steps[0], "originSubtitleArray").size(), 3);
    ASSERT_EQ(layersOf(steps[0], "subtitleArray").size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(layersOf(steps[0], "originSubtitleArray")[i]->rtShow, entry[i]->rtShow, 1e-6)) << i;
        EXPECT_TRUE(near(layersOf(steps[0], "subtitleArray")[i]->rtShow, m->subtitleArray()[i]->rtShow, 1e-6)) << i;
    }

    // The bottom-right grip pulled 32 points right: the box keeps its aspect
    // and every layer scales with it from the box's corner, sizes too.
    const QRectF moved = b->clipRect();
    const SLIDE_RECT panelBefore = under->rtShow;
    drag(pt(moved.right() - 1, moved.bottom() - 1), pt(moved.right() + 31, moved.bottom() - 1));
    const double k = b->clipRect().width() / moved.width();
    EXPECT_NEAR(k, 1.1, 1e-3);
    EXPECT_NEAR(b->clipRect().height() / moved.height(), k, 1e-3);
    EXPECT_NEAR(turned->fontSize, 30 * k, 1e-2);
    EXPECT_NEAR(under->fontSize, 20 * k, 1e-2);
    EXPECT_NEAR((under->rtShow.right - under->rtShow.left) * 640, (panelBefore.right - panelBefore.left) * 640 * k, 0.05);
    EXPECT_NEAR(under->rtShow.left * 640, moved.x() + (panelBefore.left * 640 - moved.x()) * k, 0.05);
    EXPECT_EQ(seen.named("SubtitleLayersChangedNotification").size(), 2);

    // An undo of the resize puts the moved layers back: the box follows them all.
    KFTrackMaterialModel::SubtitleList back;
    for (const KFSubtitleBaseModelPtr& l : layersOf(steps[0], "subtitleArray"))
        back.append(l->clone());
    m->setSubtitleArray(back);
    post("EditTextChangeRtShowNotification", {{QStringLiteral("materialModel"), QVariant::fromValue(m)}});
    EXPECT_TRUE(closeTo(b->clipRect(), moved));
}

// A single turned layer: its box bounds the turn, a move keeps its size, a
// resize grows it; a press that moves nothing is no step.
TEST_F(Pick, ATurnedLayerMovesAboutItsCentreAndEachMoveOrResizeIsOneUndoStep)
{
    KFTrackMaterialView* v = clip("0", {0, 0, 0.1f, 0.1f});
    const KFTrackMaterialModelPtr m = v->materialModel();
    m->media()->setHMedia(nullptr);
    auto turned = std::make_shared<KFSubtitleTextModel>();
    turned->rtShow = SLIDE_RECT{280.f / 640, 10.f / 360, 360.f / 640, 50.f / 360};
    turned->angle = 90;
    turned->aspectRatio = 2;
    turned->heightPercentage = 0.5;
    turned->fontSize = 30;
    m->setSubtitleArray({turned});
    seek(1.0);
    Seen seen({"SubtitleLayersChangedNotification"});
    wt::click(picture(), pt(320, 30));
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    ASSERT_EQ(m->selectedSubtitle(), 0);
    CropBoxView* b = canvas->cropBoxView();
    const QRectF box = b->clipRect();
    EXPECT_NEAR(box.width(), 40, 1e-4);
    EXPECT_NEAR(box.height(), 80, 1e-4);
    const QPoint centre = pt(box.center().x(), box.center().y());
    drag(centre, centre + QPoint(10, 10));
    // The layer's own rectangle: 80 x 40 about the moved box's centre (330, 40).
    EXPECT_TRUE(near(turned->rtShow, SLIDE_RECT{290.f / 640, 20.f / 360, 370.f / 640, 60.f / 360}, 1e-4));
    EXPECT_EQ(turned->fontSize, 30);
    const QRectF moved = b->clipRect();
    EXPECT_TRUE(closeTo(moved, QRectF(310, 0, 40, 80)));
    // The bottom-right grip pulled 20 points right: the box keeps its aspect, 60 x 120.
    drag(pt(moved.right() - 1, moved.bottom() - 1), pt(moved.right() + 19, moved.bottom() - 1));
    EXPECT_NEAR(turned->fontSize, 45, 1e-3);
    drag(centre + QPoint(10, 30), centre + QPoint(10, 30));
    EXPECT_EQ(seen.named("SubtitleLayersChangedNotification").size(), 2);
}

TEST_F(Pick, ALayerSelectedOnTheTimelineIsResizedByAGripAsOneUndoStep)
{
    KFTrackMaterialView* v = clip("0", {0, 0, 0.1f, 0.1f});
    const KFTrackMaterialModelPtr m = v->materialModel();
    m->media()->setHMedia(nullptr);  // a template: its media has no picture of its own
    auto title = std::make_shared<KFSubtitleTextModel>();
    title->rtShow = SLIDE_RECT{0.25f, 0.25f, 0.5f, 0.5f};  // (160, 90) to (320, 180)
    m->setSubtitleArray({title});
    m->setSelectedSubtitle(0);
    seek(1.0);
    // The timeline selects the template: the box lies over its selected layer.
    post("TrackMaterialShowCropBox", {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(v)},
                                      {QStringLiteral("trackSeekTime"), 1.0},
                                      {QStringLiteral("trackTotalTime"), 10.0}});
    ASSERT_TRUE(canvas->cropBoxVisible());
    ASSERT_TRUE(closeTo(canvas->cropBoxView()->clipRect(), QRectF(160, 90, 160, 90)));
    Seen seen({"VideoCropBoxMouseUpNotification", "SubtitleLayersChangedNotification"});
    // The bottom-right grip taken 8 points outside the layer (beyond its reach
    // for a pick) and pulled 32 points right: the layer grows to 192 x 108.
    drag(pt(328, 188), pt(360, 188));
    EXPECT_TRUE(near(title->rtShow, SLIDE_RECT{0.25f, 0.25f, 352.f / 640, 198.f / 360}, 1e-4));
    EXPECT_TRUE(seen.named("VideoCropBoxMouseUpNotification").isEmpty());
    EXPECT_EQ(seen.named("SubtitleLayersChangedNotification").size(), 1);
}

// A turned layer picked on the picture shows its outline turned as the layer
// lies (as the text panel shows it), not the upright box around it.
TEST_F(Pick, ATurnedLayerShowsATurnedOutline)
{
    KFTrackMaterialView* v = clip("0", {0, 0, 0.1f, 0.1f});
    const KFTrackMaterialModelPtr m = v->materialModel();
    m->media()->setHMedia(nullptr);
    auto layer = std::make_shared<KFSubtitleTextModel>();
    // 160 x 40 points about the centre (320, 180).
    layer->rtShow = SLIDE_RECT{240.f / 640, 160.f / 360, 400.f / 640, 200.f / 360};
    layer->aspectRatio = 4;
    m->setSubtitleArray({layer});
    seek(1.0);
    CropBoxView* b = canvas->cropBoxView();
    auto whiteAlong = [&](QPointF from, QPointF to) {
        const QImage shot = b->grab().toImage();
        int n = 0;
        for (int i = 0; i <= 40; ++i) {
            const QPointF p = from + (to - from) * (i / 40.0);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const QPoint q = pt(p.x(), p.y()) + QPoint(dx, dy);
                    if (shot.rect().contains(q) && QColor(shot.pixel(q)).lightness() > 200)
                        ++n;
                }
        }
        return n;
    };
    for (const double angle : {0.0, 45.0}) {
        SCOPED_TRACE(angle);
        layer->angle = angle;
        wt::click(picture(), pt(320, 180));
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        ASSERT_TRUE(canvas->cropBoxVisible());
        const QRectF box = b->clipRect();
        // The upright box's top edge between its grips.
        const int upright = whiteAlong(QPointF(box.x() + 0.6 * box.width(), box.y() + 1),
                                       QPointF(box.x() + 0.9 * box.width(), box.y() + 1));
        // The layer's lower long edge, turned with it about the centre.
        QTransform turn;
        turn.translate(320, 180);
        turn.rotate(angle);
        const int along = whiteAlong(turn.map(QPointF(-50, 19)), turn.map(QPointF(50, 19)));
        EXPECT_GT(along, 0);
        if (angle == 0)
            EXPECT_GT(upright, 0);
        else
            EXPECT_EQ(upright, 0);
    }
}
