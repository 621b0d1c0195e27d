// A library drag over a 500-clip main track: one drag-move update (the gap
// moves under the pointer and every clip view after it is laid out again).
// Aim: under 8 ms.
#include "TimelineCanvas.h"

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
    bench::setUpCanvas(canvas);
    bench::fillMainTrack(canvas, 500, 0);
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
