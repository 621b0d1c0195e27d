// The timeline as the user feels it: the editor's own main window on a real
// X display (DISPLAY, or an Xvfb server of the benchmark's own), a project of
// 500, 2,000 and 4,000 clips given at start as on the command line. Each run is
// a new editor process; the figures, a few of each per run, are:
//  - launch → clips drawn: from starting the process until the timeline's
//    clips are painted (the first run finds no thumbnails cached: "cold");
//  - moving one clip on the main track by dragging it (the release), its
//    undo (Ctrl+Z) and redo (Ctrl+Shift+Z), the first move after start apart;
//  - one zoom step (Ctrl+= or Ctrl+-), zooming out step by step until the
//    whole project shows, and fit (Ctrl+0), the last two until every clip
//    in view shows its cover (the picture is complete);
//  - selecting a clip by a click, with how many clip views were painted;
//  - the draft auto-save: its time on the main thread, and the changed
//    mark's look at the project after an edit, its part on the main thread.
// Input goes in through the window system's queue, as the X server's does. An
// action lasts until the work it set off (its repaints included) is done and
// the main thread has nothing left to do for 40 ms; that quiet spell is not
// counted.
//
//   editor_timeline [--runs N] [--cores N] [--clips N[,N...]] [--shots FOLDER]
//
// --clips gives the project sizes (500,2000,4000 unless given); the figures of
// each size are printed side by side, and a size twice as large as the one
// before it should cost at most twice as much. --cores N keeps the benchmark,
// its editors and its X server on the N idlest of the cores it may use
// (`taskset -c 4,5 editor_timeline --cores 2` runs on two given ones). The
// machine's load is printed beside the figures.
//
// With EDITOR_TIMELINE_SPANS set, the editor writes on its error output when
// each timed action began and ended (the steady clock, in nanoseconds), so
// that a profile of the run (`perf record -k CLOCK_MONOTONIC`) can be cut to
// one kind of action; each figure of each round is written there too.
// With EDITOR_TIMELINE_EVENTS set as well, each timed action is followed on
// that output by the pieces of work its span held (what handled which event,
// from when, for how long, from 0.3 ms up), to tell an action's own work from
// a timer or a late result that fell inside it.
#include "AppDelegate.h"
#include "AppIdentity.h"
#include "AppLook.h"
#include "AppResources.h"
#include "ChildRun.h"
#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "KFDefaultProjectOperations.h"
#include "KFProjectManager+Save.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackMainView.h"
#include "MainWindowController.h"
#include "OrbitalTextView.h"
#include "ProjectMark.h"
#include "ProjectMedia.h"
#include "XDisplay.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double msBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// ---- the editor side (a child process) -------------------------------------------------------

// Times every event the main thread handles from the top of the loop: how
// long the main thread was busy, when the last piece of work ended, which
// clip views were painted.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* e) override
    {
        if (receiver == ignored)
            return QApplication::notify(receiver, e);
        const bool top = depth++ == 0;
        const auto t0 = top ? Clock::now() : Clock::time_point();
        if (e->type() == QEvent::Paint)
            notePaint(receiver, static_cast<QPaintEvent*>(e)->region());
        if (top && e->type() == QEvent::UpdateRequest)
            ++repaints;
        // A repeating timer of its own (the title's refresh, say) is no
        // action's work unless it paints.
        auto* timer = e->type() == QEvent::Timer ? qobject_cast<QTimer*>(receiver) : nullptr;
        const bool ticking = timer && timer->interval() >= 100 && !timer->isSingleShot();
        // Named before: the event may delete its receiver (a deferred delete).
        const char* receiverClass = top && logging ? receiver->metaObject()->className() : nullptr;
        const QEvent::Type type = e->type();
        const bool r = QApplication::notify(receiver, e);
        if (--depth == 0) {
            const auto t1 = Clock::now();
            const double spent = msBetween(t0, t1);
            busyMs += spent;
            longestMs = std::max(longestMs, spent);
            if (!ticking || painted)
                lastWorkEnd = t1;
            if (logging && spent >= 0.3)
                pieces.push_back({t0, spent, type, receiverClass, ticking && !painted});
            if (paintedTimeline && onTimelinePainted)
                onTimelinePainted(t1);
            paintedTimeline = painted = false;
        }
        return r;
    }

    void resetCounts()
    {
        busyMs = longestMs = 0;
        clipPaints = 0;
        repaints = 0;
        clipsPainted.clear();
        timelinePixels = 0;
        pieces.clear();
    }

    // One piece of the main thread's work, for EDITOR_TIMELINE_EVENTS.
    struct Piece {
        Clock::time_point at;
        double ms;
        QEvent::Type type;
        const char* receiver;
        bool uncounted; // a repeating timer that painted nothing
    };
    bool logging = false;
    std::vector<Piece> pieces;

    QObject* ignored = nullptr;  // the benchmark's own timer
    double busyMs = 0, longestMs = 0;
    Clock::time_point lastWorkEnd = Clock::now();
    int clipPaints = 0;
    int repaints = 0;  // passes of the window's repaint
    QSet<QObject*> clipsPainted;
    double timelinePixels = 0;  // painted inside the timeline, overlaps counted again
    std::function<void(Clock::time_point)> onTimelinePainted;

