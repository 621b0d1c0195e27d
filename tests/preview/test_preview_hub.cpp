// The preview-area hub: library files and clips alone in the item preview,
// the transport's mode, and when the selection box shows.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFButton.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialView.h"
#include "KFVideoSubtitleView.h"
#include "KFVideoMainView.h"
#include "NotificationCenter.h"
#include "PlaybackProbe.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "YZButton.h"
#include "regions/KFMosaicView.h"
#include "rdve_testing.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records engine calls for the length of a scope. The constructor empties the record, so where the
// object is declared decides which calls a test sees, and the destructor stops recording even when
// a failed ASSERT leaves the test early.
struct Trace {
    Trace()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    ~Trace() { rdve::testing::setTraceEnabled(false); }
    static int count(const std::string& fn) { return int(enginetest::argsOf(fn).size()); }
};

// The tests check the outcome on the line after the call, so they depend on the hub having handled
// the notification by the time this returns.
void post(const char* name, const QVariantMap& info = {})
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), nullptr, info);
}

// Gives each test a fresh hub on a 10 s timeline at time 0. The managers and the shared video are
// process-wide, so whatever an earlier test left in them has to be reset before the hub is built.
class Hub : public ::testing::Test {
protected:
    QWidget window;
    KFVideoMainView* hub = nullptr;
    void SetUp() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
        VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
        if (vv.hVirualVideo())
            rdVEVirtualVideoDestory(vv.hVirualVideo());
        // The handle has just been destroyed; leaving it in the shared video would let later code
        // use a dead composition.
        vv.setHVirualVideo(nullptr);
        vv.setDisplayRatio(0);
        vv.setGlobalVolume(1.0);
        window.resize(800, 600);
        hub = new KFVideoMainView(&window);
        hub->setGeometry(0, 0, 800, 600);
        ASSERT_TRUE(wt::showActive(window));
        // Creates the timeline composition that the reset above left out. The two posts that
        // follow need the hub to exist already, since they reach it only as notifications.
        hub->contentView()->createTrackVirualVideo();
        post("timelineSlider", {{QStringLiteral("trackTotalTime"), 10.0}});
        post("timelinePoint", {{QStringLiteral("trackSeekTime"), 0.0}});
    }
};

} // namespace

TEST(HubItemKinds, ExtensionsDecideTheKind)
{
    using K = KFVideoContentView::ItemKind;
    // Upper case counts the same as lower, and only the part after the last dot matters: "a.b.m"
    // is judged by "m" and gets no kind. A name without a dot is taken for a picture.
    const std::pair<const char*, K> cases[] = {
        {"/a/clip.MP4", K::Video}, {"/a/anim.webp", K::Video}, {"/a/track.m4", K::Audio},
        {"/a/song.mp3", K::Audio}, {"/a/photo.png", K::Picture}, {"/a/a.b.m", K::None},
        {"/a/README", K::Picture},
    };
    for (const auto& [path, kind] : cases)
        EXPECT_EQ(KFVideoContentView::itemKindOfPath(QString::fromLatin1(path)), kind) << path;
}

