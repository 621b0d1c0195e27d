// C entry point: the loudness outline of a file's sound, for a timeline's waveform.
// Decoded once a file (at each resolution asked), then answered from a cache kept by
// the file's path, size and time of change.
#include "api_util.h"
#include "audio_decoder.h"
#include "ffmpeg.h"
#include "rdve_peaks.h"
#include "source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace rdve;

namespace {

// Sound is read for its outline at this rate (or the next multiple of the outline's):
// its peaks are the sound's, a little rounded above 4 kHz.
constexpr int kReadRate = 8000;
// Files whose outlines are kept.
constexpr size_t kKeptFiles = 64;

struct Outline {
    std::string path;
    int perSecond = 0;
    FileStamp stamp;
    std::shared_ptr<const std::vector<float>> peaks;
};

std::mutex cacheLock;
std::list<Outline> cache; // the most recently used first

std::shared_ptr<const std::vector<float>> cached(const std::string& path, int perSecond, const FileStamp& stamp)
{
    std::lock_guard<std::mutex> lock(cacheLock);
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->path == path && it->perSecond == perSecond && it->stamp == stamp) {
            cache.splice(cache.begin(), cache, it);
            return it->peaks;
        }
    return nullptr;
}

void keep(Outline o)
{
    std::lock_guard<std::mutex> lock(cacheLock);
    cache.remove_if([&](const Outline& c) { return c.path == o.path && c.perSecond == o.perSecond; });
    cache.push_front(std::move(o));
    if (cache.size() > kKeptFiles)
        cache.pop_back();
}

// Null when the file has no sound to decode.
std::shared_ptr<const std::vector<float>> decodeOutline(const std::string& path, int perSecond)
{
    // Read in the file's own channels: a mix into others would change the levels (a mono
    // file spread over two channels reads 3 dB lower).
    int channels = 2;
    {
        FormatCtxPtr fc;
        if (openMediaFile(path, fc) < 0)
            return nullptr;
        const int ai = av_find_best_stream(fc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (ai < 0)
            return nullptr;
        channels = std::clamp(fc->streams[ai]->codecpar->ch_layout.nb_channels, 1, 8);
    }
    const int each = std::max(1, (kReadRate + perSecond - 1) / perSecond); // samples a peak
    auto dec = AudioDecoder::open(path, each * perSecond, channels);
    if (!dec || dec->length() <= 0)
        return nullptr;
    const int64_t count = (dec->length() + each - 1) / each;
    auto peaks = std::make_shared<std::vector<float>>();
    peaks->reserve(size_t(count));
    constexpr int kChunkPeaks = 256;
    std::vector<float> buf(size_t(each) * kChunkPeaks * size_t(channels));
    for (int64_t i = 0; i < count; i += kChunkPeaks) {
        const int n = int(std::min<int64_t>(kChunkPeaks, count - i));
        dec->read(i * each, n * each, buf.data());
        for (int k = 0; k < n; ++k) {
            float most = 0;
            const float* s = buf.data() + size_t(k) * each * channels;
            for (int j = 0; j < each * channels; ++j)
                most = std::max(most, std::abs(s[j]));
            peaks->push_back(std::isfinite(most) ? std::min(most, 1.0f) : 0.0f);
        }
    }
    return peaks;
}

} // namespace

extern "C" {

int rdVEGetAudioPeaks(const char* path, int perSecond, float* peaks, int capacity)
{
    RDVE_TRACE(path, perSecond, capacity);
    if (!path || !*path || perSecond < 1 || perSecond > 1000 || capacity < 0 || (capacity > 0 && !peaks))
        return RDVE_E_ARGUMENT;
    FileStamp stamp;
    if (!stampFile(path, stamp))
        return RDVE_E_IO;
    std::shared_ptr<const std::vector<float>> outline = cached(path, perSecond, stamp);
    if (!outline) {
        outline = decodeOutline(path, perSecond);
        if (!outline)
            return RDVE_E_IO;
        keep(Outline{path, perSecond, stamp, outline});
    }
    const size_t n = std::min(outline->size(), size_t(capacity));
    if (n > 0)
        std::memcpy(peaks, outline->data(), n * sizeof(float));
    return int(std::min<size_t>(outline->size(), INT32_MAX));
}

} // extern "C"
