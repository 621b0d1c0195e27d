#include "decoder.h"
#include "colour.h"
#include "deinterlace.h"
#include "still_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rdve {

namespace {
constexpr int64_t kStillDuration = 5000000;
// Without an index, decode forward rather than seek when the target is this close.
constexpr int64_t kForwardWindow = 3000000;
// Frames read just before a far time that are kept (a step back), at most.
constexpr size_t kBehind = 4;
// ... and decoded whole: those within a step back of this from it (and the frame there).
constexpr int64_t kStepBack = 50000;
// Key frames are shown at most this long after they are stored (a reordering delay).
constexpr int64_t kMaxKeyShift = 1000000;
// A picture is kept decoded for as long as it is used: beyond the largest output
// size (4K) its pixels only cost memory, so it is kept at most this wide and high.
constexpr int kStillMaxSide = 4096;

// frame scaled down to fit kStillMaxSide, in BGRA (or BGR0 without alpha).
FramePtr shrinkToStillSize(FramePtr frame)
{
    const int w = frame->width, h = frame->height;
    if (std::max(w, h) <= kStillMaxSide)
        return frame;
    const double s = double(kStillMaxSide) / std::max(w, h);
    const int nw = std::max(1, int(std::lround(w * s))), nh = std::max(1, int(std::lround(h * s)));
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    const bool alpha = desc && ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) || (desc->flags & AV_PIX_FMT_FLAG_PAL));
    FramePtr out(av_frame_alloc());
    if (!out)
        return frame;
    out->format = alpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR0;
    out->width = nw;
    out->height = nh;
    if (av_frame_get_buffer(out.get(), 0) < 0 || av_frame_copy_props(out.get(), frame.get()) < 0)
        return frame;
    SwsHolder sws;
    SwsContext* c = sws.get(SwsKey{w, h, frame->format, nw, nh, out->format, SWS_AREA, 1, colourOf(*frame), Colour{}});
    if (!c)
        return frame;
    const int rows = sws_scale(c, frame->data, frame->linesize, 0, h, out->data, out->linesize);
    return rows == nh ? std::move(out) : std::move(frame);
}

// The length of the NAL sizes that precede every NAL unit of an H.264 or HEVC stream's
// packets (from its avcC or hvcC record: mp4, mkv, flv), 0 otherwise (start codes, other
// codecs).
int nalLengthSize(const AVCodecParameters* par)
{
    if (par->codec_id == AV_CODEC_ID_H264 && par->extradata_size >= 7 && par->extradata[0] == 1)
        return (par->extradata[4] & 3) + 1;
    if (par->codec_id == AV_CODEC_ID_HEVC && par->extradata_size >= 23 && par->extradata[0] == 1)
        return (par->extradata[21] & 3) + 1;
    return 0;
}

} // namespace

