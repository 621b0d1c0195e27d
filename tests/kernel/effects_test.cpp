// The clip effect stage: colour, sharpening, vignette, chroma key, masks, blend modes
// and opacity, rendered through the one render path.
#include "ExportProbe.h"
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

using rdve::testing::renderFrame;

namespace {

// Builds small synthetic pictures and clips, renders them through the engine into BGRA frames, and
// checks pixels, channel means, contrast or PSNR against values worked out in the test. The
// fixture owns one composition per test: clip() adds a scene with one media to it, setters change
// that media, and render() draws the composition at a given time into a Frame, whose helpers do
// the measuring. Two tests also export to a file and compare decoded frames with rendered ones.
// The last test works without the fixture and runs setters against a playing and an encoding
// composition at once.
constexpr int W = 640, H = 360;
// One second in the engine's time unit, microseconds: a frame at 25 fps lasts 40000 of them.
constexpr int64_t S = 1000000;

// Channels on the 0..255 scale, held as doubles so that differences can go negative and weighted
// sums keep their fractions.
struct Rgb {
    double r, g, b;
};

// One rendered picture of W x H pixels, four bytes each, rows packed without padding. The buffer
// has its full size from construction, because the renderer writes straight into px.data(). The
// accessors do no bounds check, so x must stay below 640 and y below 360.
struct Frame {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(W) * H * 4);
    const uint8_t* p(int x, int y) const { return &px[(size_t(y) * W + x) * 4]; }
    // The bytes lie in memory as blue, green, red, so red is read from offset 2 and blue from
    // offset 0. meanChannel() takes the same raw offsets: its channel 2 is red and its channel 0
    // is blue.
    Rgb at(int x, int y) const { return {double(p(x, y)[2]), double(p(x, y)[1]), double(p(x, y)[0])}; }
    double luma(int x, int y) const
    {
        const Rgb c = at(x, y);
        // The Rec. 601 luma weights; they add up to 1, so a grey pixel's luma is its grey level.
        return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    }
    // Mean and spread of the luma over [x0,x1) x [y0,y1).
    std::pair<double, double> lumaStats(int x0, int y0, int x1, int y1) const
    {
        double s = 0, s2 = 0, n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const double l = luma(x, y);
                s += l;
                s2 += l * l;
                ++n;
            }
        // The spread is the standard deviation, from the mean of squares less the square of the
        // mean. On a flat area rounding can push that difference just below zero, and the clamp
        // keeps the square root from giving NaN. An empty rectangle would divide by zero.
        return {s / n, std::sqrt(std::max(0.0, s2 / n - (s / n) * (s / n)))};
    }
    double meanChannel(int c, int x0, int y0, int x1, int y1) const
    {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                s += p(x, y)[c];
        return s / double((x1 - x0) * (y1 - y0));
    }
    // Mean absolute difference of horizontal neighbours: the high frequencies.
    double detail(int x0, int y0, int x1, int y1) const
    {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x + 1 < x1; ++x)
                s += std::abs(luma(x + 1, y) - luma(x, y));
        // A row of n pixels has n - 1 neighbour pairs, hence the extra - 1. The rectangle must be
        // at least two pixels wide.
        return s / double((x1 - x0 - 1) * (y1 - y0));
    }
};

