// A film of many short cuts against the encoder's own work: `cuts` cuts of one second
// each, taken in turn from four 60 s 1080p 30 fps H.264 + AAC sources (a key frame every
// 2 s) at in points spread over each source and never on a key frame, rendered by the
// render command at 1080p30, 8000 kbit/s video, 128 kbit/s AAC; against the ffmpeg tool
// encoding one continuous clip of the same length with the same settings (the four
// sources played one after the other), and against the render command on that same
// continuous clip (four cuts). Everything runs on the benchmark's own cores: run it under
// `taskset -c 0,1`. Runs are interleaved (ffmpeg, render of the cuts, render of the
// continuous clip, ...) so that all see the same machine; each round's ratios are printed,
// then their medians. Aim: the cuts at most 1.25x ffmpeg's continuous encode, wall time.
// The sources are made once by ffmpeg and kept in a folder beside the benchmark, with the
// projects rendered.
//
//   render_cuts [cuts=200] [runs=3] [profile]
// profile: the render of the cuts once, under `perf record -g` (perf.data in the current
// folder), and nothing else.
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
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kSources = 4, kSourceSeconds = 60, kVideoKbps = 8000, kAudioKbps = 128, kFps = 30;

// Source k: a moving test picture of its own hue over fine noise (so that it decodes like
// footage, not like flat colour), a tone of its own pitch, a key frame every 2 s.
bool makeSource(const QString& path, int k)
{
    const QString video = QString("testsrc2=size=1920x1080:rate=30:duration=%1,hue=h=%2,noise=alls=12:allf=t")
                              .arg(kSourceSeconds)
                              .arg(k * 90);
    const QString sound = QString("sine=frequency=%1:sample_rate=44100:duration=%2").arg(330 + 110 * k).arg(kSourceSeconds);
    return bench::runFfmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", sound, "-ac", "2", "-c:v", "libx264",
                             "-preset", "veryfast", "-b:v", "8000k", "-g", "60", "-keyint_min", "60", "-sc_threshold",
                             "0", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", path + ".part.mp4"}) &&
           QFile::rename(path + ".part.mp4", path);
}

// The in point of cut i in its source: spread over the source by a fixed sequence, off
// the key frames (a key frame every 2 s), at least a second before the source's end.
double inPoint(int i)
{
    uint32_t x = uint32_t(i) * 2654435761u + 12345u;
    x ^= x >> 13;
    const double u = double(x % 100000) / 100000.0;
    double t = std::floor(u * (kSourceSeconds - 1.5) * kFps) / kFps;
    if (std::fmod(t, 2.0) < 0.01)
        t += 0.5;
    return t;
}

KFTrackMaterialModelPtr cut(const QString& path, double at, double in, double length)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(KFMaterialTypeVideo);
    m->setFilePath(path);
    m->setMediaOriginTime(at);
    m->setMediaLeftTime(in);
    m->setMediaRightTime(in + length);
    m->setMediaTotalTime(kSourceSeconds);
    m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return m;
}

