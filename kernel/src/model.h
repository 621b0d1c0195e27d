// The composition model: compositions, scenes, media, regions, audio media and
// captions, with their ownership and locking.
//
// Ownership: a Composition owns its scenes, audio media and captions; a Scene owns
// its media; a Media owns its regions. Deleting a parent unregisters and frees its
// children. Scenes and media made outside a composition ("orphans") are owned by the
// registry alone until they join one.
//
// Locking: the state of every object in a composition's tree is guarded by that
// composition's `mtx`; orphans are guarded by orphanMutex(). Use ModelLock to lock
// whatever guards an object: it follows the object's owner and re-checks it after
// locking. Structural moves (orphan -> composition) lock the composition first, then
// the orphan mutex. Renderers take the composition lock only to copy what they need
// (see compositor.h), never while decoding.
#pragma once

#include "registry.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace rdve {

class MediaSource;  // decoder + caches of one media (source.h)
struct MaskPicture; // a decoded mask (effects.h)
struct ClipAnimation; // a clip animation's keyframes (clip_animation.h)
class TransitionPackage; // packages.h
struct FilterPackage;    // packages.h

struct Composition;
struct Scene;
struct Media;

std::mutex& orphanMutex();

inline bool sameRect(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
constexpr SLIDE_RECT kWholeRect{0.f, 0.f, 1.f, 1.f};

enum class RegionType { Zoom, Mosaic, DeLogo };

struct Region : Object {
    static constexpr Kind kKind = Kind::Region;
    explicit Region(RegionType t) : Object(kKind), type(t) {}
    RegionType type;
    Media* media = nullptr; // owner (guarded by the model lock)
    int64_t start = 0;      // zoom only: relative to the media timeline's start
    int64_t duration = 0;   // zoom only
    SLIDE_RECT rect = kWholeRect; // fractions of the cropped, rotated picture
};

// Every per-media setting, in the units of the C interface, already clamped.
struct MediaParams {
    // Timing. hasTimeline/hasCut false = defaults (whole scene / whole source).
    bool hasTimeline = false;
    int64_t tlStart = 0, tlEnd = 0; // relative to the scene start
    bool hasCut = false;
    int64_t cutIn = 0, cutOut = 0; // source µs; cutOut <= cutIn = to the source's end
    double speed = 1.0;            // 0.1 ... 10
    bool repeat = false;
    // Geometry and look.
    SLIDE_RECT showRect = kWholeRect;
    int displayMode = 0; // 0 fit, 1 fit + blurred background, 3 cover; others act as 0
    uint32_t bkColor = 0; // blue<<24 | green<<16 | red<<8; 0 = none
    SLIDE_RECT clip = kWholeRect; // crop, fractions of the rotated picture
    int rotate = 0;               // 0, 90, 180, 270 clockwise
    int flip = 0;                 // bit 0 left<->right, bit 1 top<->bottom
    double opacity = 1.0;         // 0 ... 1
    // Colour, -100 ... 100 (vignette 0 ... 100); 0 = untouched.
    int contrast = 0, saturation = 0, bright = 0, whiteBalance = 0, sharp = 0, vignette = 0;
    // Beauty, 0 ... 100 (thin face / big eye -100 ... 100); 0 = off.
    int beautyBlur = 0, beautyBright = 0, beautyTone = 0, thinFace = 0, bigEye = 0;
    // Layering.
    int blendMode = 0; // 0 normal ... 12 add
    std::string maskPath;
    struct ChromaKey {
        bool enable = false;
        int r = 0, g = 0, b = 0, lower = 50, upper = 0, edge = 50;
    } chroma;
    struct Animation {
        std::string config; // empty = none
        bool isEnd = false;
        int64_t start = 0, duration = 0;
        std::shared_ptr<const ClipAnimation> keys; // read from config; null = none
    } animation;
    // Sound of the clip.
    float factor = 1.0f; // 0 ... 4
    int64_t fadeIn = 0, fadeOut = 0; // 0 ... 5 s
    int audioEffect = 0;             // 0 ... 16
    int nsLevel = 0;                 // 0 ... 4
};

struct Media : Object {
    static constexpr Kind kKind = Kind::Media;
    Media() : Object(kKind) {}
    std::string path;
    Scene* scene = nullptr; // owner; null = orphan
    MediaParams p;
    std::vector<std::shared_ptr<Region>> zooms, mosaics, delogos; // in add order
    std::shared_ptr<MediaSource> source;
    bool overlayScreen = false; // overlay media without alpha: screen blend
    std::shared_ptr<const MaskPicture> mask; // decoded p.maskPath
    // Bumped by every change of a setting the effect stage uses: renderers key their
    // cached results with it.
    uint64_t effectVersion = 0;
};

enum class SceneType { Main, Pip, Filter, Overlay };

struct Transition {
    bool set = false;
    int mode = 3; // > 0: at the end of the scene
    bool shader = false; // true: shader package; false: grey-image wipe
    std::string path;
    int64_t duration = 1000000;
    std::shared_ptr<const TransitionPackage> package; // read when set
};

struct Scene : Object {
    static constexpr Kind kKind = Kind::Scene;
    explicit Scene(SceneType t) : Object(kKind), type(t) {}
    SceneType type;
    Composition* comp = nullptr; // owner; null = orphan
    int64_t start = 0, end = 0;  // absolute µs
    int status = 1;
    std::vector<std::shared_ptr<Media>> media; // bottom -> top
    Transition transition;
    std::string path; // filter/overlay package file
    std::shared_ptr<const FilterPackage> filter; // filter scenes: the package read when added
    bool effect = false; // an overlay scene made by rdVEAddFilter (an effect package that overlays)
};

struct AudioMedia : Object {
    static constexpr Kind kKind = Kind::Audio;
    AudioMedia() : Object(kKind) {}
    Composition* comp = nullptr;
    std::string path;
    int64_t cutIn = 0, cutOut = 0;   // cutOut <= cutIn = to the end of the file
    int64_t tlStart = 0, tlEnd = 0;  // absolute
    double speed = 1.0, volume = 1.0;
    int64_t fadeIn = 0, fadeOut = 0;
    int effect = 0, nsLevel = 0;
    int64_t sourceDuration = 0;
};

struct Caption : Object {
    static constexpr Kind kKind = Kind::Caption;
    Caption() : Object(kKind) {}
    Composition* comp = nullptr;
    bool added = false; // joined the composition's caption stack (rdVEAddCaption)
    std::string path;
    int64_t start = 0, end = 0;
    SLIDE_RECT rect = kWholeRect;
    int motion = 0;
    int64_t motionTime = 0;
    int status = 1;
    int angle = 0; // degrees, clockwise
    std::shared_ptr<MediaSource> source;
};

struct ExportSettings {
    std::string outPath, videoCodec, audioCodec;
    double fps = 0;
    int videoKbps = 0, audioChannels = 0, audioSampleRate = 0, audioKbps = 0;
    bool videoCodecSet = false, audioCodecSet = false;
    // The span of the timeline written (rdVESetExportRange): the frames whose times lie in
    // [rangeStart, rangeEnd) and the sound of that span; rangeEnd < 0 = to the end.
    int64_t rangeStart = 0, rangeEnd = -1;
    // A part of rdVESetExportSegment: the k-th (1-based) of n spans of equal frame counts,
    // picture only; n = 0 for none.
    int segmentK = 0, segmentN = 0;
    // The picture encoder's threads (rdVESetExportThreads); 0 = the process's choice.
    int encoderThreads = 0;
    // The written picture's size when larger than the frame (rdVESetExportPictureSize): the
    // composed frame centred on black; 0 = the frame's size.
    int pictureWidth = 0, pictureHeight = 0;
    // Tags of the output's container (rdVESetOutputTag), by key.
    std::map<std::string, std::string> tags;
};

struct Composition : Object, std::enable_shared_from_this<Composition> {
    static constexpr Kind kKind = Kind::Composition;
    Composition() : Object(kKind) {}
    std::mutex mtx; // guards everything below and the whole tree
    int width = 0, height = 0; // 0 = not set
    float displayRatio = 0.f;  // 0 = not set
    ExportSettings out;
    std::vector<std::shared_ptr<Scene>> scenes;          // in rdVEAddScene order
    std::vector<std::shared_ptr<AudioMedia>> audio;      // in add order
    std::vector<std::shared_ptr<Caption>> captions;      // bottom -> top (added ones)
    std::vector<std::shared_ptr<Caption>> pendingCaptions; // created, not yet added
    VE_PLAY_FINISH_CB finishCb = nullptr;
    void* finishCtx = nullptr;
    std::atomic<int64_t> playbackTime{0}; // presented position, lock-free for polling
    // The least length (rdVESetMinimumDuration): the film's end when items that end it
    // were left out (a sound file has no picture items); 0 = none.
    int64_t minDuration = 0;

    // Timeline length: max end of scenes, audio media and captions, and at least
    // minDuration (lock held).
    int64_t durationLocked() const;
};

// Runs f under the registry lock: owner back-pointers (Scene::comp, Media::scene,
// Region::media, AudioMedia::comp, Caption::comp) are written only this way, with the
// model lock held as well, so ModelLock can read them under either lock.
template <class F> void underRegistry(F&& f)
{
    std::lock_guard rl(Registry::instance().mutex());
    f();
}

// Owner composition of any model object (registry lock held by the caller), or null.
std::shared_ptr<Composition> ownerOf(const Object& o);

// Locks whatever guards `o` (its composition's mutex or the orphan mutex) and keeps
// a reference to that composition for as long as the lock lives. ok() is false when
// the object was deleted meanwhile.
class ModelLock {
public:
    explicit ModelLock(const Object& o);
    bool ok() const { return ok_; }
    const std::shared_ptr<Composition>& composition() const { return comp_; }

private:
    std::shared_ptr<Composition> comp_;
    std::unique_lock<std::mutex> lk_;
    bool ok_ = false;
};

// Unregisters an object and everything it owns (model lock of its tree held).
void releaseMedia(Media& m);
void releaseScene(Scene& s);
void releaseCaption(Caption& c);
void releaseAudio(AudioMedia& a);

} // namespace rdve
