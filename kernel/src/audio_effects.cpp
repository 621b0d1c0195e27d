#include "audio_effects.h"
#include "filter_chain.h"

#include "ffmpeg.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace rdve {

namespace {

std::string num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// Tempo change by factor x, pitch kept (atempo takes 0.5 ... 100 per stage).
std::string tempo(double x)
{
    std::string s;
    while (x < 0.5) {
        s += "atempo=0.5,";
        x /= 0.5;
    }
    if (std::fabs(x - 1.0) > 1e-9)
        s += "atempo=" + num(x) + ",";
    return s;
}

// Pitch moved by `semitones` with the length kept, then the speed applied.
std::string pitchAndTempo(double semitones, double speed, int rate)
{
    const int shifted = int(std::lround(rate * std::pow(2.0, semitones / 12.0)));
    const double k = double(shifted) / rate;
    return "asetrate=" + std::to_string(shifted) + ",aresample=" + std::to_string(rate) + "," + tempo(speed / k);
}

// Noise-reduction strengths of levels 1-4 in dB.
constexpr int kNoiseDb[5] = {0, 6, 12, 18, 24};

// Silence fed after a voice's end so that every stage gives out the last of it (the
// longest window of any stage is well under this).
constexpr double kTailSeconds = 0.2;

// The robot voice's pulses a second.
constexpr double kRobotPulseHz = 375;

// The denoiser takes away its full strength only from noise well below the floor it is
// given, and takes floors up to -20 dB only: it hears the sound this much quieter (and
// the sound is brought back after it), so that noise as loud as -10 dBFS has a floor.
constexpr double kDenoiseHeadroom = 0.1;
// The floor given to it: this far above the steady noise's level.
constexpr double kFloorAboveNoiseDb = 10;
// The steady noise's level: the quietest block of about 20 ms within the last 1.5 s.
constexpr double kNoiseBlockSeconds = 0.02, kNoiseMemorySeconds = 1.5;

// Delay of the denoiser's analysis window (half of its 50 ms window).
int64_t denoiseDelay(int rate) { return int64_t(rate) * 50 / 1000 / 2; }

// The K-weighting of loudness meters for any sample rate: a shelf of about +4 dB above
// 1.5 kHz (the head's effect), then a high-pass at about 38 Hz.
void kWeighting(int rate, double b[2][3], double a[2][2])
{
    const double pi = 3.14159265358979323846;
    double K = std::tan(pi * 1681.974450955533 / rate);
    const double Q1 = 0.7071752369554196;
    const double Vh = std::pow(10.0, 3.999843853973347 / 20), Vb = std::pow(Vh, 0.4996667741545416);
    double a0 = 1 + K / Q1 + K * K;
    b[0][0] = (Vh + Vb * K / Q1 + K * K) / a0;
    b[0][1] = 2 * (K * K - Vh) / a0;
    b[0][2] = (Vh - Vb * K / Q1 + K * K) / a0;
    a[0][0] = 2 * (K * K - 1) / a0;
    a[0][1] = (1 - K / Q1 + K * K) / a0;
    K = std::tan(pi * 38.13547087602444 / rate);
    const double Q2 = 0.5003270373238773;
    a0 = 1 + K / Q2 + K * K;
    b[1][0] = 1;
    b[1][1] = -2;
    b[1][2] = 1;
    a[1][0] = 2 * (K * K - 1) / a0;
    a[1][1] = (1 - K / Q2 + K * K) / a0;
}

// Below this K-weighted power (about -80 dB) the input counts as silence.
constexpr double kSilence = 1e-8;
// The keeper's gain stays within -6 and +18 dB.
constexpr double kLeastGain = 0.5, kMostGain = 8;

} // namespace

double LoudnessKeeper::Weighting::power(const float* frame, int channels)
{
    double sum = 0;
    for (int c = 0; c < channels; ++c) {
        double v = frame[c];
        double* zc = z.data() + size_t(c) * 4;
        for (int k = 0; k < 2; ++k) { // transposed direct form II
            double* zk = zc + 2 * k;
            const double y = b[k][0] * v + zk[0];
            zk[0] = b[k][1] * v - a[k][0] * y + zk[1];
            zk[1] = b[k][2] * v - a[k][1] * y;
            v = y;
        }
        sum += v * v;
    }
    return sum / channels;
}

LoudnessKeeper::LoudnessKeeper(int rate, int channels, double speed)
    : channels_(std::max(1, channels)), speed_(speed > 0 ? speed : 1)
{
    for (Weighting* w : {&inW_, &outW_}) {
        kWeighting(rate, w->b, w->a);
        w->z.assign(size_t(channels_) * 4, 0.0);
    }
    follow_ = 1 - std::exp(-1.0 / (0.4 * rate));  // loudness over about 0.4 s
    settle_ = 1 - std::exp(-1.0 / (0.05 * rate)); // the gain glides over about 50 ms
}