TEST_F(Hub, LibraryFileTakesTheItemPreviewAndBack)
{
    const QString video = rwtest::makeTestVideo(2.0, 160, 90);
    Trace trace;
    post("sourceAddToPreview", {{QStringLiteral("filePath"), video}});
    KFVideoContentView* canvas = hub->contentView();
    ASSERT_TRUE(canvas->previewVirualVideo());
    VE_COMPOSITION item = canvas->previewVirualVideo()->hVirualVideo();
    EXPECT_FALSE(hub->toolView()->isTrack());
    EXPECT_NEAR(hub->toolView()->totalTime(), 2.0, 0.05);
    EXPECT_EQ(hub->toolView()->previewPlayState(), KFPlayStateStopped);
    EXPECT_FALSE(canvas->showsTrackPicture());
    const auto seeks = enginetest::argsOf("rdVEPreviewSeek");
    ASSERT_FALSE(seeks.empty());
    // Engine times are in microseconds, so the item is first shown at 0.1 s and not at its very
    // start.
    EXPECT_EQ(seeks.back()[1], "100000");
    // The frame arrives some time after the seek, so it has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rdve::probe::shownFrameTime(item) >= 0; }, 5000));

    // The same file again does no engine work.
    rdve::testing::clearTrace();
    post("sourceAddToPreview", {{QStringLiteral("filePath"), video}});
    EXPECT_TRUE(enginetest::calls().empty());

    // "sourcePreview" plays it; a clip clicked on the timeline brings the timeline back, paused.
    post("sourcePreview");
    EXPECT_EQ(hub->toolView()->previewPlayState(), KFPlayStatePlaying);
    rdve::testing::clearTrace();
    post("TrackMaterialClicked", {{QStringLiteral("trackSeekTime"), 1.0}, {QStringLiteral("trackTotalTime"), 10.0}});
    EXPECT_TRUE(hub->toolView()->isTrack());
    EXPECT_EQ(hub->toolView()->trackPlayState(), KFPlayStatePaused);
    EXPECT_TRUE(canvas->showsTrackPicture());
    ASSERT_GE(Trace::count("rdVEPreviewStop"), 1);
    // The first stop must name the item's handle. Stopping the timeline's composition instead
    // would leave the library file playing behind it.
    EXPECT_EQ(enginetest::argsOf("rdVEPreviewStop")[0][0], rdve::testing::handleText(item));

    // Deleted from the bin: the item composition goes and the bar is blank.
    post("sourceAddToPreview", {{QStringLiteral("filePath"), rwtest::makeColorPicture(QStringLiteral("red"), 64, 36)}});
    // A still picture has no length of its own; the item preview gives it 5 s.
    EXPECT_DOUBLE_EQ(hub->toolView()->totalTime(), 5.0);
    post("sourceDeletePreview", {{QStringLiteral("filePath"), QString()}});
    EXPECT_EQ(canvas->previewVirualVideo(), nullptr);
    EXPECT_EQ(hub->toolView()->totalTime(), 0.0);
    EXPECT_TRUE(hub->currentPreviewPath().isEmpty());
}

TEST_F(Hub, ClipAloneStartsAtZeroWithItsOwnLength)
{
    const QString video = rwtest::makeTestVideo(2.0, 160, 90);
    // The clip starts at 20 s on the timeline and uses 10 s to 30 s of its source. At double speed
    // those 20 s take 10 s. The expected numbers follow from this model, not from the length of
    // the small test file.
    auto m = rwtest::trackItem(0, video, 20, 10, 30);
    m->media()->setVideoSpeed(2.0);
    m->media()->setBrightness(12);
    m->setWidth(160);
    m->setHeight(90);
    Trace trace;
    hub->tailorViewShowNotification(Notification{QStringLiteral("TailorViewShowNotification"), nullptr,
                                                 {{QStringLiteral("materialModel"), QVariant::fromValue(m)},
                                                  {QStringLiteral("seekTime"), 23.0}}});
    // The scene is first made with the 20 s of source and then shortened to the 10 s that remain
    // at double speed, while the cut stays in source time, 10 s to 30 s.
    EXPECT_EQ(enginetest::argsOf("rdVECreateScene").at(0), (std::vector<std::string>{"0", "20000000"}));
    EXPECT_EQ(enginetest::argsOf("rdVEUpdateSceneTimeline").at(0)[2], "10000000");
    EXPECT_EQ(enginetest::argsOf("rdVESetMediaTimeLine").at(0)[2], "10000000");
    const auto cut = enginetest::argsOf("rdVESetMediaCutTime").at(0);
    EXPECT_EQ(cut[1], "10000000");
    EXPECT_EQ(cut[2], "30000000");
    // Timeline time 23 less the clip's start at 20 gives 3 s into the item.
    EXPECT_EQ(enginetest::argsOf("rdVEPreviewSeek").back()[1], "3000000");
    EXPECT_EQ(Trace::count("rdVESetMediaBright"), 1);
    // Brightness was changed on the clip, contrast was not; an adjustment left at its default
    // causes no engine call.
    EXPECT_EQ(Trace::count("rdVESetMediaContrast"), 0);
    EXPECT_EQ(Trace::count("rdVESetMediaFactor"), 0);
    // The transport: 3 s of the clip's length on the timeline.
    EXPECT_FALSE(hub->toolView()->isTrack());
    EXPECT_NEAR(hub->toolView()->seekTime(), 3.0, 1e-6);
    EXPECT_NEAR(hub->toolView()->totalTime(), 10.0, 1e-6);
    // Leaving the editor goes back to the timeline at the editor's time.
    post("TailorCancelActionNotification", {{QStringLiteral("trackSeekTime"), 23.0}});
    EXPECT_TRUE(hub->toolView()->isTrack());
}

