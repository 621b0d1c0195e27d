#include "beauty.h"

#include "cores.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rdve {

namespace {

// The skin mask of one row: 0 .. 255 per pixel from its chroma, inside the usual skin
// range, soft over 6 levels at its edges.
void skinRow(const uint8_t* __restrict p, uint8_t* __restrict m, int w)
{
    int x = 0;
#if defined(__SSE2__)
    // Eight pixels at a time in 16-bit lanes: every partial sum below stays within
    // +-32640, and (v * 255) / 7 for v <= 7 is exactly (v * 255 * 9363) >> 16.
    const __m128i low = _mm_set1_epi32(0xFF);
    const auto channel = [&](__m128i a, __m128i b, int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, shift), low), _mm_and_si128(_mm_srli_epi32(b, shift), low));
    };
    const auto k = [](int v) { return _mm_set1_epi16(int16_t(v)); };
    for (; x + 8 <= w; x += 8, p += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i B = channel(a, b, 0), G = channel(a, b, 8), R = channel(a, b, 16);
        const __m128i cb = _mm_srai_epi16(
            _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(B, k(128)), _mm_mullo_epi16(G, k(85))), _mm_mullo_epi16(R, k(43))), 8);
        const __m128i cr = _mm_srai_epi16(
            _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(R, k(128)), _mm_mullo_epi16(G, k(107))), _mm_mullo_epi16(B, k(21))), 8);
        // With cb, cr without their 128: min(cb - 77, 127 - cb, cr - 133, 173 - cr) + 1.
        __m128i in = _mm_min_epi16(_mm_min_epi16(_mm_add_epi16(cb, k(52)), _mm_sub_epi16(k(0), cb)),
                                   _mm_min_epi16(_mm_sub_epi16(cr, k(4)), _mm_sub_epi16(k(46), cr)));
        in = _mm_min_epi16(_mm_max_epi16(in, _mm_setzero_si128()), k(7));
        const __m128i v = _mm_mulhi_epu16(_mm_mullo_epi16(in, k(255)), k(9363));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(m + x), _mm_packus_epi16(v, v));
    }
#endif
    static constexpr uint8_t ramp[8] = {0, 36, 72, 109, 145, 182, 218, 255}; // (i * 255) / 7
    for (; x < w; ++x, p += 4) {
        const int B = p[0], G = p[1], R = p[2];
        const int cb = 128 + ((-43 * R - 85 * G + 128 * B) >> 8);
        const int cr = 128 + ((128 * R - 107 * G - 21 * B) >> 8);
        const int in = std::min({cb - 77, 127 - cb, cr - 133, 173 - cr});
        m[x] = ramp[std::clamp(in + 1, 0, 7)];
    }
}

// sum / n as a multiply and a shift: exact for every sum up to 255 * n, n < 64.
inline uint32_t reciprocal(int n) { return (1u << 20) / unsigned(n) + 1; }

// One row of bytes blurred over 2 * r + 1 of them (edge bytes repeat).
void blurByteRow(const uint8_t* __restrict s, uint8_t* __restrict d, int w, int r)
{
    const uint32_t inv = reciprocal(2 * r + 1);
    uint32_t sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += s[std::clamp(i, 0, w - 1)];
    int x = 0;
    for (; x < std::min(w, r + 1); ++x) {
        d[x] = uint8_t((sum * inv) >> 20);
        sum += s[std::min(x + r + 1, w - 1)] - s[std::max(x - r, 0)];
    }
    for (; x + r + 1 < w; ++x) {
        d[x] = uint8_t((sum * inv) >> 20);
        sum += s[x + r + 1] - s[x - r];
    }
    for (; x < w; ++x) {
        d[x] = uint8_t((sum * inv) >> 20);
        sum += s[w - 1] - s[x - r];
    }
}

