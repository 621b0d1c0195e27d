// C entry points: media in scenes, every media setter, and zoom/mosaic/de-logo regions.
#include "api_util.h"
#include "clip_animation.h"
#include "compositor.h"
#include "source.h"

using namespace rdve;
using namespace rdve::api;

namespace {

// Opens the source and fills a media that has neither handle nor scene. The callers register it
// under the lock that fits, so a failure here needs no undoing.
std::shared_ptr<Media> makeMedia(const char* path)
{
    if (!path || !*path)
        return nullptr;
    auto src = MediaSource::open(path, decoderThreads());
    if (!src)
        return nullptr;
    auto m = std::make_shared<Media>();
    m->path = path;
    m->source = std::move(src);
    return m;
}

template <class F> int setMedia(VE_MEDIA h, F&& f)
{
    // Passes on only the parameters and leaves effectVersion alone. A setting that the effect
    // stage reads has to go through setEffect instead, or cached results would keep the old value.
    return withLocked<Media>(h, [&](Media& m, ModelLock&) { return f(m.p); });
}

// A setting of the effect stage: cached results made with the old value go stale.
template <class F> int setEffect(VE_MEDIA h, F&& f)
{
    return withLocked<Media>(h, [&](Media& m, ModelLock&) {
        // Raised under the same lock as the change, so a reader holding that lock cannot pair the
        // new value with the old version. It rises even when the value turns out to be the same.
        ++m.effectVersion;
        return f(m);
    });
}

int clampInt(int v, int lo, int hi) { return std::clamp(v, lo, hi); }

} // namespace

extern "C" {

VE_MEDIA rdVESceneAddMedia(VE_SCENE hs, const char* path)
{
    RDVE_TRACE(hs, path);
    auto s = get<Scene>(hs);
    if (!s)
        return nullptr;
    auto m = makeMedia(path); // opened without any lock held
    if (!m)
        return nullptr;
    ModelLock lk(*s);
    // The scene may have been deleted while the file was being opened. The new media has no handle
    // yet, so it simply goes away with m.
    if (!lk.ok())
        return nullptr;
    VE_HANDLE h = Registry::instance().add(m);
    underRegistry([&] { m->scene = s.get(); });
    s->media.push_back(m);
    return h;
}

VE_MEDIA rdVESceneCreateMedia(const char* path)
{
    RDVE_TRACE(path);
    auto m = makeMedia(path);
    if (!m)
        return nullptr;
    // A media without a scene is guarded by the orphan mutex, so it is registered under it.
    // rdVESceneAddMediaHandle can put it in a scene later.
    std::lock_guard lk(orphanMutex());
    return Registry::instance().add(m);
}

int rdVESceneAddMediaHandle(VE_SCENE hs, VE_MEDIA hm)
{
    RDVE_TRACE(hs, hm);
    auto s = get<Scene>(hs);
    auto m = get<Media>(hm);
    if (!s || !m)
        return RDVE_E_HANDLE;
    ModelLock lk(*s);
    if (!lk.ok())
        return RDVE_E_HANDLE;
    std::unique_lock<std::mutex> orphanLock;
    // A scene in a composition is locked through that composition, which does not cover a media
    // that has no scene, so the orphan mutex is added. For a scene without a composition the model
    // lock already stands on the orphan mutex, and locking a std::mutex twice would hang.
    if (lk.composition())
        orphanLock = std::unique_lock(orphanMutex());
    // Read again once the locks are held, since the media may have been deleted after its handle
    // was resolved.
    if (!m->alive)
        return RDVE_E_HANDLE;
    Scene* owner = nullptr;
    underRegistry([&] { owner = m->scene; });
    // Adding a media to the scene it is already in succeeds and changes nothing. One that sits in
    // another scene is refused, not moved, so a media is never in two lists.
    if (owner == s.get())
        return RDVE_OK;
    if (owner)
        return RDVE_E_STATE;
    underRegistry([&] { m->scene = s.get(); });
    s->media.push_back(m);
    return RDVE_OK;
}

int rdVESceneDeleteMedia(VE_MEDIA h)
{
    RDVE_TRACE(h);
    return withLocked<Media>(h, [&](Media& m, ModelLock&) {
        // A media made by rdVESceneCreateMedia and never added has no scene; it is only released.
        if (Scene* s = m.scene) {
            auto& v = s->media;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &m; }), v.end());
        }
        releaseMedia(m);
        return RDVE_OK;
    });
}