TEST_F(Hub, RegionAddedOrDeletedKeepsTheTransportWhereThePictureIs)
{
    // A 6 s clip at 22.6 s; the mosaic editor opened at 24.39 shows 1.79 of 6.00.
    const QString video = rwtest::makeTestVideo(6.0, 160, 90);
    auto m = rwtest::trackItem(0, video, 22.6, 0, 6);
    m->setWidth(160);
    m->setHeight(90);
    hub->mosaicViewShowNotification(Notification{QStringLiteral("MosaicViewShowNotification"), nullptr,
                                                 {{QStringLiteral("materialModel"), QVariant::fromValue(m)},
                                                  {QStringLiteral("seekTime"), 24.39}}});
    KFVideoToolView* bar = hub->toolView();
    ASSERT_FALSE(bar->isTrack());
    // 24.39 - 22.6 = 1.79. The tolerance leaves room for times that pass through a float, as the
    // editor's does.
    EXPECT_NEAR(bar->seekTime(), 1.79, 1e-4);
    EXPECT_NEAR(bar->totalTime(), 6.0, 1e-6);
    // The editor beside the preview, as the main window opens it.
    window.resize(1500, 600);
    // Lives on the stack although the window becomes its parent. It is destroyed at the end of the
    // test body, before the fixture's window, and so leaves the window's children before the
    // window would delete them.
    KFMosaicView editor(QRect(0, 0, 700, 500));
    editor.setSeekTime(24.39f);
    editor.setMaterialModel(m);
    editor.setParent(&window);
    editor.setGeometry(800, 0, 700, 500);
    editor.show();
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeMosaic);
    ASSERT_NEAR(bar->seekTime(), 1.79, 1e-4);

    // The transport stays where the picture is, whatever time the editor names
    // and however the playhead got there; Play goes on from that time.
    enum Move { None, Played };
    // A named time of 0 or more is posted straight to the hub; -1 clicks the editor's own buttons
    // instead, so that the editor supplies the time.
    struct Case {
        const char* where;
        Move move;
        double named;  // the timeline time the editor names (-1: the editor's own)
    };
    // The clip covers 22.6 to 28.6 on the timeline, so 20.0 lies before it and 31.0 after it.
    // Neither may pull the bar to an end of the clip.
    const Case cases[] = {
        {"played on, then paused", Played, -1},
        {"named before the clip", None, 20.0},
        {"named inside", None, 24.39},
        {"named after the clip", None, 31.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.move == Played) {
            wt::click(bar->playPauseButton());
            ASSERT_EQ(bar->previewPlayState(), KFPlayStatePlaying);
            // Playing well past the 1.79 of the opening makes a jump back to that time visible in
            // the checks below.
            ASSERT_TRUE(QTest::qWaitFor([&] { return bar->seekTime() > 2.6; }, 60000));
            wt::click(bar->playPauseButton());
            ASSERT_EQ(bar->previewPlayState(), KFPlayStatePaused);
        }
        // Read afresh in each case, because the earlier cases have moved the playhead. The bar
        // must be paused here: a running one would drift beyond the 1e-4 allowed.
        const double here = bar->seekTime();
        if (c.move == Played)
            ASSERT_GT(here, 2.6);
        if (c.named >= 0) {
            for (const char* name : {"MosaicAddActionNotification", "DeLogoAddActionNotification",
                                     "MosaicDeleteActionNotification"}) {
                post(name, {{QStringLiteral("trackMedia"), QVariant::fromValue(m->media())},
                            {QStringLiteral("trackSeekTime"), c.named}});
                EXPECT_FALSE(bar->isTrack()) << name;
                EXPECT_NEAR(bar->seekTime(), here, 1e-4) << name;
                EXPECT_NEAR(bar->totalTime(), 6.0, 1e-6) << name;
            }
            continue;
        }
        for (KFButton* b : {editor.addMosaicButton(), editor.addDeLogoButton(), editor.deleteButton()}) {
            wt::click(b);
            EXPECT_FALSE(bar->isTrack()) << b->title().toStdString();
            EXPECT_NEAR(bar->seekTime(), here, 1e-4) << b->title().toStdString();
            EXPECT_NEAR(bar->totalTime(), 6.0, 1e-6) << b->title().toStdString();
        }
        // Declared after the edits, so that only the seeks caused by pressing Play are recorded.
        // The last of them, turned from microseconds into seconds, must be the time the bar
        // showed.
        Trace trace;
        wt::click(bar->playPauseButton());
        const auto seeks = enginetest::argsOf("rdVEPreviewSeek");
        ASSERT_FALSE(seeks.empty());
        EXPECT_NEAR(std::stod(seeks.back()[1]) / 1e6, here, 1e-4);
        // Pauses again, so the next case finds a playhead that stands still.
        wt::click(bar->playPauseButton());
    }
    wt::click(editor.cancelButton());
    EXPECT_TRUE(bar->isTrack());
}

