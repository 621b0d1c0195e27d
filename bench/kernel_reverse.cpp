// Reversed copy of a 1080p clip: wall time and peak resident memory (the reverse runs
// in a child process, measured with rusage).
//
//   kernel_reverse [seconds=60]
#include "ChildRun.h"
#include "rdve.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// One program plays both parts: with "--child in out" it does the reverse and nothing else,
// otherwise it makes the clip and starts itself again in that role. Keeping the clip's making out
// of the child leaves the measured peak to the reverse alone.
int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--child") {
        VE_REVERSE h = rdVEMediaReverseCreate();
        rdVEMediaReverseSetInputFile(h, argv[2]);
        rdVEMediaReverseSetOutputPath(h, argv[3]);
        const int r = rdVEMediaReverseEncode(h);
        rdVEMediaReverseClose(h);
        // An encode result of 1 is success and becomes exit status 0; all other results exit with
        // 1.
        return r == 1 ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so "abc", 0 and 1 all end as a 2 second clip.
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
    const bench::ChildRun run = bench::runChild({bench::selfPath(argv[0]), "--child", in, out});
    if (!run.ok) {
        std::fprintf(stderr, "reverse failed\n");
        return 1;
    }
    std::printf("reverse: %d s 1920x1080 30 fps H.264 + AAC clip -> reversed H.264 (veryfast, crf 18) + AAC mp4, %ld cores\n",
                seconds, sysconf(_SC_NPROCESSORS_ONLN));
    // Above 1 is faster than playback: a 60 s clip reversed in 20 s prints 3.00 x.
    std::printf("  wall %.2f s (%.2f x real time), peak %.1f MB\n", run.seconds, seconds / run.seconds, run.peakMb);
    return 0;
}