int rdSetMediaScenceBottomMost(VE_SCENE hs, VE_MEDIA hm)
{
    RDVE_TRACE(hs, hm);
    auto m = get<Media>(hm);
    if (!m)
        return RDVE_E_HANDLE;
    return withLocked<Scene>(hs, [&](Scene& s, ModelLock&) {
        auto& v = s.media;
        // Compares pointers, so a media of another scene is not found and answers RDVE_E_STATE.
        auto it = std::find(v.begin(), v.end(), m);
        if (it == v.end())
            return RDVE_E_STATE;
        // Moves the one entry to the front and keeps the order of the rest: A, B, C with C chosen
        // becomes C, A, B.
        std::rotate(v.begin(), it, it + 1);
        return RDVE_OK;
    });
}

// ---- Timing ----------------------------------------------------------------------

int rdVESetMediaTimeLine(VE_MEDIA h, int64_t start, int64_t end)
{
    RDVE_TRACE(h, start, end);
    if (end < start)
        return RDVE_E_ARGUMENT;
    return setMedia(h, [&](MediaParams& p) {
        p.hasTimeline = true;
        p.tlStart = start;
        p.tlEnd = end;
        return RDVE_OK;
    });
}

int rdVESetMediaCutTime(VE_MEDIA h, int64_t in, int64_t out)
{
    RDVE_TRACE(h, in, out);
    return setMedia(h, [&](MediaParams& p) {
        p.hasCut = true;
        // Only the in point is raised to zero. An in of -500 with an out of 0 is stored as 0 and
        // 0, which by the rule below runs to the end of the source.
        p.cutIn = std::max<int64_t>(0, in);
        p.cutOut = out; // <= in: to the end of the source
        return RDVE_OK;
    });
}

int rdVESetMediaPlaySpeed(VE_MEDIA h, double speed)
{
    RDVE_TRACE(h, speed);
    // Zero, negative and non-finite speeds are refused, while positive ones outside the range are
    // pulled in: 0.05 becomes 0.1 and 20 becomes 10.
    if (!isFiniteNum(speed) || speed <= 0)
        return RDVE_E_ARGUMENT;
    return setMedia(h, [&](MediaParams& p) {
        p.speed = std::clamp(speed, 0.1, 10.0);
        return RDVE_OK;
    });
}

int rdVESetMediaRepeat(VE_MEDIA h, int repeat)
{
    RDVE_TRACE(h, repeat);
    return setMedia(h, [&](MediaParams& p) {
        p.repeat = repeat != 0;
        return RDVE_OK;
    });
}

// ---- Geometry and look --------------------------------------------------------------

int rdVESetMediaShowRect(VE_MEDIA h, SLIDE_RECT r)
{
    RDVE_TRACE(h, r);
    if (!finiteRect(r))
        return RDVE_E_ARGUMENT;
    return setMedia(h, [&](MediaParams& p) {
        p.showRect = r;
        return RDVE_OK;
    });
}

int rdVESetMediaDisplayMode(VE_MEDIA h, int mode)
{
    RDVE_TRACE(h, mode);
    return setMedia(h, [&](MediaParams& p) {
        // Modes other than 1 and 3 are stored as 0 without an error.
        p.displayMode = (mode == 1 || mode == 3) ? mode : 0;
        return RDVE_OK;
    });
}

int rdVESetMediaBkColor(VE_MEDIA h, uint32_t bgr0)
{
    RDVE_TRACE(h, bgr0);
    return setMedia(h, [&](MediaParams& p) {
        // The lowest byte is cleared and the other three are kept: 0x112233FF is stored as
        // 0x11223300.
        p.bkColor = bgr0 & 0xFFFFFF00u;
        return RDVE_OK;
    });
}