std::unique_ptr<VideoDecoder> VideoDecoder::open(const std::string& path, int threads)
{
    std::unique_ptr<VideoDecoder> d(new VideoDecoder);
    if (const PhotoKind kind = photoKind(path); kind != PhotoKind::None) {
        Photo photo;
        const int r = readPhoto(path, kind, kStillMaxSide, photo);
        if (r == 0) {
            d->openPhoto(std::move(photo));
            return d;
        }
        // A JPEG libjpeg-turbo does not take (CMYK, arithmetic coding) goes to FFmpeg.
        if (kind == PhotoKind::Heif || r == kErrPixelBudget)
            return nullptr;
    }
    if (openMediaFile(path, d->fc_) < 0)
        return nullptr;
    AVFormatContext* fc = d->fc_.get();
    d->facts_.fileHasAudio = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    d->facts_.fileDuration = fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? fc->duration : 0;
    const int idx = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (idx < 0)
        return nullptr;
    AVStream* st = fc->streams[idx];
    for (unsigned i = 0; i < fc->nb_streams; ++i)
        if (int(i) != idx)
            fc->streams[i]->discard = AVDISCARD_ALL;
    d->st_ = st;
    d->index_ = idx;
    d->nalLengthSize_ = nalLengthSize(st->codecpar);
    if (Deinterlacer::wanted(st->codecpar))
        d->deinterlace_ = std::make_unique<Deinterlacer>();
    d->startTs_ = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;

    VideoFacts& f = d->facts_;
    f.still = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) || isPictureFormat(fc);
    d->ctx_ = openVideoDecoder(st, f.still ? 1 : threads);
    if (!d->ctx_)
        return nullptr;
    d->pkt_.reset(av_packet_alloc());
    f.rawWidth = st->codecpar->width;
    f.rawHeight = st->codecpar->height;
    f.sar = av_guess_sample_aspect_ratio(fc, st, nullptr);
    if (f.sar.num <= 0 || f.sar.den <= 0)
        f.sar = AVRational{1, 1};
    f.rotation = streamRotation(st);
    const AVRational fr = av_guess_frame_rate(fc, st, nullptr);
    f.fps = fr.num > 0 && fr.den > 0 ? av_q2d(fr) : 0.0;
    f.codec = avcodec_get_name(st->codecpar->codec_id);
    if (f.still) {
        f.duration = kStillDuration;
    } else if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        f.duration = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    } else if (fc->duration != AV_NOPTS_VALUE && fc->duration > 0) {
        f.duration = fc->duration;
    } else {
        f.duration = kStillDuration;
    }
    // Decode the first frame now: a file that opens but cannot be decoded fails here,
    // and the true size and pixel format are known.
    const AVFrame* first = d->frameAt(0);
    if (!first)
        return nullptr;
    // Some containers (avi with B-frames, streams cut by a muxer) start their first
    // shown frame later than the stream's start_time: count from that frame, so the
    // picture is not shifted by the encoder delay.
    if (!f.still && first->best_effort_timestamp != AV_NOPTS_VALUE && first->best_effort_timestamp > d->startTs_) {
        const int64_t delta = av_rescale_q(first->best_effort_timestamp - d->startTs_, st->time_base, AV_TIME_BASE_Q);
        d->startTs_ = first->best_effort_timestamp;
        d->curPts_ -= delta;
        d->nextPts_ -= delta;
        if (d->lastPts_ != AV_NOPTS_VALUE)
            d->lastPts_ -= delta;
    }
    // A "video" of one frame is shown as a still picture: look one frame ahead.
    if (!f.still && !d->next_ && !d->eof_) {
        d->next_ = d->decodeNext();
        if (d->next_)
            d->nextPts_ = d->ptsOf(d->next_.get());
        else
            d->eof_ = true;
    }
    if (!f.still && d->eof_ && !d->next_) {
        f.still = true;
        // A single-frame gif is a picture; a video of one frame keeps its own length.
        if (f.duration <= 0 || std::strcmp(fc->iformat->name, "gif") == 0)
            f.duration = kStillDuration;
    }
    // A picture kept smaller than it is still tells its own size.
    f.rawWidth = d->stillWidth_ > 0 ? d->stillWidth_ : first->width;
    f.rawHeight = d->stillHeight_ > 0 ? d->stillHeight_ : first->height;
    if (first->sample_aspect_ratio.num > 0 && first->sample_aspect_ratio.den > 0)
        f.sar = first->sample_aspect_ratio;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(first->format));
    f.alpha = desc && ((desc->flags & AV_PIX_FMT_FLAG_ALPHA) || (desc->flags & AV_PIX_FMT_FLAG_PAL));
    int w = int(std::lround(double(f.rawWidth) * f.sar.num / f.sar.den));
    int h = f.rawHeight;
    if (w <= 0)
        w = f.rawWidth;
    if (f.rotation == 90 || f.rotation == 270)
        std::swap(w, h);
    f.displayWidth = w;
    f.displayHeight = h;
    return d;
}

VideoDecoder::~VideoDecoder() = default;

void VideoDecoder::openPhoto(Photo&& photo)
{
    VideoFacts& f = facts_;
    f.still = true;
    f.rawWidth = f.displayWidth = stillWidth_ = photo.width;
    f.rawHeight = f.displayHeight = stillHeight_ = photo.height;
    f.duration = kStillDuration;
    f.alpha = photo.alpha;
    f.codec = photo.codec;
    cur_ = std::move(photo.frame);
    curPts_ = 0;
    shownSerial_ = ++serial_;
}

