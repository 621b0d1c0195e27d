// C entry points whose work is not built yet: preview playback, export encoding,
// reverse encoding and the face model. Each validates its handle, then answers the
// failure value; none claims work it did not do. Only the play-finished callback and
// the polled playback time, which need no playback engine, work already.
#include "api_util.h"

using namespace rdve;
using namespace rdve::api;

extern "C" {

int rdVEPreviewInit(VE_COMPOSITION c)
{
    RDVE_TRACE(c);
    return get<Composition>(c) ? RDVE_E_UNSUPPORTED : RDVE_E_HANDLE;
}

#define RDVE_PREVIEW_PENDING(NAME)                                                                             \
    int NAME(VE_COMPOSITION c)                                                                                 \
    {                                                                                                          \
        RDVE_TRACE(c);                                                                                         \
        return get<Composition>(c) ? RDVE_E_UNSUPPORTED : RDVE_E_HANDLE;                                       \
    }
RDVE_PREVIEW_PENDING(rdVEPreview)
RDVE_PREVIEW_PENDING(rdVEPreviewPause)
RDVE_PREVIEW_PENDING(rdVEPreviewConintue)
RDVE_PREVIEW_PENDING(rdVEPreviewStop)
RDVE_PREVIEW_PENDING(rdVEPreviewRefresh)
#undef RDVE_PREVIEW_PENDING

int rdVEPreviewSeek(VE_COMPOSITION c, int64_t t)
{
    RDVE_TRACE(c, t);
    return get<Composition>(c) ? RDVE_E_UNSUPPORTED : RDVE_E_HANDLE;
}

int rdVEPreviewSeek2(VE_COMPOSITION c, int64_t t, int flags)
{
    RDVE_TRACE(c, t, flags);
    return get<Composition>(c) ? RDVE_E_UNSUPPORTED : RDVE_E_HANDLE;
}

int64_t rdVEGetCurrentPlaybackTime(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    auto c = get<Composition>(h);
    return c ? c->playbackTime.load(std::memory_order_relaxed) : RDVE_E_HANDLE;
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

int rdVEDlibFaceInit2(const char* modelPath)
{
    RDVE_TRACE(modelPath);
    return RDVE_E_UNSUPPORTED;
}

int rdVEDlibFaceUnInit(void)
{
    RDVE_TRACE();
    return RDVE_E_UNSUPPORTED;
}

} // extern "C"
