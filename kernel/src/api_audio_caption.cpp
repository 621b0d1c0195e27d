// C entry points: audio media (music and sound tracks) and captions.
#include "api_util.h"
#include "compositor.h"
#include "ffmpeg.h"
#include "source.h"

#include <mutex>
#include <string>
#include <unordered_map>

using namespace rdve;
using namespace rdve::api;

namespace {

// Length in µs of a file with an audio stream, or -1 when it has none / cannot be opened.
int64_t openAudioFileDuration(const char* path)
{
    FormatCtxPtr fc;
    if (openMediaFile(path, fc) < 0)
        return -1;
    if (av_find_best_stream(fc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0)
        return -1;
    // A sound stream of unknown length gives 0, not -1: rdVEAddAudioMedia turns away only negative
    // lengths, so such a file can still be added.
    return fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? fc->duration : 0;
}

// The lengths found so far, by path, each with the size and time of change the
// file had then: a project that cuts one sound into thousands of pieces opens
// the file once, and a file changed since is opened again.
struct AudioLength {
    FileStamp stamp;
    int64_t duration = -1;
};
// Guards g_lengths only. It is not held while a file is opened, so a slow file doesn't block
// lookups of others; two threads may then measure the same file, and the later result replaces the
// earlier.
std::mutex g_lengthsMutex;
std::unordered_map<std::string, AudioLength> g_lengths;
// Bound on the cache: when it is reached, the whole map is emptied before the next entry goes in.
constexpr size_t kMostLengths = 4096;

int64_t audioFileDuration(const char* path)
{
    if (!path || !*path)
        return -1;
    const std::string key(path);
    FileStamp stamp;
    // Without a stamp a later change could not be noticed, so the file is measured afresh and
    // nothing is stored.
    if (!stampFile(key, stamp))
        return openAudioFileDuration(path);
    {
        std::lock_guard lk(g_lengthsMutex);
        const auto it = g_lengths.find(key);
        if (it != g_lengths.end() && it->second.stamp == stamp)
            return it->second.duration;
    }
    const int64_t duration = openAudioFileDuration(path);
    // The stamp is taken again after reading. Were a file rewritten meanwhile, its length could be
    // stored under a stamp it doesn't belong to, so only a result with equal stamps on both sides
    // is kept.
    FileStamp after;
    if (!stampFile(key, after) || !(after == stamp))
        return duration; // changed while it was read
    std::lock_guard lk(g_lengthsMutex);
    if (g_lengths.size() >= kMostLengths)
        g_lengths.clear();
    // A result of -1 is stored too, so a file without sound is not opened again until its stamp
    // changes.
    g_lengths[key] = AudioLength{stamp, duration};
    return duration;
}

template <class F> int setAudio(VE_AUDIO h, F&& f)
{
    // Hides the lock argument from setters that change only the item itself; what f returns
    // becomes the entry point's answer.
    return withLocked<AudioMedia>(h, [&](AudioMedia& a, ModelLock&) { return f(a); });
}

// Runs f(caption, composition) when cap belongs to c, with c's mutex held.
template <class F> int withCaption(VE_COMPOSITION hc, VE_CAPTION hcap, F&& f)
{
    auto cap = get<Caption>(hcap);
    if (!cap)
        return RDVE_E_HANDLE;
    // Whether the caption is alive and whose it is gets checked only under the mutex, since
    // another thread may delete it between the lookup above and the lock. The local cap keeps the
    // object in existence until f is done, even when f takes it out of its list.
    return withComposition(hc, [&](Composition& c) {
        if (!cap->alive || cap->comp != &c)
            return RDVE_E_HANDLE;
        return f(*cap, c);
    });
}

} // namespace

extern "C" {

VE_AUDIO rdVEAddAudioMedia(VE_COMPOSITION hc, const char* path, int64_t cutIn, int64_t cutOut, int64_t tlStart,
                           int64_t tlEnd, double factor)
{
    RDVE_TRACE(hc, path, cutIn, cutOut, tlStart, tlEnd, factor);
    if (!get<Composition>(hc) || tlEnd < tlStart)
        return nullptr;
    // Opening the file can take long, so it happens before the composition's mutex is taken.
    const int64_t len = audioFileDuration(path);
    if (len < 0)
        return nullptr;
    // Looked up a second time, and its alive flag checked under the mutex, because the composition
    // may have been destroyed while the file was being read.
    auto c = get<Composition>(hc);
    if (!c)
        return nullptr;
    std::lock_guard lk(c->mtx);
    if (!c->alive)
        return nullptr;
    auto a = std::make_shared<AudioMedia>();
    a->path = path;
    a->sourceDuration = len;
    a->cutIn = std::max<int64_t>(0, cutIn);
    a->cutOut = cutOut;
    a->tlStart = tlStart;
    a->tlEnd = tlEnd;
    // A factor that isn't finite falls back to 1.0 here, while rdVESetAudioMediaVolFactor refuses
    // it. Finite ones are clamped: 5.0 becomes 4.0.
    a->volume = isFiniteNum(factor) ? std::clamp(factor, 0.0, 4.0) : 1.0;
    VE_HANDLE h = Registry::instance().add(a);
    underRegistry([&] { a->comp = c.get(); });
    c->audio.push_back(a);
    return h;
}

int rdVEDeleteAudioMedia(VE_AUDIO h)
{
    RDVE_TRACE(h);
    return withLocked<AudioMedia>(h, [&](AudioMedia& a, ModelLock& lk) {
        // A sound with no composition left has no list to be taken from and is only released.
        if (auto* c = lk.composition().get()) {
            auto& v = c->audio;
            v.erase(std::remove_if(v.begin(), v.end(), [&](auto& p) { return p.get() == &a; }), v.end());
        }
        releaseAudio(a);
        return RDVE_OK;
    });
}

int rdVEClearAudioMedias(VE_COMPOSITION h)
{
    RDVE_TRACE(h);
    return withComposition(h, [](Composition& c) {
        // Each item is released while the list still holds it; clearing first would lose the way
        // to them.
        for (auto& a : c.audio)
            releaseAudio(*a);
        c.audio.clear();
        return RDVE_OK;
    });
}

int rdVESetAudioMediaTimeline(VE_AUDIO h, int64_t start, int64_t end)
{
    RDVE_TRACE(h, start, end);
    // An empty span (start equal to end) is accepted. The test precedes the handle lookup, so a
    // reversed span answers RDVE_E_ARGUMENT even for a bad handle.
    if (end < start)
        return RDVE_E_ARGUMENT;
    return setAudio(h, [&](AudioMedia& a) {
        a.tlStart = start;
        a.tlEnd = end;
        return RDVE_OK;
    });
}

int rdVESetAudioMediaCutTime(VE_AUDIO h, int64_t in, int64_t out)
{
    RDVE_TRACE(h, in, out);
    return setAudio(h, [&](AudioMedia& a) {
        a.cutIn = std::max<int64_t>(0, in);
        a.cutOut = out;
        return RDVE_OK;
    });
}

int rdVESetAudioMediaPlaySpeed(VE_AUDIO h, double speed)
{
    RDVE_TRACE(h, speed);
    if (!isFiniteNum(speed) || speed <= 0)
        return RDVE_E_ARGUMENT;
    return setAudio(h, [&](AudioMedia& a) {
        // Positive speeds outside the range are clamped without an error: 0.05 becomes 0.1 and 20
        // becomes 10.
        a.speed = std::clamp(speed, 0.1, 10.0);
        return RDVE_OK;
    });
}

int rdVESetAudioMediaVolFactor(VE_AUDIO h, double factor)
{
    RDVE_TRACE(h, factor);
    if (!isFiniteNum(factor))
        return RDVE_E_ARGUMENT;
    return setAudio(h, [&](AudioMedia& a) {
        a.volume = std::clamp(factor, 0.0, 4.0);
        return RDVE_OK;
    });
}

int rdVESetAudioMediaFadeTime(VE_AUDIO h, int64_t fadeIn, int64_t fadeOut)
{
    RDVE_TRACE(h, fadeIn, fadeOut);
    return setAudio(h, [&](AudioMedia& a) {
        a.fadeIn = std::clamp<int64_t>(fadeIn, 0, kMaxFade);
        a.fadeOut = std::clamp<int64_t>(fadeOut, 0, kMaxFade);
        return RDVE_OK;
    });
}

int rdVESetAudioMediaEffect(VE_AUDIO h, int code)
{
    RDVE_TRACE(h, code);
    return setAudio(h, [&](AudioMedia& a) {
        // An unknown code switches to 0 and still succeeds: 16 is kept, 17 becomes 0.
        a.effect = code >= 0 && code <= 16 ? code : 0;
        return RDVE_OK;
    });
}

int rdVESetAudioMediaNsLevel(VE_AUDIO h, int level)
{
    RDVE_TRACE(h, level);
    return setAudio(h, [&](AudioMedia& a) {
        // Out of range means 0, not the nearest level: 5 becomes 0, not 4.
        a.nsLevel = level >= 0 && level <= 4 ? level : 0;
        return RDVE_OK;
    });
}

// ---- Captions ---------------------------------------------------------------------------

VE_CAPTION rdVECreateCaption(VE_COMPOSITION hc, const char* path, int64_t start, int64_t end, SLIDE_RECT rect)
{
    RDVE_TRACE(hc, path, start, end, rect);
    if (!get<Composition>(hc) || !path || !*path || end < start || !finiteRect(rect))
        return nullptr;
    // Opened before the mutex is taken, as for sounds, with the same second lookup afterwards. A
    // file without a picture stream makes no caption.
    auto src = MediaSource::open(path, decoderThreads());
    if (!src || !src->hasVideo())
        return nullptr;
    auto c = get<Composition>(hc);
    if (!c)
        return nullptr;
    std::lock_guard lk(c->mtx);
    if (!c->alive)
        return nullptr;
    auto cap = std::make_shared<Caption>();
    cap->path = path;
    cap->start = start;
    cap->end = end;
    cap->rect = rect;
    cap->source = std::move(src);
    VE_HANDLE h = Registry::instance().add(cap);
    underRegistry([&] { cap->comp = c.get(); });
    // The new caption waits in the pending list until rdVEAddCaption moves it to the captions
    // proper.
    c->pendingCaptions.push_back(cap);
    return h;
}

int rdVEAddCaption(VE_COMPOSITION hc, int index, VE_CAPTION hcap)
{
    RDVE_TRACE(hc, index, hcap);
    return withCaption(hc, hcap, [&](Caption& cap, Composition& c) {
        // Adding twice succeeds without moving the caption; the second index is ignored.
        if (cap.added)
            return RDVE_OK;
        auto& pend = c.pendingCaptions;
        auto it = std::find_if(pend.begin(), pend.end(), [&](auto& p) { return p.get() == &cap; });
        if (it == pend.end())
            return RDVE_E_STATE;
        // Copied before the erase, which destroys the list element that the iterator points to.
        auto keep = *it;
        pend.erase(it);
        // index 0 = on top of the existing captions; index k = k places below the top.
        const int n = int(c.captions.size());
        // The list runs from bottom to top, so the place is counted from its end. With 3 captions,
        // index 0 inserts at 3 (the top), 1 at 2, and 9 is clamped to 3 and inserts at 0 (the
        // bottom); a negative index counts as 0.
        const int pos = n - std::clamp(index, 0, n);
        c.captions.insert(c.captions.begin() + pos, keep);
        cap.added = true;
        return RDVE_OK;
    });
}

int rdVEDeleteCaption(VE_COMPOSITION hc, VE_CAPTION hcap)
{
    RDVE_TRACE(hc, hcap);
    return withCaption(hc, hcap, [&](Caption& cap, Composition& c) {
        // Both lists are searched, so a caption can be deleted whether or not it was ever added.
        for (auto* v : {&c.captions, &c.pendingCaptions})
            v->erase(std::remove_if(v->begin(), v->end(), [&](auto& p) { return p.get() == &cap; }), v->end());
        releaseCaption(cap);
        return RDVE_OK;
    });
}

int rdVEClearCaptions(VE_COMPOSITION hc)
{
    RDVE_TRACE(hc);
    return withComposition(hc, [](Composition& c) {
        for (auto* v : {&c.captions, &c.pendingCaptions}) {
            // Released before the list lets go of them, as in rdVEClearAudioMedias; pending
            // captions go as well.
            for (auto& cap : *v)
                releaseCaption(*cap);
            v->clear();
        }
        return RDVE_OK;
    });
}

int rdVESetCaptionAnimation(VE_COMPOSITION hc, VE_CAPTION hcap, int motion)
{
    RDVE_TRACE(hc, hcap, motion);
    return withCaption(hc, hcap, [&](Caption& cap, Composition&) {
        // Values outside 0 ... 10 become 0 and do not fail.
        cap.motion = motion >= 0 && motion <= 10 ? motion : 0;
        return RDVE_OK;
    });
}

int rdVESetCaptionAnimationTime(VE_COMPOSITION hc, VE_CAPTION hcap, int64_t duration)
{
    RDVE_TRACE(hc, hcap, duration);
    return withCaption(hc, hcap, [&](Caption& cap, Composition&) {
        cap.motionTime = std::max<int64_t>(0, duration);
        return RDVE_OK;
    });
}

int rdVESetCaptionStatus(VE_COMPOSITION hc, VE_CAPTION hcap, int status)
{
    RDVE_TRACE(hc, hcap, status);
    return withCaption(hc, hcap, [&](Caption& cap, Composition&) {
        cap.status = status ? 1 : 0;
        return RDVE_OK;
    });
}

int rdVESetCaptionAngle(VE_COMPOSITION hc, VE_CAPTION hcap, int degrees)
{
    RDVE_TRACE(hc, hcap, degrees);
    return withCaption(hc, hcap, [&](Caption& cap, Composition&) {
        // The remainder keeps the sign, so the stored angle lies within -359 ... 359: 725 becomes
        // 5 and -450 becomes -90.
        cap.angle = degrees % 360;
        return RDVE_OK;
    });
}

int rdVESetCaptionShowRect(VE_COMPOSITION hc, VE_CAPTION hcap, SLIDE_RECT rect)
{
    RDVE_TRACE(hc, hcap, rect);
    if (!finiteRect(rect))
        return RDVE_E_ARGUMENT;
    return withCaption(hc, hcap, [&](Caption& cap, Composition&) {
        if (sameRect(cap.rect, rect))
            return 0;
        cap.rect = rect;
        return RDVE_OK;
    });
}

int rdVESetCaptionTimeLine(VE_COMPOSITION hc, VE_CAPTION hcap, int64_t start, int64_t end)
{
    RDVE_TRACE(hc, hcap, start, end);
    if (end < start)
        return RDVE_E_ARGUMENT;
    return withCaption(hc, hcap, [&](Caption& cap, Composition&) {
        // Both ends change under one hold of the mutex, so code that also takes it never sees a
        // new start with an old end.
        cap.start = start;
        cap.end = end;
        return RDVE_OK;
    });
}

} // extern "C"
