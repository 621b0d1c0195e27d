// Captions at 1080p: a main clip with five captions on top, upright, turned and in their
// entry animations, rendered at 1920x1080 on 2 cores; milliseconds per frame after the
// first frame (which makes every caption's pictures).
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

// Finds what captions add to a frame by rendering the same clip without them and with three kinds
// of them. The media is made with ffmpeg first, on all cores; only then is the process held to two
// cores and the rendering timed. Each msPerFrame call builds, renders and destroys its own
// composition, so the kinds share nothing but the media files.
void useCores(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < std::min(n, QThread::idealThreadCount()); ++i)
        CPU_SET(i, &set);
    // Pid 0 means the calling thread. Threads it starts later inherit the mask but existing ones
    // do not, so this has to come before the first render.
    sched_setaffinity(0, sizeof set, &set);
}

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    // A missing tool also ends here as false, since waitForFinished fails when the process never
    // started.
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

enum class Kind { None, Upright, Turned, Animated };

double msPerFrame(const QString& clip, const QString& text, Kind kind, int frames)
{
    VE_COMPOSITION comp = rdVEVirtualVideoCreate();
    // Times are in microseconds, 40000 to a frame at 25 fps. With 100 frames the last render is at
    // 4,000,000 and the scene ends at 4,080,000, so every timed frame lies inside it.
    const int64_t end = int64_t(frames + 2) * 40000;
    VE_SCENE s = rdVECreateScene(0, end);
    rdVESceneAddMedia(s, clip.toUtf8().constData());
    rdVEAddScene(comp, s);
    if (kind != Kind::None) {
        for (int i = 0; i < 5; ++i) {
            // Rows are 0.18 apart and 0.12 high, so upright captions do not overlap; the fifth
            // spans 0.77 to 0.89 of the height.
            const float top = 0.05f + 0.18f * i;
            VE_CAPTION cap = rdVECreateCaption(comp, text.toUtf8().constData(), 0, end,
                                               SLIDE_RECT{0.1f + 0.05f * i, top, 0.6f + 0.05f * i, top + 0.12f});
            rdVEAddCaption(comp, 0, cap);
            if (kind == Kind::Turned)
                rdVESetCaptionAngle(comp, cap, 10 + 15 * i);
            if (kind == Kind::Animated) {
                // Entries that last the whole run: fade, slides, zoom, rotate in.
                const int codes[5] = {1, 2, 5, 6, 8};
                rdVESetCaptionAnimation(comp, cap, codes[i]);
                rdVESetCaptionAnimationTime(comp, cap, end);
            }
        }
    }
    std::vector<uint8_t> px(size_t(1920) * 1080 * 4);
    // Rendered before the clock starts, to keep the one-time work out of the average.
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
    const QString clip = dir.path() + "/main.mp4", text = dir.path() + "/caption.png";
    // Six seconds at 25 fps is 150 frames, enough for the 102 the scene spans. The caption's
    // background has zero alpha, so the clip shows around the letters.
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v", "libx264", "-preset",
                 "veryfast", "-pix_fmt", "yuv420p", clip}) ||
        !ffmpeg({"-f", "lavfi", "-i", "color=c=black@0:s=960x130,format=rgba", "-vf",
                 "drawtext=text='A caption of some length':fontsize=90:fontcolor=white:borderw=5:bordercolor=black:"
                 "x=20:y=15",
                 "-frames:v", "1", text})) {
        std::fprintf(stderr, "cannot make the test media\n");
        return 1;
    }
    useCores(2);
    rdve::testing::setDecoderThreads(2);
    const int frames = 100;
    std::printf("captions: 1080p clip + five 960x130 captions rendered at 1920x1080 on 2 cores, %d frames\n", frames);
    // Starts far above any real time, so the first round replaces it.
    double none = 1e9, upright = 1e9, turned = 1e9, animated = 1e9;
    for (int run = 0; run < 3; ++run) { // interleaved, fastest of three: the machine may be shared
        none = std::min(none, msPerFrame(clip, text, Kind::None, frames));
        upright = std::min(upright, msPerFrame(clip, text, Kind::Upright, frames));
        turned = std::min(turned, msPerFrame(clip, text, Kind::Turned, frames));
        animated = std::min(animated, msPerFrame(clip, text, Kind::Animated, frames));
    }
    std::printf("  clip alone        : %6.2f ms/frame\n", none);
    std::printf("  5 upright captions: %6.2f ms/frame\n", upright);
    std::printf("  5 turned captions : %6.2f ms/frame (%.3f x upright; aim <= 1.1)\n", turned, turned / upright);
    // The extra time is shared among the five captions: 15 ms against 10 ms upright prints 1.00 ms
    // each.
    std::printf("  5 animated        : %6.2f ms/frame (%.2f ms per animated caption over upright; aim <= 2)\n",
                animated, (animated - upright) / 5);
    return 0;
}
