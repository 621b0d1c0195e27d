// Preview playback of one composition: the transport (play, pause, seek, stop,
// refresh), frames rendered ahead on a worker thread, a presenter thread that shows
// each frame when the clock reaches it, and the play-finished callback.
//
// Clock: while the composition has sound and a device plays it, the position follows
// the sound the listener has heard (AudioOutput), smoothed to real-time speed;
// otherwise, or when the device never starts, stalls or drifts away from real time,
// a monotonic clock. A session starts its clock only once its first frames (and, with
// sound, the first buffer) are ready, so play followed at once by pause moves nothing:
// RenderPace::ready, a few frames where the renders keep up, a full queue where they
// are still slow (a loaded machine, decoders on their first frames).
//
// End: reaching the composition's length fires the finished callback once. Pause,
// stop, seek, destroy, and a composition cleared or cut shorter than the position
// while playing end a session without it.
//
// Threads (all owned here, joined by shutdown()):
//  - worker: renders session frames ahead into a queue of kQueueFrames, skipping
//    frames that would be late once rendered (RenderPace: its recent render times
//    ahead of the clock, and a lead kept by a renderer slower than the frame rate), so
//    that a slow machine drops single frames here and there and shows the others on
//    time; renders "stills" (the exact frame at a position)
//    for seeks, pauses and refreshes. Still requests coalesce: the latest wins. A
//    seek's still that needs a long decode (far past a key frame) shows the key frame
//    it is decoded from while the decoding goes on, then the exact frame.
//  - presenter: publishes the newest due frame (older due ones are dropped), keeps
//    the polled playback time up to date and detects the natural end.
//  - the sound feeder of AudioOutput and SDL's own audio thread.
//
// Locks: mtx_ guards the transport state; publishMtx_ orders publishing so that no
// frame of an ended session or stale still reaches the screen after a newer one.
// Neither is held while rendering or calling the finish callback, and neither is
// held together with the composition's lock.
#pragma once

#include "hooks.h"
#include "model.h"
#include "playback_audio.h"
#include "playback_pace.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace rdve::playback {

enum class State { Stopped, Paused, Playing };

struct Stats {
    uint64_t framesRendered = 0; // session frames rendered ahead
    uint64_t framesShown = 0;    // session frames published
    uint64_t framesDropped = 0;  // session frames due but never shown (skipped or late)
    uint64_t framesSkipped = 0;  // ... of which never rendered (the renderer was behind)
    uint64_t stills = 0;         // exact frames published for seek, pause, refresh
    uint64_t firstLooks = 0;     // pictures near the time published before the exact one
    uint64_t gapCount = 0;       // |sound heard (or clock) - shown frame's time|, at publication
    double gapSumUs = 0;
    int64_t gapMaxUs = 0;
    uint64_t gapsOverFrame = 0;  // frames shown more than one frame away from it
    // How the dropped frames lie: runs of consecutive frames not shown, by length
    // (1, 2, 3, 4 or more), and the longest.
    uint64_t dropRuns[4] = {0, 0, 0, 0};
    uint64_t dropRunMax = 0;
    uint64_t dropRunMaxStart = 0; // ... of those ending in a session's first second
    int64_t lastStillLatencyUs = -1; // newest still request -> its frame published
    int64_t maxStillLatencyUs = 0;
    int64_t renderNs = 0;       // time spent rendering (worker thread)
    int64_t startLatencyUs = 0; // play request -> clock running (first frame and sound ready)
    bool soundClock = false;    // the current/last session started paced by the sound device
    bool soundFellBack = false; // ... and went over to the monotonic clock (device stalled or drifted)
    bool soundOpened = false;   // a sound device is open
    int renderWidth = 0, renderHeight = 0;
};

class Controller : public std::enable_shared_from_this<Controller> {
public:
    static constexpr size_t kQueueFrames = 5;

    static std::shared_ptr<Controller> create(VE_COMPOSITION handle, std::shared_ptr<Composition> comp);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Ends playback and joins the threads; no callback or frame comes afterwards.
    // Safe from any thread, including the finish callback itself. Idempotent.
    void shutdown();

    void play(bool fromStart); // rdVEPreview (from 0) / rdVEPreviewConintue
    void pause();
    void seek(int64_t t);
    void stop();
    void refresh();
    void setPixelRatio(double ratio);

