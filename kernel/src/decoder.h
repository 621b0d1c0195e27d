// Video decoder of one file: frame-accurate random access and cheap sequential reads.
//
// Times are microseconds of the stream's own clock with its start_time removed, so
// the first frame of every file is at (about) 0 whatever the container. The frame
// answered for time t is the last frame with pts <= t (before the first frame: the
// first; past the end: the last). Going forward reuses the open decoder; going back,
// or forward past a key frame, seeks to the key frame before t and decodes forward.
// Not thread-safe: one user at a time (MediaSource serialises).
#pragma once

#include "ffmpeg.h"

#include <algorithm>
#include <cstdint>
#include <climits>
#include <vector>
#include <memory>
#include <string>

namespace rdve {

struct Photo;
class Deinterlacer;

struct VideoFacts {
    int rawWidth = 0, rawHeight = 0;  // coded picture size
    AVRational sar{1, 1};             // sample aspect ratio
    int rotation = 0;                 // clockwise degrees from the file's metadata
    int displayWidth = 0, displayHeight = 0; // upright display size (SAR and rotation applied)
    double fps = 0;
    int64_t duration = 0;  // µs; stills 5,000,000
    bool still = false;    // a picture or cover art: one frame for any time
    bool alpha = false;    // decoded pictures carry alpha
    std::string codec;
    bool fileHasAudio = false;  // the file also has a sound stream
    int64_t fileDuration = 0;   // the container's length, µs (0 = unknown)
};

// Whether an H.264 packet of NAL units, each after its size (nalLengthSize bytes, as in
// mp4 and mkv), holds only pictures nothing refers to (slices with nal_ref_idc 0) and no
// parameter set: such a packet may be left out where non-reference pictures are skipped.
// Anything not understood counts as needed.
bool h264NonReference(const uint8_t* data, int size, int nalLengthSize);
// The same for an HEVC packet: slices of sub-layer non-reference pictures only (TRAIL_N,
// TSA_N, STSA_N, RADL_N, RASL_N and the reserved even types below 16), no parameter set.
bool hevcNonReference(const uint8_t* data, int size, int nalLengthSize);

class VideoDecoder {
public:
    // threads: 0 = automatic. Null on failure (no video stream, no decoder).
    static std::unique_ptr<VideoDecoder> open(const std::string& path, int threads);
    ~VideoDecoder();

    const VideoFacts& facts() const { return facts_; }
    // The frame shown at time t; null if nothing can be decoded. Valid until the next call.
    const AVFrame* frameAt(int64_t t);
    // A picture for time t at once, while the exact one takes longer: where reaching t
    // means a seek to a key frame more than `kNearGap` before it, that key frame, with
    // `exact` false; otherwise frameAt(t). A frameAt(t) that follows reads on from the
    // key frame, so nothing is decoded twice.
    const AVFrame* frameNear(int64_t t, bool& exact);
    static constexpr int64_t kNearGap = 200000; // µs
    // The frame after the current one, in order (null at the end): a plain sequential read.
    const AVFrame* nextFrame();
    // Changes whenever frameAt starts answering a different frame (the same frame
    // answered again from the kept ones has its own number again).
    uint64_t serial() const { return shownSerial_; }
    // Keeps up to `frames` frames answered or read past (0 = none, the default; fewer,
    // down to four, where they would take more than `bytes`), so that a time one of them
    // covers is answered without seeking back to a key frame and decoding forward again:
    // a paused preview stepping back, or going back to where it just was. The least
    // recently used go first; at most four of them are frames only read past. Only
    // frames whose span up to the next frame is known are kept.
    void setHistory(size_t frames, size_t bytes = SIZE_MAX);
    int64_t currentPts() const { return curPts_; }
    // The file ended before its picture did: a read error, or the end of the file more
    // than kShortBy before the length its header gives the stream (cut short after it
    // was opened, a copy still being made, a failing drive). Then a time from where the
    // packets read ended on has no frame of its own, and frameAt() answers the last one
    // read for it: missing(t) tells such a time.
    bool cutShort() const { return cutShort_; }
    bool missing(int64_t t) const { return cutShort_ && !facts_.still && t >= dataEnd_; }
    static constexpr int64_t kShortBy = 1000000; // µs
    // Counters for benchmarks and tests.
    uint64_t decodedFrames() const { return decoded_; }
    uint64_t seeks() const { return seeks_; }

private:
    VideoDecoder() = default;
    void openPhoto(Photo&& photo); // a photo read whole (still_image.h): its one frame, upright
    FramePtr decodeNext(); // deinterlaced where the stream is interlaced
    FramePtr decodeRaw();
    void seekTo(int64_t t);
    bool keyFrameBetween(int64_t from, int64_t to) const;
    bool curCovers(int64_t t) const; // cur_ is the frame shown at t
    bool seekFor(int64_t t) const;   // reaching t from cur_ (set) means a seek: back, or past a key frame
    const AVFrame* keptAt(int64_t t); // a kept frame shown at t, or null
    int64_t ptsOf(const AVFrame* f);
    // How far before a far time every frame is decoded whole (the answer, the frames kept
    // for a step back): the non-reference pictures before that may be skipped.
    int64_t skipMargin() const;