void LoudnessKeeper::feed(const float* in, int n)
{
    for (int i = 0; i < n; ++i)
        inPowers_.push_back(float(inW_.power(in + size_t(i) * channels_, channels_)));
}

void LoudnessKeeper::apply(float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        // The input this output sample stands for (none left: the graph's tail, silence).
        due_ += speed_;
        for (; due_ >= 1; due_ -= 1) {
            const double p = inHead_ < inPowers_.size() ? inPowers_[inHead_++] : 0.0;
            inPower_ += (p - inPower_) * follow_;
        }
        float* frame = out + size_t(i) * channels_;
        outPower_ += (outW_.power(frame, channels_) - outPower_) * follow_;
        if (inPower_ > kSilence && outPower_ > 0) {
            const double target = std::clamp(std::sqrt(inPower_ / outPower_), kLeastGain, kMostGain);
            gain_ = gainSet_ ? gain_ + (target - gain_) * settle_ : target;
            gainSet_ = true;
        }
        for (int c = 0; c < channels_; ++c)
            frame[c] = float(frame[c] * gain_);
    }
    if (inHead_ > 65536) {
        inPowers_.erase(inPowers_.begin(), inPowers_.begin() + std::ptrdiff_t(inHead_));
        inHead_ = 0;
    }
}

AudioChain::Recipe AudioChain::describe(int effect, int nsLevel, double speed, int rate)
{
    std::string s;
    if (nsLevel >= 1 && nsLevel <= 4) // the floor follows the noise (AudioChain::push)
        s += "volume=" + num(kDenoiseHeadroom) + ":precision=float,afftdn=nr=" + std::to_string(kNoiseDb[nsLevel]) +
             ":nf=-80,volume=" + num(1 / kDenoiseHeadroom) + ":precision=float,";
    double semis = 0;
    switch (effect) {
    case 1: semis = -4; break;
    case 2: semis = 4; break;
    case 3: semis = -8; break;
    case 4: semis = 8; break;
    default: break;
    }
    s += semis != 0 ? pitchAndTempo(semis, speed, rate) : tempo(speed);
    switch (effect) {
    case 3: s += "aecho=1:1:40|70:0.3|0.2,"; break;                                       // monster's room
    case 5: s += "aecho=0.85:0.85:23|41|67|97|131:0.4|0.35|0.3|0.25|0.2,"; break;       // reverb
    case 6: s += "aecho=0.9:0.9:250:0.2,"; break;                                       // echo, weak
    case 7: s += "aecho=0.9:0.9:300|600:0.3|0.12,"; break;                              // echo, normal
    case 8: s += "aecho=0.9:0.9:350|700|1050:0.4|0.22|0.1,"; break;                     // echo, medium
    case 9: s += "aecho=0.85:0.9:400|800|1200|1600:0.5|0.35|0.22|0.12,"; break;         // echo, strong
    case 10: s += "aecho=0.9:0.9:11|19|29:0.3|0.22|0.15,"; break;                       // room
    case 11: s += "aecho=0.9:0.9:31|53|79|109:0.35|0.28|0.2|0.14,"; break;              // small stage
    case 12: s += "aecho=0.85:0.9:60|110|170|240|320:0.45|0.35|0.27|0.2|0.13,"; break;  // KTV
    case 13: s += "aecho=0.85:0.9:90|170|260|360|470|590:0.5|0.4|0.32|0.25|0.18|0.12,"; break; // factory hall
    case 14: s += "aecho=0.8:0.9:150|290|440|600|770|950|1140:0.55|0.45|0.37|0.3|0.23|0.17|0.11,"; break; // arena
    case 15: { // robot voice: every bin's phase reset each window, so that each window
               // becomes one pulse; the phases alternate so that the pulse falls in the
               // window's middle, where the window keeps it whole. The windows follow
               // each other at a time, not a number of samples: the voice buzzes at one
               // pitch whatever the rate it is mixed at (the preview's, a file's).
        const int hop = std::max(4, int(std::lround(rate / kRobotPulseHz)));
        s += "afftfilt=real='hypot(re,im)*cos(PI*b)':imag='0':win_size=" + std::to_string(4 * hop) + ":overlap=0.75,";
        break;
    }
    case 16: s += "highpass=f=300,highpass=f=300,lowpass=f=3400,lowpass=f=3400,"; break; // telephone
    default: break;
    }
    if (!s.empty() && s.back() == ',')
        s.pop_back();
    Recipe r;
    r.graph = std::move(s);
    r.keepLoudness = effect == 15 || effect == 16;
    r.speed = speed > 0 ? speed : 1;
    return r;
}

