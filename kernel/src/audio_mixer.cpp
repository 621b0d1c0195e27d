/*
 * Mixes a composition's sound block by block. For each block the audible clips and tracks are
 * copied out of the composition under its lock, then decoded, run through their effect graphs and
 * summed without it, and a peak limiter goes over the sum. A voice kept under each item's handle
 * holds its decoder, effect graph and place between blocks, so consecutive blocks continue it,
 * while a jump or a changed setting starts it afresh. The voices and the limiter's gain are
 * changed without a lock, so calls on one mixer must not overlap.
 */
#include "audio_mixer.h"

#include "audio_decoder.h"
#include "audio_effects.h"
#include "source.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace rdve {

namespace {

// One voice's settings, in samples at the mix rate.
struct Spec {
    VE_HANDLE key = nullptr;
    std::string path;
    // Both spans are half open: the sample at `end` or `out` is no longer played.
    int64_t start = 0, end = 0; // audible span on the timeline
    int64_t in = 0, out = 0;    // source span played (out > in)
    double speed = 1.0;
    bool repeat = false;
    float gain = 1.f;
    int64_t fadeIn = 0, fadeOut = 0;
    int effect = 0, ns = 0;

    // Changes that need the voice started afresh (gain and fades do not).
    bool sameStream(const Spec& o) const
    {
        // `end` is left out too: mix() cuts every block to it anew, so moving a voice's end does
        // not interrupt it.
        return path == o.path && start == o.start && in == o.in && out == o.out && speed == o.speed &&
               repeat == o.repeat && effect == o.effect && ns == o.ns;
    }
};

// Serves as `out` when the source's length is not known, so comparisons need no special case; a
// quarter of the range leaves room for adding lengths to positions.
constexpr int64_t kUnknownLength = INT64_MAX / 4;
constexpr int kFeed = 2048; // source samples fed to an effect graph at a time

} // namespace

struct AudioMixer::Voice {
    Spec spec;
    std::unique_ptr<AudioDecoder> dec;
    bool openFailed = false;
    std::unique_ptr<AudioChain> chain;
    std::vector<float> fifo; // graph output not used yet
    // The used part is erased only once it passes 65536 floats, which spares moving the rest in
    // every block.
    size_t fifoHead = 0;     // floats already used
    // INT64_MIN stands for "nowhere": it matches no block's start, so the next audible block
    // starts the voice afresh.
    int64_t next = INT64_MIN; // timeline position the voice continues at
    int64_t srcPos = 0;       // next source sample fed to the graph
    std::vector<float> feed;
    bool seen = false;
};

struct AudioMixer::State {
    std::unordered_map<VE_HANDLE, std::unique_ptr<Voice>> voices;
    std::vector<Spec> specs;
    std::vector<float> tmp;
    int64_t next = INT64_MIN; // position following the last block (limiter continuity)
    float gain = 1.f;         // limiter gain
};

// The clamps repeat the limits of create(), so a mixer constructed directly still has a rate and
// channel count that AudioDecoder accepts.
AudioMixer::AudioMixer(std::shared_ptr<Composition> comp, int rate, int channels)
    : comp_(std::move(comp)), rate_(std::clamp(rate, 8000, 384000)), channels_(std::clamp(channels, 1, 8)),
      s_(std::make_unique<State>())
{
}

std::unique_ptr<AudioMixer> AudioMixer::create(VE_COMPOSITION c, int rate, int channels)
{
    auto comp = Registry::instance().get<Composition>(c);
    if (!comp || rate < 8000 || rate > 384000 || channels < 1 || channels > 8)
        return nullptr;
    return std::make_unique<AudioMixer>(std::move(comp), rate, channels);
}

AudioMixer::~AudioMixer() = default;

// Makes the next mix() start as after a jump. Decoders stay open; the effect graphs are replaced
// when their voice next sounds.
void AudioMixer::reset()
{
    for (auto& [k, v] : s_->voices)
        v->next = INT64_MIN;
    s_->next = INT64_MIN;
    s_->gain = 1.f;
}

