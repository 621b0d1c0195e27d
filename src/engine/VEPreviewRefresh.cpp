/*
 * Both functions queue a one-shot refresh and differ in lifetime: the shared composition is looked
 * up when the delay ends, while a separate one is held weakly, so a waiting refresh never keeps it
 * alive.
 */
#include "VEPreviewRefresh.h"

#include "Dispatch.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"

namespace VEPreviewRefresh {

void refreshSharedPreviewLater()
{
    dispatch::mainAfter(kDelayMs, [] {
        if (VE_COMPOSITION h = VEMediaManager::shareVirualVideo().hVirualVideo())
            rdVEPreviewRefresh(h);
    });
}

void refreshPreviewLater(const std::shared_ptr<VEVirualVideo>& composition)
{
    dispatch::mainAfter(kDelayMs, [weak = std::weak_ptr<VEVirualVideo>(composition)] {
        if (const auto c = weak.lock()) {
            if (VE_COMPOSITION h = c->hVirualVideo())
                rdVEPreviewRefresh(h);
        }
    });
}

} // namespace VEPreviewRefresh
