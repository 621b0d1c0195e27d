#include "yuv_grade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rdve {

namespace {

inline int clamp8(int v) { return std::clamp(v, 0, 255); }

// The two bytes at p as one value.
inline uint16_t pairAt(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Writes the two bytes `pair` n times from p on.
void fillPairs(uint8_t* p, int n, uint16_t pair)
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi16(int16_t(pair));
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i), pattern);
#endif
    for (; i < n; ++i)
        std::memcpy(p + 2 * i, &pair, 2);
}

// Bit cx of same (cx in 1 ... whole − 1): block cx of the chroma row is the one left of
// it again, both its luma pairs and its chroma pair.
void sameAsLeft(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int whole,
                std::vector<uint64_t>& same)
{
    same.assign(size_t(whole / 64 + 2), 0);
    int cx = 1;
#if defined(__SSE2__)
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto pairs = [&](const uint8_t* p) {
        return _mm_packs_epi16(_mm_cmpeq_epi16(load(p), load(p - 2)), _mm_cmpeq_epi16(load(p + 16), load(p + 14)));
    };
    for (; cx + 16 <= whole; cx += 16) {
        const __m128i ec = _mm_and_si128(_mm_cmpeq_epi8(load(u + cx), load(u + cx - 1)),
                                         _mm_cmpeq_epi8(load(v + cx), load(v + cx - 1)));
        const uint64_t bits =
            unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(pairs(y0 + 2 * cx), pairs(y1 + 2 * cx)), ec)));
        same[size_t(cx >> 6)] |= bits << (cx & 63);
        if ((cx & 63) > 48)
            same[size_t(cx >> 6) + 1] |= bits >> (64 - (cx & 63));
    }
#endif
    for (; cx < whole; ++cx)
        if (u[cx] == u[cx - 1] && v[cx] == v[cx - 1] && pairAt(y0 + 2 * cx) == pairAt(y0 + 2 * cx - 2) &&
            pairAt(y1 + 2 * cx) == pairAt(y1 + 2 * cx - 2))
            same[size_t(cx >> 6)] |= uint64_t(1) << (cx & 63);
}

// The first block from cx on (at most whole) that is not the one left of it again.
int nextDifferent(const std::vector<uint64_t>& same, int cx, int whole)
{
    while (cx < whole) {
        const uint64_t differs = ~same[size_t(cx >> 6)] >> (cx & 63);
        if (differs)
            return std::min(whole, cx + __builtin_ctzll(differs));
        cx = (cx | 63) + 1;
    }
    return whole;
}

} // namespace

YuvGradeTables::YuvGradeTables(const YuvGrade& g)
{
    // The effect stage's terms (effects.cpp, buildTables): channel gain k and offset b
    // (of 255), saturation s as its integer weight of 256.
    const double k = 1 + g.contrast / 100.0;
    const double b = 255 * (0.5 - 0.5 * k + g.bright / 200.0);
    sat256_ = int(std::lround(256 * (1 + g.saturation / 100.0)));
    const double s = sat256_ / 256.0;
    for (int v = 0; v < 256; ++v) {
        // Values beyond the limited range decode to black or white (or no colour) first.
        const double y = std::clamp(v, 16, 235), c = std::clamp(v, 16, 240);
        luma_[size_t(v)] = uint8_t(std::clamp<long>(std::lround(16 + k * (y - 16) + b * 219 / 255), 16, 235));
        chroma_[size_t(v)] = uint8_t(std::clamp<long>(std::lround(128 + k * s * (c - 128)), 16, 240));
        channel_[size_t(v)] = uint8_t(clamp8(int(std::lround(((v / 255.0 - 0.5) * k + 0.5 + g.bright / 200.0) * 255))));
    }
    // Per chroma pair, the lumas whose pixel no channel clips on the way (decoding, the
    // channel map, the saturation mix): there the tables above are the BGRA path's
    // result. Each channel is affine in the luma for a given chroma pair, so each limit
    // is a bound on it. A grey pixel clips all channels alike, which the luma table does too.
    const double a = 298.0 / 256;
    range_.resize(size_t(256) * 256);
    for (int u = 0; u < 256; ++u)
        for (int v = 0; v < 256; ++v) {
            double lo = 16, hi = 235;
            if (u != 128 || v != 128) {
                const double du = u - 128, dv = v - 128;
                const double r[3] = {409 * dv / 256, (-100 * du - 208 * dv) / 256, 516 * du / 256};
                const double rl = (77 * r[0] + 150 * r[1] + 29 * r[2]) / 256;
                // A·y + B within [1, 254] (a level inside the clip on either side).
                const auto keep = [&](double A, double B) {
                    if (A <= 1e-9) {
                        if (B < 1 || B > 254)
                            hi = lo - 1;
                        return;
                    }
                    lo = std::max(lo, 16 + (1 - B) / A);
                    hi = std::min(hi, 16 + (254 - B) / A);
                };
                for (int ch = 0; ch < 3; ++ch) {
                    keep(a, r[ch]);
                    keep(k * a, k * r[ch] + b);
                    keep(k * a, k * (rl + (r[ch] - rl) * s) + b);
                }
            }
            const int l = int(std::ceil(lo)), h = int(std::floor(hi));
            range_[size_t(u) * 256 + size_t(v)] = l <= h ? uint16_t(l | h << 8) : uint16_t(0x00ff);
        }
}