private:
    void notePaint(QObject* receiver, const QRegion& region)
    {
        painted = true;
        if (receiver->inherits("KFTrackMaterialView")) {
            ++clipPaints;
            clipsPainted.insert(receiver);
        }
        for (QObject* o = receiver; o; o = o->parent())
            if (qobject_cast<KFTrackMainView*>(o)) {
                paintedTimeline = true;
                for (const QRect& r : region)
                    timelinePixels += double(r.width()) * r.height();
                break;
            }
    }

    int depth = 0;
    bool painted = false, paintedTimeline = false;
};

struct Editor {
    TimedApplication& app;
    std::FILE* out;

    // Found once: a look through every widget of the application (thousands
    // with a large project) at each call, inside timed actions, would be
    // counted as the editor's work.
    MainWindowController* window() const
    {
        if (mainWindow && mainWindow->isVisible())
            return mainWindow;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<MainWindowController*>(w); m && m->isVisible())
                return mainWindow = m;
        return nullptr;
    }
    mutable QPointer<MainWindowController> mainWindow;
    HomeViewController* home() const { return window() ? window()->contentViewController() : nullptr; }
    KFBottomMainView* bottom() const { return home() ? home()->bottomMainView() : nullptr; }
    KFTrackMainView* timeline() const { return bottom() ? bottom()->trackMainView() : nullptr; }

    int itemsOnTimeline() const
    {
        int n = 0;
        if (KFTrackMainView* t = timeline())
            for (const auto& row : t->materialViewDic())
                n += int(row.size());
        return n;
    }

    // Runs the editor's loop until `done` holds (checked every 2 ms) or the deadline passes.
    bool runUntil(const std::function<bool()>& done, int deadlineMs)
    {
        QEventLoop loop;
        QTimer check;
        app.ignored = &check;
        const auto t0 = Clock::now();
        bool ok = false;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            ok = done();
            if (ok || msSince(t0) > deadlineMs)
                loop.quit();
        });
        check.start(2);
        loop.exec();
        app.ignored = nullptr;
        return ok;
    }

    // Until the main thread has had nothing to do for `quietMs`.
    bool settle(double quietMs, int deadlineMs = 60000)
    {
        const auto from = Clock::now();
        return runUntil([&] { return msSince(std::max(from, app.lastWorkEnd)) >= quietMs; }, deadlineMs);
    }

    struct Figure {
        double ms = 0;
        int clipPaints = 0;
        int clipsPainted = 0;
        double timelinePixels = 0;
        int repaints = 0;
    };

    // Whether every clip view the user sees shows its cover (or has none to show).
    bool coversShown() const
    {
        for (KFTrackMaterialView* v : timeline()->contentView()->allMaterialViews())
            if ((v->isCoverPending() || v->isCoverLoading()) && v->isVisible() && !v->visibleRegion().isEmpty())
                return false;
        return true;
    }

    // Times `act` (input handed in) and all it sets off, until the main thread
    // rests; with `complete`, also until that holds (and what it set off is done).
    Figure measure(const std::function<void()>& act, const std::function<bool()>& complete = {})
    {
        settle(150);
        app.resetCounts();
        const auto t0 = Clock::now();
        act();
        const auto handedIn = Clock::now();
        settle(40);
        if (complete && !complete()) {
            runUntil(complete, 60000);
            settle(40);
        }
        Figure f;
        lastSpan = {t0, std::max(handedIn, app.lastWorkEnd)};
        f.ms = msBetween(t0, std::max(handedIn, app.lastWorkEnd));
        f.clipPaints = app.clipPaints;
        f.clipsPainted = int(app.clipsPainted.size());
        f.timelinePixels = app.timelinePixels;
        f.repaints = app.repaints;
        return f;
    }

    void put(const char* name, double v)
    {
        std::fprintf(out, "%s %.3f\n", name, v);
        // Each figure of each round, beside the spans.
        static const bool spans = qEnvironmentVariableIsSet("EDITOR_TIMELINE_SPANS");
        if (spans)
            std::fprintf(stderr, "figure %s %.3f\n", name, v);
    }

    // The last action timed, for a profile to be cut by (EDITOR_TIMELINE_SPANS).
    std::pair<Clock::time_point, Clock::time_point> lastSpan;
    void putTimed(const char* name, const Figure& f)
    {
        put(name, f.ms);
        static const bool spans = qEnvironmentVariableIsSet("EDITOR_TIMELINE_SPANS");
        if (spans)
            std::fprintf(stderr, "span %s %lld %lld\n", name,
                         (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(lastSpan.first.time_since_epoch()).count(),
                         (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(lastSpan.second.time_since_epoch()).count());
        if (spans && app.logging) {
            for (const TimedApplication::Piece& p : app.pieces)
                if (p.at < lastSpan.second)
                    std::fprintf(stderr, "  piece %s +%.2f ms %.2f ms event %d %s%s\n", name, msBetween(lastSpan.first, p.at),
                                 p.ms, int(p.type), p.receiver, p.uncounted ? " (not counted)" : "");
        }
    }

    QWindow* handle() const { return window()->windowHandle(); }

    // Where a clip shows in the window: the middle of its frame on the canvas.
    QPoint centreOf(const KFTrackMaterialView* v) const
    {
        return timeline()->contentView()->contentView()->mapTo(window(), v->frame().center().toPoint());
    }

    void key(Qt::Key k, Qt::KeyboardModifiers mods) { QTest::keyClick(handle(), k, mods); }
};

// Drags main-track clip i right by 1.6 of its widths and lets go; true when
// the clip left its place in the main track.
bool dragClip(Editor& ed, int i, Editor::Figure* release)
{
    KFTrackContent* canvas = ed.timeline()->contentView();
    KFTrackMaterialView* v = canvas->mainTrackMaterialArray().at(i);
    const QPoint from = ed.centreOf(v);
    const int dx = int(v->frame().width() * 1.6);
    QTest::mousePress(ed.handle(), Qt::LeftButton, {}, from);
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(ed.handle(), from + QPoint(dx * step / 8, 0));
    *release = ed.measure([&] { QTest::mouseRelease(ed.handle(), Qt::LeftButton, {}, from + QPoint(dx, 0)); });
    return canvas->mainTrackMaterialArray().indexOf(v) != i;
}

// With `shots` (a folder), what the X server shows is saved there once the
// clips are drawn, zoomed out to the whole project, fitted, and after the
// last action.
int editorMain(int argc, char** argv, const QString& project, const char* resultPath, int clips, const QString& shots)
{
    TimedApplication app(argc, argv);
    std::FILE* out = std::fopen(resultPath, "w");
    if (!out)
        return 2;
    // The editor's own start (less the single-instance check and signal handling).
    AppIdentity::apply();
    QApplication::setApplicationDisplayName(AppIdentity::applicationName());
    AppLook::installTranslations();
    AppLook::applyDarkLook(app);
    AppResources::init();
    QApplication::setQuitOnLastWindowClosed(false);
    KFDefaultProjectOperations operations;
    KFProjectOperations::setShared(&operations);
    KFTextCaptionBuilder::install();
    OrbitalTextView::install();
    KFProjectSaving::deleteDraftFile();
    AppDelegate delegate;

    app.logging = qEnvironmentVariableIsSet("EDITOR_TIMELINE_SPANS") && qEnvironmentVariableIsSet("EDITOR_TIMELINE_EVENTS");
    Editor ed{app, out, {}, {}};
    // The first paint of the timeline (the main window is up), and the first
    // with every clip on it.
    Clock::time_point windowAt{}, drawnAt{};
    app.onTimelinePainted = [&](Clock::time_point t) {
        if (windowAt == Clock::time_point())
            windowAt = t;
        if (drawnAt == Clock::time_point() && ed.itemsOnTimeline() >= clips)
            drawnAt = t;
    };
    const auto stamp = [&](const char* name, Clock::time_point t) {
        std::fprintf(out, "%s %lld\n", name,
                     (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
    };
    QTimer::singleShot(0, &delegate, [&] {
        stamp("launch_at", Clock::now());
        delegate.launch({project});
    });
    if (!ed.runUntil([&] { return drawnAt != Clock::time_point(); }, 180000)) {
        std::fprintf(stderr, "the timeline did not show the %d clips (%d shown)\n", clips, ed.itemsOnTimeline());
        return 1;
    }
    app.onTimelinePainted = nullptr;
    stamp("window_at", windowAt);
    stamp("drawn_at", drawnAt);
    const auto shot = [&](const char* name) {
        if (!shots.isEmpty() && QDir().mkpath(shots))
            QGuiApplication::primaryScreen()->grabWindow(0).save(shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    };
    shot("clips-drawn");
    // Covers and filmstrips come in behind; the actions start once they are
    // done (a second without work), or after a minute.
    if (ed.settle(1000, 60000))
        ed.put("settled", msBetween(drawnAt, app.lastWorkEnd));
    ed.home()->stopDraftTimer();
    ed.window()->activateWindow();
    if (!ed.runUntil([&] { return ed.window()->isActiveWindow(); }, 10000)) {
        std::fprintf(stderr, "the main window did not become the active window\n");
        return 1;
    }

    KFTrackContent* canvas = ed.timeline()->contentView();
    const auto undo = [&] { ed.key(Qt::Key_Z, Qt::ControlModifier); };
    const auto redo = [&] { ed.key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); };
    for (int round = 0; round < 6; ++round) {
        Editor::Figure f;
        if (!dragClip(ed, 3, &f)) {
            std::fprintf(stderr, "dragging a clip did not move it\n");
            return 1;
        }
        ed.putTimed(round == 0 ? "first_move" : "move", f);
        ed.putTimed(round == 0 ? "first_undo" : "undo", ed.measure(undo));
        ed.putTimed(round == 0 ? "first_redo" : "redo", ed.measure(redo));
        // The changed mark looks at the project after its pause: what that
        // costs the main thread, as the user may act again meanwhile.
        ed.runUntil([] { return ProjectMark::shared().settled(); }, 10000);
        ed.put("mark_main", ProjectMark::shared().lastMainThreadMs());
        ed.measure(undo);
    }

    for (int round = 0; round < 6; ++round) {
        // Clips 5 and 7 of the main track, in turn.
        KFTrackMaterialView* v = canvas->mainTrackMaterialArray().at(round % 2 ? 7 : 5);
        const Editor::Figure f = ed.measure([&] { QTest::mouseClick(ed.handle(), Qt::LeftButton, {}, ed.centreOf(v)); });
        if (!v->materialModel() || !ed.timeline()->currentSelectedView()) {
            std::fprintf(stderr, "a click on a clip did not select it\n");
            return 1;
        }
        ed.putTimed("select", f);
        ed.put("select_paints", f.clipPaints);
        ed.put("select_views", f.clipsPainted);
        ed.put("select_pixels", f.timelinePixels / 1000);
    }

    KFBottomMainView* bottom = ed.bottom();
    const auto scale = [&] { return ed.timeline()->secondWidth(); };
    const auto settleZoom = [&] {
        app.resetCounts();
        ed.runUntil([&] { return !bottom->isSettling(); }, 30000);
        ed.settle(300);
        ed.put("zoom_settle_stall", app.longestMs);
    };
    for (int round = 0; round < 6; ++round) {
        const double before = scale();
        const bool in = round % 2 == 0;
        const Editor::Figure f = ed.measure([&] { ed.key(in ? Qt::Key_Equal : Qt::Key_Minus, Qt::ControlModifier); });
        ed.putTimed("zoom_step", f);
        ed.put("zoom_step_views", f.clipsPainted);
        if (scale() == before) {
            std::fprintf(stderr, "a zoom step did not change the time scale\n");
            return 1;
        }
        settleZoom();
    }
    const double startScale = scale();
    for (int round = 0; round < 3; ++round) {
        // Out step by step until the whole project shows, as holding the key down does.
        int steps = 0;
        const auto whole = [&] {
            return scale() * ed.timeline()->trackTotalTime() <= canvas->width() || scale() <= 1;
        };
        const Editor::Figure out = ed.measure(
            [&] {
                while (!whole() && steps < 100) {
                    ed.key(Qt::Key_Minus, Qt::ControlModifier);
                    ++steps;
                }
            },
            [&] { return ed.coversShown(); });
        ed.putTimed("zoom_out_whole", out);
        ed.put("zoom_out_steps", steps);
        ed.put(round == 0 ? "first_zoom_out_repaints" : "zoom_out_repaints", out.repaints);
        ed.put("zoom_out_clip_paints", out.clipPaints);
        ed.put("zoom_out_views", out.clipsPainted);
        settleZoom();
        if (round == 0)
            shot("zoomed-out");
        while (scale() < startScale)
            ed.key(Qt::Key_Equal, Qt::ControlModifier);
        settleZoom();
        ed.putTimed("fit", ed.measure([&] { ed.key(Qt::Key_0, Qt::ControlModifier); }, [&] { return ed.coversShown(); }));
        if (!whole()) {
            std::fprintf(stderr, "fit did not show the whole project\n");
            return 1;
        }
        settleZoom();
        if (round == 0)
            shot("fit");
        while (scale() < startScale)
            ed.key(Qt::Key_Equal, Qt::ControlModifier);
        settleZoom();
    }

    for (int round = 0; round < 3; ++round) {
        ed.settle(300);
        const QString draft = KFProjectSaving::draftFilePath();
        const QDateTime before = draft.isEmpty() ? QDateTime() : QFileInfo(draft).lastModified();
        app.resetCounts();
        const auto t0 = Clock::now();
        ed.home()->autosaveDraftInBackground();
        const double call = msSince(t0);
        const bool written = ed.runUntil(
            [&] {
                const QString now = KFProjectSaving::draftFilePath();
                return !now.isEmpty() && QFileInfo(now).lastModified() != before;
            },
            60000);
        ed.settle(40);
        if (!written) {
            std::fprintf(stderr, "the auto-save wrote no draft\n");
            return 1;
        }
        ed.lastSpan = {t0, t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(call))};
        ed.putTimed("autosave_call", Editor::Figure{call});
        ed.put("autosave_main", call + app.busyMs);
    }
    shot("after-actions");
    KFProjectSaving::deleteDraftFile();
    std::fclose(out);
    std::fflush(nullptr);
    // The engine and the windows need no orderly end here.
    std::_Exit(0);
}

// ---- the benchmark side ----------------------------------------------------------------------

std::string loadAverage()
{
    char buf[128] = {0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f))
            buf[0] = 0;
        std::fclose(f);
    }
    double a = 0, b = 0, c = 0;
    if (std::sscanf(buf, "%lf %lf %lf", &a, &b, &c) != 3)
        return "unknown";
    char s[64];
    std::snprintf(s, sizeof s, "%.2f %.2f %.2f", a, b, c);
    return s;
}

