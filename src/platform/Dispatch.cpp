#include "Dispatch.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QDeadlineTimer>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <vector>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace dispatch {

bool isMainThread()
{
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

namespace {
// `fn`, dropped when `context` (if one is given) has gone by the time it runs.
// The guard is made on the caller's thread; it is only read on the main thread.
std::function<void()> guarded(std::function<void()> fn, QObject* context)
{
    if (!context)
        return fn;
    QPointer<QObject> guard(context);
    return [fn = std::move(fn), guard] {
        if (guard)
            fn();
    };
}
} // namespace

void mainAsync(std::function<void()> fn, QObject* context)
{
    if (!fn)
        return;
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, guarded(std::move(fn), context), Qt::QueuedConnection);
}

namespace {
constexpr int kFrameMs = 16;

struct FrameQueue {
    QMutex mutex;
    std::vector<std::function<void()>> calls;
    bool scheduled = false;
    std::chrono::steady_clock::time_point lastPass;
};

FrameQueue& frameQueue()
{
    static FrameQueue queue;
    return queue;
}

void runFramePass()
{
    FrameQueue& q = frameQueue();
    std::vector<std::function<void()>> calls;
    {
        QMutexLocker lock(&q.mutex);
        calls.swap(q.calls);
        q.scheduled = false;
        q.lastPass = std::chrono::steady_clock::now();
    }
    for (auto& fn : calls)
        fn();
}
} // namespace

void mainInFrame(std::function<void()> fn, QObject* context)
{
    if (!fn)
        return;
    FrameQueue& q = frameQueue();
    int waitMs = 0;
    {
        QMutexLocker lock(&q.mutex);
        q.calls.push_back(guarded(std::move(fn), context));
        if (q.scheduled)
            return;
        q.scheduled = true;
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - q.lastPass);
        waitMs = int(std::clamp<long long>(kFrameMs - since.count(), 0, kFrameMs));
    }
    // Without an application the pass runs at once, as mainAsync runs its call.
    if (waitMs == 0 || !QCoreApplication::instance())
        mainAsync(&runFramePass);
    else
        mainAfter(waitMs, &runFramePass);
}

void mainAfter(int ms, std::function<void()> fn, QObject* context)
{
    if (!fn)
        return;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    auto arm = [ms, fn = std::move(fn), hasContext, guard]() mutable {
        QTimer::singleShot(std::max(0, ms), QCoreApplication::instance(),
                           [fn = std::move(fn), hasContext, guard]() {
                               if (hasContext && !guard)
                                   return;
                               fn();
                           });
    };
    if (isMainThread())
        arm();
    else
        mainAsync(std::move(arm));
}

void mainSync(const std::function<void()>& fn)
{
    if (!fn)
        return;
    auto* app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, [&fn]() { fn(); }, Qt::BlockingQueuedConnection);
}

void globalAsync(std::function<void()> fn)
{
    if (!fn)
        return;
    QThreadPool::globalInstance()->start(std::move(fn));
}

namespace {
QThreadPool& longPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // left to the end of the process, as the global pool is
        p->setMaxThreadCount(64);  // long work never waits for other long work
        return p;
    }();
    return *pool;
}
} // namespace

void longAsync(std::function<void()> fn)
{
    if (!fn)
        return;
    longPool().start(std::move(fn));
}

namespace {
// Behind the main thread, not in the idle class (which a busy machine starves
// while the main thread may wait for the work's lock).
constexpr int kBackgroundNice = 10;

QThreadPool& backgroundPool()
{
    // Waits for its work when the process ends, as the global pool does: a
    // write under way is finished.
    // Its threads are kept: a fresh one would start at the main thread's rank.
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(2), pool.setExpiryTimeout(-1), true);
    (void)sized;
    return pool;
}
} // namespace

void backgroundAsync(std::function<void()> fn)
{
    if (!fn)
        return;
    backgroundPool().start([fn = std::move(fn)] {
        lowerThreadPriority(kBackgroundNice); // the pool's threads serve nothing else
        fn();
    });
}

namespace {
QThreadPool& userFilePool()
{
    // Waits for its work when the process ends: a draft under way is finished.
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(1), pool.setExpiryTimeout(-1), true);
    (void)sized;
    return pool;
}
} // namespace

void userFileAsync(std::function<void()> fn)
{
    if (!fn)
        return;
    userFilePool().start([fn = std::move(fn)] {
        lowerThreadPriority(0);
        fn();
    });
}

bool waitForUserFileWork(int ms)
{
    return userFilePool().waitForDone(ms);
}

namespace {
std::atomic<bool> g_applicationClosing{false};

QList<QPointer<QThreadPool>>& applicationPools()
{
    static QList<QPointer<QThreadPool>> pools;
    return pools;
}

// Run first as the application is destroyed (Qt calls its post routines before
// it lets go of its own pools and children).
void drainApplicationPools()
{
    g_applicationClosing = true;
    auto& pools = applicationPools();
    for (const auto& pool : std::as_const(pools)) {
        if (pool)
            pool->clear();
    }
    for (const auto& pool : std::as_const(pools)) {
        if (pool)
            pool->waitForDone();
    }
    pools.clear();
}
} // namespace