struct AudioChain::Impl {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* src = nullptr;
    AVFilterContext* sink = nullptr;
    AVChannelLayout layout{};
    int rate = 0;
    FramePtr out{av_frame_alloc()};

    // Noise reduction: the steady noise's level followed in the input, and the
    // denoiser's floor set from it.
    bool denoise = false;
    int64_t block = 0, filled = 0;
    double sum = 0;
    std::deque<double> recent; // the powers of the last blocks
    size_t memory = 0;
    double floorSet = -1000;
    void followNoise(const float* in, int n, int channels);
    ~Impl()
    {
        avfilter_graph_free(&graph);
        av_channel_layout_uninit(&layout);
    }
};

std::unique_ptr<AudioChain> AudioChain::create(const Recipe& recipe, int rate, int channels)
{
    std::unique_ptr<AudioChain> c = build(recipe, rate, channels);
    // Time stretching (the speed, and the pitch moved with the length kept) gives its
    // output some tens of milliseconds ahead of its input, by an amount that depends on
    // the stretch and the rate: a voice came early and ended short of its clip's end.
    // The lead is measured on a burst through a graph of the same description and
    // taken out.
    if (c && (recipe.graph.find("atempo") != std::string::npos || recipe.graph.find("asetrate") != std::string::npos)) {
        const int64_t lead = measureLead(recipe, rate, channels);
        c->speed_ = recipe.speed > 0 ? recipe.speed : 1;
        if (lead > 0)
            c->padAtStart_ = lead;
        else
            c->toDrop_ -= lead;
    }
    return c;
}

int64_t AudioChain::measureLead(const Recipe& recipe, int rate, int channels)
{
    std::unique_ptr<AudioChain> probe = build(recipe, rate, channels);
    if (!probe)
        return 0;
    const double speed = recipe.speed > 0 ? recipe.speed : 1;
    const int64_t at = int64_t(0.3 * rate * speed), burst = std::max<int64_t>(8, rate / 200), n = 2 * at + burst;
    std::vector<float> in(size_t(n) * size_t(channels), 0.f);
    double inCentre = 0, inWeight = 0;
    for (int64_t i = 0; i < burst; ++i) {
        const double v = std::sin(3.14159265358979323846 * double(i) / double(burst)) *
                         std::sin(2 * 3.14159265358979323846 * 1000.0 * double(i) / rate) * 0.5;
        for (int c = 0; c < channels; ++c)
            in[size_t(at + i) * size_t(channels) + size_t(c)] = float(v);
        inCentre += double(at + i) * v * v;
        inWeight += v * v;
    }
    probe->d_->denoise = false;
    std::vector<float> out;
    for (int64_t p = 0; p < n; p += 4096) {
        probe->push(in.data() + size_t(p) * size_t(channels), int(std::min<int64_t>(4096, n - p)));
        probe->pull(out);
    }
    probe->finish();
    while (!probe->ended())
        probe->pull(out);
    double outCentre = 0, outWeight = 0;
    for (size_t i = 0; i < out.size() / size_t(channels); ++i) {
        const double v = out[i * size_t(channels)];
        outCentre += double(i) * v * v;
        outWeight += v * v;
    }
    if (outWeight <= 0 || inWeight <= 0)
        return 0;
    return std::llround(inCentre / inWeight / speed - outCentre / outWeight);
}

std::unique_ptr<AudioChain> AudioChain::build(const Recipe& recipe, int rate, int channels)
{
    const std::string& description = recipe.graph;
    if (description.empty() || rate <= 0 || channels < 1 || channels > 8)
        return nullptr;
    std::unique_ptr<AudioChain> c(new AudioChain);
    c->d_ = std::make_unique<Impl>();
    c->channels_ = channels;
    Impl& d = *c->d_;
    d.rate = rate;
    av_channel_layout_default(&d.layout, channels);
    char layoutName[64] = {0};
    av_channel_layout_describe(&d.layout, layoutName, sizeof layoutName);
    d.graph = avfilter_graph_alloc();
    if (!d.graph || !d.out)
        return nullptr;
    d.graph->nb_threads = 1;
    char args[256];
    std::snprintf(args, sizeof args, "sample_rate=%d:sample_fmt=flt:channel_layout=%s:time_base=1/%d", rate,
                  layoutName, rate);
    const std::string full = description + ",aformat=sample_fmts=flt:sample_rates=" + std::to_string(rate) +
                             ":channel_layouts=" + layoutName;
    if (!buildFilterChain(d.graph, true, args, full, &d.src, &d.sink))
        return nullptr;
    if (description.find("afftdn") != std::string::npos) {
        c->toDrop_ = denoiseDelay(rate);
        d.denoise = true;
        d.block = std::max<int64_t>(1, std::llround(kNoiseBlockSeconds * rate));
        d.memory = size_t(std::llround(kNoiseMemorySeconds / kNoiseBlockSeconds));
    }
    c->padAtEnd_ = c->toDrop_ + int64_t(std::ceil(kTailSeconds * rate * std::max(1.0, recipe.speed)));
    if (recipe.keepLoudness)
        c->keeper_ = std::make_unique<LoudnessKeeper>(rate, channels, recipe.speed);
    return c;
}

