#include "VEMediaManager.h"

VEVirualVideo& VEMediaManager::shareVirualVideo()
{
    // A function-local static is made exactly once, whichever thread asks first.
    static VEVirualVideo shared;
    return shared;
}
