// How long a proxy of a phone's 4K film takes: 30 s of 3840x2160 HEVC at 40 Mbit/s with
// a key frame every second (made once and kept in /tmp), or the file given, through
// rdVEMakeProxy on the cores the process may use (run it under `taskset -c 0,1` for two),
// beside FFmpeg's plain decode of the same file on the same cores.
//   kernel_proxy [FILE [PROXY]]   PROXY: where to keep the proxy (for kernel_playback --proxies)
#include "rdve_proxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <sched.h>
#include <sys/resource.h>

static bool makeFilm(const QString& out)
{
    if (QFileInfo::exists(out))
        return true;
    std::fprintf(stderr, "making %s (once)...\n", qPrintable(out));
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=s=3840x2160:r=30:d=30", "-f", "lavfi",
                       "-i", "sine=frequency=440:sample_rate=48000:duration=30", "-c:v", "libx265", "-preset",
                       "ultrafast", "-b:v", "40M", "-x265-params", "keyint=30:min-keyint=30:log-level=error",
                       "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                       "bt709", "-c:a", "aac", "-shortest", "-tag:v", "hvc1", out + ".tmp.mp4"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    return QFile::rename(out + ".tmp.mp4", out);
}

static double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : QThread::idealThreadCount();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString film = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/reelwright-bench-hevc4k.mp4");
    if (!makeFilm(film)) {
        std::fprintf(stderr, "cannot make the film\n");
        return 1;
    }
    const int cores = usableCores();
    const bool keep = argc > 2;
    const QString proxy = keep ? QString::fromLocal8Bit(argv[2]) : film + ".proxy.mov";
    RDVE_PROXY_OPTIONS o{540, 4, 0, 0};
    QElapsedTimer t;
    const double cpu0 = cpuSeconds();
    t.start();
    const int r = rdVEMakeProxy(film.toUtf8().constData(), proxy.toUtf8().constData(), &o, nullptr, nullptr);
    const double made = t.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    if (r != RDVE_OK) {
        std::fprintf(stderr, "proxy failed: %d\n", r);
        return 1;
    }
    QProcess p;
    t.restart();
    p.start("ffmpeg", {"-v", "error", "-threads", QString::number(cores), "-i", film, "-map", "0:v", "-f", "null", "-"});
    p.waitForFinished(-1);
    const double decode = t.elapsed() / 1000.0;
    std::printf("proxy of %s on %d cores: %.1f s, %.1f s of CPU (ffmpeg's decode alone %.1f s); %lld bytes\n",
                qPrintable(QFileInfo(film).fileName()), cores, made, cpu, decode,
                static_cast<long long>(QFileInfo(proxy).size()));
    if (!keep)
        QFile::remove(proxy);
    return 0;
}
