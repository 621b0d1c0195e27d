#include "yuv_grade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wider steps: AVX2, chosen when the tables are made on a processor that has it.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#define RDVE_GRADE_WIDE 1
#include <immintrin.h>
#else
#define RDVE_GRADE_WIDE 0
#endif

namespace rdve {

struct RowsBefore {
    const uint8_t *y0 = nullptr, *y1 = nullptr, *u = nullptr, *v = nullptr;
};

// The rows a row pair's grade reads next (those of the next chroma row, in the picture
// and in the one before): fetched into the cache while this one is worked out, as the
// pictures of an export come from memory. Null rows are left out.
struct RowsAhead {
    const uint8_t* luma[4] = {};
    const uint8_t* chroma[4] = {};
};

int TableForm::formula(int x) const
{
    const uint32_t m = (uint32_t(std::clamp(x, int(inLo), int(inHi))) << 8) * a >> 16;
    const uint32_t sum = uint32_t(std::max<int64_t>(int64_t(std::min<uint32_t>(m + add, 65535)) - sub, 0));
    return std::clamp(int(std::min<uint32_t>(sum >> shift, 255)), int(lo), int(hi));
}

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

// Bit i of changed: eight i of the whole blocks of one chroma row (sixteen pixels of
// both luma rows, eight of each chroma row) differs from the same eight at b0, b1, bu, bv.
// Returns how many do.
int changedEights(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, const uint8_t* b0,
                   const uint8_t* b1, const uint8_t* bu, const uint8_t* bv, int eights, std::vector<uint64_t>& changed)
{
    changed.assign(size_t(eights / 64 + 1), 0);
    int count = 0;
    for (int i = 0; i < eights; ++i) {
        const int cx = 8 * i, x = 2 * cx;
        bool differs;
#if defined(__SSE2__)
        const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const auto load8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
        const __m128i eq = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(load(y0 + x), load(b0 + x)), _mm_cmpeq_epi8(load(y1 + x), load(b1 + x))),
            _mm_cmpeq_epi8(_mm_unpacklo_epi64(load8(u + cx), load8(v + cx)),
                           _mm_unpacklo_epi64(load8(bu + cx), load8(bv + cx))));
        differs = _mm_movemask_epi8(eq) != 0xffff;
#else
        differs = std::memcmp(y0 + x, b0 + x, 16) != 0 || std::memcmp(y1 + x, b1 + x, 16) != 0 ||
                  std::memcmp(u + cx, bu + cx, 8) != 0 || std::memcmp(v + cx, bv + cx, 8) != 0;
#endif
        if (differs) {
            changed[size_t(i >> 6)] |= uint64_t(1) << (i & 63);
            ++count;
        }
    }
    return count;
}

inline bool eightChanged(const uint64_t* changed, int i) { return !changed || ((changed[i >> 6] >> (i & 63)) & 1); }

// Blocks [from, end) take the result of the block before them.
void fillRun(int from, int end, uint8_t* o0, uint8_t* o1, uint8_t* ou, uint8_t* ov)
{
    const int x = 2 * from;
    fillPairs(o0 + x, end - from, pairAt(o0 + x - 2));
    fillPairs(o1 + x, end - from, pairAt(o1 + x - 2));
    std::memset(ou + from, ou[from - 1], size_t(end - from));
    std::memset(ov + from, ov[from - 1], size_t(end - from));
}


#if RDVE_GRADE_WIDE
#define RDVE_WIDE __attribute__((target("avx2")))

// A TableForm's terms, each in every lane.
struct WideForm {
    __m256i inLo, inHi, a, add, sub, lo, hi, downLo, downHi, pow2;
    __m128i shift;
    bool down;
};

RDVE_WIDE WideForm wideForm(const TableForm& f)
{
    WideForm w;
    w.inLo = _mm256_set1_epi8(char(f.inLo));
    w.inHi = _mm256_set1_epi8(char(f.inHi));
    w.a = _mm256_set1_epi16(int16_t(f.a));
    w.add = _mm256_set1_epi16(int16_t(f.add));
    w.sub = _mm256_set1_epi16(int16_t(f.sub));
    w.lo = _mm256_set1_epi8(char(f.lo));
    w.hi = _mm256_set1_epi8(char(f.hi));
    w.downLo = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(f.down)));
    w.downHi = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(f.down + 16)));
    w.pow2 = _mm256_set1_epi64x(int64_t(0x8040201008040201ull));
    w.shift = _mm_cvtsi32_si128(f.shift);
    w.down = f.anyDown;
    return w;
}

