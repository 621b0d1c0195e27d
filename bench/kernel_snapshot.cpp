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
#include <vector>

static bool makeVideo(const QString& out, int gop)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=60",
                       "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(gop), "-pix_fmt", "yuv420p",
                       out});
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("snapshot: 60 thumbnails 533x300 of a 60 s 1920x1080 H.264 file (%d cores)\n",
                QThread::idealThreadCount());
    for (int gop : {25, 50, 250}) {
        const QString file = dir.path() + QString("/minute_g%1.mp4").arg(gop);
        if (!makeVideo(file, gop)) {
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
        std::printf("  key frame every %3d frames: %.2f s for %d thumbnails\n", gop, t.elapsed() / 1000.0, ok);
    }
    return 0;
}
