// The application's end, with a filmstrip job still running: a program of its
// own, as each test makes and destroys its own application (the shared test
// main keeps one for the whole program).
#include "KFTrackMaterialView.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

// A job still running on the filmstrip pool when the application is destroyed
// is waited for before the application lets go of anything: of its own pools
// above all, which such a job may still start work on (a smooth scale does)
// and which would then run on a pool already freed.
TEST(TimelineTeardown, RunningFilmstripJobEndsBeforeTheApplicationGoes)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::atomic<bool> ending{false}, appAlive{false}, ownedAlive{false}, ran{false};
    {
        int argc = 1;
        char name[] = "test_timeline_teardown";
        char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        // Made before the pool, as Qt's picture pool is when a scale ran first:
        // an earlier child goes earlier.
        auto* owned = new QObject(&app);
        QPointer<QObject> ownedGuard(owned);
        KFTrackMaterialView::filmstripPool()->start([&] {
            while (!ending)
                QThread::msleep(5);
            // Well into the application's destruction by now.
            QThread::msleep(200);
            appAlive = QCoreApplication::instance() != nullptr;
            ownedAlive = !ownedGuard.isNull();
            ran = true;
        });
        ending = true;
    }
    ASSERT_TRUE(ran);
    EXPECT_TRUE(appAlive);
    EXPECT_TRUE(ownedAlive);
}
