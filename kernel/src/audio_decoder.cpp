/*
 * Decodes a file's best audio stream into interleaved floats at a chosen rate and channel count,
 * and serves them by sample position. open prepares the demuxer and decoder; read then decides
 * between decoding onward and seek, and both pull frames through decodeMore. Decoded sound gathers
 * in buf_, whose first sample sits at bufPos_, a position that is known only while synced_ is set.
 * The calls change this shared state without a lock, so one decoder must not be used by two
 * threads at once.
 */
#include "audio_decoder.h"

#include "ffmpeg.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace rdve {

// The resampler and its layout are raw library objects, so the destructor frees them by hand; the
// smart pointers then go in reverse order, the codec context before the format context.
struct AudioDecoder::Impl {
    FormatCtxPtr fc;
    CodecCtxPtr ctx;
    PacketPtr pkt;
    FramePtr frame;
    AVStream* st = nullptr;
    int index = -1;
    int64_t originUs = 0; // time 0 of positions, in µs of the file's clock
    SwrContext* swr = nullptr;
    int inRate = 0, inFormat = -1;
    AVChannelLayout inLayout{};
    bool inputDone = false;
    std::vector<float> scratch;

    ~Impl()
    {
        swr_free(&swr);
        av_channel_layout_uninit(&inLayout);
    }
};