void YuvGradeTables::exactBlock(const uint8_t* y0, const uint8_t* y1, int n, uint8_t u, uint8_t v, uint8_t* o0,
                                uint8_t* o1, uint8_t& ou, uint8_t& ov) const
{
    // The BGRA path for up to 2 × 2 pixels sharing a chroma pair: decoding as libyuv
    // does (BT.601 limited), the channel table, the saturation mix, encoding as libyuv
    // does, with chroma from the mean of the block's pixels.
    const int dr = 409 * (v - 128), dg = -100 * (u - 128) - 208 * (v - 128), db = 516 * (u - 128);
    const uint8_t* lut = channel_.data();
    const int k = sat256_;
    int sr = 0, sg = 0, sb = 0, count = 0;
    const uint8_t* in[2] = {y0, y1};
    uint8_t* out[2] = {o0, o1};
    for (int row = 0; row < 2; ++row) {
        if (!in[row])
            continue;
        for (int i = 0; i < n; ++i) {
            const int c = 298 * (in[row][i] - 16) + 128;
            int r = lut[clamp8((c + dr) >> 8)], g = lut[clamp8((c + dg) >> 8)], b = lut[clamp8((c + db) >> 8)];
            const int l = (r * 77 + g * 150 + b * 29 + 128) >> 8;
            r = clamp8(l + (((r - l) * k) >> 8));
            g = clamp8(l + (((g - l) * k) >> 8));
            b = clamp8(l + (((b - l) * k) >> 8));
            out[row][i] = uint8_t((66 * r + 129 * g + 25 * b + 0x1080) >> 8);
            sr += r;
            sg += g;
            sb += b;
            ++count;
        }
    }
    int r, g, b;
    if (count == 4) {
        r = (sr + 2) >> 2;
        g = (sg + 2) >> 2;
        b = (sb + 2) >> 2;
    } else {
        const int half = count / 2;
        r = (sr + half) / count;
        g = (sg + half) / count;
        b = (sb + half) / count;
    }
    ou = uint8_t((112 * b - 74 * g - 38 * r + 0x8080) >> 8);
    ov = uint8_t((112 * r - 94 * g - 18 * b + 0x8080) >> 8);
}

void YuvGradeTables::block(const uint8_t* y0, const uint8_t* y1, int n, uint8_t u, uint8_t v, uint8_t* o0,
                           uint8_t* o1, uint8_t& ou, uint8_t& ov) const
{
    const uint16_t r = range_[size_t(u) * 256 + v];
    const uint8_t lo = uint8_t(r & 0xff), hi = uint8_t(r >> 8);
    bool inside = true;
    for (int i = 0; i < n; ++i)
        inside = inside && y0[i] >= lo && y0[i] <= hi && (!y1 || (y1[i] >= lo && y1[i] <= hi));
    if (!inside) {
        exactBlock(y0, y1, n, u, v, o0, o1, ou, ov);
        return;
    }
    for (int i = 0; i < n; ++i) {
        o0[i] = luma_[y0[i]];
        if (y1)
            o1[i] = luma_[y1[i]];
    }
    ou = chroma_[u];
    ov = chroma_[v];
}