int64_t VideoDecoder::ptsOf(const AVFrame* f)
{
    int64_t pts = f->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        pts = f->pts;
    int64_t us;
    if (pts == AV_NOPTS_VALUE) {
        const double fps = facts_.fps > 0 ? facts_.fps : 25.0;
        us = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + int64_t(1e6 / fps);
    } else {
        us = av_rescale_q(pts - startTs_, st_->time_base, AV_TIME_BASE_Q);
    }
    lastPts_ = us;
    const int64_t span = f->pkt_duration > 0 ? av_rescale_q(f->pkt_duration, st_->time_base, AV_TIME_BASE_Q)
                                             : int64_t(1e6 / (facts_.fps > 0 ? facts_.fps : 25.0));
    noteRead(us + span);
    return us;
}

void VideoDecoder::noteInputEnd(int r)
{
    if (facts_.still || cutShort_)
        return;
    // The picture's own length: the stream's, or the file's where the picture is all it
    // holds (a sound stream may go on after the picture; a length guessed from the bit
    // rate is no length).
    int64_t length = 0;
    if (st_->duration != AV_NOPTS_VALUE && st_->duration > 0)
        length = av_rescale_q(st_->duration, st_->time_base, AV_TIME_BASE_Q);
    else if (!facts_.fileHasAudio && fc_->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        length = facts_.fileDuration;
    if (length > 0)
        cutShort_ = length - dataEnd_ > kShortBy;
    else
        cutShort_ = r != AVERROR_EOF; // nothing to measure against: only an error tells
}

FramePtr VideoDecoder::decodeNext()
{
    if (!deinterlace_ || deinterlace_->failed())
        return decodeRaw();
    for (;;) {
        if (FramePtr f = deinterlace_->pull())
            return f;
        FramePtr raw = decodeRaw();
        if (!raw) {
            deinterlace_->finish();
            if (FramePtr f = deinterlace_->pull())
                return f;
            return nullptr;
        }
        // Filters that fail pass the frame as it is, and every one after it.
        if (!deinterlace_->push(std::move(raw)))
            return decodeRaw();
    }
}

FramePtr VideoDecoder::decodeRaw()
{
    FramePtr f(av_frame_alloc());
    if (!f)
        return nullptr;
    for (;;) {
        int r = avcodec_receive_frame(ctx_.get(), f.get());
        if (r == 0) {
            ++decoded_;
            stampColour(f.get(), ctx_->codec_id);
            return f;
        }
        if (r == AVERROR_EOF && holding_) {
            // Drained before a key packet: go on from it as from a seek there.
            holding_ = false;
            avcodec_flush_buffers(ctx_.get());
            ctx_->skip_frame = AVDISCARD_DEFAULT;
            avcodec_send_packet(ctx_.get(), held_.get());
            av_packet_unref(held_.get());
            continue;
        }
        if (r != AVERROR(EAGAIN) || inputDone_)
            return nullptr;
        r = av_read_frame(fc_.get(), pkt_.get());
        if (r < 0) {
            noteInputEnd(r);
            avcodec_send_packet(ctx_.get(), nullptr); // drain
            inputDone_ = true;
            continue;
        }
        if (pkt_->stream_index == index_) {
            const int64_t ts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
            if (ts != AV_NOPTS_VALUE)
                noteRead(av_rescale_q(ts + std::max<int64_t>(pkt_->duration, 1) - startTs_, st_->time_base,
                                      AV_TIME_BASE_Q));
            const bool key = pkt_->flags & AV_PKT_FLAG_KEY;
            keysSeen_ = keysSeen_ || key;
            if (seekFresh_) {
                seekFresh_ = false;
                seeksInexact_ = seeksInexact_ || (!key && keysSeen_);
            }
            if (awaitKey_ && !key) {
                av_packet_unref(pkt_.get());
                continue;
            }
            awaitKey_ = false;
            AVDiscard want = AVDISCARD_DEFAULT;
            if (skipBefore_ != INT64_MIN && pkt_->pts != AV_NOPTS_VALUE) {
                const int64_t at = av_rescale_q(pkt_->pts - startTs_, st_->time_base, AV_TIME_BASE_Q);
                if (at < skipBefore_) {
                    want = AVDISCARD_NONREF;
                    skippable_.push_back(at);
                }
            }
            // Indexes list key frames by decode time: how much later they are shown.
            if ((pkt_->flags & AV_PKT_FLAG_KEY) && pkt_->pts != AV_NOPTS_VALUE && pkt_->dts != AV_NOPTS_VALUE)
                keyShown_ = std::clamp<int64_t>(pkt_->pts - pkt_->dts, 0,
                                                av_rescale_q(kMaxKeyShift, AV_TIME_BASE_Q, st_->time_base));
            noteGroups(pkt_.get());
            if (drainAfter_ != INT64_MAX && groupsClosed_ && !groupsOpen_ && (pkt_->flags & AV_PKT_FLAG_KEY) &&
                pkt_->pts != AV_NOPTS_VALUE &&
                av_rescale_q(pkt_->pts - startTs_, st_->time_base, AV_TIME_BASE_Q) > drainAfter_) {
                if (!held_)
                    held_.reset(av_packet_alloc());
                if (held_) {
                    av_packet_move_ref(held_.get(), pkt_.get());
                    holding_ = true;
                    avcodec_send_packet(ctx_.get(), nullptr);
                    continue;
                }
            }
            if (want == AVDISCARD_NONREF && nalLengthSize_ > 0 &&
                (ctx_->codec_id == AV_CODEC_ID_HEVC ? hevcNonReference : h264NonReference)(pkt_->data, pkt_->size,
                                                                                          nalLengthSize_)) {
                av_packet_unref(pkt_.get());
                continue;
            }
            ctx_->skip_frame = want;
            avcodec_send_packet(ctx_.get(), pkt_.get()); // a damaged packet is skipped
        }
        av_packet_unref(pkt_.get());
    }
}

void VideoDecoder::noteGroups(const AVPacket* pkt)
{
    if (pkt->pts == AV_NOPTS_VALUE)
        return;
    if (pkt->flags & AV_PKT_FLAG_KEY) {
        groupKeyPts_ = pkt->pts > startTs_ ? pkt->pts : AV_NOPTS_VALUE; // the first proves nothing
        groupPackets_ = 0;
        return;
    }
    if (groupKeyPts_ == AV_NOPTS_VALUE)
        return;
    // Frames shown before their group's key frame come right after it in decode order.
    if (pkt->pts < groupKeyPts_)
        groupsOpen_ = true;
    else if (++groupPackets_ >= 8)
        groupsClosed_ = true;
}

bool VideoDecoder::keyFrameBetween(int64_t from, int64_t to) const
{
    // (A seek itself finds key frames by the time they are shown: demuxers do that.)
    const int64_t ts = av_rescale_q(to, AV_TIME_BASE_Q, st_->time_base) + startTs_ - keyShown_;
    if (!seeksInexact_ && avformat_index_get_entries_count(st_) > 0) {
        const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(st_, ts, AVSEEK_FLAG_BACKWARD);
        if (!e)
            return false;
        const int64_t kf = av_rescale_q(e->timestamp + keyShown_ - startTs_, st_->time_base, AV_TIME_BASE_Q);
        return kf > from;
    }
    return to - from > kForwardWindow;
}

void VideoDecoder::seekTo(int64_t t)
{
    ++seeks_;
    keepCurrent();
    // Where seeks land on decode times, the key frame shown at t is stored keyShown_ before.
    const int64_t ts = av_rescale_q(std::max<int64_t>(t, 0), AV_TIME_BASE_Q, st_->time_base) + startTs_ -
                       (seeksInexact_ ? keyShown_ : 0);
    if (av_seek_frame(fc_.get(), index_, ts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(fc_.get(), index_, startTs_, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    avcodec_flush_buffers(ctx_.get());
    if (deinterlace_)
        deinterlace_->reset();
    awaitKey_ = keysSeen_;
    seekFresh_ = true;
    holding_ = false;
    if (held_)
        av_packet_unref(held_.get());
    groupKeyPts_ = AV_NOPTS_VALUE;
    cur_.reset();
    next_.reset();
    inputDone_ = eof_ = false;
    lastPts_ = AV_NOPTS_VALUE;
    skippable_.clear();
}

bool VideoDecoder::maySkip(int64_t from, int64_t to) const
{
    return std::any_of(skippable_.begin(), skippable_.end(), [&](int64_t p) { return p > from && p < to; });
}

void VideoDecoder::seekBefore(int64_t t)
{
    // A seek can land after t (an index that lists a key frame by decode time, a key
    // frame shown later than it is stored, a search that lands on any packet: after the
    // last key frame, nothing is decoded): then seek again further back, at last to the start.
    int64_t target = t;
    for (int attempt = 0;; ++attempt) {
        seekTo(target);
        next_ = decodeNext();
        if (next_)
            nextPts_ = ptsOf(next_.get());
        if ((next_ && nextPts_ <= t) || target <= 0)
            break;
        target = attempt >= 4 ? 0 : std::max<int64_t>(0, target - (int64_t(1000000) << attempt));
    }
    eof_ = !next_;
    curIsEarliest_ = false;
}

void VideoDecoder::setHistory(size_t frames, size_t bytes)
{
    history_ = frames;
    historyBytes_ = bytes;
    while (past_.size() > history_)
        dropOneKept(false);
}

void VideoDecoder::dropOneKept(bool readPastOnly)
{
    auto victim = past_.end();
    for (auto it = past_.begin(); it != past_.end(); ++it)
        if ((!readPastOnly || !it->answered) && (victim == past_.end() || it->used < victim->used))
            victim = it;
    if (victim != past_.end())
        past_.erase(victim);
}

void VideoDecoder::keep(FramePtr frame, int64_t pts, int64_t end, uint64_t serial, bool answered)
{
    size_t bytes = 1;
    for (const AVBufferRef* b : frame->buf)
        bytes += b ? b->size : 0;
    const size_t cap = std::clamp(historyBytes_ / bytes, std::min<size_t>(history_, 4), history_);
    // One frame per time: a frame decoded again replaces its older copy.
    std::erase_if(past_, [&](const Past& p) { return p.pts < end && pts < p.end; });
    // Frames only read past (on the way to a far time) are at most kBehind of them, so
    // that they do not push out the frames the preview showed.
    if (!answered)
        while (size_t(std::count_if(past_.begin(), past_.end(), [](const Past& p) { return !p.answered; }))
               >= std::min(cap, kBehind))
            dropOneKept(true);
    while (!past_.empty() && past_.size() >= cap)
        dropOneKept(false);
    past_.push_back(Past{std::move(frame), pts, end, serial, ++uses_, answered});
}

void VideoDecoder::keepPast(int64_t until)
{
    // While reading forward with non-reference frames skipped, the next frame read is
    // not always the next one shown: a span is known only past every frame that may
    // have been skipped.
    if (history_ == 0 || !cur_ || until <= curPts_ || maySkip(curPts_, until))
        return;
    keep(std::move(cur_), curPts_, until, serial_, curAnswered_);
}

void VideoDecoder::keepCurrent()
{
    if (history_ == 0 || !cur_)
        return;
    const int64_t end = next_ ? nextPts_ : curEnd_;
    if (end > curPts_ && !maySkip(curPts_, end))
        keep(std::move(cur_), curPts_, end, serial_, curAnswered_);
}

void VideoDecoder::takeNext()
{
    cur_ = std::move(next_);
    curPts_ = nextPts_;
    const int64_t d = cur_->pkt_duration > 0 ? av_rescale_q(cur_->pkt_duration, st_->time_base, AV_TIME_BASE_Q) : 0;
    curEnd_ = d > 0 ? curPts_ + d : 0;
}

const AVFrame* VideoDecoder::nextFrame()
{
    if (facts_.still)
        return nullptr;
    if (!next_) {
        if (eof_)
            return nullptr;
        next_ = decodeNext();
        if (!next_) {
            eof_ = true;
            return nullptr;
        }
        nextPts_ = ptsOf(next_.get());
    }
    keepPast(nextPts_);
    takeNext();
    curIsEarliest_ = false;
    curAnswered_ = true;
    shownSerial_ = ++serial_;
    return cur_.get();
}

bool VideoDecoder::seekFor(int64_t t) const
{
    if (t < curPts_)
        return true;
    const int64_t ahead = next_ ? nextPts_ : std::max(curEnd_, curPts_ + 1);
    return t >= ahead && keyFrameBetween(ahead, t);
}

bool VideoDecoder::curCovers(int64_t t) const
{
    // Shown until the next frame; when that is not decoded yet, until the current
    // frame's own end (so a single frame answers a time without decoding one more).
    return cur_ && (t >= curPts_ || curIsEarliest_) &&
           (eof_ || (next_ && t < nextPts_) || (!next_ && curEnd_ > curPts_ && t < curEnd_));
}

const AVFrame* VideoDecoder::keptAt(int64_t t)
{
    for (Past& p : past_)
        if (t >= p.pts && t < p.end) {
            p.used = ++uses_;
            p.answered = true;
            shownSerial_ = p.serial;
            return p.frame.get();
        }
    return nullptr;
}

int64_t VideoDecoder::skipMargin() const
{
    const int64_t frameUs = facts_.fps > 0 ? int64_t(1e6 / facts_.fps) : 40000;
    return std::min(kStepBack + frameUs, int64_t(kBehind) * frameUs) + frameUs / 2;
}

const AVFrame* VideoDecoder::frameNear(int64_t t, bool& exact)
{
    exact = true;
    // Asked again for the same time before the exact frame (the blurred background
    // and the picture of one layer): the same first look.
    if (cur_ && lookFor_ == t && serial_ == lookSerial_) {
        exact = false;
        shownSerial_ = serial_;
        return cur_.get();
    }
    if (facts_.still || !cur_ || curCovers(t))
        return frameAt(t);
    if (const AVFrame* kept = keptAt(t))
        return kept;
    // Reading forward from the current frame (a scrub moving on) decodes the way there
    // whatever is asked first: no stand-in.
    if (!seekFor(t))
        return frameAt(t);
    // The seek frameAt would make; its key frame becomes the current frame. The packets
    // the decoder takes before it gives out the key frame (its reordering delay, its
    // frame threads) are those frameAt reads on with: their non-reference pictures
    // far before t are not decoded either.
    const int64_t margin = skipMargin();
    skipBefore_ = t - margin > margin ? t - margin : INT64_MIN;
    seekBefore(t);
    skipBefore_ = INT64_MIN;
    if (!next_)
        return frameAt(t);
    curIsEarliest_ = nextPts_ > t;
    takeNext();
    curAnswered_ = false; // a first look, not a place the preview stays at
    ++serial_;
    if (curIsEarliest_ || t - curPts_ <= kNearGap)
        return frameAt(t);
    exact = false;
    shownSerial_ = serial_;
    lookFor_ = t;
    lookSerial_ = serial_;
    return cur_.get();
}

const AVFrame* VideoDecoder::frameAt(int64_t t)
{
    if (facts_.still) {
        if (!cur_) {
            if (eof_)
                return nullptr;
            cur_ = decodeNext();
            if (!cur_) {
                eof_ = true;
                return nullptr;
            }
            // Upright as the photo's EXIF orientation says (a JPEG libjpeg-turbo left, a TIFF).
            const int orientation = frameOrientation(cur_.get());
            if (!stillWidth_) {
                stillWidth_ = orientation >= 5 ? cur_->height : cur_->width;
                stillHeight_ = orientation >= 5 ? cur_->width : cur_->height;
            }
            cur_ = orientPicture(shrinkToStillSize(std::move(cur_)), orientation);
            curPts_ = 0;
            ++serial_;
        }
        shownSerial_ = serial_;
        return cur_.get();
    }
    if (curCovers(t)) {
        curAnswered_ = true;
        shownSerial_ = serial_;
        return cur_.get();
    }
    // A frame kept from shortly before, or from where the preview just was: no seek
    // back to its key frame.
    if (const AVFrame* kept = keptAt(t))
        return kept;

    const int64_t margin = skipMargin();
    for (int pass = 0; pass < 2; ++pass) {
        const bool fresh = !cur_ && !next_ && decoded_ == 0 && seeks_ == 0 && !inputDone_;
        const bool seek = pass > 0 || (!fresh && (!cur_ || seekFor(t)));
        if (seek && (pass > 0 || !(cur_ && curIsEarliest_ && t < curPts_))) {
            // The packets the decoder takes before it gives out the key frame are read
            // with the same skipping as those after it.
            skipBefore_ = pass == 0 && t - margin > margin ? t - margin : INT64_MIN;
            seekBefore(t);
        }
        const bool afterSeek = !cur_ && (seek || fresh);
        // Far ahead: only the frames kept behind the answer need to be whole; the
        // non-reference frames before them are not decoded. (Kept to the first pass:
        // where no frame is shown in that last stretch before t, the answer may be one
        // of those skipped, and it is read again without skipping.)
        skipBefore_ = pass == 0 && t - margin > (cur_ ? curPts_ : 0) + margin ? t - margin : INT64_MIN;
        // A random access (not a step of a sequential read, whose decoder stays busy).
        drainAfter_ = seek || skipBefore_ != INT64_MIN ? t : INT64_MAX;
        for (;;) {
            if (!next_) {
                if (eof_)
                    break;
                next_ = decodeNext();
                if (!next_) {
                    eof_ = true;
                    break;
                }
                nextPts_ = ptsOf(next_.get());
            }
            if (!cur_ || nextPts_ <= t) {
                curIsEarliest_ = !cur_ && afterSeek && nextPts_ > t;
                keepPast(nextPts_);
                takeNext();
                curAnswered_ = false;
                ++serial_;
                if (curEnd_ > t && curPts_ <= t)
                    break; // this frame covers t
            } else {
                break;
            }
        }
        skipBefore_ = INT64_MIN;
        drainAfter_ = INT64_MAX;
        if (!cur_ || curIsEarliest_ || !maySkip(curPts_, t + 1))
            break;
    }
    // Later spans start from here on.
    std::erase_if(skippable_, [&](int64_t p) { return p <= curPts_; });
    curAnswered_ = cur_ != nullptr;
    shownSerial_ = serial_;
    return cur_.get();
}

namespace {

// Walks the length-prefixed units of a packet: `unit` is given each unit's first byte
// and size and answers 1 (a slice of a picture nothing refers to), 0 (a unit that does
// not matter) or -1 (a unit that makes the packet needed). True when every unit was
// walked, none made it needed and one at least was such a slice.
template <typename Unit>
bool onlyNonReferenceSlices(const uint8_t* data, int size, int nalLengthSize, size_t smallest, Unit unit)
{
    if (!data || size <= 0 || nalLengthSize < 1 || nalLengthSize > 4)
        return false;
    const uint8_t* p = data;
    const uint8_t* const end = p + size;
    bool slice = false;
    while (end - p > nalLengthSize) {
        size_t n = 0;
        for (int i = 0; i < nalLengthSize; ++i)
            n = n << 8 | *p++;
        if (n < smallest || n > size_t(end - p))
            return false;
        const int kind = unit(p);
        if (kind < 0)
            return false;
        slice = slice || kind > 0;
        p += n;
    }
    return slice && p == end;
}

} // namespace

bool h264NonReference(const uint8_t* data, int size, int nalLengthSize)
{
    return onlyNonReferenceSlices(data, size, nalLengthSize, 1, [](const uint8_t* p) {
        switch (*p & 0x1f) {
        case 1:
        case 5:
        case 20: // slices
            return (*p & 0x60) ? -1 : 1;
        case 7:
        case 8:
        case 13:
        case 15: // parameter sets, which the pictures after this one may use
            return -1;
        default: return 0;
        }
    });
}

bool hevcNonReference(const uint8_t* data, int size, int nalLengthSize)
{
    return onlyNonReferenceSlices(data, size, nalLengthSize, 2, [](const uint8_t* p) {
        const int type = (*p >> 1) & 0x3f;
        if (type < 32) {
            // Slices: the even types up to 14 are pictures no later picture of their layer
            // refers to (those the decoder itself skips as non-reference); the others,
            // key pictures among them, are needed.
            return (type > 14 || type % 2) ? -1 : 1;
        }
        // Parameter sets, and the ends of a sequence or stream, which change how the
        // pictures after them are decoded.
        return (type <= 34 || type == 36 || type == 37) ? -1 : 0;
    });
}

} // namespace rdve