TEST_F(Hub, BoxShowsOnlyOverThePausedTimelineInsideTheClip)
{
    KFVideoContentView* canvas = hub->contentView();
    KFTrackMaterialView clip;
    // 4 s of source at double speed last 2 s on the timeline. The request at 12.5 therefore falls
    // outside, though it would be inside a span worked out without the speed.
    auto m = rwtest::trackItem(0, QStringLiteral("/none.mp4"), 10, 0, 4);
    m->media()->setVideoSpeed(2.0);  // on the timeline from 10 to 12 s
    clip.setMaterialModel(m);
    // Asks for the box at a given timeline time, always with the same clip and rectangle, so a
    // difference in the result comes from the time or from the hub's state.
    auto show = [&](double s) {
        post("TrackMaterialShowCropBox", {{QStringLiteral("trackSeekTime"), s},
                                          {QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clip)},
                                          {QStringLiteral("materialRectShow"),
                                           QVariant::fromValue(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f})}});
    };
    show(11.0);
    EXPECT_TRUE(canvas->cropBoxVisible());
    EXPECT_EQ(canvas->materialView(), &clip);
    show(12.5);  // past the clip's span on the timeline
    EXPECT_FALSE(canvas->cropBoxVisible());

    // While playing a show request changes nothing, not even the clip.
    show(11.0);
    const QString video = rwtest::makeTestVideo(2.0, 160, 90);
    KFTrackMaterialView other;
    hub->toolView()->setTrackPlayState(KFPlayStatePlaying);
    EXPECT_FALSE(canvas->cropBoxVisible());  // playing hides it
    // Names a different clip on purpose: if the request were handled while playing, the canvas
    // would now hold that one.
    post("TrackMaterialShowCropBox", {{QStringLiteral("trackSeekTime"), 11.0},
                                      {QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&other)}});
    EXPECT_EQ(canvas->materialView(), &clip);
    // Pausing inside the span shows it again (when the clip has a picture).
    hub->toolView()->setSeekTime(11.0);
    hub->toolView()->setTrackPlayState(KFPlayStatePaused);
    EXPECT_EQ(canvas->materialView(), &clip);

    // Length 0 hides it; full screen hides it and, without a clip, keeps it hidden.
    show(11.0);
    post("timelineSlider", {{QStringLiteral("trackTotalTime"), 0.0}});
    EXPECT_FALSE(canvas->cropBoxVisible());
    // Gives the timeline a length again, so that the full screen check below does not pass merely
    // because the length is 0.
    post("timelineSlider", {{QStringLiteral("trackTotalTime"), 20.0}});
    // Drops the clip before full screen is entered; leaving full screen then has nothing to show a
    // box for.
    post("TrackMaterialHiddenCropBox");
    hub->videoToolViewIsEnterFullScreen(hub->toolView(), true);
    hub->videoToolViewIsEnterFullScreen(hub->toolView(), false);
    EXPECT_FALSE(canvas->cropBoxVisible());

    // Over a library picture the box never shows.
    post("sourceAddToPreview", {{QStringLiteral("filePath"), video}});
    show(11.0);
    EXPECT_FALSE(canvas->cropBoxVisible());
}

