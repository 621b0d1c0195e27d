#pragma once
// The deferred preview refresh: after a change the preview must show, the
// shared timeline composition is refreshed 100 ms later on the main thread.
// The handle is read when the refresh runs, so a composition destroyed or
// replaced in between is never refreshed through a stale handle.

#include <memory>

class VEVirualVideo;

namespace VEPreviewRefresh {

inline constexpr int kDelayMs = 100;

// Queues rdVEPreviewRefresh of the shared composition kDelayMs from now.
void refreshSharedPreviewLater();

// The same for a composition of its own (an item preview); nothing happens
// when the composition is gone or has no handle by then.
void refreshPreviewLater(const std::shared_ptr<VEVirualVideo>& composition);

} // namespace VEPreviewRefresh
