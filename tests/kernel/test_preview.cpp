// Preview playback through the C interface and its Qt view, as the editor drives it:
// offscreen platform, dummy sound driver.
#include "../../kernel/src/hooks.h"
#include "KernelMedia.h"
#include "PlaybackProbe.h"
#include "PreviewWidget.h"
#include "rdve.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int64_t S = 1000000;
using Clock = std::chrono::steady_clock;

int64_t usSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0).count();
}

struct Finished {
    std::atomic<int> count{0};
    std::atomic<int64_t> atNs{0};
};

int onFinished(void* ctx)
{
    auto* f = static_cast<Finished*>(ctx);
    f->atNs = Clock::now().time_since_epoch().count();
    ++f->count;
    return 1;
}

// Processes GUI events until pred() holds or the time runs out.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
        QCoreApplication::processEvents();
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    QCoreApplication::processEvents();
    return pred();
}

void pump(int ms)
{
    waitUntil([] { return false; }, ms);
}

QColor colourName(const char* name) { return QColor(QString::fromLatin1(name)); }

bool near(QRgb px, const QColor& want, int tol = 40)
{
    return std::abs(qRed(px) - want.red()) <= tol && std::abs(qGreen(px) - want.green()) <= tol
           && std::abs(qBlue(px) - want.blue()) <= tol;
}

// The editor's set-up of a preview (create, frame size, ratio, init, view), with a
// timeline of kmedia::seconds(): one colour per second (red, lime, blue, yellow,
// magenta, cyan), 25 fps, no sound.
class Preview : public ::testing::Test {
protected:
    void SetUp() override
    {
        c = rdVEVirtualVideoCreate();
        ASSERT_NE(c, nullptr);
        ASSERT_GE(rdVESetFrameSize(c, 640, 360), 0);
        ASSERT_GE(rdVESetDisplayRatio(c, 1.7777778f), 0);
        ASSERT_GE(rdVEPreviewInit(c), 0);
        view = static_cast<QWidget*>(rdVEGetPreview(c));
        ASSERT_NE(view, nullptr);
        host.resize(640, 360);
        view->setParent(&host);
        view->setGeometry(0, 0, 640, 360);
        host.show();
        ASSERT_GE(rdVESetPreviewPlayFinishCallback(c, onFinished, &finished), 0);
    }
    void TearDown() override
    {
        if (c) {
            EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
        }
        pump(1);
    }

    VE_MEDIA timeline(int64_t length)
    {
        const std::string path = kmedia::seconds();
        EXPECT_FALSE(path.empty());
        VE_SCENE s = rdVECreateScene(0, length);
        VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
        EXPECT_NE(m, nullptr);
        EXPECT_GE(rdVEAddScene(c, s), 0);
        return m;
    }
    QRgb pixel(int x, int y) { return view->grab().toImage().pixel(x, y); }
    bool shows(const char* colour, int x = 320, int y = 180) { return near(pixel(x, y), colourName(colour)); }
    int64_t now() { return rdVEGetCurrentPlaybackTime(c); }

    VE_COMPOSITION c = nullptr;
    QWidget host;
    QPointer<QWidget> view;
    Finished finished;
};

} // namespace

TEST_F(Preview, ViewShowsFirstFrameAndExactPausedSeeks)
{
    timeline(6 * S);
    EXPECT_GE(rdVEPreview(c), 0);
    EXPECT_GE(rdVEPreviewPause(c), 0);
    EXPECT_GE(rdVEPreviewPause(c), 0); // idempotent
    ASSERT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == 0 && shows("red"); }, 20000));
    EXPECT_EQ(now(), 0);

    // The preview renders at the host's frame size, not larger.
    const auto st = rdve::probe::playbackStats(c);
    EXPECT_EQ(st.renderWidth, 640);
    EXPECT_EQ(st.renderHeight, 360);

    for (int64_t t : {int64_t(1500000), int64_t(3999999), int64_t(0), int64_t(2000000)}) {
        EXPECT_GE(rdVEPreviewSeek(c, t), 0);
        EXPECT_EQ(now(), t);
        const char* want = kmedia::kSecondColours[t / S];
        EXPECT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == t && shows(want); }, 20000))
            << "seek to " << t << " shows " << rdve::probe::shownFrameTime(c);
    }
    EXPECT_EQ(finished.count, 0);
}

