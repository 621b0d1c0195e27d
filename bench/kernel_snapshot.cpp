// Filmstrip speed: 60 thumbnails (533x300) of a one-minute 1080p file, one per second,
// through one snapshot job, as the editor's filmstrip does.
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
        std::printf("  key frame every %3d frames (x264 %-9s): %.2f s for %d thumbnails\n", gop, preset,
                    t.elapsed() / 1000.0, ok);
    }
    return 0;
}
