// Building the export composition on the main thread: a 500-clip timeline with
// 50 text layers (five templates of ten lines) at 1920×1080. Prints the whole
// build and the share spent drawing text layers (aim: under 1 s in all).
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
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

static bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

static KFTrackMaterialModelPtr item(uint64_t kind, const QString& path, double at, double length)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(kind);
    m->setFilePath(path);
    m->setMediaOriginTime(at);
    m->setMediaRightTime(length);
    m->setMediaTotalTime(length);
    m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return m;
}

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QApplication app(argc, argv);
    const QString clip = dir.filePath("clip.mp4");
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=2", "-c:v", "libx264", "-preset",
                 "ultrafast", "-pix_fmt", "yuv420p", clip})) {
        std::printf("ffmpeg is missing\n");
        return 1;
    }
    // A template of ten text lines.
    QString texts;
    for (int i = 0; i < 10; ++i)
        texts += QStringLiteral(R"(%1{"textContent": "标题 %2 Caption line", "fontName": "Noto Sans CJK SC", "bold": 1,
            "strokeWidth": 3, "shadow": 1, "fontColor": [255,255,255], "showRect": [0.05, %3, 0.05, %4]})")
                     .arg(i ? "," : "")
                     .arg(i)
                     .arg(i * 0.09)
                     .arg(1 - (i * 0.09 + 0.08));
    QFile config(dir.filePath("config.json"));
    config.open(QIODevice::WriteOnly);
    config.write(QStringLiteral(R"({"name": "T", "width": 0, "text": [%1]})").arg(texts).toUtf8());
    config.close();

    KFProjectManager::MaterialDic rows;
    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(1280, 720));
    KFTextCaptionBuilder text;
    for (int i = 0; i < 500; ++i)
        rows[QString::number(i % 3)].append(item(i % 3 == 0 ? KFMaterialTypeVideo : KFMaterialTypePIPVideo, clip, i, 2));
    QList<KFTrackMaterialModelPtr> textItems;
    for (int i = 0; i < 5; ++i) {
        auto t = item(KFMaterialTypeTextTemplate, config.fileName(), i * 10, 5);
        text.setUpText(config.fileName(), t, 0, preview);
        textItems.append(t);
    }
    rows[QStringLiteral("3")] = textItems;

    for (int run = 0; run < 3; ++run) {
        VE_COMPOSITION comp = rdVEVirtualVideoCreate();
        rdVESetFrameSize(comp, 1920, 1080);
        QElapsedTimer all;
        all.start();
        KFExportCompositionBuilder b(comp, true, QSize(1920, 1080));
        b.addRows(rows);
        const double total = all.nsecsElapsed() / 1e9;
        rdVEVirtualVideoDestory(comp);

        comp = rdVEVirtualVideoCreate();
        rdVESetFrameSize(comp, 1920, 1080);
        QElapsedTimer textTimer;
        textTimer.start();
        KFExportCompositionBuilder tb(comp, true, QSize(1920, 1080));
        for (const auto& t : textItems)
            tb.addMaterialToVirualVideo(t);
        const double textOnly = textTimer.nsecsElapsed() / 1e9;
        rdVEVirtualVideoDestory(comp);
        std::printf("run %d: build %.3f s (500 clips + 50 text layers), text layers %.3f s (%.0f %%)\n", run, total,
                    textOnly, 100.0 * textOnly / total);
    }
    return 0;
}