namespace {

// Rounds to the nearest sample. Starts and ends are converted from absolute times, not from
// lengths, so two clips that meet at one time meet at one sample.
int64_t toSamples(int64_t us, int rate) { return int64_t(std::llround(double(us) * rate / 1e6)); }

// Reads the live composition, so the caller must hold its mutex. Items with an empty audible or
// source span are dropped here, and the code after it relies on end > start and out > in.
void collect(const Composition& c, int rate, std::vector<Spec>& specs)
{
    specs.clear();
    for (const auto& s : c.scenes) {
        if (s->type != SceneType::Main && s->type != SceneType::Pip)
            continue;
        for (const auto& m : s->media) {
            if (!m->source || !m->source->hasAudio())
                continue;
            const MediaParams& p = m->p;
            // Clip times count from the scene's start, and the scene's end cuts them off: in a
            // scene from 2 s to 5 s, a clip from 1 s to 4 s sounds from 3 s to 5 s.
            const int64_t tlS = p.hasTimeline ? std::max<int64_t>(0, p.tlStart) : 0;
            const int64_t tlE = p.hasTimeline ? p.tlEnd : s->end - s->start;
            Spec v;
            v.key = m->handle;
            v.path = m->path;
            v.start = toSamples(s->start + tlS, rate);
            v.end = toSamples(std::min(s->start + tlE, s->end), rate);
            const int64_t len = m->source->soundDuration();
            const int64_t in = p.hasCut ? std::max<int64_t>(0, p.cutIn) : 0;
            int64_t out = p.hasCut && p.cutOut > p.cutIn ? p.cutOut : len;
            if (len > 0)
                out = std::min(out, len);
            v.in = toSamples(in, rate);
            // A cut that begins at or after the known end gives an empty span, dropped below; only
            // an unknown length leaves the end open.
            v.out = out > in ? toSamples(out, rate) : (len > 0 ? v.in : kUnknownLength);
            v.speed = p.speed;
            v.repeat = p.repeat;
            v.gain = p.factor;
            v.fadeIn = toSamples(p.fadeIn, rate);
            v.fadeOut = toSamples(p.fadeOut, rate);
            v.effect = p.audioEffect;
            v.ns = p.nsLevel;
            if (v.end > v.start && v.out > v.in)
                specs.push_back(std::move(v));
        }
    }
    // Tracks carry composition times, with no scene to add. `repeat` stays false, so a track
    // shorter than its span ends in silence.
    for (const auto& a : c.audio) {
        Spec v;
        v.key = a->handle;
        v.path = a->path;
        v.start = toSamples(a->tlStart, rate);
        v.end = toSamples(a->tlEnd, rate);
        int64_t out = a->cutOut > a->cutIn ? a->cutOut : a->sourceDuration;
        if (a->sourceDuration > 0)
            out = std::min(out, a->sourceDuration);
        v.in = toSamples(a->cutIn, rate);
        v.out = out > a->cutIn ? toSamples(out, rate) : (a->sourceDuration > 0 ? v.in : kUnknownLength);
        v.speed = a->speed;
        v.gain = float(a->volume);
        v.fadeIn = toSamples(a->fadeIn, rate);
        v.fadeOut = toSamples(a->fadeOut, rate);
        v.effect = a->effect;
        v.ns = a->nsLevel;
        if (v.end > v.start && v.out > v.in)
            specs.push_back(std::move(v));
    }
}

// Source sample of timeline offset d (samples from the voice's start), looping when repeating.
int64_t sourceAt(const Spec& s, int64_t d)
{
    // With in 100, out 400 and speed 1.5, offset 250 gives 100 + 375 = 475; when repeating, that
    // wraps to 100 + 375 % 300 = 175.
    int64_t p = s.in + (s.speed == 1.0 ? d : int64_t(std::floor(double(d) * s.speed)));
    if (s.repeat && p >= s.out && s.out > s.in)
        p = s.in + (p - s.in) % (s.out - s.in);
    return p;
}

} // namespace

