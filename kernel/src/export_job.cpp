#include "export_job.h"
#include "filter_chain.h"
#include "colour.h"

#include "audio_mixer.h"
#include "compositor.h"
#include "cores.h"
#include "picture_convert.h"
#include "yuv_grade.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <malloc.h>
#include <cmath>
#include <map>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace rdve {

namespace {

// One output frame on its way from the decoding thread to the composing thread.
struct FrameJob {
    int64_t index = 0;
    RenderPlan plan;
    std::vector<SourceFrame> frames; // each layer's decoded frame
};

// `in` centred on black in a W x H picture of its format (W, H at least its own size), or
// null when no memory is left. The offsets are even, so that 4:2:0 planes line up.
FramePtr centredOnBlack(const AVFrame& in, int W, int H)
{
    const auto format = AVPixelFormat(in.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    if (!desc || in.width > W || in.height > H)
        return nullptr;
    FramePtr out(av_frame_alloc());
    if (!out)
        return nullptr;
    out->format = in.format;
    out->width = W;
    out->height = H;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), &in) < 0)
        return nullptr;
    const ptrdiff_t lines[4] = {out->linesize[0], out->linesize[1], out->linesize[2], out->linesize[3]};
    if (av_image_fill_black(out->data, lines, format, in.color_range, W, H) < 0)
        return nullptr;
    const int x0 = ((W - in.width) / 2) & ~1, y0 = ((H - in.height) / 2) & ~1;
    int offsets[4] = {}, widths[4] = {};
    if (av_image_fill_linesizes(offsets, format, x0) < 0 || av_image_fill_linesizes(widths, format, in.width) < 0)
        return nullptr;
    const int planes = av_pix_fmt_count_planes(format);
    for (int p = 0; p < planes; ++p) {
        const bool chroma = (p == 1 || p == 2) && !(desc->flags & AV_PIX_FMT_FLAG_RGB);
        const int shift = chroma ? desc->log2_chroma_h : 0;
        const int rows = AV_CEIL_RSHIFT(in.height, shift);
        uint8_t* dst = out->data[p] + ptrdiff_t(y0 >> shift) * out->linesize[p] + offsets[p];
        av_image_copy_plane(dst, out->linesize[p], in.data[p], in.linesize[p], widths[p], rows);
    }
    return out;
}

// A finished picture on its way to the encoder: composed and converted, or the source's
// own frame, passed to the encoder as it is or graded on its planes first.
struct Picture {
    FramePtr frame;
    YuvGrade grade;
};

// Frames finished out of order (by the composing thread, or passed on by the decoding
// thread), handed on in order. Nothing may be put more than `window` frames ahead of
// the oldest one not yet taken (memory stays bounded); the oldest is always on its way,
// so nothing waits forever. Whoever sets `stop` calls wake().
template <class T> class InOrder {
public:
    InOrder(int64_t window, const std::atomic<bool>& stop) : window_(window), stop_(stop) {}
    bool put(int64_t index, T v)
    {
        std::unique_lock lk(m_);
        room_.wait(lk, [&] { return index < next_ + window_ || stop_; });
        if (stop_)
            return false;
        items_.emplace(index, std::move(v));
        const bool next = index == next_;
        lk.unlock();
        if (next)
            ready_.notify_one();
        return true;
    }
    // The next frame in order.
    bool take(T& v)
    {
        std::unique_lock lk(m_);
        ready_.wait(lk, [&] { return stop_ || (!items_.empty() && items_.begin()->first == next_); });
        if (stop_)
            return false;
        v = std::move(items_.begin()->second);
        items_.erase(items_.begin());
        ++next_;
        lk.unlock();
        room_.notify_all();
        return true;
    }
    void wake()
    {
        std::lock_guard lk(m_);
        room_.notify_all();
        ready_.notify_all();
    }

private:
    const int64_t window_;
    const std::atomic<bool>& stop_;
    std::mutex m_;
    std::condition_variable room_, ready_;
    std::map<int64_t, T> items_;
    int64_t next_ = 0;
};

