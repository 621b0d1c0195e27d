// Opening a 500-clip project into the timeline: the project file is read and
// its items mapped (the project services), then the timeline host rebuilds
// its rows and clip views and every clip is built into the engine
// composition. Prints the time of each step, the first paint, the time until
// the covers and filmstrips in view are drawn, opening the same project again over the
// first (the old clips leave the engine), the peak memory, and then the memory
// left after the preview's picture was made once for every clip.
//
//   timeline_open [clips=500] [folder]
//
// With a folder, the media and the project ("project.pve") are made there and
// kept, to open in the editor.
#include "KFProjectManager+Open.h"
#include "KFProjectManager.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "ProjectMedia.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

long peakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Resident memory now (KiB).
long rssKiB()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QApplication app(argc, argv);
    const int clips = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;

    const QString keep = argc > 2 ? QDir(QString::fromLocal8Bit(argv[2])).absolutePath() : QString();
    const QString folder = keep.isEmpty() ? home.path() : keep;
    bench::ProjectMedia media;
    if (!bench::makeProjectMedia(folder + QStringLiteral("/media"), media))
        return 1;
    const QString path = folder + QStringLiteral("/project.pve");
    if (!bench::writeProject(path, clips, media))
        return 1;

    KFTrackMainView host;
    host.resize(1600, 330);
    host.setSecondWidth(17.5);
    host.show();
    app.processEvents();

    std::printf("opening a %d-clip project into the timeline (6 pictures, 3 videos, 1 sound)\n", clips);
    for (const char* pass : {"first open", "open again"}) {
        QElapsedTimer step;
        step.start();
        if (!KFProjectOpening::openFile(path).ok)
            return 1;
        const auto loaded = KFProjectOpening::initProjectData();
        if (!KFProjectOpening::finishLoad(loaded))
            return 1;
        const double read = ms(step);
        const auto& pm = KFProjectManager::sharedManager();
        int items = 0;
        for (const auto& row : pm.materialArrayDic())
            items += int(row.size());
        step.restart();
        host.refreshUIWithCategoryArray(pm.categoryArray(), pm.materialArrayDic());
        const double rebuild = ms(step);
        step.restart();
        app.processEvents();
        host.repaint();
        const double paint = ms(step);
        step.restart();
        const auto pending = [&] {
            for (KFTrackMaterialView* v : host.contentView()->allMaterialViews())
                if (v->filmstripJobsRunning() > 0 || v->isCoverLoading())
                    return true;
            return false;
        };
        double longest = 0;
        QElapsedTimer tick;
        while (pending() && step.elapsed() < 120000) {
            tick.start();
            app.processEvents(QEventLoop::AllEvents, 5);
            longest = std::max(longest, ms(tick));
        }
        const double strips = ms(step);
        int views = int(host.contentView()->allMaterialViews().size());
        std::printf("%-10s: read and map %8.1f ms (%d items) | rows, views and engine %8.1f ms (%d views, %.2f ms per "
                    "clip) | first paint %6.1f ms | covers and filmstrips in view %8.1f ms, longest stall %6.1f ms\n",
                    pass, read, items, rebuild, views, rebuild / std::max(1, views), paint, strips, longest);
    }
    std::printf("timeline length %.1f s, peak memory %.1f MiB\n", host.contentView()->maxSeekTime(),
                peakKiB() / 1024.0);

    // The preview's picture at the middle of every 2 s of the timeline (every clip of
    // the main line shown once, with the picture-in-picture clips over it), as stepping
    // through the project does: the decoders and pictures this leaves open.
    {
        VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
        const int64_t length = rdve::testing::compositionDuration(comp);
        std::vector<uint8_t> px(size_t(640) * 360 * 4);
        QElapsedTimer step;
        step.start();
        int frames = 0;
        double worst = 0;
        for (int64_t t = 1000000; t < length; t += 2000000, ++frames) {
            QElapsedTimer one;
            one.start();
            if (rdve::testing::renderFrame(comp, t, 640, 360, px.data(), 1) != RDVE_OK)
                return 1;
            worst = std::max(worst, ms(one));
        }
        std::printf("stepping through: %d pictures in %.1f ms (%.2f ms each, worst %.1f ms), peak memory %.1f MiB, "
                    "now %.1f MiB\n",
                    frames, ms(step), ms(step) / std::max(1, frames), worst, peakKiB() / 1024.0, rssKiB() / 1024.0);
    }
    KFTrackMaterialView::filmstripPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
