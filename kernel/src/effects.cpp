#include "effects.h"

#include "cores.h"
#include "decoder.h"
#include "yuv_grade.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>


namespace rdve {

// ---- Masks ----------------------------------------------------------------------------

namespace {

constexpr int kMaskMaxSide = 2048; // masks are shapes: larger files are read smaller

std::shared_ptr<const MaskPicture> decodeMask(const std::string& path)
{
    auto dec = VideoDecoder::open(path, 1);
    if (!dec)
        return nullptr;
    const AVFrame* f = dec->frameAt(0);
    if (!f || f->width <= 0 || f->height <= 0)
        return nullptr;
    const double k = std::min(1.0, double(kMaskMaxSide) / std::max(f->width, f->height));
    const int w = std::max(1, int(std::lround(f->width * k))), h = std::max(1, int(std::lround(f->height * k)));
    Image bgra;
    bgra.resize(w, h);
    FrameScaler scaler(1);
    if (!scaler.scale(f, 0, 0, f->width, f->height, w, h, bgra.px.data(), w * 4))
        return nullptr;
    auto m = std::make_shared<MaskPicture>();
    m->w = w;
    m->h = h;
    m->a.resize(size_t(w) * h);
    const uint8_t* p = bgra.px.data();
    bool opaque = true;
    for (size_t i = 0; i < m->a.size() && opaque; ++i)
        opaque = p[i * 4 + 3] == 255;
    for (size_t i = 0; i < m->a.size(); ++i, p += 4)
        m->a[i] = opaque ? uint8_t((p[2] * 77 + p[1] * 150 + p[0] * 29 + 128) >> 8) : p[3];
    return m;
}

} // namespace

std::shared_ptr<const MaskPicture> loadMask(const std::string& path)
{
    static std::mutex mtx;
    static std::map<std::string, std::weak_ptr<const MaskPicture>> cache;
    {
        std::lock_guard lk(mtx);
        if (auto it = cache.find(path); it != cache.end())
            if (auto m = it->second.lock())
                return m;
    }
    auto m = decodeMask(path); // decoded without the lock: other masks load meanwhile
    if (!m)
        return nullptr;
    std::lock_guard lk(mtx);
    std::erase_if(cache, [](const auto& e) { return e.second.expired(); });
    if (auto it = cache.find(path); it != cache.end())
        if (auto other = it->second.lock())
            return other; // another thread decoded it first
    cache[path] = m;
    return m;
}

// ---- Tables ---------------------------------------------------------------------------

namespace {

inline uint8_t clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }
inline uint8_t div255(unsigned v) { return uint8_t((v + 128 + ((v + 128) >> 8)) >> 8); }

// The colour of a light of temperature k kelvin, 0..255 per channel (R, G, B).
void kelvinRgb(double k, double rgb[3])
{
    const double t = k / 100.0;
    rgb[0] = t <= 66 ? 255 : 329.698727446 * std::pow(t - 60, -0.1332047592);
    rgb[1] = t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661 : 288.1221695283 * std::pow(t - 60, -0.0755148492);
    rgb[2] = t >= 66 ? 255 : t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
    for (int i = 0; i < 3; ++i)
        rgb[i] = std::clamp(rgb[i], 1.0, 255.0);
}

// White balance v (-100..100, positive warmer) as gains for B, G, R: the picture is
// lit as if by a light 25 K lower per step than daylight, at the same luma.
void whiteBalanceGains(int v, double gain[3])
{
    gain[0] = gain[1] = gain[2] = 1;
    if (v == 0)
        return;
    double day[3], lit[3];
    kelvinRgb(6500, day);
    kelvinRgb(6500 - 25.0 * v, lit);
    const double r = lit[0] / day[0], g = lit[1] / day[1], b = lit[2] / day[2];
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    gain[0] = b / y;
    gain[1] = g / y;
    gain[2] = r / y;
}

// Chroma of a pixel, in the units of the key tables.
inline int chromaCb(int r, int g, int b) { return (-43 * r - 85 * g + 128 * b) >> 8; }
inline int chromaCr(int r, int g, int b) { return (128 * r - 107 * g - 21 * b) >> 8; }
constexpr int kKeyShift = 2; // the key tables index squared distances / 4

void buildTables(const Effects& fx, EffectTables& t)
{
    t.version = fx.version;
    const YuvGrade grade{fx.contrast, fx.saturation, fx.bright};
    t.grade = grade.any();
    const GradeTerms g = GradeTerms::of(grade);
    t.gradeK = float(g.k);
    t.gradeB = float(g.b);
    t.gradeKs = float(g.k * g.s);
    t.lut = fx.whiteBalance != 0;
    double gain[3];
    whiteBalanceGains(fx.whiteBalance, gain);
    for (int c = 0; c < 3; ++c)
        t.chanGain[c] = float(gain[c]);
    t.vigW = t.vigH = 0;
    t.maskOf = nullptr;
    t.keyAlpha.clear();
    t.keySpill.clear();
    if (fx.chroma.enable) {
        const auto& ck = fx.chroma;
        t.keyCb = chromaCb(ck.r, ck.g, ck.b);
        t.keyCr = chromaCr(ck.r, ck.g, ck.b);
        const double len = std::hypot(t.keyCb, t.keyCr);
        t.keyDirCb = len > 0 ? t.keyCb / len : 0;
        t.keyDirCr = len > 0 ? t.keyCr / len : 0;
        // Fully transparent within t0 of the key colour, opaque beyond t0 + edge; spill
        // is taken out of what is left near the key colour, fading further out.
        const double t0 = ck.lower * 1.2, edge = ck.edge * 0.8, spillEnd = t0 + 2 * edge + 16;
        const size_t n = ((size_t(2) * 256 * 256) >> kKeyShift) + 1;
        t.keyAlpha.resize(n);
        t.keySpill.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const double d = std::sqrt(double(i << kKeyShift));
            const double a = edge > 0 ? std::clamp((d - t0) / edge, 0.0, 1.0) : (d > t0 ? 1.0 : 0.0);
            const double s = d <= t0 + edge ? 1.0 : std::clamp((spillEnd - d) / (spillEnd - t0 - edge), 0.0, 1.0);
            t.keyAlpha[i] = uint8_t(std::lround(a * 255));
            t.keySpill[i] = uint8_t(std::lround(s * 255));
        }
    }
}

