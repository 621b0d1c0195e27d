// Export speed and memory: a 1080p timeline of one H.264 + AAC clip exported to mp4
// (libx264 + AAC, the engine's preset, same bit rates), against the ffmpeg tool with
// the same settings. Each export runs in a child process so that its wall time and
// peak resident memory (rusage) are measured alone.
//
//   kernel_export [seconds=60] [long-minutes=10] [runs=3] [threads=4,6,8]
//
// The short exports run `runs` times, interleaved (ffmpeg, engine, engine composed,
// ffmpeg, ...), and the fastest run of each is compared: on a shared machine the
// fastest is the one least disturbed by other work. Every run's time is printed too.
// Aims: composed <= 1.1 x the tool's time, as is <= 1.05 x.
//
// Memory: peak resident memory of the tool and of the engine (as is and composed) at
// each encoder thread count of `threads`; aim: the engine's share at most 30 MB above
// the tool's. The long exports (1 minute and `long-minutes`) repeat the clip on the
// timeline (one scene per repeat) so that no long source file is needed; aim: the same
// peak for both.
#include "ChildRun.h"
#include "rdve.h"

#include "../kernel/src/cores.h"
#include "../kernel/src/export_job.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kVideoKbps = 8000, kAudioKbps = 128, kFps = 30;

// Child: export `repeats` copies of a `seconds`-long clip back to back; mirrored
// (every frame composed) or as it is (frames handed to the encoder as decoded).
int exportChild(const char* src, int seconds, int repeats, const char* out, bool mirrored, int threads)
{
    rdve::ExportJob::setEncoderThreads(threads);
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    if (rdVESetFrameSize(c, 1920, 1080) < 0)
        return 2;
    const int64_t len = int64_t(seconds) * 1000000;
    for (int i = 0; i < repeats; ++i) {
        VE_SCENE s = rdVECreateScene(i * len, (i + 1) * len);
        VE_MEDIA m = rdVESceneAddMedia(s, src);
        if (!m || rdVEAddScene(c, s) < 0)
            return 3;
        rdVESetMediaTimeLine(m, 0, len);
        rdVESetMediaCutTime(m, 0, len);
        if (mirrored)
            rdVESetMediaFlip(m, 1);
    }
    rdVESetOutPath(c, out);
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, kFps);
    rdVESetVideoBitrate(c, kVideoKbps);
    rdVESetAudioCodec(c, "aac");
    rdVESetAudioChannels(c, 2);
    rdVESetAudioSamples(c, 44100);
    rdVESetAudioBitrate(c, kAudioKbps);
    if (rdVEEditMediaInit(c) != 1 || rdVEEditMedia(c) != 1)
        return 4;
    rdVEEditStop(c);
    rdVEVirtualVideoDestory(c);
    return 0;
}

} // namespace

std::vector<int> parseList(const char* text)
{
    std::vector<int> v;
    for (const char* p = text; *p;) {
        char* end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (n > 0)
            v.push_back(int(n));
        p = *end ? end + 1 : end;
    }
    return v;
}

