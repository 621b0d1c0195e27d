#include "playback_controller.h"

#include "compositor.h"
#include "source.h"

#include <algorithm>
#include <cmath>

namespace rdve::playback {

namespace {
constexpr int64_t kMaxTickUs = 4000; // presenter wakes at least this often while playing
constexpr int64_t kMinTickUs = 500;
constexpr int64_t kSoundWaitUs = 300000;   // longest wait for the first sound buffers
constexpr int64_t kDurationPollUs = 50000; // how often playback re-reads the length
constexpr int64_t kSoundSettleUs = 300000;  // a started device's latency has settled
constexpr int64_t kSoundDriftUs = 50000;    // + 1 %: drift that ends sound pacing
constexpr int64_t kSoundSnapUs = 150000;    // clock this far from the sound jumps to it
} // namespace

double previewFpsLocked(const Composition& c)
{
    for (const auto& s : c.scenes) {
        if (s->type != SceneType::Main)
            continue;
        for (const auto& m : s->media) {
            if (m->source && m->source->hasVideo() && !m->source->still()) {
                const double f = m->source->facts().fps;
                if (std::isfinite(f) && f >= 10 && f <= 60)
                    return f;
            }
        }
    }
    return 30.0;
}

void previewSizeLocked(const Composition& c, double pixelRatio, int& w, int& h)
{
    w = c.width > 0 ? c.width : 640;
    if (c.height > 0)
        h = c.height;
    else if (c.displayRatio > 0)
        h = std::max(1, int(std::lround(w / double(c.displayRatio))));
    else
        h = 360;
    const double r = std::clamp(pixelRatio, 1.0, 2.0);
    w = std::clamp(int(std::lround(w * r)), 1, 4096);
    h = std::clamp(int(std::lround(h * r)), 1, 4096);
}

std::shared_ptr<Controller> Controller::create(VE_COMPOSITION handle, std::shared_ptr<Composition> comp)
{
    std::shared_ptr<Controller> c(new Controller(handle, std::move(comp)));
    c->worker_ = std::thread([self = c] { self->workerLoop(); });
    c->presenter_ = std::thread([self = c] { self->presenterLoop(); });
    return c;
}

Controller::Controller(VE_COMPOSITION handle, std::shared_ptr<Composition> comp)
    : handle_(handle), comp_(std::move(comp))
{
}

Controller::~Controller()
{
    // shutdown() ran (the threads hold references to this object until they end).
    if (worker_.joinable())
        worker_.detach();
    if (presenter_.joinable())
        presenter_.detach();
}

void Controller::shutdown()
{
    std::unique_ptr<AudioOutput> audio;
    {
        std::lock_guard lk(mtx_);
        if (quit_)
            return;
        quit_ = true;
        state_ = State::Stopped;
        playing_ = false;
        liveGen_ = ++gen_;
        s_.queue.clear();
        audio = std::move(audio_);
    }
    workCv_.notify_all();
    presentCv_.notify_all();
    audio.reset(); // closes the device and joins its feeder
    const auto self = std::this_thread::get_id();
    for (std::thread* t : {&worker_, &presenter_}) {
        if (!t->joinable())
            continue;
        if (t->get_id() == self)
            t->detach(); // called from the finish callback: this thread ends on return
        else
            t->join();
    }
}

// ---- Transport ---------------------------------------------------------------------

void Controller::play(bool fromStart)
{
    std::lock_guard api(apiMtx_);
    if (!comp_->alive)
        return;
    const Timing timing = this->timing();
    const bool hasSound = timing.hasSound;
    int rate = 0, channels = 0; // of the open device, if any
    {
        std::lock_guard lk(mtx_);
        if (quit_ || (state_ == State::Playing && !fromStart))
            return;
        if (audio_) {
            rate = audio_->rate();
            channels = audio_->channels();
        }
    }
    // Open the sound path outside the transport lock (device start-up may take a while).
    if (hasSound && !sound_) {
        std::unique_ptr<AudioOutput> out;
        if (rate == 0 && !audioTried_) {
            audioTried_ = true;
            std::weak_ptr<Controller> weak = weak_from_this();
            out = AudioOutput::open([weak](uint64_t session) {
                if (auto self = weak.lock())
                    self->soundPrimed(session);
            });
            if (out) {
                rate = out->rate();
                channels = out->channels();
            }
        }
        if (rate > 0)
            sound_ = openSound(comp_, rate, channels);
        if (out) {
            std::lock_guard lk(mtx_);
            if (!quit_)
                audio_ = std::move(out);
        }
    }
    std::lock_guard lk(mtx_);
    if (quit_)
        return;
    if (state_ == State::Playing)
        endSessionLocked();
    const int64_t from = fromStart ? 0 : pos_;
    state_ = State::Playing;
    startSessionLocked(from, hasSound && sound_ && audio_, timing);
}

void Controller::pause()
{
    std::lock_guard api(apiMtx_);
    std::lock_guard lk(mtx_);
    if (quit_ || state_ != State::Playing)
        return; // idempotent
    int64_t at = s_.startPos;
    if (s_.started)
        at = std::max(s_.lastClock, clockLocked(monotonicNs()));
    at = std::clamp<int64_t>(at, 0, std::max<int64_t>(s_.duration, s_.startPos));
    endSessionLocked();
    state_ = State::Paused;
    pos_ = at;
    comp_->playbackTime = at;
    requestStillLocked(at); // the exact picture at the paused position
}

void Controller::seek(int64_t t)
{
    std::lock_guard api(apiMtx_);
    const Timing timing = this->timing();
    std::lock_guard lk(mtx_);
    if (quit_)
        return;
    t = std::max<int64_t>(0, t);
    if (state_ == State::Playing) {
        const bool sound = s_.sound;
        endSessionLocked();
        startSessionLocked(t, sound, timing);
        return;
    }
    state_ = State::Paused;
    pos_ = t;
    comp_->playbackTime = t;
    requestStillLocked(t, true);
}

void Controller::stop()
{
    std::lock_guard api(apiMtx_);
    std::lock_guard lk(mtx_);
    if (quit_)
        return;
    if (state_ == State::Playing)
        endSessionLocked();
    state_ = State::Stopped;
    pos_ = 0;
    stillPending_ = false;
    liveGen_ = ++gen_;
    comp_->playbackTime = 0;
}

void Controller::refresh()
{
    std::lock_guard api(apiMtx_);
    std::lock_guard lk(mtx_);
    if (quit_ || state_ == State::Playing)
        return;
    requestStillLocked(stillPending_ ? stillAt_ : pos_, stillPending_ && stillFirstLook_);
}

void Controller::setPixelRatio(double ratio)
{
    std::lock_guard lk(mtx_);
    if (std::isfinite(ratio) && ratio > 0)
        pixelRatio_ = ratio;
}

State Controller::state() const
{
    std::lock_guard lk(mtx_);
    return state_;
}

int64_t Controller::position() const { return comp_->playbackTime.load(std::memory_order_relaxed); }

Stats Controller::stats() const
{
    std::lock_guard lk(mtx_);
    Stats s = stats_;
    s.soundOpened = audio_ != nullptr;
    return s;
}

void Controller::resetStats()
{
    std::lock_guard lk(mtx_);
    const int w = stats_.renderWidth, h = stats_.renderHeight;
    stats_ = Stats{};
    stats_.renderWidth = w;
    stats_.renderHeight = h;
}

// ---- Sessions ----------------------------------------------------------------------

Controller::Timing Controller::timing() const
{
    Timing t;
    std::lock_guard cl(comp_->mtx);
    t.fps = previewFpsLocked(*comp_);
    t.duration = comp_->durationLocked();
    t.hasSound = compositionHasSoundLocked(*comp_);
    return t;
}

void Controller::startSessionLocked(int64_t from, bool withSound, const Timing& timing)
{
    const double fps = timing.fps;
    const int64_t duration = timing.duration;
    s_ = Session{};
    s_.gen = ++gen_;
    liveGen_ = s_.gen;
    playing_ = true;
    s_.startPos = from;
    s_.fps = fps;
    s_.frameDur = int64_t(std::llround(1e6 / fps));
    s_.duration = duration;
    s_.durationNs = monotonicNs();
    s_.requestNs = s_.durationNs;
    s_.lastClock = from;
    s_.sound = withSound && audio_;
    s_.soundClock = s_.sound;
    stats_.soundClock = s_.sound;
    stats_.soundFellBack = false;
    stillPending_ = false;
    pos_ = from;
    comp_->playbackTime = from;
    if (s_.sound)
        audio_->begin(s_.gen, sound_, from);
    workCv_.notify_all();
    presentCv_.notify_all();
}

void Controller::endSessionLocked()
{
    if (audio_)
        audio_->end();
    s_.queue.clear();
    s_.sound = false;
    playing_ = false;
    liveGen_ = ++gen_;
    s_.gen = 0;
}

void Controller::soundPrimed(uint64_t session)
{
    std::lock_guard lk(mtx_);
    if (quit_ || state_ != State::Playing || s_.gen != session)
        return;
    s_.soundPrimed = true;
    maybeStartClockLocked();
}

void Controller::maybeStartClockLocked()
{
    if (state_ != State::Playing || s_.started)
        return;
    // The first frames are ready (and keep the frame rate, or fill the queue): a renderer
    // still warming up (decoders growing their frame pools) renders ahead before the
    // clock runs rather than falling behind it at once.
    if (!s_.renderDone && !s_.pace.ready(s_.queue.size(), kQueueFrames, s_.frameDur))
        return;
    if (s_.sound && !s_.soundPrimed) {
        // The picture is ready; the sound gets a moment to catch up (see presenterLoop).
        if (s_.pictureReadyNs == 0) {
            s_.pictureReadyNs = monotonicNs();
            presentCv_.notify_all();
        }
        return;
    }
    s_.started = true;
    s_.startNs = monotonicNs();
    stats_.startLatencyUs = (s_.startNs - s_.requestNs) / 1000;
    s_.monoBase = s_.startPos;
    s_.monoBaseNs = s_.startNs;
    if (s_.sound)
        audio_->start();
    presentCv_.notify_all();
}

int64_t Controller::clockLocked(int64_t nowNs)
{
    const int64_t mono = s_.monoBase + (nowNs - s_.monoBaseNs) / 1000;
    if (!s_.soundClock)
        return mono;
    const int64_t heard = audio_ ? audio_->position() : 0;
    const int64_t wall = (nowNs - s_.startNs) / 1000;
    // The device's clock runs at its own rate and a device keeps some latency of its
    // own; once it has settled, its offset from real time is the reference. A device
    // that never starts, stalls, or drifts away from real time by more than any real
    // sound card would (lost device, a driver without a real clock) stops pacing:
    // the monotonic clock carries on from where the sound was.
    bool lost = !audio_ || (wall >= kSoundSettleUs / 2 && heard == 0);
    if (!lost && !s_.soundRef && wall >= kSoundSettleUs) {
        s_.soundRef = true;
        s_.soundRefOffset = heard - wall;
        s_.soundRefWall = wall;
    }
    if (!lost && s_.soundRef) {
        const int64_t drift = (heard - wall) - s_.soundRefOffset;
        lost = std::llabs(drift) > (wall - s_.soundRefWall) / 100 + kSoundDriftUs;
    }
    if (lost) {
        s_.soundClock = false;
        stats_.soundFellBack = true;
        s_.monoBase = std::max({s_.lastClock, s_.smoothClock, s_.startPos + heard});
        s_.monoBaseNs = nowNs;
        return s_.monoBase;
    }
    // Devices hand over sound in bursts (one buffer per callback, later when the
    // system is busy), so the heard position advances unevenly. The clock follows it
    // at real-time speed, corrected by at most 10 % per step (a big gap snaps), so
    // that a burst never makes two frames due at once.
    const int64_t raw = s_.startPos + heard;
    s_.rawSound = raw;
    if (s_.smoothNs == 0) {
        s_.smoothNs = nowNs;
        s_.smoothClock = raw;
        return raw;
    }
    const int64_t dt = (nowNs - s_.smoothNs) / 1000;
    if (dt <= 0)
        return s_.smoothClock;
    const int64_t predicted = s_.smoothClock + dt;
    const int64_t err = raw - predicted;
    const int64_t clock = std::llabs(err) > kSoundSnapUs ? raw : predicted + std::clamp(err, -dt / 10, dt / 10);
    s_.smoothClock = std::max(s_.smoothClock, clock);
    s_.smoothNs = nowNs;
    return s_.smoothClock;
}

void Controller::updateDurationLocked(int64_t duration)
{
    // Edits may change the length while playing; a composition cut shorter than the
    // position ends playback without the finished callback.
    const int64_t at = s_.started ? std::max(s_.lastClock, clockLocked(monotonicNs())) : s_.startPos;
    if (duration < s_.duration && duration <= at)
        s_.cutShort = true;
    s_.duration = duration;
}

int64_t Controller::frameTime(const Session& s, int64_t index)
{
    return FrameGrid{s.startPos, s.fps}.time(index);
}

void Controller::requestStillLocked(int64_t at, bool firstLook)
{
    stillPending_ = true;
    stillAt_ = at;
    stillFirstLook_ = firstLook;
    stillReqNs_ = monotonicNs();
    workCv_.notify_all();
}

// ---- Rendering ------------------------------------------------------------------------

std::shared_ptr<hooks::Frame> Controller::render(int64_t t, int64_t* duration,
                                                 const std::function<void(std::shared_ptr<hooks::Frame>)>& firstLook)
{
    RenderPlan plan;
    int w = 0, h = 0;
    double ratio;
    {
        std::lock_guard lk(mtx_);
        ratio = pixelRatio_;
    }
    {
        std::lock_guard cl(comp_->mtx);
        if (!comp_->alive)
            return nullptr;
        previewSizeLocked(*comp_, ratio, w, h);
        if (duration)
            *duration = comp_->durationLocked();
        buildPlan(*comp_, t, plan);
    }
    const auto frame = [&] {
        auto f = std::make_shared<hooks::Frame>();
        f->width = w;
        f->height = h;
        f->time = t;
        f->bgra.resize(size_t(w) * size_t(h) * 4);
        return f;
    };
    auto f = frame();
    if (firstLook) {
        auto look = frame();
        look->exact = false;
        FirstLook first{Canvas{look->bgra.data(), w, h, w * 4}, [&] { firstLook(std::move(look)); }};
        if (renderPlan(plan, Canvas{f->bgra.data(), w, h, w * 4}, 0, &first) < 0)
            return nullptr;
    } else if (renderPlan(plan, Canvas{f->bgra.data(), w, h, w * 4}, 0) < 0) {
        return nullptr;
    }
    return f;
}

bool Controller::showStill(const std::shared_ptr<hooks::Frame>& frame)
{
    {
        // The size is known before the picture can be seen, so whoever sees it reads the
        // statistics of this render, not the previous one.
        std::lock_guard lk(mtx_);
        stats_.renderWidth = frame->width;
        stats_.renderHeight = frame->height;
    }
    {
        std::lock_guard pl(publishMtx_);
        if (playing_)
            return false;
        hooks::publishFrame(handle_, frame);
    }
    std::lock_guard lk(mtx_);
    if (!frame->exact) {
        ++stats_.firstLooks;
        return true;
    }
    ++stats_.stills;
    if (!stillPending_) {
        stats_.lastStillLatencyUs = (monotonicNs() - stillReqNs_) / 1000;
        stats_.maxStillLatencyUs = std::max(stats_.maxStillLatencyUs, stats_.lastStillLatencyUs);
    }
    return true;
}

void Controller::workerLoop()
{
    std::unique_lock lk(mtx_);
    for (;;) {
        workCv_.wait(lk, [&] {
            return quit_ || stillPending_
                   || (state_ == State::Playing && !s_.renderDone && s_.queue.size() < kQueueFrames);
        });
        if (quit_)
            return;
        if (stillPending_) {
            stillPending_ = false;
            if (state_ == State::Playing)
                continue;
            const int64_t at = stillAt_;
            const bool firstLook = stillFirstLook_;
            lk.unlock();
            const int64_t t0 = monotonicNs();
            // Where a seek's exact picture takes long to decode (far past a key frame), a
            // first look at the key frame meanwhile.
            const auto show = [this](std::shared_ptr<hooks::Frame> look) { showStill(look); };
            auto frame = firstLook ? render(at, nullptr, show) : render(at, nullptr);
            const int64_t t1 = monotonicNs();
            if (frame)
                showStill(frame);
            lk.lock();
            stats_.renderNs += t1 - t0;
            continue;
        }
        // The next frame of the playing session.
        const uint64_t gen = s_.gen;
        int64_t index = s_.nextIndex;
        int64_t t = frameTime(s_, index);
        if (s_.started) {
            // Skip frames that would be shown late (see RenderPace). A renderer that
            // cannot keep up (a loaded machine) then drops every so many frames and shows
            // the others on time, rather than showing each one late behind the sound.
            const int64_t clock = std::max(s_.lastClock, clockLocked(monotonicNs()));
            // (Frames past the end are not frames dropped: a clock held up past the end
            // by a busy machine ends the session instead.)
            const int64_t end = int64_t(std::ceil(double(s_.duration - s_.startPos) * s_.fps / 1e6));
            const int64_t ahead = std::min(end, s_.pace.pick(FrameGrid{s_.startPos, s_.fps}, index, clock));
            if (ahead > index) {
                stats_.framesDropped += uint64_t(ahead - index);
                stats_.framesSkipped += uint64_t(ahead - index);
                index = ahead;
                t = frameTime(s_, index);
            }
        }
        if (t >= s_.duration) {
            s_.renderDone = true;
            maybeStartClockLocked();
            continue;
        }
        s_.nextIndex = index + 1;
        const bool timed = index > 0; // (the first frame's render holds the seek)
        lk.unlock();
        int64_t duration = -1;
        const int64_t t0 = monotonicNs();
        auto frame = render(t, &duration);
        const int64_t t1 = monotonicNs();
        lk.lock();
        stats_.renderNs += t1 - t0;
        if (quit_ || state_ != State::Playing || s_.gen != gen)
            continue; // the session ended meanwhile
        if (timed)
            s_.pace.record((t1 - t0) / 1000);
        if (duration >= 0)
            updateDurationLocked(duration);
        if (!frame) {
            s_.renderDone = true; // the composition is gone
            maybeStartClockLocked();
            continue;
        }
        stats_.renderWidth = frame->width;
        stats_.renderHeight = frame->height;
        ++stats_.framesRendered;
        s_.queue.push_back(std::move(frame));
        maybeStartClockLocked();
        presentCv_.notify_all();
    }
}

void Controller::presenterLoop()
{
    std::unique_lock lk(mtx_);
    for (;;) {
        presentCv_.wait(lk, [&] {
            return quit_ || (state_ == State::Playing && (s_.started || s_.pictureReadyNs != 0));
        });
        if (quit_)
            return;
        if (!s_.started) {
            // The picture waits for the sound only briefly: a sound path that cannot
            // deliver never holds the picture back.
            if (monotonicNs() - s_.pictureReadyNs >= kSoundWaitUs * 1000) {
                s_.soundPrimed = true;
                maybeStartClockLocked();
            } else {
                presentCv_.wait_for(lk, std::chrono::milliseconds(10));
            }
            continue;
        }
        const uint64_t gen = s_.gen;
        int64_t now = monotonicNs();
        if (now - s_.durationNs >= kDurationPollUs * 1000) {
            lk.unlock();
            int64_t duration;
            {
                std::lock_guard cl(comp_->mtx);
                duration = comp_->durationLocked();
            }
            lk.lock();
            if (quit_ || s_.gen != gen)
                continue;
            now = monotonicNs();
            s_.durationNs = now;
            updateDurationLocked(duration);
        }
        const int64_t clock = std::max(s_.lastClock, clockLocked(now));
        s_.lastClock = clock;
        comp_->playbackTime = std::min(clock, std::max(s_.duration, s_.startPos));

        // The newest due frame; older due ones are dropped.
        std::shared_ptr<hooks::Frame> show;
        while (!s_.queue.empty() && s_.queue.front()->time <= clock) {
            if (show)
                ++stats_.framesDropped;
            show = std::move(s_.queue.front());
            s_.queue.pop_front();
        }
        if (show) {
            workCv_.notify_all();
            // With sound pacing, the gap is measured against the sound as heard.
            const int64_t gap = std::llabs((s_.soundClock ? s_.rawSound : clock) - show->time);
            lk.unlock();
            bool shown = false;
            {
                std::lock_guard pl(publishMtx_);
                if (liveGen_ == gen) {
                    hooks::publishFrame(handle_, show);
                    shown = true;
                }
            }
            lk.lock();
            if (shown) {
                ++stats_.framesShown;
                ++stats_.gapCount;
                stats_.gapSumUs += double(gap);
                stats_.gapMaxUs = std::max(stats_.gapMaxUs, gap);
                stats_.gapsOverFrame += gap > s_.frameDur;
                const int64_t index = std::llround(double(show->time - s_.startPos) * s_.fps / 1e6);
                const int64_t run = index - s_.lastShownIndex - 1;
                if (run > 0) {
                    ++stats_.dropRuns[std::min<int64_t>(run, 4) - 1];
                    stats_.dropRunMax = std::max(stats_.dropRunMax, uint64_t(run));
                    if (show->time - s_.startPos < 1000000)
                        stats_.dropRunMaxStart = std::max(stats_.dropRunMaxStart, uint64_t(run));
                }
                s_.lastShownIndex = std::max(s_.lastShownIndex, index);
            }
            if (quit_ || s_.gen != gen)
                continue;
        }

        // Natural end: the clock passed the end, and the session ran at least one
        // frame (so that play at the very end followed by pause fires nothing).
        if (clock >= s_.duration && (s_.cutShort || now - s_.startNs >= s_.frameDur * 1000)) {
            const bool natural = !s_.cutShort;
            const int64_t end = natural ? std::max(s_.duration, s_.startPos) : s_.duration;
            endSessionLocked();
            state_ = State::Paused;
            pos_ = end;
            comp_->playbackTime = end;
            if (!natural)
                continue;
            lk.unlock();
            fireFinished();
            lk.lock();
            continue;
        }

        int64_t waitUs = kMaxTickUs;
        if (!s_.queue.empty())
            waitUs = std::clamp(s_.queue.front()->time - clock, kMinTickUs, kMaxTickUs);
        presentCv_.wait_for(lk, std::chrono::microseconds(waitUs));
    }
}

void Controller::fireFinished()
{
    VE_PLAY_FINISH_CB cb = nullptr;
    void* ctx = nullptr;
    {
        std::lock_guard cl(comp_->mtx);
        if (comp_->alive) {
            cb = comp_->finishCb;
            ctx = comp_->finishCtx;
        }
    }
    if (cb)
        cb(ctx);
}

} // namespace rdve::playback
