#include "audio_effects.h"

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
    if (nsLevel >= 1 && nsLevel <= 4)
        s += "afftdn=nr=" + std::to_string(kNoiseDb[nsLevel]) + ":nf=-40,";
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
    case 15: // robot voice: every bin's phase reset each window, so that each window
             // becomes one pulse; the phases alternate so that the pulse falls in the
             // window's middle, where the window keeps it whole
        s += "afftfilt=real='hypot(re,im)*cos(PI*b)':imag='0':win_size=512:overlap=0.75,";
        break;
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
    ~Impl()
    {
        avfilter_graph_free(&graph);
        av_channel_layout_uninit(&layout);
    }
};

std::unique_ptr<AudioChain> AudioChain::create(const Recipe& recipe, int rate, int channels)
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
    if (avfilter_graph_create_filter(&d.src, avfilter_get_by_name("abuffer"), "in", args, nullptr, d.graph) < 0 ||
        avfilter_graph_create_filter(&d.sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                     d.graph) < 0)
        return nullptr;
    const std::string full = description + ",aformat=sample_fmts=flt:sample_rates=" + std::to_string(rate) +
                             ":channel_layouts=" + layoutName;
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    if (!outputs || !inputs) {
        avfilter_inout_free(&outputs);
        avfilter_inout_free(&inputs);
        return nullptr;
    }
    outputs->name = av_strdup("in");
    outputs->filter_ctx = d.src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = d.sink;
    int r = avfilter_graph_parse_ptr(d.graph, full.c_str(), &inputs, &outputs, nullptr);
    avfilter_inout_free(&outputs);
    avfilter_inout_free(&inputs);
    if (r < 0 || avfilter_graph_config(d.graph, nullptr) < 0)
        return nullptr;
    if (description.find("afftdn") != std::string::npos)
        c->toDrop_ = c->padAtEnd_ = denoiseDelay(rate);
    if (recipe.keepLoudness)
        c->keeper_ = std::make_unique<LoudnessKeeper>(rate, channels, recipe.speed);
    return c;
}

AudioChain::~AudioChain() = default;

bool AudioChain::push(const float* in, int n)
{
    if (finished_ || n <= 0)
        return !finished_;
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
    f->pts = inSamples_;
    inSamples_ += n;
    return av_buffersrc_add_frame(d.src, f.get()) >= 0;
}

void AudioChain::finish()
{
    if (finished_)
        return;
    // The delay removed at the start is made up at the end with silence.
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
        out.insert(out.end(), p, p + n * channels_);
        if (keeper_)
            keeper_->apply(out.data() + at, int(n));
        av_frame_unref(f);
    }
}

} // namespace rdve
