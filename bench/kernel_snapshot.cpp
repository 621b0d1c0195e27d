// Filmstrip speed: 60 thumbnails (533x300) of a one-minute 1080p file, one per second,
// through one snapshot job, as the editor's filmstrip does.
//
// Snapshots are frame-accurate: the thumbnail at t is the frame shown at t, so every
// reference frame from the key frame before t up to t must be decoded. With one key
// frame every 10 s and a thumbnail every second that is nearly every frame of the file,
// so the floor is the time of decoding the whole file; it is printed beside each run
// (the ffmpeg tool and the engine's own decoder, same two cores and threads).
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <sched.h>
#include <utility>
#include <vector>

// Wall time of decoding the whole file with the ffmpeg tool (2 threads).
static double ffmpegDecodeSeconds(const QString& file)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("ffmpeg", {"-v", "error", "-threads", "2", "-i", file, "-an", "-f", "null", "-"});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return t.elapsed() / 1000.0;
}

static bool makeVideo(const QString& out, int gop, const QString& preset)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=60",
                       "-c:v", "libx264", "-preset", preset, "-g", QString::number(gop), "-pix_fmt", "yuv420p",
                       out});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // The aim is stated for two cores: run on two.
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    sched_setaffinity(0, sizeof set, &set);
    std::printf("snapshot: 60 thumbnails 533x300 of a 60 s 1920x1080 H.264 file, on 2 cores\n");
    const std::pair<int, const char*> kinds[] = {{25, "ultrafast"}, {50, "ultrafast"}, {250, "ultrafast"},
                                                 {250, "faster"}};
    for (auto [gop, preset] : kinds) {
        const QString file = dir.path() + QString("/minute_g%1_%2.mp4").arg(gop).arg(preset);
        if (!makeVideo(file, gop, preset)) {
            std::fprintf(stderr, "cannot make test video\n");
            return 1;
        }
        std::vector<uint8_t> px(533 * 300 * 4);
        QElapsedTimer t;
        t.start();
        VE_SNAPSHOT s = rdVEMediaSnapshotOpen(file.toUtf8().constData());
        int ok = 0;
        for (int i = 0; i < 60; ++i)
            ok += rdVEMediaSnapshotBGRA(s, 1, i == 0 ? 1 : i * 1000000LL, 533, 300, px.data()) > 0;
        rdVEMediaSnapshotClose(s);
        const double strip = t.elapsed() / 1000.0;
        QElapsedTimer d;
        d.start();
        const int64_t all = rdve::testing::decodeAllFrames(file.toUtf8().constData(), 2);
        const double engineAll = d.elapsed() / 1000.0;
        const double ffAll = ffmpegDecodeSeconds(file);
        std::printf("  key frame every %3d frames (x264 %-9s): %.2f s for %d thumbnails; decoding all %lld frames: "
                    "engine %.2f s, ffmpeg tool %.2f s\n",
                    gop, preset, strip, ok, (long long)all, engineAll, ffAll);
    }
    return 0;
}
