// Photos of every size: the time and the memory of probing a JPEG and drawing it into
// a 1920 x 1080 frame, each size in a process of its own (a fresh peak RSS), for a
// phone's 4000 x 3000 photo up to 32768 pixels a side. A JPEG is decoded at the
// reduced scale that still covers the kept picture (at most 4096 a side), so the
// memory grows with the file's bytes, not with its pixels.
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

static long peakRssMb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// One size: probe and one frame drawn, printed as a row.
static int drawOne(const char* path)
{
    QElapsedTimer t;
    t.start();
    int64_t duration = 0;
    VE_AUDIO_INFO audio{};
    VE_VIDEO_INFO video{};
    if (rdVEGetMediaInfoLite(path, &duration, &audio, &video) != RDVE_OK)
        return 1;
    const double probed = t.elapsed() / 1000.0;
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 5000000);
    if (!rdVESceneAddMedia(s, path))
        return 1;
    rdVEAddScene(c, s);
    std::vector<uint8_t> px(size_t(1920) * 1080 * 4);
    if (rdve::testing::renderFrame(c, 0, 1920, 1080, px.data()) != RDVE_OK)
        return 1;
    std::printf("%6d x %-6d  probe %6.2f s  probe + first frame %6.2f s  peak RSS %5ld MB\n", video.width,
                video.height, probed, t.elapsed() / 1000.0, peakRssMb());
    rdVEVirtualVideoDestory(c);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--one")
        return drawOne(argv[2]);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const int sizes[][2] = {{4000, 3000}, {10000, 10000}, {16384, 9216}, {16384, 16384}, {32768, 8192}};
    for (const auto& sz : sizes) {
        const QString file = dir.filePath(QStringLiteral("photo_%1x%2.jpg").arg(sz[0]).arg(sz[1]));
        QProcess make;
        make.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                              QStringLiteral("testsrc2=s=480x270,scale=%1:%2").arg(sz[0]).arg(sz[1]), "-frames:v", "1",
                              "-q:v", "3", "-pix_fmt", "yuvj420p", file});
        if (!make.waitForFinished(600000) || make.exitCode() != 0) {
            std::printf("%d x %d: ffmpeg could not make it\n", sz[0], sz[1]);
            continue;
        }
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(), {"--one", file});
        if (!one.waitForFinished(600000) || one.exitCode() != 0)
            std::printf("%d x %d: not drawn\n", sz[0], sz[1]);
    }
    return 0;
}