// A paused seek that decodes far from a key frame shows that key frame at once, then
// the exact picture, which stays; a seek reading forward shows the exact picture only.
TEST_F(Preview, FarPausedSeekShowsItsKeyFrameFirstThenTheExactPicture)
{
    const std::string path = kmedia::secondsOneKeyFrame();
    ASSERT_FALSE(path.empty());
    VE_SCENE scene = rdVECreateScene(0, 6 * S);
    ASSERT_NE(rdVESceneAddMedia(scene, path.c_str()), nullptr);
    ASSERT_GE(rdVEAddScene(c, scene), 0);

    struct Shown {
        int64_t time;
        bool exact;
        QRgb centre;
    };
    std::mutex m;
    std::vector<Shown> shown;
    const int listener = rdve::hooks::addFramePublishedListener([&](VE_COMPOSITION comp) {
        auto f = rdve::hooks::latestFrame(comp);
        if (comp != c || !f || f->bgra.empty())
            return;
        const size_t at = (size_t(f->height / 2) * size_t(f->width) + size_t(f->width / 2)) * 4;
        std::lock_guard lk(m);
        shown.push_back(Shown{f->time, f->exact, qRgb(f->bgra[at + 2], f->bgra[at + 1], f->bgra[at])});
    });
    const auto seekAndSettle = [&](int64_t t, const char* colour) {
        {
            std::lock_guard lk(m);
            shown.clear();
        }
        EXPECT_GE(rdVEPreviewSeek(c, t), 0);
        EXPECT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == t && shows(colour); }, 20000))
            << "seek to " << t << " shows " << rdve::probe::shownFrameTime(c);
        pump(100); // nothing replaces the exact picture
        EXPECT_EQ(rdve::probe::shownFrameTime(c), t);
        EXPECT_TRUE(shows(colour));
        std::lock_guard lk(m);
        return shown;
    };

    struct Step {
        int64_t t;
        const char* colour;
        const char* firstLook; // the key frame's colour, or null: none
    };
    const Step steps[] = {
        {5 * S + S / 2, "cyan", nullptr},      // forward from the first frame: read on
        {3 * S + S / 2, "yellow", "red"},      // back: a seek to the only key frame
        {3 * S + S / 2 + S / 5, "yellow", nullptr}, // forward again
        {S / 10, "red", nullptr},              // back, but close to the key frame
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.t);
        const std::vector<Shown> seen = seekAndSettle(step.t, step.colour);
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(seen.back().exact);
        EXPECT_EQ(seen.back().time, step.t);
        EXPECT_TRUE(near(seen.back().centre, colourName(step.colour)));
        const size_t looks = size_t(std::count_if(seen.begin(), seen.end(), [](const Shown& s) { return !s.exact; }));
        EXPECT_EQ(looks, step.firstLook ? 1u : 0u);
        if (step.firstLook && looks) {
            EXPECT_FALSE(seen.front().exact); // before the exact picture
            EXPECT_EQ(seen.front().time, step.t);
            EXPECT_EQ(rdve::probe::shownPictureTime(c), step.t);
            EXPECT_TRUE(near(seen.front().centre, colourName(step.firstLook)));
        }
    }
    EXPECT_EQ(rdve::probe::playbackStats(c).firstLooks, 1u);
    rdve::hooks::removeListener(listener);
}

