#pragma once
// Main-thread and thread-pool helpers.
//
// "Main" is the thread of the QCoreApplication. Work queued for the main
// thread runs from its event loop, in the order queued. Background work runs
// on QThreadPool::globalInstance(). A `context` object ties a queued call to
// an object living on the main thread: if the context is destroyed first, the
// call is dropped.

#include <QObject>
#include <QPointer>

class QThreadPool;

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace dispatch {

bool isMainThread();

// Queue `fn` on the main thread (also when called from the main thread).
void mainAsync(std::function<void()> fn, QObject* context = nullptr);

// Queue `fn` on the main thread together with the other calls queued this way:
// the results of background work that come in within one frame (16 ms) are
// handed over in one pass, so the repaints they ask for are painted once
// rather than one after another. A pass runs at once when the last one was a
// frame or more ago, else when that frame is over; calls run in the order
// queued, those queued during a pass in the next. From any thread.
void mainInFrame(std::function<void()> fn, QObject* context = nullptr);

// Run `fn` on the main thread after `ms` milliseconds (from any thread).
void mainAfter(int ms, std::function<void()> fn, QObject* context = nullptr);

// Run `fn` on the main thread and wait for it; runs it directly when already
// on the main thread. Never call it from the main thread's own pool work that
// the main thread is blocked waiting for.
void mainSync(const std::function<void()>& fn);

// Run `fn` on the thread pool.
void globalAsync(std::function<void()> fn);

// Run `fn`, work that holds its thread for long (an encode), on a pool of its own.
// The global pool also serves Qt's own drawing, which waits for a free thread of it:
// long work there would freeze every window while it runs (all along on one core).
void longAsync(std::function<void()> fn);
// Waits up to `ms` for the work started by longAsync; false when some still runs.
bool waitForLongWork(int ms);

// Run `fn` on a pool of its own whose threads run a little behind the main
// thread (a higher nice value), for work that can wait: on a machine with few
// cores, starting it never takes the core from the main thread (a draft write).
void backgroundAsync(std::function<void()> fn);
// Waits up to `ms` for the work started by backgroundAsync; false when some still runs.
bool waitForBackgroundWork(int ms);

// Run `fn` on a thread of its own, kept for the writes of the user's work that are
// promised within a time (the draft): work queued on the other pools (a library
// store, the changed mark's comparisons) never holds it up, and it runs at the
// main thread's share of the processor, so a busy machine delays it no more than
// it delays the editor. Its thread is in the batch class: woken, it never takes the
// core from a running thread (the main thread mid-frame). One piece at a time, in
// the order queued.
void userFileAsync(std::function<void()> fn);
// Waits up to `ms` for the work started by userFileAsync; false when some still runs.
bool waitForUserFileWork(int ms);

// A pool of `maxThreads` for work that serves the windows (pictures for the
// views), owned by the application and made on the main thread. When the
// application quits its queued jobs are dropped, and while it is destroyed,
// before anything else goes, its running jobs are waited for: Qt's own pools,
// which such a job may still use (a smooth scale does), go with the
// application, and a job still starting work on one then would run on a pool
// already freed.
QThreadPool* applicationPool(int maxThreads);
// True from the application's quit (or destruction) on: a running job of an
// application pool stops at its next step and hands nothing back.
bool applicationClosing();

// Puts the calling thread (a pool's, serving one kind of work) `nice` steps behind
// the main thread (0: at its rank), in the batch class (its wake-ups take no core
// from a running thread); done once per thread and value: an unprivileged thread
// cannot go back.
void lowerThreadPriority(int nice);

namespace detail {
// Runs `work` through `start` (one of the pool functions above) and hands its
// result to `done` on the main thread, dropped when `context` went meanwhile.
template <class Work, class Done>
void runThenReply(const std::function<void(std::function<void()>)>& start, Work work, Done done, QObject* context)
{
    using R = std::invoke_result_t<Work>;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    start([work = std::move(work), done = std::move(done), hasContext, guard]() mutable {
        if constexpr (std::is_void_v<R>) {
            work();
            mainAsync([done = std::move(done), hasContext, guard]() mutable {
                if (hasContext && !guard)
                    return;
                done();
            });
        } else {
            auto result = std::make_shared<R>(work());
            mainAsync([done = std::move(done), result, hasContext, guard]() mutable {
                if (hasContext && !guard)
                    return;
                done(std::move(*result));
            });
        }
    });
}
} // namespace detail

// Run `work` on the thread pool and hand its result to `done` on the main thread.
template <class Work, class Done>
void globalAsync(Work work, Done done, QObject* context = nullptr)
{
    detail::runThenReply(static_cast<void (*)(std::function<void()>)>(&globalAsync), std::move(work),
                         std::move(done), context);
}

// The same on the pool of backgroundAsync.
template <class Work, class Done>
void backgroundAsync(Work work, Done done, QObject* context = nullptr)
{
    detail::runThenReply(static_cast<void (*)(std::function<void()>)>(&backgroundAsync), std::move(work),
                         std::move(done), context);
}

// The same on the thread of userFileAsync.
template <class Work, class Done>
void userFileAsync(Work work, Done done, QObject* context = nullptr)
{
    detail::runThenReply(static_cast<void (*)(std::function<void()>)>(&userFileAsync), std::move(work),
                         std::move(done), context);
}

// Work run one piece at a time, in the order queued, on the pool of backgroundAsync:
// for the reads and writes of one store of files, so that a read sees every write
// queued before it and two writes of one file never overlap. Copies share the queue.
class SerialQueue {
public:
    SerialQueue();
    void async(std::function<void()> fn) const;
    // Runs `work` in its turn and hands its result to `done` on the main thread,
    // dropped when `context` went meanwhile.
    template <class Work, class Done>
    void async(Work work, Done done, QObject* context = nullptr) const
    {
        const SerialQueue queue = *this;
        detail::runThenReply([queue](std::function<void()> fn) { queue.async(std::move(fn)); }, std::move(work),
                             std::move(done), context);
    }
    // Waits up to `ms` until nothing is queued or running; false when something still is.
    bool waitForDone(int ms) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// A one-shot or repeating timer on the thread that creates it (normally the
// main thread). Deleting it, or its parent, stops it.
class Timer : public QObject {
public:
    explicit Timer(QObject* parent = nullptr);
    ~Timer() override;

    // Starts (or restarts) the timer. With `fireImmediately`, the first tick
    // is queued at once (not run inside start()), then every `intervalMs`.
    void start(int intervalMs, bool repeats, std::function<void()> tick,
               bool fireImmediately = false);
    void stop();
    bool isActive() const;
    // Fires on the millisecond instead of within the platform's coarse slack
    // (off by default).
    void setPrecise(bool precise);
    int interval() const;

    // A timer owned by `owner`, already started.
    static Timer* schedule(QObject* owner, int intervalMs, bool repeats,
                           std::function<void()> tick, bool fireImmediately = false);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace dispatch
