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
#include "ProjectFileWriter.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

QString fileForm(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

// Main line of pictures and videos, one picture-in-picture clip in five, one music item in ten.
bool writeProject(const QString& path, int clips, const QStringList& pictures, const QStringList& videos,
                  const QString& sound)
{
    KFProjectModel model;
    auto main = std::make_shared<KFPVETimeLineModel>();
    main->LineType = 0;
    auto pip = std::make_shared<KFPVETimeLineModel>();
    pip->LineType = 6;
    auto music = std::make_shared<KFPVETimeLineModel>();
    music->LineType = 4;
    uint64_t mainAt = 0;
    for (int i = 0; i < clips; ++i) {
        auto rec = std::make_shared<KFPVEMaterialModel>();
        KFPVETimeLineModelPtr line = main;
        QString file;
        if (i % 10 == 9) {
            file = sound;
            line = music;
        } else if (i % 5 == 0) {
            file = pictures[i % pictures.size()];
            line = pip;
        } else {
            file = (i % 2) ? videos[i % videos.size()] : pictures[i % pictures.size()];
        }
        rec->FilePath = fileForm(file);
        rec->StartTimeLine = line == main ? mainAt : uint64_t(i) * 2000000;
        if (line == main)
            mainAt += 2000000;
        rec->EndCutTime = 2000000;
        rec->TotalTime = 2000000;
        rec->Speed = 1;
        rec->VideoTransparency = 1;
        rec->Volume = 1;
        rec->rcMediaPos = {0, 1, 0, 1};
        rec->rcCrop = {0, 1, 0, 1};
        line->MaterialList.append(rec);
    }
    model.TimeLine = {main, pip, music};
    return ProjectFileWriter::writeFile(path, model);
}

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
    const QString media = (keep.isEmpty() ? home.path() : keep) + QStringLiteral("/media");
    QDir().mkpath(media);
    QStringList pictures, videos;
    for (int i = 0; i < 6; ++i) {
        const QString pic = media + QStringLiteral("/p%1.png").arg(i);
        if (!ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=1280x720:duration=1"), "-frames:v", "1", pic}))
            return 1;
        pictures << pic;
    }
    for (int i = 0; i < 3; ++i) {
        const QString clip = media + QStringLiteral("/v%1.mp4").arg(i);
        if (!ffmpeg({"-f", "lavfi", "-i", QStringLiteral("testsrc2=size=640x360:rate=25:duration=3"), "-c:v", "libx264",
                     "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip}))
            return 1;
        videos << clip;
    }
    const QString sound = media + QStringLiteral("/tone.mp3");
    if (!ffmpeg({"-f", "lavfi", "-i", QStringLiteral("sine=frequency=440:duration=3"), sound}))
        return 1;
    const QString path = (keep.isEmpty() ? home.path() : keep) + QStringLiteral("/project.pve");
    if (!writeProject(path, clips, pictures, videos, sound))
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
