// C entry points: media facts (probe) and snapshot jobs. Thread-safe: every call
// opens its own demuxer, every snapshot job has its own decoder and lock.
#include "api_util.h"
#include "decoder.h"
#include "picture.h"
#include "source.h"
#include "still_image.h"

#include <climits>
#include <cstring>

using namespace rdve;
using namespace rdve::api;

namespace {

constexpr int64_t kStillDuration = 5000000;

struct SnapshotJob : Object {
    static constexpr Kind kKind = Kind::Snapshot;
    SnapshotJob() : Object(kKind) {}
    std::mutex mtx;
    std::unique_ptr<VideoDecoder> dec;
    FrameScaler scaler;
    Image scratch, turned;
};

int32_t toInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

void copyName(char (&dst)[128], const char* src)
{
    std::strncpy(dst, src ? src : "", sizeof dst - 1);
    dst[sizeof dst - 1] = 0;
}

void describeVideo(const VideoFacts& f, int64_t bitRate, VE_VIDEO_INFO& video)
{
    copyName(video.codecName, f.codec.c_str());
    video.width = f.displayWidth;
    video.height = f.displayHeight;
    video.bitRate = toInt32(bitRate);
    video.frameRate = f.still ? 0.0 : f.fps;
    video.aspect = f.displayHeight > 0 ? double(f.displayWidth) / f.displayHeight : 0.0;
}

} // namespace

extern "C" {

int rdVEGetMediaInfoLite(const char* path, int64_t* durationUs, VE_AUDIO_INFO* audio, VE_VIDEO_INFO* video)
{
    RDVE_TRACE(path, durationUs, audio, video);
    if (!path || !*path)
        return RDVE_E_ARGUMENT;
    FileStamp stamp;
    const bool stamped = stampFile(path, stamp);
    // A photo read by its own library (a HEIC FFmpeg cannot read, a JPEG beyond the
    // budget of a whole decoded picture) has nothing more for the demuxer to tell.
    if (photoKind(path) != PhotoKind::None) {
        if (auto dec = VideoDecoder::open(path, 1)) {
            if (stamped) {
                ProbedFile probed;
                probed.hasVideo = true;
                probed.facts = dec->facts();
                rememberProbe(path, stamp, probed);
            }
            if (durationUs)
                *durationUs = dec->facts().duration;
            if (video)
                describeVideo(dec->facts(), 0, *video);
            return RDVE_OK;
        }
        // Not read: the demuxer's open says why (beyond the budget, damaged).
    }
    FormatCtxPtr fc;
    const int opened = openMediaFile(path, fc);
    if (opened == kErrPixelBudget)
        return RDVE_E_LIMIT;
    if (opened < 0)
        return RDVE_E_IO;
    const int ai = av_find_best_stream(fc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int vi = av_find_best_stream(fc.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (ai < 0 && vi < 0)
        return RDVE_E_IO;
    // The picture must really decode (a damaged file answers failure, not a size).
    std::unique_ptr<VideoDecoder> dec;
    if (vi >= 0)
        dec = VideoDecoder::open(path, 1);
    if (!dec && ai < 0)
        return RDVE_E_IO;
    if (stamped) {
        // What was read serves the engine's next open of the file (a clip added to the
        // timeline after its facts were asked costs no second probe).
        ProbedFile probed;
        probed.hasVideo = dec != nullptr;
        probed.hasAudio = ai >= 0;
        if (dec)
            probed.facts = dec->facts();
        probed.fileDuration = fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? fc->duration : 0;
        rememberProbe(path, stamp, probed);
    }

    int64_t duration = fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? fc->duration : 0;
    if (dec && dec->facts().still && ai < 0)
        duration = dec->facts().duration; // pictures (incl. webp, named like a video): 5 s
    else if (duration <= 0 && dec)
        duration = dec->facts().duration;
    if (duration <= 0 && ai < 0)
        duration = kStillDuration;
    if (durationUs)
        *durationUs = duration;

    if (audio && ai >= 0) {
        const AVCodecParameters* par = fc->streams[ai]->codecpar;
        copyName(audio->codecName, avcodec_get_name(par->codec_id));
        audio->channels = par->ch_layout.nb_channels;
        audio->sampleRate = par->sample_rate;
        audio->bitRate = toInt32(par->bit_rate);
    }
    if (video && dec)
        describeVideo(dec->facts(), fc->streams[vi]->codecpar->bit_rate, *video);
    return RDVE_OK;
}

int rdVECancelPendingOpens(void)
{
    RDVE_TRACE();
    cancelPendingOpens();
    return RDVE_OK;
}

VE_SNAPSHOT rdVEMediaSnapshotOpen(const char* path)
{
    RDVE_TRACE(path);
    if (!path || !*path)
        return nullptr;
    auto job = std::make_shared<SnapshotJob>();
    // Two decoder threads: frame threading pays off on long forward reads but costs a
    // pipeline refill on every seek, and filmstrips seek often while the preview runs.
    job->dec = VideoDecoder::open(path, 2);
    if (!job->dec)
        return nullptr;
    return Registry::instance().add(job);
}

int rdVEMediaSnapshotBGRA(VE_SNAPSHOT h, int mode, int64_t t, int width, int height, uint8_t* bgra)
{
    RDVE_TRACE(h, mode, t, width, height, bgra);
    auto job = get<SnapshotJob>(h);
    if (!job)
        return RDVE_E_HANDLE;
    if (!bgra || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return RDVE_E_ARGUMENT;
    std::lock_guard lk(job->mtx);
    if (!job->alive)
        return RDVE_E_HANDLE;
    // Accurate: the frame at or before t; past the end, the last frame.
    const AVFrame* f = job->dec->frameAt(std::max<int64_t>(0, t));
    if (!f)
        return RDVE_E_IO;
    const int R = job->dec->facts().rotation;
    if (R == 0)
        return job->scaler.scale(f, 0, 0, f->width, f->height, width, height, bgra, width * 4) ? RDVE_OK
                                                                                             : RDVE_E_IO;
    const bool quarter = R == 90 || R == 270;
    const int tw = quarter ? height : width, th = quarter ? width : height;
    job->scratch.resize(tw, th);
    if (!job->scaler.scale(f, 0, 0, f->width, f->height, tw, th, job->scratch.px.data(), tw * 4))
        return RDVE_E_IO;
    rotateFlip(job->scratch, R, 0, job->turned);
    std::memcpy(bgra, job->turned.px.data(), job->turned.px.size());
    return RDVE_OK;
}

int rdVEMediaSnapshotClose(VE_SNAPSHOT h)
{
    RDVE_TRACE(h);
    auto job = get<SnapshotJob>(h);
    if (!job)
        return RDVE_E_HANDLE;
    std::lock_guard lk(job->mtx);
    if (!job->alive)
        return RDVE_E_HANDLE;
    Registry::instance().remove(h);
    return RDVE_OK;
}

} // extern "C"
