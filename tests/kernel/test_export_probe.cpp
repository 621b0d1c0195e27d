// Helpers of the sound, export and reverse tests.
#include "ExportProbe.h"
#include "../../kernel/src/audio_decoder.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace exporttest {

// Measures media files and sample buffers so that tests can check them. One half opens files: the
// container's facts are read without decoding, or the whole file is decoded into frame times,
// picture brightness and sound. The other half works on plain float vectors, such as the decoded
// first channel, and yields level, loudness or the strongest tone. The functions share no state,
// so they can be called in any order. Failure shows in the result: a cleared flag, an empty
// vector, zero or NaN.
FileFacts probe(const std::string& path)
{
    FileFacts f;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0)
        return f;
    if (avformat_find_stream_info(fc, nullptr) >= 0) {
        f.ok = true;
        // FFmpeg gives the duration in microseconds, so 2500000 becomes 2.5 s. An unknown duration
        // is a negative marker and ends up as 0.
        f.duration = fc->duration > 0 ? fc->duration / 1e6 : 0;
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            const AVStream* st = fc->streams[i];
            const AVCodecParameters* p = st->codecpar;
            // The first stream of each kind wins; later ones are passed over.
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && !f.video.present) {
                f.video.present = true;
                f.video.codec = avcodec_get_name(p->codec_id);
                f.video.width = p->width;
                f.video.height = p->height;
                const AVRational r = av_guess_frame_rate(fc, const_cast<AVStream*>(st), nullptr);
                // An unknown rate comes back as 0/1 and gives 0; the check also keeps a zero
                // denominator out of the division.
                f.video.fps = r.den > 0 ? av_q2d(r) : 0;
            } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && !f.audio.present) {
                f.audio.present = true;
                f.audio.codec = avcodec_get_name(p->codec_id);
                f.audio.channels = p->ch_layout.nb_channels;
                f.audio.rate = p->sample_rate;
            }
        }
    }
    avformat_close_input(&fc);
    return f;
}

namespace {

// The first channel of a decoded sound frame, appended to out; false for a sample format
// the decoders used here do not give.
bool appendFirstChannel(const AVFrame* f, std::vector<float>& out)
{
    // In planar formats data[0] holds the first channel alone, so samples are adjacent.
    // Interleaved formats mix the channels: in stereo, sample 3 of the first channel is at index
    // 6.
    const int step = av_sample_fmt_is_planar(AVSampleFormat(f->format)) ? 1 : f->ch_layout.nb_channels;
    for (int i = 0; i < f->nb_samples; ++i) {
        const size_t at = size_t(i) * size_t(step);
        // The packed equivalent folds planar and interleaved variants together, so two cases cover
        // four formats; the step above already accounts for the layout.
        switch (av_get_packed_sample_fmt(AVSampleFormat(f->format))) {
        case AV_SAMPLE_FMT_FLT: out.push_back(reinterpret_cast<const float*>(f->data[0])[at]); break;
        // Scales to [-1, 1): -32768 becomes -1.0 and 16384 becomes 0.5.
        case AV_SAMPLE_FMT_S16: out.push_back(reinterpret_cast<const int16_t*>(f->data[0])[at] / 32768.f); break;
        default: return false;
        }
    }
    return true;
}

} // namespace