// Vignette: darkening towards the corners of the whole placed rectangle.
void buildVignette(const Effects& fx, const PlacedArea& area, int w, int h, EffectTables& t)
{
    if (t.vigW == w && t.vigH == h && t.vigArea == area)
        return;
    constexpr int kUnit = 1024; // squared distance 1 (the middle of an edge)
    const auto terms = [&](int n, int pos, double from, double size) {
        std::vector<int> out(static_cast<size_t>(n));
        const double mid = from + size / 2, half = size / 2;
        for (int i = 0; i < n; ++i) {
            const double u = (pos + i + 0.5 - mid) / half;
            out[size_t(i)] = int(std::lround(std::min(u * u, 4.0) * kUnit));
        }
        return out;
    };
    const std::vector<int> col = terms(w, area.x, area.fx, area.fw), row = terms(h, area.y, area.fy, area.fh);
    std::vector<uint16_t> gainOf(8 * kUnit + 1);
    const double strength = 0.85 * fx.vignette / 100.0;
    for (size_t i = 0; i < gainOf.size(); ++i) {
        const double r = std::sqrt(double(i) / kUnit / 2); // 1 at the corners
        const double x = std::clamp((r - 0.35) / 0.7, 0.0, 1.0);
        const double f = x * x * (3 - 2 * x);
        gainOf[i] = uint16_t(std::lround(256 * (1 - strength * f)));
    }
    t.gain.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        uint16_t* g = t.gain.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x)
            g[x] = gainOf[size_t(col[size_t(x)] + row[size_t(y)])];
    }
    t.vigArea = area;
    t.vigW = w;
    t.vigH = h;
}

