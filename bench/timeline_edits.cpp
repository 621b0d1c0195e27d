// Edits on a 500-clip timeline (300 on the main track): split, delete and
// freeze frame (the snapshot excluded: it is timed apart), each with its
// undo record, and the undo and redo of each. Aim: each under 16 ms.
#include "KFTrackUndoManager.h"
#include "TimelineCanvas.h"
#include "VEMediaHelper.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using bench::ms;
using bench::median;

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QApplication is constructed, so the default has to be set
    // before it; a value already in the environment wins.
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // Declared before the canvas, so the folder and its clip are removed only after the canvas is
    // destroyed.
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("clip.mp4"));
    // Blocks until ffmpeg exits, so the file is complete before a clip refers to it.
    QProcess::execute(QStringLiteral("ffmpeg"),
                      {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=25:duration=4"),
                       video});

    KFTrackContent canvas;
    bench::setUpCanvas(canvas);

    const uint64_t types[] = {0, 4, 7, 8, 11, 12};
    double mainStart = 0;
    for (int i = 0; i < 500; ++i) {
        // Clips 0 to 299 go to row 0; the other 200 are dealt in turn to rows 1 to 5, 40 on each.
        const int row = i < 300 ? 0 : 1 + (i % 5);
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(types[row]);
        m->setFilePath(video);
        m->setWidth(160);
        m->setHeight(120);
        m->setIsVideo(true);
        m->setMediaRightTime(4);
        m->setMediaTotalTime(4);
        // Main clips lie end to end, 0 to 1200 s. On the other rows five neighbouring clips share
        // a start: 300 to 304 all begin at 300 s, 305 to 309 at 305 s, leaving 1 s free after each
        // 4 s clip.
        m->setMediaOriginTime(row == 0 ? mainStart : (i / 5) * 5.0);
        if (row == 0)
            mainStart += 4;
        bench::addClipView(canvas, row, m);
    }
    canvas.refreshMainTrackMaterialArray();
    canvas.refreshContentFrame(canvas.maxSeekTime() * canvas.secondWidth());
    app.processEvents();

    auto& undo = KFTrackUndoManager::sharedManager();
    auto undoOne = [&] {
        undo.undoWithFinishBlock([&](bool, bool, const KFTrackUndoModelPtr& r) { canvas.undoActionWithModel(r); });
    };
    auto redoOne = [&] {
        undo.redoWithFinishBlock([&](bool, bool, const KFTrackUndoModelPtr& r) { canvas.redoActionWithModel(r); });
    };
    // Makes clip i the only selected one and puts the playhead 2 s into it, halfway, so a split
    // falls inside the clip: clip 100 starts at 400 s, the playhead goes to 402 s.
    auto selectMain = [&](int i) {
        KFTrackMaterialView* v = canvas.mainTrackMaterialArray().at(i);
        for (KFTrackMaterialView* o : canvas.allMaterialViews())
            o->setSelected(0);
        v->setSelected(1);
        canvas.setCurrentDragView(v);
        canvas.setSeekTime(v->materialModel()->mediaOriginTime() + 2);
    };

    struct Figures {
        std::vector<double> edit, undo, redo;
    };
    auto run = [&](const char* name, const std::function<void()>& edit) {
        Figures f;
        QElapsedTimer t;
        for (int round = 0; round < 10; ++round) {
            selectMain(100 + round * 10);
            t.start();
            edit();
            f.edit.push_back(ms(t));
            t.start();
            undoOne();
            f.undo.push_back(ms(t));
            t.start();
            redoOne();
            f.redo.push_back(ms(t));
            // This untimed undo takes back the redo, so the next round, on a clip ten further
            // along, again starts from the unedited timeline.
            undoOne();
            // Events queued by the round are handled here, outside the timed spans.
            app.processEvents();
        }
        std::printf("%-12s edit %7.2f ms, undo %7.2f ms, redo %7.2f ms (medians; aim < 16)\n", name, median(f.edit),
                    median(f.undo), median(f.redo));
    };
    run("split", [&] { canvas.segmentationSelectedMaterialView(); });
    run("delete", [&] { canvas.deleteSelectedMaterialView(); });

    QElapsedTimer t;
    std::vector<double> snapshots;
    for (int k = 0; k < 6; ++k) {
        t.start();
        // The second argument differs in each call, so no request repeats an earlier one.
        VEMediaHelper::snapshotFrameOfMedia(video, 2000000 + 100000 * k, QSizeF(160, 120), 120);
        snapshots.push_back(ms(t));
    }
    const double snapshot = median(snapshots);
    Figures f;
    for (int round = 0; round < 5; ++round) {
        selectMain(150 + round * 10);
        t.start();
        canvas.freezeFrameSelectedMaterialView();
        // The freeze takes its own snapshot inside the timed call, so the median is subtracted: 50
        // ms with a 40 ms median counts as 10 ms. Undo and redo are recorded whole.
        f.edit.push_back(ms(t) - snapshot);
        t.start();
        undoOne();
        f.undo.push_back(ms(t));
        t.start();
        redoOne();
        f.redo.push_back(ms(t));
        undoOne();
        app.processEvents();
    }
    std::printf("%-12s edit %7.2f ms (a snapshot's median %.2f ms taken off), undo %7.2f ms, redo %7.2f ms\n", "freeze",
                median(f.edit), snapshot, median(f.undo), median(f.redo));
    return 0;
}
