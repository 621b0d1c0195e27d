#include "compositor.h"

#include "clip_animation.h"
#include "cores.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <latch>
#include <thread>

namespace rdve {

namespace {
std::atomic<int> g_decoderThreads{0};
}

int decoderThreads() { return g_decoderThreads.load(); }
void setDecoderThreads(int threads) { g_decoderThreads = std::max(0, threads); }

bool mediaSourceTime(const Scene& s, const Media& m, int64_t t, int64_t& sourceTime)
{
    if (t < s.start || t >= s.end)
        return false;
    const int64_t rel = t - s.start;
    const MediaParams& p = m.p;
    const int64_t tlS = p.hasTimeline ? p.tlStart : 0;
    const int64_t tlE = p.hasTimeline ? p.tlEnd : s.end - s.start;
    if (rel < tlS || rel >= tlE)
        return false;
    if (!m.source || m.source->still()) {
        sourceTime = 0;
        return true;
    }
    const int64_t srcLen = m.source->duration();
    int64_t in = p.hasCut ? std::max<int64_t>(0, p.cutIn) : 0;
    int64_t out = p.hasCut && p.cutOut > p.cutIn ? p.cutOut : srcLen;
    if (srcLen > 0)
        out = std::min(out, std::max(srcLen, in + 1));
    if (out <= in)
        out = in + 1;
    // Times are whole microseconds: a frame's time on the timeline and each source
    // frame's time are each rounded by up to half of one, and the speed scales the
    // first. A time that stands for a source frame's own time (a half-speed clip at
    // every other frame of the timeline) fell just before it and showed the frame
    // before, and which of the two showed hung on how each caller had rounded its
    // time. So the source time is taken as late as those roundings allow, less than
    // one microsecond later at speed 1 (a time one microsecond before a frame still
    // shows the one before it).
    const double slack = 0.5 * p.speed + 0.499;
    const double elapsed = double(rel - tlS) * p.speed + slack;
    const int64_t e = int64_t(std::min(elapsed, 9.0e18));
    if (p.repeat)
        sourceTime = in + e % (out - in);
    else
        sourceTime = std::min(in + e, out - 1);
    return true;
}

static Effects effectsOf(const Media& m)
{
    const MediaParams& p = m.p;
    Effects fx;
    fx.version = m.effectVersion;
    fx.contrast = p.contrast;
    fx.saturation = p.saturation;
    fx.bright = p.bright;
    fx.whiteBalance = p.whiteBalance;
    fx.sharp = p.sharp;
    fx.vignette = p.vignette;
    fx.chroma = ChromaKeySettings{p.chroma.enable, p.chroma.r, p.chroma.g, p.chroma.b, p.chroma.lower, p.chroma.edge};
    fx.mask = m.mask;
    fx.beauty = BeautySettings{p.beautyBlur, p.beautyBright, p.beautyTone, p.thinFace, p.bigEye};
    return fx;
}

namespace {

struct Box {
    double l, t, r, b;
};

Box boxOf(const SLIDE_RECT& r) { return Box{r.left, r.top, r.right, r.bottom}; }

// The crop as a zoom region shows it at media time rel (µs from the media timeline's
// start): the region within the crop, the latest added winning where regions overlap,
// eased in and out over at most 300 ms at each end.
Box zoomedCrop(const Media& m, const Box& crop, int64_t rel)
{
    constexpr double kEase = 300000;
    for (auto it = m.zooms.rbegin(); it != m.zooms.rend(); ++it) {
        const Region& z = **it;
        if (z.duration <= 0 || rel < z.start || rel >= z.start + z.duration)
            continue;
        const Box zr = boxOf(z.rect);
        if (!(zr.r > zr.l) || !(zr.b > zr.t))
            continue;
        const double cw = crop.r - crop.l, ch = crop.b - crop.t;
        const Box full{crop.l + std::clamp(zr.l, 0.0, 1.0) * cw, crop.t + std::clamp(zr.t, 0.0, 1.0) * ch,
                       crop.l + std::clamp(zr.r, 0.0, 1.0) * cw, crop.t + std::clamp(zr.b, 0.0, 1.0) * ch};
        if (!(full.r > full.l) || !(full.b > full.t))
            return crop;
        const double ease = std::min(kEase, double(z.duration) / 4);
        double k = std::min({1.0, double(rel - z.start) / ease, double(z.start + z.duration - rel) / ease});
        k = k * k * (3 - 2 * k);
        return Box{crop.l + (full.l - crop.l) * k, crop.t + (full.t - crop.t) * k, crop.r + (full.r - crop.r) * k,
                   crop.b + (full.b - crop.b) * k};
    }
    return crop;
}

// Regions (fractions of the cropped picture) as fractions of the picture shown: through
// the zoom and the flip; the part outside is dropped.
void mapRegions(const std::vector<std::shared_ptr<Region>>& regions, const Box& crop, const Box& shown, int flip,
                std::vector<RegionBox>& out)
{
    const double cw = crop.r - crop.l, ch = crop.b - crop.t, sw = shown.r - shown.l, sh = shown.b - shown.t;
    for (const auto& reg : regions) {
        const Box r = boxOf(reg->rect);
        RegionBox b{(crop.l + r.l * cw - shown.l) / sw, (crop.t + r.t * ch - shown.t) / sh,
                    (crop.l + r.r * cw - shown.l) / sw, (crop.t + r.b * ch - shown.t) / sh};
        if (flip & 1)
            b = RegionBox{1 - b.r, b.t, 1 - b.l, b.b};
        if (flip & 2)
            b = RegionBox{b.l, 1 - b.b, b.r, 1 - b.t};
        b = RegionBox{std::clamp(b.l, 0.0, 1.0), std::clamp(b.t, 0.0, 1.0), std::clamp(b.r, 0.0, 1.0),
                      std::clamp(b.b, 0.0, 1.0)};
        if (b.r > b.l && b.b > b.t)
            out.push_back(b);
    }
}

// The clip animation at composition time t: its opacity multiplies the layer's; its
// size and move change the show rectangle about its centre (still one scaling), and
// only a turn takes the turned placement.
void animate(const Scene& s, const Media& m, int64_t t, LayerJob& j)
{
    const MediaParams::Animation& a = m.p.animation;
    const int64_t tlS = m.p.hasTimeline ? m.p.tlStart : 0;
    const int64_t tlLen = m.p.hasTimeline ? m.p.tlEnd - m.p.tlStart : s.end - s.start;
    const int64_t rel = t - s.start - tlS;
    const int64_t from = a.isEnd ? tlLen - a.duration : a.start;
    const double q = a.duration > 0 ? std::clamp(double(rel - from) / double(a.duration), 0.0, 1.0)
                                    : (rel < from ? 0.0 : 1.0);
    const AnimationState st = a.keys->at(q);
    j.opacity *= st.alpha;
    if (std::fmod(st.rotate, 360.0) != 0) {
        j.motion.spin = st.rotate;
        j.motion.scale = st.scale;
        j.motion.dx = st.x;
        j.motion.dy = st.y;
        return;
    }
    if (st.scale == 1 && st.x == 0 && st.y == 0)
        return;
    SLIDE_RECT& r = j.look.showRect;
    const double cx = (double(r.left) + r.right) / 2 + st.x, cy = (double(r.top) + r.bottom) / 2 + st.y;
    const double hw = (double(r.right) - r.left) / 2 * st.scale, hh = (double(r.bottom) - r.top) / 2 * st.scale;
    r = SLIDE_RECT{float(cx - hw), float(cy - hh), float(cx + hw), float(cy + hh)};
}

} // namespace

static void addMediaLayers(const Scene& s, int64_t t, RenderPlan& plan, bool overlay)
{
    for (const auto& m : s.media) {
        if (!m->source || !m->source->hasVideo())
            continue;
        int64_t st;
        if (!mediaSourceTime(s, *m, t, st))
            continue;
        LayerJob j;
        j.src = m->source;
        j.sourceTime = st;
        j.look.showRect = m->p.showRect;
        j.look.displayMode = m->p.displayMode;
        j.look.clip = m->p.clip;
        j.look.rotate = m->p.rotate;
        j.look.flip = m->p.flip;
        j.bkColor = m->p.bkColor;
        j.fx = effectsOf(*m);
        if (!m->zooms.empty() || !m->mosaics.empty() || !m->delogos.empty()) {
            Box crop = boxOf(m->p.clip);
            crop = Box{std::clamp(crop.l, 0.0, 1.0), std::clamp(crop.t, 0.0, 1.0), std::clamp(crop.r, 0.0, 1.0),
                       std::clamp(crop.b, 0.0, 1.0)};
            if (!(crop.r > crop.l) || !(crop.b > crop.t))
                crop = Box{0, 0, 1, 1};
            const int64_t rel = t - s.start - (m->p.hasTimeline ? m->p.tlStart : 0);
            const Box shown = zoomedCrop(*m, crop, rel);
            j.look.clip = SLIDE_RECT{float(shown.l), float(shown.t), float(shown.r), float(shown.b)};
            mapRegions(m->mosaics, crop, shown, m->p.flip, j.fx.mosaics);
            mapRegions(m->delogos, crop, shown, m->p.flip, j.fx.delogos);
        }
        j.opacity = m->p.opacity;
        if (m->p.animation.keys)
            animate(s, *m, t, j);
        j.blend = overlay && m->overlayScreen ? BlendMode::Screen : BlendMode(m->p.blendMode);
        plan.layers.push_back(std::move(j));
    }
}

// A filter scene at t: a step over all drawn before it.
static void addFilterStep(const Scene& s, int64_t t, RenderPlan& plan)
{
    if (!s.filter || t < s.start || t >= s.end)
        return;
    FilterStep f;
    f.at = plan.layers.size();
    f.pkg = s.filter;
    f.time = double(t - s.start) / 1e6;
    f.progress = s.end > s.start ? double(t - s.start) / double(s.end - s.start) : 0.0;
    plan.filters.push_back(std::move(f));
}

// The transition at the end of main scene s, when t lies in its last `duration`: the
// layers of the main scene starting where s ends, at its first frame, follow s's own.
static void addTransition(const Composition& c, const Scene& s, int64_t t, RenderPlan& plan)
{
    constexpr int64_t kJoin = 1000; // scenes this close (µs) follow each other
    const Transition& tr = s.transition;
    if (!tr.set || tr.mode <= 0 || !tr.package || t < s.start || t >= s.end)
        return;
    const int64_t dur = std::min(tr.duration, s.end - s.start);
    if (dur <= 0 || t < s.end - dur)
        return;
    plan.mix.active = true;
    plan.mix.outEnd = plan.layers.size();
    plan.mix.progress = double(t - (s.end - dur)) / double(dur);
    plan.mix.pkg = tr.package;
    for (const auto& n : c.scenes) {
        if (n.get() == &s || n->type != SceneType::Main || n->status == 0 || n->end <= n->start ||
            std::abs(n->start - s.end) > kJoin)
            continue;
        addMediaLayers(*n, n->start, plan, false);
        break;
    }
    plan.mix.inEnd = plan.layers.size();
}

void buildPlan(const Composition& c, int64_t t, RenderPlan& plan)
{
    plan.time = t;
    plan.layers.clear();
    plan.mix = MixStep{};
    plan.filters.clear();
    // Main scenes, picture-in-picture scenes, then the filters and effects
    // (rdVEAddFilter) and last the overlays (rdVEAddOverlay), each pass in the
    // order the scenes were added: the effect rows lie under the overlay rows,
    // whichever was added first.
    for (SceneType pass : {SceneType::Main, SceneType::Pip, SceneType::Filter, SceneType::Overlay}) {
        for (const auto& s : c.scenes) {
            const bool effect = s->type == SceneType::Filter || (s->type == SceneType::Overlay && s->effect);
            const bool inPass = pass == SceneType::Filter    ? effect
                                : pass == SceneType::Overlay ? s->type == SceneType::Overlay && !s->effect
                                                             : s->type == pass;
            if (!inPass || s->status == 0)
                continue;
            if (s->type == SceneType::Filter) {
                addFilterStep(*s, t, plan);
                continue;
            }
            addMediaLayers(*s, t, plan, s->type == SceneType::Overlay);
            if (pass == SceneType::Main && !plan.mix.active)
                addTransition(c, *s, t, plan);
        }
    }
    for (const auto& cap : c.captions) {
        if (cap->status == 0 || t < cap->start || t >= cap->end || !cap->source || !cap->source->hasVideo())
            continue;
        LayerJob j;
        j.src = cap->source;
        const int64_t len = std::max<int64_t>(1, cap->source->duration());
        j.sourceTime = cap->source->still() ? 0 : (t - cap->start) % len;
        j.look.showRect = cap->rect;
        j.look.stretch = true;
        j.motion.angle = cap->angle;
        if (cap->motion > 0 && cap->motionTime > 0) {
            j.motion.entry = cap->motion;
            j.motion.q = std::clamp(double(t - cap->start) / double(cap->motionTime), 0.0, 1.0);
        }
        plan.layers.push_back(std::move(j));
    }
}

namespace {

// The bounce of entry animation 10: 0 -> 1 with three falling rebounds.
double bounce(double x)
{
    constexpr double n = 7.5625, d = 2.75;
    if (x < 1 / d)
        return n * x * x;
    if (x < 2 / d) {
        x -= 1.5 / d;
        return n * x * x + 0.75;
    }
    if (x < 2.5 / d) {
        x -= 2.25 / d;
        return n * x * x + 0.9375;
    }
    x -= 2.625 / d;
    return n * x * x + 0.984375;
}

} // namespace

bool motionTurn(const SLIDE_RECT& rect, const Motion& m, int W, int H, Turn& turn, double& opacity)
{
    turn = Turn{};
    turn.x0 = double(rect.left) * W;
    turn.y0 = double(rect.top) * H;
    turn.x1 = double(rect.right) * W;
    turn.y1 = double(rect.bottom) * H;
    turn.angle = m.angle % 360 + m.spin;
    turn.scale = m.scale;
    turn.dx = m.dx * W;
    turn.dy = m.dy * H;
    opacity = 1;
    if (m.entry == 0 || m.q >= 1)
        return true;
    const double q = std::clamp(m.q, 0.0, 1.0), ease = 1 - (1 - q) * (1 - q);
    double l, t, r, b; // the turned rectangle's bounds, for entries from outside the frame
    turn.bounds(l, t, r, b);
    // One pixel more: the soft edge stays out of the frame too.
    l -= 1;
    t -= 1;
    r += 1;
    b += 1;
    switch (m.entry) {
    case 1: opacity = q; break;
    case 2: turn.dx = -(1 - ease) * r; break;
    case 3: turn.dx = (1 - ease) * (W - l); break;
    case 4: turn.dy = -(1 - ease) * b; break;
    case 5: turn.dy = (1 - ease) * (H - t); break;
    case 6: turn.scale = q; break;
    case 7: turn.scale = 1.5 - 0.5 * q; break;
    case 8:
        turn.angle -= 90 * (1 - q);
        opacity = q;
        break;
    case 9: turn.shownU = q; break;
    case 10: turn.dy = -(1 - bounce(q)) * b; break;
    default: break;
    }
    return opacity > 0 && turn.scale > 0 && turn.shownU > 0;
}

namespace {
struct Prepared {
    bool ok = false;
    Placement placed;
    ImagePtr background;
    double opacity = 1; // of the layer's motion
    bool exact = true;  // the frame at the layer's time (not a first look near it)
};

// near: a first look (MediaSource::place with `exact`).
Prepared prepare(const LayerJob& j, int W, int H, bool near)
{
    Prepared p;
    bool exactBack = true, exactFront = true;
    if (j.look.displayMode == 1)
        j.src->blurred(j.sourceTime, j.look, W, H, p.background, near ? &exactBack : nullptr);
    if (j.motion.active()) {
        Turn turn;
        p.ok = motionTurn(j.look.showRect, j.motion, W, H, turn, p.opacity) &&
               j.src->placeTurned(j.sourceTime, j.look, turn, W, H, p.placed, &j.fx, near ? &exactFront : nullptr);
    } else {
        p.ok = j.src->place(j.sourceTime, j.look, W, H, p.placed, &j.fx, near ? &exactFront : nullptr);
    }
    p.exact = exactBack && exactFront;
    return p;
}
} // namespace

namespace {
// True when layer i alone covers the whole frame opaquely.
bool layerCovers(const RenderPlan& plan, const std::vector<Prepared>& prep, size_t i, int W, int H)
{
    return i < plan.layers.size() && prep[i].ok && !plan.layers[i].bkColor && !prep[i].background &&
           plan.layers[i].blend == BlendMode::Normal && plan.layers[i].opacity >= 1.0 && prep[i].opacity >= 1.0 &&
           prep[i].placed.image->opaque && prep[i].placed.x == 0 && prep[i].placed.y == 0 &&
           prep[i].placed.image->w == W && prep[i].placed.image->h == H;
}

bool bottomCovers(const RenderPlan& plan, const std::vector<Prepared>& prep, int W, int H)
{
    return layerCovers(plan, prep, 0, W, H);
}

// top: the frame row the canvas starts at (a band of the frame).
void drawLayer(const RenderPlan& plan, const std::vector<Prepared>& prep, size_t i, const Canvas& canvas, int top = 0)
{
    const LayerJob& j = plan.layers[i];
    if (j.bkColor)
        fill(canvas, uint8_t(j.bkColor >> 24), uint8_t(j.bkColor >> 16), uint8_t(j.bkColor >> 8));
    if (prep[i].background)
        blend(canvas, *prep[i].background, 0, -top, 1.0);
    if (prep[i].ok)
        blend(canvas, *prep[i].placed.image, prep[i].placed.x, prep[i].placed.y - top, j.opacity * prep[i].opacity,
              j.blend);
}

// Layers [begin, end) onto black (skipped when the first of them covers the frame).
void drawRange(const RenderPlan& plan, const std::vector<Prepared>& prep, size_t begin, size_t end,
               const Canvas& canvas)
{
    if (begin >= end || !layerCovers(plan, prep, begin, canvas.w, canvas.h))
        fill(canvas, 0, 0, 0);
    for (size_t i = begin; i < end; ++i)
        drawLayer(plan, prep, i, canvas);
}

// threads: row bands of the frame drawn at once (1 = the calling thread only, 0 = the
// usable cores), when every layer only covers pixels; filters and transitions read
// their neighbours, so a frame with one is drawn whole.
void composeLayers(const RenderPlan& plan, const std::vector<Prepared>& prep, const Canvas& canvas, int threads = 1)
{
    const size_t n = plan.layers.size();
    if (!plan.mix.active && plan.filters.empty() && rowBandCount(canvas.w, canvas.h, threads, 1) > 1) {
        const bool covered = bottomCovers(plan, prep, canvas.w, canvas.h);
        forRowBands(canvas.w, canvas.h, threads, 1, [&](int y0, int y1) {
            const Canvas band{canvas.row(y0), canvas.w, y1 - y0, canvas.stride};
            if (!covered)
                fill(band, 0, 0, 0);
            for (size_t i = 0; i < n; ++i)
                drawLayer(plan, prep, i, band, y0);
        });
        return;
    }
    size_t i = 0;
    if (plan.mix.active) {
        const MixStep& mix = plan.mix;
        drawRange(plan, prep, 0, mix.outEnd, canvas);
        // The incoming picture: the placed picture itself when it is the whole frame.
        thread_local Image scratch;
        const Image* to = nullptr;
        if (mix.inEnd == mix.outEnd + 1 && layerCovers(plan, prep, mix.outEnd, canvas.w, canvas.h) &&
            !prep[mix.outEnd].placed.image->px.empty()) {
            to = prep[mix.outEnd].placed.image.get();
        } else {
            scratch.resize(canvas.w, canvas.h);
            scratch.opaque = true;
            drawRange(plan, prep, mix.outEnd, mix.inEnd, Canvas{scratch.px.data(), canvas.w, canvas.h, canvas.w * 4});
            to = &scratch;
        }
        mixTransition(canvas, *to, mix);
        i = mix.inEnd;
    } else if (!bottomCovers(plan, prep, canvas.w, canvas.h)) {
        fill(canvas, 0, 0, 0);
    }
    size_t f = 0;
    for (; i <= n; ++i) {
        for (; f < plan.filters.size() && plan.filters[f].at <= i; ++f)
            if (plan.filters[f].at == i)
                applyFilter(canvas, plan.filters[f]);
        if (i < n)
            drawLayer(plan, prep, i, canvas);
    }
}

bool validCanvas(const Canvas& canvas)
{
    return canvas.data && canvas.w > 0 && canvas.h > 0 && canvas.stride >= canvas.w * 4;
}
} // namespace

namespace {
// The layers split into `count` lanes, each a list run in order on one thread: the
// largest pictures first, each to the lane with the fewest pixels to decode so far. On
// two cores a 1080p layer beside two 720p ones then decodes on one lane (with its own
// decoder threads) while the two smaller ones share the other, rather than every layer
// taking turns with every other on the same cores.
std::vector<std::vector<size_t>> decodeLanes(const RenderPlan& plan, size_t count)
{
    const size_t n = plan.layers.size();
    std::vector<size_t> order(n);
    std::vector<double> cost(n);
    for (size_t i = 0; i < n; ++i) {
        order[i] = i;
        const VideoFacts& f = plan.layers[i].src->facts();
        cost[i] = f.still ? 1.0 : std::max(1.0, double(f.rawWidth) * f.rawHeight);
    }
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
    std::vector<std::vector<size_t>> lanes(std::clamp<size_t>(count, 1, std::max<size_t>(n, 1)));
    std::vector<double> load(lanes.size(), 0.0);
    for (size_t i : order) {
        const size_t l = size_t(std::min_element(load.begin(), load.end()) - load.begin());
        lanes[l].push_back(i);
        load[l] += cost[i];
    }
    return lanes;
}

// The layers on lanes (one per usable core): each lane first takes the first look of
// every layer it holds, then (where that stood in) decodes each one's own frame. The
// first look is drawn and shown as soon as every layer has one, while the lanes decode on.
// A lane whose looks are taken waits for the others' before it decodes on: the cores
// go to the slowest first look (a 4K key frame, whose decoder has threads for every
// core) rather than to the frames after the other layers' looks.
void prepareWithFirstLook(const RenderPlan& plan, int W, int H, std::vector<Prepared>& prep, FirstLook& firstLook)
{
    const size_t n = plan.layers.size();
    std::vector<Prepared> looks(n);
    std::latch looked{ptrdiff_t(n)};
    const auto lanes = decodeLanes(plan, size_t(usableCores()));
    std::vector<std::future<void>> fut;
    for (const std::vector<size_t>& lane : lanes)
        fut.push_back(std::async(std::launch::async, [&] {
            size_t counted = 0;
            struct CountDown { // the looks not counted yet, also when preparing throws
                std::latch& l;
                const size_t& counted;
                size_t all;
                ~CountDown()
                {
                    if (counted < all)
                        l.count_down(ptrdiff_t(all - counted));
                }
            } guard{looked, counted, lane.size()};
            for (size_t i : lane) {
                looks[i] = prepare(plan.layers[i], W, H, true);
                if (looks[i].exact)
                    prep[i] = looks[i];
                ++counted;
                looked.count_down();
            }
            looked.wait();
            for (size_t i : lane)
                if (!looks[i].exact)
                    prep[i] = prepare(plan.layers[i], W, H, false);
        }));
    looked.wait();
    if (!std::all_of(looks.begin(), looks.end(), [](const Prepared& p) { return p.exact; })) {
        composeLayers(plan, looks, firstLook.canvas);
        if (firstLook.show)
            firstLook.show();
    }
    for (auto& f : fut)
        f.get();
}
} // namespace

int renderPlan(const RenderPlan& plan, const Canvas& canvas, int threads, FirstLook* firstLook)
{
    if (!validCanvas(canvas) || (firstLook && !validCanvas(firstLook->canvas)))
        return RDVE_E_ARGUMENT;
    if (firstLook && (firstLook->canvas.w != canvas.w || firstLook->canvas.h != canvas.h))
        return RDVE_E_ARGUMENT;
    const size_t n = plan.layers.size();
    std::vector<Prepared> prep(n);
    if (firstLook) {
        prepareWithFirstLook(plan, canvas.w, canvas.h, prep, *firstLook);
    } else if (threads != 1 && n > 1) {
        std::vector<std::future<Prepared>> fut;
        for (size_t i = 1; i < n; ++i)
            fut.push_back(std::async(std::launch::async, prepare, std::cref(plan.layers[i]), canvas.w, canvas.h, false));
        prep[0] = prepare(plan.layers[0], canvas.w, canvas.h, false);
        for (size_t i = 1; i < n; ++i)
            prep[i] = fut[i - 1].get();
    } else {
        for (size_t i = 0; i < n; ++i)
            prep[i] = prepare(plan.layers[i], canvas.w, canvas.h, false);
    }
    composeLayers(plan, prep, canvas, threads);
    return RDVE_OK;
}

MediaSource::PlaceState& ComposeState::of(const std::shared_ptr<MediaSource>& src)
{
    for (auto& e : entries_)
        if (e.src == src)
            return *e.state;
    auto state = spare_ ? std::move(spare_) : std::make_unique<MediaSource::PlaceState>(threads_);
    entries_.push_back(Entry{src, std::move(state)});
    return *entries_.back().state;
}

void ComposeState::keepOnly(const RenderPlan& plan)
{
    std::erase_if(entries_, [&](Entry& e) {
        if (std::any_of(plan.layers.begin(), plan.layers.end(), [&](const LayerJob& j) { return j.src == e.src; }))
            return false;
        e.state->forget();
        spare_ = std::move(e.state);
        return true;
    });
}

void fetchFrames(const RenderPlan& plan, std::vector<SourceFrame>& frames)
{
    const size_t n = plan.layers.size();
    frames.clear();
    frames.resize(n);
    // Different media decode at once; the layers of one source are read in layer order.
    const auto fetchSource = [&](size_t first) {
        for (size_t i = first; i < n; ++i)
            if (plan.layers[i].src == plan.layers[first].src)
                frames[i] = plan.layers[i].src->frameAt(plan.layers[i].sourceTime);
    };
    std::vector<size_t> firsts;
    for (size_t i = 0; i < n; ++i)
        if (std::none_of(firsts.begin(), firsts.end(), [&](size_t f) { return plan.layers[f].src == plan.layers[i].src; }))
            firsts.push_back(i);
    std::vector<std::future<void>> fut;
    for (size_t k = 1; k < firsts.size(); ++k)
        fut.push_back(std::async(std::launch::async, fetchSource, firsts[k]));
    if (!firsts.empty())
        fetchSource(firsts[0]);
    for (auto& f : fut)
        f.get();
}

namespace {
// Places every layer's fetched frame for a W x H frame with the state's scalers.
bool prepareFetched(const RenderPlan& plan, const std::vector<SourceFrame>& frames, int W, int H,
                    ComposeState& state, std::vector<Prepared>& prep)
{
    const size_t n = plan.layers.size();
    if (frames.size() != n)
        return false;
    prep.assign(n, Prepared{});
    for (size_t i = 0; i < n; ++i) {
        const LayerJob& j = plan.layers[i];
        MediaSource::PlaceState& st = state.of(j.src);
        if (j.look.displayMode == 1)
            j.src->blurredFrame(frames[i], j.look, W, H, prep[i].background, st);
        if (j.motion.active()) {
            Turn turn;
            prep[i].ok = motionTurn(j.look.showRect, j.motion, W, H, turn, prep[i].opacity) &&
                         j.src->placeTurnedFrame(frames[i], j.look, turn, W, H, prep[i].placed, st, &j.fx);
        } else {
            prep[i].ok = j.src->placeFrame(frames[i], j.look, W, H, prep[i].placed, st, &j.fx);
        }
    }
    state.keepOnly(plan);
    return true;
}
} // namespace

int renderFetched(const RenderPlan& plan, const std::vector<SourceFrame>& frames, const Canvas& canvas,
                  ComposeState& state, ImagePtr* whole)
{
    if (!validCanvas(canvas))
        return RDVE_E_ARGUMENT;
    std::vector<Prepared> prep;
    if (!prepareFetched(plan, frames, canvas.w, canvas.h, state, prep))
        return RDVE_E_ARGUMENT;
    if (whole) {
        whole->reset();
        if (prep.size() == 1 && !plan.mix.active && plan.filters.empty() && bottomCovers(plan, prep, canvas.w, canvas.h)) {
            *whole = prep[0].placed.image; // nothing to draw over it: the picture is the frame
            return RDVE_OK;
        }
    }
    composeLayers(plan, prep, canvas);
    return RDVE_OK;
}

int renderFetched(const RenderPlan& plan, const std::vector<SourceFrame>& frames, int W, int H,
                  std::vector<uint8_t>& canvasPx, ComposeState& state, ImagePtr& whole)
{
    whole.reset();
    if (W <= 0 || H <= 0)
        return RDVE_E_ARGUMENT;
    std::vector<Prepared> prep;
    if (!prepareFetched(plan, frames, W, H, state, prep))
        return RDVE_E_ARGUMENT;
    if (prep.size() == 1 && !plan.mix.active && plan.filters.empty() && bottomCovers(plan, prep, W, H)) {
        whole = prep[0].placed.image;
        return RDVE_OK;
    }
    canvasPx.resize(size_t(W) * size_t(H) * 4);
    composeLayers(plan, prep, Canvas{canvasPx.data(), W, H, W * 4});
    return RDVE_OK;
}

int renderComposition(const std::shared_ptr<Composition>& c, int64_t t, const Canvas& canvas, int threads)
{
    if (!c)
        return RDVE_E_HANDLE;
    RenderPlan plan;
    {
        std::lock_guard lk(c->mtx);
        if (!c->alive)
            return RDVE_E_HANDLE;
        buildPlan(*c, t, plan);
    }
    return renderPlan(plan, canvas, threads);
}

} // namespace rdve
