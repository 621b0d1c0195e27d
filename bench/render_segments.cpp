// The render command split in segments against one whole render: a 60 s 1080p project
// with a colour grade and a picture-in-picture.
// What the split costs: the whole render, then its 4 segments and the sound one after
// another, on the same 2 cores (so both run the same thread counts), in interleaved
// rounds; each round's processor time of the parts against the whole render's, then the
// median of the rounds. Aim: within 10 % of the whole render (each part's figure holds
// its proof: it is decoded to its end where it is made). Then the join of those parts on
// the same 2 cores, which reads their packets and never decodes. Aim: within 3 % of the
// whole render.
// With 8 cores or more, also the farm's way: 4 segments at once on 2 cores each and the
// sound, then the join, against the whole render on every core.
// The cores are the benchmark's own (run it under taskset to choose them).
//
//   render_segments [breakdown] [rounds=5]
// breakdown: also each segment's share and a segment of one frame: what the split itself
// costs (each part's start-up, decoding from the key frame before its start).
#include "ChildRun.h"
#include "RenderProjects.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <thread>

namespace {

// The cores this process may run on, in order.
std::vector<int> ownCores()
{
    std::vector<int> cores;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    return cores;
}

// args run on the pair of cores `pair` (0: the first two) of the given ones.
std::vector<std::string> pinned(const std::vector<int>& cores, int pair, std::vector<std::string> args)
{
    args.insert(args.begin(),
                {"taskset", "-c", std::to_string(cores[2 * pair]) + "," + std::to_string(cores[2 * pair + 1])});
    return args;
}

double percent(double part, double whole) { return 100.0 * (part - whole) / whole; }

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each round shows as it ends, also into a file
    const bool breakdown = argc > 1 && std::string(argv[1]) == "breakdown";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::vector<int> cores = ownCores();
    if (cores.size() < 2) {
        std::printf("the benchmark needs 2 cores at least\n");
        return 1;
    }
    constexpr int kSeconds = 60, kSegments = 4;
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
    auto segment = [&](int k, int n, const std::string& out) {
        return args({"--segment", std::to_string(k) + "/" + std::to_string(n), p, d + "/" + out});
    };
    const std::vector<std::string> sound{render, "--progress", "none", "--audio-only", p, d + "/sound.mp4"};

    std::printf("on cores %d and %d, %d rounds: the whole render, then its %d segments and the sound one after "
                "another\n",
                cores[0], cores[1], rounds, kSegments);
    std::vector<double> wholeCpu, partsCpu, ratio;
    std::vector<std::vector<double>> segmentCpu(kSegments + 1);
    for (int r = 0; r < rounds; ++r) {
        // Every other round the parts go first: a load that rises or falls during the
        // benchmark weighs on both sides alike.
        bench::ChildRun whole;
        if (r % 2 == 0)
            whole = bench::runChild(pinned(cores, 0, args({p, d + "/whole.mp4"})));
        double sum = 0;
        bool ok = true;
        for (int k = 1; k <= kSegments + 1; ++k) {
            const bench::ChildRun part = bench::runChild(
                pinned(cores, 0, k <= kSegments ? segment(k, kSegments, "part" + std::to_string(k) + ".mp4") : sound));
            ok = ok && part.ok;
            sum += part.cpuSeconds;
            segmentCpu[k - 1].push_back(part.cpuSeconds);
        }
        if (r % 2 == 1)
            whole = bench::runChild(pinned(cores, 0, args({p, d + "/whole.mp4"})));
        ok = ok && whole.ok;
        if (!ok) {
            std::printf("a render failed\n");
            return 1;
        }
        wholeCpu.push_back(whole.cpuSeconds);
        partsCpu.push_back(sum);
        ratio.push_back(percent(sum, whole.cpuSeconds));
        std::printf("  round %d: whole render %6.2f s wall, %6.2f s cpu | parts %6.2f s cpu (%+.1f%%)\n", r + 1,
                    whole.seconds, whole.cpuSeconds, sum, ratio.back());
    }
    std::printf("parts' summed cpu, median of rounds: %+.1f%% against the whole render on the same 2 cores "
                "(medians %.2f s against %.2f s)\n",
                bench::median(ratio), bench::median(partsCpu), bench::median(wholeCpu));
    // Every round together: one disturbed run weighs by its share of the time, not as a
    // whole round.
    double allParts = 0, allWhole = 0;
    for (int r = 0; r < rounds; ++r) {
        allParts += partsCpu[size_t(r)];
        allWhole += wholeCpu[size_t(r)];
    }
    std::printf("every round together:                %+.1f%%\n", percent(allParts, allWhole));
    // The join of the last round's parts on the same 2 cores: a stream copy, the parts'
    // packets checked against their records and never decoded. Aim: within 3 % of the
    // whole render.
    std::vector<std::string> joinArgs{render, "--progress", "none", "--join", d + "/joined.mp4"};
    for (int k = 1; k <= kSegments; ++k)
        joinArgs.push_back(d + "/part" + std::to_string(k) + ".mp4");
    joinArgs.push_back(d + "/sound.mp4");
    std::vector<double> joinWall, joinCpu;
    for (int r = 0; r < 3; ++r) {
        const bench::ChildRun join = bench::runChild(pinned(cores, 0, joinArgs));
        if (!join.ok) {
            std::printf("the join failed\n");
            return 1;
        }
        joinWall.push_back(join.seconds);
        joinCpu.push_back(join.cpuSeconds);
    }
    std::printf("join on the same 2 cores: %.3f s wall, %.3f s cpu (median of 3): %.2f%% of the whole render's cpu\n",
                bench::median(joinWall), bench::median(joinCpu), 100.0 * bench::median(joinCpu) / bench::median(wholeCpu));

