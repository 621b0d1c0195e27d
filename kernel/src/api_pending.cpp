// C entry points whose work is not built yet: preview playback, export encoding,
// reverse encoding and the face model. Each validates its handle, then answers the
// failure value; none claims work it did not do. Only the play-finished callback and
// the polled playback time, which need no playback engine, work already.
#include "api_util.h"

using namespace rdve;
using namespace rdve::api;

extern "C" {

#define RDVE_PREVIEW_PENDING(NAME)                                                                             \
    int NAME(VE_COMPOSITION c)                                                                                 \
    {                                                                                                          \
        RDVE_TRACE(c);                                                                                         \
        return get<Composition>(c) ? RDVE_E_UNSUPPORTED : RDVE_E_HANDLE;                                       \
    }
#undef RDVE_PREVIEW_PENDING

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
