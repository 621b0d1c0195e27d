#pragma once
// Timeline test helpers: canvases with rows, clip views placed on them, a
// delegate that records what the canvas reports.
#include "../controls/WidgetEvents.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "TrackItems.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QTest>

#include <functional>
#include <vector>

namespace tltest {

// Runs the event loop until `done` holds (a wide deadline: it only catches a hang).
// The last edit undone, or the last undone redone, on `canvas`, as the tool bar's buttons do.
inline void undoOn(KFTrackContent& canvas)
{
    KFTrackUndoManager::sharedManager().undoWithFinishBlock(
        [&canvas](bool, bool, const KFTrackUndoModelPtr& r) { canvas.undoActionWithModel(r); });
}
inline void redoOn(KFTrackContent& canvas)
{
    KFTrackUndoManager::sharedManager().redoWithFinishBlock(
        [&canvas](bool, bool, const KFTrackUndoModelPtr& r) { canvas.redoActionWithModel(r); });
}

inline bool waitFor(const std::function<bool()>& done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

inline KFTrackContent::CategoryList rows(std::initializer_list<int64_t> types)
{
    KFTrackContent::CategoryList out;
    for (int64_t t : types)
        out.append(KFTrackCategoryModel::create(t));
    return out;
}

// The canvas an edit test works on: the six rows, a hundred points a second, no
// panel open and no undo record; shown and active (false when it could not be).
inline bool showEditCanvas(KFTrackContent& canvas)
{
    KFTrackUndoManager::sharedManager().removeAllRecords();
    KFEditViewManager::sharedManager().setEditViewShowType(0);
    canvas.resize(1000, 330);
    canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
    canvas.setSecondWidth(100);
    return wt::showActive(canvas);
}

// A clip view of `item` on row `row` of the canvas, framed as the canvas does:
// width 10 and no scale first, then the item, then the canvas's scale.
inline KFTrackMaterialView* place(KFTrackContent& canvas, const KFTrackMaterialModelPtr& item, int row)
{
    auto* v = new KFTrackMaterialView(canvas.contentView());
    const double h = KFTrackContent::rowHeight(*canvas.dataSourceArray().at(row));
    v->setFrame(QRectF(0, canvas.rowY(row), 10, h));
    v->setMaterialModel(item);
    v->setSecondWidth(canvas.secondWidth());
    // An item joins the timeline with its place in the picture, as the canvas gives it.
    item->fitMissingPlacement(KFProjectManager::sharedManager().aspectRationValue());
    v->show();
    canvas.materialViewDic()[QString::number(row)].append(v);
    return v;
}

inline KFTrackMaterialModelPtr clip(uint64_t type, double origin, double length, const QString& name = {})
{
    auto m = rwtest::trackItem(type, QString(), origin, 0, length);
    m->setName(name);
    return m;
}

// A 64 x 36 clip of `path` built into the engine on its row, the canvas's length and
// main-track list brought up to date.
inline KFTrackMaterialView* placeInEngine(KFTrackContent& canvas, uint64_t type, double origin, double length,
                                          int row, const QString& path, const QString& name = {})
{
    auto item = clip(type, origin, length, name);
    item->setFilePath(path);
    item->setMediaTotalTime(3600);
    item->setWidth(64);
    item->setHeight(36);
    KFTrackMaterialView* v = place(canvas, item, row);
    v->addMaterialToVirualVideo(item);
    canvas.refreshMaxSeekTime(v->frame().right());
    canvas.refreshMainTrackMaterialArray();
    return v;
}

struct Recorder : KFTrackContentDelegate {
    std::vector<double> seekTimes, maxSeekTimes;
    int categoryReports = 0;
    void trackContentSeekTimeChanged(KFTrackContent*, double t) override { seekTimes.push_back(t); }
    void trackContentMaxSeekTimeChanged(KFTrackContent*, double t) override { maxSeekTimes.push_back(t); }
    void trackContentCategoryArray(KFTrackContent*, const CategoryList&) override { ++categoryReports; }
};

// Counts the paint events of the widgets it is installed on.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        paints += e->type() == QEvent::Paint;
        return false;
    }
};

// Repaints are posted events: delivering what is posted (and what that posts
// in turn) paints all there is to paint, without waiting.
inline void flushPaints()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::sendPostedEvents();
}

} // namespace tltest
