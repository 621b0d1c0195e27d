// The transport bar and its playback loop, with the real engine.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "KFEditViewManager.h"
#include "KFVideoToolView.h"
#include "NotificationCenter.h"
#include "PlaybackProbe.h"
#include "TestMedia.h"
#include "VEMediaManager.h"
#include "YZButton.h"
#include "rdve_testing.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace {

// A composition made of one clip from 0 to its length, with a preview.
VE_COMPOSITION fillWithClip(VEVirualVideo& vv, const QString& path, double seconds)
{
    if (!vv.hVirualVideo())
        vv.setHVirualVideo(rdVEVirtualVideoCreate());
    VE_COMPOSITION c = vv.hVirualVideo();
    rdVEPreviewStop(c);
    rdVEClearScenes(c);
    vv.createPreviewWithDisplayRatio(16.0 / 9.0, QSizeF(160, 90));
    c = vv.hVirualVideo();
    VE_SCENE s = rdVECreateScene(0, int64_t(seconds * 1000000));
    rdVESceneAddMedia(s, path.toUtf8().constData());
    rdVEAddScene(c, s);
    return c;
}

QString clip()
{
    static const QString path = rwtest::makeTestVideo(1.5, 160, 90, 25, true);
    return path;
}

struct Posts {
    QObject owner;
    std::vector<double> seekChanged, timerRunning;
    Posts()
    {
        auto& nc = NotificationCenter::defaultCenter();
        nc.addObserver(&owner, QStringLiteral("VideoSliderSeekChangedNotification"), [this](const Notification& n) {
            seekChanged.push_back(n.userInfo.value(QStringLiteral("sliderSeekTime")).toDouble());
        });
        nc.addObserver(&owner, QStringLiteral("VideoSliderTimerRunningNotification"), [this](const Notification& n) {
            timerRunning.push_back(n.userInfo.value(QStringLiteral("sliderSeekTime")).toDouble());
        });
    }
    void clear()
    {
        seekChanged.clear();
        timerRunning.clear();
    }
};

struct Trace {
    Trace()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    ~Trace() { rdve::testing::setTraceEnabled(false); }
    static int count(const std::string& fn) { return int(enginetest::argsOf(fn).size()); }
};

class Transport : public ::testing::Test {
protected:
    QWidget window;
    KFVideoToolView* bar = nullptr;
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    VE_COMPOSITION h = nullptr;
    Posts posts;

    void SetUp() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        ASSERT_FALSE(clip().isEmpty());
        h = fillWithClip(shared, clip(), 1.5);
        shared.setSeekTime(0);
        window.resize(700, 100);
        bar = new KFVideoToolView(&window);
        bar->setGeometry(0, 0, 700, 100);
        ASSERT_TRUE(wt::showActive(window));
        bar->setTrackVirualVideo(&shared, 0, 1.5);
    }
    void TearDown() override { KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone); }
    // Wide: on a loaded machine the engine's clock starts only once the first
    // frame and the sound are ready, which may take seconds.
    bool waitStopped(int ms = 120000)
    {
        return QTest::qWaitFor([&] { return bar->trackPlayState() == KFPlayStateStopped; }, ms);
    }
};

} // namespace

