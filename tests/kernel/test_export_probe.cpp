// Helpers of the sound, export and reverse tests.
#include "ExportProbe.h"
#include "../../kernel/src/audio_decoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <dirent.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace exporttest {

FileFacts probe(const std::string& path)
{
    FileFacts f;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0)
        return f;
    if (avformat_find_stream_info(fc, nullptr) >= 0) {
        f.ok = true;
        f.duration = fc->duration > 0 ? fc->duration / 1e6 : 0;
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            const AVStream* st = fc->streams[i];
            const AVCodecParameters* p = st->codecpar;
            if (p->codec_type == AVMEDIA_TYPE_VIDEO && !f.video.present) {
                f.video.present = true;
                f.video.codec = avcodec_get_name(p->codec_id);
                f.video.width = p->width;
                f.video.height = p->height;
                const AVRational r = av_guess_frame_rate(fc, const_cast<AVStream*>(st), nullptr);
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

// First channel of a file's sound over [t0, t0 + seconds), at `rate`.
std::vector<float> sound(const std::string& path, double t0, double seconds, int rate)
{
    std::vector<float> mono;
    auto d = rdve::AudioDecoder::open(path, rate, 2);
    if (!d)
        return mono;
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
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2 * std::sqrt(std::max(0.0, power)) / double(x.size());
}

double rms(const std::vector<float>& x)
{
    double s = 0;
    for (float v : x)
        s += double(v) * v;
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

// The frequency in [lo, hi] (1 Hz steps) with the strongest tone.
double dominantFrequency(const std::vector<float>& x, int rate, double lo, double hi)
{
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
        const ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        if (len > 0 && std::string(target, size_t(len)).rfind(dir, 0) == 0)
            ++n;
    }
    if (d)
        closedir(d);
    return n;
}

} // namespace exporttest