// The table of f for 32 bytes at once.
[[gnu::always_inline]] RDVE_WIDE inline __m256i lookUp(const WideForm& f, __m256i x)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c = _mm256_min_epu8(_mm256_max_epu8(x, f.inLo), f.inHi);
    __m256i l = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, c), f.a);
    __m256i h = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, c), f.a);
    l = _mm256_srl_epi16(_mm256_subs_epu16(_mm256_adds_epu16(l, f.add), f.sub), f.shift);
    h = _mm256_srl_epi16(_mm256_subs_epu16(_mm256_adds_epu16(h, f.add), f.sub), f.shift);
    __m256i r = _mm256_min_epu8(_mm256_max_epu8(_mm256_packus_epi16(l, h), f.lo), f.hi);
    if (f.down) {
        // Bit x of the 32-byte map: its byte x / 8 by the half that x's top bit picks.
        const __m256i at = _mm256_and_si256(_mm256_srli_epi16(x, 3), _mm256_set1_epi8(15));
        const __m256i bits =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(f.downLo, at), _mm256_shuffle_epi8(f.downHi, at), x);
        const __m256i bit = _mm256_shuffle_epi8(f.pow2, _mm256_and_si256(x, _mm256_set1_epi8(7)));
        r = _mm256_add_epi8(r, _mm256_cmpeq_epi8(_mm256_and_si256(bits, bit), bit));
    }
    return r;
}

// The same for 16 bytes (every step keeps to its half of the register).
[[gnu::always_inline]] RDVE_WIDE inline __m128i lookUp(const WideForm& f, __m128i x)
{
    return _mm256_castsi256_si128(lookUp(f, _mm256_castsi128_si256(x)));
}

// A worked eight's results (its sixteen lumas of each row, its eight u then eight v),
// written where bit i of clips is set.
[[gnu::always_inline]] RDVE_WIDE inline void storeEight(__m128i row0, __m128i row1, __m128i chroma, uint8_t* o0,
                                                       uint8_t* o1, uint8_t* ou, uint8_t* ov, unsigned clips)
{
    auto* out0 = reinterpret_cast<__m128i*>(o0);
    auto* out1 = reinterpret_cast<__m128i*>(o1);
    if (clips == 255) { // every byte from here: the output is not read
        _mm_storeu_si128(out0, row0);
        _mm_storeu_si128(out1, row1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ou), chroma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ov), _mm_unpackhi_epi64(chroma, chroma));
        return;
    }
    // Each bit for the block's two pixels of a row, or its chroma.
    const __m128i pairBits = _mm_setr_epi8(1, 1, 2, 2, 4, 4, 8, 8, 16, 16, 32, 32, 64, 64, -128, -128);
    const __m128i blockBits = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i clip8 = _mm_set1_epi8(char(clips));
    const __m128i pixels = _mm_cmpeq_epi8(_mm_and_si128(clip8, pairBits), pairBits);
    const __m128i blocks = _mm_cmpeq_epi8(_mm_and_si128(clip8, blockBits), blockBits);
    _mm_storeu_si128(out0, _mm_blendv_epi8(_mm_loadu_si128(out0), row0, pixels));
    _mm_storeu_si128(out1, _mm_blendv_epi8(_mm_loadu_si128(out1), row1, pixels));
    const __m128i before = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ou)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ov)));
    const __m128i after = _mm_blendv_epi8(before, chroma, blocks);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ou), after);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(ov), _mm_unpackhi_epi64(after, after));
}

