// The clip effect stage:
//  1. compose: a 1080p main clip and two picture-in-picture clips rendered at 1080p on
//     2 cores, plain and with effects (colour on all three; blend mode and mask on both
//     picture-in-picture clips);
//  2. export: a 1080p clip graded (contrast +30, saturation +20, brightness +10),
//     exported to mp4 on `cores` cores, against the ffmpeg tool's transcode through its
//     `eq` filter with the same encoder settings (medians of interleaved runs, wall and
//     processor time, each run in a child process, all held to the same cores); the same
//     clip kept on the composing path (BGRA, effect stage, back), the way graded clips were
//     exported before; both tools on a paler, grainy testsrc2 (a third of each frame changes);
//     and both transcoding testsrc2 without a grade, which parts what the grade costs from
//     what the rest of the export does.
//
//   kernel_effects [export-seconds=60] [runs=3] [cores=2]   (export-seconds 0: compose only;
//   under taskset, the cores are the first of those it allows)
#include "ChildRun.h"
#include "rdve.h"
#include "rdve_testing.h"

#include "../kernel/src/export_job.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kVideoKbps = 8000, kFps = 30;
// Contrast, saturation and brightness of the graded export.
constexpr int kGrade[3] = {30, 20, 10};

// The same look through the ffmpeg tool's `eq` filter, which works on the planes as the
// engine's grade does: contrast 1 + c / 100 and brightness b / 200 of the full range.
// Its saturation scales the chroma alone, which the engine's contrast scales as well, so
// it takes both gains: (1 + c / 100) · (1 + s / 100). The two pictures then agree to a
// level or two, but where `eq` keeps values beyond the limited range.
std::string eqFilter()
{
    const double k = 1 + kGrade[0] / 100.0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "eq=contrast=%.2f:saturation=%.2f:brightness=%.3f", k,
                  k * (1 + kGrade[1] / 100.0), kGrade[2] / 200.0);
    return buf;
}

// The first n of the cores the benchmark was started on (all of them for 0), so that
// `taskset -c 4,5 kernel_effects` keeps every run on 4 and 5.
void useCores(int n)
{
    static const cpu_set_t started = [] {
        cpu_set_t s;
        CPU_ZERO(&s);
        if (sched_getaffinity(0, sizeof s, &s) != 0 || CPU_COUNT(&s) == 0)
            for (int i = 0; i < QThread::idealThreadCount(); ++i)
                CPU_SET(i, &s);
        return s;
    }();
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0, taken = 0; i < CPU_SETSIZE && (n <= 0 || taken < n); ++i)
        if (CPU_ISSET(i, &started)) {
            CPU_SET(i, &set);
            ++taken;
        }
    sched_setaffinity(0, sizeof set, &set);
}

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(1800000) && p.exitCode() == 0;
}

bool makeVideo(const QString& out, const QString& src, int seconds, int fps = 25, const QString& filter = "null")
{
    return ffmpeg({"-f", "lavfi", "-i", QString("%1=size=1920x1080:rate=%2:duration=%3").arg(src).arg(fps).arg(seconds),
                   "-vf", filter, "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8000k", "-pix_fmt", "yuv420p", out});
}

// Milliseconds per frame of `frames` renders of the three-clip timeline.
double composeMs(const QString* files, const std::string& mask, bool effects, int frames)
{
    VE_COMPOSITION comp = rdVEVirtualVideoCreate();
    const int64_t end = int64_t(frames) * 40000 + 1000000;
    const SLIDE_RECT rects[] = {{0, 0, 1, 1}, {0.55f, 0.05f, 0.95f, 0.45f}, {0.05f, 0.55f, 0.45f, 0.95f}};
    for (int i = 0; i < 3; ++i) {
        VE_SCENE s = i == 0 ? rdVECreateScene(0, end) : rdVECreatePIPScene(0, end);
        VE_MEDIA m = rdVESceneAddMedia(s, files[i].toUtf8().constData());
        rdVESetMediaShowRect(m, rects[i]);
        if (effects) {
            rdVESetMediaContrast(m, 30);
            rdVESetMediaSaturation(m, 20);
            rdVESetMediaBright(m, 10);
            rdVESetMediaWhiteBalance(m, 25);
            rdVESetMediaVignette(m, 40);
            if (i > 0) {
                rdVESetMediaBlendMode(m, i == 1 ? 2 : 9);
                rdVESetMediaMaskImg(m, mask.c_str());
            }
        }
        rdVEAddScene(comp, s);
    }
    std::vector<uint8_t> px(size_t(1920) * 1080 * 4);
    rdve::testing::renderFrame(comp, 0, 1920, 1080, px.data(), 0); // opens the decoders
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i)
        rdve::testing::renderFrame(comp, i * 40000LL, 1920, 1080, px.data(), 0);
    const double ms = double(t.nsecsElapsed()) / 1e6 / frames;
    rdVEVirtualVideoDestory(comp);
    return ms;
}

enum class Look { Graded, Composed, Plain };

