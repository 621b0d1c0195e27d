// MediaSource: one opened media file with its decoder and the per-media caches of
// the frame path. Each Media (and caption) owns one; all methods are thread-safe
// (one internal mutex), so preview, export and tests may share the render path.
//
// place() is the per-media picture pipeline as far as it goes today: frame at the
// source time -> file rotation + `rotate` clockwise -> crop (fractions of the rotated
// picture) -> flip -> placement into the show rectangle by display mode. Only the
// part inside the output frame is scaled, once, straight from the decoder's frame to
// its placed size; the result is cached and reused while nothing changes (stills,
// paused preview, repeated renders of the same time).
#pragma once

#include "decoder.h"
#include "effects.h"
#include "face.h"
#include "picture.h"
#include "rdve.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

namespace rdve {

// A file's size and modification time: what is known of a file holds while they stay.
struct FileStamp {
    uintmax_t size = 0;
    std::filesystem::file_time_type time;
    bool operator==(const FileStamp&) const = default;
};
bool stampFile(const std::string& path, FileStamp& out);

// What opening a file finds out (MediaSource::open keeps it per path).
struct ProbedFile {
    bool hasVideo = false, hasAudio = false;
    VideoFacts facts;         // when hasVideo
    int64_t fileDuration = 0; // the container's length, µs (0 = unknown)
};
// Hands a probe made elsewhere (the facts entry point) to the next MediaSource::open of
// path; `before` is the file's stamp taken before it was read (kept only if unchanged).
void rememberProbe(const std::string& path, const FileStamp& before, const ProbedFile& probed);

// How a picture is placed in the output frame.
struct Look {
    SLIDE_RECT showRect{0.f, 0.f, 1.f, 1.f};
    int displayMode = 0;   // 0 fit, 1 fit (+ blurred background, see blurred()), 3 cover
    bool stretch = false;  // fill the show rectangle exactly (captions)
    SLIDE_RECT clip{0.f, 0.f, 1.f, 1.f};
    int rotate = 0; // clockwise, added to the file's own rotation
    int flip = 0;
};

struct Placement {
    int x = 0, y = 0; // top-left of the visible part in the output frame
    ImagePtr image;   // the visible part, ready to blend
    PlacedArea area;  // and where it lies in the whole placed rectangle
};

// A decoded frame taken out of a source, with a number that changes whenever the
// picture does (also across a reopened decoder): the key of the scaled-picture caches.
struct SourceFrame {
    FramePtr frame;
    uint64_t serial = 0;
};

class MediaSource : public std::enable_shared_from_this<MediaSource> {
public:
    // Picture decoders (with their threads, frames and the pictures placed from them)
    // open at once in the process: beyond `count`, opening one closes those used
    // longest ago that have been idle for `idleNs`. A closed one opens again when next
    // asked for a frame and answers the same pictures. Defaults: 8, 0.25 s.
    static void setDecoderBudget(size_t count, int64_t idleNs);
    static size_t openDecoderCount();

    // Opens path: null unless it has a decodable picture or an audio stream. The picture
    // is checked by decoding its first frame; the decoder itself is reopened only when
    // a frame is first asked for, so many media cost no decoder threads until used.
    // threads: decoder threads (0 = automatic: half the usable cores, at most 4).
    static std::shared_ptr<MediaSource> open(const std::string& path, int threads);

    const std::string& path() const { return path_; }
    bool hasVideo() const { return hasVideo_; }
    bool hasAudio() const { return hasAudio_; }
    bool still() const { return hasVideo_ && facts_.still; }
    const VideoFacts& facts() const { return facts_; } // fixed after open
    int64_t duration() const { return duration_; }    // source length, µs
    // The sound's length, µs: a file's sound may go on after its picture (which then
    // holds its last frame), as a phone's or another editor's file may have it.
    int64_t soundDuration() const { return hasAudio_ ? std::max(duration_, fileDuration_) : duration_; }

    // The visible part of the frame at source time t placed into a W x H frame, with
    // the effect stage applied when fx is given and not neutral (effects.h).
    // False when nothing of it is visible or nothing can be decoded.
    // With `exact` given, a first look: where decoding up to t takes long, the frame it
    // starts from stands in for it (VideoDecoder::frameNear) and *exact is false.
    bool place(int64_t t, const Look& look, int W, int H, Placement& out, const Effects* fx = nullptr,
               bool* exact = nullptr);
    // The turned placement (picture.h): the frame at source time t, cropped, turned and
    // flipped as look says, stretched into turn's rectangle, turned, scaled and moved
    // as turn says, with the effect stage on the whole picture when fx is given. The
    // result is kept while the frame, the placement and the settings stay.
    bool placeTurned(int64_t t, const Look& look, const Turn& turn, int W, int H, Placement& out,
                     const Effects* fx = nullptr, bool* exact = nullptr);
    // Display mode 1: a blurred copy of the same picture covering the whole W x H frame.
    bool blurred(int64_t t, const Look& look, int W, int H, ImagePtr& out, bool* exact = nullptr);

    // A new reference to the decoded frame at source time t (raw: no rotation, crop or
    // scaling), or null. The export hands untouched full-frame pictures to its encoder.
    FramePtr frameRef(int64_t t);

    // Lets the decoder go (and drops the scaled pictures until the next place() /
    // blurred() call), for media the export has passed. The decoder is kept for the next
    // media of the same file that asks for one (an export's cuts of one source, each its own media): it reads on
    // or seeks from where it is, rather than a new one reading the file's header and
    // decoding its first frame again. Kept decoders count against the decoder budget;
    // true when a decoder was closed to make room.
    bool parkDecoder();
    // Closes every kept decoder (an export's end).
    static void closeParkedDecoders();
    bool decoderOpen() const;

