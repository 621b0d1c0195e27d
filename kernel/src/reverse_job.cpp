// Reversed copies (rdVEMediaReverse...): the source played backwards, picture and
// sound, as H.264/AAC mp4 of the same size (to the pixel: 4:4:4 when a side is odd),
// frame rate and duration.
//
// Memory stays bounded whatever the length: the output is made in chunks of a few
// seconds from the source's end to its start. Each chunk's frames are decoded forward
// into a temporary file of raw pictures beside the output, then read back in reverse
// order and encoded; its sound is read and reversed in memory (a few seconds of
// samples). Progress stays at or below 98.9 until the file is complete under its final
// name (it is written to a hidden temporary file and renamed), then reads 100.
#include "api_util.h"
#include "colour.h"
#include "audio_decoder.h"
#include "decoder.h"
#include "export_job.h"
#include "export_output.h"

extern "C" {
#include <libavutil/display.h>
}

#include <condition_variable>
#include <cstdio>
#include <unistd.h>

using namespace rdve;
using namespace rdve::api;

namespace {

constexpr int64_t kChunkUs = 2000000;    // at least this much per chunk
constexpr int64_t kMaxChunkUs = 4000000; // grown up to this to follow long key-frame gaps
constexpr double kMaxRunning = 98.9;

// m guards input, output and running, and cv reports that running has dropped. stop and progress
// are atomic, so the encoding loop and callers polling progress need no lock.
struct ReverseJob : Object {
    static constexpr Kind kKind = Kind::Reverse;
    ReverseJob() : Object(kKind) {}
    std::mutex m;
    std::condition_variable cv;
    std::string input, output;
    bool running = false;
    std::atomic<bool> stop{false};
    std::atomic<double> progress{0.0};

