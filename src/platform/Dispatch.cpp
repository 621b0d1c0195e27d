#include "Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#ifdef Q_OS_LINUX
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

void mainAsync(std::function<void()> fn, QObject* context)
{
    if (!fn)
        return;
    auto* app = QCoreApplication::instance();
    if (!app) {
        fn();
        return;
    }
    const bool hasContext = context != nullptr;
    // The guard is made on the caller's thread; it is only read on the main thread.
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), hasContext, guard]() {
            if (hasContext && !guard)
                return;
            fn();
        },
        Qt::QueuedConnection);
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
    static QThreadPool pool;
    static const bool sized = (pool.setMaxThreadCount(2), true);
    (void)sized;
    return pool;
}
} // namespace

void backgroundAsync(std::function<void()> fn)
{
    if (!fn)
        return;
    backgroundPool().start([fn = std::move(fn)] {
        // Once per thread: an unprivileged thread cannot go back, and the pool's
        // threads serve nothing else.
        thread_local const bool lowered = [] {
#ifdef Q_OS_LINUX
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), kBackgroundNice);
#endif
            return true;
        }();
        (void)lowered;
        fn();
    });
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
