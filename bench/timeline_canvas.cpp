// Timeline canvas speed on a 500-clip timeline (300 clips on the main track,
// the rest on the other rows): laying the clips out, a change of time scale
// and a re-pack of the main track. Aim: each under 16 ms (one frame).
#include "TimelineCanvas.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using bench::ms;

namespace {

// The clip is untrimmed: its right edge and its total time are both `length`.
KFTrackMaterialModelPtr item(uint64_t type, double origin, double length)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(type);
    m->setMediaOriginTime(origin);
    m->setMediaLeftTime(0);
    m->setMediaRightTime(length);
    m->setMediaTotalTime(length);
    m->setName(QStringLiteral("clip"));
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this has to come first; a
    // value already in the environment wins.
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    KFTrackContent canvas;
    bench::setUpCanvas(canvas);

    QElapsedTimer t;
    t.start();
    // Indexed by row, 0 to 5.
    const uint64_t types[] = {0, 4, 7, 8, 11, 12};
    double mainStart = 0;
    for (int i = 0; i < 500; ++i) {
        // Clips 300 to 499 go round rows 1 to 5, 40 on each. Five in turn share a start: 300 to
        // 304 at 240 s, 305 to 309 at 244 s. A length is at most 3.43 s, so clips on a row never
        // overlap.
        const int row = i < 300 ? 0 : 1 + (i % 5);
        const double length = 3.33 + 0.01 * (i % 11);
        const double start = row == 0 ? mainStart : (i / 5) * 4.0;
        if (row == 0)
            mainStart += length;
        bench::addClipView(canvas, row, item(types[row], start, length));
    }
    canvas.refreshContentFrame(canvas.maxSeekTime() * canvas.secondWidth());
    app.processEvents();
    std::printf("lay out 500 clips:        %8.2f ms\n", ms(t));

    std::vector<double> scale, painted, repack;
    for (int round = 0; round < 10; ++round) {
        t.restart();
        // Alternates 35.0 and 17.5, so each round after the first really changes the scale.
        canvas.setSecondWidth(round % 2 ? 17.5 : 35.0);
        scale.push_back(ms(t));
        app.processEvents();
        canvas.repaint();
        // No restart since the scale change, so this figure includes it.
        painted.push_back(ms(t));

        t.restart();
        canvas.refreshMainTrackMaterialArray();
        canvas.setIsMainTrackViewChanged(true);
        canvas.resetMainTrackMaterialView();
        canvas.resetMaxSeekTime();
        repack.push_back(ms(t));
        // Left out of the re-pack figure, and run here so that pending events don't fall into the
        // next round's timing.
        app.processEvents();
    }
    auto report = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        // With 10 rounds this is index 5, the upper of the two middle values.
        std::printf("%-25s median %7.2f ms, worst %7.2f ms (aim < 16 ms)\n", what, v[v.size() / 2], v.back());
    };
    report("change of scale:", scale);
    report("  ... and painted:", painted);
    report("main-track re-pack:", repack);
    return 0;
}
