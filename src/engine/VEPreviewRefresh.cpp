#include "VEPreviewRefresh.h"

#include "Dispatch.h"
#include "VEMediaManager.h"

namespace VEPreviewRefresh {

void refreshSharedPreviewLater()
{
    dispatch::mainAfter(kDelayMs, [] {
        if (VE_COMPOSITION h = VEMediaManager::shareVirualVideo().hVirualVideo())
            rdVEPreviewRefresh(h);
    });
}

} // namespace VEPreviewRefresh
