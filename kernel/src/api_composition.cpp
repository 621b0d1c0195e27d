// C entry points: compositions, output settings, scenes, transitions, filters and overlays.
#include "api_util.h"
#include "compositor.h"
#include "hooks.h"
#include "packages.h"
#include "rdve_output.h"
#include "source.h"

using namespace rdve;
using namespace rdve::api;

namespace {
// Transitions are stored on the scene they end; both handles must agree.
template <class F> int withSceneOf(VE_COMPOSITION hc, VE_SCENE hs, F&& f)
{
    // The composition handle is resolved before the scene is touched, so a bad one answers
    // RDVE_E_HANDLE whatever the scene handle holds.
    auto c = get<Composition>(hc);
    if (!c)
        return RDVE_E_HANDLE;
    return withLocked<Scene>(hs, [&](Scene& s, ModelLock& lk) {
        // A scene that is in no composition fails this test as well as one that sits in another.
        // Transitions can therefore be set only after rdVEAddScene.
        if (lk.composition() != c)
            return RDVE_E_STATE;
        return f(s);
    });
}

// An overlay scene drawing `file` over the frame. screen: 1 screen blend, 0 normal,
// -1 by the file (screen when it has no alpha). Without loop it shows once.
VE_SCENE overlayScene(const std::string& file, int64_t start, int64_t end, int screen, bool loop,
                      const std::string& packagePath, bool effect)
{
    if (end < start)
        return nullptr;
    // The file is opened before anything is registered, so an unreadable or sound-only file leaves
    // no handle behind.
    auto src = MediaSource::open(file, decoderThreads());
    if (!src || !src->hasVideo())
        return nullptr;
    auto s = std::make_shared<Scene>(SceneType::Overlay);
    s->start = start;
    s->end = end;
    s->path = packagePath;
    s->effect = effect;
    auto m = std::make_shared<Media>(); // internal: no handle of its own
    m->path = file;
    m->source = src;
    // Written without underRegistry because neither object is visible to other threads until the
    // scene is registered below. The pointer is a plain back link; the scene's media list is what
    // owns the media.
    m->scene = s.get();
    m->p.repeat = loop;
    // A moving file shown once gets a timeline as long as itself: a 2 s clip in a 5 s overlay is
    // given 0 to 2000000. Stills and files of unknown length get no timeline here.
    if (!loop && !src->still() && src->duration() > 0) {
        m->p.hasTimeline = true;
        m->p.tlStart = 0;
        m->p.tlEnd = src->duration();
    }
    m->p.displayMode = 3;
    m->overlayScreen = screen < 0 ? !src->facts().alpha : screen == 1;
    s->media.push_back(m);
    return Registry::instance().add(s);
}

} // namespace