// The plane grade of frames passed straight from a decoder, on the encoding thread just
// before each is encoded. Encoders of 4:2:0 pictures copy a frame in when it is sent,
// so one picture serves every frame (and stays in the cache); where the encoder keeps a
// frame (its buffer is shared), the next one takes a fresh picture from the pool.
class PlaneGrader {
public:
    explicit PlaneGrader(FramePool& pool) : pool_(pool) {}
    // in graded by g, valid until the next call; null when out of memory.
    AVFrame* grade(const AVFrame& in, const YuvGrade& g)
    {
        if (!tables_ || of_.contrast != g.contrast || of_.saturation != g.saturation || of_.bright != g.bright) {
            tables_.emplace(g);
            of_ = g;
        }
        if (!out_ || !av_buffer_is_writable(out_->buf[0]))
            out_ = pool_.get();
        if (!out_ || !tables_->apply(in, *out_))
            return nullptr;
        return out_.get();
    }

private:
    FramePool& pool_;
    std::optional<YuvGradeTables> tables_;
    YuvGrade of_;
    FramePtr out_;
};

// True when media m shows its picture untouched but for contrast, saturation and
// brightness (yuv_grade.h): no other look, region, effect or animation.
bool untouchedButGrade(const Media& m)
{
    const MediaParams& p = m.p;
    return p.opacity >= 1.0 && p.whiteBalance == 0 && p.sharp == 0 && p.vignette == 0 && p.beautyBlur == 0 &&
           p.beautyBright == 0 && p.beautyTone == 0 && p.thinFace == 0 && p.bigEye == 0 && p.blendMode == 0 &&
           p.maskPath.empty() && !p.chroma.enable && p.animation.config.empty() && m.zooms.empty() &&
           m.mosaics.empty() && m.delogos.empty();
}

// BGRA -> 8-bit palette pictures for gif: a palette generated for each frame.
class PaletteGraph {
public:
    ~PaletteGraph() { avfilter_graph_free(&g_); }
    bool init(int w, int h, AVRational tb)
    {
        g_ = avfilter_graph_alloc();
        if (!g_)
            return false;
        char args[160];
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=1/1", w, h,
                      int(AV_PIX_FMT_BGRA), tb.num, tb.den);
        const char* desc = "split[a][b];[a]palettegen=stats_mode=single:reserve_transparent=0[p];"
                           "[b][p]paletteuse=new=1:dither=sierra2_4a,format=pal8";
        return buildFilterChain(g_, false, args, desc, &src_, &sink_);
    }
    // Pushes one BGRA picture (null = end) and appends every finished one to out.
    bool push(FramePtr f, int64_t pts, std::vector<FramePtr>& out)
    {
        if (f) {
            f->pts = pts;
            if (av_buffersrc_add_frame(src_, f.get()) < 0)
                return false;
        } else if (av_buffersrc_add_frame(src_, nullptr) < 0) {
            return false;
        }
        for (;;) {
            FramePtr o(av_frame_alloc());
            const int r = av_buffersink_get_frame(sink_, o.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            out.push_back(std::move(o));
        }
    }

private:
    AVFilterGraph* g_ = nullptr;
    AVFilterContext* src_ = nullptr;
    AVFilterContext* sink_ = nullptr;
};