void YuvGradeTables::exactWhole(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0,
                                uint8_t* o1, uint8_t* ou, uint8_t* ov, const int* cxs, int n) const
{
#if defined(__SSE2__)
    // Four whole blocks at once, lane by lane exactBlock's integer steps (each fits 16
    // bits as written; the decoding's 298 · (y − 16) + dr is split as 256 · … + the rest).
    alignas(16) uint8_t out[16];
    __m128i mapped[3];
    uint64_t top = 0, bottom = 0;
    uint32_t cu4 = 0, cv4 = 0;
    for (int i = 0; i < 4; ++i) {
        const int cx = cxs[i < n ? i : 0];
        top |= uint64_t(pairAt(y0 + 2 * cx)) << (16 * i);
        bottom |= uint64_t(pairAt(y1 + 2 * cx)) << (16 * i);
        cu4 |= uint32_t(u[cx]) << (8 * i);
        cv4 |= uint32_t(v[cx]) << (8 * i);
    }
    const __m128i zero = _mm_setzero_si128(), raw = _mm_set_epi64x(int64_t(bottom), int64_t(top));
    const __m128i y[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(raw, zero), _mm_set1_epi16(16)),
                          _mm_sub_epi16(_mm_unpackhi_epi8(raw, zero), _mm_set1_epi16(16))};
    // Each block's chroma terms 409 · (v − 128) and so on, per pixel as ⌊d / 256⌋ and
    // d mod 256 (+ the decoding's rounding 128).
    const __m128i uv = _mm_unpacklo_epi16(
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(cu4)), zero), _mm_set1_epi16(128)),
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(cv4)), zero), _mm_set1_epi16(128)));
    const int16_t terms[3][2] = {{0, 409}, {-100, -208}, {516, 0}};
    for (int c = 0; c < 3; ++c) {
        const __m128i d = _mm_madd_epi16(
            uv, _mm_set1_epi32(int32_t(uint16_t(terms[c][0]) | uint32_t(uint16_t(terms[c][1])) << 16)));
        const __m128i hd = _mm_packs_epi32(_mm_srai_epi32(d, 8), zero);
        const __m128i ld = _mm_packs_epi32(_mm_add_epi32(_mm_and_si128(d, _mm_set1_epi32(255)), _mm_set1_epi32(128)), zero);
        const __m128i h = _mm_unpacklo_epi16(hd, hd), l = _mm_unpacklo_epi16(ld, ld);
        __m128i ch[2];
        for (int r = 0; r < 2; ++r)
            ch[r] = _mm_add_epi16(_mm_add_epi16(y[r], h),
                                  _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(y[r], _mm_set1_epi16(42)), l), 8));
        // The channel table, eight bytes at a time through a general register.
        const __m128i bytes = _mm_packus_epi16(ch[0], ch[1]);
        const auto map = [&](uint64_t in) {
            uint64_t o = 0;
            for (int b = 0; b < 64; b += 8)
                o |= uint64_t(channel_[(in >> b) & 255]) << b;
            return int64_t(o);
        };
        mapped[c] = _mm_set_epi64x(map(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)))),
                                   map(uint64_t(_mm_cvtsi128_si64(bytes))));
    }
    const __m128i kh = _mm_set1_epi16(int16_t(sat256_ >> 8)), kl = _mm_set1_epi16(int16_t((sat256_ & 255) << 7));
    const __m128i max8 = _mm_set1_epi16(255);
    const auto mul = [](__m128i x, int m) { return _mm_mullo_epi16(x, _mm_set1_epi16(int16_t(m))); };
    __m128i sum[3] = {zero, zero, zero}, luma[2];
    for (int r = 0; r < 2; ++r) {
        __m128i ch[3];
        for (int c = 0; c < 3; ++c) {
            ch[c] = r ? _mm_unpackhi_epi8(mapped[c], zero) : _mm_unpacklo_epi8(mapped[c], zero);
        }
        const __m128i l = _mm_srli_epi16(
            _mm_add_epi16(_mm_add_epi16(mul(ch[0], 77), mul(ch[1], 150)), _mm_add_epi16(mul(ch[2], 29), _mm_set1_epi16(128))),
            8);
        for (int c = 0; c < 3; ++c) {
            const __m128i d = _mm_sub_epi16(ch[c], l);
            const __m128i sat = _mm_add_epi16(_mm_mullo_epi16(d, kh), _mm_mulhi_epi16(_mm_slli_epi16(d, 1), kl));
            ch[c] = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(l, sat), zero), max8);
            sum[c] = _mm_add_epi16(sum[c], ch[c]);
        }
        luma[r] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(mul(ch[0], 66), mul(ch[1], 129)),
                                               _mm_add_epi16(mul(ch[2], 25), _mm_set1_epi16(0x1080))),
                                 8);
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(luma[0], luma[1]));
    // Each block's mean: its two columns of both rows, rounded.
    __m128i mean[3];
    for (int c = 0; c < 3; ++c) {
        const __m128i m = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(sum[c], _mm_set1_epi16(1)), _mm_set1_epi32(2)), 2);
        mean[c] = _mm_packs_epi32(m, m);
    }
    const __m128i bias = _mm_set1_epi16(int16_t(0x8080));
    const __m128i cu = _mm_srli_epi16(
        _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(mul(mean[2], 112), mul(mean[1], 74)), mul(mean[0], 38)), bias), 8);
    const __m128i cv = _mm_srli_epi16(
        _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(mul(mean[0], 112), mul(mean[1], 94)), mul(mean[2], 18)), bias), 8);
    alignas(16) uint8_t chroma[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(chroma), _mm_packus_epi16(cu, cv));
    for (int i = 0; i < n; ++i) {
        const int cx = cxs[i];
        std::memcpy(o0 + 2 * cx, out + 2 * i, 2);
        std::memcpy(o1 + 2 * cx, out + 8 + 2 * i, 2);
        ou[cx] = chroma[i];
        ov[cx] = chroma[8 + i];
    }