// The mask stretched over the whole placed rectangle, sampled at the visible pixels.
void buildMask(const MaskPicture& m, const PlacedArea& area, int w, int h, EffectTables& t)
{
    if (t.maskOf == &m && t.maskW == w && t.maskH == h && t.maskArea == area)
        return;
    struct Tap {
        int i0, i1, f; // f: weight of i1, 0..256
    };
    const auto taps = [](int n, int pos, double from, double size, int len) {
        std::vector<Tap> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const double u = std::clamp((pos + i + 0.5 - from) / size * len - 0.5, 0.0, double(len - 1));
            const int i0 = int(u);
            v[size_t(i)] = Tap{i0, std::min(i0 + 1, len - 1), int(std::lround((u - i0) * 256))};
        }
        return v;
    };
    const auto cols = taps(w, area.x, area.fx, area.fw, m.w);
    const auto rows = taps(h, area.y, area.fy, area.fh, m.h);
    t.maskPx.resize(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const Tap r = rows[size_t(y)];
        const uint8_t* a = m.a.data() + size_t(r.i0) * m.w;
        const uint8_t* b = m.a.data() + size_t(r.i1) * m.w;
        uint8_t* o = t.maskPx.data() + size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const Tap c = cols[size_t(x)];
            const int top = a[c.i0] * (256 - c.f) + a[c.i1] * c.f;
            const int bot = b[c.i0] * (256 - c.f) + b[c.i1] * c.f;
            o[x] = uint8_t((top * (256 - r.f) + bot * r.f + (1 << 15)) >> 16);
        }
    }
    t.maskOf = &m;
    t.maskArea = area;
    t.maskW = w;
    t.maskH = h;
}

// ---- Passes ---------------------------------------------------------------------------

// The colour pass, one pass over each row: the grade, the white balance, the vignette,
// each pixel's three channels as floats from start to end. One step serves every width:
// eight pixels at a time where the processor has AVX2, four otherwise, one at a row's
// end, so every pixel gets the same bytes whichever it falls to. Channels are rounded to
// whole levels (half to even) where a step ends in them.

// The grade (yuv_grade.h) of one pixel as it acts on BT.601 limited planes: the luma L to
// k · L + b, held to 0 ... 255 (16 ... 235 on the planes); the colour differences R − L
// and B − L times k · s, held to what the chroma range holds (its 16 ... 240: ±0.701 and
// ±0.886 of 255); G from the three; each channel then held to 0 ... 255, as showing the
// planes does. The white balance then scales each channel, held to 0 ... 255, and the
// vignette's gain g (256 = 1) takes each to (c · g + 128) / 256, rounded down.
constexpr float kLr = 0.299f, kLg = 0.587f, kLb = 0.114f;
constexpr float kMaxDr = 0.701f * 255, kMaxDb = 0.886f * 255;

// N pixels' lanes as the compiler's vectors: what each operation does to a lane is the
// same at every width, and a function with wider registers inlines them as such.
template <int N> struct Lanes {
    typedef float F __attribute__((vector_size(4 * N)));
    typedef int32_t I __attribute__((vector_size(4 * N)));
    typedef uint16_t G __attribute__((vector_size(2 * N)));
};

// The pass meets no NaN and no negative zero that matters (a level is rounded before it is
// used): saying so lets the compiler hold values with min and max instructions.
#define RDVE_NO_NAN __attribute__((optimize("finite-math-only", "no-signed-zeros")))

// The helpers change their vector in place: taking and giving one by value would make
// them functions of the wider registers' calling convention.
template <class V> [[gnu::always_inline]] RDVE_NO_NAN inline void hold(V& v, float lo, float hi)
{
    const V l = V{} + lo, h = V{} + hi;
    v = v < l ? l : v;
    v = v > h ? h : v;
}

// v held to 0 ... 255 and rounded to a whole level: below 2^22, adding 1.5 · 2^23 leaves
// no fraction, and the addition rounds half to even.
template <class V> [[gnu::always_inline]] RDVE_NO_NAN inline void toLevel(V& v)
{
    constexpr float kWhole = 12582912.f;
    hold(v, 0.f, 255.f);
    v = (v + kWhole) - kWhole;
}