TEST_F(Preview, ViewScalesLetsOverlaysAndClicksThroughAndDiesWithComposition)
{
    timeline(2 * S);
    struct ClickHost : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } clickHost;
    clickHost.resize(320, 180);
    view->setParent(&clickHost);
    view->setGeometry(0, 0, 320, 180);
    auto* label = new QLabel(view); // a selection box or caption layer laid over the picture
    label->setGeometry(0, 0, 40, 40);
    label->setAutoFillBackground(true);
    label->setStyleSheet("background: rgb(0, 0, 255)");
    clickHost.show();

    rdVEPreviewSeek(c, 500000);
    ASSERT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == 500000; }, 20000));
    const QImage img = view->grab().toImage();
    EXPECT_EQ(img.size(), QSize(320, 180));
    EXPECT_TRUE(near(img.pixel(300, 170), QColor("red")));
    EXPECT_TRUE(near(img.pixel(10, 10), QColor(0, 0, 255)));

    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(clickHost.presses, 1);

    ASSERT_GT(rdVEVirtualVideoDestory(c), 0);
    c = nullptr;
    pump(1);
    EXPECT_TRUE(view.isNull());
}

namespace {
struct EndCase {
    const char* name;
    bool sound;
};
class PreviewEnd : public Preview, public ::testing::WithParamInterface<EndCase> {};
} // namespace

