#include "export_output.h"
#include "colour.h"

#include "cores.h"
#include "rdve.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <bit>
#include <string>
#include <vector>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace rdve {

namespace {

const Container kContainers[] = {
    {"mp4", "mp4", "libx264", "aac"},
    {"avi", "avi", "mpeg4", "libmp3lame"},
    {"wmv", "asf", "wmv2", "wmav2"},
    {"mkv", "matroska", "libx264", "aac"},
    {"mov", "mov", "libx264", "aac"},
    {"gif", "gif", "gif", nullptr},
    {"mp3", "mp3", nullptr, "libmp3lame"},
    {"aac", "adts", nullptr, "aac"},
};

std::string lower(std::string s)
{
    for (auto& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

bool containerTakes(const Container& c, const AVCodec* codec, AVMediaType type)
{
    if (!codec || codec->type != type || !av_codec_is_encoder(codec))
        return false;
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL)
        return false;
    const char* def = type == AVMEDIA_TYPE_VIDEO ? c.video : c.audio;
    if (!def)
        return false;
    const AVCodec* d = avcodec_find_encoder_by_name(def);
    if (d && d->id == codec->id)
        return true;
    const AVOutputFormat* of = av_guess_format(c.muxer, nullptr, nullptr);
    if (!of)
        return false;
    return avformat_query_codec(of, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

// AVI keeps no times: each stream plays its packets one after another from 0, in the
// order they are stored.
bool keepsNoTimes(const Container& c) { return !std::strcmp(c.muxer, "avi"); }

std::string fileUrl(const std::string& path) { return path.find(':') != std::string::npos ? "file:" + path : path; }

std::atomic<int64_t> g_spaceLimit{0};
std::atomic<uint64_t> g_tempSerial{0};


// Takes a write lock on the whole file, owned by the open file itself (not the process:
// other descriptors of the file, such as the muxer's, may close without releasing it).
// False when another holds one, or where the file system keeps no locks.
bool lockWhole(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// "<pid>-<serial>" of a temporary name's middle.
bool isWriterTag(const std::string& s)
{
    const size_t dash = s.find('-');
    const auto digits = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    return dash != std::string::npos && digits(s.substr(0, dash)) && digits(s.substr(dash + 1));
}

// Temporary names carry the marker every temporary file of the application beside a
// user's file carries (".<name>.reelwright-...tmp"), so that no clean-up can take a
// file the user named for one of them.
const std::string kTempMarker = ".reelwright-";
const std::string kTempEnd = ".tmp";

// Removes the temporary files of `dir` + `name` that no writer holds: a writer keeps its
// file locked until it renames or removes it, so one without the lock was left by a process
// that ended without either (killed). This process's own are never touched.
void removeStaleTemps(const std::string& dir, const std::string& name)
{
    const std::string prefix = "." + name + kTempMarker;
    const std::string suffix = kTempEnd;
    const std::string own = prefix + std::to_string(::getpid()) + "-";
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d)
        return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (entry.size() <= prefix.size() + suffix.size() || entry.compare(0, prefix.size(), prefix) != 0
            || entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0
            || entry.compare(0, own.size(), own) == 0
            || !isWriterTag(entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size())))
            continue;
        stale.push_back(dir + entry);
    }
    ::closedir(d);
    for (const std::string& path : stale) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Removed while locked, so that no writer can take it up in between.
        if (lockWhole(fd))
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// Writes bits most significant first.
class BitWriter {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= uint8_t(0x80 >> (used_ % 8));
            ++used_;
        }
    }
    int64_t bits() const { return used_; }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int64_t used_ = 0;
};

// An H.264 picture with a bit rate: the most it may spend, as a multiple of the rate,
// over a buffer of this many seconds of the rate.
constexpr int64_t kPeakRateHalves = 3; // one and a half times the rate
constexpr int kPeakBufferSeconds = 2;

constexpr int kAdtsHeaderBytes = 7;
// The share of a raw AAC stream's rate its encoder is given; the rest is fill.
constexpr double kAacEncoderShare = 0.95;
// A raw_data_block holds at most 6144 bits per channel.
constexpr int kAacMaxFrameBytesPerChannel = 768;

} // namespace

