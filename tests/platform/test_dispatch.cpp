/*
 * Checks that work and callbacks given to the dispatch helpers run on the right thread, in order,
 * and only while their context or owner lives. The tests run on the main thread, where queued
 * calls arrive only while events are processed, so each one queues something and then turns the
 * loop with spinUntil. Results go into locals captured by reference, which must outlive the
 * callbacks. Flags that a pool thread sets while the main thread polls them are atomic.
 */
#include "Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <vector>

namespace {
// Runs the event loop until `done` or the limit passes.
bool spinUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before any event is handled, so one that already holds returns
    // without turning the loop. A condition that is always false makes this a plain wait that
    // still serves events.
    while (!done() && t.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
} // namespace

TEST(Dispatch, MainAsyncRunsLaterInQueueOrder)
{
    std::vector<int> order;
    dispatch::mainAsync([&] { order.push_back(1); });
    dispatch::mainAsync([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());  // never inside the call
    ASSERT_TRUE(spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(Dispatch, BackgroundResultComesBackOnTheMainThread)
{
    QThread* workThread = nullptr;
    QThread* doneThread = nullptr;
    int result = 0;
    dispatch::globalAsync(
        [&] {
            workThread = QThread::currentThread();
            return 6 * 7;
        },
        [&](int r) {
            doneThread = QThread::currentThread();
            result = r;
        });
    // result is assigned last in the callback, so once it is non-zero both thread pointers are set
    // as well.
    ASSERT_TRUE(spinUntil([&] { return result != 0; }));
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, qApp->thread());
    EXPECT_EQ(doneThread, qApp->thread());

    // A void job, and a call queued for the main thread from a pool thread.
    std::atomic<bool> ran{false};
    bool doneOnMain = false;
    dispatch::globalAsync([&] { ran = true; }, [&] { doneOnMain = dispatch::isMainThread(); });
    ASSERT_TRUE(spinUntil([&] { return doneOnMain; }));
    EXPECT_TRUE(ran);
}

#ifdef Q_OS_LINUX
// Background work stays behind the main thread: lower in rank, and in the class
// whose wake-ups take no core from a running thread (the main thread at work).
TEST(Dispatch, BackgroundWorkRunsBehindTheMainThread)
{
    struct Seen {
        // -1 is no scheduling class, so a result that was never filled in can't pass for
        // SCHED_BATCH.
        int policy = -1, nice = 0;
    };
    Seen seen;
    bool done = false;
    dispatch::backgroundAsync(
        [] {
            // Linux keeps the nice value per thread, so the thread id is passed; the process id
            // would report the main thread's value instead.
            return Seen{sched_getscheduler(0), getpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)))};
        },
        [&](Seen s) {
            seen = s;
            done = true;
        });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    EXPECT_EQ(seen.policy, SCHED_BATCH);
    // A higher nice value means lower priority. The check is relative, so it holds when the tests
    // themselves are started with a raised value: at 5, the worker needs at least 6.
    EXPECT_GE(seen.nice, getpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid))) + 1);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER); // the main thread keeps its class
}
#endif

TEST(Dispatch, DestroyedContextDropsTheHandBack)
{
    auto* context = new QObject;
    std::atomic<bool> workDone{false};
    bool handedBack = false;
    dispatch::globalAsync([&] { workDone = true; return 1; }, [&](int) { handedBack = true; }, context);
    // No events have been processed since the call, so the hand-back can't have run yet, even if
    // the work is already finished. The work itself still completes; only its callback is dropped.
    delete context;
    ASSERT_TRUE(spinUntil([&] { return workDone.load(); }));
    // Gives a hand-back that was wrongly queued 100 ms to show up.
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(handedBack);

    auto* ctx2 = new QObject;
    bool delayed = false;
    dispatch::mainAfter(10, [&] { delayed = true; }, ctx2);
    delete ctx2;
    spinUntil([] { return false; }, 100);
    EXPECT_FALSE(delayed);
}

TEST(Dispatch, MainAfterFromAPoolThreadWaitsAndRunsOnMain)
{
    QElapsedTimer clock;
    clock.start();
    // -1 marks "not fired", since 0 would be a valid elapsed time.
    qint64 firedAt = -1;
    bool onMain = false;
    dispatch::globalAsync([&] {
        dispatch::mainAfter(60, [&] {
            firedAt = clock.elapsed();
            onMain = dispatch::isMainThread();
        });
    });
    ASSERT_TRUE(spinUntil([&] { return firedAt >= 0; }));
    // The 5 ms below the requested 60 allow for a timer that fires slightly early. Pool start-up
    // can only add to the time, as the clock starts before the job is queued.
    EXPECT_GE(firedAt, 55);
    EXPECT_TRUE(onMain);
}

TEST(Dispatch, MainSyncBlocksUntilDone)
{
    std::atomic<int> value{0};
    std::atomic<bool> finished{false};
    dispatch::globalAsync([&] {
        dispatch::mainSync([&] { value = dispatch::isMainThread() ? 1 : -1; });
        EXPECT_EQ(value.load(), 1);  // already set when mainSync returns
        finished = true;
    });
    // The main thread has to process events here: the pool thread is blocked in mainSync until its
    // call runs, so a plain wait would deadlock both.
    ASSERT_TRUE(spinUntil([&] { return finished.load(); }));
    int direct = 0;
    dispatch::mainSync([&] { direct = 5; });  // on the main thread: runs at once
    EXPECT_EQ(direct, 5);
}

TEST(Dispatch, TimersRepeatStopAndFireImmediately)
{
    QObject owner;
    int ticks = 0;
    auto* repeating = dispatch::Timer::schedule(&owner, 20, true, [&] { ++ticks; });
    ASSERT_TRUE(spinUntil([&] { return ticks >= 3; }));
    repeating->stop();
    const int atStop = ticks;
    // Four intervals of 20 ms, enough for a timer that was still running to tick again.
    spinUntil([] { return false; }, 80);
    EXPECT_EQ(ticks, atStop);

    int once = 0;
    dispatch::Timer::schedule(&owner, 10, false, [&] { ++once; });
    spinUntil([] { return false; }, 80);
    EXPECT_EQ(once, 1);

    // Immediate first tick: queued at once, long before the first interval.
    int immediate = 0;
    auto* slow = dispatch::Timer::schedule(&owner, 10000, true, [&] { ++immediate; }, true);
    EXPECT_EQ(immediate, 0);  // not inside start()
    // The 1000 ms limit is a tenth of the interval, so only the immediate tick can satisfy this.
    // The timer then stays active for its regular ticks.
    ASSERT_TRUE(spinUntil([&] { return immediate == 1; }, 1000));
    EXPECT_TRUE(slow->isActive());

    // Stopping before the queued first tick runs cancels it.
    int cancelled = 0;
    auto* t = dispatch::Timer::schedule(&owner, 10000, true, [&] { ++cancelled; }, true);
    t->stop();
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(cancelled, 0);
}

TEST(Dispatch, DeletingTheOwnerStopsItsTimer)
{
    auto* owner = new QObject;
    int ticks = 0;
    dispatch::Timer::schedule(owner, 5, true, [&] { ++ticks; }, true);
    // Both the queued first tick and the 5 ms repeats are pending at this point, and neither may
    // run afterwards.
    delete owner;
    spinUntil([] { return false; }, 60);
    EXPECT_EQ(ticks, 0);
}