    if (breakdown) {
        // Segment 1 starts on the source's first key frame; the others decode from the key
        // frame before their start.
        std::printf("a quarter of the whole:  %7.2f s cpu (median)\n", bench::median(wholeCpu) / kSegments);
        for (int k = 1; k <= kSegments; ++k)
            std::printf("segment %d/%d:             %7.2f s cpu (median)\n", k, kSegments, bench::median(segmentCpu[k - 1]));
        std::printf("sound:                   %7.2f s cpu (median)\n", bench::median(segmentCpu[kSegments]));
        // The most segments the project has at 25 fps: one frame each, so the second is a
        // part's start-up and little else.
        const bench::ChildRun one = bench::runChild(
            pinned(cores, 0, args({"--fps", "25", "--segment", "2/" + std::to_string(kSeconds * 25), p, d + "/one.mp4"})));
        if (!one.ok) {
            std::printf("a render failed\n");
            return 1;
        }
        std::printf("a one-frame segment:     %7.2f s wall, %7.2f s cpu (a part's start-up)\n", one.seconds,
                    one.cpuSeconds);
    }

    if (cores.size() < 2 * kSegments) {
        std::printf("(fewer than %d cores: the segments at once are not run)\n", 2 * kSegments);
        return 0;
    }
    std::printf("whole render on every core, then %d segments at once (2 cores each) and the sound...\n", kSegments);
    const bench::ChildRun whole = bench::runChild(args({p, d + "/whole.mp4"}));
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<bench::ChildRun> parts(kSegments + 1);
    std::vector<std::thread> threads;
    for (int k = 1; k <= kSegments; ++k)
        threads.emplace_back([&, k] {
            parts[k - 1] = bench::runChild(pinned(cores, k - 1, segment(k, kSegments, "part" + std::to_string(k) + ".mp4")));
        });
    threads.emplace_back([&] { parts[kSegments] = bench::runChild(sound); });
    for (auto& t : threads)
        t.join();
    const double segmentsWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    const bench::ChildRun join = bench::runChild(joinArgs);
    bool ok = whole.ok && join.ok;
    double atOnceCpu = 0;
    for (const auto& r : parts) {
        ok = ok && r.ok;
        atOnceCpu += r.cpuSeconds;
    }
    if (!ok) {
        std::printf("a render failed\n");
        return 1;
    }
    std::printf("whole render:            %7.2f s wall, %7.2f s cpu, %5.0f MB peak\n", whole.seconds, whole.cpuSeconds,
                whole.peakMb);
    for (int k = 0; k < kSegments; ++k)
        std::printf("segment %d/%d:             %7.2f s wall, %7.2f s cpu\n", k + 1, kSegments, parts[k].seconds,
                    parts[k].cpuSeconds);
    std::printf("sound:                   %7.2f s wall, %7.2f s cpu\n", parts[kSegments].seconds,
                parts[kSegments].cpuSeconds);
    std::printf("%d segments + sound:      %7.2f s wall (%.2fx the whole render's speed)\n", kSegments, segmentsWall,
                whole.seconds / segmentsWall);
    std::printf("join:                    %7.3f s wall (%.2f%% of the whole render)\n", join.seconds,
                100.0 * join.seconds / whole.seconds);
    std::printf("parts' summed cpu:       %7.2f s (%+.1f%% against the whole render on every core; the whole "
                "render's threads differ from the parts')\n",
                atOnceCpu, percent(atOnceCpu, whole.cpuSeconds));
    return 0;
}