::testing::AssertionResult near(const Rgb& got, const Rgb& want, double tol)
{
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    // The result carries both colours, so a failing EXPECT_TRUE prints what was drawn and what was
    // wanted.
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

// Peak signal-to-noise ratio in dB over the three colour bytes; the fourth byte of each pixel is
// left out. Both buffers must have the same size, since only a's size bounds the loop.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double se = 0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n)
            se += double(a[i + c] - b[i + c]) * (a[i + c] - b[i + c]);
    // Identical pictures have no error and would divide by zero, so they answer 99, above the
    // thresholds used here. A result of 35 dB means a mean squared error of about 20.6, or roughly
    // 4.5 levels per channel.
    return se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

// 640x360 test card: left half smooth colour ramps (60..188 in every channel), right
// half a 2-pixel grey checker (70 / 170): mid-range everywhere, so shifts do not clip.
std::string card()
{
    // The cell is picked by the parity of the two halved coordinates: (320, 0) gives 160 + 0,
    // even, so 70, and (322, 0) gives 161, odd, so 170. The commas need the quotes that the filter
    // string below puts around each expression.
    const QString chk = QStringLiteral("if(mod(floor(X/2)+floor(Y/2),2),170,70)");
    // In the left half red rises with X (60 to about 188), green with Y (60 to about 186) and blue
    // stays at 120, so the colour differs from place to place and saturation and white balance
    // have something to act on.
    const QString vf = QStringLiteral("format=rgb24,geq=r='if(lt(X,320),60+X*0.4,%1)':g='if(lt(X,320),60+Y*0.35,%1)'"
                                      ":b='if(lt(X,320),120,%1)'")
                           .arg(chk);
    return kmedia::make(QStringLiteral("card.png"), {"-f", "lavfi", "-i", "color=c=black:s=640x360", "-vf", vf,
                                                     "-frames:v", "1", "-pix_fmt", "rgb24"});
}

// A round mask: alpha (transparent outside the disc), or an opaque white disc on black.
std::string circleMask(bool alpha)
{
    // The centre 99.5 is the middle of a 200-pixel side counted from 0, so the disc just reaches
    // all four borders: pixel (0, 99) is about 99.5 away and inside, while corner (0, 0) is about
    // 140.7 away and outside.
    const QString disc = QStringLiteral("if(lt(hypot(X-99.5,Y-99.5),100),255,0)");
    // The alpha variant is white everywhere, so its colour says nothing about the shape and only
    // the alpha channel does. The other variant has no alpha channel and carries the shape in its
    // brightness.
    const QString vf = alpha ? QStringLiteral("format=rgba,geq=r=255:g=255:b=255:a='%1'").arg(disc)
                             : QStringLiteral("format=rgb24,geq=r='%1':g='%1':b='%1'").arg(disc);
    // Each variant has its own file name, so one is not taken for the other when a test uses both.
    return kmedia::make(alpha ? QStringLiteral("disc_alpha.png") : QStringLiteral("disc_luma.png"),
                        {"-f", "lavfi", "-i", "color=c=black:s=200x200", "-vf", vf, "-frames:v", "1", "-pix_fmt",
                         alpha ? "rgba" : "rgb24"});
}

// A lime card with a red and a white block on it (the subject of a green screen).
std::string greenScreen()
{
    // The red block covers x 200..319 and the white one x 320..439, both y 100..259; the rest
    // stays pure green (0, 255, 0).
    return kmedia::make(QStringLiteral("greenscreen.png"),
                        {"-f", "lavfi", "-i", "color=c=lime:s=640x360", "-vf",
                         "drawbox=x=200:y=100:w=120:h=160:c=red:t=fill,drawbox=x=320:y=100:w=120:h=160:c=white:t=fill",
                         "-frames:v", "1", "-pix_fmt", "rgb24"});
}

// Fixture with a fresh composition for each test. A test may destroy c and put a new one in its
// place; TearDown() then destroys whichever is current, so c must hold a live composition when the
// test ends.
class Effects : public ::testing::Test {
protected:
    void SetUp() override { c = rdVEVirtualVideoCreate(); }
    void TearDown() override { EXPECT_GT(rdVEVirtualVideoDestory(c), 0); }

    // Adds a scene from 0 to end holding one media, as a base scene or as a picture-in-picture,
    // and returns the media for later setters. The default length of 5 s covers the times the
    // tests render. The checks are EXPECT and not ASSERT because a fatal assertion can only stand
    // in a function returning void.
    VE_MEDIA clip(const std::string& path, bool pip = false, SLIDE_RECT rect = {0, 0, 1, 1}, int64_t end = 5 * S)
    {
        VE_SCENE s = pip ? rdVECreatePIPScene(0, end) : rdVECreateScene(0, end);
        VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
        EXPECT_NE(m, nullptr) << path;
        rdVESetMediaShowRect(m, rect);
        EXPECT_GE(rdVEAddScene(c, s), 0);
        return m;
    }
    Frame render(int64_t t = S)
    {
        Frame f;
        EXPECT_EQ(renderFrame(c, t, W, H, f.px.data()), 1);
        return f;
    }

    VE_COMPOSITION c = nullptr;
};

} // namespace