// Renders [pos, pos + n) into out, overwriting it. In strict mode a file that cannot be opened or
// ends too early stops the call with RDVE_E_IO and its path in failedPath_, leaving out partly
// mixed; otherwise such sound is silent.
int AudioMixer::mix(int64_t pos, int n, float* out)
{
    const int ch = channels_;
    if (n <= 0)
        return RDVE_OK;
    // Voices are added onto this silence, and it is also what the caller gets when the composition
    // is no longer alive.
    std::memset(out, 0, sizeof(float) * size_t(n) * size_t(ch));
    State& st = *s_;
    {
        std::lock_guard lk(comp_->mtx);
        if (!comp_->alive)
            return RDVE_E_HANDLE;
        collect(*comp_, rate_, st.specs);
    }
    for (auto& [k, v] : st.voices)
        v->seen = false;

    const int64_t end = pos + n;
    for (const Spec& sp : st.specs) {
        auto& slot = st.voices[sp.key];
        if (!slot)
            slot = std::make_unique<Voice>();
        Voice& v = *slot;
        v.seen = true;
        // A new voice has an empty spec and passes through here as well. The decoder survives
        // unless the path changed, as cuts, speed and effects need only a new graph and position.
        if (!v.spec.sameStream(sp)) {
            if (v.spec.path != sp.path) {
                v.dec.reset();
                v.openFailed = false;
            }
            v.chain.reset();
            v.next = INT64_MIN;
        }
        v.spec = sp;
        const int64_t a = std::max(pos, sp.start), b = std::min(end, sp.end);
        // A muted voice does not advance `next`, so it restarts at the right source position once
        // its gain is raised.
        if (b <= a || sp.gain <= 0.f)
            continue;
        // openFailed keeps a bad file from being tried again in every block; it is cleared by a
        // new path or when the voice is dropped.
        if (!v.dec && !v.openFailed) {
            v.dec = AudioDecoder::open(sp.path, rate_, ch);
            v.openFailed = !v.dec;
        }
        if (!v.dec) {
            if (strict_) {
                failedPath_ = sp.path;
                return RDVE_E_IO;
            }
            continue;
        }
        const int m = int(b - a);
        st.tmp.assign(size_t(m) * ch, 0.f);
        float* t = st.tmp.data();

        if (v.next != a) { // start afresh at a
            v.chain.reset();
            v.fifo.clear();
            v.fifoHead = 0;
            v.srcPos = sourceAt(sp, a - sp.start);
            const AudioChain::Recipe recipe = AudioChain::describe(sp.effect, sp.ns, sp.speed, rate_);
            if (!recipe.graph.empty())
                v.chain = AudioChain::create(recipe, rate_, ch);
            if (v.chain) { // the sound before the voice's start, where the file has it, leads in
                const int64_t wanted = v.chain->prerollWanted();
                // Real sound ahead of the position is preferred, even from before the clip's cut.
                // With 960 samples wanted at source position 300, 300 come from the file and 660
                // are mirrored.
                const int64_t pre = std::clamp<int64_t>(v.srcPos, 0, wanted);
                v.srcPos -= pre;
                // Before the file's start, its first samples mirrored: a lead of
                // silence started a stretched clip late, by an amount that differed
                // with the mixing rate (the preview's sound 10-14 ms off the file's).
                const int64_t mirrored = std::min<int64_t>(wanted - pre, 1 << 16);
                if (mirrored > 0 && v.srcPos == 0) {
                    v.feed.resize(size_t(mirrored + 1) * ch);
                    v.dec->read(0, int(mirrored + 1), v.feed.data());
                    std::vector<float> back(size_t(mirrored) * ch);
                    // For three mirrored samples this feeds file samples 3, 2, 1; sample 0 follows
                    // from the normal feed, so it is not doubled. That is why one more than
                    // `mirrored` is read.
                    for (int64_t i = 0; i < mirrored; ++i)
                        std::memcpy(back.data() + size_t(i) * ch, v.feed.data() + size_t(mirrored - i) * ch,
                                    sizeof(float) * size_t(ch));
                    v.chain->push(back.data(), int(mirrored));
                    // Has to come before the first pull(), which fills whatever lead is still open
                    // with silence.
                    v.chain->prerollGiven(pre + mirrored);
                } else {
                    v.chain->prerollGiven(pre);
                }
            }
        }
        if (!v.chain) {
            // Straight from the decoder, sample for sample.
            int64_t k = 0;
            while (k < m) {
                // A repeating voice may wrap within a block: with source span 0 to 1000, offset
                // 900 and 512 samples to fill, it reads 100 samples at 900, then 412 at 0.
                int64_t s = sourceAt(sp, a - sp.start + k);
                if (s >= sp.out || s < 0)
                    break;
                const int64_t len = std::min<int64_t>(m - k, sp.out - s);
                v.dec->read(s, int(len), t + k * ch);
                if (strict_ && v.dec->missing(s + len)) {
                    failedPath_ = sp.path;
                    return RDVE_E_IO;
                }
                k += len;
                if (!sp.repeat)
                    break;
            }
        } else {
            size_t need = size_t(m) * ch;
            // One feed may yield no output, as the graph holds samples back, so this runs until
            // the block is covered or the graph has ended. Surplus output waits in the fifo for
            // the next block.
            while (v.fifo.size() - v.fifoHead < need && !v.chain->ended()) {
                if (v.srcPos >= sp.out) {
                    // Looping jumps back without finishing the graph, so echoes and stretch
                    // windows carry across the joint.
                    if (sp.repeat)
                        v.srcPos = sp.in;
                    else
                        v.chain->finish();
                }
                if (!v.chain->ended() && v.srcPos < sp.out) {
                    const int len = int(std::min<int64_t>(kFeed, sp.out - v.srcPos));
                    v.feed.resize(size_t(len) * ch);
                    v.dec->read(v.srcPos, len, v.feed.data());
                    if (strict_ && v.dec->missing(v.srcPos + len)) {
                        failedPath_ = sp.path;
                        return RDVE_E_IO;
                    }
                    // After a failed push the input is treated as ended, so that the graph can run
                    // out and the loop can stop.
                    if (!v.chain->push(v.feed.data(), len))
                        v.chain->finish();
                    v.srcPos += len;
                }
                v.chain->pull(v.fifo);
            }
            // Less than `need` is left only when the graph has ended; the rest of tmp is already
            // zero.
            const size_t got = std::min(need, v.fifo.size() - v.fifoHead);
            std::memcpy(t, v.fifo.data() + v.fifoHead, got * sizeof(float));
            v.fifoHead += got;
            if (v.fifoHead > 65536) {
                v.fifo.erase(v.fifo.begin(), v.fifo.begin() + v.fifoHead);
                v.fifoHead = 0;
            }
        }
        v.next = b;

        // Volume and fades, summed into the block.
        float* o = out + (a - pos) * ch;
        const double fi = double(sp.fadeIn), fo = double(sp.fadeOut);
        // Fades are linear and follow the timeline position, so block borders and jumps do not
        // alter them: 25 samples into a fade-in of 100 the factor is 0.25. Where both fades
        // overlap, their factors multiply.
        for (int i = 0; i < m; ++i) {
            const int64_t p = a + i;
            float g = sp.gain;
            if (sp.fadeIn > 0 && p - sp.start < sp.fadeIn)
                g *= float(double(p - sp.start) / fi);
            if (sp.fadeOut > 0 && sp.end - p < sp.fadeOut)
                g *= float(double(sp.end - p) / fo);
            const float* src = t + size_t(i) * ch;
            float* dst = o + size_t(i) * ch;
            if (g == 1.f)
                for (int c = 0; c < ch; ++c)
                    dst[c] += src[c];
            else
                for (int c = 0; c < ch; ++c)
                    dst[c] += src[c] * g;
        }
    }
    // Voices whose clip or track is gone, or ended a while ago (their files are closed;
    // a later jump back opens them again).
    for (auto it = st.voices.begin(); it != st.voices.end();)
        it = it->second->seen && it->second->spec.end + rate_ > pos ? std::next(it) : st.voices.erase(it);

    // Peak limiter: windows of 32 samples; instant attack, ~150 ms release.
    if (st.next != pos)
        st.gain = 1.f;
    st.next = end;
    constexpr int kWin = 32;
    // The share of the way back to 1 regained per window: at 48000 Hz, 1 - exp(-32 / 7200), about
    // 0.0044.
    const float release = float(1.0 - std::exp(-double(kWin) / (0.15 * rate_)));
    for (int w = 0; w < n; w += kWin) {
        const int len = std::min(kWin, n - w);
        float* p = out + size_t(w) * ch;
        // One peak over all channels gives them one common gain, which keeps the balance between
        // them.
        float peak = 0.f;
        for (int i = 0; i < len * ch; ++i)
            peak = std::max(peak, std::fabs(p[i]));
        const float target = peak > kCeiling ? kCeiling / peak : 1.f;
        const float from = st.gain;
        // The minimum lets the gain fall at once but rise only by the release share: from 0.5 it
        // gets to about 0.502 in one window at 48000 Hz.
        float to = std::min(target, from + (1.f - from) * release);
        // The release only creeps towards 1; snapping to it lets the test below leave quiet
        // windows untouched.
        if (to > 0.9999f && target >= 1.f)
            to = 1.f;
        st.gain = to;
        if (from == 1.f && to == 1.f)
            continue;
        for (int i = 0; i < len; ++i) {
            // The ramp reaches `to` on the window's last sample, where the next window takes over
            // without a step.
            const float g = from + (to - from) * float(i + 1) / float(len);
            for (int c = 0; c < ch; ++c) {
                float& x = p[size_t(i) * ch + c];
                // Early in a falling ramp the gain is still above the target: going from 1 to 0.5
                // over 32 samples, the first gets 0.984. The clamp holds such peaks to the
                // ceiling.
                x = std::clamp(x * g, -kCeiling, kCeiling);
            }
        }
    }
    return RDVE_OK;
}

} // namespace rdve
