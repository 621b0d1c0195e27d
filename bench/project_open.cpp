// Opening and saving generated projects of pictures, short videos and sounds (some
// files shared by many clips, some used once): wall time per open, cold (nothing
// probed, no thumbnails on disk) and warm (the same project opened again), time
// per item, a cold open with the probes in series, the first showing of a screenful
// of covers, save time and peak memory; on all cores and on two.
//
//   project_open [clips...=500 5000]
#include "KFFileManager.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFPictureCache.h"
#include "ProjectItemMapping.h"
#include "ProjectMedia.h"
#include "VEMediaHelper.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <sys/resource.h>

namespace {

double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A project of `clips` records over the media, one second each, one after another.
bool writeProject(const QString& path, int clips, const QStringList& shared, const QStringList& unique,
                  const QStringList& sounds)
{
    // The row decides the pool: row 2 takes sounds, row 1 the pictures used once, the others the
    // shared files. On row 1, i / 5 moves to the next picture every five records and wraps after
    // the last, so with 200 pictures record 1003 gets picture 0 again. The cast comes before the
    // multiplication because an int would overflow from record 2148 on.
    return bench::writePlannedProject(path, clips, [&](int i, int line) {
        const QString& file = line == 2 ? sounds[i % sounds.size()]
                              : line == 1 ? unique[(i / 5) % unique.size()]
                                          : shared[i % shared.size()];
        return bench::ClipPlan{file, uint64_t(i) * 1000000, 1000000};
    });
}

// Pid 0 means the calling thread, and threads it starts later inherit its mask. The pool's limit
// is set as well, so that it does not run more workers than there are cores left.
void limitToCores(int cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c = 0; c < cores; ++c)
        CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
    QThreadPool::globalInstance()->setMaxThreadCount(cores);
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this has to be set first.
    // Offscreen lets the run do without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    // Keeps the caches inside the temporary folder, so earlier runs cannot warm the cold opens and
    // the user's own cache is left alone.
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << std::max(1, std::atoi(argv[i]));
    if (sizes.isEmpty())
        sizes = {500, 5000};