TEST_P(PreviewEnd, ContinuePlaysToTheEndAndFiresOnce)
{
    const EndCase& k = GetParam();
    timeline(3 * S);
    if (k.sound) {
        const std::string tone = rwtest::makeTone(3.0, 440.0, "wav").toStdString();
        ASSERT_NE(rdVEAddAudioMedia(c, tone.c_str(), 0, 0, 0, 3 * S, 1.0), nullptr);
    }
    const auto t0 = Clock::now();
    ASSERT_GE(rdVEPreviewConintue(c), 0); // after init, without rdVEPreview
    int64_t last = 0, maxSeen = 0;
    bool monotone = true;
    while (finished.count == 0 && usSince(t0) < 30 * S) {
        const int64_t t = now();
        monotone = monotone && t >= last;
        last = t;
        maxSeen = std::max(maxSeen, t);
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(finished.count, 1);
    const double at = double(finished.atNs - t0.time_since_epoch().count()) / 1e9;
    const auto st = rdve::probe::playbackStats(c);
    // Not before its length: with sound, the pace is the sound device's, and the
    // test's device (SDL's dummy driver, paced by sleeps) may run a few
    // milliseconds fast over 3 s on a loaded machine (2.995 s seen).
    EXPECT_GE(at, k.sound ? 2.97 : 3.0);
    // Only a hang check: a loaded machine or a sanitizer build may start late (the
    // start latency is measured by the playback benchmark).
    EXPECT_LE(at, 15.0) << "start latency " << st.startLatencyMs << " ms, sound clock given up: " << st.soundFellBack;
    EXPECT_TRUE(monotone);
    EXPECT_GE(std::max(maxSeen, now()), 2950000);
    EXPECT_EQ(rdve::probe::playbackStats(c).soundClock, k.sound);
    EXPECT_TRUE(shows("blue"));

    pump(300);
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(now(), 3 * S);
    EXPECT_EQ(rdve::probe::playbackStats(c).state, 0);
}

INSTANTIATE_TEST_SUITE_P(Clock, PreviewEnd,
                         ::testing::Values(EndCase{"picture", false}, EndCase{"sound", true}),
                         [](const auto& i) { return std::string(i.param.name); });

namespace {
struct InterruptCase {
    const char* name;
    std::function<void(VE_COMPOSITION&)> act;
};
class PreviewInterrupt : public Preview, public ::testing::WithParamInterface<InterruptCase> {};
} // namespace

TEST_P(PreviewInterrupt, NeverFiresTheFinishedCallback)
{
    timeline(600000);
    ASSERT_GE(rdVEPreview(c), 0);
    pump(300);
    GetParam().act(c);
    pump(700);
    EXPECT_EQ(finished.count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, PreviewInterrupt,
    ::testing::Values(InterruptCase{"Pause", [](VE_COMPOSITION& c) { rdVEPreviewPause(c); }},
                      InterruptCase{"Stop",
                                    [](VE_COMPOSITION& c) {
                                        rdVEPreviewStop(c);
                                        EXPECT_EQ(rdVEGetCurrentPlaybackTime(c), 0);
                                    }},
                      InterruptCase{"SeekThenPause",
                                    [](VE_COMPOSITION& c) {
                                        rdVEPreviewSeek(c, 100000);
                                        rdVEPreviewSeek2(c, 200000, 0);
                                        pump(100);
                                        rdVEPreviewPause(c);
                                    }},
                      InterruptCase{"Clear",
                                    [](VE_COMPOSITION& c) {
                                        rdVEClearScenes(c);
                                        rdVEClearAudioMedias(c);
                                        rdVEClearCaptions(c);
                                    }},
                      InterruptCase{"Destroy",
                                    [](VE_COMPOSITION& c) {
                                        EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
                                        c = nullptr;
                                    }}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(Preview, SeekWhilePlayingContinuesFromTheNewPlace)
{
    timeline(6 * S);
    ASSERT_GE(rdVEPreview(c), 0);
    ASSERT_TRUE(waitUntil([&] { return now() > 200000; }, 20000));
    ASSERT_GE(rdVEPreviewSeek(c, 4 * S), 0);
    EXPECT_GE(now(), 4 * S);
    ASSERT_TRUE(waitUntil([&] { return now() > 4300000; }, 20000));
    EXPECT_EQ(rdve::probe::playbackStats(c).state, 1);
    EXPECT_GE(rdve::probe::shownFrameTime(c), 4 * S);
    EXPECT_TRUE(shows("magenta"));
    // Refresh while playing changes nothing.
    EXPECT_GE(rdVEPreviewRefresh(c), 0);
    ASSERT_GE(rdVEPreviewPause(c), 0);
    const int64_t held = now();
    EXPECT_GE(held, 4300000);
    pump(200);
    EXPECT_EQ(now(), held);
    EXPECT_EQ(finished.count, 0);
}

TEST_F(Preview, RefreshShowsASetterOnThePausedPicture)
{
    VE_MEDIA m = timeline(6 * S);
    rdVEPreviewSeek(c, 1500000);
    ASSERT_TRUE(waitUntil([&] { return shows("lime", 600, 180); }, 20000));
    ASSERT_GE(rdVESetMediaShowRect(m, SLIDE_RECT{0, 0, 0.5f, 1}), 0);
    ASSERT_GE(rdVEPreviewRefresh(c), 0);
    EXPECT_TRUE(waitUntil([&] { return shows("black", 600, 180) && shows("lime", 100, 180); }, 20000));
    EXPECT_EQ(now(), 1500000);
}

TEST_F(Preview, ContinueThenPauseMovesAtMostOneFrame)
{
    timeline(3 * S);
    for (int64_t from : {int64_t(1000000), 3 * S}) {
        rdVEPreviewSeek(c, from);
        ASSERT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == from; }, 20000));
        ASSERT_GE(rdVEPreviewConintue(c), 0);
        ASSERT_GE(rdVEPreviewPause(c), 0);
        pump(300);
        EXPECT_GE(now(), from);
        EXPECT_LE(now(), from + 40000) << "from " << from;
        EXPECT_LE(rdve::probe::shownFrameTime(c), from + 40000);
    }
    EXPECT_EQ(finished.count, 0);
}

TEST_F(Preview, ScrubbingBurstsDoNotQueueUp)
{
    timeline(6 * S);
    rdVEPreviewSeek(c, 0);
    ASSERT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == 0; }, 20000));
    // 100 ruler positions in one second, all before 4 s, then a last one at 4.5 s.
    for (int i = 0; i < 99; ++i) {
        ASSERT_GE(rdVEPreviewSeek2(c, (i * 397 % 4000) * 1000, 0), 0);
        pump(10);
    }
    const auto t0 = Clock::now();
    ASSERT_GE(rdVEPreviewSeek2(c, 4500000, 0), 0);
    ASSERT_TRUE(waitUntil([&] { return rdve::probe::shownFrameTime(c) == 4500000 && shows("magenta"); }, 20000));
    // Wide enough for a loaded machine, far below serving a queue of 99 seeks under a
    // sanitizer; the latency itself is a figure of the playback benchmark.
    EXPECT_LT(usSince(t0), 3 * S);
    EXPECT_EQ(now(), 4500000);
}