    // Raises progress to p but never lowers it: a failed exchange reloads cur, and the loop ends
    // once cur has reached p.
    void advance(double p)
    {
        p = std::min(p, kMaxRunning);
        double cur = progress.load();
        while (p > cur && !progress.compare_exchange_weak(cur, p)) {
        }
    }
};

struct SourceFacts {
    int64_t keyGapUs = 0; // longest distance between key frames (0 = unknown)
    int sampleRate = 0, channels = 0;
    int64_t durationUs = 0;
};

// Reads only the container's header data and index. Fields stay 0 when the file does not open or
// has no such stream, and reverse() takes sampleRate 0 as "no sound".
SourceFacts probe(const std::string& path)
{
    SourceFacts f;
    FormatCtxPtr fc;
    if (openMediaFile(path, fc) < 0)
        return f;
    f.durationUs = fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? fc->duration : 0;
    const int ai = av_find_best_stream(fc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (ai >= 0) {
        f.sampleRate = fc->streams[ai]->codecpar->sample_rate;
        f.channels = fc->streams[ai]->codecpar->ch_layout.nb_channels;
    }
    const int vi = av_find_best_stream(fc.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi >= 0) {
        AVStream* st = fc->streams[vi];
        int64_t last = AV_NOPTS_VALUE;
        const int n = avformat_index_get_entries_count(st);
        for (int i = 0; i < n; ++i) {
            const AVIndexEntry* e = avformat_index_get_entry(st, i);
            if (!e || !(e->flags & AVINDEX_KEYFRAME))
                continue;
            // Index timestamps are in the stream's time base. Key frames at 0, 2 and 7 s leave
            // keyGapUs at 5000000.
            if (last != AV_NOPTS_VALUE)
                f.keyGapUs = std::max(f.keyGapUs, av_rescale_q(e->timestamp - last, st->time_base, AV_TIME_BASE_Q));
            last = e->timestamp;
        }
    }
    return f;
}

// "/a/clip.mp4" with suffix ".frames" in process 4242 becomes "/a/.clip.mp4.4242.frames". It
// shares the output's directory, and the process id keeps two processes apart.
std::string hiddenBeside(const std::string& path, const char* suffix)
{
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + name + "." + std::to_string(::getpid()) + suffix;
}

// Raw pictures of one chunk, in a temporary file: slot k holds one packed frame.
class FrameStore {
public:
    // Runs on every return from reverse() once the store exists, so the raw pictures do not
    // outlive the job, whether it succeeds, fails or is stopped.
    ~FrameStore()
    {
        if (f_)
            std::fclose(f_);
        if (!path_.empty())
            std::remove(path_.c_str());
    }
    bool open(const std::string& path, int w, int h, AVPixelFormat fmt)
    {
        path_ = path;
        w_ = w;
        h_ = h;
        fmt_ = fmt;
        // Packed with alignment 1, so all slots have one size: 1920 x 1080 in 4:2:0 takes 3110400
        // bytes, and slot 3 starts at 9331200.
        bytes_ = av_image_get_buffer_size(fmt, w, h, 1);
        f_ = std::fopen(path.c_str(), "w+b");
        buf_.resize(size_t(std::max(0, bytes_)));
        return f_ && bytes_ > 0;
    }
    bool put(int64_t slot, const AVFrame* yuv)
    {
        if (av_image_copy_to_buffer(buf_.data(), bytes_, yuv->data, yuv->linesize, fmt_, w_, h_, 1) < 0)
            return false;
        // Slots are addressed by seeking. The seek here and in get() is also what C requires
        // between writing and reading the same update stream.
        return fseeko(f_, off_t(slot) * bytes_, SEEK_SET) == 0 && std::fwrite(buf_.data(), 1, size_t(bytes_), f_) == size_t(bytes_);
    }
    // Reads through buf_ into a frame with its own buffers, so the next get() or put() may reuse
    // buf_. A short read gives null.
    FramePtr get(int64_t slot)
    {
        if (fseeko(f_, off_t(slot) * bytes_, SEEK_SET) != 0 || std::fread(buf_.data(), 1, size_t(bytes_), f_) != size_t(bytes_))
            return nullptr;
        FramePtr fr(av_frame_alloc());
        fr->format = fmt_;
        fr->width = w_;
        fr->height = h_;
        if (av_frame_get_buffer(fr.get(), 0) < 0)
            return nullptr;
        uint8_t* src[4];
        int lines[4];
        av_image_fill_arrays(src, lines, buf_.data(), fmt_, w_, h_, 1);
        av_image_copy(fr->data, fr->linesize, const_cast<const uint8_t**>(src), lines, fmt_, w_, h_);
        return fr;
    }

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    int w_ = 0, h_ = 0, bytes_ = 0;
    AVPixelFormat fmt_ = AV_PIX_FMT_YUV420P;
    std::vector<uint8_t> buf_;
};

// Runs on the caller's thread without job.m. Reading the paths is sound because the setters refuse
// changes while running is set. It opens the source, sets up the encoders, then makes the output
// chunk by chunk, checking job.stop at each picture. Either stream may be missing, but not both.
int reverse(ReverseJob& job)
{
    const std::string in = job.input, outPath = job.output;
    const SourceFacts sf = probe(in);
    auto vdec = VideoDecoder::open(in, 4);
    if (vdec && vdec->facts().still)
        return RDVE_E_ARGUMENT; // a picture has no direction
    const int arate = sf.sampleRate > 0 ? sf.sampleRate : 44100;
    // Mono stays mono; anything wider is requested as stereo. Without sound this gives 1, which is
    // then unused.
    const int ach = std::clamp(sf.channels, 1, 2);
    auto adec = sf.sampleRate > 0 ? AudioDecoder::open(in, arate, ach) : nullptr;
    if (!vdec && !adec)
        return RDVE_E_IO;

    // In microseconds. The picture's length decides when there is one, and the sound is cut or
    // read to fit it.
    const int64_t T = vdec ? vdec->facts().duration : sf.durationUs;
    if (T <= 0)
        return RDVE_E_IO;
    const double fps = vdec && vdec->facts().fps > 0 ? vdec->facts().fps : 25.0;
    // The bound leaves room for rates such as 30000/1001, so 29.97 fps is not rounded to a nearby
    // fraction.
    AVRational rate = av_d2q(fps, 1001000);
    if (rate.num <= 0 || rate.den <= 0)
        rate = AVRational{25, 1};
    // Output length in frames: 10 s at 25 fps gives 250. At least 1, so the divisions by N below
    // hold.
    const int64_t N = std::max<int64_t>(1, av_rescale_q(T, AV_TIME_BASE_Q, av_inv_q(rate)));

    static const Container kMp4{"mp4", "mp4", "libx264", "aac"};
    OutputFile out;
    if (!out.open(outPath, kMp4))
        return RDVE_E_IO;
    StreamEncoder* ve = nullptr;
    StreamEncoder* ae = nullptr;
    int W = 0, H = 0;
    AVPixelFormat pixFmt = AV_PIX_FMT_YUV420P;
    if (vdec) {
        const VideoFacts& f = vdec->facts();
        VideoSettings vs;
        vs.rate = rate;
        vs.sar = f.sar;
        vs.x264Preset = "veryfast";
        vs.x264Crf = 18; // an intermediate that is edited further: keep it close to the source
        vs.threads = ExportJob::encoderThreads();
        // The copy stands in for the source, so it keeps its size to the pixel. 4:2:0
        // H.264 needs even sides; an odd side is kept with full-size colour planes
        // (4:4:4), and only an encoder without them gets the even size below it.
        const int w = std::max(1, f.rawWidth), h = std::max(1, f.rawHeight);
        const bool odd = (w | h) & 1;
        struct Try {
            int w, h;
            AVPixelFormat fmt;
        };
        std::vector<Try> tries;
        // For 1279 x 720 the tries are 1279 x 720 in 4:4:4, then 1278 x 720 in 4:2:0. An even size
        // gets the second kind only.
        if (odd)
            tries.push_back({w, h, AV_PIX_FMT_YUV444P});
        tries.push_back({std::max(2, w & ~1), std::max(2, h & ~1), AV_PIX_FMT_YUV420P});
        for (const Try& t : tries) {
            vs.width = t.w;
            vs.height = t.h;
            vs.pixFmt = t.fmt;
            if ((ve = out.addVideo(avcodec_find_encoder_by_name("libx264"), vs))) {
                W = t.w;
                H = t.h;
                // Taken from the encoder's own context, so the scaler, the store and the frames
                // sent all use the format it works in.
                pixFmt = ve->ctx->pix_fmt;
                break;
            }
        }
        if (!ve)
            return RDVE_E_UNSUPPORTED;
        // Pictures are copied unturned at their raw size, so the source's rotation has to travel
        // as a display matrix of nine 32-bit values.
        if (f.rotation != 0) {
            if (auto* m = reinterpret_cast<int32_t*>(av_stream_new_side_data(ve->st, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4)))
                av_display_rotation_set(m, -double(f.rotation));
        }
    }
    if (adec) {
        AudioSettings as;
        as.rate = arate;
        as.channels = ach;
        as.kbps = 192;
        ae = out.addAudio(avcodec_find_encoder_by_name("aac"), as);
        if (!ae)
            return RDVE_E_UNSUPPORTED;
    }
    if (!out.start())
        return RDVE_E_IO;

    // Chunk length in output frames: a few seconds, longer for sources with sparse key frames.
    const int64_t chunkUs = std::clamp<int64_t>(sf.keyGapUs, kChunkUs, kMaxChunkUs);
    // At 25 fps an unknown gap gives 50 frames, a 3 s gap 75 and a 10 s gap 100. Longer chunks
    // mean fewer returns to an earlier key frame, at the price of a larger temporary file.
    const int64_t L = std::max<int64_t>(1, av_rescale_q(chunkUs, AV_TIME_BASE_Q, av_inv_q(rate)));
    FrameStore store;
    if (ve && !store.open(hiddenBeside(outPath, ".frames"), W, H, pixFmt))
        return RDVE_E_IO;
    SwsHolder sws;
    FramePtr yuv(av_frame_alloc());
    if (ve) {
        yuv->format = pixFmt;
        yuv->width = W;
        yuv->height = H;
        if (av_frame_get_buffer(yuv.get(), 0) < 0)
            return RDVE_E_IO;
    }

    const int aEncRate = ae ? ae->ctx->sample_rate : 0;
    const int aEncCh = ae ? ae->ctx->ch_layout.nb_channels : 0;
    const int64_t S = ae ? av_rescale(T, aEncRate, 1000000) : 0;
    const int frameSize = ae && ae->ctx->frame_size > 0 ? ae->ctx->frame_size : 1024;
    std::vector<float> chunkAudio, pending;
    int64_t audioPts = 0;
    // Sends whole encoder frames and keeps the rest in pending for the next chunk; only the last
    // call may send a short one. With 1024 samples a frame, 96000 samples make 93 frames and leave
    // 768. audioPts counts samples across chunks, so the sound stays continuous.
    auto emitAudio = [&](bool last) {
        while (pending.size() >= size_t(frameSize) * aEncCh || (last && !pending.empty())) {
            const int n = int(std::min<size_t>(frameSize, pending.size() / aEncCh));
            FramePtr f(av_frame_alloc());
            f->nb_samples = n;
            f->format = ae->ctx->sample_fmt;
            f->sample_rate = aEncRate;
            if (av_channel_layout_copy(&f->ch_layout, &ae->ctx->ch_layout) < 0 || av_frame_get_buffer(f.get(), 0) < 0)
                return false;
            toSampleFormat(pending.data(), n, aEncCh, f.get());
            f->pts = audioPts;
            audioPts += n;
            pending.erase(pending.begin(), pending.begin() + size_t(n) * aEncCh);
            if (!out.write(*ae, f.get()))
                return false;
        }
        return true;
    };

    int result = RDVE_OK;
    // j counts output frames, i source frames, with i = N - 1 - j. For N = 250 and L = 100 the
    // chunks [0, 100), [100, 200) and [200, 250) take source frames 150-249, 50-149 and 0-49.
    for (int64_t j0 = 0; j0 < N && result == RDVE_OK; j0 += L) {
        const int64_t j1 = std::min(N, j0 + L);
        if (ve) {
            // Source frames N-1-j for j in [j0, j1), decoded forward into the store.
            const int64_t iLo = N - j1, iHi = N - 1 - j0;
            // Forward order lets the decoder run on from one picture to the next; the turning
            // round is left to the store.
            for (int64_t i = iLo; i <= iHi; ++i) {
                if (job.stop) {
                    result = RDVE_E_STATE;
                    break;
                }
                const AVFrame* f = vdec->frameAt(av_rescale_q(i, av_inv_q(rate), AV_TIME_BASE_Q));
                if (!f) {
                    result = RDVE_E_IO;
                    break;
                }
                // The copy is written (and tagged) in the colours of an export of its size.
                SwsContext* c = sws.get(SwsKey{f->width, f->height, f->format, W, H, pixFmt, SWS_BICUBIC, 1,
                                               colourOf(*f), exportColour(H, pixFmt)});
                // One yuv frame serves every picture, since put() copies it out. sws_scale returns
                // the rows written, so anything but H is a failure.
                if (!c || av_frame_make_writable(yuv.get()) < 0 ||
                    sws_scale(c, f->data, f->linesize, 0, f->height, yuv->data, yuv->linesize) != H ||
                    !store.put(i - iLo, yuv.get())) {
                    result = RDVE_E_IO;
                    break;
                }
                // Decoding counts for the first half of a chunk and encoding for the second. With
                // N = 250 and j0 = 100, the 50th picture decoded gives 98.9 * 125 / 250 = 49.45.
                job.advance(kMaxRunning * (double(j0) + 0.5 * double(i - iLo + 1)) / double(N));
            }
            for (int64_t j = j0; j < j1 && result == RDVE_OK; ++j) {
                if (job.stop) {
                    result = RDVE_E_STATE;
                    break;
                }
                // With N = 250 and j0 = 100, iLo is 50: j = 100 reads slot 99 and j = 199 reads
                // slot 0.
                FramePtr f = store.get(N - 1 - j - iLo);
                if (!f) {
                    result = RDVE_E_IO;
                    break;
                }
                f->pts = j;
                if (!out.write(*ve, f.get()))
                    result = RDVE_E_IO;
                job.advance(kMaxRunning * (double(j0) + 0.5 * double(j1 - j0) + 0.5 * double(j - j0 + 1)) / double(N));
            }
        }
        if (ae && result == RDVE_OK) {
            // The same span of sound, read forward and turned round.
            const int64_t k0 = av_rescale(j0, S, N), k1 = j1 == N ? S : av_rescale(j1, S, N);
            // Both ends are scaled from absolute frame numbers, not added up, so neighbouring
            // chunks meet without a gap or overlap, and the last ends exactly at S.
            const int n = int(k1 - k0);
            chunkAudio.resize(size_t(n) * aEncCh);
            // With S = 480000, N = 250 and frames [100, 200), k0 is 192000 and k1 is 384000:
            // 192000 samples are read from 96000 on, and the last of them comes out first.
            adec->read(S - k1, n, chunkAudio.data());
            // Swaps whole sample groups, so time is reversed while left and right keep their
            // places.
            for (int a = 0, b = n - 1; a < b; ++a, --b)
                for (int c = 0; c < aEncCh; ++c)
                    std::swap(chunkAudio[size_t(a) * aEncCh + c], chunkAudio[size_t(b) * aEncCh + c]);
            pending.insert(pending.end(), chunkAudio.begin(), chunkAudio.end());
            if (!emitAudio(j1 == N))
                result = RDVE_E_IO;
        }
        // The only progress step for a source without pictures; otherwise it confirms the value
        // the encoding loop reached.
        job.advance(kMaxRunning * double(j1) / double(N));
    }
    // Catches a stop that came after the last check in the loop, including one during sound-only
    // work, before the file gets its final name.
    if (result == RDVE_OK && job.stop)
        result = RDVE_E_STATE;
    if (result != RDVE_OK) {
        out.abandon();
        return result;
    }
    if (!out.finish()) {
        out.abandon();
        return RDVE_E_IO;
    }
    return RDVE_OK;
}

// Looks the job up, then tests alive again under its lock, because Close may have removed it
// between the two steps.
template <class F> int withJob(VE_REVERSE h, F&& f)
{
    auto job = get<ReverseJob>(h);
    if (!job)
        return RDVE_E_HANDLE;
    std::lock_guard lk(job->m);
    if (!job->alive)
        return RDVE_E_HANDLE;
    return f(*job);
}

// Blocks until a running encode has returned; an idle job passes at once. The wait releases m so
// that Encode can clear running. stop is never reset, so the job cannot be encoded afterwards.
int stopJob(ReverseJob& job)
{
    std::unique_lock lk(job.m);
    job.stop = true;
    job.cv.wait(lk, [&] { return !job.running; });
    return RDVE_OK;
}

} // namespace

extern "C" {

VE_REVERSE rdVEMediaReverseCreate(void)
{
    RDVE_TRACE();
    // The registry is left as the only owner, so the job lives until it is closed or the process
    // exits.
    return Registry::instance().add(std::make_shared<ReverseJob>());
}

int rdVEMediaReverseSetInputFile(VE_REVERSE h, const char* path)
{
    RDVE_TRACE(h, path);
    if (!path || !*path)
        return RDVE_E_ARGUMENT;
    return withJob(h, [&](ReverseJob& j) {
        if (j.running)
            return RDVE_E_STATE;
        j.input = path;
        return RDVE_OK;
    });
}

int rdVEMediaReverseSetOutputPath(VE_REVERSE h, const char* path)
{
    RDVE_TRACE(h, path);
    if (!path || !*path)
        return RDVE_E_ARGUMENT;
    return withJob(h, [&](ReverseJob& j) {
        if (j.running)
            return RDVE_E_STATE;
        j.output = path;
        return RDVE_OK;
    });
}

// Synchronous: it returns when the copy is done or has failed, so progress and stop requests must
// come from other threads. The local shared_ptr keeps the job alive even if its handle is closed
// meanwhile.
int rdVEMediaReverseEncode(VE_REVERSE h)
{
    RDVE_TRACE(h);
    auto job = get<ReverseJob>(h);
    if (!job)
        return RDVE_E_HANDLE;
    {
        std::lock_guard lk(job->m);
        if (!job->alive)
            return RDVE_E_HANDLE;
        if (job->running || job->stop)
            return RDVE_E_STATE;
        if (job->input.empty() || job->output.empty())
            return RDVE_E_ARGUMENT;
        job->running = true;
        job->progress = 0.0;
    }
    // Run without the lock. If it were held, Stop could not set the flag until the work was over,
    // and the setters would block instead of returning RDVE_E_STATE.
    const int r = reverse(*job);
    {
        std::lock_guard lk(job->m);
        job->running = false;
        // Stored directly, since advance() caps at kMaxRunning. After a failure or a stop,
        // progress keeps its last value.
        if (r == RDVE_OK)
            job->progress = 100.0;
    }
    job->cv.notify_all();
    return r;
}

double rdVEMediaReverseGetProgress(VE_REVERSE h)
{
    RDVE_TRACE(h);
    auto job = get<ReverseJob>(h);
    return job ? job->progress.load() : 0.0;
}

int rdVEMediaReverseStop(VE_REVERSE h)
{
    RDVE_TRACE(h);
    auto job = get<ReverseJob>(h);
    if (!job)
        return RDVE_E_HANDLE;
    return stopJob(*job);
}

// Ends the work before unregistering. No encode can slip in between stopJob() and the lock, since
// stop stays set. Removing under m makes alive change under the lock that withJob() and Encode
// check it with.
int rdVEMediaReverseClose(VE_REVERSE h)
{
    RDVE_TRACE(h);
    auto job = get<ReverseJob>(h);
    if (!job)
        return RDVE_E_HANDLE;
    stopJob(*job);
    std::lock_guard lk(job->m);
    Registry::instance().remove(h);
    return RDVE_OK;
}

} // extern "C"