int writeFailure(int averror)
{
    switch (averror) {
    case AVERROR(ENOSPC):
    case AVERROR(EDQUOT):
    case AVERROR(EFBIG): // the file outgrew what its disk allows (a FAT disk's 4 GB)
        return RDVE_E_NOSPACE;
    case AVERROR(EACCES):
    case AVERROR(EPERM):
    case AVERROR(EROFS):
    case AVERROR(ENOENT):
    case AVERROR(ENOTDIR):
        return RDVE_E_DENIED;
    default:
        return RDVE_E_WRITE;
    }
}

bool padAacFrame(AVPacket* pkt, int bytes)
{
    if (!pkt || pkt->size <= 0 || bytes <= pkt->size)
        return false;
    // The block ends with the END element (three 1 bits) and zero bits to the byte:
    // its last 1 bit is END's last.
    int last = pkt->size - 1;
    while (last >= 0 && pkt->data[last] == 0)
        --last;
    if (last < 0)
        return false;
    const int endLast = last * 8 + 7 - std::countr_zero(unsigned(pkt->data[last]));
    const int64_t endFirst = endLast - 2;
    if (endFirst < 0)
        return false;
    auto bitAt = [pkt](int64_t i) { return (pkt->data[i / 8] >> (7 - i % 8)) & 1; };
    if (!bitAt(endFirst) || !bitAt(endFirst + 1) || !bitAt(endFirst + 2))
        return false;
    // Room for fill elements: all of `bytes` but what comes before END and END itself.
    int64_t room = int64_t(bytes) * 8 - endFirst - 3;
    if (room < 7)
        return false;
    BitWriter w;
    for (int64_t i = 0; i < endFirst; ++i)
        w.put(uint32_t(bitAt(i)), 1);
    while (room >= 7) {
        // A fill element: ID_FIL (6), a count of payload bytes (15 = 14 plus an 8-bit
        // escape), then the payload: EXT_FILL (0), a zero nibble, and 0xA5 bytes.
        int64_t count = std::min<int64_t>(14, (room - 7) / 8);
        if (room >= 15 + 8 * 15)
            count = std::min<int64_t>(269, (room - 15) / 8);
        w.put(6, 3);
        if (count >= 15) {
            w.put(15, 4);
            w.put(uint32_t(count - 14), 8);
        } else {
            w.put(uint32_t(count), 4);
        }
        if (count > 0) {
            w.put(0, 8);
            for (int64_t k = 1; k < count; ++k)
                w.put(0xA5, 8);
        }
        room -= (count >= 15 ? 15 : 7) + 8 * count;
    }
    w.put(7, 3);
    std::vector<uint8_t>& out = w.bytes();
    out.resize(size_t(bytes), 0);
    if (av_grow_packet(pkt, bytes - pkt->size) < 0)
        return false;
    std::copy(out.begin(), out.end(), pkt->data);
    return true;
}

const Container* containerFor(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return nullptr;
    const std::string ext = lower(path.substr(dot + 1));
    for (const auto& c : kContainers)
        if (ext == c.ext)
            return &c;
    return nullptr;
}

const AVCodec* chooseEncoder(const std::string& name, AVMediaType type, const Container& c)
{
    const std::string n = lower(name);
    if (!n.empty()) {
        std::vector<const char*> tries;
        if (n == "h264" || n == "avc" || n == "x264")
            tries = {"libx264"};
        else if (n == "mp3")
            tries = {"libmp3lame"};
        else if (n == "hevc" || n == "h265" || n == "x265")
            tries = {"libx265"};
        tries.push_back(n.c_str());
        for (const char* t : tries) {
            const AVCodec* codec = avcodec_find_encoder_by_name(t);
            if (containerTakes(c, codec, type))
                return codec;
        }
        // A codec name rather than an encoder name ("h264" without libx264): any encoder of it.
        if (const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(n.c_str())) {
            void* it = nullptr;
            while (const AVCodec* codec = av_codec_iterate(&it))
                if (codec->id == d->id && containerTakes(c, codec, type) &&
                    !(codec->capabilities & AV_CODEC_CAP_HARDWARE))
                    return codec;
        }
    }
    const char* def = type == AVMEDIA_TYPE_VIDEO ? c.video : c.audio;
    return def ? avcodec_find_encoder_by_name(def) : nullptr;
}