// exactBlock for the eight whole blocks at y0, y1, u, v at once, lane by lane as
// exactWhole (sixteen pixels of each row in a register), written where bit i of clips
// is set.
RDVE_WIDE void exactEight(const WideForm& channel, int sat256, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                          const uint8_t* v, uint8_t* o0, uint8_t* o1, uint8_t* ou, uint8_t* ov, unsigned clips)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i y[2] = {
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y0))),
                         _mm256_set1_epi16(16)),
        _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y1))),
                         _mm256_set1_epi16(16))};
    const __m256i uv = _mm256_sub_epi16(
        _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)),
                                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)))),
        _mm256_set1_epi16(128));
    const int16_t terms[3][2] = {{0, 409}, {-100, -208}, {516, 0}};
    __m256i ch[2][3];
    for (int c = 0; c < 3; ++c) {
        const __m256i d = _mm256_madd_epi16(
            uv, _mm256_set1_epi32(int32_t(uint16_t(terms[c][0]) | uint32_t(uint16_t(terms[c][1])) << 16)));
        const __m256i hd = _mm256_packs_epi32(_mm256_srai_epi32(d, 8), zero);
        const __m256i ld = _mm256_packs_epi32(
            _mm256_add_epi32(_mm256_and_si256(d, _mm256_set1_epi32(255)), _mm256_set1_epi32(128)), zero);
        const __m256i h = _mm256_unpacklo_epi16(hd, hd), l = _mm256_unpacklo_epi16(ld, ld);
        for (int r = 0; r < 2; ++r)
            ch[r][c] = _mm256_add_epi16(
                _mm256_add_epi16(y[r], h),
                _mm256_srai_epi16(_mm256_add_epi16(_mm256_mullo_epi16(y[r], _mm256_set1_epi16(42)), l), 8));
        // The channel table on the clamped bytes, the two rows' pixels side by side.
        const __m256i mapped = lookUp(channel, _mm256_packus_epi16(ch[0][c], ch[1][c]));
        ch[0][c] = _mm256_unpacklo_epi8(mapped, zero);
        ch[1][c] = _mm256_unpackhi_epi8(mapped, zero);
    }
    const __m256i kh = _mm256_set1_epi16(int16_t(sat256 >> 8)), kl = _mm256_set1_epi16(int16_t((sat256 & 255) << 7));
    const __m256i max8 = _mm256_set1_epi16(255);
    __m256i sum[3] = {zero, zero, zero}, luma[2];
    for (int r = 0; r < 2; ++r) {
        __m256i* px = ch[r];
        const __m256i l = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(px[0], _mm256_set1_epi16(77)),
                                              _mm256_mullo_epi16(px[1], _mm256_set1_epi16(150))),
                             _mm256_add_epi16(_mm256_mullo_epi16(px[2], _mm256_set1_epi16(29)), _mm256_set1_epi16(128))),
            8);
        for (int c = 0; c < 3; ++c) {
            const __m256i d = _mm256_sub_epi16(px[c], l);
            const __m256i sat =
                _mm256_add_epi16(_mm256_mullo_epi16(d, kh), _mm256_mulhi_epi16(_mm256_slli_epi16(d, 1), kl));
            px[c] = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(l, sat), zero), max8);
            sum[c] = _mm256_add_epi16(sum[c], px[c]);
        }
        luma[r] = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(px[0], _mm256_set1_epi16(66)),
                                              _mm256_mullo_epi16(px[1], _mm256_set1_epi16(129))),
                             _mm256_add_epi16(_mm256_mullo_epi16(px[2], _mm256_set1_epi16(25)),
                                              _mm256_set1_epi16(0x1080))),
            8);
    }
    // Row 0's sixteen lumas, then row 1's.
    const __m256i lumas = _mm256_permute4x64_epi64(_mm256_packus_epi16(luma[0], luma[1]), 0xd8);
    __m256i mean[3];
    for (int c = 0; c < 3; ++c) {
        const __m256i m = _mm256_srai_epi32(
            _mm256_add_epi32(_mm256_madd_epi16(sum[c], _mm256_set1_epi16(1)), _mm256_set1_epi32(2)), 2);
        mean[c] = _mm256_packs_epi32(m, m);
    }
    const __m256i bias = _mm256_set1_epi16(int16_t(0x8080));
    const __m256i cu = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(mean[2], _mm256_set1_epi16(112)),
                                                           _mm256_mullo_epi16(mean[1], _mm256_set1_epi16(74))),
                                          _mm256_mullo_epi16(mean[0], _mm256_set1_epi16(38))),
                         bias),
        8);
    const __m256i cv = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_sub_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(mean[0], _mm256_set1_epi16(112)),
                                                           _mm256_mullo_epi16(mean[1], _mm256_set1_epi16(94))),
                                          _mm256_mullo_epi16(mean[2], _mm256_set1_epi16(18))),
                         bias),
        8);
    // The eight blocks' u, then their v.
    const __m128i chroma = _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(_mm256_packus_epi16(cu, cv), _mm256_setr_epi32(0, 4, 2, 6, 1, 3, 5, 7)));
    storeEight(_mm256_castsi256_si128(lumas), _mm256_extracti128_si256(lumas, 1), chroma, o0, o1, ou, ov, clips);
}

// The widest steps: AVX-512 (byte and word lanes), two eights in one pass.
// (GCC 12's AVX-512 header starts some intrinsics from a vector it leaves undefined on
// purpose, and then warns of it.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#define RDVE_WIDEST __attribute__((target("avx2,avx512f,avx512bw")))

// A WideForm's terms across 64 bytes.
struct WidestForm {
    __m512i inLo, inHi, a, add, sub, lo, hi, downLo, downHi, pow2;
    __m128i shift;
    bool down;
};

[[gnu::always_inline]] RDVE_WIDEST inline WidestForm widestForm(const TableForm& f)
{
    WidestForm w;
    w.inLo = _mm512_set1_epi8(char(f.inLo));
    w.inHi = _mm512_set1_epi8(char(f.inHi));
    w.a = _mm512_set1_epi16(int16_t(f.a));
    w.add = _mm512_set1_epi16(int16_t(f.add));
    w.sub = _mm512_set1_epi16(int16_t(f.sub));
    w.lo = _mm512_set1_epi8(char(f.lo));
    w.hi = _mm512_set1_epi8(char(f.hi));
    w.downLo = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(f.down)));
    w.downHi = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(f.down + 16)));
    w.pow2 = _mm512_set1_epi64(int64_t(0x8040201008040201ull));
    w.shift = _mm_cvtsi32_si128(f.shift);
    w.down = f.anyDown;
    return w;
}

