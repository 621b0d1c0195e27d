// The playback controllers of all compositions that use the preview, made on the
// first preview call and shut down when their composition is destroyed.
#pragma once

#include "playback_controller.h"

namespace rdve::playback {

// The controller of composition h; made when `create` is set. Null for a null,
// stale or wrong-kind handle.
std::shared_ptr<Controller> controllerFor(VE_COMPOSITION h, bool create);

} // namespace rdve::playback
