// The core's small interface to the Qt adapter (kernel/qt/), which owns the preview
// view. The core never calls Qt; it publishes frames and composition events here.
//
//  - publishFrame(): playback/seek (and tests) store the latest rendered frame of a
//    composition; latestFrame() reads it from any thread.
//  - Listeners are called on the thread that caused the event, with no engine lock
//    held: framePublished after each publishFrame, compositionDestroyed after the
//    composition was unregistered (its handle is already stale).
#pragma once

#include "rdve.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rdve::hooks {

struct Frame {
    int width = 0, height = 0; // BGRA, stride width*4
    int64_t time = 0;          // composition time it shows, µs
    // False for a first look after a paused seek: a frame near `time` (the key frame
    // its decoding starts from), shown until the exact picture follows.
    bool exact = true;
    uint64_t serial = 0;       // increases with every published frame
    std::vector<uint8_t> bgra;
};
using FramePtr = std::shared_ptr<const Frame>;

bool isComposition(VE_COMPOSITION c);

void publishFrame(VE_COMPOSITION c, std::shared_ptr<Frame> frame);
FramePtr latestFrame(VE_COMPOSITION c);

using Listener = std::function<void(VE_COMPOSITION)>;
int addFramePublishedListener(Listener l);
int addCompositionDestroyedListener(Listener l);
void removeListener(int id);

// Called by the model when a composition is destroyed: drops its frame and tells listeners.
void compositionDestroyed(VE_COMPOSITION c);

} // namespace rdve::hooks
