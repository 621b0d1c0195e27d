// Which source frame a time shows: the preview's render and the exported file pick the
// same one, at every speed, from a source whose frames carry their own number.
#include "../../kernel/src/hooks.h"
#include "KernelMedia.h"
#include "PlaybackProbe.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <cmath>
#include <vector>

namespace {

constexpr int64_t S = 1000000;
constexpr int kW = 160, kH = 24, kBits = 8, kFps = 30;

// 4 s at 30 fps; frame n shows n in binary as eight stripes of 20 pixels (bit 0 on the
// left), white for 1. `kind`: "mp4" (H.264 with B-frames), "webm" (VP8, times in whole
// milliseconds: frames 33 or 34 ms apart).
std::string numberedFrames(const QString& kind)
{
    const QString f = QStringLiteral("color=c=black:s=%1x%2:r=%3:d=4,format=gray,"
                                     "geq=lum='255*mod(floor(N/pow(2\\,floor(X/%4)))\\,2)',format=yuv420p")
                          .arg(kW).arg(kH).arg(kFps).arg(kW / kBits);
    QStringList a{"-f", "lavfi", "-i", f};
    if (kind == QLatin1String("webm"))
        a += QStringList{"-c:v", "libvpx", "-b:v", "1M", "-g", "40"};
    else
        a += kmedia::x264(QStringLiteral("medium")) + QStringList{"-g", "40", "-bf", "3"};
    return kmedia::make(QStringLiteral("numbered30.%1").arg(kind), a);
}

// The number a BGRA picture of kW x kH shows, -1 where a stripe is neither black nor white.
int numberOf(const std::vector<uint8_t>& px)
{
    int n = 0;
    for (int b = 0; b < kBits; ++b) {
        const int x = b * (kW / kBits) + kW / kBits / 2;
        const int g = px[(size_t(kH / 2) * kW + x) * 4 + 1];
        if (g > 170)
            n |= 1 << b;
        else if (g > 85)
            return -1;
    }
    return n;
}

// The frame shown at source time st (µs): the last whose time is at or before it.
// The mp4's times are whole microseconds, the webm's whole milliseconds.
int frameShownAt(const QString& kind, int64_t st)
{
    const auto timeOf = [&](int n) {
        return kind == QLatin1String("webm") ? std::llround(n * 1000.0 / kFps) * 1000 : std::llround(n * 1.0e6 / kFps);
    };
    int n = 0;
    while (timeOf(n + 1) <= st)
        ++n;
    return n;
}

} // namespace

// At speeds 0.5, 0.25, 1 and 2, at the export's frame times and at odd times between
// them, the composed picture shows the last source frame at or before the clip's source
// time, and each frame of the exported file shows what the render at its time showed.
TEST(KernelFramePick, PreviewAndExportShowTheSameSourceFrame)
{
    const std::string dir = rwtest::makeTempDir(QStringLiteral("framepick")).toStdString();
    for (const QString kind : {QStringLiteral("mp4"), QStringLiteral("webm")})
    for (double speed : {0.5, 0.25, 1.0, 2.0}) {
        SCOPED_TRACE(kind.toStdString() + " at " + std::to_string(speed));
        const std::string src = numberedFrames(kind);
        ASSERT_FALSE(src.empty());
        const int64_t length = speed < 1 ? 3 * S : int64_t(std::llround(3.9 / speed * S));
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        ASSERT_EQ(rdVESetFrameSize(c, kW, kH), 1);
        VE_SCENE s = rdVECreateScene(0, length);
        VE_MEDIA m = rdVESceneAddMedia(s, src.c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_GE(rdVEAddScene(c, s), 0);
        rdVESetMediaPlaySpeed(m, speed);
        std::vector<uint8_t> px(size_t(kW) * kH * 4);
        const auto shown = [&](int64_t t) {
            EXPECT_EQ(rdve::testing::renderFrame(c, t, kW, kH, px.data()), 1);
            return numberOf(px);
        };
        // Odd times, the one a tester saw among them (4.85 s at 0.5), and times of the
        // export's frames that stand for a source frame's own time.
        for (double at : {0.01, 0.4999, 1.2345, 1.5, 2.9, 4.85, 22.0 / 30, 64.0 / 30, 146.0 / 30, 7.0 / 30}) {
            const int64_t t = std::llround(at * S);
            if (t >= length)
                continue;
            const int want = frameShownAt(kind, std::llround(at * speed * S));
            EXPECT_EQ(shown(t), want) << "at " << at << " s";
        }
        const std::string out = dir + "/" + kind.toStdString() + std::to_string(int(speed * 100)) + ".mkv";
        rdVESetOutPath(c, out.c_str());
        rdVESetVideoCodec(c, "libx264");
        rdVESetFPS(c, kFps);
        rdVESetVideoBitrate(c, 4000);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        ASSERT_EQ(rdVEEditMedia(c), 1);
        VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
        ASSERT_NE(snap, nullptr);
        const int frames = int(length * kFps / S);
        int apart = 0;
        for (int k = 0; k < frames; ++k) {
            const int64_t t = int64_t(std::llround(double(k) * S / kFps));
            const int rendered = shown(t);
            ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, t + S / kFps / 2, kW, kH, px.data()), 0);
            const int written = numberOf(px);
            if (written != rendered && ++apart <= 5)
                ADD_FAILURE() << "frame " << k << ": the render shows source frame " << rendered << ", the file "
                              << written;
        }
        rdVEMediaSnapshotClose(snap);
        EXPECT_EQ(apart, 0);
        rdVEVirtualVideoDestory(c);
    }
}

