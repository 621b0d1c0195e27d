#include "ffmpeg.h"

extern "C" {
#include <libavutil/time.h>
}

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace rdve {

namespace {

std::atomic<uint64_t> g_openCancels{0};
std::atomic<int64_t> g_openTimeout{30'000'000};

// FFmpeg asks this between reads: while the open runs, give up on cancel or time-out.
// The reader keeps its own copy of the callback for as long as the input is open, so
// the watch lives with the input (in its opaque field) and is freed when it closes.
struct OpenWatch {
    uint64_t cancels;
    int64_t deadline;
    std::atomic<bool> opened{false}; // reads after the open are not timed
};

int openInterrupted(void* opaque)
{
    const auto* w = static_cast<const OpenWatch*>(opaque);
    if (w->opened.load(std::memory_order_relaxed))
        return 0;
    return g_openCancels.load() != w->cancels || av_gettime_relative() > w->deadline;
}

// The picture size written in the header of a PNG or JPEG file, without decoding:
// FFmpeg's decoders only learn it while decoding, and then refuse a picture beyond
// the budget without saying why.
bool headerPictureSize(const std::string& path, int64_t& w, int64_t& h)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    const auto be = [](const unsigned char* p, int n) {
        int64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    };
    unsigned char b[24];
    bool found = false;
    if (std::fread(b, 1, 24, f) == 24) {
        if (std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(b + 12, "IHDR", 4) == 0) {
            w = be(b + 16, 4);
            h = be(b + 20, 4);
            found = true;
        } else if (b[0] == 0xFF && b[1] == 0xD8) {
            // Segments from the start: a frame header (SOFn) holds the size.
            long pos = 2;
            for (int seg = 0; seg < 4096 && !found; ++seg) {
                unsigned char m[9];
                if (std::fseek(f, pos, SEEK_SET) != 0 || std::fread(m, 1, 4, f) != 4 || m[0] != 0xFF)
                    break;
                const int marker = m[1];
                if (marker == 0xFF) { // fill byte
                    ++pos;
                    continue;
                }
                if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
                    pos += 2;
                    continue;
                }
                const long len = long(be(m + 2, 2));
                const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
                if (sof) {
                    if (std::fread(m + 4, 1, 5, f) == 5) {
                        h = be(m + 5, 2);
                        w = be(m + 7, 2);
                        found = true;
                    }
                    break;
                }
                if (marker == 0xD9 || marker == 0xDA || len < 2)
                    break; // image data before any frame header
                pos += 2 + len;
            }
        }
    }
    std::fclose(f);
    return found;
}

bool beyondPixelBudget(const AVFormatContext* fc)
{
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVCodecParameters* par = fc->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && int64_t(par->width) * int64_t(par->height) > kMaxPixels)
            return true;
    }
    return false;
}

} // namespace

void AVFormatContextClose::operator()(AVFormatContext* f) const
{
    auto* watch = f && f->interrupt_callback.callback == openInterrupted ? static_cast<OpenWatch*>(f->opaque) : nullptr;
    avformat_close_input(&f);
    delete watch;
}

void cancelPendingOpens() { ++g_openCancels; }
int64_t openTimeout() { return g_openTimeout.load(); }
void setOpenTimeout(int64_t us) { g_openTimeout = std::max<int64_t>(0, us); }

void quietFfmpegLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

int openMediaFile(const std::string& path, FormatCtxPtr& out)
{
    quietFfmpegLog();
    if (path.empty())
        return AVERROR(EINVAL);
    // Opening a FIFO blocks until someone writes to it, and a device never ends.
    struct stat sb {};
    if (::stat(path.c_str(), &sb) != 0)
        return AVERROR(errno);
    if (!S_ISREG(sb.st_mode))
        return kErrNotRegularFile;
    // A name with a colon would be read as "protocol:..."; name the file protocol.
    const std::string url = path.find(':') != std::string::npos ? "file:" + path : path;
    auto watch = std::make_unique<OpenWatch>();
    watch->cancels = g_openCancels.load();
    watch->deadline = av_gettime_relative() + g_openTimeout.load();
    AVFormatContext* fc = avformat_alloc_context();
    if (!fc)
        return AVERROR(ENOMEM);
    fc->interrupt_callback = AVIOInterruptCB{openInterrupted, watch.get()};
    fc->opaque = watch.get();
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "pattern_type", "none", 0);
    int r = avformat_open_input(&fc, url.c_str(), nullptr, &opts); // frees fc on failure
    av_dict_free(&opts);
    if (r < 0)
        return r;
    OpenWatch* w = watch.release(); // the input owns it now
    FormatCtxPtr holder(fc);
    if (std::strcmp(fc->iformat->name, "tty") == 0)
        return AVERROR_INVALIDDATA;
    int64_t hw = 0, hh = 0;
    if (beyondPixelBudget(fc) || (isPictureFormat(fc) && headerPictureSize(path, hw, hh) && hw * hh > kMaxPixels))
        return kErrPixelBudget;
    // Reading the stream info decodes a picture: its decoder refuses one beyond the
    // budget before allocating it, and its size is checked again afterwards.
    std::vector<AVDictionary*> streamOpts(fc->nb_streams, nullptr);
    for (auto& d : streamOpts)
        av_dict_set_int(&d, "max_pixels", kMaxPixels, 0);
    r = avformat_find_stream_info(fc, streamOpts.empty() ? nullptr : streamOpts.data());
    for (auto& d : streamOpts)
        av_dict_free(&d);
    if (r < 0)
        return r;
    if (beyondPixelBudget(fc))
        return kErrPixelBudget;
    if (openInterrupted(w))
        return AVERROR_EXIT;
    w->opened = true;
    out = std::move(holder);
    return 0;
}

bool isPictureFormat(const AVFormatContext* fc)
{
    const char* n = fc->iformat->name;
    const size_t len = std::strlen(n);
    return std::strcmp(n, "image2") == 0 || (len > 5 && std::strcmp(n + len - 5, "_pipe") == 0);
}

int streamRotation(const AVStream* st)
{
    const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!m)
        return 0;
    const double a = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
    if (std::isnan(a))
        return 0;
    int cw = int(std::lround(-a));
    cw = ((cw % 360) + 360) % 360;
    return ((cw + 45) / 90 * 90) % 360;
}

CodecCtxPtr openVideoDecoder(const AVStream* st, int threads)
{
    const AVCodec* codec = nullptr;
    const AVCodecParameters* par = st->codecpar;
    const AVDictionaryEntry* alpha = av_dict_get(st->metadata, "alpha_mode", nullptr, 0);
    if (alpha && std::strcmp(alpha->value, "1") == 0) {
        if (par->codec_id == AV_CODEC_ID_VP9)
            codec = avcodec_find_decoder_by_name("libvpx-vp9");
        else if (par->codec_id == AV_CODEC_ID_VP8)
            codec = avcodec_find_decoder_by_name("libvpx");
    }
    if (!codec)
        codec = avcodec_find_decoder(par->codec_id);
    if (!codec)
        return nullptr;
    CodecCtxPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), par) < 0)
        return nullptr;
    ctx->pkt_timebase = st->time_base;
    ctx->max_pixels = kMaxPixels;
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

} // namespace rdve
