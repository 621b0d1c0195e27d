// C entry points of preview playback (the preview view itself comes from the Qt
// adapter in kernel/qt). Every call validates its handle first; the transport calls
// return at once and leave the rendering to the composition's playback threads.
#include "api_util.h"
#include "playback_audio.h"
#include "playback_registry.h"

#include <unordered_map>

using namespace rdve;
using namespace rdve::api;

namespace rdve::playback {

namespace {
struct Controllers {
    std::mutex mtx;
    std::unordered_map<VE_COMPOSITION, std::shared_ptr<Controller>> map;
    // At exit, playback threads end before the engine's other statics go away.
    ~Controllers()
    {
        decltype(map) all;
        {
            std::lock_guard lk(mtx);
            all.swap(map);
        }
        for (auto& [h, c] : all)
            c->shutdown();
    }
};

Controllers& controllers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Made before the controllers' own static, so it outlives it.
        Registry::instance();
        hooks::addCompositionDestroyedListener([](VE_COMPOSITION h) {
            std::shared_ptr<Controller> c;
            {
                auto& all = controllers();
                std::lock_guard lk(all.mtx);
                auto it = all.map.find(h);
                if (it == all.map.end())
                    return;
                c = std::move(it->second);
                all.map.erase(it);
            }
            c->shutdown();
        });
    });
    static Controllers all;
    return all;
}
} // namespace

std::shared_ptr<Controller> controllerFor(VE_COMPOSITION h, bool create)
{
    auto comp = Registry::instance().get<Composition>(h);
    if (!comp)
        return nullptr;
    auto& all = controllers();
    std::shared_ptr<Controller> made;
    {
        std::lock_guard lk(all.mtx);
        auto it = all.map.find(h);
        if (it != all.map.end())
            return it->second;
        if (!create)
            return nullptr;
        made = Controller::create(h, comp);
        all.map.emplace(h, made);
    }
    // Destroyed meanwhile (its listener may have run before the insertion): undo.
    if (!comp->alive) {
        {
            std::lock_guard lk(all.mtx);
            auto it = all.map.find(h);
            if (it != all.map.end() && it->second == made)
                all.map.erase(it);
        }
        made->shutdown();
        return nullptr;
    }
    return made;
}

} // namespace rdve::playback

namespace {
template <class F> int transport(VE_COMPOSITION h, F&& f)
{
    auto c = rdve::playback::controllerFor(h, true);
    if (!c)
        return RDVE_E_HANDLE;
    f(*c);
    return RDVE_OK;
}
} // namespace

extern "C" {

int rdVEPreviewInit(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    // The preview is being set up: its sound device opens meanwhile, not on the first play.
    playback::AudioOutput::prepare();
    return playback::controllerFor(c, true) ? RDVE_OK : RDVE_E_HANDLE;
}

int rdVEPreview(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return transport(c, [](playback::Controller& p) { p.play(true); });
}

int rdVEPreviewPause(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return transport(c, [](playback::Controller& p) { p.pause(); });
}

int rdVEPreviewConintue(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return transport(c, [](playback::Controller& p) { p.play(false); });
}

int rdVEPreviewSeek(VE_COMPOSITION c, int64_t t)
{
    RDVE_TRACE(c, t);
    return transport(c, [t](playback::Controller& p) { p.seek(t); });
}

int rdVEPreviewSeek2(VE_COMPOSITION c, int64_t t, int flags)
{
    RDVE_TRACE(c, t, flags);
    // Every flag value seeks accurately; bursts coalesce in the controller.
    return transport(c, [t](playback::Controller& p) { p.seek(t); });
}

int rdVEPreviewStop(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return transport(c, [](playback::Controller& p) { p.stop(); });
}

int rdVEPreviewRefresh(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return transport(c, [](playback::Controller& p) { p.refresh(); });
}

int64_t rdVEGetCurrentPlaybackTime(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    auto c = get<Composition>(h);
    return c ? c->playbackTime.load(std::memory_order_relaxed) : RDVE_E_HANDLE;
}

double rdVEGetPreviewFrameRate(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    double fps = 0;
    withComposition(h, [&fps](Composition& c) {
        fps = playback::previewFpsLocked(c);
        return RDVE_OK;
    });
    return fps;
}

int rdVESetPreviewPlayFinishCallback(VE_COMPOSITION h, VE_PLAY_FINISH_CB cb, void* context)
{
    RDVE_TRACE(h, cb);
    return withComposition(h, [&](Composition& c) {
        c.finishCb = cb;
        c.finishCtx = context;
        return RDVE_OK;
    });
}

} // extern "C"