OutputFile::~OutputFile()
{
    if (!done_)
        abandon();
}

bool OutputFile::open(const std::string& path, const Container& c)
{
    quietFfmpegLog();
    path_ = path;
    c_ = &c;
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    removeStaleTemps(dir, name);
    // Unique to this writer: a second export of the same path (or a stale file of an
    // ended process with the same id) never shares the temporary file.
    do {
        temp_ = dir + "." + name + kTempMarker + std::to_string(::getpid()) + "-" + std::to_string(++g_tempSerial)
                + kTempEnd;
    } while (::access(temp_.c_str(), F_OK) == 0);
    if (avformat_alloc_output_context2(&oc_, nullptr, c.muxer, nullptr) < 0 || !oc_ || !pkt_)
        return failed(RDVE_E_WRITE);
    return true;
}

void OutputFile::setTags(const std::map<std::string, std::string>& tags)
{
    if (!oc_)
        return;
    for (const auto& [key, value] : tags)
        av_dict_set(&oc_->metadata, key.c_str(), value.c_str(), 0);
}

void OutputFile::setSpaceLimit(int64_t bytes) { g_spaceLimit = std::max<int64_t>(0, bytes); }

bool OutputFile::failed(int code)
{
    if (!failure_)
        failure_ = code;
    return false;
}

bool OutputFile::ioFailed(int averror) { return failed(writeFailure(averror)); }

bool OutputFile::overSpaceLimit() const
{
    const int64_t limit = g_spaceLimit.load();
    return limit > 0 && oc_ && oc_->pb && avio_tell(oc_->pb) > limit;
}

bool OutputFile::openEncoder(StreamEncoder& e, const AVCodec* codec,
                             const std::function<void(AVCodecContext*)>& setup, AVDictionary** opts)
{
    e.ctx.reset(avcodec_alloc_context3(codec));
    if (!e.ctx)
        return false;
    setup(e.ctx.get());
    if (oc_->oformat->flags & AVFMT_GLOBALHEADER)
        e.ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(e.ctx.get(), codec, opts) < 0) {
        e.ctx.reset();
        return false;
    }
    e.st = avformat_new_stream(oc_, nullptr);
    if (!e.st || avcodec_parameters_from_context(e.st->codecpar, e.ctx.get()) < 0) {
        e.ctx.reset();
        return false;
    }
    e.st->time_base = e.ctx->time_base;
    return true;
}