TEST_F(Transport, PlayRunsToTheEndThenStopGoesBackToZero)
{
    bar->playPauseAction();
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePlaying);
    EXPECT_TRUE(bar->timerRunning());
    EXPECT_TRUE(bar->playPauseButton()->explainString().startsWith(QStringLiteral("暂停")));
    ASSERT_TRUE(waitStopped());

    // The end: stopped at the total, without a timer, and the last report is the total.
    EXPECT_DOUBLE_EQ(bar->seekTime(), 1.5);
    EXPECT_FALSE(bar->hasTimer());
    EXPECT_FLOAT_EQ(bar->videoSlider()->floatValue(), 100.0f);
    // The ticks never go back and report the playhead on its way: until the
    // clock starts (first frame and sound ready: any number of ticks on a
    // loaded machine) they report 0.
    ASSERT_GE(posts.timerRunning.size(), 2u);
    for (size_t i = 1; i < posts.timerRunning.size(); ++i)
        EXPECT_GE(posts.timerRunning[i], posts.timerRunning[i - 1]);
    EXPECT_TRUE(std::any_of(posts.timerRunning.begin(), posts.timerRunning.end(),
                            [](double t) { return t > 0 && t < 1.5; }));
    EXPECT_DOUBLE_EQ(posts.timerRunning.back(), 1.5);
    EXPECT_TRUE(bar->playPauseButton()->explainString().startsWith(QStringLiteral("播放")));

    // Stop: 0 everywhere, reported, and frame 0 shown.
    posts.clear();
    bar->stopAction();
    EXPECT_EQ(bar->seekTime(), 0.0);
    EXPECT_EQ(posts.seekChanged, std::vector<double>{0.0});
    EXPECT_EQ(shared.seekTime(), 0.0);
    EXPECT_EQ(bar->playTimeField()->text(), QStringLiteral("00:00:00.00"));
    // The engine is at 0 as well, however late the stop's pause came after its play.
    EXPECT_EQ(rdVEGetCurrentPlaybackTime(h), 0);
    const bool atZero = QTest::qWaitFor([&] { return rdve::probe::shownFrameTime(h) == 0; }, 60000);
    const rdve::probe::PlaybackStats stats = rdve::probe::playbackStats(h);
    EXPECT_TRUE(atZero) << "shown " << rdve::probe::shownFrameTime(h) << ", stills " << stats.stills << ", state "
                        << stats.state << ", engine time " << rdVEGetCurrentPlaybackTime(h);
}

TEST_F(Transport, FrameStepsPauseAndStayInsideTheLength)
{
    struct Case {
        double from;
        bool next;
        double expected;
    };
    // The clip is 25 fps: one step is 0.04 s, onto the frame grid (0.5 lies
    // between the frames at 0.48 and 0.52).
    const Case cases[] = {{0.02, false, 0.0}, {0.52, false, 0.48}, {1.47, true, 1.48}, {1.49, true, 1.5},
                          {0.52, true, 0.56}, {0.5, true, 0.52},   {0.5, false, 0.48}};
    for (const Case& c : cases) {
        bar->setSeekTime(c.from);
        posts.clear();
        if (c.next)
            bar->nextFrameAction();
        else
            bar->previousFrameAction();
        EXPECT_NEAR(bar->seekTime(), c.expected, 1e-9) << c.from;
        EXPECT_EQ(posts.seekChanged.size(), 1u);
        EXPECT_NEAR(shared.seekTime(), c.expected, 1e-9);
    }
    // Five steps from 1.00 reach 1.20, every frame on the way, and the time reads so.
    bar->setSeekTime(1.0);
    for (int i = 1; i <= 5; ++i) {
        bar->nextFrameAction();
        EXPECT_NEAR(bar->seekTime(), 1.0 + 0.04 * i, 1e-9);
        EXPECT_EQ(bar->playTimeField()->text(), QStringLiteral("00:00:01.%1").arg(4 * i, 2, 10, QLatin1Char('0')));
    }
    for (int i = 4; i >= 0; --i) {
        bar->previousFrameAction();
        EXPECT_NEAR(bar->seekTime(), 1.0 + 0.04 * i, 1e-9);
    }
    // A step while playing pauses.
    bar->playPauseAction();
    bar->nextFrameAction();
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePaused);
    EXPECT_TRUE(bar->hasTimer());
    EXPECT_FALSE(bar->timerRunning());
    // Pause then stop ends the suspended timer; a second stop finds none.
    bar->stopAction();
    EXPECT_FALSE(bar->hasTimer());
    bar->stopAction();
    EXPECT_FALSE(bar->hasTimer());
    EXPECT_EQ(bar->seekTime(), 0.0);
}