// lookUp for 64 bytes at once.
[[gnu::always_inline]] RDVE_WIDEST inline __m512i lookUp(const WidestForm& f, __m512i x)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i c = _mm512_min_epu8(_mm512_max_epu8(x, f.inLo), f.inHi);
    __m512i l = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, c), f.a);
    __m512i h = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, c), f.a);
    l = _mm512_srl_epi16(_mm512_subs_epu16(_mm512_adds_epu16(l, f.add), f.sub), f.shift);
    h = _mm512_srl_epi16(_mm512_subs_epu16(_mm512_adds_epu16(h, f.add), f.sub), f.shift);
    __m512i r = _mm512_min_epu8(_mm512_max_epu8(_mm512_packus_epi16(l, h), f.lo), f.hi);
    if (f.down) {
        const __m512i at = _mm512_and_si512(_mm512_srli_epi16(x, 3), _mm512_set1_epi8(15));
        const __m512i bits = _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), _mm512_shuffle_epi8(f.downLo, at),
                                                    _mm512_shuffle_epi8(f.downHi, at));
        const __m512i bit = _mm512_shuffle_epi8(f.pow2, _mm512_and_si512(x, _mm512_set1_epi8(7)));
        r = _mm512_mask_sub_epi8(r, _mm512_cmpeq_epi8_mask(_mm512_and_si512(bits, bit), bit), r, _mm512_set1_epi8(1));
    }
    return r;
}

// Where one eight of blocks is: its luma rows, its chroma and the output's.
struct EightAt {
    const uint8_t *y0, *y1, *u, *v;
    uint8_t *o0, *o1, *ou, *ov;
    unsigned clips;
};

