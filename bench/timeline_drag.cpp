// Dragging on a 500-clip main track: time per drag event (moving a clip and
// trimming an edge outwards, which moves every later clip) and for the
// release with its undo record and the re-packing. Aims: a drag event under
// 4 ms, a release under 16 ms.
#include "KFTrackUndoManager.h"
#include "TimelineCanvas.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using bench::ms;
using bench::median;

namespace {

double worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    KFTrackContent canvas;
    bench::setUpCanvas(canvas);

    bench::fillMainTrack(canvas, 500, 1);
    canvas.refreshContentFrame(canvas.maxSeekTime() * canvas.secondWidth());
    app.processEvents();

    std::vector<double> moveEvents, moveUps, trimEvents, trimUps;
    const double y = 30;
    for (int round = 0; round < 20; ++round) {
        QElapsedTimer t;
        // Move the third clip right past a few others.
        KFTrackMaterialView* v = canvas.mainTrackMaterialArray().at(2);
        const double x = v->frame().x() + 10;
        canvas.mouseDown(QPointF(x, y), 1);
        for (int k = 1; k <= 40; ++k) {
            t.start();
            canvas.mouseDragged(QPointF(x + 4 * k, y));
            moveEvents.push_back(ms(t));
        }
        t.start();
        canvas.mouseUp(QPointF(x + 160, y));
        moveUps.push_back(ms(t));
        app.processEvents();

        // Trim the first clip's right edge outwards: every later clip follows.
        v = canvas.mainTrackMaterialArray().at(0);
        const double r = v->frame().right() - 3;
        canvas.mouseDown(QPointF(r, y), 1);
        for (int k = 1; k <= 40; ++k) {
            t.start();
            canvas.mouseDragged(QPointF(r - 20 + k, y));
            trimEvents.push_back(ms(t));
        }
        t.start();
        canvas.mouseUp(QPointF(r - 15, y));
        trimUps.push_back(ms(t));
        app.processEvents();
    }
    std::printf("move drag event:  median %6.3f ms, worst %6.3f ms (aim < 4)\n", median(moveEvents),
                worst(moveEvents));
    std::printf("move release:     median %6.3f ms, worst %6.3f ms (aim < 16)\n", median(moveUps), worst(moveUps));
    std::printf("trim drag event:  median %6.3f ms, worst %6.3f ms (aim < 4)\n", median(trimEvents),
                worst(trimEvents));
    std::printf("trim release:     median %6.3f ms, worst %6.3f ms (aim < 16)\n", median(trimUps), worst(trimUps));
    std::printf("records pushed:   %d\n", int(KFTrackUndoManager::sharedManager().undoArray().size()));
    return 0;
}
