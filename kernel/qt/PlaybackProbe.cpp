/*
 * Copies the counters of a composition's playback controller into a plain struct, converting units
 * on the way, and reads the newest published frame for the time it shows. A composition without a
 * controller keeps the struct's defaults, and its reset does nothing.
 */
#include "PlaybackProbe.h"

#include "hooks.h"
#include "playback_registry.h"

namespace rdve::probe {

PlaybackStats playbackStats(VE_COMPOSITION c)
{
    PlaybackStats out;
    auto p = playback::controllerFor(c, false);
    if (!p)
        return out;
    const playback::Stats s = p->stats();
    out.framesRendered = s.framesRendered;
    out.framesShown = s.framesShown;
    out.framesDropped = s.framesDropped;
    out.framesSkipped = s.framesSkipped;
    out.stills = s.stills;
    out.firstLooks = s.firstLooks;
    // Mean over the gaps counted: 3 gaps summing to 6000 µs give 2000.0, and none give 0 instead
    // of a division by zero.
    out.gapMeanUs = s.gapCount ? s.gapSumUs / double(s.gapCount) : 0.0;
    out.gapMaxUs = s.gapMaxUs;
    out.gapsOverFrame = s.gapsOverFrame;
    for (int i = 0; i < 4; ++i)
        out.dropRuns[i] = s.dropRuns[i];
    out.dropRunMax = s.dropRunMax;
    out.dropRunMaxStart = s.dropRunMaxStart;
    out.lastStillLatencyUs = s.lastStillLatencyUs;
    out.maxStillLatencyUs = s.maxStillLatencyUs;
    // Nanoseconds to milliseconds: 2500000 becomes 2.5. The start latency below is in
    // microseconds, hence its smaller divisor.
    out.renderMs = double(s.renderNs) / 1e6;
    out.startLatencyMs = double(s.startLatencyUs) / 1e3;
    out.soundClock = s.soundClock;
    out.soundFellBack = s.soundFellBack;
    out.soundOpened = s.soundOpened;
    out.renderWidth = s.renderWidth;
    out.renderHeight = s.renderHeight;
    switch (p->state()) {
    case playback::State::Stopped: out.state = -1; break;
    case playback::State::Paused: out.state = 0; break;
    case playback::State::Playing: out.state = 1; break;
    }
    return out;
}

void resetPlaybackStats(VE_COMPOSITION c)
{
    if (auto p = playback::controllerFor(c, false))
        p->resetStats();
}

int64_t shownFrameTime(VE_COMPOSITION c)
{
    auto f = hooks::latestFrame(c);
    // An inexact frame answers -1 just as no frame does, so a time of 0 or more means the exact
    // picture is out.
    return f && f->exact ? f->time : -1;
}

int64_t shownPictureTime(VE_COMPOSITION c)
{
    auto f = hooks::latestFrame(c);
    return f ? f->time : -1;
}

void simulateMissingSoundDevice(bool missing) { playback::simulateMissingDevice(missing); }
void simulateStalledSoundDevice(bool stalled) { playback::simulateStalledDevice(stalled); }

} // namespace rdve::probe