#else
    for (int i = 0; i < n; ++i) {
        const int x = 2 * cxs[i];
        exactBlock(y0 + x, y1 + x, 2, u[cxs[i]], v[cxs[i]], o0 + x, o1 + x, ou[cxs[i]], ov[cxs[i]]);
    }
#endif
}

struct YuvGradeTables::RowScratch {
    std::vector<uint64_t> same;
    std::vector<std::pair<int, int>> runs; // [from, end) of blocks the one before them again
};

void YuvGradeTables::rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0,
                             uint8_t* o1, uint8_t* ou, uint8_t* ov, int w, RowScratch& scratch) const
{
    // Whole 2 × 2 blocks first: by the tables, and four at a time by the effect stage's
    // steps where a channel clips (over the tables' result). A block like the one left
    // of it (flat colour) takes that one's result, and so does the run of them that
    // follows: filled in once every other block of the row is done.
    const int whole = y1 ? w / 2 : 0;
    auto& runs = scratch.runs;
    runs.clear();
    sameAsLeft(y0, y1, u, v, whole, scratch.same);
    int pending[4], waiting = 0;
    int cx = 0;
    while (cx < whole) {
        const int x = 2 * cx;
        const uint16_t r = range_[size_t(u[cx]) * 256 + v[cx]];
        const uint8_t least = std::min(std::min(y0[x], y0[x + 1]), std::min(y1[x], y1[x + 1]));
        const uint8_t most = std::max(std::max(y0[x], y0[x + 1]), std::max(y1[x], y1[x + 1]));
        o0[x] = luma_[y0[x]];
        o0[x + 1] = luma_[y0[x + 1]];
        o1[x] = luma_[y1[x]];
        o1[x + 1] = luma_[y1[x + 1]];
        ou[cx] = chroma_[u[cx]];
        ov[cx] = chroma_[v[cx]];
        pending[waiting] = cx;
        waiting += int(least < (r & 0xff)) | int(most > (r >> 8));
        if (waiting == 4) {
            exactWhole(y0, y1, u, v, o0, o1, ou, ov, pending, waiting);
            waiting = 0;
        }
        const int end = nextDifferent(scratch.same, cx + 1, whole);
        if (end > cx + 1)
            runs.emplace_back(cx + 1, end);
        cx = end;
    }
    if (waiting > 0)
        exactWhole(y0, y1, u, v, o0, o1, ou, ov, pending, waiting);
    for (const auto& [from, end] : runs) {
        const int x = 2 * from;
        fillPairs(o0 + x, end - from, pairAt(o0 + x - 2));
        fillPairs(o1 + x, end - from, pairAt(o1 + x - 2));
        std::memset(ou + from, ou[from - 1], size_t(end - from));
        std::memset(ov + from, ov[from - 1], size_t(end - from));
    }
    // An odd last column, or the last row of an odd height.
    for (int x = 2 * cx; x < w; ++cx, x += 2)
        block(y0 + x, y1 ? y1 + x : nullptr, std::min(2, w - x), u[cx], v[cx], o0 + x, o1 ? o1 + x : nullptr, ou[cx],
              ov[cx]);
}

bool YuvGradeTables::apply(const AVFrame& in, AVFrame& out) const
{
    if (in.format != AV_PIX_FMT_YUV420P || out.format != AV_PIX_FMT_YUV420P || in.width != out.width ||
        in.height != out.height || in.color_range == AVCOL_RANGE_JPEG)
        return false;
    const int w = in.width, h = in.height;
    RowScratch scratch;
    for (int cy = 0; cy * 2 < h; ++cy) {
        const uint8_t* y0 = in.data[0] + size_t(cy * 2) * size_t(in.linesize[0]);
        const bool two = cy * 2 + 1 < h;
        uint8_t* o0 = out.data[0] + size_t(cy * 2) * size_t(out.linesize[0]);
        rowPair(y0, two ? y0 + in.linesize[0] : nullptr, in.data[1] + size_t(cy) * size_t(in.linesize[1]),
                in.data[2] + size_t(cy) * size_t(in.linesize[2]), o0, two ? o0 + out.linesize[0] : nullptr,
                out.data[1] + size_t(cy) * size_t(out.linesize[1]), out.data[2] + size_t(cy) * size_t(out.linesize[2]),
                w, scratch);
    }
    return true;
}

} // namespace rdve
