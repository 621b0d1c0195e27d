// The render command split in segments against one whole render: a 60 s 1080p project
// with a colour grade and a picture-in-picture; the whole render on every core, then 4
// segments at once on 2 cores each and the sound, then the join. Prints the times and the
// processor time the parts take together against the whole render's.
//
//   render_segments [breakdown]
// breakdown: also the whole render and the 4 segments one after another, each on the same
// 2 cores, and a segment of one frame: what the split itself costs (each part's start-up,
// decoding from the key frame before its start) apart from the parts running at once.
#include "ChildRun.h"
#include "RenderProjects.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <thread>

namespace {

std::vector<std::string> pinned(int firstCore, std::vector<std::string> args)
{
    args.insert(args.begin(), {"taskset", "-c", std::to_string(firstCore) + "," + std::to_string(firstCore + 1)});
    return args;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    constexpr int kSeconds = 60;
    QTemporaryDir dir;
    const QString source = dir.path() + "/source.mp4";
    std::printf("making a %d s 1080p source...\n", kSeconds);
    if (!bench::makeExportSource(source, kSeconds)) {
        std::printf("ffmpeg could not make the source\n");
        return 1;
    }
    auto clip = bench::wholeClip(KFMaterialTypeVideo, source, kSeconds);
    clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    clip->media()->setContrast(20);
    clip->media()->setSaturability(25);
    auto pip = bench::wholeClip(KFMaterialTypePIPVideo, source, kSeconds);
    pip->media()->setShowRect(SLIDE_RECT{0.6f, 0.6f, 0.95f, 0.95f});
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString project = dir.path() + "/bench.pve";
    if (!KFProjectSaving::savePVEToFile(project,
                                        {KFTrackCategoryModel::create(KFTrackTypeMain),
                                         KFTrackCategoryModel::create(KFTrackTypePIP)},
                                        {{"0", {clip}}, {"1", {pip}}})
             .ok) {
        std::printf("the project could not be saved\n");
        return 1;
    }
    const std::string render = RW_RENDER_BIN;
    const std::string p = project.toStdString();
    const std::string d = dir.path().toStdString();
    const std::vector<std::string> size{"--progress", "none", "--size", "1920x1080"};
    auto args = [&](std::vector<std::string> tail) {
        std::vector<std::string> a{render};
        a.insert(a.end(), size.begin(), size.end());
        a.insert(a.end(), tail.begin(), tail.end());
        return a;
    };

    std::printf("whole render...\n");
    const bench::ChildRun whole = bench::runChild(args({p, d + "/whole.mp4"}));

    std::printf("4 segments at once (2 cores each) and the sound...\n");
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<bench::ChildRun> parts(5);
    std::vector<std::thread> threads;
    const int cores = int(std::thread::hardware_concurrency());
    for (int k = 1; k <= 4; ++k)
        threads.emplace_back([&, k] {
            const auto a = args({"--segment", std::to_string(k) + "/4", p, d + "/part" + std::to_string(k) + ".mp4"});
            parts[k - 1] = bench::runChild(cores >= 8 ? pinned((k - 1) * 2, a) : a);
        });
    threads.emplace_back([&] {
        parts[4] = bench::runChild({render, "--progress", "none", "--audio-only", p, d + "/sound.mp4"});
    });
    for (auto& t : threads)
        t.join();
    const double segmentsWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const bench::ChildRun join = bench::runChild({render, "--join", d + "/joined.mp4", d + "/part1.mp4",
                                                  d + "/part2.mp4", d + "/part3.mp4", d + "/part4.mp4",
                                                  d + "/sound.mp4"});
    bool ok = whole.ok && join.ok;
    double partsCpu = 0;
    for (const auto& r : parts) {
        ok = ok && r.ok;
        partsCpu += r.cpuSeconds;
    }
    if (!ok) {
        std::printf("a render failed\n");
        return 1;
    }
    std::printf("whole render:            %7.2f s wall, %7.2f s cpu, %5.0f MB peak\n", whole.seconds, whole.cpuSeconds,
                whole.peakMb);
    for (int k = 0; k < 4; ++k)
        std::printf("segment %d/4:             %7.2f s wall, %7.2f s cpu\n", k + 1, parts[k].seconds,
                    parts[k].cpuSeconds);
    std::printf("sound:                   %7.2f s wall, %7.2f s cpu\n", parts[4].seconds, parts[4].cpuSeconds);
    std::printf("4 segments + sound:      %7.2f s wall (%.2fx the whole render's speed)\n", segmentsWall,
                whole.seconds / segmentsWall);
    std::printf("join:                    %7.3f s wall (%.2f%% of the whole render)\n", join.seconds,
                100.0 * join.seconds / whole.seconds);
    std::printf("parts' summed cpu:       %7.2f s (%+.1f%% against the whole render)\n", partsCpu,
                100.0 * (partsCpu - whole.cpuSeconds) / whole.cpuSeconds);
    if (argc < 2 || std::string(argv[1]) != "breakdown" || cores < 2)
        return 0;

    std::printf("breakdown: the whole render and each segment alone on cores 0 and 1...\n");
    const bench::ChildRun whole2 = bench::runChild(pinned(0, args({p, d + "/whole2.mp4"})));
    double alone = parts[4].cpuSeconds; // the sound, as run above
    for (int k = 1; k <= 4; ++k) {
        const bench::ChildRun r =
            bench::runChild(pinned(0, args({"--segment", std::to_string(k) + "/4", p, d + "/alone.mp4"})));
        ok = ok && r.ok;
        alone += r.cpuSeconds;
        std::printf("segment %d/4 alone:       %7.2f s wall, %7.2f s cpu\n", k, r.seconds, r.cpuSeconds);
    }
    // The most segments the project has at 25 fps: one frame each, so the second is a
    // part's start-up and little else.
    const bench::ChildRun one = bench::runChild(pinned(
        0, args({"--fps", "25", "--segment", "2/" + std::to_string(kSeconds * 25), p, d + "/one.mp4"})));
    if (!ok || !whole2.ok || !one.ok) {
        std::printf("a render failed\n");
        return 1;
    }
    std::printf("whole render, 2 cores:   %7.2f s wall, %7.2f s cpu\n", whole2.seconds, whole2.cpuSeconds);
    std::printf("a one-frame segment:     %7.2f s wall, %7.2f s cpu (a part's start-up)\n", one.seconds,
                one.cpuSeconds);
    std::printf("parts alone, summed cpu: %7.2f s (%+.1f%% against the whole render on the same 2 cores; "
                "the parts at once: %+.1f%% against them alone)\n",
                alone, 100.0 * (alone - whole2.cpuSeconds) / whole2.cpuSeconds,
                100.0 * (partsCpu - alone) / alone);
    return 0;
}