// lo in the low half, hi in the high one.
[[gnu::always_inline]] RDVE_WIDEST inline __m256i both(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

// exactEight for two eights at once, anywhere: each 128-bit lane holds what one lane of
// exactEight's registers holds, the first eight's two lanes below the second's.
RDVE_WIDEST void exactSixteen(const TableForm& form, int sat256, const EightAt& a, const EightAt& b)
{
    const WidestForm channel = widestForm(form);
    const auto in = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const auto in8 = [](const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    const __m512i zero = _mm512_setzero_si512();
    const __m512i y[2] = {_mm512_sub_epi16(_mm512_cvtepu8_epi16(both(in(a.y0), in(b.y0))), _mm512_set1_epi16(16)),
                          _mm512_sub_epi16(_mm512_cvtepu8_epi16(both(in(a.y1), in(b.y1))), _mm512_set1_epi16(16))};
    const __m512i uv = _mm512_sub_epi16(
        _mm512_cvtepu8_epi16(both(_mm_unpacklo_epi8(in8(a.u), in8(a.v)), _mm_unpacklo_epi8(in8(b.u), in8(b.v)))),
        _mm512_set1_epi16(128));
    const int16_t terms[3][2] = {{0, 409}, {-100, -208}, {516, 0}};
    __m512i ch[2][3];
    for (int c = 0; c < 3; ++c) {
        const __m512i d = _mm512_madd_epi16(
            uv, _mm512_set1_epi32(int32_t(uint16_t(terms[c][0]) | uint32_t(uint16_t(terms[c][1])) << 16)));
        const __m512i hd = _mm512_packs_epi32(_mm512_srai_epi32(d, 8), zero);
        const __m512i ld = _mm512_packs_epi32(
            _mm512_add_epi32(_mm512_and_si512(d, _mm512_set1_epi32(255)), _mm512_set1_epi32(128)), zero);
        const __m512i h = _mm512_unpacklo_epi16(hd, hd), l = _mm512_unpacklo_epi16(ld, ld);
        for (int r = 0; r < 2; ++r)
            ch[r][c] = _mm512_add_epi16(
                _mm512_add_epi16(y[r], h),
                _mm512_srai_epi16(_mm512_add_epi16(_mm512_mullo_epi16(y[r], _mm512_set1_epi16(42)), l), 8));
        const __m512i mapped = lookUp(channel, _mm512_packus_epi16(ch[0][c], ch[1][c]));
        ch[0][c] = _mm512_unpacklo_epi8(mapped, zero);
        ch[1][c] = _mm512_unpackhi_epi8(mapped, zero);
    }
    const __m512i kh = _mm512_set1_epi16(int16_t(sat256 >> 8)), kl = _mm512_set1_epi16(int16_t((sat256 & 255) << 7));
    const __m512i max8 = _mm512_set1_epi16(255);
    __m512i sum[3] = {zero, zero, zero}, luma[2];
    for (int r = 0; r < 2; ++r) {
        __m512i* px = ch[r];
        const __m512i l = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(px[0], _mm512_set1_epi16(77)),
                                              _mm512_mullo_epi16(px[1], _mm512_set1_epi16(150))),
                             _mm512_add_epi16(_mm512_mullo_epi16(px[2], _mm512_set1_epi16(29)), _mm512_set1_epi16(128))),
            8);
        for (int c = 0; c < 3; ++c) {
            const __m512i d = _mm512_sub_epi16(px[c], l);
            const __m512i sat =
                _mm512_add_epi16(_mm512_mullo_epi16(d, kh), _mm512_mulhi_epi16(_mm512_slli_epi16(d, 1), kl));
            px[c] = _mm512_min_epi16(_mm512_max_epi16(_mm512_add_epi16(l, sat), zero), max8);
            sum[c] = _mm512_add_epi16(sum[c], px[c]);
        }
        luma[r] = _mm512_srli_epi16(
            _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(px[0], _mm512_set1_epi16(66)),
                                              _mm512_mullo_epi16(px[1], _mm512_set1_epi16(129))),
                             _mm512_add_epi16(_mm512_mullo_epi16(px[2], _mm512_set1_epi16(25)),
                                              _mm512_set1_epi16(0x1080))),
            8);
    }
    // a's row 0, a's row 1, b's row 0, b's row 1.
    const __m512i lumas = _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 1, 3, 4, 6, 5, 7),
                                                   _mm512_packus_epi16(luma[0], luma[1]));
    __m512i mean[3];
    for (int c = 0; c < 3; ++c) {
        const __m512i m = _mm512_srai_epi32(
            _mm512_add_epi32(_mm512_madd_epi16(sum[c], _mm512_set1_epi16(1)), _mm512_set1_epi32(2)), 2);
        mean[c] = _mm512_packs_epi32(m, m);
    }
    const __m512i bias = _mm512_set1_epi16(int16_t(0x8080));
    const __m512i cu = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_sub_epi16(_mm512_sub_epi16(_mm512_mullo_epi16(mean[2], _mm512_set1_epi16(112)),
                                                           _mm512_mullo_epi16(mean[1], _mm512_set1_epi16(74))),
                                          _mm512_mullo_epi16(mean[0], _mm512_set1_epi16(38))),
                         bias),
        8);
    const __m512i cv = _mm512_srli_epi16(
        _mm512_add_epi16(_mm512_sub_epi16(_mm512_sub_epi16(_mm512_mullo_epi16(mean[0], _mm512_set1_epi16(112)),
                                                           _mm512_mullo_epi16(mean[1], _mm512_set1_epi16(94))),
                                          _mm512_mullo_epi16(mean[2], _mm512_set1_epi16(18))),
                         bias),
        8);
    // a's u and v, then b's.
    const __m512i chroma = _mm512_permutexvar_epi32(
        _mm512_setr_epi32(0, 4, 2, 6, 8, 12, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15), _mm512_packus_epi16(cu, cv));
    storeEight(_mm512_castsi512_si128(lumas), _mm512_extracti32x4_epi32(lumas, 1), _mm512_castsi512_si128(chroma),
               a.o0, a.o1, a.ou, a.ov, a.clips);
    storeEight(_mm512_extracti32x4_epi32(lumas, 2), _mm512_extracti32x4_epi32(lumas, 3),
               _mm512_extracti32x4_epi32(chroma, 1), b.o0, b.o1, b.ou, b.ov, b.clips);
}
#pragma GCC diagnostic pop

struct WideTables {
    const TableForm &luma, &chroma, &channel;
    const uint16_t* range;
    int sat256;
    bool widest; // the exact steps two eights at a time (AVX-512)
};

// Bit i: whole block i of the eight at top, bottom (its luma rows), u, v clips, its lumas outside the safe
// range of its chroma pair.
[[gnu::always_inline]] RDVE_WIDE inline unsigned clippingEight(const uint16_t* range, __m128i top, __m128i bottom,
                                                              const uint8_t* u, const uint8_t* v)
{
    const __m128i byte = _mm_set1_epi16(255);
    __m128i least = _mm_min_epu8(top, bottom), most = _mm_max_epu8(top, bottom);
    least = _mm_and_si128(_mm_min_epu8(least, _mm_srli_epi16(least, 8)), byte);
    most = _mm_and_si128(_mm_max_epu8(most, _mm_srli_epi16(most, 8)), byte);
    const __m256i at =
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u))), 8),
                         _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v))));
    const __m256i r = _mm256_i32gather_epi32(reinterpret_cast<const int*>(range), at, 2);
    const __m256i byte32 = _mm256_set1_epi32(255);
    const __m256i lo = _mm256_and_si256(r, byte32), hi = _mm256_and_si256(_mm256_srli_epi32(r, 8), byte32);
    const __m256i out = _mm256_or_si256(_mm256_cmpgt_epi32(lo, _mm256_cvtepu16_epi32(least)),
                                        _mm256_cmpgt_epi32(_mm256_cvtepu16_epi32(most), hi));
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(out)));
}