// Pixels [x, n) of a row, N at a time: returns where it stopped.
template <int N>
[[gnu::always_inline]] RDVE_NO_NAN inline int colourSpan(const uint8_t* s, uint8_t* d, int x, int n,
                                                         const EffectTables& t, const uint16_t* vig)
{
    using F = typename Lanes<N>::F;
    using I = typename Lanes<N>::I;
    using G = typename Lanes<N>::G;
    // Held apart from t: the stores below could otherwise be taken to change it.
    const bool grade = t.grade, lut = t.lut;
    const float k = t.gradeK, b = t.gradeB, ks = t.gradeKs;
    const float gain[3] = {t.chanGain[0], t.chanGain[1], t.chanGain[2]};
    for (; x + N <= n; x += N) {
        I px;
        std::memcpy(&px, s + size_t(x) * 4, sizeof px);
        F c[3] = {__builtin_convertvector(px & 255, F), __builtin_convertvector((px >> 8) & 255, F),
                  __builtin_convertvector((px >> 16) & 255, F)};
        if (grade) {
            const F l = c[2] * kLr + c[1] * kLg + c[0] * kLb;
            F lk = l * k + b, dr = (c[2] - l) * ks, db = (c[0] - l) * ks;
            hold(lk, 0.f, 255.f);
            hold(dr, -kMaxDr, kMaxDr);
            hold(db, -kMaxDb, kMaxDb);
            const F dg = dr * (kLr / kLg) + db * (kLb / kLg);
            c[0] = lk + db;
            c[1] = lk - dg;
            c[2] = lk + dr;
            for (F& v : c)
                toLevel(v);
        }
        F shade{};
        if (vig) {
            G g;
            std::memcpy(&g, vig + x, sizeof g);
            shade = __builtin_convertvector(g, F);
        }
        I out = px & int32_t(0xFF000000u);
        for (int i = 0; i < 3; ++i) {
            if (lut) {
                c[i] *= gain[i];
                toLevel(c[i]);
            }
            // Whole levels times a gain of at most 256, plus 128, are exact floats; the
            // conversion drops the fraction.
            if (vig)
                c[i] = (c[i] * shade + 128.f) * (1.f / 256);
            out |= __builtin_convertvector(c[i], I) << (8 * i);
        }
        std::memcpy(d + size_t(x) * 4, &out, sizeof out);
    }
    return x;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define RDVE_COLOUR_WIDE 1
__attribute__((target("avx2"))) RDVE_NO_NAN void colourRowWide(const uint8_t* s, uint8_t* d, int w,
                                                               const EffectTables& t, const uint16_t* vig)
{
    colourSpan<1>(s, d, colourSpan<8>(s, d, 0, w, t, vig), w, t, vig);
}
#else
#define RDVE_COLOUR_WIDE 0
#endif

RDVE_NO_NAN void colourRow(const uint8_t* s, uint8_t* d, int w, const EffectTables& t, const uint16_t* vig)
{
    colourSpan<1>(s, d, colourSpan<4>(s, d, 0, w, t, vig), w, t, vig);
}

void colourRows(const Image& in, Image& out, const EffectTables& t, bool vig, int y0, int y1)
{
#if RDVE_COLOUR_WIDE
    static const bool wide = __builtin_cpu_supports("avx2");
#endif
    const int w = in.w;
    for (int y = y0; y < y1; ++y) {
        const uint16_t* gain = vig ? t.gain.data() + size_t(y) * w : nullptr;
#if RDVE_COLOUR_WIDE
        if (wide) {
            colourRowWide(in.row(y), out.row(y), w, t, gain);
            continue;
        }
#endif
        colourRow(in.row(y), out.row(y), w, t, gain);
    }
}

// The sharpen pass works on the four bytes of a pixel alike (the picture's alpha is
// kept by giving its lane no strength), so its loops run over plain arrays.

// Horizontal sums over 2 radius + 1 pixels (edges repeated) of rows [y0, y1) of img.
void boxRowsH(const Image& img, std::vector<uint16_t>& hsum, int radius, int y0, int y1)
{
    const int w = img.w, n = w * 4;
    std::vector<uint8_t> pad(size_t(w + 2 * radius) * 4);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s = img.row(y);
        std::memcpy(pad.data() + size_t(radius) * 4, s, size_t(n));
        for (int i = 0; i < radius; ++i) {
            std::memcpy(pad.data() + size_t(i) * 4, s, 4);
            std::memcpy(pad.data() + size_t(radius + w + i) * 4, s + size_t(w - 1) * 4, 4);
        }
        uint16_t* d = hsum.data() + size_t(y) * n;
        for (int j = 0; j < n; ++j)
            d[j] = pad[size_t(j)];
        for (int k = 1; k <= 2 * radius; ++k) {
            const uint8_t* p = pad.data() + size_t(k) * 4;
            for (int j = 0; j < n; ++j)
                d[j] = uint16_t(d[j] + p[j]);
        }
    }
}

