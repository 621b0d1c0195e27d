// The draft of a 500-clip project (300 clips on the main track, 200 on five other
// rows, every one with a colour and a zoom region, 20 text items of three layers): what
// one tick of the ten-second draft timer costs the main thread when the draft is
// written there, and when only its snapshot is taken there and the file is written on
// the thread pool. Aim: at most 5 ms on the main thread.
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFSubtitleModels.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"
#include "VEZoomModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QApplication app(argc, argv);
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    for (int64_t t : {0, 1, 1, 2, 3, 5})
        rows.append(KFTrackCategoryModel::create(t));
    for (int i = 0; i < 520; ++i) {
        const bool text = i >= 500;
        const int row = text ? 3 : i < 300 ? 0 : 1 + i % 2;
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(text ? KFMaterialTypeText : row == 0 ? KFMaterialTypeVideo : KFMaterialTypePIPVideo);
        m->setFilePath(QStringLiteral("/home/someone/Videos/holiday/clip_%1.mp4").arg(i));
        m->setMediaOriginTime(i * 2.0);
        m->setMediaRightTime(2.0);
        m->setMediaTotalTime(10.0);
        m->media()->setContrast(20);
        m->media()->setSaturability(10);
        auto zoom = std::make_shared<VEZoomModel>();
        zoom->setOriginRtZoom(SLIDE_RECT{0.1f, 0.1f, 0.6f, 0.6f});
        m->media()->setZoomModelArray({zoom});
        if (text) {
            QList<KFSubtitleBaseModelPtr> layers;
            for (int k = 0; k < 3; ++k) {
                auto l = std::make_shared<KFSubtitleTextModel>();
                l->textContent = QStringLiteral("标题 %1 line %2").arg(i).arg(k);
                layers.append(l);
            }
            m->setSubtitleArray(layers);
        }
        items[QString::number(row)].append(m);
    }

    std::vector<double> onMain, inBackground, total;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer t;
        t.start();
        if (!KFProjectSaving::savePVEToDraftWithArray(rows, items)) {
            std::printf("the draft could not be written\n");
            return 1;
        }
        onMain.push_back(t.nsecsElapsed() / 1e6);

        bool written = false;
        t.restart();
        KFProjectSaving::savePVEToDraftInBackground(rows, items, [&](const KFProjectWriteResult& r) { written = r.ok; });
        inBackground.push_back(t.nsecsElapsed() / 1e6);
        while (!written)
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        total.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("draft of 500 clips + 20 text items (%lld bytes), median of %zu runs:\n",
                QFileInfo(KFProjectSaving::draftFilePath()).size(), onMain.size());
    std::printf("  written on the main thread  : %7.2f ms on the main thread\n", median(onMain));
    std::printf("  written on the thread pool  : %7.2f ms on the main thread (aim <= 5), %.2f ms until written\n",
                median(inBackground), median(total));
    return 0;
}