int rdVESetMediaClip(VE_MEDIA h, SLIDE_RECT crop)
{
    RDVE_TRACE(h, crop);
    if (!finiteRect(crop))
        return RDVE_E_ARGUMENT;
    return setMedia(h, [&](MediaParams& p) {
        SLIDE_RECT c{std::clamp(crop.left, 0.f, 1.f), std::clamp(crop.top, 0.f, 1.f), std::clamp(crop.right, 0.f, 1.f),
                     std::clamp(crop.bottom, 0.f, 1.f)};
        // Tested after clamping, so a crop wholly outside the picture falls back to the whole
        // picture: left 1.2 and right 1.5 both become 1, which leaves no width. The call still
        // answers RDVE_OK.
        p.clip = (c.right > c.left && c.bottom > c.top) ? c : kWholeRect;
        return RDVE_OK;
    });
}

int rdVESetMediaRotateAngle(VE_MEDIA h, int degrees)
{
    RDVE_TRACE(h, degrees);
    return setMedia(h, [&](MediaParams& p) {
        // The remainder of a negative number is negative in C++, so 360 is added to bring it into
        // 0 to 359: -90 becomes 270.
        const int d = ((degrees % 360) + 360) % 360;
        // Rounds to the nearest quarter turn: 44 gives 0 and 50 gives 90. The last remainder is
        // for angles from 315 up, where 320 rounds to 360 and has to become 0.
        p.rotate = ((d + 45) / 90 * 90) % 360;
        return RDVE_OK;
    });
}

int rdVESetMediaFlip(VE_MEDIA h, int flip)
{
    RDVE_TRACE(h, flip);
    return setMedia(h, [&](MediaParams& p) {
        // Only the two lowest bits count, so 5 is stored as 1.
        p.flip = flip & 3;
        return RDVE_OK;
    });
}

int rdVESetMediaTransparency(VE_MEDIA h, double alpha)
{
    RDVE_TRACE(h, alpha);
    if (!isFiniteNum(alpha))
        return RDVE_E_ARGUMENT;
    return setMedia(h, [&](MediaParams& p) {
        p.opacity = std::clamp(alpha, 0.0, 1.0);
        return RDVE_OK;
    });
}

// ---- Colour and beauty (the effect stage, effects.h) -------------------------------------

#define RDVE_INT_SETTER(NAME, FIELD, LO, HI)                                                                   \
    int NAME(VE_MEDIA h, int value)                                                                            \
    {                                                                                                          \
        RDVE_TRACE(h, value);                                                                                  \
        return setEffect(h, [&](Media& m) {                                                                    \
            m.p.FIELD = clampInt(value, LO, HI);                                                               \
            return RDVE_OK;                                                                                    \
        });                                                                                                    \
    }

// Each setter goes through setEffect, so cached results go stale with the change. Values are
// clamped, not refused: a contrast of 150 is stored as 100, a vignette of -5 as 0.
RDVE_INT_SETTER(rdVESetMediaContrast, contrast, -100, 100)
RDVE_INT_SETTER(rdVESetMediaSaturation, saturation, -100, 100)
RDVE_INT_SETTER(rdVESetMediaBright, bright, -100, 100)
RDVE_INT_SETTER(rdVESetMediaWhiteBalance, whiteBalance, -100, 100)
RDVE_INT_SETTER(rdVESetMediaSharp, sharp, -100, 100)
RDVE_INT_SETTER(rdVESetMediaVignette, vignette, 0, 100)
RDVE_INT_SETTER(rdVESetMediaBeautyBlurIntensity, beautyBlur, 0, 100)
RDVE_INT_SETTER(rdVESetMediaBeautyBrightIntensity, beautyBright, 0, 100)
RDVE_INT_SETTER(rdVESetMediaBeautyToneIntensity, beautyTone, 0, 100)
RDVE_INT_SETTER(rdVESetMediaThinFaceIntensity, thinFace, -100, 100)
RDVE_INT_SETTER(rdVESetMediaBigEyeIntensity, bigEye, -100, 100)
#undef RDVE_INT_SETTER