bool saveFilm(const QString& project, const std::vector<KFTrackMaterialModelPtr>& clips)
{
    KFProjectSaving::CategoryList tracks{KFTrackCategoryModel::create(KFTrackTypeMain)};
    KFProjectSaving::MaterialDic items;
    for (const auto& c : clips)
        items["0"].push_back(c);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    return KFProjectSaving::savePVEToFile(project, tracks, items).ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int cuts = argc > 1 ? std::max(4, std::atoi(argv[1])) : 200;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool profile = argc > 3 && std::string(argv[3]) == "profile";
    if (cuts > kSources * kSourceSeconds) {
        std::printf("at most %d cuts\n", kSources * kSourceSeconds);
        return 1;
    }

    const QString cache = QFileInfo(QString::fromStdString(bench::selfPath(argv[0]))).absolutePath() + "/render_cuts-media";
    QDir().mkpath(cache);
    std::vector<QString> sources;
    for (int k = 0; k < kSources; ++k) {
        sources.push_back(QString("%1/source%2.mp4").arg(cache).arg(k));
        if (!QFileInfo::exists(sources.back())) {
            std::printf("making source %d of %d (%d s 1080p) in %s...\n", k + 1, kSources, kSourceSeconds,
                        qPrintable(cache));
            if (!makeSource(sources.back(), k)) {
                std::printf("ffmpeg could not make the source\n");
                return 1;
            }
        }
    }

    QTemporaryDir dir;
    const std::string d = dir.path().toStdString();
    // The projects stay beside the sources, to be rendered by hand (a profile, the progress).
    const QString cutsProject = QString("%1/cuts-%2.pve").arg(cache).arg(cuts),
                  wholeProject = QString("%1/continuous-%2.pve").arg(cache).arg(cuts);
    std::vector<KFTrackMaterialModelPtr> clips, whole;
    for (int i = 0; i < cuts; ++i)
        clips.push_back(cut(sources[size_t(i % kSources)], i, inPoint(i), 1.0));
    for (int k = 0, at = 0; at < cuts; ++k, at += kSourceSeconds)
        whole.push_back(cut(sources[size_t(k)], at, 0, std::min(kSourceSeconds, cuts - at)));
    if (!saveFilm(cutsProject, clips) || !saveFilm(wholeProject, whole)) {
        std::printf("the projects could not be saved\n");
        return 1;
    }
    // The continuous clip for ffmpeg: the sources one after the other, `cuts` seconds of them.
    const std::string list = d + "/sources.txt";
    {
        QFile f(QString::fromStdString(list));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        for (const QString& s : sources)
            f.write(QString("file '%1'\n").arg(s).toUtf8());
    }
    const std::string preset = rdve::ExportJob::kPreset, out = d + "/out.mp4";
    const std::vector<std::string> ff{"ffmpeg", "-v", "error", "-y", "-f", "concat", "-safe", "0", "-i", list,
                                      "-t", std::to_string(cuts), "-c:v", "libx264", "-preset", preset, "-b:v",
                                      std::to_string(kVideoKbps) + "k", "-r", std::to_string(kFps), "-pix_fmt",
                                      "yuv420p", "-c:a", "aac", "-b:a", std::to_string(kAudioKbps) + "k", "-ar",
                                      "44100", "-ac", "2", out};
    const auto render = [&](const QString& project) {
        return std::vector<std::string>{RW_RENDER_BIN, "--progress", "none", "--size", "1920x1080", "--fps",
                                        std::to_string(kFps), "--video-bitrate", std::to_string(kVideoKbps),
                                        "--audio-bitrate", std::to_string(kAudioKbps), project.toStdString(), out};
    };
    if (profile) {
        std::vector<std::string> args{"perf", "record", "-g", "-o", "perf.data", "--"};
        const auto r = render(cutsProject);
        args.insert(args.end(), r.begin(), r.end());
        const bench::ChildRun p = bench::runChild(args);
        std::printf("render of %d cuts under perf: %s, %.2f s (cpu %.2f s)\n", cuts, p.ok ? "ok" : "failed", p.seconds,
                    p.cpuSeconds);
        return p.ok ? 0 : 1;
    }

    std::printf("%d cuts of 1 s from %d sources of %d s (1080p30, key frame every 2 s); libx264 preset %s, "
                "%d kbit/s, AAC %d kbit/s, %d fps\n",
                cuts, kSources, kSourceSeconds, preset.c_str(), kVideoKbps, kAudioKbps, kFps);
    std::vector<double> wall, cpu, own;
    for (int i = 0; i < runs; ++i) {
        const bench::ChildRun f = bench::runChild(ff);
        const bench::ChildRun c = bench::runChild(render(cutsProject));
        const bench::ChildRun w = bench::runChild(render(wholeProject));
        if (!f.ok || !c.ok || !w.ok) {
            std::printf("  a run failed (ffmpeg %d, cuts %d, continuous %d)\n", f.ok, c.ok, w.ok);
            return 1;
        }
        wall.push_back(c.seconds / f.seconds);
        cpu.push_back(c.cpuSeconds / f.cpuSeconds);
        own.push_back(c.seconds / w.seconds);
        std::printf("  round %d: ffmpeg continuous %6.2f s (cpu %6.2f s) | render cuts %6.2f s (cpu %6.2f s, %4.0f "
                    "MB) | render continuous %6.2f s (cpu %6.2f s) | cuts %.3fx ffmpeg wall, %.3fx cpu; %.3fx our "
                    "continuous; %.3f s a cut\n",
                    i + 1, f.seconds, f.cpuSeconds, c.seconds, c.cpuSeconds, c.peakMb, w.seconds, w.cpuSeconds,
                    wall.back(), cpu.back(), own.back(), (c.seconds - w.seconds) / cuts);
    }
    std::printf("median of rounds: cuts %.3fx ffmpeg's continuous encode (wall), %.3fx (cpu); %.3fx our own "
                "continuous render. Aim: at most 1.25x ffmpeg, wall.\n",
                bench::median(wall), bench::median(cpu), bench::median(own));
    return 0;
}