// The live preview's paused seeks, back and forth as a user steps and clicks, show the
// same source frame as the render at that time: the last one at or before the clip's
// source time.
TEST(KernelFramePick, PausedPreviewSeeksShowTheFrameOfTheirTime)
{
    for (const QString kind : {QStringLiteral("mp4"), QStringLiteral("webm")})
    for (double speed : {0.5, 0.25, 1.0, 2.0}) {
        SCOPED_TRACE(kind.toStdString() + " at " + std::to_string(speed));
        const std::string src = numberedFrames(kind);
        ASSERT_FALSE(src.empty());
        const int64_t length = int64_t(std::llround(3.9 / speed * S));
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        ASSERT_EQ(rdVESetFrameSize(c, kW, kH), 1);
        VE_SCENE s = rdVECreateScene(0, length);
        VE_MEDIA m = rdVESceneAddMedia(s, src.c_str());
        ASSERT_NE(m, nullptr);
        ASSERT_GE(rdVEAddScene(c, s), 0);
        rdVESetMediaPlaySpeed(m, speed);
        ASSERT_GE(rdVEPreviewInit(c), 0);
        QWidget host;
        auto* view = static_cast<QWidget*>(rdVEGetPreview(c));
        ASSERT_NE(view, nullptr);
        host.resize(kW, kH);
        view->setParent(&host);
        view->setGeometry(0, 0, kW, kH);
        host.show();
        ASSERT_GE(rdVEPreview(c), 0);
        ASSERT_GE(rdVEPreviewPause(c), 0);
        std::vector<uint8_t> px;
        const auto shownAt = [&](int64_t t) {
            EXPECT_GE(rdVEPreviewSeek(c, t), 0);
            rdve::hooks::FramePtr f;
            if (!QTest::qWaitFor([&] {
                    f = rdve::hooks::latestFrame(c);
                    return f && f->exact && f->time == t;
                }, 20000))
                return -2;
            if (f->width != kW || f->height != kH)
                return -3;
            return numberOf(f->bgra);
        };
        // Frame times of 25 and 30 fps, odd times, steps back by one frame and jumps.
        std::vector<double> times;
        for (double at : {0.0, 0.04, 0.08, 1.0 / 30, 2.0 / 30, 1.2345, 1.2, 1.16, 4.85, 146.0 / 30, 145.0 / 30, 2.9,
                          88.0 / 30, 3.5, 22.0 / 30, 23.0 / 30, 0.7, 7.0, 209.0 / 30, 214.0 / 30, 15.5, 464.0 / 30})
            if (std::llround(at * S) < length)
                times.push_back(at);
        for (double at : times) {
            const int want = frameShownAt(kind, std::llround(at * speed * S));
            EXPECT_EQ(shownAt(std::llround(at * S)), want) << "at " << at << " s";
        }
        rdVEPreviewStop(c);
        rdVEVirtualVideoDestory(c);
    }
}
