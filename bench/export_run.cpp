// The export run against the engine alone and the ffmpeg tool: a 1080p H.264 + AAC
// clip exported to mp4 with the export dialog's default mp4 settings, as an untouched
// clip and as a composed timeline (the clip under a picture-in-picture picture).
// Each export runs in a child process so its wall time and peak memory are its own.
// The run goes from saveVideo to the finished page; its ticks are timed (lateness
// against one second) and so is its first progress, and the remaining time shown at
// each tick is set against the time the run really took from there (the worst
// error from a quarter of the way on until the last two seconds, and the estimate
// of progress over whole ticks for comparison). Then the set-up of a 500-clip
// timeline: saveVideo's own time and the time to the first progress shown.
//
//   export_run [seconds=60] [runs=3]
#include "RenderProjects.h"
#include "ChildRun.h"
#include "KFExportParameters.h"
#include "KFExportSuccessController.h"
#include "KFExportCompositionBuilder.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"
#include "rdve.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

KFProjectManager::MaterialDic timeline(const QString& clip, const QString& picture, double seconds, int clips)
{
    KFProjectManager::MaterialDic rows;
    QList<KFTrackMaterialModelPtr> main;
    const double each = seconds / clips;
    for (int i = 0; i < clips; ++i)
        main << bench::placedClip(KFMaterialTypeVideo, clip, i * each, each);
    rows.insert(QStringLiteral("0"), main);
    if (!picture.isEmpty()) {
        auto pip = bench::placedClip(KFMaterialTypePIPImage, picture, 0, seconds);
        pip->media()->setShowRect(SLIDE_RECT{0.6f, 0.05f, 0.95f, 0.4f});
        rows.insert(QStringLiteral("1"), {pip});
    }
    return rows;
}

const KFExportModel& mp4Settings()
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    auto& data = KFExportParameterData::shareParameterData();
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.exportModel.setS(QStringLiteral("1920x1080"));
    return data.exportModel;
}

// Child: the engine alone, the composition built by the export builder.
int engineChild(const QString& clip, const QString& picture, double seconds, const QString& out)
{
    const KFExportModel& m = mp4Settings();
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    if (rdVESetFrameSize(c, 1920, 1080) < 0)
        return 2;
    KFExportCompositionBuilder(c, true, QSize(1920, 1080)).addRows(timeline(clip, picture, seconds, 1));
    rdVESetOutPath(c, out.toUtf8().constData());
    rdVESetVideoCodec(c, m.vcodec.toUtf8().constData());
    rdVESetFPS(c, double(KFExportModel::intValue(m.r)));
    rdVESetVideoBitrate(c, int(KFExportModel::intValue(m.b)));
    rdVESetAudioCodec(c, m.acodec.toUtf8().constData());
    rdVESetAudioChannels(c, int(KFExportModel::intValue(m.ac)));
    rdVESetAudioSamples(c, int(KFExportModel::intValue(m.ar)));
    rdVESetAudioBitrate(c, int(KFExportModel::intValue(m.ab)));
    if (rdVEEditMediaInit(c) != 1 || rdVEEditMedia(c) != 1)
        return 4;
    rdVEEditStop(c);
    rdVEVirtualVideoDestory(c);
    return 0;
}

// Child: the run, saveVideo to the finished page. Prints the first progress and the
// ticks' lateness on one line for the parent.
int runChild(const QString& clip, const QString& picture, double seconds, const QString& out)
{
    mp4Settings();
    KFExportSuccessWindowController window;
    KFExportSuccessController* page = window.content();
    page->materialViewDic = timeline(clip, picture, seconds, 1);
    page->hasVideo = page->hasAudio = true;
    page->fileName = QFileInfo(out).fileName();
    page->filePath = out;
    page->directoryPath = QFileInfo(out).absolutePath();
    page->initExportView();
    QElapsedTimer t;
    std::vector<qint64> ticks;
    struct Reading {
        qint64 ms;
        double progress, shown; // shown: the page's remaining seconds after the tick (< 0: none)
    };
    std::vector<Reading> readings;
    auto engineProgress = page->progressSource;
    page->progressSource = [&](VE_COMPOSITION c) {
        ticks.push_back(t.elapsed());
        const double p = engineProgress(c);
        readings.push_back({ticks.back(), p, -1});
        return p;
    };
    QObject::connect(page->showTimer(), &QTimer::timeout, page, [&] {
        if (!readings.empty())
            readings.back().shown = page->remainingSeconds();
    });
    double firstProgress = -1;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (firstProgress < 0 && page->progrossVal > 0)
            firstProgress = t.elapsed() / 1000.0;
        if (!page->showTimer()->isActive())
            qApp->quit();
    });
    t.start();
    page->saveVideo();
    watch.start();
    qApp->exec();
    if (page->failed() || page->progrossVal < 100)
        return 4;
    qint64 late = 0;
    for (size_t i = 2; i < ticks.size(); ++i)  // tick 1 is saveVideo's own, the last may be the end's
        late = std::max(late, std::abs(ticks[i] - ticks[i - 1] - 1000));
    // Remaining time against the real end: the page's, and progress over whole ticks.
    const double endMs = t.elapsed();
    double worst = 0, worstTicks = 0;
    for (size_t i = 1; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        const double real = (endMs - r.ms) / 1000.0;
        // The last two seconds hold the encoders' flush and the file's closing, which no
        // rate foresees; they are left out.
        if (r.progress < 25 || r.progress >= 100 || real < 2)
            continue;
        if (r.shown >= 0)
            worst = std::max(worst, std::abs(r.shown - real) / real);
        const double perTick = r.progress / double(i); // tick i+1, the first at the start
        if (perTick > 0)
            worstTicks = std::max(worstTicks, std::abs((100 - r.progress) / perTick - real) / real);
    }
    std::fprintf(stderr,
                 "first progress %.2f s, %zu ticks, latest tick %lld ms off the second, remaining time from 25 %% "
                 "(to 2 s before the end): worst %.0f %% off (over whole ticks: %.0f %%)\n",
                 firstProgress, ticks.size(), static_cast<long long>(late), worst * 100, worstTicks * 100);
    return 0;
}

