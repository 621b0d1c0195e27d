// The export dialog and its run to each of the eight containers, beside the ffmpeg tool
// with the same encoders and settings (the dialog's defaults for the container: codec,
// bit rate, frame rate, size, audio rate, channels and bit rate). The timeline is one
// 1080p H.264 + AAC clip with a 440 Hz tone. Each export runs in a child process so its
// wall time and peak memory are its own; the dialog's child goes from choosing the
// container to the finished page (the process start and the dialog included).
//
//   export_formats [seconds=60] [runs=2] [format...]
#include "ChildRun.h"
#include "KFExportParameters.h"
#include "KFExportSuccessController.h"
#include "KFExportViewController.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "UserDefaults.h"
#include "VEMedia.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One program plays two parts. As parent, main makes a source clip, takes each container's
// settings, runs the ffmpeg tool and a copy of itself in turn, and prints the fastest run of each
// side by side. As child, it drives the export dialog once and reports the outcome through its
// exit code. The container crosses the process boundary as its extension, which formatNamed turns
// back into a format. The order of this array is the order of the printed rows.
const KFExportFormat kFormats[] = {KFExportFormatMp4, KFExportFormatMkv, KFExportFormatMov, KFExportFormatAvi,
                                   KFExportFormatWmv, KFExportFormatGif, KFExportFormatMp3, KFExportFormatAac};

KFExportFormat formatNamed(const QString& ext)
{
    for (KFExportFormat f : kFormats)
        if (KFExportFormatEnum::stringFromFormat(f) == ext)
            return f;
    // An unknown name gives mp4 and no error. The parent sends only names it got from
    // stringFromFormat, so this matters when a child is started by hand.
    return KFExportFormatMp4;
}

// The dictionary is keyed by row number as text. Here row "0" holds one material running from 0 to
// seconds.
KFProjectManager::MaterialDic timeline(const QString& clip, double seconds)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(KFMaterialTypeVideo);
    m->setFilePath(clip);
    m->setMediaOriginTime(0);
    m->setMediaRightTime(seconds);
    m->setMediaTotalTime(seconds);
    // The rectangle is in fractions of the frame, so 0, 0, 1, 1 fills it.
    m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return {{QStringLiteral("0"), {m}}};
}

// The dialog's settings for a container, as the dialog applies them on choosing it.
KFExportModel settingsFor(KFExportFormat format)
{
    // dialogChild sets the same ratio, so the settings given to ffmpeg and those of the dialog
    // both start from a 16:9 project.
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    auto& data = KFExportParameterData::shareParameterData();
    data.setParameterArrayWithFormat(format);
    // Returned as a copy: the next call reloads the shared data for another container and must not
    // change settings already handed out.
    return data.exportModel;
}

// Child: the dialog over the timeline, the container chosen, Export, the run to its end.
int dialogChild(const QString& clip, double seconds, KFExportFormat format, const QString& folder)
{
    // Stored before the dialog is constructed, so the folder is in place whenever the dialog looks
    // for it.
    UserDefaults::standard().setString(QStringLiteral("lastFileDirectoryPath"), folder);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    KFExportWindowController dialog;
    KFExportViewController* vc = dialog.content();
    vc->setMaterialViewDic(timeline(clip, seconds));
    vc->setDuration(seconds);
    vc->setIsContainsAudio(true);
    vc->viewDidLoad();
    KFExportSuccessWindowController* run = nullptr;
    // Captures the run's window instead of presenting it. It must be installed before
    // exportButtonAction, or run would stay null.
    KFExportViewController::setRunPresenter([&](KFExportSuccessWindowController* w) { run = w; });
    vc->exportTabViewSelectedFormat(format);
    vc->exportButtonAction();
    // No window means Export never began a run. Code 3 keeps that apart from 4, a run that began
    // but did not complete.
    if (!run)
        return 3;
    KFExportSuccessController* page = run->content();
    QTimer watch;
    watch.setInterval(10);
    // The page's own timer stopping marks the end of the run, whether it succeeded or not. Polling
    // every 10 ms adds about that much to the wall time at worst, and also ends the loop if the
    // timer had stopped before exec began.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!page->showTimer()->isActive())
            qApp->quit();
    });
    watch.start();
    qApp->exec();
    // A stopped timer does not tell success from failure, so both the failure flag and a progress
    // of 100 are checked.
    return page->failed() || page->progrossVal < 100 ? 4 : 0;
}

