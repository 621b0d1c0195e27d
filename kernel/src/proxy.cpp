// Proxies: a heavy source decoded once, shrunk and written again as a light file the
// preview can decode many times faster (see rdve_proxy.h).
//
// What keeps a proxy interchangeable with its source in the preview:
//  - times: every picture keeps its source's time stamp and duration, in the source
//    stream's time base, and the sound is the source's own packets; the clip's cut
//    and place in the film mean the same frames in either file;
//  - colours: each frame is stamped as the decoder stamps it for the preview
//    (stampColour), HDR is tone mapped by the preview's own ToneMap, and the picture is
//    converted into BT.709 limited range and tagged so; a proxy 540 lines high read
//    untagged would be taken as BT.601;
//  - shape: square pixels at the source's display aspect, its turn carried over as
//    the stream's display matrix.
#include "colour.h"
#include "cores.h"
#include "export_output.h"
#include "ffmpeg.h"
#include "rdve_proxy.h"
#include "tone_map.h"
#include "trace.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <libyuv/scale.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>

using namespace rdve;

namespace {

bool heavyCodec(AVCodecID id) { return id == AV_CODEC_ID_HEVC || id == AV_CODEC_ID_PRORES; }

int bitsOf(int format)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(format));
    return d ? d->comp[0].depth : 8;
}