StreamEncoder* OutputFile::addVideo(const AVCodec* codec, const VideoSettings& s)
{
    if (!oc_ || video_.ctx || s.width <= 0 || s.height <= 0)
        return nullptr;
    const AVCodec* fallback = avcodec_find_encoder_by_name(c_->video ? c_->video : "");
    for (const AVCodec* cd : {codec, fallback}) {
        if (!cd)
            continue;
        AVPixelFormat fmt = s.pixFmt != AV_PIX_FMT_NONE ? s.pixFmt : AV_PIX_FMT_YUV420P;
        if (cd->pix_fmts) {
            const AVPixelFormat wanted = fmt;
            fmt = cd->pix_fmts[0];
            for (const AVPixelFormat* p = cd->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                if (*p == wanted || (cd->id == AV_CODEC_ID_GIF && *p == AV_PIX_FMT_PAL8)) {
                    fmt = *p;
                    break;
                }
        }
        AVDictionary* opts = nullptr;
        const bool x264 = std::strcmp(cd->name, "libx264") == 0;
        // A rate kept over the whole film alone lets a stretch spend several times the
        // rate after a flat one that left its share unspent: the rate is also a peak
        // (half as much again, over a buffer of two seconds), so that every stretch
        // keeps near it. x264 keeps that peak over frames encoded at once only
        // approximately, each run a little otherwise: a rate-kept picture is coded one
        // frame at a time (the look-ahead still on several threads), the same file
        // every run.
        const bool peakLimited = x264 && s.kbps > 0;
        if (x264) {
            av_dict_set(&opts, "preset", s.x264Preset, 0);
            if (s.kbps <= 0 && s.x264Crf > 0)
                av_dict_set_int(&opts, "crf", s.x264Crf, 0);
            if (peakLimited) {
                const int lookahead = std::clamp(s.threads > 0 ? s.threads : usableCores(), 1, 16);
                av_dict_set(&opts, "x264-params", ("lookahead-threads=" + std::to_string(lookahead)).c_str(), 0);
            }
        }
        const bool ok = openEncoder(video_, cd, [&](AVCodecContext* ctx) {
            ctx->width = s.width;
            ctx->height = s.height;
            ctx->pix_fmt = fmt;
            ctx->time_base = av_inv_q(s.rate);
            ctx->framerate = s.rate;
            ctx->sample_aspect_ratio = s.sar;
            // Tagged, so that a player shows the colours the frames were converted in.
            tagExportColour(ctx);
            ctx->thread_count = peakLimited ? 1 : s.threads;
            if (s.kbps > 0) {
                ctx->bit_rate = int64_t(s.kbps) * 1000;
                if (peakLimited) {
                    ctx->rc_max_rate = ctx->bit_rate * kPeakRateHalves / 2;
                    ctx->rc_buffer_size = int(std::min<int64_t>(ctx->bit_rate * kPeakBufferSeconds, INT_MAX));
                }
            } else if (!x264 && cd->id != AV_CODEC_ID_GIF) {
                // Encoders without a quality mode of their own: a fixed, good quantiser.
                ctx->flags |= AV_CODEC_FLAG_QSCALE;
                ctx->global_quality = FF_QP2LAMBDA * 3;
            }
            if (cd->id == AV_CODEC_ID_MPEG4 || cd->id == AV_CODEC_ID_WMV2 || cd->id == AV_CODEC_ID_MSMPEG4V3)
                ctx->gop_size = std::max(1, int(av_q2d(s.rate) * 2));
            // Frames stored in decoding order with no times of their own: a reordered
            // frame would show late by its reordering delay.
            if (keepsNoTimes(*c_))
                ctx->max_b_frames = 0;
        }, &opts);
        av_dict_free(&opts);
        if (ok) {
            video_.frameDuration = 1;
            return &video_;
        }
    }
    return nullptr;
}

StreamEncoder* OutputFile::addAudio(const AVCodec* codec, const AudioSettings& s)
{
    if (!oc_ || audio_.ctx)
        return nullptr;
    const AVCodec* fallback = avcodec_find_encoder_by_name(c_->audio ? c_->audio : "");
    for (const AVCodec* cd : {codec, fallback}) {
        if (!cd)
            continue;
        AVSampleFormat fmt = cd->sample_fmts ? cd->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        if (cd->sample_fmts) {
            bool found = false;
            for (AVSampleFormat want : {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S16}) {
                for (const AVSampleFormat* p = cd->sample_fmts; *p != AV_SAMPLE_FMT_NONE && !found; ++p)
                    if (*p == want) {
                        fmt = want;
                        found = true;
                    }
                if (found)
                    break;
            }
        }
        int rate = s.rate > 0 ? s.rate : 44100;
        if (cd->supported_samplerates) {
            int best = cd->supported_samplerates[0];
            for (const int* r = cd->supported_samplerates; *r; ++r)
                if (std::abs(*r - rate) < std::abs(best - rate))
                    best = *r;
            rate = best;
        }
        AVChannelLayout layout{};
        const int want = std::clamp(s.channels > 0 ? s.channels : 2, 1, 8);
        if (cd->ch_layouts) {
            const AVChannelLayout* best = nullptr;
            for (const AVChannelLayout* l = cd->ch_layouts; l->nb_channels; ++l)
                if (l->nb_channels <= want && (!best || l->nb_channels > best->nb_channels))
                    best = l;
            if (!best)
                best = cd->ch_layouts;
            av_channel_layout_copy(&layout, best);
        } else {
            av_channel_layout_default(&layout, want);
        }
        const int64_t bitRate = int64_t(s.kbps > 0 ? s.kbps : (layout.nb_channels > 1 ? 192 : 96)) * 1000;
        // A raw AAC stream tells no length: readers take it from the size and the bit
        // rate of its first frames. The encoder spends far fewer bits on quiet
        // stretches (silence: a twentieth) and a little more than its rate on some
        // sounds, so a film whose sound starts loud read as half its length. Its frames
        // are padded to the rate (write()); the encoder is given a little less, so that
        // few of its frames are longer than the rate.
        const bool padded = !std::strcmp(c_->muxer, "adts") && cd->id == AV_CODEC_ID_AAC;
        const bool ok = openEncoder(audio_, cd, [&](AVCodecContext* ctx) {
            ctx->sample_fmt = fmt;
            ctx->sample_rate = rate;
            av_channel_layout_copy(&ctx->ch_layout, &layout);
            ctx->time_base = AVRational{1, rate};
            ctx->bit_rate = padded ? int64_t(double(bitRate) * kAacEncoderShare) : bitRate;
        }, nullptr);
        av_channel_layout_uninit(&layout);
        if (ok) {
            const AVCodecContext* ctx = audio_.ctx.get();
            // The encoder dates its first packet (the priming) before 0, and the muxer
            // would move every stream on to make it 0: the picture by a whole frame, which
            // AVI stores as an empty frame after the first, so frame 1 and all after it
            // showed a frame late. In AVI the priming starts at 0 instead: the picture
            // keeps its times, and the sound follows it by the priming (MP3: 1105
            // samples), which AVI has no way to trim.
            //
            // Readers play the priming as sound wherever nothing trims it: in AVI and in
            // a raw AAC stream the sound reached the ear that much late (MP3 in AVI 24 ms,
            // AAC 23 ms), so the encoder is given the sound from the priming's length on.
            if (keepsNoTimes(*c_) && ctx->initial_padding > 0)
                audio_.leadIn = ctx->initial_padding;
            if ((keepsNoTimes(*c_) || !std::strcmp(c_->muxer, "adts")) && ctx->initial_padding > 0)
                audio_.skipIn = ctx->initial_padding;
            if (padded && ctx->bit_rate > 0 && ctx->frame_size > 0 && ctx->sample_rate > 0) {
                // The rate asked for, or what the encoder could take of it.
                const double target = std::min(double(bitRate), double(ctx->bit_rate) / kAacEncoderShare);
                const double perFrame = target * ctx->frame_size / ctx->sample_rate / 8;
                // A frame may make up a few bytes (below) and stay within the format's limit.
                const double most = kAacMaxFrameBytesPerChannel * ctx->ch_layout.nb_channels + kAdtsHeaderBytes - 8;
                audio_.paddedFrameBytes = std::min(perFrame, most);
            }
            return &audio_;
        }
    }
    return nullptr;
}

bool OutputFile::start()
{
    if (!oc_ || started_ || (!video_.ctx && !audio_.ctx))
        return failed(RDVE_E_WRITE);
    if (!(oc_->oformat->flags & AVFMT_NOFILE)) {
        // Created locked, before the muxer opens it: no other writer ever sees it unheld.
        lockFd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (lockFd_ < 0)
            return ioFailed(AVERROR(errno));
        lockWhole(lockFd_);
        if (const int r = avio_open(&oc_->pb, fileUrl(temp_).c_str(), AVIO_FLAG_WRITE); r < 0) {
            std::remove(temp_.c_str());
            ::close(lockFd_);
            lockFd_ = -1;
            return ioFailed(r);
        }
    }
    started_ = true;
    // MP4 and QuickTime files keep keys of their own only when asked to.
    AVDictionary* opts = nullptr;
    if (oc_->metadata && (!std::strcmp(c_->muxer, "mp4") || !std::strcmp(c_->muxer, "mov")))
        av_dict_set(&opts, "movflags", "use_metadata_tags", 0);
    const int header = avformat_write_header(oc_, &opts);
    av_dict_free(&opts);
    if (header < 0) {
        // A write error of the file, or the muxer refusing the streams as set.
        if (oc_->pb && oc_->pb->error < 0)
            return ioFailed(oc_->pb->error);
        return failed(RDVE_E_UNSUPPORTED);
    }
    if (overSpaceLimit())
        return ioFailed(AVERROR(ENOSPC));
    return true;
}

bool OutputFile::write(StreamEncoder& e, const AVFrame* frame)
{
    if (!started_ || e.flushed)
        return false;
    if (avcodec_send_frame(e.ctx.get(), frame) < 0)
        return false;
    if (!frame)
        e.flushed = true;
    for (;;) {
        const int r = avcodec_receive_packet(e.ctx.get(), pkt_.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return false;
        if (e.frameDuration > 0 && pkt_->duration <= 0)
            pkt_->duration = e.frameDuration; // keeps the last frame on screen for its time
        if (e.paddedFrameBytes > 0) {
            // Each frame makes up what the frames before it left short of the rate.
            const int64_t due = std::llround(double(e.packets + 1) * e.paddedFrameBytes) - e.paddedBytes;
            const int64_t most = int64_t(e.paddedFrameBytes) + 8 - kAdtsHeaderBytes;
            const int64_t want = std::min(due - kAdtsHeaderBytes, most);
            if (want > pkt_->size)
                padAacFrame(pkt_.get(), int(want));
            e.paddedBytes += pkt_->size + kAdtsHeaderBytes;
        }
        if (e.leadIn > 0) {
            if (pkt_->pts != AV_NOPTS_VALUE)
                pkt_->pts += e.leadIn;
            if (pkt_->dts != AV_NOPTS_VALUE)
                pkt_->dts += e.leadIn;
        }
        av_packet_rescale_ts(pkt_.get(), e.ctx->time_base, e.st->time_base);
        pkt_->stream_index = e.st->index;
        if (const int w = av_interleaved_write_frame(oc_, pkt_.get()); w < 0)
            return oc_->pb && oc_->pb->error < 0 ? ioFailed(oc_->pb->error) : ioFailed(w);
        ++e.packets;
        if (overSpaceLimit())
            return ioFailed(AVERROR(ENOSPC));
    }
}

bool OutputFile::finish()
{
    if (!started_ || done_)
        return false;
    for (StreamEncoder* e : {&video_, &audio_})
        if (e->ctx && !e->flushed && !write(*e, nullptr))
            return false;
    if (const int r = av_write_trailer(oc_); r < 0)
        return oc_->pb && oc_->pb->error < 0 ? ioFailed(oc_->pb->error) : ioFailed(r);
    if (overSpaceLimit())
        return ioFailed(AVERROR(ENOSPC));
    if (!(oc_->oformat->flags & AVFMT_NOFILE)) {
        // The last buffered bytes go out here: a full disk can show only now.
        avio_flush(oc_->pb);
        const int pending = oc_->pb->error;
        const int r = avio_closep(&oc_->pb);
        if (pending < 0 || r < 0)
            return ioFailed(pending < 0 ? pending : r);
    }
    video_.ctx.reset();
    audio_.ctx.reset();
    avformat_free_context(oc_);
    oc_ = nullptr;
    const bool renamed = std::rename(temp_.c_str(), path_.c_str()) == 0;
    const int err = errno;
    if (!renamed)
        std::remove(temp_.c_str());
    releaseLock();
    done_ = true;
    return renamed || ioFailed(AVERROR(err));
}

void OutputFile::releaseLock()
{
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

void OutputFile::abandon()
{
    video_.ctx.reset();
    audio_.ctx.reset();
    if (oc_) {
        if (oc_->pb)
            avio_closep(&oc_->pb);
        avformat_free_context(oc_);
        oc_ = nullptr;
    }
    if (started_ && !done_)
        std::remove(temp_.c_str());
    releaseLock();
    done_ = true;
}

void toSampleFormat(const float* in, int n, int channels, AVFrame* out)
{
    const auto fmt = AVSampleFormat(out->format);
    auto s16 = [](float v) { return int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767.f)); };
    auto s32 = [](float v) { return int32_t(std::llround(double(std::clamp(v, -1.f, 1.f)) * 2147483647.0)); };
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) {
            const float v = in[size_t(i) * channels + c];
            switch (fmt) {
            case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(out->extended_data[c])[i] = v; break;
            case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(out->data[0])[size_t(i) * channels + c] = v; break;
            case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(out->extended_data[c])[i] = s16(v); break;
            case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(out->data[0])[size_t(i) * channels + c] = s16(v); break;
            case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(out->extended_data[c])[i] = s32(v); break;
            case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(out->data[0])[size_t(i) * channels + c] = s32(v); break;
            case AV_SAMPLE_FMT_DBLP: reinterpret_cast<double*>(out->extended_data[c])[i] = v; break;
            case AV_SAMPLE_FMT_DBL: reinterpret_cast<double*>(out->data[0])[size_t(i) * channels + c] = v; break;
            default: break;
            }
        }
}

} // namespace rdve