int main(int argc, char** argv)
{
    if (argc == 8 && std::string(argv[1]) == "--child")
        return exportChild(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5], std::atoi(argv[6]) != 0,
                           std::atoi(argv[7]));

    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int longMinutes = argc > 2 ? std::max(0, std::atoi(argv[2])) : 10;
    const std::vector<int> threadCounts = parseList(argc > 4 ? argv[4] : "4,6,8");
    QTemporaryDir dir;
    const std::string src = (dir.path() + "/source.mp4").toStdString();
    if (!bench::makeExportSource(QString::fromStdString(src), seconds)) {
        std::fprintf(stderr, "cannot make the source video\n");
        return 1;
    }
    const std::string me = bench::selfPath(argv[0]);
    const std::string engineOut = (dir.path() + "/engine.mp4").toStdString();
    const std::string ffOut = (dir.path() + "/ffmpeg.mp4").toStdString();
    const std::string preset = rdve::ExportJob::kPreset;
    const int defThreads = rdve::ExportJob::encoderThreads();

    std::printf("export: %d s 1920x1080 %d fps H.264 + AAC clip -> mp4 (libx264 preset %s, %d threads, %d kbit/s; "
                "AAC %d kbit/s 44.1 kHz stereo), %d cores\n",
                seconds, kFps, preset.c_str(), defThreads, kVideoKbps, kAudioKbps, rdve::usableCores());
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const auto ffArgs = [&](int threads) {
        return std::vector<std::string>{"ffmpeg", "-v", "error", "-y", "-i", src, "-c:v", "libx264", "-threads",
                                        std::to_string(threads), "-preset", preset, "-b:v",
                                        std::to_string(kVideoKbps) + "k", "-r", std::to_string(kFps), "-pix_fmt",
                                        "yuv420p", "-c:a", "aac", "-b:a", std::to_string(kAudioKbps) + "k", "-ar",
                                        "44100", "-ac", "2", ffOut};
    };
    const auto engineArgs = [&](int repeats, bool composed, int threads) {
        return std::vector<std::string>{me, "--child", src, std::to_string(seconds), std::to_string(repeats),
                                        engineOut, composed ? "1" : "0", std::to_string(threads)};
    };
    bench::ChildRun ff, engine, composed;
    std::string ffAll, engineAll, composedAll;
    const auto keep = [](bench::ChildRun& best, const bench::ChildRun& r, std::string& all) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%.2f", all.empty() ? "" : " ", r.seconds);
        all += buf;
        bench::keepFastest(best, r);
        return r.ok;
    };
    for (int i = 0; i < runs; ++i) {
        if (!keep(ff, bench::runChild(ffArgs(defThreads)), ffAll) ||
            !keep(engine, bench::runChild(engineArgs(1, false, defThreads)), engineAll) ||
            !keep(composed, bench::runChild(engineArgs(1, true, defThreads)), composedAll)) {
            std::fprintf(stderr, "export failed (ffmpeg %d, engine %d, composed %d)\n", ff.ok, engine.ok, composed.ok);
            return 1;
        }
    }
    std::printf("  fastest of %d interleaved runs (all runs, s: ffmpeg %s | engine %s | composed %s)\n", runs,
                ffAll.c_str(), engineAll.c_str(), composedAll.c_str());
    std::printf("  ffmpeg tool : %7.2f s wall (%5.1f x real time), peak %6.1f MB\n", ff.seconds, seconds / ff.seconds,
                ff.peakMb);
    std::printf("  engine      : %7.2f s wall (%5.1f x real time), peak %6.1f MB\n", engine.seconds,
                seconds / engine.seconds, engine.peakMb);
    std::printf("  engine, every frame composed (clip mirrored): %7.2f s wall, peak %6.1f MB\n", composed.seconds,
                composed.peakMb);
    std::printf("  ratio engine / ffmpeg wall time: %.3f as is (aim <= 1.05), %.3f composed (aim <= 1.1)\n",
                engine.seconds / ff.seconds, composed.seconds / ff.seconds);

    std::printf("  peak memory by encoder threads (aim: engine <= tool + 30 MB)\n");
    for (const int t : threadCounts) {
        const bench::ChildRun f = bench::runChild(ffArgs(t)), e = bench::runChild(engineArgs(1, false, t)),
                              c = bench::runChild(engineArgs(1, true, t));
        if (!f.ok || !e.ok || !c.ok) {
            std::fprintf(stderr, "export at %d threads failed\n", t);
            return 1;
        }
        std::printf("    %2d threads: tool %6.1f MB | engine %6.1f MB (%+6.1f) | composed %6.1f MB (%+6.1f)\n", t,
                    f.peakMb, e.peakMb, e.peakMb - f.peakMb, c.peakMb, c.peakMb - f.peakMb);
    }

    if (longMinutes > 0) {
        for (const int minutes : {1, longMinutes}) {
            const int repeats = std::max(1, minutes * 60 / seconds);
            const bench::ChildRun longRun = bench::runChild(engineArgs(repeats, false, defThreads));
            const bench::ChildRun longComposed = bench::runChild(engineArgs(repeats, true, defThreads));
            if (!longRun.ok || !longComposed.ok) {
                std::fprintf(stderr, "long export failed\n");
                return 1;
            }
            std::printf("  engine, %4d s timeline (%d x the clip): %7.2f s wall, peak %6.1f MB; composed %7.2f s, "
                        "peak %6.1f MB (aim: the same for every length)\n",
                        repeats * seconds, repeats, longRun.seconds, longRun.peakMb, longComposed.seconds,
                        longComposed.peakMb);
            if (minutes == longMinutes)
                break;
        }
    }
    return 0;
}