// The first eights of whole blocks of one chroma row, eight neighbours at a time: by the
// tables, and by the effect stage's steps where a channel clips; eight that all repeat
// the block before them take its result. With `before` (the same rows of the picture
// before, whose grade the output holds), an eight as it was there keeps what the output
// holds: compared here, in the one pass over the row. Returns how many eights differ from
// `before` (all of them without it).
RDVE_WIDE int wholeBlocksWide(const WideTables& t, const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                              const uint8_t* v, uint8_t* o0, uint8_t* o1, uint8_t* ou, uint8_t* ov, int eights,
                              const RowsBefore* before, const RowsAhead& ahead)
{
    const WideForm luma = wideForm(t.luma), chroma = wideForm(t.chroma), channel = wideForm(t.channel);
    const auto in = [](const uint8_t* p) { return reinterpret_cast<const __m128i*>(p); };
    const auto out = [](uint8_t* p) { return reinterpret_cast<__m128i*>(p); };
    // The eight's sixteen bytes of each luma row and its eight of each chroma row at an offset.
    const auto same = [&](const uint8_t* a0, const uint8_t* a1, const uint8_t* au, const uint8_t* av, int x, int cx,
                          __m128i top, __m128i bottom, __m128i uv) {
        const __m128i eq = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi8(top, _mm_loadu_si128(in(a0 + x))),
                          _mm_cmpeq_epi8(bottom, _mm_loadu_si128(in(a1 + x)))),
            _mm_cmpeq_epi8(uv, _mm_unpacklo_epi64(_mm_loadl_epi64(in(au + cx)), _mm_loadl_epi64(in(av + cx)))));
        return _mm_movemask_epi8(eq) == 0xffff;
    };
    int repeated = 0; // the first of the eights that repeat since the last one worked out
    int changed = 0;
    // With the widest steps, an eight that needs the exact steps (of those at chroma
    // column waiting, if any) waits for a second one.
    int waiting = -1;
    unsigned waitingClips = 0;
    const auto flush = [&] {
        if (waiting >= 0)
            exactEight(channel, t.sat256, y0 + 2 * waiting, y1 + 2 * waiting, u + waiting, v + waiting,
                       o0 + 2 * waiting, o1 + 2 * waiting, ou + waiting, ov + waiting, waitingClips);
        waiting = -1;
    };
    for (int i = 0; i < eights; ++i) {
        const int cx = 8 * i, x = 2 * cx;
        if ((i & 3) == 0) // a cache line of each luma row every four eights, of each chroma row every eight
            for (int r = 0; r < 4; ++r) {
                if (ahead.luma[r])
                    _mm_prefetch(reinterpret_cast<const char*>(ahead.luma[r] + x), _MM_HINT_T0);
                if (ahead.chroma[r] && (i & 7) == 0)
                    _mm_prefetch(reinterpret_cast<const char*>(ahead.chroma[r] + cx), _MM_HINT_T0);
            }
        const __m128i top = _mm_loadu_si128(in(y0 + x)), bottom = _mm_loadu_si128(in(y1 + x));
        const __m128i uv = _mm_unpacklo_epi64(_mm_loadl_epi64(in(u + cx)), _mm_loadl_epi64(in(v + cx)));
        const bool again = !before || !same(before->y0, before->y1, before->u, before->v, x, cx, top, bottom, uv);
        changed += int(again);
        // Each block the one left of it again: the luma pairs and chroma one block on.
        if (again && cx > 0 && same(y0 - 2, y1 - 2, u - 1, v - 1, x, cx, top, bottom, uv))
            continue;
        if (repeated < cx) {
            flush(); // the run takes the result of the block before it
            fillRun(repeated, cx, o0, o1, ou, ov);
        }
        repeated = cx + 8;
        if (!again)
            continue; // out holds its result already
        // The output further on, for writing: changes come in patches, so the eights
        // after a worked one are mostly worked too.
        __builtin_prefetch(o0 + x + 64, 1, 3);
        __builtin_prefetch(o1 + x + 64, 1, 3);
        if ((i & 3) == 0) {
            __builtin_prefetch(ou + cx + 64, 1, 3);
            __builtin_prefetch(ov + cx + 64, 1, 3);
        }
        const unsigned clips = clippingEight(t.range, top, bottom, u + cx, v + cx);
        if (clips != 255) { // where all eight clip, the steps below write every byte
            _mm_storeu_si128(out(o0 + x), lookUp(luma, top));
            _mm_storeu_si128(out(o1 + x), lookUp(luma, bottom));
            const __m128i graded = lookUp(chroma, uv);
            _mm_storel_epi64(out(ou + cx), graded);
            _mm_storel_epi64(out(ov + cx), _mm_unpackhi_epi64(graded, graded));
        }
        if (!clips)
            continue;
        if (!t.widest)
            exactEight(channel, t.sat256, y0 + x, y1 + x, u + cx, v + cx, o0 + x, o1 + x, ou + cx, ov + cx, clips);
        else if (waiting >= 0) {
            const int wx = 2 * waiting;
            exactSixteen(t.channel, t.sat256,
                         EightAt{y0 + wx, y1 + wx, u + waiting, v + waiting, o0 + wx, o1 + wx, ou + waiting,
                                 ov + waiting, waitingClips},
                         EightAt{y0 + x, y1 + x, u + cx, v + cx, o0 + x, o1 + x, ou + cx, ov + cx, clips});
            waiting = -1;
        } else {
            waiting = cx;
            waitingClips = clips;
        }
    }
    flush();
    if (repeated < 8 * eights)
        fillRun(repeated, 8 * eights, o0, o1, ou, ov);
    return changed;
}
#endif

