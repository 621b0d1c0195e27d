#include "yuv_grade.h"

#include <algorithm>
#include <cmath>

// The wider steps: AVX2, chosen when the tables are made on a processor that has it.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__SSE2__)
#define RDVE_GRADE_WIDE 1
#include <immintrin.h>
#else
#define RDVE_GRADE_WIDE 0
#endif

namespace rdve {

GradeTerms GradeTerms::of(const YuvGrade& g)
{
    GradeTerms t;
    t.k = 1 + g.contrast / 100.0;
    t.b = 255 * (0.5 - 0.5 * t.k + g.bright / 200.0);
    t.s = double(std::lround(256 * (1 + g.saturation / 100.0))) / 256.0;
    return t;
}

int TableForm::formula(int x) const
{
    const uint32_t m = (uint32_t(std::clamp(x, int(inLo), int(inHi))) << 8) * a >> 16;
    const uint32_t sum = uint32_t(std::max<int64_t>(int64_t(std::min<uint32_t>(m + add, 65535)) - sub, 0));
    return std::clamp(int(std::min<uint32_t>(sum >> shift, 255)), int(lo), int(hi));
}

namespace {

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

// One plane of w × h bytes through table t, as its form f.
RDVE_WIDE void planeWide(const TableForm& form, const std::array<uint8_t, 256>& t, const uint8_t* in, int inStride,
                         uint8_t* out, int outStride, int w, int h)
{
    const WideForm f = wideForm(form);
    for (int y = 0; y < h; ++y, in += inStride, out += outStride) {
        int x = 0;
        for (; x + 32 <= w; x += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                                lookUp(f, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x))));
        for (; x < w; ++x)
            out[x] = t[in[x]];
    }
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

YuvGradeTables::YuvGradeTables(const YuvGrade& g)
{
    const GradeTerms t = GradeTerms::of(g);
    for (int v = 0; v < 256; ++v) {
        // Values beyond the limited range decode to black or white (or no colour) first.
        const double y = std::clamp(v, 16, 235), c = std::clamp(v, 16, 240);
        luma_[size_t(v)] = uint8_t(std::clamp<long>(std::lround(16 + t.k * (y - 16) + t.b * 219 / 255), 16, 235));
        chroma_[size_t(v)] = uint8_t(std::clamp<long>(std::lround(128 + t.k * t.s * (c - 128)), 16, 240));
    }
    lumaForm_ = fitTable(luma_, 16, 235, 16, 235, t.k);
    chromaForm_ = fitTable(chroma_, 16, 240, 16, 240, t.k * t.s);
#if RDVE_GRADE_WIDE
    wide_ = lumaForm_.ok && chromaForm_.ok && __builtin_cpu_supports("avx2");
#endif
}

bool YuvGradeTables::apply(const AVFrame& in, AVFrame& out, bool plain) const
{
    const auto fits = [&](const AVFrame& f) {
        return f.format == AV_PIX_FMT_YUV420P && f.width == in.width && f.height == in.height;
    };
    if (!fits(in) || !fits(out) || in.color_range == AVCOL_RANGE_JPEG)
        return false;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? (in.width + 1) / 2 : in.width, h = plane ? (in.height + 1) / 2 : in.height;
        const std::array<uint8_t, 256>& t = plane ? chroma_ : luma_;
        const uint8_t* s = in.data[plane];
        uint8_t* d = out.data[plane];
#if RDVE_GRADE_WIDE
        if (wide_ && !plain) {
            planeWide(plane ? chromaForm_ : lumaForm_, t, s, in.linesize[plane], d, out.linesize[plane], w, h);
            continue;
        }
#else
        (void)plain;
#endif
        for (int y = 0; y < h; ++y, s += in.linesize[plane], d += out.linesize[plane])
            for (int x = 0; x < w; ++x)
                d[x] = t[s[x]];
    }
    return true;
}

} // namespace rdve