    const QString media = home.path() + QStringLiteral("/media");
    QDir().mkpath(media);
    QStringList shared, unique, sounds;
    for (int i = 0; i < 8; ++i) {
        const QString pic = media + QStringLiteral("/shared%1.png").arg(i);
        if (!bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=1920x1080:duration=1"), QStringLiteral("-frames:v"),
                     QStringLiteral("1"), pic}))
            return 1;
        shared << pic;
    }
    // These go into the same list as the eight pictures, which makes twelve shared files of mixed
    // kinds.
    for (int i = 0; i < 4; ++i) {
        const QString clip = media + QStringLiteral("/clip%1.mp4").arg(i);
        if (!bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=640x360:rate=25:duration=2"), QStringLiteral("-c:v"),
                     QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                     QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), clip}))
            return 1;
        shared << clip;
    }
    for (int i = 0; i < 200; ++i) {
        const QString pic = media + QStringLiteral("/unique%1.png").arg(i);
        // Each picture gets its own colour, so no two have the same content: i = 1 gives 0x0003e5,
        // and the largest, 199 * 997 = 198403, stays below the modulus.
        if (!bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("color=c=0x%1:size=1280x720:duration=1").arg(i * 997 % 0xffffff, 6, 16, QLatin1Char('0')),
                     QStringLiteral("-frames:v"), QStringLiteral("1"), pic}))
            return 1;
        unique << pic;
    }
    for (int i = 0; i < 3; ++i) {
        const QString tone = media + QStringLiteral("/tone%1.mp3").arg(i);
        if (!bench::ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=%1:duration=3").arg(300 + 100 * i), tone}))
            return 1;
        sounds << tone;
    }

    std::printf("open and save of generated projects (12 shared files, 200 pictures used once, 3 sounds)\n");
    // The core count is read once, when the list is built, so the limit set inside the loop does
    // not change it.
    for (int cores : {QThread::idealThreadCount(), 2}) {
        limitToCores(cores);
        for (int clips : sizes) {
            const QString path = home.path() + QStringLiteral("/p%1.pve").arg(clips);
            if (!writeProject(path, clips, shared, unique, sounds))
                return 1;
            // Phases of the last open: read the file, map the records to
            // items (the probes), hand them to the project manager.
            double readPart = 0, mapPart = 0;
            // Answers the seconds of a whole open, or -1 for a failure, which no real time can be.
            // The three steps must run in this order, and each call overwrites readPart and
            // mapPart.
            auto open = [&] {
                const auto t0 = std::chrono::steady_clock::now();
                if (!KFProjectOpening::openFile(path).ok)
                    return -1.0;
                readPart = since(t0);
                const auto items = KFProjectOpening::initProjectData();
                // since(t0) counts from the start of the open, so the read is taken off: 1.5 s so
                // far with 0.5 s of reading leaves 1.0 s of mapping.
                mapPart = since(t0) - readPart;
                if (!KFProjectOpening::finishLoad(items))
                    return -1.0;
                return since(t0);
            };
            // Cold: nothing probed or decoded in this run, no thumbnails on disk.
            auto forget = [] {
                VEMediaHelper::clearProbeCache();
                KFPictureCache::shared().clear();
                QDir(KFFileManager::sharedManager().netMaterialPath() + QStringLiteral("/local")).removeRecursively();
            };
            // The serial open is only there for comparison. It fills the caches, so they are
            // emptied again before the parallel cold open, and parallel probing is switched back
            // on for everything after it.
            ProjectItemMapping::setParallelProbing(false);
            forget();
            const double serial = open();
            ProjectItemMapping::setParallelProbing(true);
            forget();
            const double cold = open();
            // Copied now because the warm open below overwrites both phases.
            const double coldRead = readPart, coldMap = mapPart;
            // No forget() before this one: it finds what the cold open left behind, which is what
            // makes it warm.
            const double warm = open();
            if (serial < 0 || cold < 0 || warm < 0)
                return 1;
            // A screenful of clip views showing their covers for the first time.
            const auto& pm = KFProjectManager::sharedManager();
            auto t0 = std::chrono::steady_clock::now();
            int shown = 0;
            // A single local copy gives the loop both its begin and its end.
            const auto lines = pm.materialArrayDic();
            for (auto it = lines.cbegin(); it != lines.cend() && shown < 30; ++it)
                for (const auto& item : it.value()) {
                    // The count runs across rows: with rows of 20 and 40 items, the second adds
                    // ten, then its next item breaks out and the outer condition ends the loop.
                    if (shown++ >= 30)
                        break;
                    // The pictures are thrown away; only the work of producing them is timed.
                    // Videos are asked for a thumbnail as well as a cover.
                    if (item->isVideo())
                        (void)item->thumImage();
                    (void)item->coverImage();
                }
            const double firstShow = since(t0);
            t0 = std::chrono::steady_clock::now();
            // Saved under another name, so the generated project that was opened is not
            // overwritten.
            if (!KFProjectSaving::savePVEToFile(path + QStringLiteral(".saved.pve"), pm.categoryArray(),
                                                pm.materialArrayDic()))
                return 1;
            const double save = since(t0);
            std::printf("  %d cores, %5d clips: open cold %6.2f s (%.2f ms/item), warm %6.2f s (%.2f ms/item), "
                        "cold with serial probes %6.2f s; first showing of 30 covers %.2f s; save %.2f s\n",
                        cores, clips, cold, cold * 1000 / clips, warm, warm * 1000 / clips, serial, firstShow, save);
            // The hand over is what remains of the cold open: 2.0 s in all with 0.3 s read and 1.5
            // s mapped leaves 0.2 s.
            std::printf("      cold open: read %.2f s, map (probes) %.2f s, hand over %.2f s\n", coldRead, coldMap,
                        cold - coldRead - coldMap);
        }
    }
    // Linux gives ru_maxrss in kilobytes, hence the division by 1024. It is the peak of this
    // process over all sizes and core counts together, and child processes are not counted.
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("  peak memory %.1f MB\n", ru.ru_maxrss / 1024.0);
    return 0;
}
