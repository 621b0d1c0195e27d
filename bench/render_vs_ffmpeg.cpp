// The render command against the ffmpeg tool on one source, as a farm runs them: a 1080p
// 30 fps H.264 + AAC clip rendered to mp4 with the same x264 preset, bit rates and rate,
// ffmpeg run as a user runs it (its own thread choices), three ways:
//   untouched  the clip as it is               ffmpeg: a plain transcode
//   graded     contrast and saturation set     ffmpeg: the eq filter
//   pip        the clip under a smaller copy   ffmpeg: scale + overlay
// Runs are interleaved (ffmpeg, render, ffmpeg, render, ...) so that both see the same
// machine; each pair's ratio is printed, then the median and the ratio of the fastest
// runs, for wall and processor time, and each side's peak memory. Aims: every case at most
// 1.0x ffmpeg's wall time, peak memory at most ffmpeg's.
//
//   render_vs_ffmpeg [seconds=60] [runs=5] [case...]
#include "ChildRun.h"
#include "RenderProjects.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"

#include "../kernel/src/export_job.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kVideoKbps = 8000, kAudioKbps = 128, kFps = 30;

KFTrackMaterialModelPtr item(uint64_t kind, const QString& path, double seconds)
{
    auto m = bench::wholeClip(kind, path, seconds);
    m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return m;
}

struct Case {
    std::string name;
    std::string project;
    std::vector<std::string> ffmpegFilter; // extra ffmpeg arguments for the same picture
};

bool saveProject(const QString& path, const QString& source, int seconds, const std::string& kind)
{
    auto clip = item(KFMaterialTypeVideo, source, seconds);
    KFProjectSaving::CategoryList tracks{KFTrackCategoryModel::create(KFTrackTypeMain)};
    KFProjectSaving::MaterialDic items{{"0", {clip}}};
    if (kind == "graded") {
        clip->media()->setContrast(20);
        clip->media()->setSaturability(25);
    } else if (kind == "pip") {
        auto pip = item(KFMaterialTypePIPVideo, source, seconds);
        pip->media()->setShowRect(SLIDE_RECT{0.6f, 0.6f, 0.95f, 0.95f});
        tracks.push_back(KFTrackCategoryModel::create(KFTrackTypePIP));
        items["1"] = {pip};
    }
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    return KFProjectSaving::savePVEToFile(path, tracks, items).ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::string> wanted;
    for (int i = 3; i < argc; ++i)
        wanted.push_back(argv[i]);
    QTemporaryDir dir;
    const QString source = dir.path() + "/source.mp4";
    std::printf("making a %d s 1080p source...\n", seconds);
    if (!bench::makeExportSource(source, seconds)) {
        std::printf("ffmpeg could not make the source\n");
        return 1;
    }
    const std::string preset = rdve::ExportJob::kPreset;
    std::printf("libx264 preset %s, encoder threads of x264's own choice, %d kbit/s, AAC %d kbit/s, %d fps\n", preset.c_str(),
                kVideoKbps, kAudioKbps, kFps);

    const std::string d = dir.path().toStdString();
    const std::vector<Case> cases{
        {"untouched", d + "/untouched.pve", {}},
        {"graded", d + "/graded.pve", {"-vf", "eq=contrast=1.2:saturation=1.25"}},
        {"pip",
         d + "/pip.pve",
         {"-filter_complex", "[0:v]split[a][b];[b]scale=672:378[p];[a][p]overlay=1152:648"}},
    };
    const std::string src = source.toStdString();
    const std::string out = d + "/out.mp4";
    for (const Case& c : cases) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), c.name) == wanted.end())
            continue;
        if (!saveProject(QString::fromStdString(c.project), source, seconds, c.name)) {
            std::printf("%s: the project could not be saved\n", c.name.c_str());
            return 1;
        }
        std::vector<std::string> ff{"ffmpeg", "-v", "error", "-y", "-i", src};
        ff.insert(ff.end(), c.ffmpegFilter.begin(), c.ffmpegFilter.end());
        for (const std::string& a :
             {std::string("-c:v"), std::string("libx264"), std::string("-preset"), preset, std::string("-b:v"), std::to_string(kVideoKbps) + "k",
              std::string("-r"), std::to_string(kFps), std::string("-pix_fmt"), std::string("yuv420p"),
              std::string("-c:a"), std::string("aac"), std::string("-b:a"), std::to_string(kAudioKbps) + "k",
              std::string("-ar"), std::string("44100"), std::string("-ac"), std::string("2"), out})
            ff.push_back(a);
        const std::vector<std::string> render{RW_RENDER_BIN, "--progress", "none", "--size", "1920x1080",
                                              "--fps", std::to_string(kFps), "--video-bitrate",
                                              std::to_string(kVideoKbps), "--audio-bitrate",
                                              std::to_string(kAudioKbps), c.project, out};
        std::vector<double> wall, cpu;
        bench::ChildRun bestFf, bestRender;
        std::printf("%s:\n", c.name.c_str());
        for (int i = 0; i < runs; ++i) {
            const bench::ChildRun f = bench::runChild(ff);
            const bench::ChildRun r = bench::runChild(render);
            if (!f.ok || !r.ok) {
                std::printf("  a run failed (ffmpeg %d, render %d)\n", f.ok, r.ok);
                return 1;
            }
            bench::keepFastest(bestFf, f);
            bench::keepFastest(bestRender, r);
            wall.push_back(r.seconds / f.seconds);
            cpu.push_back(r.cpuSeconds / f.cpuSeconds);
            std::printf("  pair %d: ffmpeg %6.2f s (cpu %6.2f s, %4.0f MB) | render %6.2f s (cpu %6.2f s, %4.0f MB) | "
                        "%.3fx wall, %.3fx cpu\n",
                        i + 1, f.seconds, f.cpuSeconds, f.peakMb, r.seconds, r.cpuSeconds, r.peakMb, wall.back(),
                        cpu.back());
        }
        std::printf("  median of pairs: %.3fx wall, %.3fx cpu; fastest runs: %.3fx wall; peak %0.f MB against %0.f MB\n",
                    bench::median(wall), bench::median(cpu), bestRender.seconds / bestFf.seconds, bestRender.peakMb,
                    bestFf.peakMb);
    }
    return 0;
}
