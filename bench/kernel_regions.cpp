// Regions and clip animations at 1080p: a 1080p clip plain, with a zoom region, with a
// mosaic region and with a logo-removal region; and the same clip with a picture-in-picture
// clip above it, still, animated (size, move and fade) and animated with a turn. Rendered
// at 1920x1080 on 2 cores (fastest of three interleaved runs).
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <vector>

namespace {

enum class Kind { Plain, Zoom, Mosaic, DeLogo, PipStill, PipAnimated, PipTurned, Count };

double msPerFrame(const QString& clip, const QString& dir, Kind kind, int frames)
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
    if (kind >= Kind::PipStill) {
        VE_SCENE ps = rdVECreatePIPScene(0, end);
        VE_MEDIA pm = rdVESceneAddMedia(ps, clip.toUtf8().constData());
        rdVESetMediaShowRect(pm, SLIDE_RECT{0.5f, 0.05f, 0.95f, 0.5f});
        rdVEAddScene(comp, ps);
        if (kind == Kind::PipAnimated)
            rdVESetMediaAnimation(pm, (dir + "/grow.json").toUtf8().constData(), 0, 0, end);
        if (kind == Kind::PipTurned)
            rdVESetMediaAnimation(pm, (dir + "/turn.json").toUtf8().constData(), 0, 0, end);
    }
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
    const auto write = [&](const QString& name, const char* text) {
        QFile f(dir.path() + "/" + name);
        return f.open(QIODevice::WriteOnly) && f.write(text) > 0;
    };
    if (!write("grow.json", R"({"keyframes": [{"t": 0, "scale": 0.5, "alpha": 0, "x": -0.2},
                                              {"t": 1, "scale": 1, "alpha": 1}], "easing": "easeOut"})") ||
        !write("turn.json", R"({"keyframes": [{"t": 0, "scale": 0.5, "rotate": -90}, {"t": 1}]})")) {
        std::fprintf(stderr, "cannot write the animations\n");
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
    constexpr int kinds = int(Kind::Count);
    double ms[kinds];
    std::fill(ms, ms + kinds, 1e9);
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < kinds; ++k)
            ms[k] = std::min(ms[k], msPerFrame(clip, dir.path(), Kind(k), frames));
    std::printf("  plain      : %6.2f ms/frame\n", ms[0]);
    std::printf("  zoom       : %6.2f ms/frame (%.3f x plain; aim <= 1.05)\n", ms[1], ms[1] / ms[0]);
    std::printf("  mosaic     : %6.2f ms/frame (%.3f x plain; aim <= 1.1)\n", ms[2], ms[2] / ms[0]);
    std::printf("  logo gone  : %6.2f ms/frame (%.3f x plain; aim <= 1.1)\n", ms[3], ms[3] / ms[0]);
    std::printf("  pip still  : %6.2f ms/frame\n", ms[4]);
    std::printf("  pip moving : %6.2f ms/frame (%.3f x still pip; aim <= 1.1)\n", ms[5], ms[5] / ms[4]);
    std::printf("  pip turning: %6.2f ms/frame (%.3f x still pip; no aim)\n", ms[6], ms[6] / ms[4]);
    return 0;
}