// Decodes every picture and sound stream from start to end, feeding packets in file order and
// draining the decoder after each one. A decoder that cannot be opened, or a sample format that
// appendFirstChannel refuses, stops the work and leaves ok false, with whatever was gathered until
// then.
PlayedFile play(const std::string& path)
{
    PlayedFile p;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0)
        return p;
    bool ok = avformat_find_stream_info(fc, nullptr) >= 0;
    // Indexed by stream number; entries stay null for streams that are neither picture nor sound.
    std::vector<AVCodecContext*> decoders(fc->nb_streams, nullptr);
    for (unsigned i = 0; ok && i < fc->nb_streams; ++i) {
        const AVCodecParameters* par = fc->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoders[i] = codec ? avcodec_alloc_context3(codec) : nullptr;
        ok = decoders[i] && avcodec_parameters_to_context(decoders[i], par) >= 0 &&
             avcodec_open2(decoders[i], codec, nullptr) >= 0;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    bool soundStarted = false;
    const auto drain = [&](unsigned i) {
        const AVRational tb = fc->streams[i]->time_base;
        // Ends when the decoder wants more input or is fully flushed; both are negative codes
        // here, not failures of the file.
        while (ok && avcodec_receive_frame(decoders[i], f) >= 0) {
            // Ticks times the time base give seconds: 512 ticks at 1/12800 are 0.04 s. A frame
            // without a timestamp gets NAN, so frameTimes still has one entry per frame.
            const double t = f->best_effort_timestamp == AV_NOPTS_VALUE ? NAN : f->best_effort_timestamp * av_q2d(tb);
            if (decoders[i]->codec_type == AVMEDIA_TYPE_VIDEO) {
                double sum = 0;
                // Averages plane 0, one byte per pixel. Rows are stepped by linesize, because they
                // may be padded beyond the width.
                for (int y = 0; y < f->height; ++y)
                    for (int x = 0; x < f->width; ++x)
                        sum += f->data[0][size_t(y) * size_t(f->linesize[0]) + size_t(x)];
                p.frameTimes.push_back(t);
                p.frameLuma.push_back(sum / std::max(1, f->width * f->height));
            } else {
                // Only the first sound frame sets the start time and rate; later frames just
                // append samples.
                if (!soundStarted) {
                    p.soundStart = t;
                    p.rate = f->sample_rate;
                    soundStarted = true;
                }
                ok = appendFirstChannel(f, p.sound);
            }
            av_frame_unref(f);
        }
    };
    while (ok && av_read_frame(fc, pkt) >= 0) {
        const unsigned i = unsigned(pkt->stream_index);
        // Some formats reveal streams while being read, so the index is checked against the
        // decoders allocated at the start.
        if (i < decoders.size() && decoders[i] && avcodec_send_packet(decoders[i], pkt) >= 0)
            drain(i);
        av_packet_unref(pkt);
    }
    // A null packet puts the decoder into flushing. Without it, frames held back for reordering or
    // delay would be missing from the end.
    for (unsigned i = 0; ok && i < decoders.size(); ++i)
        if (decoders[i] && avcodec_send_packet(decoders[i], nullptr) >= 0)
            drain(i);
    p.ok = ok;
    av_frame_free(&f);
    av_packet_free(&pkt);
    for (AVCodecContext*& d : decoders)
        avcodec_free_context(&d);
    avformat_close_input(&fc);
    return p;
}

// First channel of a file's sound over [t0, t0 + seconds), at `rate`.
std::vector<float> sound(const std::string& path, double t0, double seconds, int rate)
{
    std::vector<float> mono;
    auto d = rdve::AudioDecoder::open(path, rate, 2);
    if (!d)
        return mono;
    // Counts sample frames per channel: 0.5 s at 48000 is 24000 frames, hence 48000 interleaved
    // values in the stereo buffer, of which the even ones are kept.
    const int n = int(seconds * rate);
    std::vector<float> st(size_t(n) * 2);
    d->read(int64_t(t0 * rate), n, st.data());
    mono.resize(size_t(n));
    for (int i = 0; i < n; ++i)
        mono[size_t(i)] = st[size_t(i) * 2];
    return mono;
}

// Amplitude of the sinusoid at `freq` in x (Goertzel).
double toneLevel(const std::vector<float>& x, double freq, int rate)
{
    if (x.empty())
        return 0;
    const double w = 2 * M_PI * freq / rate, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s0 = v + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    // Squared magnitude of the signal's correlation with the tone. Rounding can push it slightly
    // below zero, so it is clamped before the root.
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    // A sine of amplitude A over whole cycles correlates to A * N / 2, so 2 / N restores A.
    return 2 * std::sqrt(std::max(0.0, power)) / double(x.size());
}

