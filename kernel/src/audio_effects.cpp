#include "audio_effects.h"

#include "ffmpeg.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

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

} // namespace

std::string AudioChain::describe(int effect, int nsLevel, double speed, int rate)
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
    case 3: s += "aecho=0.9:0.9:40|70:0.3|0.2,"; break;                                   // monster's room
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
    case 15: // robot voice: every bin's phase reset each window
        s += "afftfilt=real='hypot(re,im)*sin(0)':imag='hypot(re,im)*cos(0)':win_size=512:overlap=0.75,";
        break;
    case 16: s += "highpass=f=300,highpass=f=300,lowpass=f=3400,lowpass=f=3400,"; break; // telephone
    default: break;
    }
    if (!s.empty() && s.back() == ',')
        s.pop_back();
    return s;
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

std::unique_ptr<AudioChain> AudioChain::create(const std::string& description, int rate, int channels)
{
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
        out.insert(out.end(), p, p + n * channels_);
        av_frame_unref(f);
    }
}

} // namespace rdve