// Each setting changes the picture, and sending its neutral value gives back exactly
// the picture of a media never touched.
TEST_F(Effects, EverySettingBackToNeutralIsBitIdentical)
{
    const std::string mask = circleMask(true);
    // A flat base under the inset clip gives opacity, mask, blend mode and key something different
    // to let through; without it their effect could be hard to tell from black.
    clip(kmedia::picture("0x4080c0", 640, 360));
    VE_MEDIA m = clip(card(), true, {0.1f, 0.1f, 0.9f, 0.9f});
    const Frame untouched = render();
    struct Case {
        const char* name;
        std::function<int()> set, reset;
    };
    // The cases share one media and run in order, each relying on the one before having restored
    // the neutral state. The key colour (128, 100, 140) lies close to colours in the card's ramps,
    // so that case does remove pixels. Its reset changes only the enabling argument.
    const Case cases[] = {
        {"contrast", [&] { return rdVESetMediaContrast(m, 40); }, [&] { return rdVESetMediaContrast(m, 0); }},
        {"saturation", [&] { return rdVESetMediaSaturation(m, -60); }, [&] { return rdVESetMediaSaturation(m, 0); }},
        {"brightness", [&] { return rdVESetMediaBright(m, 30); }, [&] { return rdVESetMediaBright(m, 0); }},
        {"white balance", [&] { return rdVESetMediaWhiteBalance(m, 50); },
         [&] { return rdVESetMediaWhiteBalance(m, 0); }},
        {"sharpen", [&] { return rdVESetMediaSharp(m, 60); }, [&] { return rdVESetMediaSharp(m, 0); }},
        {"soften", [&] { return rdVESetMediaSharp(m, -60); }, [&] { return rdVESetMediaSharp(m, 0); }},
        {"vignette", [&] { return rdVESetMediaVignette(m, 80); }, [&] { return rdVESetMediaVignette(m, 0); }},
        {"blend", [&] { return rdVESetMediaBlendMode(m, 1); }, [&] { return rdVESetMediaBlendMode(m, 0); }},
        {"mask", [&] { return rdVESetMediaMaskImg(m, mask.c_str()); },
         [&] { return rdVESetMediaMaskImg(m, nullptr); }},
        {"chroma key", [&] { return rdVESetMediaChromaKey(m, 1, 128, 100, 140, 60, 25, 50); },
         [&] { return rdVESetMediaChromaKey(m, 0, 128, 100, 140, 60, 25, 50); }},
        {"opacity", [&] { return rdVESetMediaTransparency(m, 0.5); },
         [&] { return rdVESetMediaTransparency(m, 1.0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.set(), 1);
        // Whole buffers are compared, the fourth byte included, with no tolerance.
        EXPECT_NE(render().px, untouched.px);
        ASSERT_EQ(k.reset(), 1);
        EXPECT_EQ(render().px, untouched.px);
    }
}

// Which way each colour setting moves the picture of the test card.
TEST_F(Effects, ColourSettingsMoveThePictureTheirWay)
{
    VE_MEDIA m = clip(card());
    const Frame ref = render();
    // The reference figures cover only the ramps in the left half, away from the checker.
    const auto [refMean, refSpread] = ref.lumaStats(0, 0, 320, 360);
    struct Case {
        const char* name;
        std::function<int(int)> set;
        int value;
        std::function<void(const Frame&)> check;
    };
    // The spread scales with the contrast gain whatever level the gain pivots on, as long as
    // values do not clip, so +50 is expected to give 1.5 times the reference and -50 half of it.
    // Brightness is measured as a shift of the mean: 50 moves it by 64 levels. The brightest ramp
    // value, 188 + 64 = 252, still fits, and the few darkest ones, 60 - 64, fall just under 0,
    // well within the tolerance of 3.
    const Case cases[] = {
        {"contrast +50", [&](int v) { return rdVESetMediaContrast(m, v); }, 50,
         [&](const Frame& f) { EXPECT_NEAR(f.lumaStats(0, 0, 320, 360).second, refSpread * 1.5, refSpread * 0.1); }},
        {"contrast -50", [&](int v) { return rdVESetMediaContrast(m, v); }, -50,
         [&](const Frame& f) { EXPECT_NEAR(f.lumaStats(0, 0, 320, 360).second, refSpread * 0.5, refSpread * 0.1); }},
        {"saturation -100", [&](int v) { return rdVESetMediaSaturation(m, v); }, -100,
         [&](const Frame& f) {
             int worst = 0;
             // Without saturation the three channels must agree; one level of difference between
             // neighbouring channels is allowed for rounding.
             for (size_t i = 0; i < f.px.size(); i += 4)
                 worst = std::max({worst, std::abs(f.px[i] - f.px[i + 1]), std::abs(f.px[i + 1] - f.px[i + 2])});
             EXPECT_LE(worst, 1);
         }},
        {"saturation +50", [&](int v) { return rdVESetMediaSaturation(m, v); }, 50,
         [&](const Frame& f) {
             // (10, 350): red 64, green 182: the gap widens by half.
             EXPECT_NEAR(f.at(10, 350).g - f.at(10, 350).r, 1.5 * (ref.at(10, 350).g - ref.at(10, 350).r), 3);
         }},
        {"brightness +50", [&](int v) { return rdVESetMediaBright(m, v); }, 50,
         [&](const Frame& f) { EXPECT_NEAR(f.lumaStats(0, 0, W, H).first - ref.lumaStats(0, 0, W, H).first, 64, 3); }},
        {"brightness -50", [&](int v) { return rdVESetMediaBright(m, v); }, -50,
         [&](const Frame& f) { EXPECT_NEAR(f.lumaStats(0, 0, W, H).first - ref.lumaStats(0, 0, W, H).first, -64, 3); }},
        {"white balance +50", [&](int v) { return rdVESetMediaWhiteBalance(m, v); }, 50,
         [&](const Frame& f) {
             // Warmth is measured as the ratio of mean red to mean blue, which must grow by over a
             // tenth, while the next check keeps the overall brightness within 8 levels.
             EXPECT_GT(f.meanChannel(2, 0, 0, 320, H) / f.meanChannel(0, 0, 0, 320, H),
                       1.1 * ref.meanChannel(2, 0, 0, 320, H) / ref.meanChannel(0, 0, 0, 320, H));
             EXPECT_NEAR(f.lumaStats(0, 0, 320, H).first, refMean, 8);
         }},
        {"white balance -50", [&](int v) { return rdVESetMediaWhiteBalance(m, v); }, -50,
         [&](const Frame& f) {
             EXPECT_LT(f.meanChannel(2, 0, 0, 320, H) / f.meanChannel(0, 0, 0, 320, H),
                       0.95 * ref.meanChannel(2, 0, 0, 320, H) / ref.meanChannel(0, 0, 0, 320, H));
         }},
        {"sharpen +50", [&](int v) { return rdVESetMediaSharp(m, v); }, 50,
         [&](const Frame& f) {
             // The area lies inside the checker, 10 pixels clear of the ramps and the frame edges.
             // There every second neighbour pair differs by 100, so the reference detail is about
             // 50 and sharpening must bring it above about 65.
             EXPECT_GT(f.detail(330, 10, 630, 350), 1.3 * ref.detail(330, 10, 630, 350));
             EXPECT_NEAR(f.lumaStats(10, 10, 310, 350).first, refMean, 2); // smooth ramps stay
         }},
        {"sharpen -50", [&](int v) { return rdVESetMediaSharp(m, v); }, -50,
         [&](const Frame& f) { EXPECT_LT(f.detail(330, 10, 630, 350), 0.5 * ref.detail(330, 10, 630, 350)); }},
        {"vignette 100", [&](int v) { return rdVESetMediaVignette(m, v); }, 100,
         [&](const Frame& f) {
             for (auto [x, y] : {std::pair{4, 4}, {635, 4}, {4, 355}, {635, 355}})
                 EXPECT_LT(f.luma(x, y), 0.4 * ref.luma(x, y)) << x << "," << y;
             for (auto [x, y] : {std::pair{320, 180}, {300, 170}, {340, 190}})
                 EXPECT_TRUE(near(f.at(x, y), ref.at(x, y), 2)) << x << "," << y;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(k.set(k.value), 1);
        k.check(render());
        // Zero is neutral for each setter in the table, so the next case starts from the plain
        // picture; the final comparison after the loop catches anything left behind.
        ASSERT_EQ(k.set(0), 1);
    }
    EXPECT_EQ(render().px, ref.px);
}

// Blend modes: a picture-in-picture of one colour over a base of another; each mode's
// colour by its formula, mixed by the opacity.
TEST_F(Effects, BlendModesFollowTheirFormulas)
{
    // In these formulas s is the upper layer and d the layer below, both scaled to 0..1.
    const auto soft = [](double s, double d) {
        if (s <= 0.5)
            return d - (1 - 2 * s) * d * (1 - d);
        // The two curves meet at d = 0.25, where both give 0.5. The green of the second colour
        // pair takes the cubic: s = 230/255 and d = 20/255 give g of about 0.248 and a result near
        // 55 of 255. The red of the first pair, d = 64/255, lies just above the limit and takes
        // the root.
        const double g = d <= 0.25 ? ((16 * d - 12) * d + 4) * d : std::sqrt(d);
        return d + (2 * s - 1) * (g - d);
    };
    const auto hard = [](double s, double d) { return s <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d); };
    // The index is the mode number passed to the setter, so the order of the entries matters.
    // Overlay (3) is hard light (8) with the layers swapped. Dodge (6) and burn (7) settle their
    // end values first, which keeps their divisions away from zero.
    const std::function<double(double, double)> formula[13] = {
        [](double s, double) { return s; },
        [](double s, double d) { return s * d; },
        [](double s, double d) { return s + d - s * d; },
        [&](double s, double d) { return hard(d, s); },
        [](double s, double d) { return std::min(s, d); },
        [](double s, double d) { return std::max(s, d); },
        [](double s, double d) { return d == 0 ? 0 : s >= 1 ? 1 : std::min(1.0, d / (1 - s)); },
        [](double s, double d) { return d >= 1 ? 1 : s == 0 ? 0 : 1 - std::min(1.0, (1 - d) / s); },
        [&](double s, double d) { return hard(s, d); },
        [&](double s, double d) { return soft(s, d); },
        [](double s, double d) { return std::abs(s - d); },
        [](double s, double d) { return s + d - 2 * s * d; },
        [](double s, double d) { return std::min(1.0, s + d); },
    };
    // The pictures' colours as decoded are the formulas' inputs.
    const std::pair<const char*, const char*> pairs[] = {{"0xc86432", "0x4080c0"}, {"0x1ee680", "0xdc1464"}};
    for (auto [topColour, baseColour] : pairs) {
        // Each colour pair gets a new composition; otherwise the layers of the first pair would
        // still be in the picture.
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        clip(kmedia::picture(baseColour, 320, 180));
        VE_MEDIA top = clip(kmedia::picture(topColour, 320, 180), true, {0.25f, 0.25f, 0.75f, 0.75f});
        const Frame plain = render();
        // With the default mode and full opacity the inset shows its own colour at the frame's
        // centre. It covers x 160..480 and y 90..270, so (100, 50) shows the base alone.
        const Rgb sc = plain.at(320, 180), dc = plain.at(100, 50);
        const auto expect = [&](int mode, double opacity) {
            Rgb want;
            double* w[3] = {&want.r, &want.g, &want.b};
            const double s[3] = {sc.r, sc.g, sc.b}, d[3] = {dc.r, dc.g, dc.b};
            for (int i = 0; i < 3; ++i) {
                // Blend first, then move from the base towards the result by the opacity. For red
                // 200 over 64, multiply gives about 50.2, and at half opacity 64 + 0.5 * (50.2 -
                // 64), about 57.1.
                const double b = formula[mode](s[i] / 255, d[i] / 255) * 255;
                *w[i] = d[i] + opacity * (b - d[i]);
            }
            return want;
        };
        for (int mode = 0; mode < 13; ++mode) {
            SCOPED_TRACE(testing::Message() << topColour << " over " << baseColour << ", mode " << mode);
            ASSERT_EQ(rdVESetMediaBlendMode(top, mode), 1);
            const Frame f = render();
            EXPECT_TRUE(near(f.at(320, 180), expect(mode, 1.0), 2));
            EXPECT_TRUE(near(f.at(100, 50), dc, 0)); // outside the picture-in-picture
        }
        // The half opacity stays set for the rest of this pair, which is why the unlisted codes
        // below are compared with mode 0 at 0.5.
        ASSERT_EQ(rdVESetMediaTransparency(top, 0.5), 1);
        for (int mode : {0, 1, 10}) {
            ASSERT_EQ(rdVESetMediaBlendMode(top, mode), 1);
            EXPECT_TRUE(near(render().at(320, 180), expect(mode, 0.5), 2)) << "half opacity, mode " << mode;
        }
        // Codes outside the list blend normally.
        for (int mode : {13, -1, 1000}) {
            ASSERT_EQ(rdVESetMediaBlendMode(top, mode), 1);
            EXPECT_TRUE(near(render().at(320, 180), expect(0, 0.5), 2)) << mode;
        }
    }
}

// A round mask over a picture-in-picture: the layer below shows in its corners, the
// clip in the middle; the mask covers the whole placed picture even where part of it
// is off the frame.
TEST_F(Effects, MaskShapesThePlacedPicture)
{
    const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255};
    clip(kmedia::picture("blue", 320, 180));
    VE_MEDIA top = clip(kmedia::picture("red", 320, 180), true);
    struct Case {
        SLIDE_RECT rect;
        std::vector<std::pair<int, int>> red, blue; // frame pixels
    };
    // In the second case (630, 250) tells a mask laid over the whole placed picture from one
    // squeezed into its visible part. With centre 640 and radius 160 the point is inside; with
    // centre 560 and radius 80 it would be at (70/80, 70/90) of the radii, outside, and show blue.
    // In the first case (170, 100) is at (150/160, 80/90), outside the disc.
    const Case cases[] = {
        // Centred: disc of radii 160 x 90 about (320, 180).
        {{0.25f, 0.25f, 0.75f, 0.75f}, {{320, 180}, {200, 180}, {320, 110}}, {{170, 100}, {470, 100}, {170, 260}, {470, 260}}},
        // Half outside on the right: the disc's centre is on the frame's edge (640, 180).
        {{0.75f, 0.25f, 1.25f, 0.75f}, {{630, 180}, {500, 180}, {630, 250}}, {{490, 100}, {490, 260}, {300, 180}}},
    };
    // Both kinds of mask must give the same shape, so they share the cases.
    for (bool alpha : {true, false}) {
        const std::string mask = circleMask(alpha);
        ASSERT_FALSE(mask.empty());
        ASSERT_EQ(rdVESetMediaMaskImg(top, mask.c_str()), 1);
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << (alpha ? "alpha" : "luma") << " mask, rect left " << k.rect.left);
            ASSERT_EQ(rdVESetMediaShowRect(top, k.rect), 1);
            const Frame f = render();
            for (auto [x, y] : k.red)
                EXPECT_TRUE(near(f.at(x, y), kRed, 8)) << x << "," << y;
            for (auto [x, y] : k.blue)
                EXPECT_TRUE(near(f.at(x, y), kBlue, 8)) << x << "," << y;
        }
    }
    // A file that cannot be read as a picture answers failure and leaves the clip unmasked.
    const std::string text = kmedia::dir().toStdString() + "/not-a-picture.png";
    FILE* fp = std::fopen(text.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fputs("no picture here", fp);
    std::fclose(fp);
    ASSERT_EQ(rdVESetMediaShowRect(top, SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}), 1);
    // One path does not exist and the other is a file without a picture in it. A good mask is set
    // before each attempt, so red at (170, 100), a corner the disc would hide, proves that the
    // failed call also dropped the earlier mask.
    for (const std::string& bad : {std::string("/nonexistent/mask.png"), text}) {
        ASSERT_EQ(rdVESetMediaMaskImg(top, circleMask(true).c_str()), 1);
        EXPECT_LT(rdVESetMediaMaskImg(top, bad.c_str()), 0) << bad;
        EXPECT_TRUE(near(render().at(170, 100), kRed, 8)) << bad;
    }
    EXPECT_LT(rdVESetMediaMaskImg(nullptr, circleMask(true).c_str()), 0);
}

