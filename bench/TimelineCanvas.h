#pragma once
// What the timeline benchmarks share: the canvas they time (1400 × 330
// points, the six rows main video to music, 17.5 points a second), a clip
// view placed on a row as the timeline places it, a main track of back to
// back clips, and their figures in milliseconds.

#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace bench {

inline void setUpCanvas(KFTrackContent& canvas)
{
    canvas.resize(1400, 330);
    KFTrackContent::CategoryList rows;
    for (int64_t t : {0, 1, 2, 3, 4, 5})
        rows.append(KFTrackCategoryModel::create(t));
    canvas.setDataSourceArray(rows);
    canvas.setSecondWidth(17.5);
    canvas.show();
}

// A view of m on the row, laid out at the canvas's scale; the canvas's end
// grows to take it in.
inline KFTrackMaterialView* addClipView(KFTrackContent& canvas, int row, const KFTrackMaterialModelPtr& m)
{
    auto* v = new KFTrackMaterialView(canvas.contentView());
    v->setFrame(QRectF(0, canvas.rowY(row), 10, KFTrackContent::rowHeight(*canvas.dataSourceArray().at(row))));
    v->setMaterialModel(m);
    v->setSecondWidth(canvas.secondWidth());
    v->show();
    canvas.materialViewDic()[QString::number(row)].append(v);
    canvas.refreshMaxSeekTime(v->frame().right());
    return v;
}

// `count` clips of the material type, 2 to 2.06 s each, back to back on the
// main track; returns where the last one ends (seconds).
inline double fillMainTrack(KFTrackContent& canvas, int count, uint64_t type)
{
    double start = 0;
    for (int i = 0; i < count; ++i) {
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(type);
        m->setMediaOriginTime(start);
        m->setMediaRightTime(2.0 + 0.01 * (i % 7));
        m->setMediaTotalTime(m->mediaRightTime());
        start += m->durationOnTimeline();
        addClipView(canvas, 0, m);
    }
    canvas.refreshMainTrackMaterialArray();
    return start;
}

inline double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace bench
