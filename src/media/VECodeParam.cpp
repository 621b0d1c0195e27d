/*
 * Hands out two separate process-wide instances, each created on first use and never deleted.
 */
#include "VECodeParam.h"

VECodeParam& VECodeParam::sharedSingleton()
{
    static VECodeParam* instance = new VECodeParam;  // lives for the process
    return *instance;
}

VECodeParam& VECodeParam::previewSharedSingleton()
{
    static VECodeParam* instance = new VECodeParam;
    return *instance;
}