// A green-screen card keyed on green: the layer below shows where the green was, the
// subject stays; spill is taken out of what is left near the key colour.
TEST_F(Effects, ChromaKeyMakesTheKeyColourTransparent)
{
    const Rgb kBlue{0, 0, 255}, kRed{255, 0, 0}, kWhite{255, 255, 255};
    clip(kmedia::picture("blue", 320, 180));
    VE_MEDIA card = clip(greenScreen(), true);
    // The three numbers after the enabling 1 are the key's red, green and blue. The white block
    // has full green as well, so its survival shows that keying does not go by the amount of green
    // alone.
    ASSERT_EQ(rdVESetMediaChromaKey(card, 1, 0, 255, 0, 50, 25, 50), 1);
    Frame f = render();
    for (auto [x, y] : {std::pair{20, 20}, {620, 340}, {100, 180}, {500, 300}})
        EXPECT_TRUE(near(f.at(x, y), kBlue, 2)) << x << "," << y;
    EXPECT_TRUE(near(f.at(260, 180), kRed, 2));
    EXPECT_TRUE(near(f.at(380, 180), kWhite, 2));
    // A key colour far from every pixel keys nothing.
    ASSERT_EQ(rdVESetMediaChromaKey(card, 1, 0, 0, 255, 50, 25, 50), 1);
    f = render();
    EXPECT_TRUE(near(f.at(20, 20), Rgb{0, 255, 0}, 2));
    EXPECT_TRUE(near(f.at(260, 180), kRed, 2));
    // alphaLower 0 and no edge: nothing but the exact key colour goes.
    ASSERT_EQ(rdVESetMediaChromaKey(card, 1, 0, 255, 0, 0, 25, 0), 1);
    f = render();
    EXPECT_TRUE(near(f.at(20, 20), kBlue, 2));
    EXPECT_TRUE(near(f.at(260, 180), kRed, 2));
}