// ---- Layering effects ----------------------------------------------------------------

int rdVESetMediaBlendMode(VE_MEDIA h, int mode)
{
    RDVE_TRACE(h, mode);
    return setMedia(h, [&](MediaParams& p) {
        p.blendMode = mode >= 0 && mode <= 12 ? mode : 0;
        return RDVE_OK;
    });
}

int rdVESetMediaMaskImg(VE_MEDIA h, const char* pngPath)
{
    RDVE_TRACE(h, pngPath);
    const std::string path = str(pngPath);
    // Checked early so that a dead handle does not cost a decode. setEffect resolves the handle
    // again, since the media can be deleted while the picture is read.
    if (!get<Media>(h))
        return RDVE_E_HANDLE;
    // Decoded before the model is locked; a picture that cannot be read leaves the
    // clip unmasked.
    std::shared_ptr<const MaskPicture> mask = path.empty() ? nullptr : loadMask(path);
    const int r = setEffect(h, [&](Media& m) {
        // The old mask is replaced in every case, so an empty path removes it. The path is kept
        // only together with a mask that was read.
        m.mask = mask;
        m.p.maskPath = mask ? path : std::string();
        return RDVE_OK;
    });
    // An error from the model comes first; RDVE_E_IO is given only when the clip was updated but
    // the picture could not be read. Clearing with an empty path is a success.
    return r == RDVE_OK && !path.empty() && !mask ? RDVE_E_IO : r;
}

int rdVESetMediaChromaKey(VE_MEDIA h, int enable, int r, int g, int b, int alphaLower, int alphaUpper, int edgeSize)
{
    RDVE_TRACE(h, enable, r, g, b, alphaLower, alphaUpper, edgeSize);
    return setEffect(h, [&](Media& m) {
        MediaParams& p = m.p;
        // The colour and limits are stored even when the key is switched off. Colours are clamped
        // to 0 to 255 and the other three to 0 to 100, so a red of 300 becomes 255.
        p.chroma.enable = enable != 0;
        p.chroma.r = clampInt(r, 0, 255);
        p.chroma.g = clampInt(g, 0, 255);
        p.chroma.b = clampInt(b, 0, 255);
        p.chroma.lower = clampInt(alphaLower, 0, 100);
        p.chroma.upper = clampInt(alphaUpper, 0, 100);
        p.chroma.edge = clampInt(edgeSize, 0, 100);
        return RDVE_OK;
    });
}

int rdVESetMediaAnimation(VE_MEDIA h, const char* configJson, int isEnd, int64_t start, int64_t duration)
{
    RDVE_TRACE(h, configJson, isEnd, start, duration);
    const std::string path = str(configJson);
    // Read without any lock held; a file that gives no keyframes leaves the clip unanimated.
    std::shared_ptr<const ClipAnimation> keys = path.empty() ? nullptr : loadClipAnimation(path);
    const int r = setMedia(h, [&](MediaParams& p) {
        // Reset before the test for keys, so an empty path or an unreadable file also removes the
        // animation set before.
        p.animation = MediaParams::Animation{};
        if (!keys)
            return RDVE_OK;
        p.animation.config = path;
        p.animation.isEnd = isEnd != 0;
        p.animation.start = std::max<int64_t>(0, start);
        p.animation.duration = std::max<int64_t>(0, duration);
        p.animation.keys = keys;
        return RDVE_OK;
    });
    return r == RDVE_OK && !path.empty() && !keys ? RDVE_E_IO : r;
}

// ---- Sound of a clip (stored; used by the audio mixer) -----------------------------------

int rdVESetMediaFactor(VE_MEDIA h, float factor)
{
    RDVE_TRACE(h, factor);
    // std::clamp would let NaN through, because both of its comparisons are false, so it has to be
    // refused first.
    if (!std::isfinite(factor))
        return RDVE_E_ARGUMENT;
    return setMedia(h, [&](MediaParams& p) {
        p.factor = std::clamp(factor, 0.f, 4.f);
        return RDVE_OK;
    });
}