    // Counters for tests and benchmarks.
    uint64_t decodedFrames() const;
    uint64_t scaleCount() const;
    uint64_t effectCount() const; // runs of the effect stage

    // Decoding and placing apart, for renderers that decode on one thread and compose
    // on others (the export): frameAt() reads the decoder (locked, in time order);
    // placeFrame() / blurredFrame() are place() / blurred() on a frame taken before,
    // with the caller's own scalers and caches, and touch nothing shared.
    struct Key {
        uint64_t serial = ~0ull;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0, w = 0, h = 0, rot = 0, flip = 0;
        bool operator==(const Key&) const = default;
    };
    struct EffectKey {
        Key placed;
        PlacedArea area;
        uint64_t version = ~0ull;
        uint64_t faces = 0; // the face model's generation, when the settings warp faces
        bool operator==(const EffectKey&) const = default;
    };
    struct TurnKey {
        Key placed;
        EffectKey effect;
        Turn turn;
        int W = 0, H = 0;
        bool operator==(const TurnKey&) const = default;
    };
    struct PlaceState {
        explicit PlaceState(int threads = 1)
            : scaler(threads), blurScaler(1), upScaler(threads), threads(threads)
        {
        }
        FrameScaler scaler, blurScaler, upScaler;
        int threads;
        Image scratch;
        Key placedKey, blurKey;
        std::shared_ptr<Image> placed, blurSmall, blurFull;
        uint64_t scales = 0;
        // The effect stage's result beside the placed picture it was made from.
        EffectKey effectKey;
        std::shared_ptr<Image> effected;
        EffectTables tables;
        uint64_t effectRuns = 0;
        std::unique_ptr<FaceTracker> faces; // made when a setting first needs landmarks
        // The turned placement's result.
        TurnKey turnKey;
        std::shared_ptr<Image> turned;
        int turnedX = 0, turnedY = 0;
        void dropPictures();
        // The scalers' converters, the scratch picture and the face tracker too.
        void releaseBuffers();
        // For another media: nothing cached counts any more, the buffers stay for reuse.
        void forget();
    };
    SourceFrame frameAt(int64_t t);
    bool placeFrame(const SourceFrame& f, const Look& look, int W, int H, Placement& out, PlaceState& st,
                    const Effects* fx = nullptr) const;
    bool placeTurnedFrame(const SourceFrame& f, const Look& look, const Turn& turn, int W, int H, Placement& out,
                          PlaceState& st, const Effects* fx = nullptr) const;
    bool blurredFrame(const SourceFrame& f, const Look& look, int W, int H, ImagePtr& out, PlaceState& st) const;

private:
    explicit MediaSource(int threads) : own_(threads) {}
    // Scales raw-frame fractions [u0,u1)x[v0,v1) (display orientation, before flip) of
    // frame f to W x H in display orientation into img (reused when possible).
    bool render(const AVFrame* f, uint64_t serial, int R, int flip, double u0, double v0, double u1, double v1,
                int W, int H, Key& key, std::shared_ptr<Image>& cache, FrameScaler& scaler, PlaceState& st) const;
    // The cache key of the raw-frame fractions [u0,u1)x[v0,v1) of f scaled to W x H.
    static Key keyOf(const AVFrame* f, uint64_t serial, int R, int flip, double u0, double v0, double u1, double v1,
                     int W, int H);
    // cell: the mosaic cell side, when not the W x H frame's own.
    bool placeImpl(const AVFrame* f, uint64_t serial, const Look& look, int W, int H, Placement& out,
                   PlaceState& st, const Effects* fx, double cell = 0) const;
    bool turnedImpl(const AVFrame* f, uint64_t serial, const Look& look, const Turn& turn, int W, int H,
                    Placement& out, PlaceState& st, const Effects* fx) const;
    bool blurredImpl(const AVFrame* f, uint64_t serial, const Look& look, int W, int H, ImagePtr& out,
                     PlaceState& st) const;
    uint64_t serialLocked() const { return (opens_ << 40) ^ (video_ ? video_->serial() : 0); }

    bool ensureVideo(); // mtx_ held
    void releaseDecoderLocked();
    void listOpenDecoder(); // mtx_ held: counts the decoder against the budget
    void unlistLocked();
    bool closeIdleDecoder();
    // Frames a preview keeps: those just behind the current one (0.05 s back at up to
    // 60 fps) and those it showed lately (going back to where it just was), up to 24 MiB
    // (but four frames of any size).
    static constexpr size_t kShownHistory = 6;
    static constexpr size_t kShownHistoryBytes = size_t(24) << 20;
    const AVFrame* shownFrameLocked(int64_t t, bool* exact); // mtx_ held, video_ open
    std::string path_;
    bool hasVideo_ = false;
    int threads_ = 1;
    std::unique_ptr<VideoDecoder> video_; // opened on first use
    VideoFacts facts_;
    bool hasAudio_ = false;
    int64_t duration_ = 0, fileDuration_ = 0;

    mutable std::mutex mtx_;
    PlaceState own_;      // place() / blurred()
    uint64_t opens_ = 0;  // decoder (re)opens: part of every frame serial
    bool listed_ = false; // counted among the open decoders
    std::atomic<int64_t> lastUse_{0}; // steady clock, ns
};

} // namespace rdve