// The decoded frame of every layer of plan. Layers that show one file at one moment (a
// clip over a smaller copy of itself) share the frame of the first of them: the file is
// decoded once, not by a decoder (with its threads and frames) of each. A shared frame
// carries the first layer's serial with the top bit set, which no serial of the other
// source has, so the pictures placed from it are never taken for its own frames'.
void fetchShared(const RenderPlan& plan, std::vector<SourceFrame>& frames)
{
    const size_t n = plan.layers.size();
    constexpr size_t kOwn = ~size_t(0);
    std::vector<size_t> from(n, kOwn); // the layer whose frame layer i shares
    RenderPlan read;                   // the layers decoded: one of each file and moment
    std::vector<size_t> readIndex(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const LayerJob& l = plan.layers[i];
        for (size_t k = 0; k < i && l.src; ++k) {
            const LayerJob& o = plan.layers[k];
            if (from[k] == kOwn && o.src && o.src != l.src && o.sourceTime == l.sourceTime && !o.src->still() &&
                !l.src->still() && o.src->path() == l.src->path()) {
                from[i] = k;
                break;
            }
        }
        if (from[i] == kOwn) {
            readIndex[i] = read.layers.size();
            LayerJob j;
            j.src = l.src;
            j.sourceTime = l.sourceTime;
            read.layers.push_back(std::move(j));
        }
    }
    if (read.layers.size() == n) {
        fetchFrames(plan, frames);
        return;
    }
    std::vector<SourceFrame> got;
    fetchFrames(read, got);
    frames.clear();
    frames.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const SourceFrame& f = got[readIndex[from[i] == kOwn ? i : from[i]]];
        if (from[i] == kOwn) {
            frames[i].frame.reset(f.frame ? av_frame_clone(f.frame.get()) : nullptr);
            frames[i].serial = f.serial;
        } else if (f.frame) {
            frames[i].frame.reset(av_frame_clone(f.frame.get()));
            frames[i].serial = f.serial ^ (uint64_t(1) << 63);
        }
    }
}

} // namespace

void ExportJob::releasePassed(int64_t t)
{
    // The export only moves forward: media whose scene has ended are not needed again.
    std::vector<std::shared_ptr<MediaSource>> done;
    {
        std::lock_guard lk(comp_->mtx);
        for (const auto& s : comp_->scenes)
            if (s->end <= t)
                for (const auto& m : s->media)
                    if (m->source)
                        done.push_back(m->source);
        for (const auto& cap : comp_->captions)
            if (cap->end <= t && cap->source)
                done.push_back(cap->source);
    }
    // A passed media's decoder is kept for the next media of its file: a film of many
    // cuts from a few sources reads on or seeks in the decoders it has, rather than
    // reading a file's header and decoding its first frame at every cut.
    bool released = false;
    for (const auto& src : done)
        if (src->decoderOpen())
            released = src->parkDecoder() || released;
#ifdef __GLIBC__
    // A closed decoder's threads leave their frames in per-thread heaps that the next
    // decoder's new threads do not use: hand the free pages back when one closes, so that
    // the export's memory stays flat with the number of clips.
    if (released)
        malloc_trim(0);
#endif
}

bool ExportJob::directLocked(const RenderPlan& plan, YuvGrade& grade) const
{
    // One full-frame layer at the output size with nothing applied to it but a colour
    // grade: the decoded frame is already the output picture (no scaling or colour
    // conversion needed), graded on its planes. A transition in progress or a filter
    // works on the picture.
    grade = YuvGrade{};
    if (plan.layers.size() != 1 || plan.mix.active || !plan.filters.empty())
        return false;
    bool found = false;
    for (const auto& s : comp_->scenes) {
        if (s->type != SceneType::Main && s->type != SceneType::Pip)
            continue;
        for (const auto& m : s->media) {
            if (m->source != plan.layers[0].src)
                continue;
            const YuvGrade own{m->p.contrast, m->p.saturation, m->p.bright};
            // Two media of one file with different grades: whichever is drawn, compose it.
            if (!untouchedButGrade(*m) || (found && (own.contrast != grade.contrast ||
                                                     own.saturation != grade.saturation || own.bright != grade.bright)))
                return false;
            grade = own;
            found = true;
        }
    }
    const LayerJob& j = plan.layers[0];
    const Look& l = j.look;
    return j.src && j.opacity >= 1.0 && j.blend == BlendMode::Normal && l.displayMode != 1 && !l.stretch &&
           sameRect(l.showRect, kWholeRect) && sameRect(l.clip, kWholeRect) && ((l.rotate % 360) + 360) % 360 == 0 &&
           (l.flip & 3) == 0;
}

