// The grade on 4:2:0 planes and in the effect stage: the wide vector steps give the plain
// steps' output to the bit, and a picture graded on its planes looks as its BGRA picture
// graded by the effect stage, strong colours pushed out of range included. The effect
// stage's colour pass gives a pixel the same bytes wherever it sits in a row.
#include "../../kernel/src/effects.h"
#include "../../kernel/src/yuv_grade.h"

#include <gtest/gtest.h>

#include <cmath>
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

uint8_t& at(AVFrame& f, int plane, int x, int y)
{
    return f.data[plane][size_t(y) * size_t(f.linesize[plane]) + size_t(x)];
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

// BT.601 limited range, as a player shows it: R, G, B held to 0 ... 255.
void toRgb(int y, int u, int v, double rgb[3])
{
    const double l = 1.164383 * (y - 16), du = u - 128, dv = v - 128;
    rgb[0] = std::clamp(l + 1.596027 * dv, 0.0, 255.0);
    rgb[1] = std::clamp(l - 0.391762 * du - 0.812968 * dv, 0.0, 255.0);
    rgb[2] = std::clamp(l + 2.017232 * du, 0.0, 255.0);
}

// The effect stage's settings of a colour look.
rdve::Effects colourLook(int contrast, int saturation, int bright, int whiteBalance = 0, int vignette = 0)
{
    rdve::Effects fx;
    fx.contrast = contrast;
    fx.saturation = saturation;
    fx.bright = bright;
    fx.whiteBalance = whiteBalance;
    fx.vignette = vignette;
    fx.version = 1;
    return fx;
}

const rdve::YuvGrade kGrades[] = {{30, 20, 10},  {-40, -60, -20}, {60, 0, -30}, {100, 100, 100},
                                  {-100, -100, -100}, {0, 100, 0},  {15, -35, 45}};

TEST(KernelYuvGrade, WideStepsGiveThePlainOutput)
{
    const struct {
        int w, h;
    } sizes[] = {{1920, 6}, {130, 9}, {33, 7}, {17, 4}, {1, 1}};
    std::mt19937 rng(7);
    for (const auto& g : kGrades) {
        const rdve::YuvGradeTables tables(g);
#if defined(__x86_64__)
        // Every grade has its wide form: a processor with AVX2 takes it.
        EXPECT_EQ(tables.wide(), bool(__builtin_cpu_supports("avx2")));
#endif
        for (const auto& s : sizes) {
            SCOPED_TRACE(testing::Message() << g.contrast << " " << g.saturation << " " << g.bright << ", " << s.w
                                            << "x" << s.h);
            const FramePtr in = planes(s.w, s.h), wide = planes(s.w, s.h), plain = planes(s.w, s.h);
            ASSERT_TRUE(in && wide && plain);
            for (int plane = 0; plane < 3; ++plane)
                for (int y = 0; y < (plane ? (s.h + 1) / 2 : s.h); ++y)
                    for (int x = 0; x < (plane ? (s.w + 1) / 2 : s.w); ++x)
                        at(*in, plane, x, y) = uint8_t(std::uniform_int_distribution<int>(0, 255)(rng));
            ASSERT_TRUE(tables.apply(*in, *wide));
            ASSERT_TRUE(tables.apply(*in, *plain, true));
            EXPECT_TRUE(samePictures(*wide, *plain));
        }
    }
    // Full-range pictures and other formats are not graded here.
    const rdve::YuvGradeTables tables(kGrades[0]);
    FramePtr full = planes(4, 4), out = planes(4, 4);
    full->color_range = AVCOL_RANGE_JPEG;
    EXPECT_FALSE(tables.apply(*full, *out));
}

// Every 2 × 2 block one colour: grey levels, saturated primaries and their mixes, colours
// near white and black, and random ones, each made in range (from R, G, B). Graded on
// the planes and shown, and shown then graded by the effect stage: the same picture, to
// the rounding of 8-bit values (the larger the gain, the more a level of the input moves
// the output).
TEST(KernelYuvGrade, PlanesGradedLookAsTheEffectStageGradesThePicture)
{
    std::vector<std::array<int, 3>> colours;
    for (int v : {0, 16, 64, 128, 200, 240, 255})
        colours.push_back({v, v, v});
    for (int r : {0, 128, 255})
        for (int g : {0, 128, 255})
            for (int b : {0, 128, 255})
                colours.push_back({r, g, b});
    colours.insert(colours.end(), {{250, 240, 20}, {10, 30, 200}, {255, 200, 230}, {20, 5, 10}, {250, 250, 245}});
    std::mt19937 rng(3);
    for (int i = 0; i < 200; ++i)
        colours.push_back({int(rng() % 256), int(rng() % 256), int(rng() % 256)});
    const int blocks = int(colours.size()), w = 2 * blocks, h = 2;
    const FramePtr in = planes(w, h), graded = planes(w, h);
    ASSERT_TRUE(in && graded);
    rdve::Image bgra;
    bgra.resize(w, h);
    for (int i = 0; i < blocks; ++i) {
        const double r = colours[size_t(i)][0], g = colours[size_t(i)][1], b = colours[size_t(i)][2];
        const double l = 0.299 * r + 0.587 * g + 0.114 * b;
        const int y = int(std::lround(16 + l * 219 / 255));
        const int u = int(std::lround(128 + (b - l) * 224 / 255 / 1.772));
        const int v = int(std::lround(128 + (r - l) * 224 / 255 / 1.402));
        at(*in, 1, i, 0) = uint8_t(u);
        at(*in, 2, i, 0) = uint8_t(v);
        double shown[3];
        toRgb(y, u, v, shown);
        for (int row = 0; row < 2; ++row)
            for (int x = 2 * i; x < 2 * i + 2; ++x) {
                at(*in, 0, x, row) = uint8_t(y);
                uint8_t* p = bgra.row(row) + size_t(x) * 4;
                p[0] = uint8_t(std::lround(shown[2]));
                p[1] = uint8_t(std::lround(shown[1]));
                p[2] = uint8_t(std::lround(shown[0]));
                p[3] = 255;
            }
    }
    for (const auto& g : kGrades) {
        SCOPED_TRACE(testing::Message() << g.contrast << " " << g.saturation << " " << g.bright);
        const rdve::YuvGradeTables tables(g);
        ASSERT_TRUE(tables.apply(*in, *graded));
        const rdve::Effects fx = colourLook(g.contrast, g.saturation, g.bright);
        rdve::Image staged;
        rdve::EffectTables t;
        rdve::applyEffects(fx, bgra, rdve::PlacedArea{0, 0, 0, 0, double(w), double(h)}, staged, t, 1);
        const rdve::GradeTerms terms = rdve::GradeTerms::of(g);
        // Two levels of rounding (the picture shown in 8 bits, the planes' result), and a
        // level of the shown input moves the output by up to k · s.
        const double tolerance = 2 + terms.k * std::max(1.0, terms.s);
        for (int i = 0; i < blocks; ++i) {
            double want[3];
            toRgb(at(*graded, 0, 2 * i, 0), at(*graded, 1, i, 0), at(*graded, 2, i, 0), want);
            const uint8_t* p = staged.row(0) + size_t(2 * i) * 4;
            const auto& colour = colours[size_t(i)];
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(want[c] - p[2 - c]), tolerance)
                    << "colour " << colour[0] << " " << colour[1] << " " << colour[2] << ", channel " << c;
        }
    }
}

