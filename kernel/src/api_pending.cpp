// The face model of the beauty effects (face.h): loaded on a background thread, shared
// by every renderer.
#include "api_util.h"
#include "face.h"

using namespace rdve;
using namespace rdve::api;

extern "C" {

int rdVEDlibFaceInit2(const char* modelPath)
{
    RDVE_TRACE(modelPath);
    return faceModelLoad(str(modelPath));
}

int rdVEDlibFaceUnInit(void)
{
    RDVE_TRACE();
    faceModelUnload();
    return RDVE_OK;
}

} // extern "C"