QThreadPool* applicationPool(int maxThreads)
{
    auto* app = QCoreApplication::instance();
    auto& pools = applicationPools();
    if (pools.isEmpty()) {
        // The first pool of this application: a post routine runs once, so one is
        // added for every application (a test program may make several in turn).
        g_applicationClosing = false;
        qAddPostRoutine(&drainApplicationPools);
    }
    auto* pool = new QThreadPool(app);
    pool->setMaxThreadCount(maxThreads);
    pools.append(pool);
    if (app)
        QObject::connect(app, &QCoreApplication::aboutToQuit, pool, [pool] {
            g_applicationClosing = true;
            pool->clear();
        });
    return pool;
}

bool applicationClosing()
{
    return g_applicationClosing;
}

void lowerThreadPriority(int nice)
{
    thread_local int lowered = std::numeric_limits<int>::min();
    if (lowered == nice)
        return;
    lowered = nice;
#ifdef Q_OS_LINUX
    const auto tid = pid_t(syscall(SYS_gettid));
    // The batch class: the same share of the processor for the same nice, but a
    // thread that wakes never takes the core from a running one. Otherwise a worker
    // woken by the main thread, on the main thread's core, could take it from the
    // main thread in the middle of its work for a scheduler tick.
    const sched_param batch{};
    sched_setscheduler(tid, SCHED_BATCH, &batch);
    setpriority(PRIO_PROCESS, tid, nice);
#endif
}

struct SerialQueue::State {
    QMutex mutex;
    QWaitCondition idle;
    std::deque<std::function<void()>> jobs;
    bool running = false;
};

SerialQueue::SerialQueue()
    : m_state(std::make_shared<State>())
{
}

void SerialQueue::async(std::function<void()> fn) const
{
    if (!fn)
        return;
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->jobs.push_back(std::move(fn));
        if (m_state->running)
            return;
        m_state->running = true;
    }
    // One runner at a time takes the jobs in order; it ends when none is left.
    backgroundAsync([state = m_state] {
        for (;;) {
            std::function<void()> job;
            {
                QMutexLocker lock(&state->mutex);
                if (state->jobs.empty()) {
                    state->running = false;
                    state->idle.wakeAll();
                    return;
                }
                job = std::move(state->jobs.front());
                state->jobs.pop_front();
            }
            job();
        }
    });
}

bool SerialQueue::waitForDone(int ms) const
{
    QDeadlineTimer deadline(ms);
    QMutexLocker lock(&m_state->mutex);
    while (m_state->running) {
        if (!m_state->idle.wait(&m_state->mutex, deadline))
            return false;
    }
    return true;
}

bool waitForBackgroundWork(int ms)
{
    return backgroundPool().waitForDone(ms);
}

bool waitForLongWork(int ms)
{
    return longPool().waitForDone(ms);
}

struct Timer::Impl {
    QTimer* timer = nullptr;  // child of the Timer
    std::function<void()> tick;
    bool repeats = false;
    quint64 generation = 0;  // bumped by start() and stop(): voids a queued first tick
};

Timer::Timer(QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>())
{
    d->timer = new QTimer(this);
    QObject::connect(d->timer, &QTimer::timeout, this, [this]() {
        if (!d->repeats)
            d->timer->stop();
        auto tick = d->tick;  // the tick may restart or delete this timer
        if (tick)
            tick();
    });
}

Timer::~Timer() = default;

void Timer::start(int intervalMs, bool repeats, std::function<void()> tick, bool fireImmediately)
{
    const quint64 gen = ++d->generation;
    d->tick = std::move(tick);
    d->repeats = repeats;
    d->timer->setInterval(std::max(0, intervalMs));
    if (!fireImmediately) {
        d->timer->start();
        return;
    }
    // First tick at once (from the event loop), then the regular interval.
    if (repeats)
        d->timer->start();
    else
        d->timer->stop();
    QPointer<Timer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, gen]() {
            if (!self || self->d->generation != gen || !self->d->tick)
                return;
            auto tick = self->d->tick;
            tick();
        },
        Qt::QueuedConnection);
}

void Timer::stop()
{
    ++d->generation;
    d->timer->stop();
}

void Timer::setPrecise(bool precise)
{
    d->timer->setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer);
}

bool Timer::isActive() const
{
    return d->timer->isActive();
}

int Timer::interval() const
{
    return d->timer->interval();
}

Timer* Timer::schedule(QObject* owner, int intervalMs, bool repeats, std::function<void()> tick,
                       bool fireImmediately)
{
    auto* t = new Timer(owner);
    t->start(intervalMs, repeats, std::move(tick), fireImmediately);
    return t;
}

} // namespace dispatch