extern "C" {

VE_COMPOSITION rdVEVirtualVideoCreate(void)
{
    RDVE_TRACE();
    auto c = std::make_shared<Composition>();
    // The local pointer ends with this call, so from here on the composition is reached through
    // its handle until rdVEVirtualVideoDestory removes it.
    return Registry::instance().add(c);
}

int rdVEVirtualVideoDestory(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    auto c = get<Composition>(h);
    if (!c)
        return RDVE_E_HANDLE;
    {
        std::lock_guard lk(c->mtx);
        // Another thread may have destroyed the composition between the lookup and the lock, so
        // alive is read again under the lock.
        if (!c->alive)
            return RDVE_E_HANDLE;
        // Every child is released while its list still holds it; clearing first would leave
        // nothing to walk. Pending captions are in a list of their own and need the same
        // treatment.
        for (auto& s : c->scenes)
            releaseScene(*s);
        for (auto& a : c->audio)
            releaseAudio(*a);
        for (auto& cap : c->captions)
            releaseCaption(*cap);
        for (auto& cap : c->pendingCaptions)
            releaseCaption(*cap);
        c->scenes.clear();
        c->audio.clear();
        c->captions.clear();
        c->pendingCaptions.clear();
        c->finishCb = nullptr;
        c->finishCtx = nullptr;
        // Removed with the lock still held, so a thread waiting for the mutex meets the finished
        // state. The local c keeps the object, and the mutex being unlocked, in memory until the
        // function returns.
        Registry::instance().remove(h);
    }
    // Runs after the lock is given up, so a hook that takes locks of its own does not do so inside
    // this one. The handle no longer names a live composition by then.
    hooks::compositionDestroyed(h);
    return RDVE_OK;
}

int rdVESetFrameSize(VE_COMPOSITION h, int width, int height)
{
    RDVE_TRACE(h, width, height);
    return withComposition(h, [&](Composition& c) {
        // Each side must be 1 to 16384. A refused size leaves the old one in place, and zero is no
        // reset here, unlike in rdVESetExportPictureSize.
        if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
            return RDVE_E_ARGUMENT;
        c.width = width;
        c.height = height;
        return RDVE_OK;
    });
}

int rdVESetDisplayRatio(VE_COMPOSITION h, float ratio)
{
    RDVE_TRACE(h, ratio);
    return withComposition(h, [&](Composition& c) {
        // The finite test is needed on its own: NaN compares false with everything and would pass
        // both range checks.
        if (!std::isfinite(ratio) || ratio <= 0.f || ratio > 100.f)
            return RDVE_E_ARGUMENT;
        c.displayRatio = ratio;
        return RDVE_OK;
    });
}

int rdVESetOutPath(VE_COMPOSITION h, const char* path)
{
    RDVE_TRACE(h, path);
    return withComposition(h, [&](Composition& c) {
        if (!path || !*path)
            return RDVE_E_ARGUMENT;
        c.out.outPath = path;
        return RDVE_OK;
    });
}

int rdVESetVideoCodec(VE_COMPOSITION h, const char* encoder)
{
    RDVE_TRACE(h, encoder);
    return withComposition(h, [&](Composition& c) {
        c.out.videoCodec = str(encoder);
        // The flag records that the call was made, so an empty name that was set can be told from
        // a codec that was never chosen.
        c.out.videoCodecSet = true;
        return RDVE_OK;
    });
}

int rdVESetFPS(VE_COMPOSITION h, double fps)
{
    RDVE_TRACE(h, fps);
    return withComposition(h, [&](Composition& c) {
        // A bad rate is replaced, not refused: 0, NaN and 300 all store 30 and answer RDVE_OK,
        // while 240 is kept.
        c.out.fps = std::isfinite(fps) && fps > 0 && fps <= 240 ? fps : 30.0;
        return RDVE_OK;
    });
}

int rdVESetVideoBitrate(VE_COMPOSITION h, int kbps)
{
    RDVE_TRACE(h, kbps);
    return withComposition(h, [&](Composition& c) {
        c.out.videoKbps = std::max(0, kbps);
        return RDVE_OK;
    });
}

int rdVESetAudioCodec(VE_COMPOSITION h, const char* encoder)
{
    RDVE_TRACE(h, encoder);
    return withComposition(h, [&](Composition& c) {
        c.out.audioCodec = str(encoder);
        c.out.audioCodecSet = true;
        return RDVE_OK;
    });
}

int rdVESetAudioChannels(VE_COMPOSITION h, int channels)
{
    RDVE_TRACE(h, channels);
    return withComposition(h, [&](Composition& c) {
        // Counts outside 1 to 8 are stored as 0 and still answer RDVE_OK, so callers cannot learn
        // from the result that their value was dropped.
        c.out.audioChannels = channels > 0 && channels <= 8 ? channels : 0;
        return RDVE_OK;
    });
}

int rdVESetAudioSamples(VE_COMPOSITION h, int sampleRateHz)
{
    RDVE_TRACE(h, sampleRateHz);
    return withComposition(h, [&](Composition& c) {
        c.out.audioSampleRate = sampleRateHz > 0 && sampleRateHz <= 384000 ? sampleRateHz : 0;
        return RDVE_OK;
    });
}

int rdVESetAudioBitrate(VE_COMPOSITION h, int kbps)
{
    RDVE_TRACE(h, kbps);
    return withComposition(h, [&](Composition& c) {
        c.out.audioKbps = std::max(0, kbps);
        return RDVE_OK;
    });
}

int rdVESetExportRange(VE_COMPOSITION h, int64_t start, int64_t end)
{
    RDVE_TRACE(h, start, end);
    // A negative end is accepted and stored as it is; any other end must lie after start. With
    // start 2000000, an end of -1 passes and an end of 2000000 is refused.
    if (start < 0 || (end >= 0 && end <= start))
        return RDVE_E_ARGUMENT;
    return withComposition(h, [&](Composition& c) {
        c.out.rangeStart = start;
        c.out.rangeEnd = end;
        return RDVE_OK;
    });
}

int rdVESetExportThreads(VE_COMPOSITION h, int threads)
{
    RDVE_TRACE(h, threads);
    if (threads < 0)
        return RDVE_E_ARGUMENT;
    return withComposition(h, [&](Composition& c) {
        c.out.encoderThreads = threads;
        return RDVE_OK;
    });
}

int rdVESetExportPictureSize(VE_COMPOSITION h, int width, int height)
{
    RDVE_TRACE(h, width, height);
    // Both sides are zero or neither is: 0 x 0 is accepted, 1280 x 0 is refused.
    if (width < 0 || height < 0 || width > 16384 || height > 16384 || (width == 0) != (height == 0))
        return RDVE_E_ARGUMENT;
    return withComposition(h, [&](Composition& c) {
        c.out.pictureWidth = width;
        c.out.pictureHeight = height;
        return RDVE_OK;
    });
}

int rdVESetExportSegment(VE_COMPOSITION h, int k, int n)
{
    RDVE_TRACE(h, k, n);
    // Segments count from 1, so 3 of 3 is valid and 0 of 3 is not. With n at 0 only k = 0 is
    // accepted, which stores both as zero.
    if (n < 0 || (n > 0 && (k < 1 || k > n)) || (n == 0 && k != 0))
        return RDVE_E_ARGUMENT;
    return withComposition(h, [&](Composition& c) {
        c.out.segmentK = k;
        c.out.segmentN = n;
        return RDVE_OK;
    });
}

int64_t rdVEGetDuration(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    // Preset to the error because the lambda does not run for a bad handle; the code then goes out
    // in place of a duration, and the caller has to tell the two apart.
    int64_t duration = RDVE_E_HANDLE;
    withComposition(h, [&](Composition& c) {
        duration = c.durationLocked();
        return RDVE_OK;
    });
    return duration;
}

int rdVESetMinimumDuration(VE_COMPOSITION h, int64_t duration)
{
    RDVE_TRACE(h, duration);
    if (duration < 0)
        return RDVE_E_ARGUMENT;
    return withComposition(h, [&](Composition& c) {
        c.minDuration = duration;
        return RDVE_OK;
    });
}

int rdVESetOutputTag(VE_COMPOSITION h, const char* key, const char* value)
{
    RDVE_TRACE(h, key, value);
    if (!key || !*key)
        return RDVE_E_ARGUMENT;
    return withComposition(h, [&](Composition& c) {
        // A null or empty value removes the tag, and removing one that was never set is no error.
        if (value && *value)
            c.out.tags[key] = value;
        else
            c.out.tags.erase(key);
        return RDVE_OK;
    });
}

// ---- Scenes -------------------------------------------------------------------

static VE_SCENE createScene(SceneType type, int64_t start, int64_t end, std::string path = {},
                            std::shared_ptr<const FilterPackage> filter = nullptr)
{
    // A scene may be empty (end equal to start) but not reversed. It belongs to no composition
    // until rdVEAddScene links it.
    if (end < start)
        return nullptr;
    auto s = std::make_shared<Scene>(type);
    s->start = start;
    s->end = end;
    s->path = std::move(path);
    s->filter = std::move(filter);
    return Registry::instance().add(s);
}

VE_SCENE rdVECreateScene(int64_t start, int64_t end)
{
    RDVE_TRACE(start, end);
    return createScene(SceneType::Main, start, end);
}

VE_SCENE rdVECreatePIPScene(int64_t start, int64_t end)
{
    RDVE_TRACE(start, end);
    return createScene(SceneType::Pip, start, end);
}

int rdVEAddScene(VE_COMPOSITION hc, VE_SCENE hs)
{
    RDVE_TRACE(hc, hs);
    auto c = get<Composition>(hc);
    auto s = get<Scene>(hs);
    if (!c || !s)
        return RDVE_E_HANDLE;
    // The composition's lock comes before the orphan mutex, the same order as in
    // rdVESceneAddMediaHandle; taking them the other way round could deadlock. The second one
    // covers a scene that has no composition yet.
    std::lock_guard l1(c->mtx);
    std::lock_guard l2(orphanMutex());
    if (!c->alive || !s->alive)
        return RDVE_E_HANDLE;
    Composition* owner = nullptr;
    underRegistry([&] { owner = s->comp; });
    // Adding a scene again to its own composition succeeds without a second list entry, so a
    // repeated call does not duplicate it.
    if (owner == c.get())
        return RDVE_OK;
    if (owner)
        return RDVE_E_STATE; // already in another composition
    underRegistry([&] { s->comp = c.get(); });
    c->scenes.push_back(s);
    return RDVE_OK;
}

int rdVEDeleteScene(VE_SCENE h)
{
    RDVE_TRACE(h);
    return withLocked<Scene>(h, [&](Scene& s, ModelLock& lk) {
        // A scene that was never added has no list to leave and is only released.
        if (auto* c = lk.composition().get()) {
            auto& v = c->scenes;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &s; }), v.end());
        }
        releaseScene(s);
        return RDVE_OK;
    });
}

