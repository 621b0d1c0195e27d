// The face model: no landmark model is built into the engine yet, so loading one
// fails (face slimming and eye enlarging then stay no-ops, as without a model).
#include "api_util.h"

using namespace rdve;
using namespace rdve::api;

extern "C" {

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