int rdVESetMediaFadeTime(VE_MEDIA h, int64_t fadeIn, int64_t fadeOut)
{
    RDVE_TRACE(h, fadeIn, fadeOut);
    return setMedia(h, [&](MediaParams& p) {
        // Each fade is limited on its own, and a negative one becomes 0. Their sum is not compared
        // with the length of the clip.
        p.fadeIn = std::clamp<int64_t>(fadeIn, 0, kMaxFade);
        p.fadeOut = std::clamp<int64_t>(fadeOut, 0, kMaxFade);
        return RDVE_OK;
    });
}

int rdVESetMediaAudioEffect(VE_MEDIA h, int code)
{
    RDVE_TRACE(h, code);
    return setMedia(h, [&](MediaParams& p) {
        // Codes outside 0 to 16 are stored as 0 and answer RDVE_OK.
        p.audioEffect = code >= 0 && code <= 16 ? code : 0;
        return RDVE_OK;
    });
}

int rdVESetMediaAudioNsLevel(VE_MEDIA h, int level)
{
    RDVE_TRACE(h, level);
    return setMedia(h, [&](MediaParams& p) {
        p.nsLevel = level >= 0 && level <= 4 ? level : 0;
        return RDVE_OK;
    });
}

// ---- Regions --------------------------------------------------------------------------

static std::vector<std::shared_ptr<Region>>& regionList(Media& m, RegionType t)
{
    // Returns the media's own list, not a copy, so callers must hold the media's lock for as long
    // as they use it. A type that is neither Zoom nor Mosaic gets the de-logo list.
    return t == RegionType::Zoom ? m.zooms : t == RegionType::Mosaic ? m.mosaics : m.delogos;
}

static VE_REGION addRegion(VE_MEDIA hm, RegionType type, int64_t start, int64_t duration, SLIDE_RECT r)
{
    // A zero duration is accepted; mosaic and de-logo regions are always added with start and
    // duration 0.
    if (!finiteRect(r) || duration < 0)
        return nullptr;
    auto m = get<Media>(hm);
    if (!m)
        return nullptr;
    ModelLock lk(*m);
    if (!lk.ok())
        return nullptr;
    auto reg = std::make_shared<Region>(type);
    reg->start = start;
    reg->duration = duration;
    reg->rect = r;
    VE_HANDLE h = Registry::instance().add(reg);
    // The region becomes visible through its handle one step earlier, but updateRegion and
    // deleteRegion need the media's lock, which is held here until the list is complete.
    underRegistry([&] { reg->media = m.get(); });
    regionList(*m, type).push_back(reg);
    ++m->effectVersion;
    return h;
}

static int updateRegion(VE_MEDIA hm, VE_REGION hr, RegionType type, const int64_t* start, const int64_t* duration,
                        SLIDE_RECT r)
{
    if (!finiteRect(r) || (duration && *duration < 0))
        return RDVE_E_ARGUMENT;
    auto reg = get<Region>(hr);
    if (!reg)
        return RDVE_E_HANDLE;
    return withLocked<Media>(hm, [&](Media& m, ModelLock&) {
        // The region handle was resolved without a lock, so its state is judged only now. It must
        // hang on this media, be of the expected type and be alive; a mosaic handle passed to a
        // zoom call answers RDVE_E_HANDLE.
        if (reg->media != &m || reg->type != type || !reg->alive)
            return RDVE_E_HANDLE;
        // A null pointer means leave the value as it is. Mosaic and de-logo updates pass null for
        // both times and so change only the rectangle.
        if (start)
            reg->start = *start;
        if (duration)
            reg->duration = *duration;
        reg->rect = r;
        ++m.effectVersion;
        return RDVE_OK;
    });
}