// The ffmpeg tool's arguments for the same export.
std::vector<std::string> ffmpegArgs(const KFExportModel& m, KFExportFormat format, const std::string& src,
                                     const std::string& out)
{
    std::vector<std::string> a{"ffmpeg", "-v", "error", "-y", "-i", src};
    // An empty video codec marks an audio-only container.
    if (m.vcodec.isEmpty()) {
        a.push_back("-vn");
    } else {
        a.insert(a.end(), {"-r", m.r.toStdString(), "-s", m.s().toStdString()});
        if (format == KFExportFormatGif) {
            // One copy of each frame yields a palette of its own (stats_mode=single) and the other
            // is drawn with it; new=1 makes paletteuse take the fresh palette for every frame.
            a.insert(a.end(), {"-vf", "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                                      "[b][p]paletteuse=new=1:dither=sierra2_4a",
                               "-c:v", "gif"});
        } else {
            const std::string v = m.vcodec == "h264" ? "libx264" : m.vcodec.toStdString();
            a.insert(a.end(), {"-c:v", v, "-b:v", m.b.toStdString() + "k", "-pix_fmt", "yuv420p"});
            // x264 gets a preset; the other encoders get a keyframe interval of two seconds, for
            // example 60 frames at 30 fps.
            if (v == "libx264")
                a.insert(a.end(), {"-preset", "veryfast"});
            else
                a.insert(a.end(), {"-g", std::to_string(2 * KFExportModel::intValue(m.r))});
        }
    }
    if (m.acodec.isEmpty()) {
        a.push_back("-an");
    } else {
        const std::string c = m.acodec == "mp3" ? "libmp3lame" : m.acodec.toStdString();
        a.insert(a.end(), {"-c:a", c, "-b:a", m.ab.toStdString() + "k", "-ar", m.ar.toStdString(), "-ac",
                           m.ac.toStdString()});
    }
    // The output goes last because ffmpeg applies options to the file named after them.
    a.push_back(out);
    return a;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Six arguments: program, flag, clip, seconds, extension, folder. This is tested first, since
    // otherwise the flag would be read as the seconds.
    if (argc == 6 && std::string(argv[1]) == "--child") {
        QApplication app(argc, argv);
        return dialogChild(QString::fromUtf8(argv[2]), std::atof(argv[3]), formatNamed(QString::fromUtf8(argv[4])),
                           QString::fromUtf8(argv[5]));
    }
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so both "abc" and "3" become 5 seconds.
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 60;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    QStringList only;
    for (int i = 3; i < argc; ++i)
        only << QString::fromUtf8(argv[i]);
    QTemporaryDir dir;
    // Placed in the environment before any child starts, so that children inheriting it keep their
    // cache and settings inside the temporary folder.
    qputenv("XDG_CACHE_HOME", (dir.path() + "/cache").toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    const QString src = dir.path() + "/source.mp4";
    if (!bench::makeExportSource(src, seconds)) {
        std::fprintf(stderr, "cannot make the source media\n");
        return 1;
    }
    const std::string me = bench::selfPath(argv[0]);
    std::printf("export to each container through the dialog: %d s 1920x1080 30 fps H.264 + AAC clip, best of %d\n",
                seconds, runs);
    std::printf("  %-4s %-28s %8s %7s | %8s %7s | %5s\n", "", "settings", "ffmpeg", "MB", "dialog", "MB", "ratio");
    for (KFExportFormat format : kFormats) {
        const QString ext = KFExportFormatEnum::stringFromFormat(format);
        if (!only.isEmpty() && !only.contains(ext))
            continue;
        const KFExportModel m = settingsFor(format);
        const QString ffFolder = dir.path() + "/ff", runFolder = dir.path() + "/run";
        // Index 0 is ffmpeg, 1 the dialog.
        bench::ChildRun best[2];
        for (int i = 0; i < runs; ++i) {
            // Both folders are emptied before each run so that no run meets an earlier one's
            // output, then made again because ffmpeg does not create folders.
            QDir(ffFolder).removeRecursively();
            QDir(runFolder).removeRecursively();
            QDir().mkpath(ffFolder);
            QDir().mkpath(runFolder);
            bench::keepFastest(best[0], bench::runChild(ffmpegArgs(m, format, src.toStdString(),
                                                                    (ffFolder + "/out." + ext).toStdString())));
            bench::keepFastest(best[1], bench::runChild({me, "--child", src.toStdString(), std::to_string(seconds),
                                                         ext.toStdString(), runFolder.toStdString()}));
        }
        const QString settings = m.vcodec.isEmpty()
                                     ? QString("%1 %2k %3/%4").arg(m.acodec, m.ab, m.ar, m.ac)
                                     : QString("%1 %2 %3fps %4k %5").arg(m.vcodec, m.s(), m.r, m.b,
                                                                         m.acodec.isEmpty() ? "-" : m.acodec);
        // Without both times there is no ratio, so the row reports the failure and the loop goes
        // on; the exit code stays 0.
        if (!best[0].ok || !best[1].ok) {
            std::printf("  %-4s %-28s a run failed (ffmpeg %d, dialog %d)\n", qPrintable(ext), qPrintable(settings),
                        best[0].ok, best[1].ok);
            continue;
        }
        // The ratio is dialog time over ffmpeg time: 12 s against 10 s prints 1.20x.
        std::printf("  %-4s %-28s %7.2fs %6.0f  | %7.2fs %6.0f  | %5.2fx\n", qPrintable(ext), qPrintable(settings),
                    best[0].seconds, best[0].peakMb, best[1].seconds, best[1].peakMb,
                    best[1].seconds / best[0].seconds);
        std::fflush(stdout);
    }
    return 0;
}
