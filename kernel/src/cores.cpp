#include "cores.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace rdve {

namespace {

// One call's bands: taken one by one by whoever comes first.
struct BandJob {
    void (*call)(void*, int);
    void* ctx;
    int n;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    // Takes and runs bands until none is left; true when this one ran the last to finish.
    bool work()
    {
        bool last = false;
        for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            call(ctx, i);
            last = done.fetch_add(1) + 1 == n;
        }
        return last;
    }
};

// Threads that live as long as the process, so a band costs a wake-up rather than a
// thread's start and end.
class BandWorkers {
public:
    static BandWorkers& get()
    {
        // Never destroyed: workers may still wait on it while the process exits.
        static BandWorkers* w = new BandWorkers(std::max(0, usableCores() - 1));
        return *w;
    }

    void run(int n, void (*call)(void*, int), void* ctx)
    {
        auto job = std::make_shared<BandJob>();
        job->call = call;
        job->ctx = ctx;
        job->n = n;
        if (count_ > 0) {
            {
                std::lock_guard lock(m_);
                jobs_.push_back(job);
            }
            for (int i = std::min(n - 1, count_); i > 0; --i)
                wake_.notify_one();
        }
        job->work();
        std::unique_lock lock(m_);
        std::erase(jobs_, job);
        finished_.wait(lock, [&] { return job->done.load() == n; });
    }

private:
    explicit BandWorkers(int count) : count_(count)
    {
        for (int i = 0; i < count; ++i)
            std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            std::shared_ptr<BandJob> job = jobs_.front();
            if (job->next.load() >= job->n) {
                // Every band is taken: the caller drops it from the list.
                std::erase(jobs_, job);
                continue;
            }
            lock.unlock();
            const bool last = job->work();
            lock.lock();
            if (last)
                finished_.notify_all();
        }
    }

    const int count_;
    std::mutex m_;
    std::condition_variable wake_, finished_;
    std::deque<std::shared_ptr<BandJob>> jobs_;
};

} // namespace

void runBands(int n, void (*call)(void*, int), void* ctx)
{
    BandWorkers::get().run(n, call, ctx);
}

} // namespace rdve