// The colour pass takes eight (or four) pixels at a time, then one at a row's end: a pixel
// comes out the same whichever it fell to, as it does drawn alone at its place.
TEST(KernelYuvGrade, TheColourPassGivesEachPixelWhatItGivesItAlone)
{
    const struct {
        const char* name;
        int contrast, saturation, bright, whiteBalance, vignette;
    } looks[] = {{"grade", 30, 20, 10, 0, 0},
                 {"strong grade", 100, 100, -40, 0, 0},
                 {"white balance", 0, 0, 0, 45, 0},
                 {"vignette", 0, 0, 0, 0, 70},
                 {"all three", -35, 60, 25, -60, 100}};
    const int w = 37, h = 3;
    const rdve::PlacedArea area{5, 7, 0, 0, 60, 20};
    std::mt19937 rng(11);
    rdve::Image in;
    in.resize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            in.row(y)[x] = uint8_t(rng() % 256);
    for (const auto& look : looks) {
        SCOPED_TRACE(look.name);
        const rdve::Effects fx =
            colourLook(look.contrast, look.saturation, look.bright, look.whiteBalance, look.vignette);
        rdve::Image out;
        rdve::EffectTables t;
        rdve::applyEffects(fx, in, area, out, t, 1);
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                rdve::Image one, oneOut;
                one.resize(1, 1);
                std::memcpy(one.row(0), in.row(y) + size_t(x) * 4, 4);
                rdve::EffectTables oneT;
                rdve::PlacedArea at = area;
                at.x += x;
                at.y += y;
                rdve::applyEffects(fx, one, at, oneOut, oneT, 1);
                differ += std::memcmp(oneOut.row(0), out.row(y) + size_t(x) * 4, 4) != 0;
            }
        EXPECT_EQ(differ, 0);
        // And the pass does something.
        EXPECT_NE(std::memcmp(out.row(1), in.row(1), size_t(w) * 4), 0);
    }
}

} // namespace