    State state() const;
    int64_t position() const; // what rdVEGetCurrentPlaybackTime answers
    Stats stats() const;
    void resetStats();

private:
    Controller(VE_COMPOSITION handle, std::shared_ptr<Composition> comp);

    struct Session {
        uint64_t gen = 0;
        int64_t startPos = 0;
        double fps = 30;
        int64_t frameDur = 33333; // µs
        int64_t duration = 0;
        int64_t nextIndex = 0;    // next frame to render: startPos + index / fps
        bool renderDone = false;
        bool started = false;     // clock running
        int64_t startNs = 0;      // monotonic time the clock started
        int64_t lastClock = 0;
        bool sound = false;       // sound device plays this session
        bool soundClock = false;  // ... and paces it
        bool soundPrimed = false;
        bool soundRef = false;      // the device's offset from real time is known
        int64_t soundRefOffset = 0, soundRefWall = 0;
        int64_t smoothClock = 0, smoothNs = 0; // sound clock as followed at real-time speed
        int64_t rawSound = 0;                  // sound position as last heard
        int64_t requestNs = 0;                 // when play (or a seek) started the session
        int64_t pictureReadyNs = 0; // first frame ready, waiting for the sound
        int64_t durationNs = 0;     // when the length was last read
        bool cutShort = false;      // the composition became shorter than the position
        int64_t monoBase = 0, monoBaseNs = 0; // monotonic clock origin (after a fallback)
        RenderPace pace;            // the session frames' render times lately
        int64_t lastShownIndex = -1;
        std::deque<std::shared_ptr<hooks::Frame>> queue;
    };

    struct Timing {
        double fps = 30;
        int64_t duration = 0;
        bool hasSound = false;
    };
    Timing timing() const; // takes the composition's lock
    void startSessionLocked(int64_t from, bool withSound, const Timing& timing);
    void endSessionLocked();
    void maybeStartClockLocked();
    int64_t clockLocked(int64_t nowNs);
    static int64_t frameTime(const Session& s, int64_t index);
    void updateDurationLocked(int64_t duration);
    // firstLook: a seek's still, which may show a first look (render) before it.
    void requestStillLocked(int64_t at, bool firstLook = false);
    void soundPrimed(uint64_t session);

    // Renders composition time t at the preview size; null if the composition is gone.
    // firstLook, if set, is handed a first look before the frame is done (FirstLook).
    std::shared_ptr<hooks::Frame> render(int64_t t, int64_t* duration,
                                         const std::function<void(std::shared_ptr<hooks::Frame>)>& firstLook = {});
    // Publishes a still (exact or a first look) unless playing; true when shown.
    bool showStill(const std::shared_ptr<hooks::Frame>& frame);
    void workerLoop();
    void presenterLoop();
    void fireFinished();

    const VE_COMPOSITION handle_;
    const std::shared_ptr<Composition> comp_;

    std::mutex apiMtx_; // one transport call at a time
    mutable std::mutex mtx_;
    std::condition_variable workCv_, presentCv_;
    bool quit_ = false;
    State state_ = State::Stopped;
    int64_t pos_ = 0;
    uint64_t gen_ = 0;
    Session s_;
    bool stillPending_ = false;
    int64_t stillAt_ = 0, stillReqNs_ = 0;
    bool stillFirstLook_ = false;
    double pixelRatio_ = 1.0;
    Stats stats_;

    std::mutex publishMtx_;
    std::atomic<uint64_t> liveGen_{0};
    std::atomic<bool> playing_{false};

    std::unique_ptr<AudioOutput> audio_;
    std::shared_ptr<SoundSource> sound_;
    bool audioTried_ = false;

    std::thread worker_, presenter_;
};

// Frame rate of preview playback: the first main-track video's rate (10 ... 60),
// else 30. Lock c.mtx first.
double previewFpsLocked(const Composition& c);
// Render size of the preview: the frame size (or 640 wide at the display ratio,
// or 640 x 360) times the view's pixel ratio. Lock c.mtx first.
void previewSizeLocked(const Composition& c, double pixelRatio, int& w, int& h);

} // namespace rdve::playback
