// Sequential decode speed of a 1080p H.264 file through the engine, side by side
// with `ffmpeg -i FILE -f null -` using the same thread count.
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

static bool makeVideo(const QString& out, int seconds)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QString("testsrc2=size=1920x1080:rate=25:duration=%1").arg(seconds), "-c:v", "libx264",
                       "-preset", "veryfast", "-pix_fmt", "yuv420p", out});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Restricts the process (and the ffmpeg it starts) to its first n CPUs.
static void useCores(int n)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < n; ++i)
        CPU_SET(i, &set);
    sched_setaffinity(0, sizeof set, &set);
}

static double ffmpegSeconds(const QString& file, int threads)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("ffmpeg", {"-v", "error", "-threads", QString::number(threads), "-i", file, "-f", "null", "-"});
    p.waitForFinished(600000);
    return t.elapsed() / 1000.0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.path() + "/decode1080.mp4";
    const int seconds = 20, frames = seconds * 25;
    if (!makeVideo(file, seconds)) {
        std::fprintf(stderr, "cannot make test video\n");
        return 1;
    }
    std::printf("decode: %d frames of 1920x1080 H.264 (testsrc2, veryfast)\n", frames);
    for (int threads : {1, 2, QThread::idealThreadCount()}) {
        useCores(threads); // both sides on the same `threads` CPUs
        rdve::testing::setDecoderThreads(threads);
        // The engine's decoder reading in order.
        QElapsedTimer t;
        t.start();
        const int64_t n = rdve::testing::decodeAllFrames(file.toUtf8().constData(), threads);
        const double engine = t.elapsed() / 1000.0;
        // The same through the render path (16x16 output: decode plus a tiny scale).
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        VE_SCENE s = rdVECreateScene(0, seconds * 1000000LL);
        rdVESceneAddMedia(s, file.toUtf8().constData());
        rdVEAddScene(c, s);
        std::vector<uint8_t> px(16 * 16 * 4);
        t.restart();
        for (int i = 0; i < frames; ++i)
            rdve::testing::renderFrame(c, i * 40000LL, 16, 16, px.data());
        const double render = t.elapsed() / 1000.0;
        rdVEVirtualVideoDestory(c);
        if (n != frames)
            std::printf("  (engine decoded %lld frames)\n", (long long)n);
        const double ff = ffmpegSeconds(file, threads);
        std::printf("  threads %2d: engine decoder %6.1f fps  render path %6.1f fps  ffmpeg %6.1f fps  "
                    "ratio decoder/ffmpeg %.2fx\n",
                    threads, frames / engine, frames / render, frames / ff, ff / engine);
    }
    return 0;
}
