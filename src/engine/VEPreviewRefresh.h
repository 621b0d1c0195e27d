#pragma once
// The deferred preview refresh: after a change the preview must show, the
// shared timeline composition is refreshed 100 ms later on the main thread.
// The handle is read when the refresh runs, so a composition destroyed or
// replaced in between is never refreshed through a stale handle.

namespace VEPreviewRefresh {

inline constexpr int kDelayMs = 100;

// Queues rdVEPreviewRefresh of the shared composition kDelayMs from now.
void refreshSharedPreviewLater();

} // namespace VEPreviewRefresh
