#pragma once
// The one composition the timeline preview uses.
#include "VEVirualVideo.h"

class VEMediaManager
{
public:
    // Made on first use, exactly once, from whichever thread asks first.
    static VEVirualVideo& shareVirualVideo();
};
