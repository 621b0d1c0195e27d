#include "ffmpeg.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace rdve {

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
    // A name with a colon would be read as "protocol:..."; name the file protocol.
    const std::string url = path.find(':') != std::string::npos ? "file:" + path : path;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    av_dict_set(&opts, "pattern_type", "none", 0);
    AVFormatContext* fc = nullptr;
    int r = avformat_open_input(&fc, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return r;
    FormatCtxPtr holder(fc);
    if (std::strcmp(fc->iformat->name, "tty") == 0)
        return AVERROR_INVALIDDATA;
    r = avformat_find_stream_info(fc, nullptr);
    if (r < 0)
        return r;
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
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

} // namespace rdve