// The stage runs once per frame, placement and settings: a repeated render reuses it,
// a setter in between runs it again, and an untouched media never runs it.
TEST_F(Effects, RepeatedRendersRunTheStageOnce)
{
    VE_MEDIA plain = clip(kmedia::grid());
    VE_MEDIA m = clip(kmedia::seconds(), true, {0.5f, 0.5f, 1, 1});
    ASSERT_EQ(rdVESetMediaContrast(m, 30), 1);
    // The count is taken before the first render, and the later checks are relative to it.
    const int64_t before = rdve::testing::effectRuns(m);
    const Frame a = render(S);
    EXPECT_EQ(rdve::testing::effectRuns(m), before + 1);
    EXPECT_EQ(render(S).px, a.px);
    EXPECT_EQ(rdve::testing::effectRuns(m), before + 1);
    ASSERT_EQ(rdVESetMediaVignette(m, 50), 1);
    // The render inside this comparison is the one that runs the stage again, so the count has to
    // be read after it.
    EXPECT_NE(render(S).px, a.px);
    EXPECT_EQ(rdve::testing::effectRuns(m), before + 2);
    render(2 * S); // another frame of the clip
    EXPECT_EQ(rdve::testing::effectRuns(m), before + 3);
    EXPECT_EQ(rdve::testing::effectRuns(plain), 0);
    EXPECT_LT(rdve::testing::effectRuns(nullptr), 0);
}

