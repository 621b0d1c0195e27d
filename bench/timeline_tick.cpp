// The bottom panel on a 500-clip timeline: one playback tick (ruler and
// canvas markers, follow-scroll, tool enabling) and one zoom step.
// Aims: a tick under 2 ms, a zoom step under 16 ms.
#include "KFBottomMainView.h"
#include "NotificationCenter.h"
#include "TimelineCanvas.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using bench::median;

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before; a value already in the environment wins.
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    KFBottomMainView panel;
    panel.resize(1400, 380);
    panel.show();
    KFTrackContent* canvas = panel.trackContent();
    double mainStart = 0;
    for (int i = 0; i < 500; ++i) {
        // The first 300 clips fill row 0; the other 200 go round rows 1 to 5, 40 on each: clip 303
        // lands on row 4.
        const int row = i < 300 ? 0 : 1 + (i % 5);
        const double length = 3.0 + 0.01 * (i % 11);
        // Row 0 runs end to end. Elsewhere the integer division gives five clips in turn, one a
        // row, the same start: 300 to 304 at 240, the next five at 244, clear of lengths up to
        // 3.1.
        const double start = row == 0 ? mainStart : (i / 5) * 4.0;
        if (row == 0)
            mainStart += length;
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(row == 0 ? 0 : row == 1 ? 4 : row == 2 ? 7 : row == 3 ? 8 : row == 4 ? 11 : 12);
        m->setMediaOriginTime(start);
        m->setMediaRightTime(length);
        m->setMediaTotalTime(length);
        bench::addClipView(*canvas, row, m);
    }
    canvas->refreshMainTrackMaterialArray();
    canvas->setCurrentDragView(canvas->materialViewDic()["0"].at(10));
    app.processEvents();

    std::vector<double> ticks, zooms;
    for (int i = 0; i < 500; ++i) {
        QElapsedTimer t;
        t.start();
        // The position moves on 0.4 a tick, from 0 to 199.6.
        NotificationCenter::defaultCenter().post(QStringLiteral("VideoSliderTimerRunningNotification"), nullptr,
                                                 {{QStringLiteral("sliderSeekTime"), 0.01 * i * 40}});
        ticks.push_back(t.nsecsElapsed() / 1e6);
    }
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        // Steps alternate, up first, so the scale does not run to one end.
        if (i % 2)
            panel.scaleDown();
        else
            panel.scaleUp();
        zooms.push_back(t.nsecsElapsed() / 1e6);
    }
    // The aims are only printed: a slower median still exits with 0.
    std::printf("playback tick, 500 clips: median %.3f ms (aim < 2 ms)\n", median(ticks));
    std::printf("zoom step, 500 clips:     median %.3f ms (aim < 16 ms)\n", median(zooms));
    return 0;
}