inline uint8_t clamp8(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Bilinear sample of img at (x, y), clamped to its edges.
inline void sample(const Image& img, double x, double y, uint8_t* out)
{
    x = std::clamp(x, 0.0, double(img.w - 1));
    y = std::clamp(y, 0.0, double(img.h - 1));
    const int x0 = int(x), y0 = int(y), x1 = std::min(x0 + 1, img.w - 1), y1 = std::min(y0 + 1, img.h - 1);
    const double fx = x - x0, fy = y - y0;
    const uint8_t *a = img.row(y0) + size_t(x0) * 4, *b = img.row(y0) + size_t(x1) * 4;
    const uint8_t *c = img.row(y1) + size_t(x0) * 4, *d = img.row(y1) + size_t(x1) * 4;
    for (int k = 0; k < 4; ++k) {
        const double top = a[k] + (b[k] - a[k]) * fx, bottom = c[k] + (d[k] - c[k]) * fx;
        out[k] = uint8_t(std::lround(top + (bottom - top) * fy));
    }
}

// The thin-face move at (x, y). Each jaw point's move has a weight that falls off
// smoothly to nothing at the rim of its circle. Where the circles of neighbouring jaw
// points overlap their moves are averaged by weight, not added up (eleven overlapping
// points would pile their moves onto the lower jaw and drag what lies beside it, a
// collar or the neck, into streaks); that average fades out as the last circles do.
struct JawPull {
    double cx, cy, mx, my, r2;
};

void jawMove(const std::vector<JawPull>& pulls, double x, double y, double& ox, double& oy)
{
    double sx = 0, sy = 0, sw = 0, none = 1;
    for (const JawPull& p : pulls) {
        const double dx = x - p.cx, dy = y - p.cy, d2 = dx * dx + dy * dy;
        if (d2 < p.r2) {
            const double w = (1 - d2 / p.r2) * (1 - d2 / p.r2);
            sx += p.mx * w;
            sy += p.my * w;
            sw += w;
            none *= 1 - w;
        }
    }
    const double fade = sw > 0 ? (1 - none) / sw : 0;
    ox = sx * fade;
    oy = sy * fade;
}

// How far the thin-face moves may be scaled (up to 1) so that the warp draws no pixel
// of the picture out over more than 1 / least pixels in any direction: on a grid over
// the pulls' circles, the map from a pixel to where it takes its colour from is
// stretched by no less than `least`. (Pixels pressed together, inside a thinned face,
// are no smear and are not bounded.)
double jawMoveScale(const std::vector<JawPull>& pulls, double left, double top, double right, double bottom,
                    double step, double least)
{
    // The change of the move across and down at each grid point; the map's stretch at
    // scale t is the smaller singular value of I - t J.
    struct Slope {
        double a, b, c, d;
    };
    std::vector<Slope> slopes;
    for (double y = top; y <= bottom; y += step)
        for (double x = left; x <= right; x += step) {
            double ox, oy, ax, ay, bx, by;
            jawMove(pulls, x, y, ox, oy);
            jawMove(pulls, x + step, y, ax, ay);
            jawMove(pulls, x, y + step, bx, by);
            if (ax != ox || ay != oy || bx != ox || by != oy)
                slopes.push_back(Slope{(ax - ox) / step, (bx - ox) / step, (ay - oy) / step, (by - oy) / step});
        }
    const auto leastStretch = [&](double t) {
        double most = 1e9;
        for (const Slope& j : slopes) {
            const double a = 1 - t * j.a, b = -t * j.b, c = -t * j.c, d = 1 - t * j.d;
            const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
            const double small = 0.5 * (sum - std::sqrt(std::max(0.0, sum * sum - 4 * det * det)));
            most = std::min(most, det > 0 ? std::sqrt(std::max(0.0, small)) : 0.0);
        }
        return most;
    };
    if (leastStretch(1) >= least)
        return 1;
    double lo = 0, hi = 1;
    for (int i = 0; i < 12; ++i) {
        const double mid = (lo + hi) / 2;
        (leastStretch(mid) >= least ? lo : hi) = mid;
    }
    return lo;
}

// Thin face and big eyes: each pixel takes its colour from a point nearby. Jaw points
// move across the face towards the line of the nose (a negative value moves them away),
// each dragging a round neighbourhood with it: the cheeks and the jaw narrow, while the
// chin, on that line, stays where it is, and so does the neck below it. Each eye is
// magnified about its centre (a negative value shrinks it). Every move falls off
// smoothly to nothing at the rim of its circle, and only the box around those circles
// is visited: nothing outside them changes, and nothing inside ends in an edge. The
// thin-face moves are bounded so that no pixel of the picture is drawn out over more
// than 1 / kLeastStretch pixels: the hair, a collar or the neck beside the jaw bend a
// little but never streak (a face whose landmarks would ask for more is thinned less).
void warpFace(const BeautySettings& b, const FaceShape& f, Image& img, BeautyScratch& s)
{
    constexpr double kLeastStretch = 0.65;
    const double fw = f.r - f.l;
    if (!(fw > 0))
        return;
    std::vector<JawPull> pulls;
    if (b.thinFace != 0) {
        // The line of the nose, from its bridge to its tip (upright when they coincide).
        const FacePoint bridge = f.pts[27], nose = f.pts[30];
        double ax = nose.x - bridge.x, ay = nose.y - bridge.y;
        const double len = std::hypot(ax, ay);
        ax = len > 0 ? ax / len : 0;
        ay = len > 0 ? ay / len : 1;
        // The moves at full strength (100 or -100), bounded, then the value's share of
        // them: 50 is always half of what 100 does to this face.
        const double full = b.thinFace > 0 ? 0.16 : -0.16, r = 0.22 * fw;
        double left = img.w, top = img.h, right = 0, bottom = 0;
        for (int i = 3; i <= 13; ++i) {
            const FacePoint c = f.pts[size_t(i)];
            // Towards the tip of the nose, less the part along the line.
            const double vx = nose.x - c.x, vy = nose.y - c.y, along = vx * ax + vy * ay;
            pulls.push_back(JawPull{c.x, c.y, (vx - along * ax) * full, (vy - along * ay) * full, r * r});
            left = std::min(left, c.x - r);
            right = std::max(right, c.x + r);
            top = std::min(top, c.y - r);
            bottom = std::max(bottom, c.y + r);
        }
        const double scale = jawMoveScale(pulls, left, top, right, bottom, std::max(0.5, r / 16), kLeastStretch)
                              * std::abs(b.thinFace) / 100.0;
        for (JawPull& p : pulls) {
            p.mx *= scale;
            p.my *= scale;
        }
    }
    struct Lens {
        double cx, cy, r, k;
    };
    std::vector<Lens> lenses;
    if (b.bigEye != 0) {
        for (int e : {36, 42}) {
            double cx = 0, cy = 0;
            for (int i = e; i < e + 6; ++i) {
                cx += f.pts[size_t(i)].x / 6;
                cy += f.pts[size_t(i)].y / 6;
            }
            const double width = std::hypot(f.pts[size_t(e + 3)].x - f.pts[size_t(e)].x,
                                            f.pts[size_t(e + 3)].y - f.pts[size_t(e)].y);
            lenses.push_back(Lens{cx, cy, std::max(2.0, 1.5 * width), 0.35 * b.bigEye / 100.0});
        }
    }
    // The pixels that can change: those in a lens's circle or a pull's (a pixel outside
    // every lens stays where it is before the pulls).
    double left = img.w, top = img.h, right = 0, bottom = 0;
    const auto cover = [&](double cx, double cy, double rad) {
        left = std::min(left, cx - rad);
        right = std::max(right, cx + rad);
        top = std::min(top, cy - rad);
        bottom = std::max(bottom, cy + rad);
    };
    for (const Lens& ln : lenses)
        cover(ln.cx, ln.cy, ln.r);
    for (const JawPull& p : pulls)
        cover(p.cx, p.cy, std::sqrt(p.r2));
    const int X0 = std::max(0, int(std::floor(left))), X1 = std::min(img.w, int(std::ceil(right)) + 1);
    const int Y0 = std::max(0, int(std::floor(top))), Y1 = std::min(img.h, int(std::ceil(bottom)) + 1);
    if (X1 <= X0 || Y1 <= Y0)
        return;
    s.copy = img;
    for (int y = Y0; y < Y1; ++y) {
        uint8_t* row = img.row(y);
        for (int x = X0; x < X1; ++x) {
            double sx = x, sy = y;
            for (const Lens& l : lenses) {
                const double dx = sx - l.cx, dy = sy - l.cy, d2 = (dx * dx + dy * dy) / (l.r * l.r);
                if (d2 < 1) {
                    const double w = 1 - l.k * (1 - d2) * (1 - d2);
                    sx = l.cx + dx * w;
                    sy = l.cy + dy * w;
                }
            }
            double ox = 0, oy = 0;
            if (!pulls.empty())
                jawMove(pulls, sx, sy, ox, oy);
            sx -= ox;
            sy -= oy;
            if (sx != x || sy != y)
                sample(s.copy, sx, sy, row + size_t(x) * 4);
        }
    }
}

// Skin smoothing, brightening and tone. The mask is made once per frame; smoothing
// pulls towards a blurred copy made at a reduced size (a soft effect: reducing, blurring
// and enlarging bilinearly costs a sixteenth of a blur at full size and looks alike);
// everything runs in row bands, and each row only over the columns its mask covers.
void skinSteps(const BeautySettings& b, Image& img, BeautyScratch& s, int threads)
{
    const int w = img.w, h = img.h;
    const int r = std::clamp(std::min(w, h) / 150, 1, 31); // the mask's feather
    // The smoothing blur: three box passes of radius R at full size, or of about R / q
    // on the picture reduced q times (the same spread, counting the reduction's own).
    const int R = std::max(2, std::min(w, h) / 100);
    const int q = b.blur > 0 ? (R >= 8 ? 4 : R >= 4 ? 2 : 1) : 1;
    const int qs = q == 4 ? 2 : q == 2 ? 1 : 0;
    const int rq = std::max(1, int(std::lround((std::sqrt(1 + 4.0 * R * (R + 1) / (q * q)) - 1) / 2)));
    const int sw = (w + q - 1) / q, sh = (h + q - 1) / q;
    const bool smooth = b.blur > 0;
    s.hmask.resize(size_t(w) * h);
    if (smooth)
        s.blurred.resize(sw, sh);

    // 1. The raw mask, blurred along each row, and the reduced picture.
    forRowBands(w, h, threads, q, [&img, &s, w, h, r, q, qs, sw, smooth](int y0, int y1) {
        std::vector<uint8_t> raw(static_cast<size_t>(w));
        uint8_t* hmask = s.hmask.data();
        for (int y = y0; y < y1; ++y) {
            skinRow(img.row(y), raw.data(), w);
            blurByteRow(raw.data(), hmask + size_t(y) * w, w, r);
        }
        if (!smooth)
            return;
        std::vector<uint32_t> acc(size_t(sw) * 3);
        for (int by = y0 >> qs; by < (y1 + q - 1) >> qs; ++by) {
            const int ya = by << qs, yb = std::min(h, ya + q);
            uint8_t* o = s.blurred.row(by);
            int bx = 0;
#if defined(__SSE2__)
            // Whole 4 x 4 blocks: 16-bit sums of each channel (at most 16 * 255).
            if (q == 4 && yb - ya == 4) {
                const uint8_t *r0 = img.row(ya), *r1 = img.row(ya + 1), *r2 = img.row(ya + 2), *r3 = img.row(ya + 3);
                const __m128i zero = _mm_setzero_si128();
                const auto add4 = [&](const uint8_t* row, __m128i sum) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
                    return _mm_add_epi16(sum, _mm_add_epi16(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)));
                };
                for (; (bx + 1) * 4 <= w; ++bx) {
                    const size_t at = size_t(bx) * 16;
                    __m128i t = add4(r0 + at, zero);
                    t = add4(r1 + at, t);
                    t = add4(r2 + at, t);
                    t = add4(r3 + at, t);
                    t = _mm_add_epi16(t, _mm_srli_si128(t, 8));
                    t = _mm_srli_epi16(_mm_add_epi16(t, _mm_set1_epi16(8)), 4);
                    const uint32_t px = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(t, t)));
                    std::memcpy(o + size_t(bx) * 4, &px, 4);
                    o[size_t(bx) * 4 + 3] = 255;
                }
            }
#endif
            if (bx == sw)
                continue;
            // The rest (edges, other reductions) one pixel at a time.
            std::fill(acc.begin(), acc.end(), 0u);
            uint32_t* __restrict sums = acc.data();
            for (int y = ya; y < yb; ++y) {
                const uint8_t* __restrict p = img.row(y) + (size_t(bx) << qs) * 4;
                for (int x = bx << qs; x < w; ++x, p += 4) {
                    uint32_t* a = sums + size_t(x >> qs) * 3;
                    a[0] += p[0];
                    a[1] += p[1];
                    a[2] += p[2];
                }
            }
            for (; bx < sw; ++bx) {
                const uint32_t cnt = uint32_t((yb - ya) * (std::min(w, (bx + 1) << qs) - (bx << qs)));
                for (int c = 0; c < 3; ++c)
                    o[size_t(bx) * 4 + c] = uint8_t((sums[size_t(bx) * 3 + c] + cnt / 2) / cnt);
                o[size_t(bx) * 4 + 3] = 255;
            }
        }
    });
    if (smooth)
        boxBlur(s.blurred, rq, 3);

    // Where a pixel of the picture lies in the reduced one: (i0, i1, weight of i1 in 256ths).
    const auto taps = [q](int len, int small) {
        std::vector<BeautyScratch::Tap> v(static_cast<size_t>(len));
        for (int i = 0; i < len; ++i) {
            const double u = std::clamp((i + 0.5) / q - 0.5, 0.0, double(small - 1));
            const int i0 = int(u);
            v[size_t(i)] = BeautyScratch::Tap{i0, std::min(i0 + 1, small - 1), int(std::lround((u - i0) * 256))};
        }
        return v;
    };
    if (smooth && (s.tapW != w || s.tapH != h || s.tapQ != q)) {
        s.cols = taps(w, sw);
        s.rows = taps(h, sh);
        s.tapW = w;
        s.tapH = h;
        s.tapQ = q;
    }
    // Brightening and tone as tables: lift[a][v] for a channel value v under mask a
    // (up to a quarter of the way to white), and the red added and green taken by tone.
    const bool light = b.bright > 0 || b.tone > 0;
    if (light && (s.liftKey[0] != b.bright || s.liftKey[1] != b.tone)) {
        const int lift = b.bright * 64 / 100;
        const int rose = b.tone * 24 / 100, cool = b.tone * 10 / 100;
        s.lift.resize(256 * 256);
        for (int a = 0; a < 256; ++a) {
            for (int v = 0; v < 256; ++v)
                s.lift[size_t(a) * 256 + size_t(v)] = clamp8(v + (255 - v) * lift * a / (256 * 255));
            s.rose[size_t(a)] = int16_t(rose * a / 255);
            s.cool[size_t(a)] = int16_t(cool * a / 255);
        }
        s.liftKey[0] = b.bright;
        s.liftKey[1] = b.tone;
    }

    // 2. Down the columns for the mask, then the pull and the lift of each row.
    const int k = b.blur * 256 / 100;
    forRowBands(w, h, threads, 1, [&img, &s, w, h, r, sw, smooth, light, k](int y0, int y1) {
        const uint32_t inv = reciprocal(2 * r + 1);
        std::vector<uint32_t> sumv(static_cast<size_t>(w), 0u);
        std::vector<uint8_t> mv(static_cast<size_t>(w));
        std::vector<int32_t> vv(size_t(sw) * 3);
        uint32_t* __restrict sum = sumv.data();
        uint8_t* __restrict m = mv.data();
        int32_t* __restrict v = vv.data();
        const uint8_t* hmask = s.hmask.data();
        const BeautyScratch::Tap *cols = s.cols.data(), *rows = s.rows.data();
        const uint8_t* lift = s.lift.data();
        const int16_t *rose = s.rose.data(), *cool = s.cool.data();
        const auto hm = [&](int y) { return hmask + size_t(std::clamp(y, 0, h - 1)) * w; };
        for (int i = -r; i <= r; ++i) {
            const uint8_t* a = hm(y0 + i);
            for (int x = 0; x < w; ++x)
                sum[x] += a[x];
        }
        for (int y = y0; y < y1; ++y) {
            {
                const uint8_t *__restrict add = hm(y + r + 1), *__restrict sub = hm(y - r);
                for (int x = 0; x < w; ++x) {
                    m[x] = uint8_t((sum[x] * inv) >> 20);
                    sum[x] += uint32_t(add[x]) - sub[x];
                }
            }
            int first = 0, last = w - 1;
            while (first < w && !m[first])
                ++first;
            if (first == w)
                continue;
            while (!m[last])
                --last;
            uint8_t* __restrict row = img.row(y);
            if (smooth) {
                // Edge-preserving: a pull towards the blurred copy, weaker where they
                // differ much (edges), only on skin.
                const BeautyScratch::Tap ty = rows[y];
                const uint8_t *ra = s.blurred.row(ty.i0), *rb = s.blurred.row(ty.i1);
                for (int j = cols[first].i0, j1 = cols[last].i1; j <= j1; ++j)
                    for (int c = 0; c < 3; ++c)
                        v[j * 3 + c] = ra[j * 4 + c] * (256 - ty.f) + rb[j * 4 + c] * ty.f;
                uint8_t* p = row + size_t(first) * 4;
                for (int x = first; x <= last; ++x, p += 4) {
                    const int a = m[x];
                    if (!a)
                        continue;
                    const BeautyScratch::Tap tx = cols[x];
                    const int32_t *va = v + tx.i0 * 3, *vb = v + tx.i1 * 3;
                    const int fb = tx.f, fa = 256 - fb;
                    const int q0 = (va[0] * fa + vb[0] * fb + (1 << 15)) >> 16;
                    const int q1 = (va[1] * fa + vb[1] * fb + (1 << 15)) >> 16;
                    const int q2 = (va[2] * fa + vb[2] * fb + (1 << 15)) >> 16;
                    const int dl = std::abs((q0 + 2 * q1 + q2) - (p[0] + 2 * p[1] + p[2])) / 4;
                    const int edge = std::max(0, 256 - dl * 256 / 40);
                    const int wgt = (k * edge >> 8) * a / 255;
                    p[0] = uint8_t(p[0] + (((q0 - p[0]) * wgt) >> 8));
                    p[1] = uint8_t(p[1] + (((q1 - p[1]) * wgt) >> 8));
                    p[2] = uint8_t(p[2] + (((q2 - p[2]) * wgt) >> 8));
                }
            }
            if (light) {
                uint8_t* p = row + size_t(first) * 4;
                for (int x = first; x <= last; ++x, p += 4) {
                    const int a = m[x];
                    if (!a)
                        continue;
                    const uint8_t* t = lift + size_t(a) * 256;
                    p[0] = t[p[0]];
                    p[1] = clamp8(t[p[1]] - cool[a]);
                    p[2] = clamp8(t[p[2]] + rose[a]);
                }
            }
        }
    });
}

} // namespace

void applyBeauty(const BeautySettings& b, const FaceShape* face, Image& img, BeautyScratch& s, int threads)
{
    if (img.w <= 0 || img.h <= 0)
        return;
    if (b.skin())
        skinSteps(b, img, s, threads);
    if (b.warp() && face && face->found)
        warpFace(b, *face, img, s);
}

} // namespace rdve
