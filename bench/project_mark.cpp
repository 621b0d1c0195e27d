// The changed mark of a 500-clip project (300 clips on the main track, 200 on five
// other rows, every one with a colour and a zoom region, 20 text items of three
// layers): what one change costs. After each change the mark reads the values of
// every item on the main thread and makes and compares the file's text on the
// thread pool; a question on closing or quitting asked within the pause makes it on the main thread.
// Aim: at most 2 ms per change on the main thread, no step there above 8 ms.
#include "FiveHundredClips.h"
#include "KFProjectManager+Save.h"
#include "ProjectMark.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double largest(const std::vector<double>& v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QApplication app(argc, argv);
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    bench::fillFiveHundredClips(rows, items);

    QObject owner;
    ProjectMark& mark = ProjectMark::shared();
    mark.setSource(&owner, [&] { return ProjectMark::State{rows, items, 1040000000}; });
    QElapsedTimer t;
    t.start();
    mark.takeNowAsSaved();
    const double baseline = t.nsecsElapsed() / 1e6;
    const QByteArray text = ProjectMark::textOf({rows, items, 1040000000});

    auto settle = [&] {
        while (!mark.settled())
            app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    };
    std::vector<double> onMain, untilAnswer, hint, now;
    bool right = true;
    const auto clip = items[QStringLiteral("0")].at(150);
    for (int run = 0; run < 15; ++run) {
        // One change, then the same value back: the mark goes on and off again.
        const bool change = run % 2 == 0;
        t.restart();
        clip->media()->setContrast(change ? 21 : 20);
        hint.push_back(t.nsecsElapsed() / 1e6);
        settle();
        onMain.push_back(mark.lastMainThreadMs());
        untilAnswer.push_back(mark.lastTotalMs());
        right = right && mark.changed() == change;
        // A question asked before the pause is over works the answer out at once.
        clip->media()->setContrast(change ? 20 : 21);
        t.restart();
        right = right && mark.answerNow() == !change;
        now.push_back(t.nsecsElapsed() / 1e6);
        clip->media()->setContrast(change ? 21 : 20);
        settle();
    }
    std::printf("changed mark of 500 clips + 20 text items (%lld bytes compared), %zu changes:\n",
                (long long)text.size(), onMain.size());
    std::printf("  the change itself (hint)        : %7.3f ms median on the main thread\n", median(hint));
    std::printf("  reading the values              : %7.2f ms median, %.2f ms largest on the main thread (aim <= 2, <= 8)\n",
                median(onMain), largest(onMain));
    std::printf("  until the answer (thread pool)  : %7.2f ms median after the pause of %d ms\n", median(untilAnswer),
                ProjectMark::kPauseMs);
    std::printf("  question within the pause (main): %7.2f ms median, %.2f ms largest (after the pause: none)\n", median(now), largest(now));
    std::printf("  the saved state taken at opening: %7.2f ms\n", baseline);
    std::printf("  answers right                   : %s\n", right ? "yes" : "NO");
    return right ? 0 : 1;
}