static int deleteRegion(VE_MEDIA hm, VE_REGION hr, RegionType type)
{
    auto reg = get<Region>(hr);
    if (!reg)
        return RDVE_E_HANDLE;
    return withLocked<Media>(hm, [&](Media& m, ModelLock&) {
        if (reg->media != &m || reg->type != type || !reg->alive)
            return RDVE_E_HANDLE;
        auto& v = regionList(m, type);
        // The local reg still holds the region after the list has dropped it, so the lines below
        // can go on using it.
        v.erase(std::remove(v.begin(), v.end(), reg), v.end());
        // The back link is a plain pointer; cleared here, it cannot outlive the media in a region
        // that someone still holds.
        underRegistry([&] { reg->media = nullptr; });
        Registry::instance().remove(hr);
        ++m.effectVersion;
        return RDVE_OK;
    });
}

static int clearRegions(VE_MEDIA hm, RegionType type)
{
    return withLocked<Media>(hm, [&](Media& m, ModelLock&) {
        auto& v = regionList(m, type);
        // Links and handles are dropped while the list still owns the regions; after the clear
        // there would be nothing left to read the handles from.
        for (auto& reg : v) {
            underRegistry([&] { reg->media = nullptr; });
            Registry::instance().remove(reg->handle);
        }
        v.clear();
        ++m.effectVersion;
        return RDVE_OK;
    });
}

VE_REGION rdVEMediaAddZoom(VE_MEDIA m, int64_t start, int64_t duration, SLIDE_RECT r)
{
    RDVE_TRACE(m, start, duration, r);
    // Zooms are the one region type whose start and duration come from the caller.
    return addRegion(m, RegionType::Zoom, start, duration, r);
}
int rdVEMediaUpdateZoom(VE_MEDIA m, VE_REGION z, int64_t start, int64_t duration, SLIDE_RECT r)
{
    RDVE_TRACE(m, z, start, duration, r);
    return updateRegion(m, z, RegionType::Zoom, &start, &duration, r);
}
int rdVEMediaDeleteZoom(VE_MEDIA m, VE_REGION z)
{
    RDVE_TRACE(m, z);
    return deleteRegion(m, z, RegionType::Zoom);
}
int rdVEMediaClearZoom(VE_MEDIA m)
{
    RDVE_TRACE(m);
    return clearRegions(m, RegionType::Zoom);
}
VE_REGION rdVEMediaAddMosaic(VE_MEDIA m, SLIDE_RECT r)
{
    RDVE_TRACE(m, r);
    return addRegion(m, RegionType::Mosaic, 0, 0, r);
}
int rdVEMediaUpdateMosaic(VE_MEDIA m, VE_REGION h, SLIDE_RECT r)
{
    RDVE_TRACE(m, h, r);
    return updateRegion(m, h, RegionType::Mosaic, nullptr, nullptr, r);
}
int rdVEMediaDeleteMosaic(VE_MEDIA m, VE_REGION h)
{
    RDVE_TRACE(m, h);
    return deleteRegion(m, h, RegionType::Mosaic);
}
int rdVEMediaClearMosaic(VE_MEDIA m)
{
    RDVE_TRACE(m);
    return clearRegions(m, RegionType::Mosaic);
}
VE_REGION rdVEMediaAddDeLogo(VE_MEDIA m, SLIDE_RECT r)
{
    RDVE_TRACE(m, r);
    return addRegion(m, RegionType::DeLogo, 0, 0, r);
}
int rdVEMediaUpdateDeLogo(VE_MEDIA m, VE_REGION h, SLIDE_RECT r)
{
    RDVE_TRACE(m, h, r);
    return updateRegion(m, h, RegionType::DeLogo, nullptr, nullptr, r);
}
int rdVEMediaDeleteDeLogo(VE_MEDIA m, VE_REGION h)
{
    RDVE_TRACE(m, h);
    return deleteRegion(m, h, RegionType::DeLogo);
}
int rdVEMediaClearDeLogo(VE_MEDIA m)
{
    RDVE_TRACE(m);
    return clearRegions(m, RegionType::DeLogo);
}

} // extern "C"