void AudioChain::Impl::followNoise(const float* in, int n, int channels)
{
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < channels; ++c)
            sum += double(in[size_t(i) * channels + c]) * in[size_t(i) * channels + c];
        if (++filled < block)
            continue;
        recent.push_back(sum / double(filled * channels));
        if (recent.size() > memory)
            recent.pop_front();
        sum = 0;
        filled = 0;
    }
    if (recent.empty())
        return;
    const double noise = *std::min_element(recent.begin(), recent.end());
    const double heard = 10 * std::log10(std::max(noise, 1e-12)) + 20 * std::log10(kDenoiseHeadroom);
    const double floorDb = std::clamp(heard + kFloorAboveNoiseDb, -80.0, -20.0);
    if (std::fabs(floorDb - floorSet) < 2)
        return;
    floorSet = floorDb;
    char res[64] = {0};
    avfilter_graph_send_command(graph, "afftdn", "nf", num(floorDb).c_str(), res, sizeof res, 0);
}

AudioChain::~AudioChain() = default;

bool AudioChain::push(const float* in, int n)
{
    if (finished_ || n <= 0)
        return !finished_;
    // The graph is given frames of at most 50 ms: a frame much longer than a tempo
    // stage's window (the silence after a voice's end, fed at once) made a fast tempo
    // read past its fragment and stopped the process on the filter's assertion.
    const int most = std::max(1, d_->rate / 20);
    for (int at = 0; at < n; at += most)
        if (!pushFrame(in + size_t(at) * size_t(channels_), std::min(most, n - at)))
            return false;
    return true;
}

bool AudioChain::pushFrame(const float* in, int n)
{
    Impl& d = *d_;
    FramePtr f(av_frame_alloc());
    if (!f)
        return false;
    f->nb_samples = n;
    f->format = AV_SAMPLE_FMT_FLT;
    f->sample_rate = d.rate;
    if (av_channel_layout_copy(&f->ch_layout, &d.layout) < 0 || av_frame_get_buffer(f.get(), 0) < 0)
        return false;
    std::memcpy(f->data[0], in, sizeof(float) * size_t(n) * size_t(channels_));
    if (keeper_)
        keeper_->feed(in, n);
    if (d.denoise && !finished_)
        d.followNoise(in, n, channels_);
    f->pts = inSamples_;
    inSamples_ += n;
    return av_buffersrc_add_frame(d.src, f.get()) >= 0;
}

void AudioChain::finish()
{
    if (finished_)
        return;
    // Silence after the input pushes out what the graph still holds: the delay removed
    // at the start, and the last windows of the pitch, tempo and robot stages, which
    // they give out only with more input after them (without it a voice ended up to
    // 15 ms short of its clip's end, a click where the next clip joins).
    d_->denoise = false; // the silence is no noise to follow
    if (padAtEnd_ > 0) {
        std::vector<float> silence(size_t(padAtEnd_) * size_t(channels_), 0.f);
        push(silence.data(), int(padAtEnd_));
    }
    finished_ = true;
    if (av_buffersrc_add_frame(d_->src, nullptr) < 0)
        ended_ = true;
}

void AudioChain::pull(std::vector<float>& out)
{
    if (ended_)
        return;
    Impl& d = *d_;
    AVFrame* f = d.out.get();
    for (;;) {
        const int r = av_buffersink_get_frame(d.sink, f);
        if (r == AVERROR(EAGAIN))
            return;
        if (r < 0) {
            ended_ = true; // end of stream, or a failing graph: no more output either way
            return;
        }
        const float* p = reinterpret_cast<const float*>(f->data[0]);
        int64_t n = f->nb_samples;
        if (toDrop_ > 0) {
            const int64_t drop = std::min(toDrop_, n);
            toDrop_ -= drop;
            p += drop * channels_;
            n -= drop;
        }
        const size_t at = out.size();
        if (padAtStart_ > 0) { // the lead taken out (create)
            out.insert(out.end(), size_t(padAtStart_) * size_t(channels_), 0.f);
            padAtStart_ = 0;
        }
        out.insert(out.end(), p, p + n * channels_);
        if (keeper_)
            keeper_->apply(out.data() + at, int((out.size() - at) / size_t(channels_)));
        av_frame_unref(f);
    }
}

} // namespace rdve