// The export draws what the preview draws: effects on every layer of a moving picture.
TEST_F(Effects, ExportedFramesMatchTheRenderedOnes)
{
    const std::string video = rwtest::makeTestVideo(2, 640, 360, 25, false).toStdString();
    const std::string out = rwtest::makeTempDir(QStringLiteral("effects")).toStdString() + "/fx.mp4";
    ASSERT_EQ(rdVESetFrameSize(c, W, H), 1);
    VE_MEDIA base = clip(video, false, {0, 0, 1, 1}, 2 * S);
    rdVESetMediaContrast(base, 30);
    rdVESetMediaSaturation(base, -40);
    rdVESetMediaVignette(base, 60);
    rdVESetMediaSharp(base, 30);
    VE_MEDIA pip = clip(card(), true, {0.45f, 0.1f, 0.95f, 0.6f}, 2 * S);
    rdVESetMediaWhiteBalance(pip, 40);
    rdVESetMediaBlendMode(pip, 9);
    ASSERT_EQ(rdVESetMediaMaskImg(pip, circleMask(true).c_str()), 1);
    rdVESetOutPath(c, out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, 25);
    rdVESetVideoBitrate(c, 8000);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
    ASSERT_NE(snap, nullptr);
    // The times are frames 0, 18 and 38 of the two-second export, at 40000 microseconds per frame.
    for (int64_t t : {0ll, 720000ll, 1520000ll}) { // frame times at 25 fps
        Frame exported;
        // Asking half a frame past the start, 20000 of 40000 microseconds, keeps small rounding in
        // the file's timestamps from selecting the frame before. The encoder is lossy, hence a
        // PSNR limit and not equality.
        ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, t + 20000, W, H, exported.px.data()), 0);
        EXPECT_GE(psnr(exported.px, render(t).px), 35.0) << t;
    }
    rdVEMediaSnapshotClose(snap);
}

