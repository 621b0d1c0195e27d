/*
 * Keeps the newest frame of each composition and two tables of listeners behind one mutex.
 * Publishing a frame and destroying a composition both change the tables under that mutex, then
 * release it before telling the listeners, so a listener may call back into these functions
 * without a deadlock.
 */
#include "hooks.h"

#include "model.h"

#include <map>
#include <mutex>

namespace rdve::hooks {

namespace {
struct State {
    std::mutex mtx;
    std::map<VE_COMPOSITION, FramePtr> frames;
    std::map<int, Listener> published, destroyed;
    int nextId = 1;
    uint64_t serial = 0;
};
State& state()
{
    static State s;
    return s;
}
void notify(std::map<int, Listener> State::*which, VE_COMPOSITION c)
{
    // Calls go through a copy, so a listener may add or remove listeners while it runs; such a
    // change takes effect from the next event.
    std::vector<Listener> ls;
    {
        std::lock_guard lk(state().mtx);
        for (auto& [id, l] : state().*which)
            ls.push_back(l);
    }
    for (auto& l : ls)
        l(c);
}
} // namespace

bool isComposition(VE_COMPOSITION c) { return Registry::instance().find(c, Kind::Composition) != nullptr; }

void publishFrame(VE_COMPOSITION c, std::shared_ptr<Frame> frame)
{
    if (!frame)
        return;
    {
        // Checked under the lock: a frame that races with the composition's
        // destruction is either erased by it or refused here, never left behind.
        std::lock_guard lk(state().mtx);
        if (!isComposition(c))
            return;
        // One counter serves all compositions and starts at 1. It is written before the frame is
        // stored, since readers get it as const.
        frame->serial = ++state().serial;
        state().frames[c] = std::move(frame);
    }
    notify(&State::published, c);
}

FramePtr latestFrame(VE_COMPOSITION c)
{
    std::lock_guard lk(state().mtx);
    auto it = state().frames.find(c);
    return it == state().frames.end() ? nullptr : it->second;
}

int addFramePublishedListener(Listener l)
{
    std::lock_guard lk(state().mtx);
    const int id = state().nextId++;
    state().published[id] = std::move(l);
    return id;
}

int addCompositionDestroyedListener(Listener l)
{
    std::lock_guard lk(state().mtx);
    const int id = state().nextId++;
    state().destroyed[id] = std::move(l);
    return id;
}

void removeListener(int id)
{
    // Both tables draw ids from the same counter, so an id is in at most one of them.
    std::lock_guard lk(state().mtx);
    state().published.erase(id);
    state().destroyed.erase(id);
}

void compositionDestroyed(VE_COMPOSITION c)
{
    {
        std::lock_guard lk(state().mtx);
        state().frames.erase(c);
    }
    notify(&State::destroyed, c);
}

} // namespace rdve::hooks