namespace {
// Seek this far before the wanted position so that decoders with a warm-up
// (priming samples, overlapping transforms) deliver it intact.
constexpr int64_t kPrerollUs = 200000;
} // namespace

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::string& path, int rate, int channels)
{
    // The outline code in api_peaks.cpp stays inside this range: at 30 peaks a second it asks for
    // 267 * 30 = 8010 Hz.
    if (rate < 8000 || rate > 384000 || channels < 1 || channels > 8)
        return nullptr;
    std::unique_ptr<AudioDecoder> a(new AudioDecoder);
    a->d_ = std::make_unique<Impl>();
    Impl& d = *a->d_;
    if (openMediaFile(path, d.fc) < 0)
        return nullptr;
    AVFormatContext* fc = d.fc.get();
    const AVCodec* codec = nullptr;
    const int idx = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (idx < 0 || !codec)
        return nullptr;
    d.index = idx;
    d.st = fc->streams[idx];
    // Positions count from the first picture when there is one (as the picture does).
    const AVStream* origin = d.st;
    const int vi = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // An attached picture is cover art, not moving video, so its start time must not shift the
    // sound.
    if (vi >= 0 && !(fc->streams[vi]->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
        fc->streams[vi]->start_time != AV_NOPTS_VALUE)
        origin = fc->streams[vi];
    if (origin->start_time != AV_NOPTS_VALUE)
        d.originUs = av_rescale_q(origin->start_time, origin->time_base, AV_TIME_BASE_Q);
    // Makes the demuxer drop other streams' packets, so reading sound does not pay for the video.
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (int(i) != idx)
            fc->streams[i]->discard = AVDISCARD_ALL;

    d.ctx.reset(avcodec_alloc_context3(codec));
    if (!d.ctx || avcodec_parameters_to_context(d.ctx.get(), d.st->codecpar) < 0)
        return nullptr;
    d.ctx->pkt_timebase = d.st->time_base;
    if (avcodec_open2(d.ctx.get(), codec, nullptr) < 0)
        return nullptr;
    d.pkt.reset(av_packet_alloc());
    d.frame.reset(av_frame_alloc());
    if (!d.pkt || !d.frame)
        return nullptr;

    a->rate_ = rate;
    a->channels_ = channels;
    int64_t us = 0;
    if (d.st->duration != AV_NOPTS_VALUE && d.st->duration > 0)
        us = av_rescale_q(d.st->duration, d.st->time_base, AV_TIME_BASE_Q);
    else if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0)
        us = fc->duration;
    // Turns microseconds into samples per channel: 2500000 µs at 8000 Hz gives 20000. With no
    // known duration it stays 0, which decodeOutline takes as nothing to read.
    a->length_ = av_rescale(us, rate, 1000000);
    // A length guessed from the bit rate tells nothing of where the file should end.
    if (fc->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        a->lengthUs_ = us;
    return a;
}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::decodeMore()
{
    Impl& d = *d_;
    if (eof_)
        return false;
    AVFrame* f = d.frame.get();
    for (;;) {
        int r = avcodec_receive_frame(d.ctx.get(), f);
        if (r == 0)
            break;
        // EAGAIN only means the decoder wants another packet. Any other error, or EAGAIN after the
        // input has ended, finishes the stream.
        if (r != AVERROR(EAGAIN) || d.inputDone) {
            // End of the stream: drain what the resampler still holds.
            if (d.swr) {
                const int room = std::max(0, swr_get_out_samples(d.swr, 0));
                if (room > 0) {
                    d.scratch.resize(size_t(room) * channels_);
                    uint8_t* o = reinterpret_cast<uint8_t*>(d.scratch.data());
                    const int got = swr_convert(d.swr, &o, room, nullptr, 0);
                    if (got > 0)
                        buf_.insert(buf_.end(), d.scratch.begin(), d.scratch.begin() + size_t(got) * channels_);
                }
            }
            eof_ = true;
            return false;
        }
        r = av_read_frame(d.fc.get(), d.pkt.get());
        if (r < 0) {
            noteInputEnd(r);
            // A null packet puts the decoder in draining mode; the loop goes on so that the frames
            // it still holds come out before eof_ is set.
            avcodec_send_packet(d.ctx.get(), nullptr);
            d.inputDone = true;
            continue;
        }
        if (d.pkt->stream_index == d.index)
            avcodec_send_packet(d.ctx.get(), d.pkt.get()); // a damaged packet is skipped
        av_packet_unref(d.pkt.get());
    }

    // (Re)build the resampler when the input format changes.
    AVChannelLayout layout{};
    if (f->ch_layout.nb_channels > 0 && f->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_copy(&layout, &f->ch_layout);
    else
        av_channel_layout_default(&layout, std::max(1, f->ch_layout.nb_channels));
    if (!d.swr || d.inRate != f->sample_rate || d.inFormat != f->format ||
        av_channel_layout_compare(&layout, &d.inLayout) != 0) {
        swr_free(&d.swr);
        AVChannelLayout outLayout{};
        av_channel_layout_default(&outLayout, channels_);
        int r = swr_alloc_set_opts2(&d.swr, &outLayout, AV_SAMPLE_FMT_FLT, rate_, &layout, AVSampleFormat(f->format),
                                    f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        // A mono recording goes to both sides at its own level, as an editor's mono clip
        // on a stereo timeline does (swresample's default spreads it 3 dB down).
        if (r >= 0 && layout.nb_channels == 1 && channels_ == 2) {
            const double both[2] = {1.0, 1.0}; // [out][in], one input
            r = swr_set_matrix(d.swr, both, 1);
        }
        if (r < 0 || swr_init(d.swr) < 0) {
            swr_free(&d.swr);
            av_channel_layout_uninit(&layout);
            av_frame_unref(f);
            eof_ = true;
            return false;
        }
        d.inRate = f->sample_rate;
        d.inFormat = f->format;
        av_channel_layout_uninit(&d.inLayout);
        av_channel_layout_copy(&d.inLayout, &layout);
    }
    av_channel_layout_uninit(&layout);

    // Only the first frame after opening or seeking is placed by its timestamp; later ones are
    // placed by counting samples. With origin 0, a pts of 1024 in 1/48000 units lands at sample
    // 171 at 8000 Hz.
    if (!synced_) {
        int64_t pts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        int64_t pos = 0;
        if (pts != AV_NOPTS_VALUE) {
            const int64_t origin = av_rescale_q(d.originUs, AV_TIME_BASE_Q, d.st->time_base);
            pos = av_rescale_q(pts - origin, d.st->time_base, AVRational{1, rate_});
        }
        buf_.clear();
        bufPos_ = pos;
        synced_ = true;
    }
    const int room = swr_get_out_samples(d.swr, f->nb_samples);
    if (room > 0) {
        d.scratch.resize(size_t(room) * channels_);
        uint8_t* o = reinterpret_cast<uint8_t*>(d.scratch.data());
        const int got = swr_convert(d.swr, &o, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
        if (got > 0)
            buf_.insert(buf_.end(), d.scratch.begin(), d.scratch.begin() + size_t(got) * channels_);
    }
    av_frame_unref(f);
    decodedEnd_ = std::max(decodedEnd_, bufPos_ + int64_t(buf_.size() / size_t(channels_)));
    return true;
}

void AudioDecoder::noteInputEnd(int r)
{
    if (cutShort_)
        return;
    // More than a second must be missing: for a 10 s file, decoding that stops at 9 s exactly is
    // not cut short, while 8.9 s is.
    if (lengthUs_ > 0)
        cutShort_ = lengthUs_ - av_rescale(decodedEnd_, 1000000, rate_) > 1000000;
    else
        cutShort_ = r != AVERROR_EOF; // nothing to measure against: only an error tells
}

void AudioDecoder::seek(int64_t pos)
{
    Impl& d = *d_;
    ++seeks_;
    // Try a little before the position; step further back when the demuxer landed late.
    int64_t preroll = kPrerollUs;
    // The preroll grows from 0.2 s to 0.8, 3.2 and 12.8 s over the four tries.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int64_t us = std::max<int64_t>(0, av_rescale(pos, 1000000, rate_) - preroll) + d.originUs;
        int64_t ts = av_rescale_q(us, AV_TIME_BASE_Q, d.st->time_base);
        if (av_seek_frame(d.fc.get(), d.index, ts, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(d.fc.get(), d.index, d.st->start_time != AV_NOPTS_VALUE ? d.st->start_time : 0,
                          AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        avcodec_flush_buffers(d.ctx.get());
        // Dropping the resampler keeps sound from before the jump out of the new position;
        // decodeMore builds another on the next frame.
        swr_free(&d.swr);
        d.inRate = 0;
        d.inputDone = false;
        eof_ = false;
        synced_ = false;
        buf_.clear();
        // Read the first frame to learn where the demuxer landed.
        while (!synced_ && decodeMore()) {
        }
        // Stops when the landing is early enough, when no frame came, or when the target is
        // already the start and stepping back further cannot help.
        if (!synced_ || bufPos_ <= pos || us <= d.originUs)
            return;
        preroll *= 4;
    }
}

void AudioDecoder::read(int64_t pos, int n, float* out)
{
    const size_t ch = size_t(channels_);
    if (n <= 0)
        return;
    const int64_t end = pos + n;
    // A decoder just opened already stands at the file's start, so a first read within one second
    // of it decodes forward without seeking.
    const bool fresh = seeks_ == 0 && !synced_ && !eof_;
    if (!(fresh && pos <= rate_)) {
        const int64_t bufEnd = bufPos_ + int64_t(buf_.size() / ch);
        // Decode forward for short gaps, seek for anything else.
        if (!synced_ || pos < bufPos_ || pos > bufEnd + rate_)
            seek(pos);
    }
    // Ends because decodeMore sets eof_ whenever it returns false.
    while (!eof_ && (!synced_ || bufPos_ + int64_t(buf_.size() / ch) < end))
        decodeMore();
    const int64_t bufEnd = bufPos_ + int64_t(buf_.size() / ch);
    // Clips the buffer to the wanted span; what it doesn't cover stays silent. For pos 100, n 50
    // and a buffer from 120 to 400, 20 zero samples come first, then 30 copied ones.
    const int64_t a = std::clamp(bufPos_, pos, end), b = std::clamp(bufEnd, pos, end);
    std::memset(out, 0, sizeof(float) * size_t(n) * ch);
    if (b > a)
        std::memcpy(out + size_t(a - pos) * ch, buf_.data() + size_t(a - bufPos_) * ch, sizeof(float) * size_t(b - a) * ch);
    // Keep only what a following read may still need.
    if (pos > bufPos_) {
        // Sound from pos onward stays, so the same or an overlapping span can be read again
        // without a seek. bufPos_ must move by the same amount, or later copies would be
        // misplaced.
        const int64_t drop = std::min<int64_t>(pos - bufPos_, int64_t(buf_.size() / ch));
        buf_.erase(buf_.begin(), buf_.begin() + size_t(drop) * ch);
        bufPos_ += drop;
    }
}

} // namespace rdve
