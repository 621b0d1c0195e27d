// Compose speed: a 1080p timeline with one main clip and two picture-in-picture clips,
// rendered at 640x360 and 1920x1080, on one thread and on all cores.
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sched.h>
#include <vector>

// Restricts the process to its first n CPUs (n <= 0: all of them).
static void useCores(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int total = QThread::idealThreadCount();
    for (int i = 0; i < (n > 0 ? n : total); ++i)
        CPU_SET(i, &set);
    // Pid 0 means the calling thread. Threads it starts later inherit the mask, so this has to
    // come before the work that starts them.
    sched_setaffinity(0, sizeof set, &set);
}

// src names an ffmpeg test pattern generator. A run longer than ten minutes or a non-zero exit
// code counts as failure.
static bool makeVideo(const QString& out, const QString& src, int seconds)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QString("%1=size=1920x1080:rate=25:duration=%2").arg(src).arg(seconds), "-c:v", "libx264",
                       "-preset", "veryfast", "-pix_fmt", "yuv420p", out});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The 25 has to match the rate in makeVideo: 8 s gives 200 frames.
    const int seconds = 8, frames = seconds * 25;
    const QString a = dir.path() + "/main.mp4", b = dir.path() + "/pip1.mp4", c2 = dir.path() + "/pip2.mp4";
    if (!makeVideo(a, "testsrc2", seconds) || !makeVideo(b, "testsrc", seconds) || !makeVideo(c2, "smptebars", seconds)) {
        std::fprintf(stderr, "cannot make test videos\n");
        return 1;
    }
    std::printf("compose: main clip + 2 picture-in-picture clips, all 1920x1080 H.264, %d frames\n", frames);
    // Read before useCores first narrows the mask, as a later count could reflect the restriction.
    const int cores = QThread::idealThreadCount();
    std::printf("(render threads: 1 on one core, else all; decoder threads = cores)\n");
    for (auto [w, h] : {std::pair{640, 360}, std::pair{1920, 1080}}) {
        // On a two-core machine the last two passes are the same setting, printed twice.
        for (int threads : {1, 2, cores}) {
            useCores(threads); // "on N cores": the whole process on N CPUs
            rdve::testing::setDecoderThreads(threads);
            VE_COMPOSITION comp = rdVEVirtualVideoCreate();
            const int64_t end = seconds * 1000000LL;
            VE_SCENE s = rdVECreateScene(0, end);
            rdVESceneAddMedia(s, a.toUtf8().constData());
            rdVEAddScene(comp, s);
            // Edges as fractions of the output: each clip spans 0.4 both ways, 768x432 at
            // 1920x1080, and the two don't overlap.
            const SLIDE_RECT rects[] = {{0.55f, 0.05f, 0.95f, 0.45f}, {0.05f, 0.55f, 0.45f, 0.95f}};
            const QString* files[] = {&b, &c2};
            for (int i = 0; i < 2; ++i) {
                VE_SCENE p = rdVECreatePIPScene(0, end);
                VE_MEDIA m = rdVESceneAddMedia(p, files[i]->toUtf8().constData());
                rdVESetMediaShowRect(m, rects[i]);
                if (i == 1)
                    rdVESetMediaTransparency(m, 0.7);
                rdVEAddScene(comp, p);
            }
            std::vector<uint8_t> px(size_t(w) * h * 4);
            QElapsedTimer t;
            // Building the timeline isn't timed, but whatever the first render sets up is, since
            // no frame is rendered beforehand.
            t.start();
            // Times are in microseconds, 40000 per frame at 25 fps; the last frame, 199, falls at
            // 7.96 s, inside the 8 s scenes.
            for (int i = 0; i < frames; ++i)
                rdve::testing::renderFrame(comp, i * 40000LL, w, h, px.data(), threads == 1 ? 1 : 0);
            const double sec = t.elapsed() / 1000.0;
            rdVEVirtualVideoDestory(comp);
            // 200 frames in 2 s would print 100.0 fps and 4.0x.
            std::printf("  %4dx%-4d on %d core(s): %7.1f fps  (%.1fx real time at 25 fps)\n", w, h, threads,
                        frames / sec, frames / sec / 25.0);
        }
    }
    return 0;
}