// The table t as clamp((x · a) >> 8 + bias, the sum held in 0 ... 65535) >> shift, lo, hi)
// less bit x of down (x clamped to [inLo, inHi] first), for every x: a 16-bit vector
// multiply and a bitmap for the rounding ties the table took downwards. Not ok when no
// such form is found near the slope (the tables are then looked up).
TableForm fitTable(const std::array<uint8_t, 256>& t, int inLo, int inHi, int lo, int hi, double slope)
{
    TableForm f;
    f.inLo = uint8_t(inLo);
    f.inHi = uint8_t(inHi);
    f.lo = uint8_t(lo);
    f.hi = uint8_t(hi);
    f.shift = slope < 3.9 ? 6 : 5;
    const double scale = double(1 << f.shift);
    const long a = std::lround(slope * scale * 256);
    if (a < 0 || a > 65535)
        return f;
    f.a = uint16_t(a);
    // The intercept, from the entries the clamps leave alone (or the one value of a flat table).
    double sum = 0;
    int n = 0;
    for (int x = inLo; x <= inHi; ++x)
        if (t[size_t(x)] > lo && t[size_t(x)] < hi) {
            sum += t[size_t(x)] - slope * x;
            ++n;
        }
    const double c = n ? sum / n : t[size_t(inLo)] - slope * inLo;
    // Rounding up by three quarters leaves the formula at the table's value or one above.
    const long mid = std::lround((c + 0.75) * scale);
    for (long d = 0; d <= 4 * long(scale); ++d)
        for (const long bias : {mid + d, mid - d}) {
            if (bias < -65535 || bias > 65535 || (d == 0 && bias != mid + d))
                continue;
            f.add = uint16_t(bias > 0 ? bias : 0);
            f.sub = uint16_t(bias < 0 ? -bias : 0);
            std::fill(std::begin(f.down), std::end(f.down), uint8_t(0));
            bool fits = true;
            for (int x = 0; x < 256 && fits; ++x) {
                const int above = f.formula(x) - t[size_t(x)];
                fits = above == 0 || above == 1;
                if (above == 1)
                    f.down[x >> 3] |= uint8_t(1 << (x & 7));
            }
            if (fits) {
                f.anyDown = std::any_of(std::begin(f.down), std::end(f.down), [](uint8_t b) { return b != 0; });
                f.ok = true;
                return f;
            }
        }
    return f;
}

} // namespace

YuvGradeTables::YuvGradeTables(const YuvGrade& g, bool widest)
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
    range_.push_back(0); // the wide steps read the ranges four bytes at a time
    lumaForm_ = fitTable(luma_, 16, 235, 16, 235, k);
    chromaForm_ = fitTable(chroma_, 16, 240, 16, 240, k * s);
    channelForm_ = fitTable(channel_, 0, 255, 0, 255, k);
#if RDVE_GRADE_WIDE
    wide_ = lumaForm_.ok && chromaForm_.ok && channelForm_.ok && __builtin_cpu_supports("avx2");
    widest_ = wide_ && widest && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    (void)widest;
#endif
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
    std::vector<uint64_t> changed;         // eights of whole blocks unlike the picture before
};

