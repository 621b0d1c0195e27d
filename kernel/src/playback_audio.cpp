/*
 * Plays a composition's mix through an SDL device and tells how much of it has been heard. A
 * feeder thread reads chunks from the SoundSource into a ring of stereo floats, the device
 * callback drains it, and position() derives the time from the callback's last block. begin()
 * resets the ring for a session, the feeder calls primed_ once enough is buffered, start() lets
 * the device run and end() drops the session. ringMtx_ guards the ring and the session, clockMtx_
 * the figures position() reads.
 */
#include "playback_audio.h"

#include "audio_mixer.h"
#include "source.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace rdve::playback {

int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
std::atomic<bool> g_missingDevice{false};

constexpr int kChunkFrames = 1024;

bool initSdlAudio()
{
    // The first outcome stays for the life of the process: after a failure, later calls return
    // false without trying again.
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        // The sound library would otherwise take SIGINT and SIGTERM for its
        // own event queue, which nobody reads: the host could not be stopped.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    });
    return ok;
}
} // namespace

std::atomic<bool> g_stalledDevice{false};

void simulateMissingDevice(bool missing) { g_missingDevice = missing; }
void simulateStalledDevice(bool stalled) { g_stalledDevice = stalled; }

bool compositionHasSoundLocked(const Composition& c)
{
    if (!c.audio.empty())
        return true;
    for (const auto& s : c.scenes) {
        if (s->type == SceneType::Filter || s->type == SceneType::Overlay)
            continue;
        for (const auto& m : s->media)
            if (m->source && m->source->hasAudio())
                return true;
    }
    return false;
}

namespace {
// The export's mixer, read block after block by the feeder thread.
class MixedSound : public SoundSource {
public:
    MixedSound(std::shared_ptr<Composition> c, int rate, int channels) : mixer_(std::move(c), rate, channels) {}
    void read(int64_t pos, float* out, int frames) override
    {
        // A failed mix becomes silence, so the feeder still gets a full block and its frame count
        // stays right.
        if (mixer_.mix(pos, frames, out) < 0)
            std::memset(out, 0, size_t(frames) * size_t(mixer_.channels()) * sizeof(float));
    }

private:
    AudioMixer mixer_;
};
} // namespace

std::unique_ptr<SoundSource> openSound(const std::shared_ptr<Composition>& c, int rate, int channels)
{
    if (!c || rate <= 0 || channels <= 0)
        return nullptr;
    return std::make_unique<MixedSound>(c, rate, channels);
}

namespace {
// The device opened ahead of the first play (AudioOutput::prepare). Never destroyed: the
// thread that opens it may still run while the process exits.
struct Spare {
    std::mutex mtx;
    std::condition_variable cv;
    bool opening = false;
    AudioOutput* out = nullptr;
};
Spare& spare()
{
    static Spare* s = new Spare;
    return *s;
}
} // namespace

void AudioOutput::prepare()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Spare& sp = spare();
        {
            std::lock_guard lk(sp.mtx);
            // Set before the thread exists, so an open() right after this waits for the device
            // rather than finding no spare.
            sp.opening = true;
        }
        std::thread([&sp] {
            std::unique_ptr<AudioOutput> a = g_missingDevice ? nullptr : openDevice();
            std::lock_guard lk(sp.mtx);
            sp.out = a.release();
            sp.opening = false;
            sp.cv.notify_all();
        }).detach();
    });
}

std::unique_ptr<AudioOutput> AudioOutput::open(PrimedFn primed)
{
    if (g_missingDevice)
        return nullptr;
    std::unique_ptr<AudioOutput> a;
    {
        // A device being opened ahead is waited for rather than opened twice.
        Spare& sp = spare();
        std::unique_lock lk(sp.mtx);
        sp.cv.wait(lk, [&] { return !sp.opening; });
        // The first caller gets the spare; later ones find null and open a device of their own, as
        // happens when opening ahead failed.
        a.reset(sp.out);
        sp.out = nullptr;
    }
    if (!a)
        a = openDevice();
    if (!a)
        return nullptr;
    std::lock_guard lk(a->ringMtx_);
    a->primed_ = std::move(primed);
    return a;
}

