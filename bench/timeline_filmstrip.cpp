// Filmstrips and rebuilding: fifty video clips come into view at once (time
// until every picture shows, and the main thread's longest stall meanwhile;
// aim: no stall over 16 ms), then a 500-clip project is rebuilt on the canvas
// (aim < 1 s).
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

double threadCpuMs(const rusage& u)
{
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// With RW_BENCH_VERBOSE set, every event that keeps the main thread over
// 8 ms is printed with its receiver and type.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* e) override
    {
        if (!m_verbose || m_depth > 0)
            return QApplication::notify(receiver, e);
        const int type = int(e->type());
        const char* cls = receiver->metaObject()->className();
        QElapsedTimer t;
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        t.start();
        ++m_depth;
        const bool r = QApplication::notify(receiver, e);
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        getrusage(RUSAGE_THREAD, &after);
        if (ms > 8) {
            // On the CPU for how long, and how often it waited (voluntary
            // switches: locks, page-fault waits) or was pushed off (involuntary).
            std::printf("    event %d to %s took %.1f ms (cpu %.1f ms, %ld waits, %ld preemptions)\n", type, cls, ms,
                        threadCpuMs(after) - threadCpuMs(before), after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw);
        }
        return r;
    }

private:
    bool m_verbose = getenv("RW_BENCH_VERBOSE") != nullptr;
    int m_depth = 0;
};

KFTrackMaterialModelPtr videoItem(const QString& path, double origin, double length)
{
    auto m = KFTrackMaterialModel::create();
    m->setMaterialType(0);
    m->setFilePath(path);
    m->setIsVideo(true);
    m->setWidth(1280);
    m->setHeight(720);
    m->setMediaOriginTime(origin);
    m->setMediaRightTime(length);
    m->setMediaTotalTime(20);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TimedApplication app(argc, argv);
    QTemporaryDir dir;
    const QString video = dir.filePath("clip.mp4");
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=20", "-c:v",
                       "libx264", "-preset", "veryfast", "-g", "25", "-pix_fmt", "yuv420p", video});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::printf("could not make the test video\n");
        return 1;
    }

    KFTrackContent canvas;
    canvas.resize(1600, 330);
    KFTrackContent::CategoryList rows;
    for (int64_t t : {0, 1, 2, 3, 4, 5})
        rows.append(KFTrackCategoryModel::create(t));
    canvas.setDataSourceArray(rows);
    canvas.setSecondWidth(240);  // 50 clips of 0.13 s fill the 1600 pt view
    canvas.show();
    QMap<QString, QList<KFTrackMaterialModelPtr>> items;
    for (int i = 0; i < 50; ++i)
        items["0"].append(videoItem(video, i * 0.13, 0.13 + 0.5 * (i % 3)));
    canvas.setCanDrawPictures(false);
    canvas.refreshUIWithCategoryArray(rows, {});
    for (const auto& m : items["0"]) {
        auto* v = new KFTrackMaterialView(canvas.contentView());
        v->setFrame(QRectF(0, 0, 10, 73));
        v->setMaterialModel(m);
        v->setSecondWidth(canvas.secondWidth());
        v->show();
        canvas.materialViewDic()["0"].append(v);
    }
    app.processEvents();

    QElapsedTimer total, tick;
    // The same loop with nothing to do: how long the machine itself keeps
    // the main thread waiting (a loaded machine stalls it without any job).
    double idle = 0;
    total.start();
    while (total.elapsed() < 2000) {
        tick.start();
        app.processEvents(QEventLoop::AllEvents, 5);
        idle = std::max(idle, tick.nsecsElapsed() / 1e6);
    }
    std::printf("idle main loop for 2 s: longest stall %6.2f ms\n", idle);
    total.restart();
    canvas.redrawPictures();
    double longest = total.nsecsElapsed() / 1e6;
    std::printf("starting the 50 jobs: %6.2f ms\n", longest);
    const auto pending = [&] {
        for (auto* v : canvas.allMaterialViews())
            if (v->filmstripJobsRunning() > 0)
                return true;
        return false;
    };
    while (pending() && total.elapsed() < 120000) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        tick.start();
        app.processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, tick.nsecsElapsed() / 1e6);
        getrusage(RUSAGE_THREAD, &after);
        if (getenv("RW_BENCH_VERBOSE") && tick.nsecsElapsed() / 1e6 > 16)
            std::printf("  stall %.1f ms at %.1f ms (cpu %.1f ms, %ld waits, %ld preemptions)\n",
                        tick.nsecsElapsed() / 1e6, total.nsecsElapsed() / 1e6, threadCpuMs(after) - threadCpuMs(before),
                        after.ru_nvcsw - before.ru_nvcsw, after.ru_nivcsw - before.ru_nivcsw);
    }
    int pictures = 0;
    for (auto* v : canvas.allMaterialViews())
        pictures += int(v->drawPictureDictionary().size());
    std::printf("50 clips into view: %d pictures in %8.1f ms, longest main-thread stall %6.2f ms (aim < 16 ms)\n",
                pictures, total.nsecsElapsed() / 1e6, longest);

    // Rebuilding an opened 500-clip project (no media: the canvas's own work).
    QMap<QString, QList<KFTrackMaterialModelPtr>> project;
    for (int i = 0; i < 500; ++i) {
        auto m = KFTrackMaterialModel::create();
        m->setMaterialType(i < 300 ? 1 : 12);
        m->setMediaOriginTime(i < 300 ? i * 3.0 : (i - 300) * 3.0);
        m->setMediaRightTime(3);
        m->setMediaTotalTime(3);
        project[i < 300 ? "0" : "5"].append(m);
    }
    QElapsedTimer rebuild;
    rebuild.start();
    canvas.refreshUIWithCategoryArray(rows, project);
    const double ms = rebuild.nsecsElapsed() / 1e6;
    app.processEvents();
    std::printf("rebuild a 500-clip project: %8.1f ms (aim < 1000 ms), painted by %8.1f ms\n", ms,
                rebuild.nsecsElapsed() / 1e6);
    KFTrackMaterialView::filmstripPool()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