FramePtr ExportJob::directFrame(const RenderPlan& plan, int W, int H, int format)
{
    const LayerJob& j = plan.layers[0];
    const VideoFacts& f = j.src->facts();
    if (f.still || f.alpha || f.rotation != 0 || f.sar.num != f.sar.den || f.rawWidth != W || f.rawHeight != H)
        return nullptr;
    FramePtr fr = j.src->frameRef(j.sourceTime);
    // The decoded planes are the file's only where they are in the export's colours.
    if (!fr || fr->format != format || fr->width != W || fr->height != H ||
        !(colourOf(*fr) == exportColour(H, AVPixelFormat(format))))
        return nullptr;
    fr->pict_type = AV_PICTURE_TYPE_NONE; // the encoder chooses its own frame types
    fr->key_frame = 0;
    return fr;
}

namespace {
std::atomic<int> encoderThreadsSet{0};
}

int ExportJob::encoderThreads()
{
    return encoderThreadsSet.load();
}

void ExportJob::setEncoderThreads(int threads) { encoderThreadsSet = std::max(0, threads); }

ExportJob::ExportJob(std::shared_ptr<Composition> comp) : comp_(std::move(comp)) {}

ExportJob::~ExportJob() { stop(); }

bool ExportJob::running() const
{
    std::lock_guard lk(m_);
    return state_ == State::Running;
}

std::string ExportJob::failedSource() const
{
    std::lock_guard lk(m_);
    return failedSource_;
}

int ExportJob::init()
{
    std::lock_guard lk(m_);
    if (state_ == State::Running)
        return RDVE_E_STATE;
    std::lock_guard ck(comp_->mtx);
    if (!comp_->alive)
        return RDVE_E_HANDLE;
    const ExportSettings& o = comp_->out;
    container_ = containerFor(o.outPath);
    if (!container_)
        return RDVE_E_ARGUMENT;
    path_ = o.outPath;
    video_ = container_->video && comp_->width > 0 && comp_->height > 0;
    // Audio formats always carry sound; video formats only when an audio encoder was set.
    audio_ = container_->audio && (!container_->video || o.audioCodecSet);
    segmentK_ = o.segmentK;
    segmentN_ = o.segmentN;
    rangeStart_ = o.rangeStart;
    rangeEnd_ = o.rangeEnd;
    // A segment is a span of the picture; the sound is rendered once, whole, so that no
    // encoder priming falls at a cut.
    if (segmentN_ > 0) {
        if (!video_)
            return RDVE_E_STATE;
        audio_ = false;
    }
    if (!video_ && !audio_)
        return RDVE_E_STATE;
    vcodec_ = o.videoCodec;
    acodec_ = o.audioCodec;
    vs_ = VideoSettings{};
    // Encoders of 4:2:0 pictures need even sizes.
    frameWidth_ = std::max(2, comp_->width & ~1);
    frameHeight_ = std::max(2, comp_->height & ~1);
    vs_.width = frameWidth_;
    vs_.height = frameHeight_;
    if (video_ && o.pictureWidth > 0) {
        if (o.pictureWidth < comp_->width || o.pictureHeight < comp_->height)
            return RDVE_E_ARGUMENT;
        vs_.width = std::max(2, o.pictureWidth & ~1);
        vs_.height = std::max(2, o.pictureHeight & ~1);
    }
    const double fps = o.fps > 0 ? o.fps : 30.0;
    vs_.rate = av_d2q(fps, 1001000);
    if (vs_.rate.num <= 0 || vs_.rate.den <= 0)
        vs_.rate = AVRational{30, 1};
    vs_.kbps = o.videoKbps;
    vs_.x264Preset = kPreset;
    vs_.threads = o.encoderThreads > 0 ? o.encoderThreads : encoderThreads();
    as_ = AudioSettings{};
    as_.rate = o.audioSampleRate > 0 ? o.audioSampleRate : 44100;
    as_.channels = o.audioChannels > 0 ? o.audioChannels : 2;
    as_.kbps = o.audioKbps;
    state_ = State::Ready;
    halt_ = false;
    stopAsked_ = false;
    progress_ = 0.0;
    return RDVE_OK;
}

void ExportJob::advance(double fraction)
{
    const double p = std::clamp(fraction * 100.0, 0.1, 99.9);
    double cur = progress_.load();
    while (p > cur && !progress_.compare_exchange_weak(cur, p)) {
    }
}