TEST_F(Transport, NothingPlaysWithoutALengthOrWhileAnotherWindowIsActive)
{
    {
        bar->setTrackVirualVideo(&shared, 0, 0);
        Trace trace;
        bar->playPauseAction();
        EXPECT_EQ(Trace::count("rdVEPreviewConintue"), 0);
        EXPECT_EQ(bar->trackPlayState(), KFPlayStateStopped);
        EXPECT_FLOAT_EQ(bar->videoSlider()->floatValue(), 0.0f);  // no NaN from 0 / 0
    }
    bar->setTrackVirualVideo(&shared, 0.5, 1.5);
    QWidget other;
    other.resize(100, 100);
    ASSERT_TRUE(wt::showActive(other));
    ASSERT_FALSE(window.isActiveWindow());
    {
        Trace trace;
        bar->playPauseAction();
        bar->stopAction();
        bar->nextFrameAction();
        bar->previousFrameAction();
        EXPECT_TRUE(enginetest::calls().empty());
        EXPECT_EQ(bar->seekTime(), 0.5);
        EXPECT_EQ(bar->trackPlayState(), KFPlayStateStopped);
        // The slider still seeks.
        bar->actionMouseDownForProgressSliderBlock(nullptr, bar->videoSlider(), 1.0f);
        EXPECT_DOUBLE_EQ(bar->seekTime(), 1.5);
        EXPECT_EQ(Trace::count("rdVEPreviewSeek"), 1);
    }
    // A real click on a button acts in its own window all the same: that click
    // is what activates the window, after the button has handled it.
    bar->actionMouseDownForProgressSliderBlock(nullptr, bar->videoSlider(), 0.0f);
    wt::click(bar->playPauseButton());
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePlaying);
    ASSERT_FALSE(window.isActiveWindow());
    wt::click(bar->stopButton());
    EXPECT_EQ(bar->trackPlayState(), KFPlayStateStopped);
    EXPECT_EQ(bar->seekTime(), 0.0);
}

TEST_F(Transport, ModesHandOverAsTheHubSwitchesThem)
{
    VEVirualVideo item;
    VE_COMPOSITION ih = fillWithClip(item, clip(), 1.5);
    Trace trace;

    // Entering item mode pauses a playing timeline.
    bar->playPauseAction();
    ASSERT_EQ(bar->trackPlayState(), KFPlayStatePlaying);
    rdve::testing::clearTrace();
    bar->setPreviewVirualVideo(&item, 0, 1.5);
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePaused);
    EXPECT_EQ(bar->previewPlayState(), KFPlayStateStopped);
    EXPECT_FALSE(bar->isTrack());
    EXPECT_EQ(enginetest::argsOf("rdVESetPreviewPlayFinishCallback").size(), 1u);
    EXPECT_EQ(enginetest::argsOf("rdVEPreviewPause").at(0).at(0), rdve::testing::handleText(h));

    // Item mode without an editor posts nothing and leaves the timeline's playhead alone.
    shared.setSeekTime(0.7);
    posts.clear();
    bar->actionMouseDownForProgressSliderBlock(nullptr, bar->videoSlider(), 0.5f);
    EXPECT_EQ(bar->previewPlayState(), KFPlayStatePaused);  // a seek while stopped pauses
    EXPECT_TRUE(posts.seekChanged.empty());
    EXPECT_DOUBLE_EQ(shared.seekTime(), 0.7);
    // With the crop editor open it posts clip-relative times.
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeTailor);
    bar->actionMouseDownForProgressSliderBlock(nullptr, bar->videoSlider(), 0.2f);
    ASSERT_EQ(posts.seekChanged.size(), 1u);
    EXPECT_NEAR(posts.seekChanged[0], 0.3, 1e-6);
    EXPECT_DOUBLE_EQ(shared.seekTime(), 0.7);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);

    // An item played to its end stops back at the start.
    bar->playPauseAction();
    ASSERT_EQ(bar->previewPlayState(), KFPlayStatePlaying);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->previewPlayState() == KFPlayStateStopped; }, 120000));
    EXPECT_EQ(bar->seekTime(), 0.0);
    EXPECT_EQ(bar->playTimeField()->text(), QStringLiteral("00:00:00.00"));
    EXPECT_DOUBLE_EQ(shared.seekTime(), 0.7);

    // Leaving item mode while the item is not stopped stops it in the engine.
    bar->actionMouseDownForProgressSliderBlock(nullptr, bar->videoSlider(), 0.5f);
    rdve::testing::clearTrace();
    bar->setTrackVirualVideo(&shared, 0.25, 1.5);
    EXPECT_EQ(bar->previewPlayState(), KFPlayStateStopped);
    ASSERT_EQ(enginetest::argsOf("rdVEPreviewStop").size(), 1u);
    EXPECT_EQ(enginetest::argsOf("rdVEPreviewStop")[0][0], rdve::testing::handleText(ih));
    EXPECT_EQ(enginetest::argsOf("rdVESetPreviewPlayFinishCallback").size(), 1u);
    EXPECT_TRUE(bar->isTrack());

    // Back to the timeline, paused: seek -1 keeps the position, a seek past the total lands on it.
    bar->setPreviewVirualVideo(&item, 0, 1.5);
    bar->pauseTrackVirualVideo(&shared, -1, 1.5);
    EXPECT_TRUE(bar->isTrack());
    EXPECT_EQ(bar->seekTime(), 0.0);
    EXPECT_EQ(bar->trackPlayState(), KFPlayStatePaused);
    bar->pauseTrackVirualVideo(&shared, 3.0, 1.2);
    EXPECT_DOUBLE_EQ(bar->seekTime(), 1.2);
    EXPECT_DOUBLE_EQ(shared.seekTime(), 1.2);

    // The item composition leaves the bar blank.
    bar->setPreviewVirualVideo(&item, 0.4, 1.5);
    bar->deletePreviewVirualVideo();
    EXPECT_EQ(bar->totalTime(), 0.0);
    EXPECT_EQ(bar->totalTimeField()->text(), QStringLiteral("00:00:00.00"));
    bar->setTrackVirualVideo(&shared, 0, 1.5);
    rdVEVirtualVideoDestory(ih);
}