std::unique_ptr<AudioOutput> AudioOutput::openDevice()
{
    if (!initSdlAudio())
        return nullptr;
    std::unique_ptr<AudioOutput> a(new AudioOutput());
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = &AudioOutput::callback;
    want.userdata = a.get();
    // Rate and buffer size may differ from the request and are read back from have. Format and
    // channels may not, so SDL converts if needed and the callback can count on stereo floats.
    a->dev_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                  SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (a->dev_ == 0)
        return nullptr;
    if (have.freq < 8000 || have.freq > 384000) {
        SDL_CloseAudioDevice(a->dev_);
        return nullptr;
    }
    a->rate_ = have.freq;
    a->bufferFrames_ = have.samples > 0 ? have.samples : 2048;
    // A real device holds about one more buffer between the callback and the
    // speaker; the dummy driver "plays" each buffer right after handing it over.
    const char* driver = SDL_GetCurrentAudioDriver();
    a->latencyFrames_ = driver && std::strcmp(driver, "dummy") == 0 ? 0 : a->bufferFrames_;
    // About 200 ms of sound ahead of the device, never less than two device buffers.
    const size_t ahead = std::max<size_t>(size_t(a->rate_) / 5, size_t(a->bufferFrames_) * 2 + kChunkFrames);
    a->ring_.assign((ahead + kChunkFrames) * 2, 0.f);
    a->feeder_ = std::thread([p = a.get()] { p->feed(); });
    return a;
}

AudioOutput::~AudioOutput()
{
    if (dev_)
        SDL_PauseAudioDevice(dev_, 1);
    {
        std::lock_guard lk(ringMtx_);
        // Set under the lock, so the feeder cannot check it, miss the notify and then sleep for
        // good.
        quit_ = true;
    }
    ringCv_.notify_all();
    if (feeder_.joinable())
        feeder_.join();
    if (dev_)
        SDL_CloseAudioDevice(dev_);
}

// Leaves the device paused, so the ring can fill before start(). from is in microseconds, session
// comes back in the primed_ call, and a null src leaves the feeder idle.
void AudioOutput::begin(uint64_t session, std::shared_ptr<SoundSource> src, int64_t from)
{
    SDL_PauseAudioDevice(dev_, 1); // returns with the callback not running
    {
        std::lock_guard lk(ringMtx_);
        session_ = session;
        head_ = count_ = 0;
        written_ = 0;
        primedSent_ = false;
        active_ = src != nullptr;
        src_ = std::move(src);
        from_ = from;
    }
    {
        std::lock_guard lk(clockMtx_);
        framesBeforeCb_ = 0;
        cbFrames_ = 0;
        cbTimeNs_ = 0;
        running_ = false;
    }
    delivered_ = 0;
    ringCv_.notify_all();
}

void AudioOutput::start()
{
    {
        std::lock_guard lk(clockMtx_);
        running_ = true;
        // position() stays at 0 until the first callback sets this.
        cbTimeNs_ = 0;
    }
    SDL_PauseAudioDevice(dev_, 0);
}

void AudioOutput::end()
{
    SDL_PauseAudioDevice(dev_, 1);
    {
        std::lock_guard lk(ringMtx_);
        active_ = false;
        // A feeder caught in the middle of a read sees another session number and drops its chunk.
        ++session_;
        head_ = count_ = 0;
        src_.reset();
    }
    {
        std::lock_guard lk(clockMtx_);
        running_ = false;
    }
    ringCv_.notify_all();
}

// Microseconds heard since start(), without from. At 48000 Hz with a latency of 2048 frames, 10 ms
// into the third 2048-frame block gives 4096 + 480 - 2048 = 2528 frames, or 52666.
int64_t AudioOutput::position() const
{
    std::lock_guard lk(clockMtx_);
    if (!running_ || cbTimeNs_ == 0)
        return 0;
    const double since = double(monotonicNs() - cbTimeNs_) * 1e-9 * rate_;
    // Held at the end of the last block: when callbacks stop coming, the clock stops too instead
    // of running ahead of the sound.
    const double played = double(framesBeforeCb_) + std::clamp(since, 0.0, double(cbFrames_));
    const double heard = std::max(0.0, played - double(latencyFrames_));
    return int64_t(heard * 1e6 / rate_);
}

