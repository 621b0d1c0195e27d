// Opening projects whose clips carry as many zoom, mosaic and logo-removal
// regions and text layers as a project may hold: one clip with the most of
// one kind a clip may carry, and the largest file within every bound (the
// most regions and layers a project may hold, spread over clips that each
// carry the most of every kind). Each is opened as the editor opens it: the
// file read and its items mapped (behind the loading window), then the
// timeline's rows, clip views and engine objects built and the first paint
// (on the main thread, which answers no key meanwhile). Prints the time of
// each step, the whole open and the peak memory. Aims: the whole open under
// 5 s, the main thread's part under 0.3 s.
//
//   timeline_open_regions [count] [clips]
//
// With a count, each single-clip case carries that many instead of the bound;
// with clips, the largest file spreads its regions over that many clips.
#include "KFProjectManager+Open.h"
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFTrackMainView.h"
#include "ProjectFileWriter.h"
#include "ProjectMedia.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>

namespace {

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// Processor time of the whole process (all threads), seconds: on a loaded
// machine the wall times above it tell the waiting, this the work.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// What one clip carries.
struct Load {
    qsizetype zooms = 0, mosaics = 0, logos = 0, layers = 0;
};

// A clip of the video, 60 s long from `start`, carrying `load`: the zoom
// regions one after another over its length, the other regions and the text
// layers each with its own place.
KFPVEMaterialModelPtr clipRecord(const QString& video, uint64_t start, const Load& load)
{
    auto rec = std::make_shared<KFPVEMaterialModel>();
    rec->FilePath = bench::fileForm(video);
    rec->StartTimeLine = start;
    rec->EndCutTime = rec->TotalTime = 60000000;
    rec->Speed = rec->Volume = rec->VideoTransparency = 1;
    rec->rcMediaPos = rec->rcCrop = {0, 1, 0, 1};
    const int64_t step = load.zooms ? 60000000 / load.zooms : 0;
    for (qsizetype i = 0; i < load.zooms; ++i)
        rec->Scale.append({0.25f, 0.75f, 0.25f, 0.75f, int64_t(i) * step, int64_t(i) * step + std::max<int64_t>(1, step / 2)});
    for (qsizetype i = 0; i < load.mosaics; ++i) {
        const float at = float(i % 100) / 200.0f;
        rec->MosaicList.append({at, at + 0.1f, at, at + 0.1f});
    }
    for (qsizetype i = 0; i < load.logos; ++i) {
        const float at = float(i % 100) / 200.0f;
        rec->DelogoList.append({at, at + 0.1f, at, at + 0.1f});
    }
    for (qsizetype i = 0; i < load.layers; ++i) {
        auto t = std::make_shared<KFPVETextModel>();
        t->rcTextPos = {0.1f, 0.2f, 0.1f, 0.9f};
        t->FontName = QStringLiteral("DejaVu Sans");
        t->Text = QStringLiteral("Title %1").arg(i);
        t->FontSize = 48;
        t->Transpancy = 1;
        rec->TextParam.append(t);
    }
    return rec;
}

bool writeClips(const QString& path, const QString& video, int clips, const Load& load)
{
    KFProjectModel model;
    auto line = std::make_shared<KFPVETimeLineModel>();
    line->LineType = KFPVELineTypeVideo;
    for (int i = 0; i < clips; ++i)
        line->MaterialList.append(clipRecord(video, uint64_t(i) * 60000000, load));
    model.TimeLine.append(line);
    QString error;
    if (!ProjectFileWriter::writeFile(path, model, &error)) {
        std::printf("FAIL: %s not written: %s\n", qPrintable(QFileInfo(path).fileName()), qPrintable(error));
        return false;
    }
    return true;
}

// Opens `path` into the host as the editor does; prints the steps.
bool open(QApplication& app, KFTrackMainView& host, const QString& what, const QString& path)
{
    QElapsedTimer whole, step;
    whole.start();
    const double cpu0 = cpuSeconds();
    step.start();
    const auto read = KFProjectOpening::readFile(path);
    const double readMs = ms(step);
    if (!read.ok()) {
        std::printf("  %-44s refused in %.0f ms: %s\n", qPrintable(what), readMs, qPrintable(read.errorMessage));
        return false;
    }
    if (!KFProjectOpening::adoptFile(path, read).ok)
        return false;
    step.restart();
    const auto loaded = KFProjectOpening::initProjectData();
    if (!KFProjectOpening::finishLoad(loaded))
        return false;
    const double mapMs = ms(step);
    const auto& pm = KFProjectManager::sharedManager();
    step.restart();
    host.refreshUIWithCategoryArray(pm.categoryArray(), pm.materialArrayDic());
    app.processEvents();
    host.repaint();
    const double mainMs = ms(step);
    std::printf("  %-42s %5.1f MB: read %5.0f ms, map %5.0f ms, main thread %5.0f ms%s; whole %5.0f ms%s "
                "(processor %5.0f ms); peak %.0f MiB\n",
                qPrintable(what), double(QFileInfo(path).size()) / (1024 * 1024), readMs, mapMs, mainMs,
                mainMs > 300 ? " (OVER 300)" : "", ms(whole), ms(whole) > 5000 ? " (OVER 5 s)" : "",
                (cpuSeconds() - cpu0) * 1000, peakMiB());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QApplication app(argc, argv);
    const qsizetype count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 0;
    bench::ProjectMedia media;
    if (!bench::makeProjectMedia(home.path() + QStringLiteral("/media"), media))
        return 1;
    const QString video = media.videos.front();

    KFTrackMainView host;
    host.resize(1600, 330);
    host.setSecondWidth(17.5);
    host.show();
    app.processEvents();

    const qsizetype perClip = count ? count : KFPVE::kMaxRegionsPerClip;
    const qsizetype layers = count ? count : KFPVE::kMaxTextLayersPerClip;
    std::printf("opening projects of many regions and text layers (bounds: %lld regions of each kind and %lld text "
                "layers a clip, %lld regions and layers a project)\n",
                static_cast<long long>(KFPVE::kMaxRegionsPerClip), static_cast<long long>(KFPVE::kMaxTextLayersPerClip),
                static_cast<long long>(KFPVE::kMaxProjectRegions));
    const struct {
        const char* what;
        Load load;
    } single[] = {
        {"one clip, %1 zoom regions", {perClip, 0, 0, 0}},
        {"one clip, %1 mosaic regions", {0, perClip, 0, 0}},
        {"one clip, %1 logo-removal regions", {0, 0, perClip, 0}},
        {"one clip, %1 text layers", {0, 0, 0, layers}},
    };
    const QString path = home.path() + QStringLiteral("/project.pve");
    for (const auto& c : single) {
        const qsizetype n = std::max({c.load.zooms, c.load.mosaics, c.load.logos, c.load.layers});
        if (!writeClips(path, video, 1, c.load))
            return 1;
        open(app, host, QString::fromLatin1(c.what).arg(n), path);
    }
    // The largest file within every bound: clips each carrying the most of
    // every kind, as many as the project's bound on regions and layers allows.
    const Load full{KFPVE::kMaxRegionsPerClip, KFPVE::kMaxRegionsPerClip, KFPVE::kMaxRegionsPerClip,
                    KFPVE::kMaxTextLayersPerClip};
    const qsizetype perFull = full.zooms + full.mosaics + full.logos + full.layers;
    const int clips = argc > 2 ? std::max(1, std::atoi(argv[2])) : int(KFPVE::kMaxProjectRegions / perFull);
    if (!writeClips(path, video, clips, full))
        return 1;
    open(app, host, QStringLiteral("%1 clips, %2 regions and layers each").arg(clips).arg(perFull), path);
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