// Sums in double to limit rounding over long buffers; {0.6, -0.8} gives sqrt(1.0 / 2), about
// 0.707. Empty input gives 0.
double rms(const std::vector<float>& x)
{
    double s = 0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// Pushes the samples as mono through FFmpeg's EBU R128 meter and returns the integrated loudness
// in LUFS. The result stays NaN if the graph cannot be built or no measurement comes out.
double loudness(const std::vector<float>& x, int rate)
{
    double lufs = std::nan("");
    AVFilterGraph* graph = avfilter_graph_alloc();
    AVFilterContext *src = nullptr, *meter = nullptr, *sink = nullptr;
    const std::string args = "sample_rate=" + std::to_string(rate) + ":sample_fmt=flt:channel_layout=mono";
    AVFrame* f = av_frame_alloc();
    if (graph && f &&
        avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr, graph) >= 0 &&
        avfilter_graph_create_filter(&meter, avfilter_get_by_name("ebur128"), "meter", "metadata=1", nullptr, graph) >= 0 &&
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph) >= 0 &&
        avfilter_link(src, 0, meter, 0) >= 0 && avfilter_link(meter, 0, sink, 0) >= 0 &&
        avfilter_graph_config(graph, nullptr) >= 0) {
        const auto drain = [&] {
            while (av_buffersink_get_frame(sink, f) >= 0) {
                if (const AVDictionaryEntry* e = av_dict_get(f->metadata, "lavfi.r128.I", nullptr, 0))
                    lufs = std::atof(e->value);
                av_frame_unref(f);
            }
        };
        // Feeds blocks of at most 4096 samples: 10000 samples go in as 4096, 4096 and 1808.
        for (size_t at = 0; at < x.size(); at += 4096) {
            AVFrame* in = av_frame_alloc();
            in->nb_samples = int(std::min<size_t>(4096, x.size() - at));
            in->format = AV_SAMPLE_FMT_FLT;
            in->sample_rate = rate;
            av_channel_layout_default(&in->ch_layout, 1);
            // Timestamps count samples, matching the source's default time base of 1 / sample
            // rate.
            in->pts = int64_t(at);
            if (av_frame_get_buffer(in, 0) >= 0) {
                std::copy(x.begin() + long(at), x.begin() + long(at) + in->nb_samples, reinterpret_cast<float*>(in->data[0]));
                // The source takes over the frame's data reference, so the free below releases
                // only the emptied frame.
                av_buffersrc_add_frame(src, in);
            }
            av_frame_free(&in);
            drain();
        }
        // A null frame marks the end of the stream, letting the meter release what it still
        // buffers.
        av_buffersrc_add_frame(src, nullptr);
        drain();
    }
    av_frame_free(&f);
    avfilter_graph_free(&graph);
    return lufs;
}

// The frequency in [lo, hi] (1 Hz steps) with the strongest tone.
double dominantFrequency(const std::vector<float>& x, int rate, double lo, double hi)
{
    // Starting below any possible level makes lo the answer for silence or empty input. On a tie
    // the lower frequency stays, since only a strictly stronger one replaces it.
    double best = lo, bestLevel = -1;
    for (double f = lo; f <= hi; f += 1.0) {
        const double l = toneLevel(x, f, rate);
        if (l > bestLevel) {
            bestLevel = l;
            best = f;
        }
    }
    return best;
}

// Descriptors of this process open on anything inside dir.
int openDescriptorsUnder(const std::string& dir)
{
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (dirent* e = d ? readdir(d) : nullptr) {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminator, so the string is built from the returned length. Entries
        // that are not links, such as "." and "..", give -1 and are not counted.
        const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        if (len > 0 && std::string(target, size_t(len)).rfind(dir, 0) == 0)
            ++n;
    }
    if (d)
        closedir(d);
    return n;
}

} // namespace exporttest