int rdVEClearScenes(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    return withComposition(h, [&](Composition& c) {
        // Scenes are released before the list lets go of them. Audio and captions of the
        // composition stay.
        for (auto& s : c.scenes)
            releaseScene(*s);
        c.scenes.clear();
        return RDVE_OK;
    });
}

int rdVEUpdateSceneTimeline(VE_SCENE h, int64_t start, int64_t end)
{
    RDVE_TRACE(h, start, end);
    return withLocked<Scene>(h, [&](Scene& s, ModelLock&) {
        if (end < start)
            return RDVE_E_ARGUMENT;
        s.start = start;
        s.end = end;
        return RDVE_OK;
    });
}

int rdVESetSceneStatus(VE_SCENE h, int status)
{
    RDVE_TRACE(h, status);
    return withLocked<Scene>(h, [&](Scene& s, ModelLock&) {
        s.status = status ? 1 : 0;
        return RDVE_OK;
    });
}

int rdVEDeleteSceneTransition(VE_COMPOSITION c, VE_SCENE s)
{
    RDVE_TRACE(c, s);
    return withSceneOf(c, s, [](Scene& sc) {
        // The whole struct is replaced, so a mode set through rdVESetSceneTransitionMode is lost
        // too.
        sc.transition = Transition{};
        return RDVE_OK;
    });
}

