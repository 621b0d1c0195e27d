#pragma once
// What the fuzzers' child editors share: the screen they run on and the parts of
// a picture where captions lie.
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTrackMaterialModel.h"
#include "TestEnv.h"

#include <QFile>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <vector>

namespace rwtest {

// The offscreen platform's configuration of a screen large enough for the whole
// main window (its own is 800 x 800), written once per process.
inline QString largeScreenConfig()
{
    static const QString path = [] {
        const QString p = makeTempDir(QStringLiteral("screen")) + QStringLiteral("/screen.json");
        QFile f(p);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(R"({"screens": [{"name": "fuzz", "x": 0, "y": 0, "width": 1600, "height": 1000,
                         "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        return p;
    }();
    return path;
}

// Where the captions of `item` lie at `t` in a picture of `size`: each layer's
// place with a margin for outlines, shadows and animation; a title without
// layers yet, its whole picture. Nothing for other kinds or outside its span.
inline void addCaptionAreas(const KFTrackMaterialModel* item, double t, QSize size, std::vector<QRect>* out)
{
    const uint64_t type = item ? item->materialType() : KFMaterialTypeAudio;
    if ((type != KFMaterialTypeText && type != KFMaterialTypeTextTemplate) || t < item->mediaOriginTime()
        || t >= item->endTimeOnTimeline())
        return;
    for (const auto& layer : item->subtitleArray()) {
        const SLIDE_RECT r = layer->rtShow;
        const QRectF f(r.left * size.width(), r.top * size.height(), (r.right - r.left) * size.width(),
                       (r.bottom - r.top) * size.height());
        out->push_back(f.toAlignedRect().adjusted(-size.width() / 16, -size.height() / 16, size.width() / 16,
                                                  size.height() / 16));
    }
    if (item->subtitleArray().isEmpty())
        out->push_back(QRect(QPoint(0, 0), size));
}

} // namespace rwtest
