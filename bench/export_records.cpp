// What the export dialog's build costs a 2,000-clip timeline (a main track and two
// picture-in-picture rows of one 2 s clip) at 1920×1080: the composition built from the
// live items as it was, and from what a save would write, read back as its file would
// be (the text made, read into items, then built), each stage timed. Three runs.
#include "RenderProjects.h"
#include "KFExportRender.h"
#include "KFMaterialType.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"
#include "rdve.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QApplication app(argc, argv);
    const QString clip = dir.filePath("clip.mp4");
    if (!bench::makeTwoSecondClip(clip)) {
        std::printf("ffmpeg is missing\n");
        return 1;
    }
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    KFProjectManager::MaterialDic live;
    for (int i = 0; i < 2000; ++i) {
        auto item = bench::placedClip(i % 3 == 0 ? KFMaterialTypeVideo : KFMaterialTypePIPVideo, clip, i, 2);
        item->setWidth(1920);
        item->setHeight(1080);
        live[QString::number(i % 3)].append(item);
    }
    KFExportModel m = KFExportRender::dialogDefaults(KFExportFormatMp4);
    m.setS(QStringLiteral("1920x1080"));

    const auto seconds = [](QElapsedTimer& t) { return t.nsecsElapsed() / 1e9; };
    std::printf("export build of 2000 clips of one file at 1920x1080, on %d cores\n", QThread::idealThreadCount());
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        KFExportRender::Composition fromLive = KFExportRender::build(live, m, true);
        const double liveBuild = seconds(t);
        rdVEVirtualVideoDestory(fromLive.handle);

        t.restart();
        const QByteArray text = KFExportRender::saveText(live);
        const double made = seconds(t);
        t.restart();
        const KFExportRender::Project read = KFExportRender::readText(text);
        const double readIn = seconds(t);
        t.restart();
        KFExportRender::Composition fromText = KFExportRender::build(read.items, m, true);
        const double built = seconds(t);
        rdVEVirtualVideoDestory(fromText.handle);
        std::printf("run %d: from the live items %.3f s; from a save's text %.3f s (text %.3f s, %lld bytes; "
                    "read %.3f s; build %.3f s)\n",
                    run, liveBuild, made + readIn + built, made, static_cast<long long>(text.size()), readIn, built);
    }
    return 0;
}