int ExportJob::run()
{
    {
        std::lock_guard lk(m_);
        if (state_ != State::Ready || stopAsked_)
            return RDVE_E_STATE;
        state_ = State::Running;
        failedSource_.clear();
    }
    progress_ = 0.1; // started: the caller's stall watch needs a non-zero value at once
    const int r = encode();
    MediaSource::closeParkedDecoders();
    {
        std::lock_guard lk(m_);
        state_ = r == RDVE_OK ? State::Done : State::Failed;
        progress_ = r == RDVE_OK ? 100.0 : 0.0;
    }
    cv_.notify_all();
    return r;
}

int ExportJob::stop()
{
    std::unique_lock lk(m_);
    stopAsked_ = true;
    halt_ = true;
    if (wake_)
        wake_();
    cv_.wait(lk, [&] { return state_ != State::Running; });
    return RDVE_OK;
}

int ExportJob::encode()
{
    int64_t duration = 0;
    std::map<std::string, std::string> tags;
    {
        std::lock_guard lk(comp_->mtx);
        if (!comp_->alive)
            return RDVE_E_HANDLE;
        duration = comp_->durationLocked();
        tags = comp_->out.tags;
    }
    if (duration <= 0)
        return RDVE_E_STATE;

    OutputFile out;
    if (!out.open(path_, *container_))
        return out.failure();
    out.setTags(tags);
    StreamEncoder* ve = nullptr;
    StreamEncoder* ae = nullptr;
    if (video_ && !(ve = out.addVideo(chooseEncoder(vcodec_, AVMEDIA_TYPE_VIDEO, *container_), vs_)))
        return RDVE_E_UNSUPPORTED;
    if (audio_ && !(ae = out.addAudio(chooseEncoder(acodec_, AVMEDIA_TYPE_AUDIO, *container_), as_)))
        return RDVE_E_UNSUPPORTED;
    if (!out.start()) {
        out.abandon();
        return out.failure();
    }

    // Frames are composed at W x H and written at EW x EH: centred on black when larger.
    const int W = frameWidth_, H = frameHeight_;
    const int EW = vs_.width, EH = vs_.height;
    const bool framed = EW != W || EH != H;
    const AVRational fr = vs_.rate;
    const int64_t allFrames = video_ ? std::max<int64_t>(1, av_rescale_q(duration, AV_TIME_BASE_Q, av_inv_q(fr))) : 0;
    const int arate = ae ? ae->ctx->sample_rate : 0;
    const int ach = ae ? ae->ctx->ch_layout.nb_channels : 0;
    const int64_t allSamples = ae ? av_rescale(duration, arate, 1000000) : 0;
    // The part of the timeline written: frames [firstFrame, firstFrame + frames) and
    // samples [firstSample, firstSample + samples), each stream's times counted from 0.
    // A segment's bounds are whole frames of the whole render, so the parts of one
    // render hold each of its frames once.
    int64_t firstFrame = 0, endFrame = allFrames, firstSample = 0, endSample = allSamples;
    if (segmentN_ > 0) {
        firstFrame = allFrames * (segmentK_ - 1) / segmentN_;
        endFrame = allFrames * segmentK_ / segmentN_;
    } else if (rangeStart_ > 0 || rangeEnd_ >= 0) {
        const auto frameAt = [&](int64_t us) {
            return std::min(allFrames, av_rescale_q_rnd(us, AV_TIME_BASE_Q, av_inv_q(fr), AV_ROUND_UP));
        };
        firstFrame = frameAt(rangeStart_);
        endFrame = rangeEnd_ >= 0 ? frameAt(rangeEnd_) : allFrames;
        firstSample = std::min(allSamples, av_rescale(rangeStart_, arate, 1000000));
        endSample = rangeEnd_ >= 0 ? std::min(allSamples, av_rescale(rangeEnd_, arate, 1000000)) : allSamples;
    }
    const int64_t frames = std::max<int64_t>(0, endFrame - firstFrame);
    const int64_t samples = std::max<int64_t>(0, endSample - firstSample);
    if ((ve && frames == 0) || (ae && samples == 0)) {
        out.abandon();
        return RDVE_E_STATE; // nothing of the timeline lies in the span
    }
    // The span's length, for the progress and the end of each stream.
    const int64_t span = ve ? av_rescale_q(frames, av_inv_q(fr), AV_TIME_BASE_Q) : av_rescale(samples, 1000000, arate);

    // ---- picture: decode -> compose -> in order -> encode ------------------------------
    // One thread reads the decoders in time order (decoding is sequential by nature);
    // one composing thread scales, turns and blends the frames it took and converts them
    // to the encoder's format, each frame in row bands on every usable core. That is as
    // fast as two composing threads of one band each, which held a set each of the
    // frame-sized pictures a frame is composed in (30 MB more at 1080p). It starts when a
    // frame first needs composing. A frame passed straight from a decoder skips it (its grade, if any,
    // is applied by the encoding thread), and may pass the frame being composed: the
    // pictures are put back in order. For gif, a converter hands the frames on through a
    // palette.
    BoundedQueue<FrameJob> jobs(1, halt_);
    InOrder<Picture> ordered(2, halt_);
    BoundedQueue<FramePtr> pictures(2, halt_);
    BoundedQueue<FramePtr> sounds(32, halt_);
    // Every pipeline thread waits on one of these: whoever halts them wakes them all.
    const auto wakeAll = [&] {
        jobs.wake();
        ordered.wake();
        pictures.wake();
        sounds.wake();
    };
    const auto halt = [&] {
        halt_ = true;
        wakeAll();
    };
    {
        std::lock_guard lk(m_);
        wake_ = wakeAll;
    }
    struct Forget {
        ExportJob* job;
        ~Forget()
        {
            std::lock_guard lk(job->m_);
            job->wake_ = nullptr;
        }
    } forget{this};

    // The first failure's reason: a source that cannot be read (RDVE_E_IO), the output's
    // own (set by the writing loop), or RDVE_E_WRITE for anything else that stops the file.
    std::atomic<bool> failed{false};
    std::atomic<int> reason{0};
    auto fail = [&](int why, const std::string& source = {}) {
        int none = 0;
        if (reason.compare_exchange_strong(none, why) && !source.empty()) {
            std::lock_guard lk(m_);
            failedSource_ = source;
        }
        failed = true;
        halt();
    };

    std::thread feeder, converter;
    std::thread composer; // started by the feeder, joined after it
    const bool gif = ve && ve->ctx->codec_id == AV_CODEC_ID_GIF;
    const AVPixelFormat encFormat = ve ? ve->ctx->pix_fmt : AV_PIX_FMT_NONE; // outlives the threads below
    // The composed frames and the graded ones come from one pool: it keeps the frames of
    // the busiest moment of both, not of each.
    FramePool frames420;
    const bool framesReady = ve && !gif && frames420.init(W, H, encFormat);
    const auto compose = [&] {
        ComposeState state(0);
        PictureConverter conv;
        if (!gif && (!framesReady || !conv.init(W, H, encFormat, 0, PictureConverter::Path::Auto, &frames420))) {
            fail(RDVE_E_WRITE);
            return;
        }
        // Made when a frame is first drawn of more than one whole picture: an export of
        // pictures that only need placing (a mirrored clip) never needs it.
        std::vector<uint8_t> canvasPx;
        FrameJob job;
        while (jobs.pop(job)) {
            FramePtr out, bgra;
            Canvas canvas{nullptr, W, H, W * 4};
            if (gif) {
                // The palette graph keeps the picture: each frame its own.
                bgra.reset(av_frame_alloc());
                if (!bgra) {
                    fail(RDVE_E_WRITE);
                    break;
                }
                bgra->format = AV_PIX_FMT_BGRA;
                bgra->width = W;
                bgra->height = H;
                if (av_frame_get_buffer(bgra.get(), 0) < 0) {
                    fail(RDVE_E_WRITE);
                    break;
                }
                canvas = Canvas{bgra->data[0], W, H, bgra->linesize[0]};
            }
            ImagePtr whole;
            const int drawn = gif ? renderFetched(job.plan, job.frames, canvas, state)
                                  : renderFetched(job.plan, job.frames, W, H, canvasPx, state, whole);
            if (drawn != RDVE_OK) {
                fail(drawn == RDVE_E_IO ? RDVE_E_IO : RDVE_E_WRITE);
                break;
            }
            job.frames.clear(); // the decoder's buffers go back at once
            if (whole)
                out = conv.convert(whole->px.data(), whole->w * 4);
            else
                out = gif ? std::move(bgra) : conv.convert(canvasPx.data(), W * 4);
            if (!out) {
                fail(RDVE_E_WRITE);
                break;
            }
            if (!ordered.put(job.index, Picture{std::move(out), {}}))
                break;
        }
    };
    if (ve) {
        feeder = std::thread([&] {
            for (int64_t i = 0; i < frames && !halt_; ++i) {
                const int64_t t = av_rescale_q(firstFrame + i, av_inv_q(fr), AV_TIME_BASE_Q);
                releasePassed(t);
                FrameJob job;
                job.index = i;
                bool direct = false;
                YuvGrade grade;
                {
                    std::lock_guard lk(comp_->mtx);
                    if (!comp_->alive) {
                        fail(RDVE_E_WRITE);
                        break;
                    }
                    buildPlan(*comp_, t, job.plan);
                    // The planes are graded as 4:2:0 only.
                    direct = !gif && directLocked(job.plan, grade) &&
                             (!grade.any() || (encFormat == AV_PIX_FMT_YUV420P && framesReady));
                }
                if (direct) {
                    if (FramePtr raw = directFrame(job.plan, W, H, encFormat)) {
                        if (!ordered.put(i, Picture{std::move(raw), grade}))
                            break;
                        continue;
                    }
                }
                fetchShared(job.plan, job.frames);
                // A source that no longer decodes (deleted, truncated, unreadable since
                // it was added) fails the export rather than leaving a black span.
                const auto lost = std::find_if(job.frames.begin(), job.frames.end(),
                                               [](const SourceFrame& f) { return !f.frame; });
                if (lost != job.frames.end()) {
                    fail(RDVE_E_IO, job.plan.layers[size_t(lost - job.frames.begin())].src->path());
                    break;
                }
                if (!composer.joinable())
                    composer = std::thread(compose);
                if (!jobs.push(std::move(job)))
                    break;
            }
            jobs.close();
        });
        if (gif)
            converter = std::thread([&] {
                PaletteGraph palette;
                if (!palette.init(EW, EH, ve->ctx->time_base)) {
                    fail(RDVE_E_WRITE);
                    pictures.close();
                    return;
                }
                std::vector<FramePtr> ready;
                Picture p;
                for (int64_t i = 0; i < frames && ordered.take(p); ++i) {
                    if (framed && !(p.frame = centredOnBlack(*p.frame, EW, EH))) {
                        fail(RDVE_E_WRITE);
                        break;
                    }
                    if (!palette.push(std::move(p.frame), i, ready)) {
                        fail(RDVE_E_WRITE);
                        break;
                    }
                    for (auto& f : ready)
                        if (!pictures.push(std::move(f)))
                            break;
                    ready.clear();
                }
                if (!halt_ && palette.push(nullptr, 0, ready))
                    for (auto& f : ready)
                        if (!pictures.push(std::move(f)))
                            break;
                pictures.close();
            });
    }

    // ---- sound: mix -> encoder's sample format ----------------------------------------
    std::thread mixer;
    if (ae) {
        mixer = std::thread([&] {
            AudioMixer mix(comp_, arate, ach);
            mix.setStrict(true);
            const bool variable = ae->ctx->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
            const int size = ae->ctx->frame_size > 0 && !variable ? ae->ctx->frame_size : 1024;
            const bool smallLast = variable || (ae->ctx->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
            std::vector<float> buf(size_t(size) * ach);
            for (int64_t pos = 0; pos < samples && !halt_; pos += size) {
                const int n = int(std::min<int64_t>(size, samples - pos));
                std::fill(buf.begin(), buf.end(), 0.f);
                if (mix.mix(firstSample + ae->skipIn + pos, n, buf.data()) != RDVE_OK) {
                    fail(RDVE_E_IO, mix.failedPath());
                    break;
                }
                FramePtr f(av_frame_alloc());
                f->nb_samples = smallLast ? n : size;
                f->format = ae->ctx->sample_fmt;
                f->sample_rate = arate;
                if (av_channel_layout_copy(&f->ch_layout, &ae->ctx->ch_layout) < 0 ||
                    av_frame_get_buffer(f.get(), 0) < 0) {
                    fail(RDVE_E_WRITE);
                    break;
                }
                toSampleFormat(buf.data(), f->nb_samples, ach, f.get());
                f->pts = pos;
                if (!sounds.push(std::move(f)))
                    break;
            }
            sounds.close();
        });
    }

    // ---- encode and write, both streams interleaved by time ----------------------------
    PlaneGrader grader(frames420);
    int64_t taken = 0; // pictures taken in order (all but gif)
    // The next picture to encode, graded if it asks for it; null at the end or on a halt.
    FramePtr kept;
    const auto nextPicture = [&]() -> AVFrame* {
        if (gif)
            return pictures.pop(kept) ? kept.get() : nullptr;
        Picture p;
        if (taken >= frames || !ordered.take(p))
            return nullptr;
        AVFrame* f = p.frame.get();
        if (p.grade.any() && !(f = grader.grade(*p.frame, p.grade))) {
            fail(RDVE_E_WRITE);
            return nullptr;
        }
        if (framed) {
            FramePtr whole = centredOnBlack(*f, EW, EH);
            if (!whole) {
                fail(RDVE_E_WRITE);
                return nullptr;
            }
            kept = std::move(whole);
            f = kept.get();
        } else {
            kept = std::move(p.frame);
        }
        f->pts = taken++;
        return f;
    };
    bool videoDone = !ve, audioDone = !ae;
    int64_t videoUs = 0, audioUs = 0;
    bool ok = true;
    while (ok && (!videoDone || !audioDone) && !halt_) {
        const bool takeAudio = !audioDone && (videoDone || audioUs <= videoUs);
        FramePtr f;
        if (takeAudio) {
            if (!sounds.pop(f)) {
                audioDone = true;
                ok = !halt_ && out.write(*ae, nullptr);
                audioUs = span;
            } else {
                ok = out.write(*ae, f.get());
                audioUs = av_rescale(f->pts + f->nb_samples, 1000000, arate);
            }
        } else {
            if (AVFrame* picture = nextPicture()) {
                ok = out.write(*ve, picture);
                videoUs = av_rescale_q(picture->pts + 1, av_inv_q(fr), AV_TIME_BASE_Q);
            } else {
                videoDone = true;
                ok = !halt_ && out.write(*ve, nullptr);
                videoUs = span;
            }
        }
        // The share done counts the pictures the video encoder has given back: it holds a
        // few dozen (look-ahead, frame threads) before the first comes out, so the pictures
        // handed to it run ahead of the work done by as many, and its flush at the end would
        // stand still at the top.
        const int64_t encodedUs =
            videoDone ? span : av_rescale_q(ve->packets, av_inv_q(fr), AV_TIME_BASE_Q);
        const int64_t done = std::min(encodedUs, audioDone ? span : audioUs);
        advance(double(done) / double(std::max<int64_t>(1, span)) * 0.999);
    }
    if (!ok)
        fail(out.failure() ? out.failure() : RDVE_E_WRITE);
    const bool complete = !halt_ && videoDone && audioDone;
    if (!complete)
        halt();
    for (std::thread* t : {&feeder, &converter, &mixer})
        if (t->joinable())
            t->join();
    if (composer.joinable()) // the feeder started it: it has ended
        composer.join();
    if (!complete || failed) {
        out.abandon();
        return stopAsked_ ? RDVE_E_STATE : (failed ? reason.load() : RDVE_E_STATE);
    }
    if (!out.finish()) {
        out.abandon();
        return out.failure() ? out.failure() : RDVE_E_WRITE;
    }
    return RDVE_OK;
}

} // namespace rdve
