// The material library against a catalogue whose sticker category lists 100,000 items
// (the sample server's generated_items), as the editor meets it at start: the library
// panel is made, every catalogue starts loading, and once all have loaded the sticker
// tab ("动画") is opened with a click. Each run is a new process; the first finds the
// cache empty ("cold"), the second the lists kept by the first ("warm"). Printed:
//  - start_ms: from making the panel until it is first painted;
//  - loaded_ms: until every catalogue of the panel has loaded;
//  - longest_wait_ms: the longest the interface thread did not come round to its events
//    while the catalogues loaded (a click then waits that long for its answer; on a
//    busy machine this includes the time the thread waited for a core);
//  - tab_open_ms: from the click on the tab until the grid's tiles are painted;
//  - items: the items the sticker tab holds; tiles: the tile views it made;
//  - cache_folders: folders in the library cache afterwards;
//  - peak_mb: the process's peak resident memory.
//
//   library_catalogue [--items N] [--runs N]
#include "ChildRun.h"
#include "SourceMainView.h"
#include "SourceMaterialItem.h"
#include "SourceMaterialView.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The library panel in a window, measured from its making to the opened tab.
int child()
{
    int argc = 1;
    char name[] = "library_catalogue";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QWidget window;
    window.resize(700, 800);
    QElapsedTimer clock;
    clock.start();
    auto* panel = new SourceMainView(&window);
    panel->setGeometry(window.rect());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    const qint64 startMs = clock.elapsed();

    // Every grid, and how many have loaded.
    QList<SourceMaterialView*> grids = panel->findChildren<SourceMaterialView*>();
    int loaded = 0;
    for (SourceMaterialView* g : grids)
        QObject::connect(g, &SourceMaterialView::catalogueLoaded, g, [&loaded] { ++loaded; });

    // A tick every 5 ms: the longest gap between two is the longest a click could have
    // waited for an answer.
    qint64 longestWait = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestWait = std::max(longestWait, sinceTick.restart()); });
    ticker.start();
    const bool allLoaded = QTest::qWaitFor([&] { return loaded >= grids.size(); }, 600000);
    ticker.stop();
    const qint64 loadedMs = clock.elapsed();

    // The sticker tab, opened with a click on its row; open once its tiles are painted.
    SourceMaterialView* sticker = panel->tabView()->gridView(6);
    bool painted = false;
    struct PaintWatch : QObject {
        bool* painted;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && qobject_cast<SourceMaterialItem*>(o))
                *painted = true;
            return false;
        }
    } watch;
    watch.painted = &painted;
    app.installEventFilter(&watch);
    SourceMenuItem* row = panel->menuView()->rows().value(6);
    QElapsedTimer open;
    open.start();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->mapTo(&window, row->rect().center()));
    (void)QTest::qWaitFor([&] { return painted && sticker->isVisible(); }, 60000);
    const qint64 openMs = open.elapsed();
    app.removeEventFilter(&watch);

    std::printf("library_catalogue: loaded=%s start_ms=%lld loaded_ms=%lld longest_wait_ms=%lld tab_open_ms=%lld "
                "items=%lld tiles=%lld",
                allLoaded ? "yes" : "no", (long long)startMs, (long long)loadedMs, (long long)longestWait,
                (long long)openMs, (long long)sticker->dataSourceArray().size(),
                (long long)sticker->collectionView()->findChildren<SourceMaterialItem*>().size());
    std::fflush(stdout);
    return allLoaded ? 0 : 1;
}

int folderCount(const QString& root)
{
    int n = 0;
    for (QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); it.hasNext(); it.next())
        ++n;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0)
        return child();
    long items = 100000;
    int runs = 2;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--items") == 0)
            items = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::atoi(argv[++i]);
    }

    // The sample catalogue with its sticker category listing one item `items` times.
    QTemporaryDir work;
    const QString catalogue = work.path() + "/catalogue";
    QProcess cp;
    cp.start("cp", {"-r", QStringLiteral(RW_SAMPLE_CATALOGUE), catalogue});
    if (!cp.waitForFinished(60000) || cp.exitCode() != 0) {
        std::fprintf(stderr, "library_catalogue: no sample catalogue at %s\n", RW_SAMPLE_CATALOGUE);
        return 1;
    }
    QFile category(catalogue + "/sticker/02_fun/category.json");
    if (!category.open(QIODevice::ReadOnly))
        return 1;
    nlohmann::json meta = nlohmann::json::parse(category.readAll().toStdString(), nullptr, false);
    category.close();
    meta["generated_items"] = items;
    if (!category.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    category.write(QByteArray::fromStdString(meta.dump()));
    category.close();

    QProcess server;
    server.start(QStringLiteral(RW_MATERIAL_SERVER), {"--catalogue", catalogue, "--port", "0"});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "library_catalogue: the material server did not start\n");
        return 1;
    }
    const QString line = QString::fromUtf8(server.readLine()).trimmed();
    const QString address = line.section(' ', -1);
    qputenv("REELWRIGHT_MATERIAL_SERVER", address.toUtf8());

    // One home for every run: the first fills its cache, the later ones find it.
    const QString home = work.path() + "/home";
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("library_catalogue: a category of %ld items, %d runs (machine load %.1f on %d cores)\n", items, runs,
                load[0], QThread::idealThreadCount());
    std::fflush(stdout);
    int status = 0;
    for (int r = 0; r < runs; ++r) {
        const bench::ChildRun run = bench::runChild({bench::selfPath(argv[0]), "--child"});
        std::printf(" run=%s peak_mb=%.0f cache_folders=%d\n", r == 0 ? "cold" : "warm", run.peakMb,
                    folderCount(home + "/.cache"));
        std::fflush(stdout);
        if (!run.ok)
            status = 1;
    }
    server.kill();
    server.waitForFinished(5000);
    return status;
}
