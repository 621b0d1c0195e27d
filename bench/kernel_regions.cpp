// Regions at 1080p: a 1080p clip plain, with a zoom region, with a mosaic region and with
// a logo-removal region, rendered at 1920x1080 on 2 cores (fastest of three interleaved runs).
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <vector>

namespace {

enum class Kind { Plain, Zoom, Mosaic, DeLogo };

double msPerFrame(const QString& clip, Kind kind, int frames)
{
    VE_COMPOSITION comp = rdVEVirtualVideoCreate();
    const int64_t end = int64_t(frames + 2) * 40000;
    VE_SCENE s = rdVECreateScene(0, end);
    VE_MEDIA m = rdVESceneAddMedia(s, clip.toUtf8().constData());
    rdVEAddScene(comp, s);
    const SLIDE_RECT r{0.25f, 0.25f, 0.75f, 0.75f};
    if (kind == Kind::Zoom)
        rdVEMediaAddZoom(m, 0, end, r);
    if (kind == Kind::Mosaic)
        rdVEMediaAddMosaic(m, SLIDE_RECT{0.35f, 0.35f, 0.65f, 0.65f});
    if (kind == Kind::DeLogo)
        rdVEMediaAddDeLogo(m, SLIDE_RECT{0.75f, 0.05f, 0.95f, 0.2f});
    std::vector<uint8_t> px(size_t(1920) * 1080 * 4);
    rdve::testing::renderFrame(comp, 0, 1920, 1080, px.data(), 0);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i)
        rdve::testing::renderFrame(comp, i * 40000LL, 1920, 1080, px.data(), 0);
    const double ms = double(t.nsecsElapsed()) / 1e6 / frames;
    rdVEVirtualVideoDestory(comp);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString clip = dir.path() + "/main.mp4";
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v",
                       "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", clip});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the test video\n");
        return 1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < std::min(2, QThread::idealThreadCount()); ++i)
        CPU_SET(i, &set);
    sched_setaffinity(0, sizeof set, &set);
    rdve::testing::setDecoderThreads(2);
    const int frames = 100;
    std::printf("regions: 1080p clip rendered at 1920x1080 on 2 cores, %d frames\n", frames);
    double ms[4] = {1e9, 1e9, 1e9, 1e9};
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < 4; ++k)
            ms[k] = std::min(ms[k], msPerFrame(clip, Kind(k), frames));
    std::printf("  plain      : %6.2f ms/frame\n", ms[0]);
    std::printf("  zoom       : %6.2f ms/frame (%.3f x plain; aim <= 1.05)\n", ms[1], ms[1] / ms[0]);
    std::printf("  mosaic     : %6.2f ms/frame (%.3f x plain; aim <= 1.1)\n", ms[2], ms[2] / ms[0]);
    std::printf("  logo gone  : %6.2f ms/frame (%.3f x plain; aim <= 1.1)\n", ms[3], ms[3] / ms[0]);
    return 0;
}