namespace {
struct DeviceCase {
    const char* name;
    void (*fault)(bool);
    bool opened; // a device was opened (and then failed to keep time)
};
class PreviewDevice : public Preview, public ::testing::WithParamInterface<DeviceCase> {};
} // namespace

TEST_P(PreviewDevice, FaultySoundDeviceNeverStopsThePicture)
{
    const DeviceCase& k = GetParam();
    timeline(6 * S);
    const std::string tone = rwtest::makeTone(6.0, 440.0, "wav").toStdString();
    ASSERT_NE(rdVEAddAudioMedia(c, tone.c_str(), 0, 0, 0, 6 * S, 1.0), nullptr);
    k.fault(true);
    const std::unique_ptr<const DeviceCase, void (*)(const DeviceCase*)> healed(&k, [](const DeviceCase* d) {
        d->fault(false);
    });
    ASSERT_GE(rdVEPreview(c), 0);
    // The picture keeps moving: frame after frame is put on screen, however slowly a
    // loaded machine draws them (the deadline only catches a picture held by the device).
    const bool moving = waitUntil(
        [&] { return rdve::probe::playbackStats(c).framesShown >= 16 && rdve::probe::shownFrameTime(c) > 0; },
        30000);
    const auto st = rdve::probe::playbackStats(c);
    EXPECT_TRUE(moving) << "frames shown " << st.framesShown << ", picture at " << rdve::probe::shownFrameTime(c);
    EXPECT_EQ(finished.count, 0);
    EXPECT_EQ(st.soundOpened, k.opened);
    EXPECT_EQ(st.soundFellBack, k.opened);

    // ... and it reaches the end, at the pace of real time, not at once.
    ASSERT_GE(rdVEPreviewSeek(c, 5500000), 0);
    const auto t0 = Clock::now();
    const bool ended = waitUntil([&] { return finished.count == 1; }, 30000);
    const int64_t took = usSince(t0);
    ASSERT_TRUE(ended);
    EXPECT_GE(took, 450000);
    EXPECT_EQ(now(), 6 * S);
    EXPECT_EQ(rdve::probe::playbackStats(c).soundFellBack, k.opened);
}

