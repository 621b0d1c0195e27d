#pragma once
// The 500-clip project of the draft and changed-mark benchmarks: 300 clips on the main
// track, 200 on five other rows, every one with a colour and a zoom region, and 20
// text items of three layers.
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTrackCategoryModel.h"
#include "KFTrackMaterialModel.h"
#include "VEMedia.h"
#include "VEZoomModel.h"

namespace bench {

inline void fillFiveHundredClips(KFProjectManager::CategoryList& rows, KFProjectManager::MaterialDic& items)
{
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
}

} // namespace bench
