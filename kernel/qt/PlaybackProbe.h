// Figures and switches of preview playback for tests and benchmarks; not for the
// editor's production code.
#pragma once

#include "rdve.h"

#include <cstdint>

namespace rdve::probe {

struct PlaybackStats {
    uint64_t framesRendered = 0; // frames rendered ahead while playing
    uint64_t framesShown = 0;    // frames put on screen while playing
    uint64_t framesDropped = 0;  // frames that were due but never shown
    uint64_t framesSkipped = 0;  // ... of which never rendered (the renderer was behind)
    uint64_t stills = 0;         // exact frames shown for seeks, pauses and refreshes
    uint64_t firstLooks = 0;     // pictures near the time shown before the exact one
    double gapMeanUs = 0;        // clock minus the shown frame's time, when it was shown
    int64_t gapMaxUs = 0;
    uint64_t gapsOverFrame = 0;  // frames shown more than one frame away from the clock
    // Runs of consecutive dropped frames by length: 1, 2, 3, 4 or more; the longest run.
    uint64_t dropRuns[4] = {0, 0, 0, 0};
    uint64_t dropRunMax = 0;
    uint64_t dropRunMaxStart = 0; // ... of those ending in a session's first second
    int64_t lastStillLatencyUs = -1; // last seek/refresh request until its frame was shown
    int64_t maxStillLatencyUs = 0;
    double renderMs = 0;         // time spent rendering
    double startLatencyMs = 0;   // last play request until its clock ran (first frame and sound ready)
    bool soundClock = false;     // playback (last session) started paced by the sound device
    bool soundFellBack = false;  // ... and went over to the monotonic clock
    bool soundOpened = false;    // a sound device is open for this composition
    int renderWidth = 0, renderHeight = 0;
    int state = -1;              // -1 stopped, 0 paused, 1 playing
};

// Zeros for a composition that never used the preview.
PlaybackStats playbackStats(VE_COMPOSITION c);
void resetPlaybackStats(VE_COMPOSITION c);
// Composition time of the newest frame published to the preview view; -1 if none, or
// while it is a first look near that time (before the exact picture).
int64_t shownFrameTime(VE_COMPOSITION c);
// Composition time the newest published frame stands for, first looks included.
int64_t shownPictureTime(VE_COMPOSITION c);
// From now on, opening a sound device fails (as on a machine without one).
void simulateMissingSoundDevice(bool missing);
// From now on, sound devices take no more sound (as if the device hung).
void simulateStalledSoundDevice(bool stalled);

} // namespace rdve::probe