// Vertical sums of the horizontal ones (a box blur), mixed into img's rows [y0, y1):
// unsharp masking for amount256 > 0, a pull towards the blur for amount256 < 0.
void sharpenRows(Image& img, const std::vector<uint16_t>& hsum, int radius, int amount256, int y0, int y1)
{
    const int w = img.w, h = img.h, n = w * 4, win = 2 * radius + 1;
    const int inv = (65536 + win * win / 2) / (win * win);
    std::vector<int> acc(static_cast<size_t>(n), 0), amount(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j)
        amount[size_t(j)] = j % 4 == 3 ? 0 : amount256;
    const auto rowAt = [&](int y) { return hsum.data() + size_t(std::clamp(y, 0, h - 1)) * n; };
    for (int k = y0 - radius; k <= y0 + radius; ++k) {
        const uint16_t* r = rowAt(k);
        for (int j = 0; j < n; ++j)
            acc[size_t(j)] += r[j];
    }
    for (int y = y0; y < y1; ++y) {
        uint8_t* d = img.row(y);
        const int* a = amount.data();
        const int* sum = acc.data();
        if (amount256 > 0) {
            for (int j = 0; j < n; ++j) {
                const int v = d[j], b = (sum[j] * inv) >> 16;
                d[j] = uint8_t(std::clamp(v + (((v - b) * a[j]) >> 8), 0, 255));
            }
        } else {
            for (int j = 0; j < n; ++j) {
                const int v = d[j], b = (sum[j] * inv) >> 16;
                d[j] = uint8_t(std::clamp(v - (((b - v) * a[j]) >> 8), 0, 255));
            }
        }
        const uint16_t* add = rowAt(y + radius + 1);
        const uint16_t* sub = rowAt(y - radius);
        for (int j = 0; j < n; ++j)
            acc[size_t(j)] += add[j] - sub[j];
    }
}

void keyRow(uint8_t* d, int w, const EffectTables& t)
{
    for (int x = 0; x < w; ++x, d += 4) {
        const int b = d[0], g = d[1], r = d[2];
        const int cb = chromaCb(r, g, b), cr = chromaCr(r, g, b);
        const int dcb = cb - t.keyCb, dcr = cr - t.keyCr;
        const size_t i = size_t(dcb * dcb + dcr * dcr) >> kKeyShift;
        const unsigned a = t.keyAlpha[i];
        if (a == 0) {
            d[3] = 0;
            continue;
        }
        const unsigned spill = t.keySpill[i];
        if (spill) {
            const double p = cb * t.keyDirCb + cr * t.keyDirCr; // chroma along the key colour
            if (p > 0) {
                const double k = p * spill / 255.0;
                const double y = 0.299 * r + 0.587 * g + 0.114 * b;
                const double ncb = cb - t.keyDirCb * k, ncr = cr - t.keyDirCr * k;
                d[0] = clamp8(int(std::lround(y + 1.772 * ncb)));
                d[1] = clamp8(int(std::lround(y - 0.344 * ncb - 0.714 * ncr)));
                d[2] = clamp8(int(std::lround(y + 1.402 * ncr)));
            }
        }
        if (a < 255)
            d[3] = div255(d[3] * a);
    }
}

void maskRow(uint8_t* d, int w, const uint8_t* m)
{
    for (int x = 0; x < w; ++x, d += 4)
        d[3] = div255(unsigned(d[3]) * m[x]);
}

// A region's pixels in the visible picture [x0,x1) x [y0,y1) (clipped), and the
// unclipped top-left in exact output pixels (the mosaic's grid starts there).
struct PixelBox {
    int x0, y0, x1, y1;
    double gx, gy;
};

