// The plane grade's wide vector steps (taken on processors with AVX2, and AVX-512 where
// they have it) give the plain steps' output to the bit, on pictures where channels clip
// in every pattern they meet; grading over the picture before gives the whole grade.
#include "../../kernel/src/yuv_grade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using FramePtr = rdve::FramePtr;

FramePtr planes(int w, int h)
{
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    f->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(f.get(), 0) < 0)
        return nullptr;
    return f;
}

enum class Pattern { Noise, NoisyBars, FlatRuns, Extremes };

// Saturated colours (most of their blocks clip under a strong grade), as a decoder gives
// them: with noise, or in flat runs broken now and then.
void paint(AVFrame& f, Pattern p, std::mt19937& rng)
{
    static const uint8_t bars[8][3] = {{235, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                                       {84, 184, 198}, {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};
    const auto any = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane ? (f.width + 1) / 2 : f.width, ph = plane ? (f.height + 1) / 2 : f.height;
        for (int y = 0; y < ph; ++y) {
            uint8_t* row = f.data[plane] + size_t(y) * size_t(f.linesize[plane]);
            for (int x = 0; x < pw; ++x) {
                const int bar = (plane ? 2 * x : x) * 8 / f.width;
                int v = 0;
                switch (p) {
                case Pattern::Noise: v = any(0, 255); break;
                case Pattern::NoisyBars: v = bars[bar][plane] + any(-3, 3); break;
                case Pattern::FlatRuns: v = bars[(bar + y / 9) % 8][plane] + (any(0, 40) == 0 ? any(-20, 20) : 0); break;
                case Pattern::Extremes: v = any(0, 1) ? 255 : 0; break;
                }
                row[x] = uint8_t(std::clamp(v, 0, 255));
            }
        }
    }
}

bool samePictures(const AVFrame& a, const AVFrame& b)
{
    for (int plane = 0; plane < 3; ++plane) {
        const int pw = plane ? (a.width + 1) / 2 : a.width, ph = plane ? (a.height + 1) / 2 : a.height;
        for (int y = 0; y < ph; ++y)
            if (std::memcmp(a.data[plane] + size_t(y) * size_t(a.linesize[plane]),
                            b.data[plane] + size_t(y) * size_t(b.linesize[plane]), size_t(pw)) != 0)
                return false;
    }
    return true;
}

TEST(KernelYuvGrade, WideStepsGiveThePlainOutput)
{
    const rdve::YuvGrade grades[] = {{30, 20, 10}, {-40, -60, -20}, {60, 0, -30}, {100, 100, 100},
                                     {-100, -100, -100}, {0, 100, 0}, {15, -35, 45}};
    const struct {
        int w, h;
    } sizes[] = {{1920, 6}, {130, 9}, {33, 7}, {30, 5}, {17, 4}, {2, 2}, {1, 1}};
    std::mt19937 rng(7);
    for (const auto& g : grades)
        for (bool widest : {true, false}) {
            const rdve::YuvGradeTables tables(g, widest);
#if defined(__x86_64__)
            // Every grade has its wide form: a processor with AVX2 takes it, and AVX-512
            // where it has that too (unless told not to).
            EXPECT_EQ(tables.wide(), bool(__builtin_cpu_supports("avx2")));
            EXPECT_EQ(tables.widest(), widest && tables.wide() && __builtin_cpu_supports("avx512f") &&
                                           __builtin_cpu_supports("avx512bw"));
#endif
            for (const auto& s : sizes)
                for (Pattern p : {Pattern::Noise, Pattern::NoisyBars, Pattern::FlatRuns, Pattern::Extremes}) {
                    SCOPED_TRACE(testing::Message() << g.contrast << " " << g.saturation << " " << g.bright << ", "
                                                    << s.w << "x" << s.h << ", pattern " << int(p)
                                                    << (widest ? "" : ", AVX2"));
                    const FramePtr in = planes(s.w, s.h), wide = planes(s.w, s.h), plain = planes(s.w, s.h);
                    ASSERT_TRUE(in && wide && plain);
                    paint(*in, p, rng);
                    ASSERT_TRUE(tables.apply(*in, *wide));
                    ASSERT_TRUE(tables.apply(*in, *plain, true));
                    EXPECT_TRUE(samePictures(*wide, *plain));
                }
        }
}

// A picture graded over the one before it (the output holding that one's grade) comes
// out as graded whole, wide steps or plain, wherever it changed: single bytes of any
// plane, a band of rows, nothing, everything; what it left alone is told.
TEST(KernelYuvGrade, GradingOverThePictureBeforeGivesTheWholeGrade)
{
    enum class Change { Bytes, Band, Nothing, Everything };
    const rdve::YuvGrade grades[] = {{30, 20, 10}, {-40, -60, -20}, {100, 100, 100}};
    const struct {
        int w, h;
    } sizes[] = {{1920, 8}, {130, 9}, {33, 7}, {1, 1}};
    std::mt19937 rng(11);
    const auto any = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    for (const auto& g : grades)
        for (bool widest : {true, false}) {
            const rdve::YuvGradeTables tables(g, widest);
            for (const auto& s : sizes)
                for (Pattern p : {Pattern::NoisyBars, Pattern::FlatRuns})
                    for (Change c : {Change::Bytes, Change::Band, Change::Nothing, Change::Everything})
                        for (bool plain : {false, true}) {
                            SCOPED_TRACE(testing::Message()
                                         << g.contrast << " " << g.saturation << " " << g.bright << ", " << s.w << "x"
                                         << s.h << ", pattern " << int(p) << ", change " << int(c)
                                         << (plain ? ", plain" : "") << (widest ? "" : ", AVX2"));
                            const FramePtr before = planes(s.w, s.h), in = planes(s.w, s.h), over = planes(s.w, s.h),
                                           whole = planes(s.w, s.h);
                            ASSERT_TRUE(before && in && over && whole);
                            paint(*before, p, rng);
                            ASSERT_EQ(av_frame_copy(in.get(), before.get()), 0);
                            if (c == Change::Everything)
                                paint(*in, p, rng);
                            for (int plane = 0; plane < 3; ++plane) {
                                const int pw = plane ? (s.w + 1) / 2 : s.w, ph = plane ? (s.h + 1) / 2 : s.h;
                                const auto at = [&](int x, int y) -> uint8_t& {
                                    return in->data[plane][size_t(y) * size_t(in->linesize[plane]) + size_t(x)];
                                };
                                if (c == Change::Bytes)
                                    for (int k = 0; k < 3; ++k)
                                        at(any(pw), any(ph)) ^= uint8_t(1 + any(255));
                                if (c == Change::Band)
                                    for (int x = 0; x < pw; ++x)
                                        at(x, ph / 2) += 40;
                            }
                            ASSERT_TRUE(tables.apply(*before, *over, plain));
                            double kept = -1;
                            ASSERT_TRUE(tables.applyOver(*in, before.get(), *over, plain, &kept));
                            ASSERT_TRUE(tables.apply(*in, *whole, true));
                            EXPECT_TRUE(samePictures(*over, *whole));
                            const bool groups = s.w >= 16 && s.h >= 2; // of 8 × 2 blocks, to leave alone
                            if (groups && c == Change::Nothing) {
                                EXPECT_EQ(kept, 1.0);
                            }
                            if (groups && c == Change::Band) {
                                EXPECT_LT(kept, 1.0);
                            }
                        }
        }
}

} // namespace