TEST_F(Hub, VolumePopupShowsFromItsButtonAndSetsTheVolume)
{
    // isHidden tells whether the popup itself was hidden, whatever the state of its parents.
    EXPECT_TRUE(hub->volumeSlider()->isHidden());
    hub->toolView()->volumeBtnClicked();
    EXPECT_FALSE(hub->volumeSlider()->isHidden());
    EXPECT_EQ(hub->volumeSlider()->size(), QSize(14, 100));
    // QRect's bottom is the last row inside, one less than the edge, hence the + 1. The popup's
    // lower edge is at 600 - 95 = 505, and with its height of 100 it starts at 405.
    EXPECT_EQ(hub->volumeSlider()->geometry().bottom() + 1, 600 - 95);
    YZButton* button = hub->toolView()->volumeButton();
    // The button's centre is converted to the hub's coordinates, in which the popup is placed. The
    // 1 allows for whole-number rounding: a width of 14 has no middle pixel.
    EXPECT_NEAR(hub->volumeSlider()->geometry().center().x(), button->mapTo(hub, button->rect().center()).x(), 1);
    // The slider counts from 0 to 100 and the shared video from 0 to 1, so 50 becomes 0.5.
    hub->volumeSlider()->volumeBlock(50.0f);
    EXPECT_DOUBLE_EQ(VEMediaManager::shareVirualVideo().globalVolume(), 0.5);
    VEMediaManager::shareVirualVideo().setGlobalVolume(1.0);
}

// ---- captions of a text clip ---------------------------------------------------------------------

namespace {

// A text clip of 4 s with two text layers and one picture layer. The members and the model's list
// refer to the same layers, so what the hub changes through the model can be read from text1,
// text2 and picture.
struct TextClip {
    KFTrackMaterialView view;
    KFTrackMaterialModelPtr model;
    std::shared_ptr<KFSubtitleTextModel> text1 = std::make_shared<KFSubtitleTextModel>();
    std::shared_ptr<KFSubtitleTextModel> text2 = std::make_shared<KFSubtitleTextModel>();
    std::shared_ptr<KFSubtitleImageModel> picture = std::make_shared<KFSubtitleImageModel>();
    QString picturePath = rwtest::makeColorPicture(QStringLiteral("blue"), 32, 32);

    explicit TextClip(double motionTime)
    {
        model = rwtest::trackItem(7, QStringLiteral("/templates/title/config.json"), 0, 0, 4);
        int n = 0;
        for (const auto& t : {text1, text2}) {
            // The counter goes up here, and the lines after it rely on that: the first layer gets
            // top 0.1 and bottom 0.2, the second 0.2 and 0.3.
            t->textContent = QStringLiteral("Layer %1").arg(++n);
            t->rtShow = SLIDE_RECT{0.1f, 0.1f * float(n), 0.6f, 0.1f * float(n) + 0.1f};
            t->filePath = QStringLiteral("/old/text%1.png").arg(n);
        }
        picture->filePath = picturePath;
        picture->rtShow = SLIDE_RECT{0.7f, 0.7f, 0.9f, 0.9f};
        // The fraction is there to show that the engine gets whole degrees, cut off and not
        // rounded: 30.7 must arrive as 30.
        picture->angle = 30.7;
        for (KFSubtitleBaseModelPtr l : std::initializer_list<KFSubtitleBaseModelPtr>{text1, text2, picture}) {
            l->motionTime = motionTime;
            l->motion = 3;
            // A made-up handle that the tests only compare. If a demonstration stored its own
            // caption in the layer, this value would be gone.
            l->hCaption = reinterpret_cast<VE_CAPTION>(0x1234);  // the timeline's own caption
            model->subtitleArray().append(l);
        }
        view.setMaterialModel(model);
    }
};

// Takes the base pointer so that a text layer is converted before it goes into the QVariant. A
// QVariant keeps the exact type it was given, and a reader asking for the base pointer would not
// find one under the derived type.
QVariantMap layerInfo(const char* key, const KFSubtitleBaseModelPtr& layer)
{
    return {{QString::fromLatin1(key), QVariant::fromValue(layer)}};
}

} // namespace