bool regionPixels(const RegionBox& r, const PlacedArea& a, int w, int h, PixelBox& p)
{
    const auto lim = [](double v) { return std::clamp(v, -1.0e7, 1.0e7); };
    const double l = a.fx + r.l * a.fw - a.x, rt = a.fx + r.r * a.fw - a.x;
    const double t = a.fy + r.t * a.fh - a.y, b = a.fy + r.b * a.fh - a.y;
    p.gx = lim(l);
    p.gy = lim(t);
    p.x0 = std::clamp(int(std::lround(p.gx)), 0, w);
    p.y0 = std::clamp(int(std::lround(p.gy)), 0, h);
    p.x1 = std::clamp(int(std::lround(lim(rt))), 0, w);
    p.y1 = std::clamp(int(std::lround(lim(b))), 0, h);
    return p.x1 > p.x0 && p.y1 > p.y0;
}

// The cell edges across [a, b): the grid from g in steps of `cell` (exact, then
// rounded), so that the same region at another picture size has the same cells scaled.
std::vector<int> cellEdges(int a, int b, double g, double cell)
{
    std::vector<int> e{a};
    for (double k = std::max(0.0, std::floor((a - g) / cell)) + 1;; ++k) {
        const int x = int(std::lround(g + k * cell));
        if (x >= b)
            break;
        if (x > e.back())
            e.push_back(x);
    }
    e.push_back(b);
    return e;
}

// Cells of one colour each: the mean of the cell's pixels inside the region. Each
// band of cells sums its rows per column first, then the columns per cell, and writes
// one row of cells that is copied to every row of the band.
void mosaic(Image& img, const PixelBox& p, double cell)
{
    const std::vector<int> xs = cellEdges(p.x0, p.x1, p.gx, cell), ys = cellEdges(p.y0, p.y1, p.gy, cell);
    const size_t n = size_t(p.x1 - p.x0) * 4;
    std::vector<uint32_t> col(n);
    std::vector<uint8_t> line(n);
    for (size_t j = 0; j + 1 < ys.size(); ++j) {
        const int y0 = ys[j], y1 = ys[j + 1];
        std::fill(col.begin(), col.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            const uint8_t* s = img.row(y) + size_t(p.x0) * 4;
            for (size_t i = 0; i < n; ++i)
                col[i] += s[i];
        }
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            const int x0 = xs[i], x1 = xs[i + 1];
            unsigned sum[4] = {0, 0, 0, 0};
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 4; ++c)
                    sum[c] += col[size_t(x - p.x0) * 4 + size_t(c)];
            const unsigned k = unsigned((x1 - x0) * (y1 - y0));
            const uint32_t px = (sum[0] + k / 2) / k | ((sum[1] + k / 2) / k) << 8 | ((sum[2] + k / 2) / k) << 16 |
                                ((sum[3] + k / 2) / k) << 24;
            uint32_t* d = reinterpret_cast<uint32_t*>(line.data()) + (x0 - p.x0);
            std::fill(d, d + (x1 - x0), px);
        }
        for (int y = y0; y < y1; ++y)
            std::memcpy(img.row(y) + size_t(p.x0) * 4, line.data(), n);
    }
}

// The inside filled from the pixels around it: across from the left and right borders
// and down from the top and bottom ones, the two averaged. Weights in 1/4096.
void delogo(Image& img, const PixelBox& p)
{
    const int w = img.w, h = img.h;
    const int lx = std::max(p.x0 - 1, 0), rx = std::min(p.x1, w - 1);
    const int ty = std::max(p.y0 - 1, 0), by = std::min(p.y1, h - 1);
    const int bw = p.x1 - p.x0 + 1, bh = p.y1 - p.y0 + 1, n = (p.x1 - p.x0) * 4;
    const size_t len = size_t(n);
    std::vector<int32_t> top(len), bottom(len), right(len);
    const uint8_t* t = img.row(ty) + size_t(p.x0) * 4;
    const uint8_t* b = img.row(by) + size_t(p.x0) * 4;
    for (int i = 0; i < n; ++i) {
        top[size_t(i)] = t[i];
        bottom[size_t(i)] = b[i];
        right[size_t(i)] = ((i / 4 + 1) * 4096 + bw / 2) / bw; // the right border's weight
    }
    int32_t* across = right.data();
    for (int y = p.y0; y < p.y1; ++y) {
        uint8_t* row = img.row(y) + size_t(p.x0) * 4;
        const uint8_t* l = img.row(y) + size_t(lx) * 4;
        const uint8_t* r = img.row(y) + size_t(rx) * 4;
        const int32_t wy = ((y - p.y0 + 1) * 4096 + bh / 2) / bh;
        const int32_t L[4] = {l[0], l[1], l[2], l[3]}, D[4] = {r[0] - l[0], r[1] - l[1], r[2] - l[2], r[3] - l[3]};
        for (int i = 0; i < n; i += 4)
            for (int c = 0; c < 4; ++c) {
                const int32_t a = L[c] * 4096 + D[c] * across[i + c];
                const int32_t d = top[size_t(i + c)] * 4096 + (bottom[size_t(i + c)] - top[size_t(i + c)]) * wy;
                row[i + c] = uint8_t((a + d + 4096) >> 13);
            }
    }
}

} // namespace