// Composed: a white balance of 1 as well, which keeps the clip on the composing path
// (decoded to BGRA, the effect stage, converted back), the way every graded clip went.
// Plain: no grade at all.
int exportChild(const char* src, int seconds, const char* out, Look look)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, 1920, 1080);
    const int64_t len = int64_t(seconds) * 1000000;
    VE_SCENE s = rdVECreateScene(0, len);
    VE_MEDIA m = rdVESceneAddMedia(s, src);
    if (!m || rdVEAddScene(c, s) < 0)
        return 3;
    if (look != Look::Plain) {
        rdVESetMediaContrast(m, kGrade[0]);
        rdVESetMediaSaturation(m, kGrade[1]);
        rdVESetMediaBright(m, kGrade[2]);
    }
    if (look == Look::Composed)
        rdVESetMediaWhiteBalance(m, 1);
    rdVESetOutPath(c, out);
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, kFps);
    rdVESetVideoBitrate(c, kVideoKbps);
    if (rdVEEditMediaInit(c) != 1 || rdVEEditMedia(c) != 1)
        return 4;
    rdVEVirtualVideoDestory(c);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--child")
        return exportChild(argv[2], std::atoi(argv[3]), argv[4], Look(std::clamp(std::atoi(argv[5]), 0, 2)));
    QCoreApplication app(argc, argv);
    const int exportSeconds = argc > 1 ? std::max(0, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int exportCores = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
    QTemporaryDir dir;
    const int seconds = 8, frames = 150;
    const QString files[3] = {dir.path() + "/main.mp4", dir.path() + "/pip1.mp4", dir.path() + "/pip2.mp4"};
    const std::string mask = (dir.path() + "/mask.png").toStdString();
    if (!makeVideo(files[0], "testsrc2", seconds) || !makeVideo(files[1], "testsrc", seconds) ||
        !makeVideo(files[2], "smptebars", seconds) ||
        !ffmpeg({"-f", "lavfi", "-i", "color=c=black@0:s=400x400", "-vf",
                 "format=rgba,geq=r=255:g=255:b=255:a='if(lt(hypot(X-199.5,Y-199.5),200),255,0)'", "-frames:v", "1",
                 QString::fromStdString(mask)})) {
        std::fprintf(stderr, "cannot make the test media\n");
        return 1;
    }

    useCores(2);
    rdve::testing::setDecoderThreads(2);
    std::printf("effects, compose: 1080p main clip + 2 picture-in-picture clips rendered at 1920x1080 on 2 cores, "
                "%d frames\n", frames);
    // Interleaved, fastest of three: the machine may be shared.
    double plain = 1e9, fx = 1e9;
    for (int i = 0; i < 3; ++i) {
        plain = std::min(plain, composeMs(files, mask, false, frames));
        fx = std::min(fx, composeMs(files, mask, true, frames));
    }
    std::printf("  plain        : %6.2f ms/frame (%5.1f x real time at 25 fps)\n", plain, 40.0 / plain);
    std::printf("  with effects : %6.2f ms/frame (%5.1f x real time at 25 fps; aim >= 4)\n", fx, 40.0 / fx);
    std::printf("  ratio effects / plain: %.3f (aim <= 1.3)\n", fx / plain);
    useCores(0);

    if (exportSeconds > 0) {
        useCores(exportCores); // the children inherit it
        // The engine's child leaves the encoder's threads to x264 (ExportJob::encoderThreads),
        // and so does ffmpeg with 0.
        const int encThreads = 0;
        // testsrc2 as it is (saturated colour, nine tenths of each frame as in the one
        // before), and paler with grain, more like a camera's pictures: a third of each frame
        // changes, and under contrast +30 most blocks still clip somewhere.
        const std::string src = (dir.path() + "/long.mp4").toStdString(),
                          grainy = (dir.path() + "/grainy.mp4").toStdString();
        if (!makeVideo(QString::fromStdString(src), "testsrc2", exportSeconds, kFps) ||
            !makeVideo(QString::fromStdString(grainy), "testsrc2", exportSeconds, kFps,
                       "hue=s=0.6,noise=alls=6:allf=t")) {
            std::fprintf(stderr, "cannot make the source video\n");
            return 1;
        }
        const std::string me = bench::selfPath(argv[0]);
        const std::string out = (dir.path() + "/out.mp4").toStdString(), ffOut = (dir.path() + "/ff.mp4").toStdString();
        const std::string preset = rdve::ExportJob::kPreset;
        const auto ffArgs = [&](const std::string& in, bool graded) {
            std::vector<std::string> a{"ffmpeg", "-v", "error", "-y", "-i", in, "-c:v", "libx264",
                                       "-threads", std::to_string(encThreads),
                                       "-preset", preset, "-b:v", std::to_string(kVideoKbps) + "k", "-r",
                                       std::to_string(kFps)};
            if (graded)
                a.insert(a.end(), {"-vf", eqFilter()});
            a.insert(a.end(), {"-pix_fmt", "yuv420p", "-an", ffOut});
            return a;
        };
        const auto engineArgs = [&](const std::string& in, Look look) {
            return std::vector<std::string>{me, "--child", in, std::to_string(exportSeconds), out,
                                            std::to_string(int(look))};
        };
        // ffmpeg, the engine and the engine composing on testsrc2; ffmpeg and the engine on
        // the grainy one; both on testsrc2 without a grade.
        enum { Ff, Engine, Composed, GrainyFf, GrainyEngine, PlainFf, PlainEngine, Kinds };
        const std::vector<std::string> args[Kinds] = {ffArgs(src, true),     engineArgs(src, Look::Graded),
                                                      engineArgs(src, Look::Composed), ffArgs(grainy, true),
                                                      engineArgs(grainy, Look::Graded), ffArgs(src, false),
                                                      engineArgs(src, Look::Plain)};
        // Wall and processor time of each run; medians, as the machine may be shared (the
        // processor time says less about the neighbours than the wall time does).
        std::vector<double> wall[Kinds], cpu[Kinds];
        std::string all;
        for (int i = 0; i < runs; ++i) {
            // Every other round the other way round: neither goes first into a machine that
            // has just settled down, or just got busy.
            bench::ChildRun run[Kinds];
            for (int j = 0; j < Kinds; ++j) {
                const int k = i % 2 ? Kinds - 1 - j : j;
                run[k] = bench::runChild(args[k]);
            }
            for (int k = 0; k < Kinds; ++k) {
                if (!run[k].ok) {
                    std::fprintf(stderr, "export failed\n");
                    return 1;
                }
                wall[k].push_back(run[k].seconds);
                cpu[k].push_back(run[k].cpuSeconds);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%s%.2f", k ? "/" : (all.empty() ? "" : " "), run[k].seconds);
                all += buf;
            }
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        // The median of each round's own ratio of kind k to kind f, of wall and of processor
        // time (the runs of one round met much the same machine).
        struct Ratio {
            double wall, cpu;
        };
        const auto ownRatio = [&](int k, int f) {
            std::vector<double> own, ownCpu;
            for (int i = 0; i < runs; ++i) {
                own.push_back(wall[k][size_t(i)] / wall[f][size_t(i)]);
                ownCpu.push_back(cpu[k][size_t(i)] / cpu[f][size_t(i)]);
            }
            return Ratio{median(own), median(ownCpu)};
        };
        // The engine's export of kind k against ffmpeg's of kind f: medians, and the rounds'
        // own ratio.
        const auto compare = [&](const char* what, int k, int f) {
            const Ratio own = ownRatio(k, f);
            std::printf("  %s: %7.2f s (%.2f s of processor time);  ratio %.3f, of processor time %.3f;  median of the "
                        "rounds' own ratios %.3f, of processor time %.3f\n",
                        what, median(wall[k]), median(cpu[k]), median(wall[k]) / median(wall[f]),
                        median(cpu[k]) / median(cpu[f]), own.wall, own.cpu);
        };
        std::printf("effects, export: %d s 1920x1080 %d fps clip graded (contrast %d, saturation %d, brightness %d) "
                    "-> mp4 (libx264 preset %s, %d kbit/s, encoder threads %d = x264's own choice), %d of %ld cores\n",
                    exportSeconds, kFps, kGrade[0], kGrade[1], kGrade[2], preset.c_str(), kVideoKbps,
                    encThreads, std::min(exportCores, QThread::idealThreadCount()), sysconf(_SC_NPROCESSORS_ONLN));
        std::printf("  medians of %d interleaved runs (s, ffmpeg/engine/engine composed on testsrc2, ffmpeg/engine "
                    "on grainy, then ffmpeg/engine on testsrc2 without a grade: %s)\n",
                    runs, all.c_str());
        std::printf("  testsrc2, ffmpeg -vf %s: %7.2f s (%.2f s of processor time)\n", eqFilter().c_str(),
                    median(wall[Ff]), median(cpu[Ff]));
        compare("testsrc2, engine graded (aim <= 1.0)", Engine, Ff);
        compare("testsrc2, engine graded through the effect stage (white balance 1 as well)", Composed, Ff);
        std::printf("  grainy, ffmpeg -vf eq: %7.2f s (%.2f s of processor time)\n", median(wall[GrainyFf]),
                    median(cpu[GrainyFf]));
        compare("grainy, engine graded", GrainyEngine, GrainyFf);
        std::printf("  testsrc2 without a grade, ffmpeg: %7.2f s (%.2f s of processor time)\n", median(wall[PlainFf]),
                    median(cpu[PlainFf]));
        compare("testsrc2 without a grade, engine", PlainEngine, PlainFf);
        // What the grade adds to each tool's own transcode.
        const Ratio engineAdds = ownRatio(Engine, PlainEngine), eqAdds = ownRatio(Ff, PlainFf);
        std::printf("  testsrc2, graded over plain (medians of the rounds'): engine %.3f, of processor time %.3f;  "
                    "ffmpeg's eq %.3f, of processor time %.3f\n",
                    engineAdds.wall, engineAdds.cpu, eqAdds.wall, eqAdds.cpu);
    }
    return 0;
}
