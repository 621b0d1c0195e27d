// Sound output of preview playback: one SDL2 audio device per playing composition,
// fed from the composition's sound through a small ring buffer, and the audio clock
// that paces the picture while sound plays.
//
//  - SoundSource: the composition's mixed sound, read for any span [t, t + n).
//    openSound() answers null when the composition has nothing audible (or the
//    mixer cannot be opened); playback then runs on the monotonic clock.
//  - AudioOutput: opens the device (float, stereo; the rate the device grants), keeps
//    a feeder thread that reads the source ahead into the ring, and reports how far
//    the device has played. open() fails cleanly when there is no usable device.
//
// Threads: begin()/end()/position() are called by the playback controller; the SDL
// callback only touches the ring and the clock record (its own mutexes), never a
// lock of the controller or of the composition.
#pragma once

#include "model.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rdve::playback {

class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Fills `frames` interleaved frames of `channels` floats with the composition's
    // sound from sample `pos` on (sample 0 = time 0, at the source's rate).
    // Consecutive reads usually continue each other.
    virtual void read(int64_t pos, float* out, int frames) = 0;
};

// True when something in c can be heard (clip sound or audio media). Lock c.mtx first.
bool compositionHasSoundLocked(const Composition& c);
// The composition's sound at `rate` Hz, `channels` channels; null when there is none.
std::unique_ptr<SoundSource> openSound(const std::shared_ptr<Composition>& c, int rate, int channels);

// Tests only: makes every later AudioOutput::open() fail, as on a machine whose
// sound device is missing or refuses to open.
void simulateMissingDevice(bool missing);
// Tests only: devices opened or playing take no more sound (as if the device hung).
void simulateStalledDevice(bool stalled);

class AudioOutput {
public:
    // Called (from the feeder thread, no lock held) once the ring holds enough sound
    // to start the device without an immediate gap.
    using PrimedFn = std::function<void(uint64_t session)>;

    static std::unique_ptr<AudioOutput> open(PrimedFn primed);
    // Opens a device on a thread of its own, once per process, for the first open() to
    // take: starting the sound system and its server connection takes a good part of a
    // second, which the first play (an edit of the timeline pauses, plays and seeks)
    // would otherwise wait for on the caller's thread.
    static void prepare();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    int rate() const { return rate_; }
    int channels() const { return 2; }

    // Starts a session: the device is paused and emptied, the feeder reads `src`
    // from composition time `from`. The device starts playing with start().
    void begin(uint64_t session, std::shared_ptr<SoundSource> src, int64_t from);
    void start();
    // Stops the device and the feeder; the ring is emptied.
    void end();
    // Microseconds of the session's sound the listener has heard so far (0 before
    // start()), smoothed between device callbacks.
    int64_t position() const;
    // Device frames delivered since begin() (tests and benchmarks).
    int64_t framesDelivered() const { return delivered_.load(); }

private:
    AudioOutput() = default;
    static std::unique_ptr<AudioOutput> openDevice();
    static void callback(void* self, uint8_t* stream, int len);
    void fill(float* out, int frames);
    void feed();

    uint32_t dev_ = 0;
    int rate_ = 48000;
    int bufferFrames_ = 2048;
    int64_t latencyFrames_ = 0; // estimate of sound handed to the device but not yet heard
    PrimedFn primed_;

    // Ring of interleaved stereo floats (guarded by ringMtx_).
    mutable std::mutex ringMtx_;
    std::condition_variable ringCv_;
    std::vector<float> ring_;
    size_t head_ = 0, count_ = 0;   // in frames
    int64_t written_ = 0;           // frames written this session
    bool primedSent_ = false;
    uint64_t session_ = 0;
    bool active_ = false;           // feeder should read
    bool quit_ = false;
    std::shared_ptr<SoundSource> src_;
    int64_t from_ = 0;

    // Clock record of the last callback (guarded by clockMtx_).
    mutable std::mutex clockMtx_;
    int64_t framesBeforeCb_ = 0;
    int cbFrames_ = 0;
    int64_t cbTimeNs_ = 0;
    bool running_ = false;
    std::atomic<int64_t> delivered_{0};

    std::thread feeder_;
};

int64_t monotonicNs();

} // namespace rdve::playback