INSTANTIATE_TEST_SUITE_P(Faults, PreviewDevice,
                         ::testing::Values(DeviceCase{"Missing", rdve::probe::simulateMissingSoundDevice, false},
                                           DeviceCase{"Stalled", rdve::probe::simulateStalledSoundDevice, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Playing sound must leave SIGINT and SIGTERM to the host: with the sound
// library's own handlers installed, the editor could no longer be stopped.
TEST_F(Preview, SoundLeavesTheStopSignalsToTheHost)
{
    struct sigaction before[2] = {}, after[2] = {};
    const int sigs[2] = {SIGINT, SIGTERM};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(sigaction(sigs[i], nullptr, &before[i]), 0);
    timeline(1 * S);
    const std::string tone = rwtest::makeTone(1.0, 440.0, "wav").toStdString();
    ASSERT_NE(rdVEAddAudioMedia(c, tone.c_str(), 0, 0, 0, 1 * S, 1.0), nullptr);
    ASSERT_GE(rdVEPreview(c), 0);
    ASSERT_TRUE(waitUntil([&] { return finished.count == 1; }, 5000));
    EXPECT_TRUE(rdve::probe::playbackStats(c).soundOpened);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(sigaction(sigs[i], nullptr, &after[i]), 0);
        EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << "signal " << sigs[i];
    }
}

TEST(KernelPreviewApi, BadHandlesAreRefused)
{
    VE_COMPOSITION dead = rdVEVirtualVideoCreate();
    ASSERT_GT(rdVEVirtualVideoDestory(dead), 0);
    VE_SCENE scene = rdVECreateScene(0, S);
    for (VE_COMPOSITION h : {VE_COMPOSITION(nullptr), dead, VE_COMPOSITION(scene)}) {
        EXPECT_LT(rdVEPreviewInit(h), 0);
        EXPECT_EQ(rdVEGetPreview(h), nullptr);
        EXPECT_LT(rdVEPreview(h), 0);
        EXPECT_LT(rdVEPreviewPause(h), 0);
        EXPECT_LT(rdVEPreviewConintue(h), 0);
        EXPECT_LT(rdVEPreviewSeek(h, 0), 0);
        EXPECT_LT(rdVEPreviewSeek2(h, 0, 0), 0);
        EXPECT_LT(rdVEPreviewStop(h), 0);
        EXPECT_LT(rdVEPreviewRefresh(h), 0);
        EXPECT_LT(rdVEGetCurrentPlaybackTime(h), 0);
        EXPECT_LT(rdVESetPreviewPlayFinishCallback(h, onFinished, nullptr), 0);
    }
    EXPECT_GE(rdVEDeleteScene(scene), 0);
}

// Runs under ThreadSanitizer too (see extra.cmake).
TEST(KernelThreads, DestroyWhilePlayingIsCleanAndSilent)
{
    const std::string path = kmedia::seconds();
    const std::string tone = rwtest::makeTone(2.0, 440.0, "wav").toStdString();
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(tone.empty());
    Finished finished;
    std::atomic<bool> polling{true};
    std::vector<VE_COMPOSITION> comps;
    // A minute long, so that no composition reaches its end before it is destroyed,
    // however slowly a loaded machine runs this test.
    constexpr int64_t kLength = 60 * S;
    for (int i = 0; i < 4; ++i) {
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        rdVESetFrameSize(c, 320, 180);
        rdVEPreviewInit(c);
        VE_SCENE s = rdVECreateScene(0, kLength);
        rdVESceneAddMedia(s, path.c_str());
        rdVEAddScene(c, s);
        if (i % 2)
            rdVEAddAudioMedia(c, tone.c_str(), 0, 0, 0, 2 * S, 1.0);
        rdVESetPreviewPlayFinishCallback(c, onFinished, &finished);
        comps.push_back(c);
    }
    // The editor polls the position from its timer while playback runs.
    std::thread poller([&] {
        while (polling)
            for (VE_COMPOSITION c : comps)
                rdVEGetCurrentPlaybackTime(c);
    });
    for (VE_COMPOSITION c : comps)
        rdVEPreview(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    rdVEPreviewSeek(comps[0], 1500000);
    rdVEPreviewSeek2(comps[1], 1900000, 0);
    for (VE_COMPOSITION c : comps)
        EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    polling = false;
    poller.join();
    EXPECT_EQ(finished.count, 0);
    for (VE_COMPOSITION c : comps)
        EXPECT_LT(rdVEGetCurrentPlaybackTime(c), 0);
}

// The receiver of the finished callback may end the composition from the engine's thread.
TEST(KernelThreads, DestroyFromTheFinishedCallback)
{
    struct Ctx {
        VE_COMPOSITION c;
        std::atomic<int> calls{0};
    } ctx;
    ctx.c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(ctx.c, 160, 90);
    VE_SCENE s = rdVECreateScene(0, 200000);
    rdVESceneAddMedia(s, kmedia::seconds().c_str());
    rdVEAddScene(ctx.c, s);
    rdVESetPreviewPlayFinishCallback(
        ctx.c,
        [](void* p) {
            auto* x = static_cast<Ctx*>(p);
            ++x->calls;
            return rdVEVirtualVideoDestory(x->c) > 0 ? 1 : 0;
        },
        &ctx);
    rdVEPreview(ctx.c);
    const auto t0 = Clock::now();
    while (rdVEGetCurrentPlaybackTime(ctx.c) >= 0 && usSince(t0) < 60 * S)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_LT(rdVEGetCurrentPlaybackTime(ctx.c), 0);
}