struct OutputClose {
    void operator()(AVFormatContext* f) const
    {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

class ProxyWriter {
public:
    ProxyWriter(const RDVE_PROXY_OPTIONS& o, RDVE_PROXY_PROGRESS progress, void* user)
        : opt_(o), progress_(progress), user_(user)
    {
    }

    int run(const std::string& source, const std::string& temp);

private:
    int openInput(const std::string& source);
    int openOutput(const std::string& temp);
    int sendFrame(AVFrame* f);
    int drainEncoder(bool flush);
    int writePacket(AVPacket* p);
    int convert(AVFrame* f, AVFrame* out);

    RDVE_PROXY_OPTIONS opt_;
    RDVE_PROXY_PROGRESS progress_;
    void* user_;
    FormatCtxPtr in_;
    std::unique_ptr<AVFormatContext, OutputClose> out_;
    CodecCtxPtr dec_, enc_;
    AVStream *vin_ = nullptr, *ain_ = nullptr, *vout_ = nullptr, *aout_ = nullptr;
    int w_ = 0, h_ = 0;
    SwsHolder shrink_, toOutput_;
    ToneMap toneMap_;
    FramePtr small_, picture_;
    std::map<int64_t, int64_t> durations_; // picture time -> its duration (stream units)
    int64_t lastPts_ = AV_NOPTS_VALUE;
    int64_t start_ = 0, length_ = 0;
    double told_ = -1;
    int writeError_ = 0;
};

int ProxyWriter::openInput(const std::string& source)
{
    if (openMediaFile(source, in_) < 0 || isPictureFormat(in_.get()))
        return RDVE_E_IO;
    const int v = av_find_best_stream(in_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return RDVE_E_IO;
    vin_ = in_->streams[v];
    const int a = av_find_best_stream(in_.get(), AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    ain_ = a >= 0 ? in_->streams[a] : nullptr;
    const int threads = opt_.threads > 0 ? opt_.threads : usableCores();
    dec_ = openVideoDecoder(vin_, threads);
    if (!dec_)
        return RDVE_E_IO;
    // Above 1080 lines the proxy is a quarter of the picture or less, where the
    // deblocking's smoothing is not to be seen; leaving it out takes a third off the
    // decoding of a phone's HEVC.
    if (int64_t(vin_->codecpar->width) * vin_->codecpar->height > 1920 * 1080)
        dec_->skip_loop_filter = AVDISCARD_ALL;

    // Square pixels at the display aspect, even sides, never larger than the source.
    const AVCodecParameters* par = vin_->codecpar;
    if (par->width <= 0 || par->height <= 0)
        return RDVE_E_IO;
    AVRational sar = av_guess_sample_aspect_ratio(in_.get(), vin_, nullptr);
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    const int want = opt_.height > 0 ? opt_.height : 540;
    h_ = std::min(want, par->height) & ~1;
    const double displayWidth = double(par->width) * sar.num / sar.den;
    w_ = int(displayWidth * h_ / par->height / 2.0 + 0.5) * 2;
    if (w_ < 2 || h_ < 2)
        return RDVE_E_IO;
    start_ = vin_->start_time != AV_NOPTS_VALUE ? vin_->start_time : 0;
    length_ = vin_->duration != AV_NOPTS_VALUE ? vin_->duration
              : in_->duration != AV_NOPTS_VALUE ? av_rescale_q(in_->duration, AV_TIME_BASE_Q, vin_->time_base)
                                                : 0;
    return RDVE_OK;
}

int ProxyWriter::openOutput(const std::string& temp)
{
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mov", temp.c_str()) < 0 || !oc)
        return RDVE_E_UNSUPPORTED;
    out_.reset(oc);
    if (ain_ && avformat_query_codec(oc->oformat, ain_->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
        return RDVE_E_UNSUPPORTED;

    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return RDVE_E_UNSUPPORTED;
    enc_.reset(avcodec_alloc_context3(codec));
    if (!enc_)
        return RDVE_E_UNSUPPORTED;
    enc_->width = w_;
    enc_->height = h_;
    enc_->sample_aspect_ratio = AVRational{1, 1};
    const bool mjpeg = codec->id == AV_CODEC_ID_MJPEG;
    enc_->pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    enc_->time_base = vin_->time_base;
    enc_->framerate = av_guess_frame_rate(in_.get(), vin_, nullptr);
    enc_->gop_size = std::max(1, opt_.keyInterval > 0 ? opt_.keyInterval : 4);
    enc_->max_b_frames = 0;
    enc_->thread_count = opt_.threads > 0 ? opt_.threads : usableCores();
    enc_->color_primaries = AVCOL_PRI_BT709;
    enc_->color_trc = AVCOL_TRC_BT709;
    enc_->colorspace = AVCOL_SPC_BT709;
    enc_->color_range = mjpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER)
        enc_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* o = nullptr;
    if (!mjpeg) {
        // The fastest preset also decodes fastest (no CABAC): the preview reads it many times.
        av_dict_set(&o, "preset", "ultrafast", 0);
        av_dict_set(&o, "crf", "18", 0);
        // No scene cuts: key frames fall every keyInterval frames, so a seek decodes at most that many.
        av_dict_set(&o, "x264-params", "scenecut=0", 0);
    } else {
        av_dict_set(&o, "q", "3", 0);
    }
    const int opened = avcodec_open2(enc_.get(), codec, &o);
    av_dict_free(&o);
    if (opened < 0)
        return RDVE_E_UNSUPPORTED;

    vout_ = avformat_new_stream(oc, nullptr);
    if (!vout_ || avcodec_parameters_from_context(vout_->codecpar, enc_.get()) < 0)
        return RDVE_E_UNSUPPORTED;
    vout_->time_base = vin_->time_base;
    vout_->avg_frame_rate = vin_->avg_frame_rate;
    size_t size = 0;
    if (const uint8_t* m = av_stream_get_side_data(vin_, AV_PKT_DATA_DISPLAYMATRIX, &size); m && size >= 36) {
        if (uint8_t* d = av_stream_new_side_data(vout_, AV_PKT_DATA_DISPLAYMATRIX, size))
            std::copy(m, m + size, d);
    }
    if (ain_) {
        aout_ = avformat_new_stream(oc, nullptr);
        if (!aout_ || avcodec_parameters_copy(aout_->codecpar, ain_->codecpar) < 0)
            return RDVE_E_UNSUPPORTED;
        aout_->codecpar->codec_tag = 0;
        aout_->time_base = ain_->time_base;
    }
    int r = avio_open(&oc->pb, temp.c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        return writeFailure(r);
    r = avformat_write_header(oc, nullptr);
    if (r < 0)
        return r == AVERROR(EINVAL) ? RDVE_E_UNSUPPORTED : writeFailure(r);
    small_.reset(av_frame_alloc());
    picture_.reset(av_frame_alloc());
    if (!small_ || !picture_)
        return RDVE_E_WRITE;
    return RDVE_OK;
}

// The frame f (stamped) shrunk into `out` in the proxy's format and colours.
int ProxyWriter::convert(AVFrame* f, AVFrame* out)
{
    const int threads = std::min(4, opt_.threads > 0 ? opt_.threads : usableCores());
    const AVFrame* from = f;
    FramePtr mapped;
    if (ToneMap::isHdr(*f)) {
        // Shrunk first in its own format and colours, then tone mapped at the small size.
        const int fmt = bitsOf(f->format) > 8 ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P;
        av_frame_unref(small_.get());
        small_->width = w_;
        small_->height = h_;
        small_->format = fmt;
        if (av_frame_get_buffer(small_.get(), 0) < 0 || av_frame_copy_props(small_.get(), f) < 0)
            return RDVE_E_WRITE;
        const Colour c = colourOf(*f);
        SwsContext* s = shrink_.get({f->width, f->height, f->format, w_, h_, fmt, SWS_BILINEAR, threads, c, c});
        if (!s || sws_scale(s, f->data, f->linesize, 0, f->height, small_->data, small_->linesize) <= 0)
            return RDVE_E_IO;
        mapped = toneMap_.apply(*small_);
        if (mapped)
            from = mapped.get();
        else
            from = small_.get();
    }
    av_frame_unref(out);
    out->width = w_;
    out->height = h_;
    out->format = enc_->pix_fmt;
    if (av_frame_get_buffer(out, 0) < 0)
        return RDVE_E_WRITE;
    const Colour dst{AVCOL_SPC_BT709, enc_->color_range == AVCOL_RANGE_JPEG};
    if (from->format == AV_PIX_FMT_YUV420P && out->format == AV_PIX_FMT_YUV420P && colourOf(*from) == dst) {
        // Already in the proxy's colours: only shrunk, by libyuv's box filter on the
        // planes (a 4K picture in about a fifth of swscale's time).
        if (libyuv::I420Scale(from->data[0], from->linesize[0], from->data[1], from->linesize[1], from->data[2],
                              from->linesize[2], from->width, from->height, out->data[0], out->linesize[0],
                              out->data[1], out->linesize[1], out->data[2], out->linesize[2], w_, h_,
                              libyuv::kFilterBox) != 0)
            return RDVE_E_IO;
    } else {
        SwsContext* s = toOutput_.get({from->width, from->height, from->format, w_, h_, out->format, SWS_BILINEAR,
                                       threads, colourOf(*from), dst});
        if (!s || sws_scale(s, from->data, from->linesize, 0, from->height, out->data, out->linesize) <= 0)
            return RDVE_E_IO;
    }
    out->color_primaries = AVCOL_PRI_BT709;
    out->color_trc = AVCOL_TRC_BT709;
    out->colorspace = AVCOL_SPC_BT709;
    out->color_range = enc_->color_range;
    return RDVE_OK;
}

int ProxyWriter::writePacket(AVPacket* p)
{
    const int r = av_interleaved_write_frame(out_.get(), p);
    if (r < 0) {
        writeError_ = r;
        return writeFailure(r);
    }
    return RDVE_OK;
}

int ProxyWriter::drainEncoder(bool flush)
{
    if (flush && avcodec_send_frame(enc_.get(), nullptr) < 0)
        return RDVE_E_WRITE;
    PacketPtr p(av_packet_alloc());
    if (!p)
        return RDVE_E_WRITE;
    for (;;) {
        const int r = avcodec_receive_packet(enc_.get(), p.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return RDVE_OK;
        if (r < 0)
            return RDVE_E_WRITE;
        if (auto it = durations_.find(p->pts); it != durations_.end()) {
            p->duration = it->second;
            durations_.erase(durations_.begin(), std::next(it));
        }
        p->stream_index = vout_->index;
        av_packet_rescale_ts(p.get(), enc_->time_base, vout_->time_base);
        if (const int w = writePacket(p.get()); w != RDVE_OK)
            return w;
    }
}

int ProxyWriter::sendFrame(AVFrame* f)
{
    const int64_t pts = f->best_effort_timestamp;
    // A picture without a time, or not after the last one, cannot be placed: the source's
    // reader drops it as well.
    if (pts == AV_NOPTS_VALUE || (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_))
        return RDVE_OK;
    stampColour(f, dec_->codec_id);
    if (const int r = convert(f, picture_.get()); r != RDVE_OK)
        return r;
    lastPts_ = pts;
    picture_->pts = pts;
    picture_->pict_type = AV_PICTURE_TYPE_NONE;
    int64_t d = f->pkt_duration;
    if (d <= 0 && enc_->framerate.num > 0)
        d = av_rescale_q(1, av_inv_q(enc_->framerate), vin_->time_base);
    durations_[pts] = d;
    if (avcodec_send_frame(enc_.get(), picture_.get()) < 0)
        return RDVE_E_WRITE;
    if (progress_ && length_ > 0) {
        const double done = std::clamp(double(pts - start_) / double(length_), 0.0, 1.0);
        if (done - told_ >= 0.01) {
            told_ = done;
            if (progress_(user_, done) != 0)
                return RDVE_E_STATE;
        }
    }
    return drainEncoder(false);
}

int ProxyWriter::run(const std::string& source, const std::string& temp)
{
    if (int r = openInput(source); r != RDVE_OK)
        return r;
    if (int r = openOutput(temp); r != RDVE_OK)
        return r;
    PacketPtr pkt(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!pkt || !frame)
        return RDVE_E_WRITE;
    auto receiveAll = [&]() -> int {
        for (;;) {
            const int r = avcodec_receive_frame(dec_.get(), frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return RDVE_OK;
            if (r < 0)
                return RDVE_E_IO;
            const int s = sendFrame(frame.get());
            av_frame_unref(frame.get());
            if (s != RDVE_OK)
                return s;
        }
    };
    for (;;) {
        const int r = av_read_frame(in_.get(), pkt.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0)
            return RDVE_E_IO;
        int s = RDVE_OK;
        if (pkt->stream_index == vin_->index) {
            // A broken packet costs its picture, as in the preview; the file goes on.
            avcodec_send_packet(dec_.get(), pkt.get());
            s = receiveAll();
        } else if (ain_ && pkt->stream_index == ain_->index) {
            pkt->stream_index = aout_->index;
            av_packet_rescale_ts(pkt.get(), ain_->time_base, aout_->time_base);
            pkt->pos = -1;
            s = writePacket(pkt.get());
        }
        av_packet_unref(pkt.get());
        if (s != RDVE_OK)
            return s;
    }
    avcodec_send_packet(dec_.get(), nullptr);
    if (int s = receiveAll(); s != RDVE_OK)
        return s;
    if (lastPts_ == AV_NOPTS_VALUE)
        return RDVE_E_IO; // no picture decoded
    if (int s = drainEncoder(true); s != RDVE_OK)
        return s;
    if (const int r = av_write_trailer(out_.get()); r < 0)
        return writeFailure(r);
    if (const int r = avio_closep(&out_->pb); r < 0)
        return writeFailure(r);
    if (progress_)
        progress_(user_, 1.0);
    return RDVE_OK;
}

} // namespace

extern "C" int rdVEProxyWanted(const char* path, const RDVE_PROXY_RULE* rule)
{
    RDVE_TRACE(path);
    if (!path || !rule)
        return RDVE_E_ARGUMENT;
    FormatCtxPtr fc;
    if (openMediaFile(path, fc) < 0)
        return RDVE_E_IO;
    if (isPictureFormat(fc.get()))
        return 0;
    const int v = av_find_best_stream(fc.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return 0;
    const AVStream* st = fc->streams[v];
    if (st->disposition & AV_DISPOSITION_ATTACHED_PIC)
        return 0;
    const AVCodecParameters* p = st->codecpar;
    if (heavyCodec(p->codec_id) || bitsOf(p->format) > 8)
        return 1;
    const int lo = std::min(p->width, p->height), hi = std::max(p->width, p->height);
    const int ruleLo = std::min(rule->maxWidth, rule->maxHeight), ruleHi = std::max(rule->maxWidth, rule->maxHeight);
    return hi > ruleHi || lo > ruleLo ? 1 : 0;
}

extern "C" int rdVEMakeProxy(const char* source, const char* target, const RDVE_PROXY_OPTIONS* options,
                             RDVE_PROXY_PROGRESS progress, void* user)
{
    RDVE_TRACE(source, target);
    if (!source || !target || !*source || !*target)
        return RDVE_E_ARGUMENT;
    RDVE_PROXY_OPTIONS o{540, 4, 0, 0};
    if (options)
        o = *options;
    if (o.nice > 0) {
        // Linux keeps a priority per thread; the decoder's and encoder's threads, started
        // from this one, take it on.
        const auto tid = static_cast<id_t>(syscall(SYS_gettid));
        const int now = getpriority(PRIO_PROCESS, tid);
        if (now < o.nice)
            setpriority(PRIO_PROCESS, tid, o.nice);
    }
    const std::string temp = std::string(target) + ".part";
    int r = RDVE_E_WRITE;
    {
        ProxyWriter writer(o, progress, user);
        r = writer.run(source, temp);
    }
    if (r == RDVE_OK && std::rename(temp.c_str(), target) != 0)
        r = writeFailure(AVERROR(errno));
    if (r != RDVE_OK)
        std::remove(temp.c_str());
    return r;
}
