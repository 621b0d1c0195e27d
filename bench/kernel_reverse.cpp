// Reversed copy of a 1080p clip: wall time and peak resident memory (the reverse runs
// in a child process, measured with rusage).
//
//   kernel_reverse [seconds=60]
#include "rdve.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child") {
        VE_REVERSE h = rdVEMediaReverseCreate();
        rdVEMediaReverseSetInputFile(h, argv[2]);
        rdVEMediaReverseSetOutputPath(h, argv[3]);
        const int r = rdVEMediaReverseEncode(h);
        rdVEMediaReverseClose(h);
        return r == 1 ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 60;
    QTemporaryDir dir;
    const QString src = dir.path() + "/source.mp4";
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                       QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-ac", "2", "-c:v",
                       "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", src});
    if (!p.waitForFinished(1800000) || p.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the source video\n");
        return 1;
    }
    const std::string out = (dir.path() + "/reversed.mp4").toStdString();
    const std::string in = src.toStdString();
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", "kernel_reverse", "--child", in.c_str(), out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "reverse failed\n");
        return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("reverse: %d s 1920x1080 30 fps H.264 + AAC clip -> reversed H.264 (veryfast, crf 18) + AAC mp4, %ld cores\n",
                seconds, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  wall %.2f s (%.2f x real time), peak %.1f MB\n", wall, seconds / wall, ru.ru_maxrss / 1024.0);
    return 0;
}