TEST_F(Hub, CaptionDemonstrationPlaysEveryLayerThenReturns)
{
    KFVideoContentView* canvas = hub->contentView();
    // The captions last 0.7 s for a motion of 0.3 s, but exactly 1.2 s for one of 1.2 s. Both
    // lengths are run because a short motion is shown for longer than it takes.
    for (const auto& [motionTime, end] : {std::pair{0.3, "700000"}, std::pair{1.2, "1200000"}}) {
        TextClip clip(motionTime);
        post("ShowTextSetsNotification", {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clip.view)}});
        EXPECT_TRUE(canvas->subtitleView()->isVisible());
        EXPECT_EQ(canvas->materialView(), &clip.view);

        // Starts after the boxes are shown, so the record holds the demonstration's calls alone.
        Trace trace;
        post("SubtitleChangeMotionInEditNotification", layerInfo("subtitleModel", clip.text1));
        ASSERT_TRUE(canvas->previewVirualVideo());
        const std::string item = rdve::testing::handleText(canvas->previewVirualVideo()->hVirualVideo());
        const auto created = enginetest::argsOf("rdVECreateCaption");
        // The notification names one layer, yet all three get a caption. An ASSERT, since the
        // checks below make sense only for the full set.
        ASSERT_EQ(created.size(), 3u) << motionTime;
        for (const auto& c : created) {
            // The captions belong to the item composition; made in the timeline's, they would stay
            // in the user's project picture.
            EXPECT_EQ(c[0], item);
            EXPECT_EQ(c[2], "0");
            EXPECT_EQ(c[3], end);
        }
        for (const auto& t : enginetest::argsOf("rdVESetCaptionAnimationTime"))
            EXPECT_EQ(t[2], end);
        // Both texts rendered anew at the overlay's size; the picture keeps its file.
        for (const auto& t : {clip.text1, clip.text2}) {
            EXPECT_NE(t->filePath, QStringLiteral("/old/text1.png"));
            EXPECT_TRUE(QFileInfo::exists(t->filePath)) << t->filePath.toStdString();
        }
        EXPECT_EQ(clip.picture->filePath, clip.picturePath);
        // Layers are handled in list order and the picture is the last, so the final angle call is
        // the picture's.
        EXPECT_EQ(enginetest::argsOf("rdVESetCaptionAngle").back()[2], "30");
        // The end is awaited, then the item plays from its start.
        const auto names = enginetest::calls();
        // The search for the play call begins at the callback's position, which proves the order.
        // Were the callback set after the start, a short demonstration could end unnoticed and the
        // canvas would never return to the timeline.
        const auto callback = std::find(names.begin(), names.end(), "rdVESetPreviewPlayFinishCallback");
        ASSERT_NE(callback, names.end());
        ASSERT_NE(std::find(callback, names.end(), "rdVEPreview"), names.end());
        EXPECT_FALSE(canvas->subtitleView()->isVisible());
        EXPECT_FALSE(canvas->showsTrackPicture());

        // A second choice while it plays deletes the earlier captions and starts again.
        rdve::testing::clearTrace();
        post("SubtitleChangeMotionInEditNotification", layerInfo("subtitleModel", clip.text2));
        // Three deletions match the three captions of the first run, so a repeated choice does not
        // pile up captions in the item.
        EXPECT_EQ(Trace::count("rdVEDeleteCaption"), 3);
        EXPECT_EQ(Trace::count("rdVECreateCaption"), 3);
        EXPECT_EQ(Trace::count("rdVEPreview"), 1);

        // The end: the timeline picture and the boxes come back; the timeline's captions are untouched.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !canvas->isDemonstrating(); }, 30000));
        EXPECT_TRUE(canvas->showsTrackPicture());
        EXPECT_TRUE(canvas->subtitleView()->isVisible());
        EXPECT_EQ(canvas->previewVirualVideo(), nullptr);
        for (const auto& l : clip.model->subtitleArray())
            EXPECT_EQ(l->hCaption, reinterpret_cast<VE_CAPTION>(0x1234));

        // Done in the panel: the boxes go, the clip stays the canvas's, the timeline paused.
        post("SubtitleDoneClickedInEditNotification", layerInfo("subtitleModel", clip.text1));
        EXPECT_FALSE(canvas->subtitleView()->isVisible());
        EXPECT_EQ(canvas->materialView(), &clip.view);
        EXPECT_TRUE(hub->toolView()->isTrack());
        EXPECT_EQ(hub->toolView()->trackPlayState(), KFPlayStatePaused);
    }
}