// Child: the set-up of a 500-clip timeline; abandoned after the first progress.
int setupChild(const QString& clip, const QString& out)
{
    mp4Settings();
    KFExportSuccessWindowController window;
    KFExportSuccessController* page = window.content();
    page->materialViewDic = timeline(clip, QString(), 500 * 0.2, 500);
    page->hasVideo = page->hasAudio = true;
    page->fileName = QFileInfo(out).fileName();
    page->filePath = out;
    page->directoryPath = QFileInfo(out).absolutePath();
    page->initExportView();
    QElapsedTimer t;
    t.start();
    page->saveVideo();
    const double setup = t.elapsed() / 1000.0;
    QTimer watch;
    watch.setInterval(10);
    double first = -1;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (page->progrossVal > 0 || t.elapsed() > 120000) {
            first = t.elapsed() / 1000.0;
            qApp->quit();
        }
    });
    watch.start();
    qApp->exec();
    page->cancelButtonClicked();
    page->playButtonClicked();  // "确定": abandoned, the file removed
    std::printf("  500 clips: saveVideo %.2f s, first progress shown %.2f s after it was called\n", setup, first);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 7 && std::string(argv[1]) == "--child") {
        QApplication app(argc, argv);
        const std::string what = argv[2];
        const QString clip = QString::fromUtf8(argv[3]), picture = QString::fromUtf8(argv[4]);
        const double seconds = std::atof(argv[5]);
        const QString out = QString::fromUtf8(argv[6]);
        if (what == "engine")
            return engineChild(clip, picture == "-" ? QString() : picture, seconds, out);
        if (what == "run")
            return runChild(clip, picture == "-" ? QString() : picture, seconds, out);
        return setupChild(clip, out);
    }
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
    const QString src = dir.path() + "/source.mp4", pic = dir.path() + "/picture.png";
    {
        QProcess q;
        q.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x3060c0:size=640x360", "-frames:v",
                           "1", pic});
        if (!bench::makeExportSource(src, seconds) || !q.waitForFinished(60000) || q.exitCode() != 0) {
            std::fprintf(stderr, "cannot make the source media\n");
            return 1;
        }
    }
    const KFExportModel& m = mp4Settings();
    const std::string me = bench::selfPath(argv[0]);
    const std::string out = (dir.path() + "/out.mp4").toStdString();
    std::printf("export run: %d s 1920x1080 30 fps H.264 + AAC clip -> mp4 (%s %s kbit/s %s fps; %s %s kbit/s %s Hz "
                "%s ch), best of %d\n",
                seconds, qPrintable(m.vcodec), qPrintable(m.b), qPrintable(m.r), qPrintable(m.acodec), qPrintable(m.ab),
                qPrintable(m.ar), qPrintable(m.ac), runs);
    for (const bool composed : {false, true}) {
        const std::string picture = composed ? pic.toStdString() : std::string("-");
        std::vector<std::string> ffArgs{"ffmpeg", "-v", "error", "-y", "-i", src.toStdString()};
        if (composed)
            ffArgs.insert(ffArgs.end(), {"-i", picture, "-filter_complex",
                                         "[1:v]scale=672:378[p];[0:v][p]overlay=1152:54"});
        ffArgs.insert(ffArgs.end(), {"-c:v", m.vcodec.toStdString(), "-b:v", m.b.toStdString() + "k", "-r",
                                     m.r.toStdString(), "-pix_fmt", "yuv420p", "-c:a", m.acodec.toStdString(), "-b:a",
                                     m.ab.toStdString() + "k", "-ar", m.ar.toStdString(), "-ac", m.ac.toStdString(),
                                     out});
        bench::ChildRun best[3];
        for (int i = 0; i < runs; ++i) {
            bench::keepFastest(best[0], bench::runChild(ffArgs));
            for (int k : {1, 2})
                bench::keepFastest(best[k], bench::runChild({me, "--child", k == 1 ? "engine" : "run", src.toStdString(),
                                                             picture, std::to_string(seconds), out}));
        }
        if (!best[0].ok || !best[1].ok || !best[2].ok) {
            std::printf("  %s: a run failed (ffmpeg %d, engine %d, run %d)\n", composed ? "composed" : "untouched",
                        best[0].ok, best[1].ok, best[2].ok);
            continue;
        }
        std::printf("  %-9s ffmpeg %6.2f s %5.0f MB | engine alone %6.2f s %5.0f MB (%.2fx) | run %6.2f s %5.0f MB "
                    "(%.2fx ffmpeg, %.2fx engine)\n",
                    composed ? "composed" : "untouched", best[0].seconds, best[0].peakMb, best[1].seconds,
                    best[1].peakMb, best[1].seconds / best[0].seconds, best[2].seconds, best[2].peakMb,
                    best[2].seconds / best[0].seconds, best[2].seconds / best[1].seconds);
        std::fflush(stdout);
    }
    bench::runChild({me, "--child", "setup", src.toStdString(), "-", "0", out});
    return 0;
}