void AudioOutput::callback(void* self, uint8_t* stream, int len)
{
    auto* a = static_cast<AudioOutput*>(self);
    if (g_stalledDevice) { // tests: a device that takes nothing, as if it hung
        std::memset(stream, 0, size_t(len));
        return;
    }
    const int frames = len / int(sizeof(float) * 2);
    a->fill(reinterpret_cast<float*>(stream), frames);
    const int64_t before = a->delivered_.fetch_add(frames);
    std::lock_guard lk(a->clockMtx_);
    a->framesBeforeCb_ = before;
    a->cbFrames_ = frames;
    a->cbTimeNs_ = monotonicNs();
}

void AudioOutput::fill(float* out, int frames)
{
    const size_t cap = ring_.size() / 2;
    int done = 0;
    {
        std::lock_guard lk(ringMtx_);
        const int take = int(std::min<size_t>(count_, size_t(frames)));
        while (done < take) {
            // Stops at the end of the ring, so a read that wraps takes two copies: with 10624
            // frames and head_ at 10000, 2048 frames go as 624 and 1424.
            const int run = int(std::min<size_t>(size_t(take - done), cap - head_));
            std::memcpy(out + size_t(done) * 2, ring_.data() + head_ * 2, size_t(run) * 2 * sizeof(float));
            head_ = (head_ + size_t(run)) % cap;
            count_ -= size_t(run);
            done += run;
        }
        // Underrun: the missing span is heard as silence, so the feeder skips it and
        // the sound stays in step with the clock.
        if (active_ && done < frames)
            written_ += frames - done;
    }
    if (done < frames)
        std::memset(out + size_t(done) * 2, 0, size_t(frames - done) * 2 * sizeof(float));
    ringCv_.notify_all();
}

void AudioOutput::feed()
{
    std::vector<float> chunk(size_t(kChunkFrames) * 2);
    const size_t cap = ring_.size() / 2;
    const size_t target = cap - kChunkFrames;
    // With 2048-frame buffers at 48000 Hz this is 3072 frames, so primed_ is called after the
    // third chunk.
    const size_t prime = std::min(target, size_t(bufferFrames_) + kChunkFrames);
    std::unique_lock lk(ringMtx_);
    for (;;) {
        ringCv_.wait(lk, [&] { return quit_ || (active_ && count_ + kChunkFrames <= target); });
        if (quit_)
            return;
        const uint64_t session = session_;
        const int64_t at = written_;
        // The copy keeps the source alive through the unlocked read, even if end() or begin() lets
        // go of src_.
        auto src = src_;
        // Worked out from the start each time, so rounding does not add up: a from of 1000000 at
        // 48000 Hz is frame 48000, plus the frames written since.
        const int64_t pos = int64_t(std::llround(double(from_) * rate_ / 1e6)) + at;
        // Mixing can take long, and the device callback needs this lock to get its sound.
        lk.unlock();
        src->read(pos, chunk.data(), kChunkFrames);
        lk.lock();
        if (session != session_ || !active_ || at != written_)
            continue; // the session changed or the device skipped ahead meanwhile
        size_t tail = (head_ + count_) % cap;
        for (int done = 0; done < kChunkFrames;) {
            const int run = int(std::min<size_t>(size_t(kChunkFrames - done), cap - tail));
            std::memcpy(ring_.data() + tail * 2, chunk.data() + size_t(done) * 2, size_t(run) * 2 * sizeof(float));
            tail = (tail + size_t(run)) % cap;
            done += run;
        }
        count_ += kChunkFrames;
        written_ += kChunkFrames;
        if (!primedSent_ && count_ >= prime) {
            primedSent_ = true;
            // Called without the lock, so primed_ may itself call start() or end(); the flag set
            // above keeps it to one call per session.
            lk.unlock();
            if (primed_)
                primed_(session);
            lk.lock();
        }
    }
}

} // namespace rdve::playback