TEST_F(Hub, CaptionNotificationsWithoutTheirModelDoNothing)
{
    KFVideoContentView* canvas = hub->contentView();
    TextClip clip(0.3);
    post("ShowTextSetsNotification", {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clip.view)}});
    // Begins after the boxes were opened, as opening them may use the engine too. From here on a
    // single recorded call fails the test.
    Trace trace;
    for (const char* name : {"SubtitleChangeMotionInEditNotification", "SubtitleDoneClickedInEditNotification",
                             "SubtitleChangeTextInEditNotification"})
        post(name);
    EXPECT_TRUE(enginetest::calls().empty());
    EXPECT_TRUE(canvas->subtitleView()->isVisible());
    // A clip without a file gets no demonstration.
    clip.model->setFilePath(QString());
    post("SubtitleChangeMotionInEditNotification", layerInfo("subtitleModel", clip.text1));
    EXPECT_TRUE(enginetest::calls().empty());
}

TEST_F(Hub, UnfinishedDemonstrationLeavesNoCaptionBehind)
{
    KFVideoContentView* canvas = hub->contentView();
    // 3 s is long enough for the demonstration to be still running when the library picture
    // replaces it.
    TextClip clip(3.0);
    // Handles are counted for the whole process, so the checks compare against the number alive
    // before and not against zero.
    const size_t captionsBefore = rdve::testing::liveHandles("caption");
    post("ShowTextSetsNotification", {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clip.view)}});
    post("SubtitleChangeMotionInEditNotification", layerInfo("subtitleModel", clip.text1));
    EXPECT_EQ(rdve::testing::liveHandles("caption"), captionsBefore + 3);
    // Each layer's demonstration caption is looked up by the layer's address; after the
    // replacement the same lookup must give null and not a deleted handle.
    EXPECT_NE(canvas->demonstrationCaption(clip.picture.get()), nullptr);

    // A library picture takes the item composition: the captions are deleted with the old content.
    post("sourceAddToPreview", {{QStringLiteral("filePath"), rwtest::makeColorPicture(QStringLiteral("red"), 64, 36)}});
    EXPECT_EQ(rdve::testing::liveHandles("caption"), captionsBefore);
    EXPECT_EQ(canvas->demonstrationCaption(clip.picture.get()), nullptr);
    EXPECT_FALSE(canvas->isDemonstrating());
    VE_COMPOSITION item = canvas->previewVirualVideo()->hVirualVideo();
    // 5 s is the length of the picture. A leftover of the 3 s demonstration would show up in this
    // duration.
    EXPECT_EQ(rdve::testing::compositionDuration(item), 5000000);
}

TEST_F(Hub, CanvasDestroyedDuringADemonstration)
{
    TextClip clip(0.3);
    const size_t compositions = rdve::testing::liveHandles("composition");
    const size_t captions = rdve::testing::liveHandles("caption");
    post("ShowTextSetsNotification", {{QStringLiteral("materialView"), QVariant::fromValue<QObject*>(&clip.view)}});
    post("SubtitleChangeMotionInEditNotification", layerInfo("subtitleModel", clip.text1));
    ASSERT_TRUE(hub->contentView()->isDemonstrating());
    // Makes sure there are captions to lose; without this the equality after the deletion would
    // hold even if none had been created.
    ASSERT_GT(rdve::testing::liveHandles("caption"), captions);
    // Deleted ahead of the window, which Qt allows: a child removes itself from its parent, so the
    // window does not delete it a second time.
    delete hub;
    hub = nullptr;
    // The demonstration's composition and captions went with the canvas, so no end of
    // it can come; and nothing the canvas queued runs after it.
    EXPECT_EQ(rdve::testing::liveHandles("caption"), captions);
    // The number may fall below the earlier one, but nothing may be left over from the
    // demonstration.
    EXPECT_LE(rdve::testing::liveHandles("composition"), compositions);
    rdve::testing::clearTrace();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(enginetest::calls().empty());
}