// Busy and total time of every core so far (/proc/stat, in clock ticks).
std::map<int, std::pair<double, double>> coreTimes()
{
    std::map<int, std::pair<double, double>> times;
    std::FILE* f = std::fopen("/proc/stat", "r");
    if (!f)
        return times;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        int cpu = 0;
        double v[8] = {0};
        if (std::sscanf(line, "cpu%d %lf %lf %lf %lf %lf %lf %lf %lf", &cpu, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                        &v[6], &v[7]) < 5)
            continue;
        double total = 0;
        for (double x : v)
            total += x;
        times[cpu] = {total - v[3] - v[4], total};
    }
    std::fclose(f);
    return times;
}

// Keeps this process (and so its children and its X server) on the `cores`
// cores, of those it may use, that were idlest over half a second: on a
// shared machine the figures then suffer least from the others' work.
std::string limitToCores(int cores)
{
    cpu_set_t allowed, chosen;
    CPU_ZERO(&chosen);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return "all";
    const auto before = coreTimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto after = coreTimes();
    std::vector<std::pair<double, int>> busy;
    for (const auto& [cpu, t] : after)
        if (cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed) && before.count(cpu)) {
            const double total = t.second - before.at(cpu).second;
            busy.push_back({total > 0 ? (t.first - before.at(cpu).first) / total : 0, cpu});
        }
    std::sort(busy.begin(), busy.end());
    std::vector<int> picked;
    for (size_t i = 0; i < busy.size() && int(picked.size()) < cores; ++i)
        picked.push_back(busy[i].second);
    std::sort(picked.begin(), picked.end());
    std::string list;
    for (int c : picked) {
        CPU_SET(c, &chosen);
        list += (list.empty() ? "" : ",") + std::to_string(c);
    }
    if (picked.empty() || sched_setaffinity(0, sizeof chosen, &chosen) != 0)
        return "all";
    return list;
}