int YuvGradeTables::rowPair(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* o0,
                            uint8_t* o1, uint8_t* ou, uint8_t* ov, int w, RowScratch& scratch, bool wide,
                            const RowsBefore* before, const RowsAhead& ahead) const
{
    // Whole 2 × 2 blocks first: by the tables, and four at a time by the effect stage's
    // steps where a channel clips (over the tables' result). A block like the one left
    // of it (flat colour) takes that one's result, and so does the run of them that
    // follows: filled in once every other block of the row is done. Eights of blocks
    // as they were in `before` keep the result already in the output.
    const int whole = y1 ? w / 2 : 0, eights = whole / 8;
    if (!y1)
        before = nullptr;
    int cx = 0, differ = eights;
#if RDVE_GRADE_WIDE
    // The wide steps take eight blocks at a time; the last few are left to the ones below.
    if (wide && eights > 0) {
        const WideTables t{lumaForm_, chromaForm_, channelForm_, range_.data(), sat256_, widest_};
        differ = wholeBlocksWide(t, y0, y1, u, v, o0, o1, ou, ov, eights, before, ahead);
        cx = 8 * eights;
        before = nullptr;
    }
#else
    (void)wide;
    (void)ahead;
#endif
    const uint64_t* changed = nullptr;
    if (before) {
        differ = changedEights(y0, y1, u, v, before->y0, before->y1, before->u, before->v, eights, scratch.changed);
        changed = scratch.changed.data();
        if (differ == 0)
            cx = 8 * eights;
    }
    if (cx < whole)
        sameAsLeft(y0, y1, u, v, whole, scratch.same);
    auto& runs = scratch.runs;
    runs.clear();
    int pending[4], waiting = 0;
    while (cx < whole) {
        if (cx < 8 * eights && !eightChanged(changed, cx / 8)) {
            cx = (cx | 7) + 1;
            continue;
        }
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
    for (const auto& [from, end] : runs)
        fillRun(from, end, o0, o1, ou, ov);
    // An odd last column, or the last row of an odd height.
    for (int x = 2 * cx; x < w; ++cx, x += 2)
        block(y0 + x, y1 ? y1 + x : nullptr, std::min(2, w - x), u[cx], v[cx], o0 + x, o1 ? o1 + x : nullptr, ou[cx],
              ov[cx]);
    return differ;
}

bool YuvGradeTables::apply(const AVFrame& in, AVFrame& out, bool plain) const
{
    return applyOver(in, nullptr, out, plain);
}

bool YuvGradeTables::applyOver(const AVFrame& in, const AVFrame* before, AVFrame& out, bool plain,
                               double* keptShare) const
{
    const auto fits = [&](const AVFrame& f) {
        return f.format == AV_PIX_FMT_YUV420P && f.width == in.width && f.height == in.height;
    };
    if (!fits(in) || !fits(out) || (before && !fits(*before)) || in.color_range == AVCOL_RANGE_JPEG ||
        (before && before->color_range == AVCOL_RANGE_JPEG))
        return false;
    const int w = in.width, h = in.height;
    const auto row = [](const AVFrame& f, int plane, int y) {
        return f.data[plane] + size_t(y) * size_t(f.linesize[plane]);
    };
    RowScratch scratch;
    int64_t eights = 0, kept = 0;
    for (int cy = 0; cy * 2 < h; ++cy) {
        const bool two = cy * 2 + 1 < h;
        RowsBefore rowsBefore;
        if (before && two)
            rowsBefore = {row(*before, 0, cy * 2), row(*before, 0, cy * 2 + 1), row(*before, 1, cy), row(*before, 2, cy)};
        RowsAhead ahead;
        if (cy * 2 + 3 < h)
            for (int k = 0; k < (before ? 2 : 1); ++k) {
                const AVFrame& f = k ? *before : in;
                ahead.luma[2 * k] = row(f, 0, cy * 2 + 2);
                ahead.luma[2 * k + 1] = row(f, 0, cy * 2 + 3);
                ahead.chroma[2 * k] = row(f, 1, cy + 1);
                ahead.chroma[2 * k + 1] = row(f, 2, cy + 1);
            }
        const int differ = rowPair(row(in, 0, cy * 2), two ? row(in, 0, cy * 2 + 1) : nullptr, row(in, 1, cy),
                                   row(in, 2, cy), row(out, 0, cy * 2), two ? row(out, 0, cy * 2 + 1) : nullptr,
                                   row(out, 1, cy), row(out, 2, cy), w, scratch, wide_ && !plain,
                                   before && two ? &rowsBefore : nullptr, ahead);
        if (before && two) {
            eights += w / 16;
            kept += w / 16 - differ;
        }
    }
    if (keptShare)
        *keptShare = eights ? double(kept) / double(eights) : 0.0;
    return true;
}

} // namespace rdve
