// Regions and clip animations at 1080p: a 1080p clip plain, with a zoom region (twice the
// size, and 5/3 of it), with a mosaic region and with a logo-removal region; and the same clip with a picture-in-picture
// clip above it, still, animated (size, move and fade) and animated with a turn. Rendered
// at 1920x1080 on 2 cores (fastest of three interleaved runs). With the argument `only=NAME`
// (plain, zoom, zoom53, mosaic, logo, pip, moving, turning) one case runs alone, for a profiler;
// `clip=PATH` uses that clip instead of making one; `stages` prints only the stage figures.
#include "rdve.h"
#include "rdve_testing.h"

#include "../kernel/src/decoder.h"
#include "../kernel/src/effects.h"
#include "../kernel/src/picture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <vector>

namespace {

enum class Kind { Plain, Zoom, ZoomOther, Mosaic, DeLogo, PipStill, PipAnimated, PipTurned, Count };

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
    if (kind == Kind::ZoomOther)
        rdVEMediaAddZoom(m, 0, end, SLIDE_RECT{0.1f, 0.2f, 0.7f, 0.8f});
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

// The region stages alone on one decoded 1080p frame, on one thread (no decoding, so
// the figures hold on a busy machine): the conversion of the whole frame, of a zoom
// region exactly half its size and of one 0.6 of its size, and the effect stage with a
// mosaic and with a logo-removal region, in place as the renderer runs it.
void stages(const QString& clip)
{
    auto dec = rdve::VideoDecoder::open(clip.toStdString(), 1);
    const AVFrame* f = dec ? dec->frameAt(1000000) : nullptr;
    if (!f) {
        std::fprintf(stderr, "cannot decode the test video\n");
        return;
    }
    const auto best = [](auto&& fn) {
        double ms = 1e9;
        for (int run = 0; run < 7; ++run) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < 20; ++i)
                fn();
            ms = std::min(ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 20);
        }
        return ms;
    };
    rdve::FrameScaler scaler(1);
    rdve::Image img;
    img.resize(1920, 1080);
    const auto convert = [&](int x0, int y0, int x1, int y1) {
        return best([&] { scaler.scale(f, x0, y0, x1, y1, 1920, 1080, img.px.data(), 1920 * 4); });
    };
    const double plain = convert(0, 0, 1920, 1080);
    const double half = convert(480, 270, 1440, 810);
    const double part = convert(384, 216, 1536, 864);
    std::printf("stages on one thread, one 1080p frame:\n");
    std::printf("  conversion, whole frame    : %6.3f ms\n", plain);
    std::printf("  conversion, zoom 0.5 x 0.5 : %6.3f ms (+%.3f)\n", half, half - plain);
    std::printf("  conversion, zoom 0.6 x 0.6 : %6.3f ms (+%.3f)\n", part, part - plain);
    // While a zoom eases in or out the region's size changes from frame to frame.
    int k = 0;
    const double easing = best([&] {
        ++k;
        scaler.scale(f, 300 + k % 7, 170, 1620, 910, 1920, 1080, img.px.data(), 1920 * 4);
    });
    std::printf("  conversion, zoom easing    : %6.3f ms (+%.3f)\n", easing, easing - plain);
    scaler.scale(f, 0, 0, 1920, 1080, 1920, 1080, img.px.data(), 1920 * 4);
    const rdve::PlacedArea area{0, 0, 0, 0, 1920, 1080, 27};
    const auto region = [&](bool mosaic) {
        rdve::Effects fx;
        fx.version = 1;
        (mosaic ? fx.mosaics : fx.delogos)
            .push_back(mosaic ? rdve::RegionBox{0.35, 0.35, 0.65, 0.65} : rdve::RegionBox{0.75, 0.05, 0.95, 0.2});
        rdve::EffectTables tables;
        rdve::Image work = img;
        return best([&] {
            std::memcpy(work.px.data(), img.px.data(), img.px.size()); // a fresh picture, as after scaling
            rdve::applyEffects(fx, work, area, work, tables, 1);
        }) - best([&] { std::memcpy(work.px.data(), img.px.data(), img.px.size()); });
    };
    std::printf("  effect stage, mosaic       : %6.3f ms\n", region(true));
    std::printf("  effect stage, logo removal : %6.3f ms\n", region(false));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString clip = dir.path() + "/main.mp4";
    for (int i = 1; i < argc; ++i)
        if (QString::fromUtf8(argv[i]).startsWith("clip="))
            clip = QString::fromUtf8(argv[i]).mid(5);
    QProcess p;
    const bool make = !QFile::exists(clip);
    if (make)
        p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v",
                       "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", clip});
    if (make && (!p.waitForFinished(600000) || p.exitCode() != 0)) {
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
    for (int i = 1; i < argc; ++i)
        if (QString::fromUtf8(argv[i]) == "stages") {
            stages(clip);
            return 0;
        }
    const char* names[] = {"plain", "zoom", "zoom53", "mosaic", "logo", "pip", "moving", "turning"};
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromUtf8(argv[i]);
        for (int k = 0; a.startsWith("only=") && k < int(Kind::Count); ++k)
            if (a.mid(5) == names[k]) {
                double t = 1e9;
                for (int run = 0; run < 10; ++run)
                    t = std::min(t, msPerFrame(clip, dir.path(), Kind(k), frames));
                std::printf("%s alone: %6.2f ms/frame\n", names[k], t);
                return 0;
            }
    }
    std::printf("regions: 1080p clip rendered at 1920x1080 on 2 cores, %d frames\n", frames);
    constexpr int kinds = int(Kind::Count);
    double ms[kinds];
    std::fill(ms, ms + kinds, 1e9);
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < kinds; ++k)
            ms[k] = std::min(ms[k], msPerFrame(clip, dir.path(), Kind(k), frames));
    std::printf("  plain      : %6.2f ms/frame\n", ms[0]);
    std::printf("  zoom       : %6.2f ms/frame (%.3f x plain; aim <= 1.05)\n", ms[1], ms[1] / ms[0]);
    std::printf("  zoom x 5/3 : %6.2f ms/frame (%.3f x plain; no aim)\n", ms[2], ms[2] / ms[0]);
    std::printf("  mosaic     : %6.2f ms/frame (%.3f x plain; aim <= 1.1)\n", ms[3], ms[3] / ms[0]);
    std::printf("  logo gone  : %6.2f ms/frame (%.3f x plain; aim <= 1.1)\n", ms[4], ms[4] / ms[0]);
    std::printf("  pip still  : %6.2f ms/frame\n", ms[5]);
    std::printf("  pip moving : %6.2f ms/frame (%.3f x still pip; aim <= 1.1)\n", ms[6], ms[6] / ms[5]);
    std::printf("  pip turning: %6.2f ms/frame (%.3f x still pip; no aim)\n", ms[7], ms[7] / ms[5]);
    stages(clip);
    return 0;
}
