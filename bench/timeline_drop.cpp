// A library drag over a 500-clip main track: one drag-move update (the gap
// moves under the pointer and every clip view after it is laid out again).
// Aim: under 8 ms.
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QElapsedTimer>
#include <QMimeData>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    KFTrackContent canvas;
    canvas.resize(1400, 330);
    KFTrackContent::CategoryList rows;
    for (int64_t t : {0, 1, 2, 3, 4, 5})
        rows.append(KFTrackCategoryModel::create(t));
    canvas.setDataSourceArray(rows);
    canvas.setSecondWidth(17.5);
    canvas.show();
    double start = 0;
    for (int i = 0; i < 500; ++i) {
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(0);
        m->setMediaOriginTime(start);
        m->setMediaRightTime(2.0 + 0.01 * (i % 7));
        m->setMediaTotalTime(m->mediaRightTime());
        start += m->mediaRightTime();
        auto* v = new KFTrackMaterialView(canvas.contentView());
        v->setFrame(QRectF(0, 0, 10, KFTrackContent::kTallRow));
        v->setMaterialModel(m);
        v->setSecondWidth(canvas.secondWidth());
        v->show();
        canvas.materialViewDic()["0"].append(v);
    }
    canvas.refreshMainTrackMaterialArray();
    canvas.refreshMaxSeekTime(start * canvas.secondWidth());
    app.processEvents();

    auto item = KFTrackMaterialModel::create();
    item->setMaterialType(0);
    item->setIsVideo(true);
    item->setMediaRightTime(3);
    item->setMediaTotalTime(3);
    QMimeData mime;
    mime.setText(item->toJsonString());
    QDragEnterEvent enter(QPoint(10, 30), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&canvas, &enter);

    std::vector<double> times;
    for (int i = 0; i < 200; ++i) {
        // The pointer sweeps the first clips, so the gap moves and the whole track follows.
        QDragMoveEvent move(QPoint(5 + (i * 13) % 600, 30), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendEvent(&canvas, &move);
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::printf("drag-move update, 500 main-track clips: median %.3f ms, worst %.3f ms (aim < 8 ms)\n",
                times[times.size() / 2], times.back());
    return 0;
}
