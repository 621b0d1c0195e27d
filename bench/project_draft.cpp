// The draft of a 500-clip project (300 clips on the main track, 200 on five other
// rows, every one with a colour and a zoom region, 20 text items of three layers): what
// one tick of the ten-second draft timer costs the main thread when the draft is
// written there, and when only its snapshot is taken there and the file is written on
// the thread pool. Aim: at most 5 ms on the main thread.
#include "FiveHundredClips.h"
#include "KFProjectManager+Save.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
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

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
    QApplication app(argc, argv);
    KFProjectManager::CategoryList rows;
    KFProjectManager::MaterialDic items;
    bench::fillFiveHundredClips(rows, items);

    std::vector<double> onMain, inBackground, total;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer t;
        t.start();
        if (!KFProjectSaving::savePVEToDraftWithArray(rows, items)) {
            std::printf("the draft could not be written\n");
            return 1;
        }
        onMain.push_back(t.nsecsElapsed() / 1e6);

        bool written = false;
        t.restart();
        KFProjectSaving::savePVEToDraftInBackground(rows, items, [&](const KFProjectWriteResult& r) { written = r.ok; });
        inBackground.push_back(t.nsecsElapsed() / 1e6);
        while (!written)
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        total.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("draft of 500 clips + 20 text items (%lld bytes), median of %zu runs:\n",
                QFileInfo(KFProjectSaving::draftFilePath()).size(), onMain.size());
    std::printf("  written on the main thread  : %7.2f ms on the main thread\n", median(onMain));
    std::printf("  written on the thread pool  : %7.2f ms on the main thread (aim <= 5), %.2f ms until written\n",
                median(inBackground), median(total));
    return 0;
}
