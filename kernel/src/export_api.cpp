// C entry points of the export: rdVEEditMediaInit, rdVEEditMedia, rdVEEditStop,
// rdVEEditProgressEx and rdVEEditFailedSource. One export job per composition, kept after the encode so that
// its final progress stays readable; a new init replaces it, destroying the
// composition stops and drops it.
#include "api_util.h"
#include "export_job.h"
#include "hooks.h"

#include <algorithm>
#include <cstring>
#include <map>

using namespace rdve;
using namespace rdve::api;

namespace {

// Guards the job map alone. Entry points copy the shared_ptr out under it and call the job
// unlocked, so a long encode holds up no other composition.
std::mutex g_jobsMutex;
std::map<VE_HANDLE, std::shared_ptr<ExportJob>>& jobs()
{
    // Never deleted, so the map stays usable while statics are destroyed at exit.
    static auto* m = new std::map<VE_HANDLE, std::shared_ptr<ExportJob>>;
    return *m;
}

std::shared_ptr<ExportJob> jobOf(VE_COMPOSITION c)
{
    std::lock_guard lk(g_jobsMutex);
    auto it = jobs().find(c);
    return it == jobs().end() ? nullptr : it->second;
}

void watchDestruction()
{
    static std::once_flag once;
    std::call_once(once, [] {
        hooks::addCompositionDestroyedListener([](VE_COMPOSITION c) {
            std::shared_ptr<ExportJob> job;
            {
                std::lock_guard lk(g_jobsMutex);
                auto it = jobs().find(c);
                if (it == jobs().end())
                    return;
                // Taken out first because stop() waits for a running encode to end, which must not
                // happen under the mutex.
                job = std::move(it->second);
                jobs().erase(it);
            }
            job->stop();
        });
    });
}

} // namespace

extern "C" {

int rdVEEditMediaInit(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    auto c = get<Composition>(h);
    if (!c)
        return RDVE_E_HANDLE;
    watchDestruction();
    // Held to the end of the call, so a replaced job is normally destroyed after the lock is
    // released.
    std::shared_ptr<ExportJob> old = jobOf(h);
    if (old && old->running())
        return RDVE_E_STATE;
    auto job = std::make_shared<ExportJob>(c);
    const int r = job->init();
    if (r != RDVE_OK)
        return r;
    std::lock_guard lk(g_jobsMutex);
    // The composition may have been destroyed during init(); a job stored after its listener ran
    // would stay in the map.
    if (!c->alive)
        return RDVE_E_HANDLE;
    jobs()[h] = job;
    return RDVE_OK;
}

int rdVEEditMedia(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    if (!get<Composition>(h))
        return RDVE_E_HANDLE;
    auto job = jobOf(h);
    if (!job)
        return RDVE_E_STATE;
    // Encodes on the calling thread and returns when finished. A second call needs a new init,
    // since the job has left Ready.
    return job->run();
}

int rdVEEditStop(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    if (!get<Composition>(h))
        return RDVE_E_HANDLE;
    if (auto job = jobOf(h))
        return job->stop();
    return RDVE_OK; // nothing running: nothing to stop
}

double rdVEEditProgressEx(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    auto job = jobOf(h);
    // A failed or stopped run also reads 0.0; only success gives 100.
    return job ? job->progress() : 0.0;
}

// Returns the full length in bytes without the terminator, so size 0 asks how much room is needed.
int rdVEEditFailedSource(VE_COMPOSITION h, char* path, int size)
{
    RDVE_TRACE(h, size);
    if (!get<Composition>(h))
        return RDVE_E_HANDLE;
    if (size < 0 || (size > 0 && !path))
        return RDVE_E_ARGUMENT;
    auto job = jobOf(h);
    const std::string source = job ? job->failedSource() : std::string();
    if (size > 0) {
        // Cut at a character, never inside one.
        size_t n = std::min(source.size(), size_t(size) - 1);
        // With bytes 61 C3 A9 and size 3, n starts at 2, source[2] is a continuation byte, and n
        // drops to 1.
        while (n > 0 && n < source.size() && (static_cast<unsigned char>(source[n]) & 0xC0) == 0x80)
            --n;
        std::memcpy(path, source.data(), n);
        path[n] = '\0';
    }
    return int(std::min<size_t>(source.size(), INT32_MAX));
}

} // extern "C"
