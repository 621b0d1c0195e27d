#include "source.h"

#include "cores.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#if defined(__unix__)
#include <sys/stat.h>
#endif

namespace rdve {

namespace {

// Pictures from this size on (1920 x 1080 and up) decode on every usable core.
constexpr int64_t kLargePicture = int64_t(1920) * 1080;

struct FRect {
    double l, t, r, b;
};

FRect sanitizeClip(const SLIDE_RECT& c)
{
    FRect f{std::clamp<double>(c.left, 0, 1), std::clamp<double>(c.top, 0, 1), std::clamp<double>(c.right, 0, 1),
            std::clamp<double>(c.bottom, 0, 1)};
    if (!(f.r > f.l) || !(f.b > f.t))
        return FRect{0, 0, 1, 1};
    return f;
}

// Rotated-display fractions -> raw-frame fractions for a clockwise turn R.
void toRaw(int R, double u, double v, double& x, double& y)
{
    switch (R) {
    case 90: x = v; y = 1 - u; break;
    case 180: x = 1 - u; y = 1 - v; break;
    case 270: x = 1 - v; y = u; break;
    default: x = u; y = v; break;
    }
}

// Narrows the crop c (fractions of a picture of aspect a) about its centre so that
// it has the aspect `target`: the cover-scale crop of display mode 3 and of the
// blurred background.
void coverCrop(FRect& c, double a, double target)
{
    if (a > target) {
        const double nw = (c.r - c.l) * target / a, mid = (c.l + c.r) / 2;
        c.l = mid - nw / 2;
        c.r = mid + nw / 2;
    } else {
        const double nh = (c.b - c.t) * a / target, mid = (c.t + c.b) / 2;
        c.t = mid - nh / 2;
        c.b = mid + nh / 2;
    }
}

// The decoded frame as the user sees it before cropping: the clockwise turn R
// (the file's own rotation plus the media's) and the upright picture's size with
// the sample aspect applied.
struct Upright {
    int R;
    double w, h;
};

Upright uprightOf(const AVFrame* f, const VideoFacts& facts, const Look& look)
{
    const int R = (facts.rotation + ((look.rotate % 360) + 360) % 360) % 360;
    const double sarW = double(f->width) * facts.sar.num / facts.sar.den;
    const bool quarter = R == 90 || R == 270;
    return Upright{R, quarter ? double(f->height) : sarW, quarter ? sarW : double(f->height)};
}

// Regions given as fractions of the crop `before`, as fractions of its cover crop
// `after` (same centre, so a flip maps alike); the part cut off is dropped.
void coverRegions(Effects& fx, const FRect& before, const FRect& after)
{
    const double bw = before.r - before.l, bh = before.b - before.t;
    const double l = (after.l - before.l) / bw, r = (after.r - before.l) / bw;
    const double t = (after.t - before.t) / bh, b = (after.b - before.t) / bh;
    const auto remap = [&](std::vector<RegionBox>& boxes) {
        std::vector<RegionBox> kept;
        for (const RegionBox& x : boxes) {
            const RegionBox m{std::clamp((x.l - l) / (r - l), 0.0, 1.0), std::clamp((x.t - t) / (b - t), 0.0, 1.0),
                              std::clamp((x.r - l) / (r - l), 0.0, 1.0), std::clamp((x.b - t) / (b - t), 0.0, 1.0)};
            if (m.r > m.l && m.b > m.t)
                kept.push_back(m);
        }
        boxes = std::move(kept);
    };
    remap(fx.mosaics);
    remap(fx.delogos);
}

// The mosaic cell side for a W x H frame (PlacedArea::cell).
double mosaicCell(int W, int H) { return std::min(W, H) / 40.0; }

std::shared_ptr<Image> writable(std::shared_ptr<Image>& cache)
{
    if (cache && cache.use_count() == 1)
        return cache;
    return std::make_shared<Image>();
}

} // namespace

namespace {

// What opening a file found out, kept per path while the file keeps its size and time:
// a timeline holds many clips of one file (split, repeated), and each open would
// otherwise read its header and decode its first frame again.
struct ProbeCache {
    static constexpr size_t kMax = 512;
    std::mutex m;
    std::map<std::string, std::pair<FileStamp, ProbedFile>> items;
};
ProbeCache& probeCache()
{
    static ProbeCache c;
    return c;
}

bool knownProbe(const std::string& path, const FileStamp& stamp, ProbedFile& out)
{
    ProbeCache& c = probeCache();
    std::lock_guard lk(c.m);
    const auto it = c.items.find(path);
    if (it == c.items.end() || !(it->second.first == stamp))
        return false;
    out = it->second.second;
    return true;
}

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The sources whose decoder is open, oldest first by nothing in particular: the one
// used longest ago is found by its lastUse_ when the budget is exceeded.
struct OpenDecoders {
    std::mutex m;
    std::vector<std::weak_ptr<MediaSource>> items;
    std::atomic<size_t> budget{8};
    std::atomic<int64_t> idleNs{250'000'000};
};
OpenDecoders& openDecoders()
{
    // Never destroyed: renderers list their decoders here while the process exits. Made
    // with the first frame, a static would go before the exit stops the previews.
    static OpenDecoders* d = new OpenDecoders;
    return *d;
}

// Decoders an export's passed media left for the next media of their file.
struct ParkedDecoders {
    struct Item {
        std::string path;
        int threads;
        FileStamp stamp;
        std::unique_ptr<VideoDecoder> decoder;
    };
    std::mutex m;
    std::vector<Item> items; // the oldest first
};
ParkedDecoders& parkedDecoders()
{
    static ParkedDecoders* p = new ParkedDecoders; // as openDecoders()
    return *p;
}

// A kept decoder of path with `threads` threads, while the file is unchanged; else null.
std::unique_ptr<VideoDecoder> takeParked(const std::string& path, int threads)
{
    ParkedDecoders& p = parkedDecoders();
    std::unique_ptr<VideoDecoder> d;
    FileStamp then;
    {
        std::lock_guard lk(p.m);
        const auto it = std::find_if(p.items.begin(), p.items.end(),
                                     [&](const auto& i) { return i.path == path && i.threads == threads; });
        if (it == p.items.end())
            return nullptr;
        d = std::move(it->decoder);
        then = it->stamp;
        p.items.erase(it);
    }
    FileStamp now;
    if (stampFile(path, now) && now == then)
        return d;
    return nullptr; // the file changed: its decoder closes
}

} // namespace

bool stampFile(const std::string& path, FileStamp& out)
{
#if defined(__unix__)
    // One look at the file for both (a timeline of thousands of clips stamps
    // its files once per clip); a stamp is only ever set against another of
    // these, so its time counts from the clock's own start.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out.size = uintmax_t(st.st_size);
    out.time = std::filesystem::file_time_type(std::chrono::duration_cast<std::filesystem::file_time_type::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    return true;
#else
    std::error_code ec;
    out.size = std::filesystem::file_size(path, ec);
    if (ec)
        return false;
    out.time = std::filesystem::last_write_time(path, ec);
    return !ec;
#endif
}

void rememberProbe(const std::string& path, const FileStamp& before, const ProbedFile& probed)
{
    FileStamp after;
    if (!stampFile(path, after) || !(after == before))
        return; // changed while it was read
    ProbeCache& c = probeCache();
    std::lock_guard lk(c.m);
    if (c.items.size() >= ProbeCache::kMax)
        c.items.clear();
    c.items[path] = {before, probed};
}

std::shared_ptr<MediaSource> MediaSource::open(const std::string& path, int threads)
{
    // Several sources decode at once (one per layer, each on its own thread), and frame
    // threads delay every picture by their number: half the cores each, at most four.
    const bool automatic = threads <= 0;
    if (automatic)
        threads = std::clamp(usableCores() / 2, 1, 4);
    auto s = std::shared_ptr<MediaSource>(new MediaSource(threads));
    s->threads_ = threads;
    s->path_ = path;
    FileStamp stamp;
    const bool stamped = stampFile(path, stamp);
    ProbedFile p;
    if (!stamped || !knownProbe(path, stamp, p)) {
        // Not known: read it. The decoder used for that is kept only for a picture (its
        // one decoded frame); a video's opens again when a frame is first asked for.
        auto probe = VideoDecoder::open(path, 1);
        if (probe) {
            p.hasVideo = true;
            p.facts = probe->facts();
            p.hasAudio = p.facts.fileHasAudio;
            p.fileDuration = p.facts.fileDuration;
        } else {
            // No picture: a sound file is still a media (its sound plays).
            FormatCtxPtr fc;
            if (openMediaFile(path, fc) < 0)
                return nullptr;
            p.hasAudio = av_find_best_stream(fc.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
            p.fileDuration = fc->duration != AV_NOPTS_VALUE && fc->duration > 0 ? fc->duration : 0;
        }
        if (!p.hasVideo && !p.hasAudio)
            return nullptr;
        if (stamped)
            rememberProbe(path, stamp, p);
        if (probe && p.facts.still)
            s->video_ = std::move(probe);
    }
    s->hasVideo_ = p.hasVideo;
    s->hasAudio_ = p.hasAudio;
    s->fileDuration_ = p.fileDuration;
    if (p.hasVideo) {
        s->facts_ = p.facts;
        // A picture of 1080p or more decodes about twice as long as the 720p layers
        // beside it, so with a thread of its own it is the last layer of every seek
        // (the other cores idle meanwhile): it gets every core, at most four.
        if (automatic && !p.facts.still && int64_t(p.facts.rawWidth) * p.facts.rawHeight >= kLargePicture)
            s->threads_ = std::clamp(usableCores(), 1, 4);
        s->duration_ = s->facts_.still ? (s->hasAudio_ && p.fileDuration ? p.fileDuration : s->facts_.duration)
                                       : s->facts_.duration;
    } else {
        s->duration_ = p.fileDuration;
    }
    return s;
}

bool MediaSource::ensureVideo()
{
    lastUse_.store(steadyNs(), std::memory_order_relaxed);
    if (!video_) {
        if (!hasVideo_)
            return false;
        video_ = takeParked(path_, threads_);
        if (!video_)
            video_ = VideoDecoder::open(path_, threads_);
        if (!video_)
            return false;
        ++opens_; // serials restart with the new decoder
        own_.placedKey = own_.blurKey = Key{};
        own_.effectKey = EffectKey{};
        own_.turnKey = TurnKey{};
    }
    if (!listed_)
        listOpenDecoder();
    return true;
}

void MediaSource::listOpenDecoder()
{
    listed_ = true;
    std::vector<std::shared_ptr<MediaSource>> others;
    {
        OpenDecoders& d = openDecoders();
        std::lock_guard lk(d.m);
        auto& v = d.items;
        v.erase(std::remove_if(v.begin(), v.end(), [](const auto& w) { return w.expired(); }), v.end());
        v.push_back(weak_from_this());
        if (v.size() <= d.budget)
            return;
        for (const auto& w : v) {
            auto o = w.lock();
            if (o && o.get() != this)
                others.push_back(std::move(o));
        }
    }
    // Over the budget: close the decoders used longest ago, but none in use lately
    // (layers of one frame are all in use; the budget then waits for them to go idle).
    // Sorted by a snapshot of each one's last use: the live values change under the
    // sort (other threads decode), and an order that changes while sorting let the
    // sort run past the list's end.
    std::vector<std::pair<int64_t, std::shared_ptr<MediaSource>>> byUse;
    byUse.reserve(others.size());
    for (auto& o : others)
        byUse.emplace_back(o->lastUse_.load(std::memory_order_relaxed), std::move(o));
    std::sort(byUse.begin(), byUse.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < byUse.size(); ++i)
        others[i] = std::move(byUse[i].second);
    const int64_t idleBefore = steadyNs() - openDecoders().idleNs;
    const size_t budget = openDecoders().budget;
    size_t open = others.size() + 1;
    for (const auto& o : others) {
        if (open <= budget || o->lastUse_.load(std::memory_order_relaxed) > idleBefore)
            break;
        if (o->closeIdleDecoder())
            --open;
    }
}

bool MediaSource::closeIdleDecoder()
{
    // Never waits: the other source may be busy (or waiting for this thread's source).
    std::unique_lock lk(mtx_, std::try_to_lock);
    if (!lk.owns_lock() || !listed_)
        return false;
    video_.reset();
    own_.dropPictures();
    own_.releaseBuffers();
    unlistLocked();
    return true;
}

void MediaSource::unlistLocked()
{
    if (!listed_)
        return;
    listed_ = false;
    OpenDecoders& d = openDecoders();
    std::lock_guard dl(d.m);
    auto& v = d.items;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [this](const auto& w) {
                               auto o = w.lock();
                               return !o || o.get() == this;
                           }),
            v.end());
}

void MediaSource::setDecoderBudget(size_t count, int64_t idleNs)
{
    openDecoders().budget = std::max<size_t>(count, 1);
    openDecoders().idleNs = std::max<int64_t>(idleNs, 0);
}

size_t MediaSource::openDecoderCount()
{
    OpenDecoders& d = openDecoders();
    std::lock_guard lk(d.m);
    return size_t(std::count_if(d.items.begin(), d.items.end(), [](const auto& w) { return !w.expired(); }));
}

const AVFrame* MediaSource::shownFrameLocked(int64_t t, bool* exact)
{
    // Pictures for the screen: a step back of a few frames is answered from the frames
    // kept (the export reads forward only and keeps none).
    video_->setHistory(kShownHistory, kShownHistoryBytes);
    return exact ? video_->frameNear(t, *exact) : video_->frameAt(t);
}

FramePtr MediaSource::frameRef(int64_t t)
{
    std::lock_guard lk(mtx_);
    if (!ensureVideo())
        return nullptr;
    const AVFrame* f = video_->frameAt(t);
    // Past where a file cut short ends there is no picture, not the last one read again.
    return f && !video_->missing(t) ? FramePtr(av_frame_clone(f)) : nullptr;
}

SourceFrame MediaSource::frameAt(int64_t t)
{
    SourceFrame out;
    if (!hasVideo_)
        return out;
    std::lock_guard lk(mtx_);
    if (!ensureVideo())
        return out;
    const AVFrame* f = video_->frameAt(t);
    if (!f || video_->missing(t))
        return out;
    out.frame.reset(av_frame_clone(f));
    out.serial = serialLocked();
    return out;
}

void MediaSource::releaseDecoderLocked()
{
    if (!facts_.still) {
        video_.reset();
        unlistLocked();
    }
    // Pictures scaled for the output frame go too: they are the bulk of a media's memory.
    own_.dropPictures();
}

bool MediaSource::parkDecoder()
{
    std::unique_ptr<VideoDecoder> closed;
    {
        std::lock_guard lk(mtx_);
        if (facts_.still || !video_) {
            releaseDecoderLocked();
            return false;
        }
        FileStamp stamp;
        if (!stampFile(path_, stamp)) {
            releaseDecoderLocked();
            return true;
        }
        ParkedDecoders& p = parkedDecoders();
        std::lock_guard pl(p.m);
        p.items.push_back({path_, threads_, stamp, std::move(video_)});
        unlistLocked();
        own_.dropPictures();
        // Within the budget with the decoders open: the oldest kept one goes.
        const size_t room = openDecoders().budget > 0 ? openDecoders().budget.load() : 1;
        if (p.items.size() > room || p.items.size() + openDecoderCount() > room) {
            closed = std::move(p.items.front().decoder);
            p.items.erase(p.items.begin());
        }
    }
    return closed != nullptr;
}

void MediaSource::closeParkedDecoders()
{
    std::vector<ParkedDecoders::Item> items;
    {
        ParkedDecoders& p = parkedDecoders();
        std::lock_guard lk(p.m);
        items.swap(p.items);
    }
}

void MediaSource::PlaceState::dropPictures()
{
    placed.reset();
    blurSmall.reset();
    blurFull.reset();
    effected.reset();
    turned.reset();
    tables = EffectTables{};
    placedKey = blurKey = Key{};
    effectKey = EffectKey{};
    turnKey = TurnKey{};
}

void MediaSource::PlaceState::releaseBuffers()
{
    scaler.release();
    blurScaler.release();
    upScaler.release();
    scratch = Image{};
    faces.reset();
}

void MediaSource::PlaceState::forget()
{
    placedKey = blurKey = Key{};
    effectKey = EffectKey{};
    turnKey = TurnKey{};
    tables = EffectTables{};
    faces.reset();
}

bool MediaSource::decoderOpen() const
{
    std::lock_guard lk(mtx_);
    return video_ != nullptr;
}

uint64_t MediaSource::decodedFrames() const
{
    std::lock_guard lk(mtx_);
    return video_ ? video_->decodedFrames() : 0;
}

uint64_t MediaSource::scaleCount() const
{
    std::lock_guard lk(mtx_);
    return own_.scales;
}

uint64_t MediaSource::effectCount() const
{
    std::lock_guard lk(mtx_);
    return own_.effectRuns;
}

MediaSource::Key MediaSource::keyOf(const AVFrame* f, uint64_t serial, int R, int flip, double u0, double v0,
                                    double u1, double v1, int W, int H)
{
    double ax, ay, bx, by;
    toRaw(R, u0, v0, ax, ay);
    toRaw(R, u1, v1, bx, by);
    const int fw = f->width, fh = f->height;
    int x0 = int(std::lround(std::min(ax, bx) * fw)), x1 = int(std::lround(std::max(ax, bx) * fw));
    int y0 = int(std::lround(std::min(ay, by) * fh)), y1 = int(std::lround(std::max(ay, by) * fh));
    x0 = std::clamp(x0, 0, fw - 1);
    y0 = std::clamp(y0, 0, fh - 1);
    x1 = std::clamp(x1, x0 + 1, fw);
    y1 = std::clamp(y1, y0 + 1, fh);
    const bool quarter = R == 90 || R == 270;
    return Key{serial, x0, y0, x1, y1, quarter ? H : W, quarter ? W : H, R, flip};
}

bool MediaSource::render(const AVFrame* f, uint64_t serial, int R, int flip, double u0, double v0, double u1,
                         double v1, int W, int H, Key& key, std::shared_ptr<Image>& cache, FrameScaler& scaler,
                         PlaceState& st) const
{
    const Key k = keyOf(f, serial, R, flip, u0, v0, u1, v1, W, H);
    const int x0 = k.x0, y0 = k.y0, x1 = k.x1, y1 = k.y1, tw = k.w, th = k.h;
    if (cache && k == key)
        return true;
    auto img = writable(cache);
    bool ok;
    if (R == 0 || R == 180) {
        // Upright or upside down: mirrored in place (a half turn is both mirrors), with
        // no second picture.
        img->resize(tw, th);
        ok = scaler.scale(f, x0, y0, x1, y1, tw, th, img->px.data(), tw * 4);
        if (ok)
            mirror(*img, flip ^ (R == 180 ? 3 : 0));
    } else {
        st.scratch.resize(tw, th);
        ok = scaler.scale(f, x0, y0, x1, y1, tw, th, st.scratch.px.data(), tw * 4);
        if (ok)
            rotateFlip(st.scratch, R, flip, *img);
    }
    ++st.scales;
    if (!ok) {
        cache.reset();
        key = Key{};
        return false;
    }
    img->opaque = !facts_.alpha;
    cache = img;
    key = k;
    return true;
}

bool MediaSource::place(int64_t t, const Look& look, int W, int H, Placement& out, const Effects* fx, bool* exact)
{
    if (!hasVideo_ || W <= 0 || H <= 0)
        return false;
    std::lock_guard lk(mtx_);
    if (!ensureVideo())
        return false;
    const AVFrame* f = shownFrameLocked(t, exact);
    return placeImpl(f, serialLocked(), look, W, H, out, own_, fx);
}

bool MediaSource::placeFrame(const SourceFrame& f, const Look& look, int W, int H, Placement& out,
                             PlaceState& st, const Effects* fx) const
{
    if (!hasVideo_ || W <= 0 || H <= 0)
        return false;
    return placeImpl(f.frame.get(), f.serial, look, W, H, out, st, fx);
}

bool MediaSource::placeImpl(const AVFrame* f, uint64_t serial, const Look& look, int W, int H, Placement& out,
                            PlaceState& st, const Effects* fx, double cell) const
{
    if (!f || f->width <= 0 || f->height <= 0)
        return false;
    const Upright up = uprightOf(f, facts_, look);
    const int R = up.R;
    FRect c = sanitizeClip(look.clip);
    const double cw = up.w * (c.r - c.l), ch = up.h * (c.b - c.t);

    const double sx0 = double(look.showRect.left) * W, sy0 = double(look.showRect.top) * H;
    const double sw = double(look.showRect.right) * W - sx0, sh = double(look.showRect.bottom) * H - sy0;
    if (!(sw > 0) || !(sh > 0) || !(cw > 0) || !(ch > 0))
        return false;
    double px = sx0, py = sy0, pW = sw, pH = sh;
    const double a = cw / ch, target = sw / sh;
    Effects covered;
    if (look.stretch) {
        // fill the show rectangle exactly
    } else if (look.displayMode == 3) {
        const FRect before = c;
        coverCrop(c, a, target);
        if (fx && (!fx->mosaics.empty() || !fx->delogos.empty())) {
            covered = *fx;
            coverRegions(covered, before, c);
            fx = &covered;
        }
    } else if (a > target) {
        pH = sw / a;
        py = sy0 + (sh - pH) / 2;
    } else {
        pW = sh * a;
        px = sx0 + (sw - pW) / 2;
    }
    // Show rectangles may reach far outside the frame: round only what is clamped to
    // a sane range, and map the visible part back with the exact placement.
    const auto lim = [](double v) { return std::clamp(v, -1.0e7, 1.0e7); };
    const int X0 = int(std::lround(lim(px))), Y0 = int(std::lround(lim(py)));
    const int X1 = int(std::lround(lim(px + pW))), Y1 = int(std::lround(lim(py + pH)));
    if (X1 <= X0 || Y1 <= Y0)
        return false;
    const int vx0 = std::max(X0, 0), vy0 = std::max(Y0, 0), vx1 = std::min(X1, W), vy1 = std::min(Y1, H);
    if (vx1 <= vx0 || vy1 <= vy0)
        return false;
    double fx0 = std::clamp((vx0 - px) / pW, 0.0, 1.0), fx1 = std::clamp((vx1 - px) / pW, 0.0, 1.0);
    double fy0 = std::clamp((vy0 - py) / pH, 0.0, 1.0), fy1 = std::clamp((vy1 - py) / pH, 0.0, 1.0);
    if (!(fx1 > fx0) || !(fy1 > fy0))
        return false;
    const int flip = look.flip & 3;
    if (flip & 1)
        std::tie(fx0, fx1) = std::pair(1 - fx1, 1 - fx0);
    if (flip & 2)
        std::tie(fy0, fy1) = std::pair(1 - fy1, 1 - fy0);
    const double u0 = c.l + fx0 * (c.r - c.l), u1 = c.l + fx1 * (c.r - c.l);
    const double v0 = c.t + fy0 * (c.b - c.t), v1 = c.t + fy1 * (c.b - c.t);
    out.x = vx0;
    out.y = vy0;
    out.area = PlacedArea{vx0, vy0, px, py, pW, pH, cell > 0 ? cell : mosaicCell(W, H)};
    const int vw = vx1 - vx0, vh = vy1 - vy0;
    if (fx && (!fx->mosaics.empty() || !fx->delogos.empty())) {
        // Regions change the picture in place: it is scaled straight into the effect
        // stage's own picture and every pass works on it there, so no copy of the whole
        // picture is made. The plain placed picture is not kept beside it.
        const bool warp = fx->beauty.warp();
        const EffectKey k{keyOf(f, serial, R, flip, u0, v0, u1, v1, vw, vh), out.area, fx->version,
                          warp ? faceModelGeneration() : 0};
        if (!st.effected || !(k == st.effectKey)) {
            Key fresh;
            st.effectKey = EffectKey{};
            if (!render(f, serial, R, flip, u0, v0, u1, v1, vw, vh, fresh, st.effected, st.scaler, st))
                return false;
            Image& img = *st.effected;
            FaceShape face;
            if (warp) {
                if (!st.faces)
                    st.faces = std::make_unique<FaceTracker>();
                st.faces->track(img, serial, facts_.still, face);
            }
            applyEffects(*fx, img, out.area, img, st.tables, st.threads, warp ? &face : nullptr);
            ++st.effectRuns;
            st.effectKey = k;
        }
        out.image = st.effected;
        return true;
    }
    if (!render(f, serial, R, flip, u0, v0, u1, v1, vw, vh, st.placedKey, st.placed, st.scaler, st))
        return false;
    out.image = st.placed;
    if (fx && !fx->identity()) {
        const bool warp = fx->beauty.warp();
        const EffectKey k{st.placedKey, out.area, fx->version, warp ? faceModelGeneration() : 0};
        if (!st.effected || !(k == st.effectKey)) {
            auto img = writable(st.effected);
            FaceShape face;
            if (warp) {
                if (!st.faces)
                    st.faces = std::make_unique<FaceTracker>();
                st.faces->track(*st.placed, serial, facts_.still, face);
            }
            applyEffects(*fx, *st.placed, out.area, *img, st.tables, st.threads, warp ? &face : nullptr);
            ++st.effectRuns;
            st.effected = img;
            st.effectKey = k;
        }
        out.image = st.effected;
    }
    return true;
}

bool MediaSource::placeTurned(int64_t t, const Look& look, const Turn& turn, int W, int H, Placement& out,
                              const Effects* fx, bool* exact)
{
    if (!hasVideo_ || W <= 0 || H <= 0)
        return false;
    std::lock_guard lk(mtx_);
    if (!ensureVideo())
        return false;
    const AVFrame* f = shownFrameLocked(t, exact);
    return turnedImpl(f, serialLocked(), look, turn, W, H, out, own_, fx);
}

bool MediaSource::placeTurnedFrame(const SourceFrame& f, const Look& look, const Turn& turn, int W, int H,
                                   Placement& out, PlaceState& st, const Effects* fx) const
{
    if (!hasVideo_ || W <= 0 || H <= 0)
        return false;
    return turnedImpl(f.frame.get(), f.serial, look, turn, W, H, out, st, fx);
}

bool MediaSource::turnedImpl(const AVFrame* f, uint64_t serial, const Look& look, const Turn& turn, int W, int H,
                             Placement& out, PlaceState& st, const Effects* fx) const
{
    // The whole picture at the rectangle's size (parts off the frame may turn into it),
    // at most twice the frame's larger side: sampling does the rest of the scaling.
    if (!f || f->width <= 0 || f->height <= 0 || !(turn.x1 > turn.x0) || !(turn.y1 > turn.y0))
        return false;
    // A clip's picture keeps its shape: fitted into the rectangle about its centre, or
    // (display mode 3) cropped to cover it, which placeImpl does at the rectangle's size.
    Turn tn = turn;
    if (!look.stretch && look.displayMode != 3) {
        const Upright up = uprightOf(f, facts_, look);
        const FRect c = sanitizeClip(look.clip);
        const double a = up.w * (c.r - c.l) / (up.h * (c.b - c.t));
        const double tw = turn.x1 - turn.x0, th = turn.y1 - turn.y0;
        if (a > tw / th) {
            const double mid = (turn.y0 + turn.y1) / 2;
            tn.y0 = mid - tw / a / 2;
            tn.y1 = mid + tw / a / 2;
        } else {
            const double mid = (turn.x0 + turn.x1) / 2;
            tn.x0 = mid - th * a / 2;
            tn.x1 = mid + th * a / 2;
        }
    }
    const int cap = 2 * std::max(W, H);
    const int rw = std::clamp(int(std::lround(std::min(tn.x1 - tn.x0, 1.0e7))), 1, cap);
    const int rh = std::clamp(int(std::lround(std::min(tn.y1 - tn.y0, 1.0e7))), 1, cap);
    Look whole = look;
    whole.showRect = SLIDE_RECT{0.f, 0.f, 1.f, 1.f};
    whole.stretch = look.stretch || look.displayMode != 3;
    Placement base;
    // The cells are the frame's, not the rectangle's: a turned clip has the cells an
    // upright one has.
    if (!placeImpl(f, serial, whole, rw, rh, base, st, fx, mosaicCell(W, H)))
        return false;
    const bool effected = fx && !fx->identity();
    const TurnKey k{effected ? Key{} : st.placedKey, effected ? st.effectKey : EffectKey{}, tn, W, H};
    if (!st.turned || !(k == st.turnKey)) {
        auto img = writable(st.turned);
        int x = 0, y = 0;
        if (!turnPicture(*base.image, tn, W, H, x, y, *img)) {
            st.turned.reset();
            st.turnKey = TurnKey{};
            return false;
        }
        st.turned = img;
        st.turnKey = k;
        st.turnedX = x;
        st.turnedY = y;
    }
    out.x = st.turnedX;
    out.y = st.turnedY;
    out.image = st.turned;
    out.area = PlacedArea{out.x, out.y, tn.x0, tn.y0, tn.x1 - tn.x0, tn.y1 - tn.y0,
                          mosaicCell(W, H)};
    return true;
}

bool MediaSource::blurred(int64_t t, const Look& look, int W, int H, ImagePtr& out, bool* exact)
{
    if (!hasVideo_ || W <= 0 || H <= 0)
        return false;
    std::lock_guard lk(mtx_);
    if (!ensureVideo())
        return false;
    const AVFrame* f = shownFrameLocked(t, exact);
    return blurredImpl(f, serialLocked(), look, W, H, out, own_);
}

bool MediaSource::blurredFrame(const SourceFrame& f, const Look& look, int W, int H, ImagePtr& out,
                               PlaceState& st) const
{
    if (!hasVideo_ || W <= 0 || H <= 0)
        return false;
    return blurredImpl(f.frame.get(), f.serial, look, W, H, out, st);
}

bool MediaSource::blurredImpl(const AVFrame* f, uint64_t serial, const Look& look, int W, int H, ImagePtr& out,
                              PlaceState& st) const
{
    if (!f || f->width <= 0 || f->height <= 0)
        return false;
    const Upright up = uprightOf(f, facts_, look);
    const int R = up.R;
    FRect c = sanitizeClip(look.clip);
    coverCrop(c, up.w * (c.r - c.l) / (up.h * (c.b - c.t)), double(W) / H);
    // The blur is made on a picture of one width whatever the frame's size, and
    // then scaled to the frame: the preview at any widget size and an export at
    // any size show the same soft picture. (Made at a share of the frame's size,
    // its whole-pixel radius blurred each size by another share of the picture.)
    constexpr int kBlurWidth = 240, kBlurRadius = 6;
    const int bw = kBlurWidth;
    const int bh = std::clamp(int(std::lround(double(kBlurWidth) * H / W)), 4, 4 * kBlurWidth);
    const Key before = st.blurKey;
    const bool had = bool(st.blurSmall);
    if (!render(f, serial, R, look.flip & 3, c.l, c.t, c.r, c.b, bw, bh, st.blurKey, st.blurSmall, st.blurScaler,
                st))
        return false;
    // Blurred once when drawn anew; a kept small picture is already blurred (blurring
    // it again for a frame of another size softened the preview as its size settled).
    const bool fresh = !had || !(before == st.blurKey);
    if (fresh)
        boxBlur(*st.blurSmall, kBlurRadius, 3);
    if (fresh || !st.blurFull || st.blurFull->w != W || st.blurFull->h != H) {
        auto full = writable(st.blurFull);
        if (!st.upScaler.scale(*st.blurSmall, *full, W, H))
            return false;
        full->opaque = true;
        st.blurFull = full;
    }
    out = st.blurFull;
    return true;
}

} // namespace rdve