TEST_F(Hub, PressOnThePicturePausesTheTimelineAtTheSharedPosition)
{
    KFVideoContentView* canvas = hub->contentView();
    KFTrackMaterialView clip;
    canvas->setMaterialViewDicReader([&clip] { return KFMaterialViewDic{{QStringLiteral("0"), {&clip}}}; });
    // From a library item: the press brings the bar back to the timeline.
    post("sourceAddToPreview", {{QStringLiteral("filePath"), rwtest::makeColorPicture(QStringLiteral("red"), 64, 36)}});
    ASSERT_FALSE(hub->toolView()->isTrack());
    // Set behind the bar's back while the library picture is showing. The bar must take its time
    // from the shared video when it returns, not from what it displayed last.
    VEMediaManager::shareVirualVideo().setSeekTime(2.5);
    wt::click(canvas, canvas->rect().center());
    EXPECT_TRUE(hub->toolView()->isTrack());
    EXPECT_EQ(hub->toolView()->trackPlayState(), KFPlayStatePaused);
    EXPECT_NEAR(hub->toolView()->seekTime(), 2.5, 1e-6);
}

TEST_F(Hub, AnAppliedAnimationPlaysOnlyItsSpanAndPausesThere)
{
    // The timeline: one 3 s clip; the animation page asks to show 0.5 s to 1.2 s.
    const QString path = rwtest::makeTestVideo(3.0, 160, 90, 25, true);
    ASSERT_FALSE(path.isEmpty());
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    VE_COMPOSITION c = vv.hVirualVideo();
    ASSERT_NE(c, nullptr);
    // The composition made by the fixture is stopped and emptied before the preview is set up
    // again for this test.
    rdVEPreviewStop(c);
    rdVEClearScenes(c);
    vv.createPreviewWithDisplayRatio(16.0 / 9.0, QSizeF(160, 90));
    // The handle is read again because setting up the preview may have replaced the composition;
    // the scene has to go into the current one.
    c = vv.hVirualVideo();
    VE_SCENE s = rdVECreateScene(0, 3000000);
    rdVESceneAddMedia(s, path.toUtf8().constData());
    // The scene joins the composition with its media already in it. Its 3000000 microseconds match
    // the 3 s told to the bar below.
    rdVEAddScene(c, s);
    post("timelineSlider", {{QStringLiteral("trackTotalTime"), 3.0}});
    post("timelinePoint", {{QStringLiteral("trackSeekTime"), 0.0}});
    KFVideoToolView* bar = hub->toolView();
    ASSERT_TRUE(bar->isTrack());

    // Asks for a play with a limit: start at 0.5 s and pause at 1.2 s, well before the end at 3 s,
    // so a limit that is ignored ends in Stopped and not in Paused.
    post("EditDynamicClickedNotification", {{QStringLiteral("seekTime"), 0.5},
                                            {QStringLiteral("isNeedPlay"), true},
                                            {QStringLiteral("stopTime"), 1.2}});
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePlaying);
    // Wide: on a loaded machine the engine's clock starts only once the first frame and
    // the sound are ready.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->trackPlayState() != KFPlayStatePlaying; }, 120000));
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePaused);
    // Compared as exact doubles: the bar and the shared video take the requested stop time itself,
    // not the last reading of the engine's clock, which would be slightly off.
    EXPECT_DOUBLE_EQ(bar->seekTime(), 1.2);
    EXPECT_DOUBLE_EQ(vv.seekTime(), 1.2);
    EXPECT_FALSE(bar->timerRunning());
    // The engine's own clock must not have reached the stop time, even though the bar already
    // shows it.
    EXPECT_LT(rdVEGetCurrentPlaybackTime(c), 1200000);

    // A play the user starts afterwards runs on to the end.
    wt::click(bar->playPauseButton(), bar->playPauseButton()->rect().center());
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePlaying);
    // The limit holds for one play only. If 1.2 s were still remembered, this run would pause
    // again instead of going on to 3 s and ending as Stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->trackPlayState() != KFPlayStatePlaying; }, 120000));
    EXPECT_EQ(bar->trackPlayState(), KFPlayStateStopped);
    EXPECT_DOUBLE_EQ(bar->seekTime(), 3.0);
}
