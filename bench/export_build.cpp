// Building the export composition on the main thread: a 500-clip timeline with
// 50 text layers (five templates of ten lines) at 1920×1080. Prints the whole
// build with every text picture drawn (aim: under 1 s in all), the same build
// again (its pictures kept) and the clips alone. Run it under `taskset -c 0,1`
// for the figure on 2 cores.
#include "RenderProjects.h"
#include "KFExportCompositionBuilder.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"
#include "KFTextCaptionBuilder.h"
#include "VEMedia.h"
#include "VEVirualVideo.h"
#include "rdve.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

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
    // A template of ten text lines; each its own words, so that every picture is new.
    const auto makeTemplate = [&](int run) {
        QString texts;
        for (int i = 0; i < 10; ++i)
            texts += QStringLiteral(R"(%1{"textContent": "标题 %2 Caption line %5", "fontName": "Noto Sans CJK SC",
                "bold": 1, "strokeWidth": 3, "shadow": 1, "fontColor": [255,255,255], "showRect": [0.05, %3, 0.05, %4]})")
                         .arg(i ? "," : "")
                         .arg(i)
                         .arg(i * 0.09)
                         .arg(1 - (i * 0.09 + 0.08))
                         .arg(run);
        QFile config(dir.filePath(QStringLiteral("run%1/config.json").arg(run)));
        QDir().mkpath(QFileInfo(config).path());
        config.open(QIODevice::WriteOnly);
        config.write(QStringLiteral(R"({"name": "T", "width": 0, "text": [%1]})").arg(texts).toUtf8());
        return config.fileName();
    };

    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(1280, 720));
    KFTextCaptionBuilder text;
    KFProjectManager::MaterialDic clips;
    for (int i = 0; i < 500; ++i)
        clips[QString::number(i % 3)].append(
            bench::placedClip(i % 3 == 0 ? KFMaterialTypeVideo : KFMaterialTypePIPVideo, clip, i, 2));
    // The process's processor time as well: on a shared machine the wall time says
    // more about the neighbours than about the build.
    const auto cpuSeconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + ts.tv_nsec / 1e9;
    };
    double cpu = 0;
    const auto build = [&](const KFProjectManager::MaterialDic& rows) {
        VE_COMPOSITION comp = rdVEVirtualVideoCreate();
        rdVESetFrameSize(comp, 1920, 1080);
        QElapsedTimer t;
        t.start();
        const double c0 = cpuSeconds();
        KFExportCompositionBuilder(comp, true, QSize(1920, 1080)).addRows(rows);
        cpu = cpuSeconds() - c0;
        const double s = t.nsecsElapsed() / 1e9;
        rdVEVirtualVideoDestory(comp);
        return s;
    };
    std::printf("export composition at 1920x1080: 500 clips of one file + 5 templates of ten text lines, on %d "
                "cores\n", QThread::idealThreadCount());
    for (int run = 0; run < 3; ++run) {
        KFProjectManager::MaterialDic rows = clips;
        QList<KFTrackMaterialModelPtr> textItems;
        for (int i = 0; i < 5; ++i) {
            const QString config = makeTemplate(run * 5 + i);
            auto t = bench::placedClip(KFMaterialTypeTextTemplate, config, i * 10, 5);
            text.setUpText(config, t, 0, preview); // the preview's build, at its own size
            textItems.append(t);
        }
        rows[QStringLiteral("3")] = textItems;
        const double cold = build(rows);  // every text picture drawn (aim: under 1 s)
        const double coldCpu = cpu;
        const double again = build(rows); // an export after an export: the pictures are kept
        const double clipsOnly = build(clips);
        std::printf("run %d: build %.3f s (500 clips + 50 text layers drawn; %.3f s of processor time), again "
                    "%.3f s, the 500 clips alone %.3f s\n",
                    run, cold, coldCpu, again, clipsOnly);
    }
    return 0;
}