// A clip that fills the picture at the output size with only contrast, saturation and
// brightness set is graded on its decoded planes, not through the effect stage, and
// looks as the preview draws it: the grade is the same affine map on both sides.
TEST_F(Effects, AGradeAloneIsAppliedToTheDecodedPlanesAndLooksAsRendered)
{
    const std::string video = rwtest::makeTestVideo(1, W, H, 25, false).toStdString();
    // The sets mix raised and lowered values, and the last one leaves saturation neutral.
    const struct {
        int contrast, saturation, bright;
    } grades[] = {{30, 20, 10}, {-40, -60, -20}, {60, 0, -30}};
    for (const auto& g : grades) {
        SCOPED_TRACE(testing::Message() << g.contrast << " " << g.saturation << " " << g.bright);
        rdVEVirtualVideoDestory(c);
        c = rdVEVirtualVideoCreate();
        const std::string out = rwtest::makeTempDir(QStringLiteral("grade")).toStdString() + "/graded.mp4";
        ASSERT_EQ(rdVESetFrameSize(c, W, H), 1);
        VE_MEDIA m = clip(video, false, {0, 0, 1, 1}, S);
        rdVESetMediaContrast(m, g.contrast);
        rdVESetMediaSaturation(m, g.saturation);
        rdVESetMediaBright(m, g.bright);
        rdVESetOutPath(c, out.c_str());
        rdVESetVideoCodec(c, "libx264");
        rdVESetFPS(c, 25);
        rdVESetVideoBitrate(c, 8000);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        ASSERT_EQ(rdVEEditMedia(c), 1);
        // This must be read before the loop below, because its render() calls draw the same media
        // by the preview path and could add to the count.
        EXPECT_EQ(rdve::testing::effectRuns(m), 0);
        VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
        ASSERT_NE(snap, nullptr);
        for (int64_t t : {0ll, 480000ll, 920000ll}) {
            Frame exported;
            ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, t + 20000, W, H, exported.px.data()), 0);
            const Frame rendered = render(t);
            EXPECT_GE(psnr(exported.px, rendered.px), 35.0) << t;
        }
        rdVEMediaSnapshotClose(snap);
    }
}