void applyEffects(const Effects& fx, const Image& in, const PlacedArea& area, Image& out, EffectTables& t,
                  int threads, const FaceShape* face)
{
    const int w = in.w, h = in.h;
    const bool opaque = in.opaque;
    if (&in != &out)
        out.resize(w, h);
    if (w <= 0 || h <= 0)
        return;
    if (t.version != fx.version)
        buildTables(fx, t);
    // Regions first, in out (a copy of in unless they are one picture); the passes after
    // them then work in place.
    const Image* src = &in;
    if (!fx.mosaics.empty() || !fx.delogos.empty()) {
        if (&in != &out)
            std::memcpy(out.px.data(), in.px.data(), in.px.size());
        PixelBox p;
        for (const RegionBox& r : fx.mosaics)
            if (regionPixels(r, area, w, h, p))
                mosaic(out, p, std::max(1.0, area.cell));
        for (const RegionBox& r : fx.delogos)
            if (regionPixels(r, area, w, h, p))
                delogo(out, p);
        src = &out;
    }
    const Image& pic = *src;
    const bool vig = fx.vignette != 0;
    if (vig)
        buildVignette(fx, area, w, h, t);
    if (fx.mask)
        buildMask(*fx.mask, area, w, h, t);
    const bool colour = t.grade || t.lut || vig;
    const bool key = fx.chroma.enable, mask = fx.mask != nullptr;
    const bool sharpen = fx.sharp != 0, beauty = fx.beauty.any();
    const auto alphaRows = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (key)
                keyRow(out.row(y), w, t);
            if (mask)
                maskRow(out.row(y), w, t.maskPx.data() + size_t(y) * w);
        }
    };
    // Threads only for work: regions alone leave nothing to do here.
    if (colour || &pic != &out || ((key || mask) && !sharpen && !beauty))
        forRowBands(w, h, threads, 1, [&](int y0, int y1) {
            if (colour)
                colourRows(pic, out, t, vig, y0, y1);
            else if (&pic != &out)
                std::memcpy(out.row(y0), pic.row(y0), size_t(w) * 4 * size_t(y1 - y0));
            if (!sharpen && !beauty)
                alphaRows(y0, y1);
        });
    if (sharpen) {
        // Radius and strength: fine detail when sharpening; softening widens with the
        // value and with the size of the whole placed picture.
        int radius = 1, amount256;
        if (fx.sharp > 0) {
            amount256 = fx.sharp * 256 / 50;
        } else {
            const double scale = std::max(1.0, std::min(area.fw, area.fh) / 360.0);
            radius = std::clamp(int(std::lround(-fx.sharp / 100.0 * scale)), 1, 4);
            amount256 = -std::min(256, -fx.sharp * 256 / 50);
        }
        t.hsum.resize(size_t(w) * h * 4);
        forRowBands(w, h, threads, 1, [&](int y0, int y1) { boxRowsH(out, t.hsum, radius, y0, y1); });
        forRowBands(w, h, threads, 1, [&](int y0, int y1) {
            sharpenRows(out, t.hsum, radius, amount256, y0, y1);
            if (!beauty)
                alphaRows(y0, y1);
        });
    }
    if (beauty) {
        applyBeauty(fx.beauty, face, out, t.beauty, threads);
        if (key || mask)
            forRowBands(w, h, threads, 1, alphaRows);
    }
    out.opaque = opaque && !key && !mask;
}

} // namespace rdve