    FormatCtxPtr fc_;
    CodecCtxPtr ctx_;
    std::unique_ptr<Deinterlacer> deinterlace_; // set for an interlaced stream
    PacketPtr pkt_;
    AVStream* st_ = nullptr;
    int index_ = -1;
    int64_t startTs_ = 0; // stream time base
    VideoFacts facts_;

    // cur_ is about to be replaced by a frame shown from `until` on: keep it if asked.
    void keepPast(int64_t until);
    void takeNext(); // next_ becomes the current frame (its time and span with it)
    // cur_ is about to be dropped by a seek: keep it if its span is known.
    void keepCurrent();
    void dropOneKept(bool readPastOnly); // the least recently used
    void keep(FramePtr frame, int64_t pts, int64_t end, uint64_t serial, bool answered);
    // Seeks to the key frame before t and reads the first frame after it into next_.
    void seekBefore(int64_t t);
    struct Past {
        FramePtr frame;
        int64_t pts, end; // shown for [pts, end)
        uint64_t serial;
        uint64_t used;      // when last kept or answered
        bool answered;      // frameAt or nextFrame gave it out
    };
    std::vector<Past> past_;
    size_t history_ = 0, historyBytes_ = SIZE_MAX;
    uint64_t uses_ = 0;

    FramePtr cur_, next_;
    int64_t curPts_ = 0, nextPts_ = 0, lastPts_ = AV_NOPTS_VALUE;
    int64_t curEnd_ = 0; // curPts_ + the frame's own duration (0 when unknown)
    // While reading forward to a far target: packets shown before this time (µs) may
    // skip their non-reference frames (nothing depends on them, none is the answer).
    int64_t skipBefore_ = INT64_MIN;
    // Times (µs) of packets sent with their non-reference frame allowed to be skipped
    // since the last seek (those from the current frame on): a span holding none of
    // them has no frame missing.
    std::vector<int64_t> skippable_;
    bool maySkip(int64_t from, int64_t to) const; // a skippable time in (from, to)
    // H.264 and HEVC packets of non-reference pictures only are not sent at all where they may be
    // skipped: the decoder would skip them too, but each would take a frame thread's turn
    // while the frames before it decode. The length of the NAL sizes in the packets, 0
    // where they are not read (start codes, other codecs: the decoder skips).
    int nalLengthSize_ = 0;
    // Key packets' pts - dts (stream time base): indexes list key frames by decode
    // time, and a time just before a key frame is not after it.
    int64_t keyShown_ = 0;
    // Some demuxers (MPEG-TS, MPEG-PS) seek by a search on decode times that lands on any
    // packet, not on a key frame: after a seek the packets before the first key packet
    // are not sent (they cannot be decoded), and once such a landing is seen, seeks aim
    // at key frames by their decode time and the index (which then lists any packet) is
    // not trusted to tell where key frames are.
    bool keysSeen_ = false;    // the stream flags its key packets
    bool awaitKey_ = false;    // since the last seek, no key packet read yet
    bool seekFresh_ = false;   // the next packet read is the first after a seek
    bool seeksInexact_ = false;
    // While reading forward to a time (µs): a key packet shown after it is not sent yet;
    // the decoder is drained instead, so the frames it holds back for reordering (and
    // its threads) come out without decoding the next key frame and those after it.
    // Reading on flushes the decoder and sends the held packet, as after a seek to it.
    // Only where key frames start closed groups (no frame after one in decode order is
    // shown before it), as seen after one that is not the first.
    int64_t drainAfter_ = INT64_MAX;
    PacketPtr held_;
    bool holding_ = false;
    void noteGroups(const AVPacket* pkt); // learns whether groups are closed
    int64_t groupKeyPts_ = AV_NOPTS_VALUE; // the last key packet read (stream time base)
    int groupPackets_ = 0;                 // packets read after it
    bool groupsClosed_ = false, groupsOpen_ = false;
    bool curIsEarliest_ = false;
    bool curAnswered_ = false;
    // The time the current frame (serial lookSerial_) stands in for as a first look.
    int64_t lookFor_ = INT64_MIN;
    uint64_t lookSerial_ = 0;
    bool inputDone_ = false, eof_ = false;
    // The input's end was reached (av_read_frame answered r): is it the picture's end?
    void noteInputEnd(int r);
    void noteRead(int64_t endUs) { dataEnd_ = std::max(dataEnd_, endUs); }
    int64_t dataEnd_ = 0; // µs: the end of the latest packet or frame read
    bool cutShort_ = false;
    int stillWidth_ = 0, stillHeight_ = 0; // a picture's own size (its kept frame may be smaller)
    uint64_t serial_ = 0, shownSerial_ = 0, decoded_ = 0, seeks_ = 0;
};

} // namespace rdve