using Figures = std::map<std::string, std::vector<double>>;

bool readFigures(const std::string& path, Figures& into)
{
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    char name[64];
    double v = 0;
    while (std::fscanf(f, "%63s %lf", name, &v) == 2)
        into[name].push_back(v);
    std::fclose(f);
    return true;
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worstOf(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// What the runs of one project size gave.
struct SizeFigures {
    int clips = 0;
    Figures figures;
    double coldLaunch = -1;
    std::vector<double> launches;
};

// A row of the table: median and worst of every size side by side; with a
// goal, whether the sizes of 2,000 clips or fewer meet it, and whether each
// size's median is at most twice that of the size half as large (when it was
// run; a median under half the goal counts as half the goal).
void row(const std::vector<SizeFigures>& sizes, const char* what, const std::function<std::vector<double>(const SizeFigures&)>& of,
         const char* unit, double goal, const char* goalText)
{
    std::printf("  %-44s", what);
    std::string verdict;
    bool any = false;
    for (const SizeFigures& s : sizes) {
        const std::vector<double> v = of(s);
        if (v.empty()) {
            std::printf(" | %21s", "no figure");
            continue;
        }
        any = true;
        const double med = medianOf(v), worst = worstOf(v);
        std::printf(" | %8.1f / %8.1f %-2s", med, worst, unit);
        if (goal <= 0)
            continue;
        if (s.clips <= 2000 && worst > goal)
            verdict += (verdict.empty() ? "" : ", ") + std::to_string(s.clips) + (med <= goal ? " median met" : " NOT met");
        for (const SizeFigures& half : sizes) {
            const std::vector<double> h = of(half);
            if (half.clips * 2 == s.clips && !h.empty() && med > 2 * std::max(medianOf(h), goal / 2))
                verdict += (verdict.empty() ? "" : ", ") + std::to_string(s.clips) + " > twice " + std::to_string(half.clips);
        }
    }
    if (goal > 0)
        std::printf(" | %-12s %s\n", goalText, !any ? "" : verdict.empty() ? "met" : verdict.c_str());
    else
        std::printf(" | %s\n", goalText);
}

// Runs the editor `runs` times on a project of `clips` clips; false when a run failed.
bool runSize(const std::string& self, const bench::ProjectMedia& media, int clips, int runs, const std::string& shots,
             SizeFigures& into)
{
    QTemporaryDir work;
    const QString project = work.filePath(QStringLiteral("project.pve"));
    if (!bench::writeProject(project, clips, media))
        return false;
    into.clips = clips;
    // Thumbnails stay cached from run to run: the first run is the cold one.
    qputenv("XDG_CACHE_HOME", work.filePath(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", work.path().toUtf8());
    for (int run = 1; run <= runs; ++run) {
        const QString home = work.filePath(QStringLiteral("run%1").arg(run));
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/data")).toUtf8());
        const std::string result = (home + QStringLiteral("/figures.txt")).toStdString();
        const std::string loadBefore = loadAverage();
        const auto started = Clock::now();
        const std::string shotsOfRun =
            shots.empty() ? "" : shots + "/" + std::to_string(clips) + "-run" + std::to_string(run);
        const bench::ChildRun r =
            bench::runChild({self, "--editor", project.toStdString(), result, std::to_string(clips), shotsOfRun});
        Figures one;
        if (!r.ok || !readFigures(result, one) || one["drawn_at"].empty() || one["window_at"].empty() ||
            one["launch_at"].empty()) {
            std::printf("  %d clips, run %d failed\n", clips, run);
            return false;
        }
        const auto sinceStart = [&](const char* name) {
            const double at = one[name].front();
            one.erase(name);
            return (at - double(std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count())) / 1e6;
        };
        const double setUp = sinceStart("launch_at"), window = sinceStart("window_at"), launch = sinceStart("drawn_at");
        if (run == 1)
            into.coldLaunch = launch;
        else
            into.launches.push_back(launch);
        for (auto& [k, v] : one)
            into.figures[k].insert(into.figures[k].end(), v.begin(), v.end());
        std::printf("  %d clips, run %d%s: launch -> Qt and the editor set up %.0f ms -> empty timeline painted %.0f ms "
                    "-> clips drawn %.0f ms; load %s -> %s\n",
                    clips, run, run == 1 ? " (cold)" : "", setUp, window, launch, loadBefore.c_str(), loadAverage().c_str());
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 6 && std::strcmp(argv[1], "--editor") == 0) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        int one = 1;
        return editorMain(one, argv, QString::fromLocal8Bit(argv[2]), argv[3], std::atoi(argv[4]),
                          QString::fromLocal8Bit(argv[5]));
    }
    int runs = 3, cores = 0;
    std::vector<int> sizes;
    std::string shots;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cores") == 0)
            cores = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--clips") == 0)
            for (const QString& n : QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(','), Qt::SkipEmptyParts))
                sizes.push_back(std::max(10, n.toInt()));
        else if (std::strcmp(argv[i], "--shots") == 0)
            shots = QDir(QString::fromLocal8Bit(argv[i + 1])).absolutePath().toStdString();
    }
    if (sizes.empty())
        sizes = {500, 2000, 4000};
    const std::string cpus = cores > 0 ? limitToCores(cores) : std::string("all");
    QCoreApplication app(argc, argv);

    bench::ProjectMedia media;
    if (!bench::makeProjectMedia(QDir::tempPath() + QStringLiteral("/reelwright-bench-media"), media)) {
        std::fprintf(stderr, "could not make the media with ffmpeg\n");
        return 1;
    }

    bench::XDisplay display;
    if (!display.open("1600x1000x24")) {
        std::printf("editor_timeline: skipped, no X display (DISPLAY unset and Xvfb not found)\n");
        return 0;
    }
    // Sound as the caller has it: unset, the editor opens the machine's own
    // device, as it does for the user.
    const QByteArray sound = qgetenv("SDL_AUDIODRIVER");
    std::printf("the timeline in the editor's main window, X display %s%s, cores %s, sound %s\n", display.name().c_str(),
                display.ownServer() ? " (own Xvfb 1600x1000)" : "", cpus.c_str(),
                sound.isEmpty() ? "the machine's own" : sound.constData());

    const std::string self = bench::selfPath(argv[0]);
    std::vector<SizeFigures> results;
    for (int clips : sizes) {
        results.emplace_back();
        if (!runSize(self, media, clips, runs, shots, results.back()))
            return 1;
    }

    std::printf("figures (median / worst of all runs; goal on 2 quiet cores, for 2,000 clips and fewer; a size twice "
                "another at most twice its figure):\n");
    std::printf("  %-44s", "clips");
    for (const SizeFigures& s : results)
        std::printf(" | %21d   ", s.clips);
    std::printf(" | goal\n");
    const auto fig = [](const char* name) {
        return [name](const SizeFigures& s) {
            auto it = s.figures.find(name);
            return it == s.figures.end() ? std::vector<double>() : it->second;
        };
    };
    const auto& r = results;
    row(r, "launch -> clips drawn, cold (run 1)", [](const SizeFigures& s) { return std::vector<double>{s.coldLaunch}; },
        "ms", 1500, "<= 1500 ms");
    row(r, "launch -> clips drawn, warm", [](const SizeFigures& s) { return s.launches; }, "ms", 1500, "<= 1500 ms");
    row(r, "  then covers and filmstrips (until 1 s idle)", fig("settled"), "ms", 0, "");
    row(r, "first move after start (drag release)", fig("first_move"), "ms", 16, "<= 16 ms");
    row(r, "first undo", fig("first_undo"), "ms", 16, "<= 16 ms");
    row(r, "first redo", fig("first_redo"), "ms", 16, "<= 16 ms");
    row(r, "move of one clip (drag release)", fig("move"), "ms", 16, "<= 16 ms");
    row(r, "its undo (Ctrl+Z)", fig("undo"), "ms", 16, "<= 16 ms");
    row(r, "its redo (Ctrl+Shift+Z)", fig("redo"), "ms", 16, "<= 16 ms");
    row(r, "selecting a clip (click)", fig("select"), "ms", 16, "<= 16 ms");
    row(r, "  clip views painted", fig("select_views"), "", 0, "only changed");
    row(r, "  clip paints", fig("select_paints"), "", 0, "");
    row(r, "  timeline area painted (thousands of px)", fig("select_pixels"), "", 0, "");
    row(r, "zoom step (Ctrl+= / Ctrl+-)", fig("zoom_step"), "ms", 33, "<= 33 ms");
    row(r, "  clip views painted", fig("zoom_step_views"), "", 0, "");
    row(r, "  longest stall of the redraw after zooming", fig("zoom_settle_stall"), "ms", 0, "");
    row(r, "zoom out to the whole project, all steps", fig("zoom_out_whole"), "ms", 50, "<= 50 ms");
    row(r, "  steps it took", fig("zoom_out_steps"), "", 0, "");
    row(r, "  repaints of the window, first zoom out", fig("first_zoom_out_repaints"), "", 0, "");
    row(r, "  repaints of the window, later ones", fig("zoom_out_repaints"), "", 0, "");
    row(r, "  clip paints", fig("zoom_out_clip_paints"), "", 0, "");
    row(r, "  clip views painted", fig("zoom_out_views"), "", 0, "");
    row(r, "fit (Ctrl+0)", fig("fit"), "ms", 50, "<= 50 ms");
    row(r, "auto-save on the main thread (call + results)", fig("autosave_main"), "ms", 5, "<= 5 ms");
    row(r, "  of it the call", fig("autosave_call"), "ms", 0, "");
    row(r, "changed mark after an edit, on the main thread", fig("mark_main"), "ms", 16, "<= 16 ms");
    std::printf("load now %s\n", loadAverage().c_str());
    return 0;
}