int rdVESetSceneTransitionMode(VE_COMPOSITION c, VE_SCENE s, int mode)
{
    RDVE_TRACE(c, s, mode);
    return withSceneOf(c, s, [&](Scene& sc) {
        sc.transition.mode = mode;
        return RDVE_OK;
    });
}

static int setTransition(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration, bool shader)
{
    // Bad arguments also remove the transition the scene had. The inner result is dropped, so the
    // answer is RDVE_E_ARGUMENT even when a handle is bad.
    if (!path || !*path || duration <= 0) {
        withSceneOf(c, s, [](Scene& sc) {
            sc.transition = Transition{};
            return RDVE_OK;
        });
        return RDVE_E_ARGUMENT;
    }
    // Read (and for a grey image decode) the package before taking the model lock.
    auto pkg = loadTransitionPackage(path, shader);
    return withSceneOf(c, s, [&](Scene& sc) {
        // A package that cannot be loaded clears the old transition as well, so a failed call
        // never leaves the previous one in effect on this scene.
        if (!pkg) {
            sc.transition = Transition{};
            return RDVE_E_ARGUMENT;
        }
        // The mode is not written here, so one set earlier survives a successful change of
        // package.
        sc.transition.set = true;
        sc.transition.shader = shader;
        sc.transition.path = path;
        sc.transition.duration = duration;
        sc.transition.package = pkg;
        return RDVE_OK;
    });
}

int rdVESetSceneTransitionWithShader(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration)
{
    RDVE_TRACE(c, s, path, duration);
    return setTransition(c, s, path, duration, true);
}

int rdVESetSceneTransitionWithGrayImage(VE_COMPOSITION c, VE_SCENE s, const char* path, int64_t duration)
{
    RDVE_TRACE(c, s, path, duration);
    return setTransition(c, s, path, duration, false);
}

// ---- Filters and overlays ----------------------------------------------------------

VE_SCENE rdVEAddFilter(VE_COMPOSITION c, const char* path, int64_t start, int64_t end)
{
    RDVE_TRACE(c, path, start, end);
    if (!get<Composition>(c) || !path || !*path)
        return nullptr;
    // The filter becomes part of c through rdVEAddScene.
    auto pkg = loadFilterPackage(path);
    if (!pkg)
        return nullptr;
    // The blend goes over as 1 or 0 when the package gives one, otherwise as -1, which lets the
    // file's alpha decide. The scene keeps the package path while its media opens the overlay file
    // inside.
    if (pkg->kind == FilterPackage::Kind::Overlay)
        return overlayScene(pkg->overlayFile, start, end, pkg->blendGiven ? int(pkg->screen) : -1, pkg->loop, path, true);
    return createScene(SceneType::Filter, start, end, path, pkg);
}

VE_SCENE rdVEAddOverlay(VE_COMPOSITION c, const char* path, int64_t start, int64_t end)
{
    RDVE_TRACE(c, path, start, end);
    if (!get<Composition>(c) || !path || !*path || end < start)
        return nullptr;
    // Blending is left to the file's alpha, and looping lets a short file go on for the whole
    // scene.
    return overlayScene(path, start, end, -1, true, path, false);
}

} // extern "C"