TEST_F(Transport, ClosingTheWindowWhilePlayingLeavesNothingBehind)
{
    bar->playPauseAction();
    ASSERT_EQ(bar->trackPlayState(), KFPlayStatePlaying);
    QTest::qWait(100);
    Trace trace;
    delete bar;
    bar = nullptr;
    // The engine's callback is unregistered with the bar.
    const auto reset = enginetest::argsOf("rdVESetPreviewPlayFinishCallback");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0][1], "NULL");
    // The composition plays on to its end without anyone to tell: a listener of the
    // test's own hears the end, and until then nothing of the bar (its playback timer,
    // a queued refresh) called the engine.
    std::atomic<bool> ended{false};
    rdve::testing::clearTrace();
    rdVESetPreviewPlayFinishCallback(h, [](void* flag) {
        static_cast<std::atomic<bool>*>(flag)->store(true);
        return 0;
    }, &ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.load(); }, 120000));
    QCoreApplication::processEvents();
    EXPECT_EQ(enginetest::calls(), std::vector<std::string>{"rdVESetPreviewPlayFinishCallback"});
    rdVESetPreviewPlayFinishCallback(h, nullptr, nullptr);
    rdVEPreviewPause(h);
}

TEST(TransportFullScreen, TakesThePreviewAreaAndPutsItBack)
{
    struct Delegate : KFVideoToolViewDelegate {
        std::vector<bool> entered;
        void videoToolViewIsEnterFullScreen(KFVideoToolView*, bool on) override { entered.push_back(on); }
    } delegate;
    QWidget main;
    auto* layout = new QVBoxLayout(&main);
    auto* above = new QWidget;
    auto* area = new QWidget;
    auto* below = new QWidget;
    layout->addWidget(above);
    layout->addWidget(area, 3);
    layout->addWidget(below);
    auto* bar = new KFVideoToolView(area);
    bar->mDelegate = &delegate;
    main.resize(600, 400);
    ASSERT_TRUE(wt::showActive(main));

    // While editing, neither the button nor the menu command acts.
    bar->setIsEditStatus(true);
    bar->fullScreenAction();
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFullScreenNotification"));
    EXPECT_FALSE(bar->isFullScreen());
    bar->setIsEditStatus(false);

    // The quit command (Esc) outside full screen does nothing; the full-screen command enters it.
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuQuitFullScreenNotification"));
    EXPECT_FALSE(bar->isFullScreen());
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFullScreenNotification"));
    ASSERT_TRUE(bar->isFullScreen());
    EXPECT_NE(area->window(), &main);
    EXPECT_TRUE(area->window()->isFullScreen());
    EXPECT_EQ(bar->fullScreenButton()->explainString(), QStringLiteral("退出全屏"));
    EXPECT_EQ(layout->indexOf(area), -1);

    EXPECT_TRUE(QTest::qWaitFor([&] { return area->window()->isActiveWindow(); }, 60000));
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuQuitFullScreenNotification"));
    EXPECT_FALSE(bar->isFullScreen());
    EXPECT_EQ(area->window(), &main);
    EXPECT_EQ(layout->indexOf(area), 1);
    EXPECT_EQ(layout->stretch(1), 3);
    EXPECT_EQ(bar->fullScreenButton()->explainString(), QStringLiteral("全屏"));
    EXPECT_EQ(delegate.entered, (std::vector<bool>{true, false}));
    bar->mDelegate = nullptr;
}