// Setters while the preview plays and while an export runs (ThreadSanitizer, see extra.cmake).
TEST(KernelThreads, EffectSettersDuringPlaybackAndExport)
{
    const std::string video = kmedia::seconds();
    const std::string mask = circleMask(true);
    const std::string out = rwtest::makeTempDir(QStringLiteral("effects-threads")).toStdString() + "/t.mkv";
    VE_COMPOSITION play = rdVEVirtualVideoCreate(), enc = rdVEVirtualVideoCreate();
    // Four media in all, a base and an inset from each composition, so every pass of the setter
    // loop touches both the playing and the encoding one.
    std::vector<VE_MEDIA> media;
    for (VE_COMPOSITION c : {play, enc}) {
        rdVESetFrameSize(c, 320, 180);
        for (bool pip : {false, true}) {
            VE_SCENE s = pip ? rdVECreatePIPScene(0, 2 * S) : rdVECreateScene(0, 2 * S);
            VE_MEDIA m = rdVESceneAddMedia(s, video.c_str());
            if (pip)
                rdVESetMediaShowRect(m, SLIDE_RECT{0.2f, 0.2f, 0.8f, 0.8f});
            rdVEAddScene(c, s);
            media.push_back(m);
        }
    }
    rdVEPreviewInit(play);
    rdVEPreview(play);
    rdVESetOutPath(enc, out.c_str());
    rdVESetVideoCodec(enc, "libx264");
    rdVESetFPS(enc, 25);
    ASSERT_EQ(rdVEEditMediaInit(enc), 1);
    int encoded = 0;
    // The export call occupies its own thread while this one keeps changing settings. No fatal
    // assertion may come between here and the join: leaving the test with the thread still
    // joinable would end the whole program.
    std::thread encoder([&] { encoded = rdVEEditMedia(enc); });
    for (int i = 0; i < 60; ++i) {
        for (VE_MEDIA m : media) {
            // The remainders switch each setting between values as i grows: contrast 0, 20, 40,
            // sharpening and softening in turn, all 13 blend modes, and mask and key on for odd i
            // and off for even i. The pauses stretch the 60 passes over at least 300 ms.
            rdVESetMediaContrast(m, i % 3 * 20);
            rdVESetMediaSharp(m, i % 2 ? 40 : -40);
            rdVESetMediaBlendMode(m, i % 13);
            rdVESetMediaMaskImg(m, i % 2 ? mask.c_str() : nullptr);
            rdVESetMediaChromaKey(m, i % 2, 255, 0, 0, 40, 0, 30);
        }
        rdVEPreviewRefresh(play);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The join comes before encoded is read, so the two threads never touch it at the same time,
    // and before the compositions are destroyed, so the export is no longer using one.
    encoder.join();
    EXPECT_EQ(encoded, 1);
    EXPECT_GT(rdVEVirtualVideoDestory(play), 0);
    EXPECT_GT(rdVEVirtualVideoDestory(enc), 0);
}
