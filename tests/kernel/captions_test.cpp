// Captions: timing, status, place, angle and entry animations, through the one render path.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using rdve::testing::renderFrame;

namespace {

// The tests drive the rdVE C interface to place captions on a composition, render single frames
// into memory, and judge them by probing pixels, by the centroid of matching pixels, or by byte
// equality with a reference frame. The fixture owns one composition per test, and its helpers add
// captions and render at a time in microseconds. Most tests render over an empty, dark frame, so
// lit pixels belong to the caption. The last one also exports a file and compares its decoded
// frames with direct renders.
constexpr int W = 640, H = 360;
constexpr int64_t S = 1000000;

// One W x H picture, four bytes a pixel in the order B, G, R, A, with no row padding. It starts
// zeroed, so a pixel that was never written counts as unlit.
struct Frame {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(W) * H * 4);
    const uint8_t* p(int x, int y) const { return &px[(size_t(y) * W + x) * 4]; }
    bool red(int x, int y) const { return p(x, y)[2] > 150 && p(x, y)[1] < 100 && p(x, y)[0] < 100; }
    bool lit(int x, int y) const { return p(x, y)[0] + p(x, y)[1] + p(x, y)[2] > 60; }
    // The weights 77, 150 and 29 add up to 256, so the shift by 8 brings white back to exactly
    // 255.
    int luma(int x, int y) const { return (p(x, y)[2] * 77 + p(x, y)[1] * 150 + p(x, y)[0] * 29) >> 8; }
    // Number and centroid of the pixels that pass `test`.
    template <class F> std::tuple<int, double, double> spot(F test) const
    {
        int n = 0;
        double sx = 0, sy = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (test(x, y)) {
                    ++n;
                    // Half a pixel is added to measure from pixel centres: columns 192 to 447 then
                    // average 320, the true middle of a rectangle spanning x 192..448.
                    sx += x + 0.5;
                    sy += y + 0.5;
                }
        // With no match the centroid is -1, which no real pixel can give, and the division by zero
        // is avoided.
        return {n, n ? sx / n : -1, n ? sy / n : -1};
    }
    std::tuple<int, double, double> litSpot() const { return spot([&](int x, int y) { return lit(x, y); }); }
};

// 200x100: white, with a red mark at its top centre.
std::string markedCaption()
{
    return kmedia::make(QStringLiteral("caption_marked.png"),
                        {"-f", "lavfi", "-i", "color=c=white:s=200x100", "-vf",
                         "drawbox=x=90:y=0:w=20:h=20:c=red:t=fill", "-frames:v", "1", "-pix_fmt", "rgb24"});
}

// gtest builds a new fixture for each test, so captions, angles and animations set in one test
// cannot reach another.
class Captions : public ::testing::Test {
protected:
    void SetUp() override { c = rdVEVirtualVideoCreate(); }
    void TearDown() override { EXPECT_GT(rdVEVirtualVideoDestory(c), 0); }

    VE_CAPTION caption(const std::string& path, int64_t start, int64_t end, SLIDE_RECT r)
    {
        VE_CAPTION cap = rdVECreateCaption(c, path.c_str(), start, end, r);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
        // cannot be used in a helper that returns one. The same holds in render().
        EXPECT_NE(cap, nullptr) << path;
        EXPECT_EQ(rdVEAddCaption(c, 0, cap), 1);
        return cap;
    }
    Frame render(int64_t t)
    {
        Frame f;
        EXPECT_EQ(renderFrame(c, t, W, H, f.px.data()), 1);
        return f;
    }

    VE_COMPOSITION c = nullptr;
};

const SLIDE_RECT kMiddle{0.3f, 0.3f, 0.7f, 0.7f}; // 256 x 144 about (320, 180)

} // namespace

TEST_F(Captions, TimedShownPlacedAndDeleted)
{
    VE_CAPTION cap = caption(kmedia::picture("white", 200, 100), 2 * S, 3500000, SLIDE_RECT{0.1f, 0.1f, 0.5f, 0.3f});
    // The rectangle is x 64..320, y 36..108.
    EXPECT_FALSE(render(1900000).lit(190, 70));
    Frame f = render(2500000);
    EXPECT_TRUE(f.lit(70, 40));
    EXPECT_TRUE(f.lit(315, 104));
    EXPECT_FALSE(f.lit(60, 70));
    EXPECT_FALSE(f.lit(190, 112));
    // The end time is exclusive: at exactly 3.5 s the caption is already gone.
    EXPECT_FALSE(render(3500000).lit(190, 70));

    ASSERT_EQ(rdVESetCaptionStatus(c, cap, 0), 1);
    EXPECT_FALSE(render(2500000).lit(190, 70));
    // The caption must be shown again here, since the checks after the move need it lit at its new
    // place.
    ASSERT_EQ(rdVESetCaptionStatus(c, cap, 1), 1);

    EXPECT_GT(rdVESetCaptionShowRect(c, cap, SLIDE_RECT{0.5f, 0.5f, 0.9f, 0.9f}), 0);
    // Setting the same rectangle again returns 0, while a real change returns a positive value.
    EXPECT_EQ(rdVESetCaptionShowRect(c, cap, SLIDE_RECT{0.5f, 0.5f, 0.9f, 0.9f}), 0);
    f = render(2500000);
    // The new rectangle is x 320..576, y 180..324, so the old probe point must go dark and (450,
    // 250) must light up.
    EXPECT_FALSE(f.lit(190, 70));
    EXPECT_TRUE(f.lit(450, 250));

    EXPECT_GT(rdVEDeleteCaption(c, cap), 0);
    EXPECT_FALSE(render(2500000).lit(450, 250));
}

// A caption marked at its top centre, turned: the mark goes round the rectangle's centre
// clockwise, and nothing is drawn outside the turned rectangle.
TEST_F(Captions, AngleTurnsClockwiseAboutTheCentre)
{
    VE_CAPTION cap = caption(markedCaption(), 0, 5 * S, kMiddle);
    const Frame upright = render(S);
    // The mark's centre is 57.6 px above the rectangle's centre (320, 180).
    struct Case {
        int angle;
        std::vector<std::pair<int, int>> white, black;
    };
    // The black points at 30 and -30 degrees lie just inside corners of the upright rectangle,
    // which turning vacates. At 90 degrees the rectangle covers x 248..392, y 52..308, so (320,
    // 60) is lit and (320, 45) is not.
    const Case cases[] = {
        {0, {{200, 115}, {440, 245}}, {{188, 180}, {452, 180}}},
        {30, {{320, 250}}, {{196, 112}, {444, 248}}},
        {-30, {{320, 250}}, {{444, 112}, {196, 248}}},
        {90, {{320, 60}, {320, 300}}, {{200, 180}, {440, 180}, {320, 45}}},
        {180, {{200, 115}, {440, 245}}, {{188, 180}, {452, 180}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        ASSERT_EQ(rdVESetCaptionAngle(c, cap, k.angle), 1);
        const Frame f = render(S);
        const double a = k.angle * M_PI / 180;
        const auto [n, mx, my] = f.spot([&](int x, int y) { return f.red(x, y); });
        // The 200x100 picture is stretched to 256x144, by 1.28 across and 1.44 down, so the 20x20
        // mark covers about 737 pixels. The tolerance of 60 leaves room for blended edges.
        EXPECT_NEAR(n, 20 * 1.28 * 20 * 1.44, 60);
        // With y pointing down, clockwise from the top means +sin in x and -cos in y: at 90
        // degrees the mark is expected at (377.6, 180).
        EXPECT_NEAR(mx, 320 + 57.6 * std::sin(a), 1.5);
        EXPECT_NEAR(my, 180 - 57.6 * std::cos(a), 1.5);
        for (auto [x, y] : k.white)
            EXPECT_TRUE(f.lit(x, y) && !f.red(x, y)) << x << "," << y;
        for (auto [x, y] : k.black)
            EXPECT_FALSE(f.lit(x, y)) << x << "," << y;
    }
    // A whole turn is upright again, exactly as the caption never turned.
    ASSERT_EQ(rdVESetCaptionAngle(c, cap, 360), 1);
    EXPECT_EQ(render(S).px, upright.px);
    ASSERT_EQ(rdVESetCaptionAngle(c, cap, 0), 1);
    EXPECT_EQ(render(S).px, upright.px);

    // Reaching off the frame: the part inside is drawn, the rest clipped.
    EXPECT_GT(rdVESetCaptionShowRect(c, cap, SLIDE_RECT{0.8f, 0.8f, 1.2f, 1.2f}), 0);
    ASSERT_EQ(rdVESetCaptionAngle(c, cap, 45), 1);
    const Frame edge = render(S);
    EXPECT_TRUE(edge.lit(636, 356));
    // The rectangle is centred on the frame's corner (640, 360). This point is just inside its
    // upright top-left corner (512, 288), but outside once turned by 45 degrees.
    EXPECT_FALSE(edge.lit(515, 291));
}

// The entry animations at the start, middle and end of a one-second animation time.
TEST_F(Captions, EntryAnimationsOverTheirTime)
{
    VE_CAPTION cap = caption(kmedia::picture("white", 200, 100), 0, 5 * S, kMiddle);
    const Frame still = render(0);
    const auto [stillN, stillX, stillY] = still.litSpot();
    ASSERT_NEAR(stillN, 256 * 144, 300);
    const auto none = [](const Frame& f) { EXPECT_EQ(std::get<0>(f.litSpot()), 0); };
    const auto same = [&](const Frame& f) { EXPECT_EQ(f.px, still.px); };
    const auto area = [&](double k) {
        // k is captured by copy because the returned lambda outlives area()'s parameter; moved()
        // does the same with sx and sy.
        return [&, k](const Frame& f) {
            const auto [n, x, y] = f.litSpot();
            EXPECT_NEAR(n, k * stillN, 0.05 * k * stillN);
            EXPECT_NEAR(x, stillX, 1);
            EXPECT_NEAR(y, stillY, 1);
        };
    };
    const auto moved = [&](int sx, int sy) {
        return [&, sx, sy](const Frame& f) {
            const auto [n, x, y] = f.litSpot();
            EXPECT_GT(n, 0);
            // A sign of 0 demands that the axis stays put; otherwise the centroid must be over 20
            // pixels away in the direction of the sign.
            EXPECT_TRUE(sx == 0 ? std::abs(x - stillX) < 1 : (x - stillX) * sx > 20) << x;
            EXPECT_TRUE(sy == 0 ? std::abs(y - stillY) < 1 : (y - stillY) * sy > 20) << y;
        };
    };
    const auto halfLight = [&](const Frame& f) {
        EXPECT_NEAR(f.luma(320, 180), 128, 3);
        EXPECT_NEAR(f.luma(200, 120), 128, 3);
    };
    struct Case {
        int code;
        std::function<void(const Frame&)> at0, atHalf;
    };
    // Area factors are squares of the scale: 0.25 is half size, and code 7 shrinks from 1.5 (2.25)
    // through 1.25 (1.5625) to 1. Codes 0 and 11 leave the picture unchanged.
    const Case cases[] = {
        {0, same, same},
        {1, none, halfLight},
        {2, none, moved(-1, 0)},
        {3, none, moved(1, 0)},
        {4, none, moved(0, -1)},
        {5, none, moved(0, 1)},
        {6, none, area(0.25)},
        {7, area(2.25), area(1.5625)},
        {8, none,
         [&](const Frame& f) {
             EXPECT_NEAR(f.luma(320, 180), 128, 3); // half opacity, an eighth of a turn back
             EXPECT_FALSE(f.lit(196, 112));
             EXPECT_FALSE(f.lit(444, 248));
             EXPECT_TRUE(f.lit(320, 95));
         }},
        {9, none,
         [&](const Frame& f) {
             // Halfway, only the left half, x 192..320, is uncovered, so the probes sit close to
             // both sides of x = 320.
             EXPECT_TRUE(f.lit(194, 180));
             EXPECT_TRUE(f.lit(316, 180));
             EXPECT_FALSE(f.lit(324, 180));
             EXPECT_FALSE(f.lit(446, 180));
         }},
        {10, none, [&](const Frame& f) { EXPECT_LE(std::get<2>(f.litSpot()), stillY + 1); }},
        {11, same, same},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        ASSERT_EQ(rdVESetCaptionAnimation(c, cap, k.code), 1);
        // The time must be set again on each pass, because the previous one ended by setting it to
        // 0.
        ASSERT_EQ(rdVESetCaptionAnimationTime(c, cap, S), 1);
        k.at0(render(0));
        k.atHalf(render(S / 2));
        EXPECT_EQ(render(S).px, still.px);
        EXPECT_EQ(render(3 * S).px, still.px);
        // No animation time: no animation.
        ASSERT_EQ(rdVESetCaptionAnimationTime(c, cap, 0), 1);
        EXPECT_EQ(render(0).px, still.px);
    }
    // Angle and animation combine; at the animation's end the caption is as a still turned one.
    ASSERT_EQ(rdVESetCaptionAnimation(c, cap, 0), 1);
    ASSERT_EQ(rdVESetCaptionAngle(c, cap, 30), 1);
    const Frame turned = render(2 * S);
    // Codes 0 and 11 are left out, as they animate nothing and would fail the check that the
    // halfway frame differs.
    for (int code = 1; code <= 10; ++code) {
        ASSERT_EQ(rdVESetCaptionAnimation(c, cap, code), 1);
        ASSERT_EQ(rdVESetCaptionAnimationTime(c, cap, S), 1);
        EXPECT_NE(render(S / 2).px, turned.px) << code;
        EXPECT_EQ(render(S).px, turned.px) << code;
    }
}

// A looping video caption, turned and animated over a clip, exported: the file's frames
// are the rendered ones.
TEST_F(Captions, ExportedTurnedAnimatedVideoCaptionMatchesTheRender)
{
    // One second of a moving test picture in soft colours (4:2:0 files keep those well).
    const std::string loop = kmedia::make(QStringLiteral("caption_loop.mp4"),
                                          QStringList{"-f", "lavfi", "-i", "testsrc=s=160x90:r=25:d=1", "-vf",
                                                      "hue=s=0.4"} + kmedia::x264());
    const std::string out = rwtest::makeTempDir(QStringLiteral("captions")).toStdString() + "/cap.mp4";
    ASSERT_EQ(rdVESetFrameSize(c, W, H), 1);
    VE_SCENE s = rdVECreateScene(0, 3 * S);
    ASSERT_NE(rdVESceneAddMedia(s, kmedia::grid().c_str()), nullptr);
    ASSERT_GE(rdVEAddScene(c, s), 0);
    VE_CAPTION cap = caption(loop, S / 2, 3 * S, SLIDE_RECT{0.2f, 0.2f, 0.6f, 0.6f});
    rdVESetCaptionAngle(c, cap, 20);
    rdVESetCaptionAnimation(c, cap, 8);
    rdVESetCaptionAnimationTime(c, cap, S);
    // The caption plays from its start and loops: past its source's one second it still moves.
    EXPECT_NE(render(S / 2 + 1200000).px, render(S / 2 + 1600000).px);
    rdVESetOutPath(c, out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, 25);
    rdVESetVideoBitrate(c, 8000);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
    ASSERT_NE(snap, nullptr);
    // The caption starts at 0.5 s, so the first two times fall within its animation and the last
    // comes after it, in the loop's second pass.
    for (int64_t t : {800000ll, 1200000ll, 2400000ll}) { // frame times at 25 fps
        Frame exported;
        // The 20000 µs added is half of a 40000 µs frame, so the request lands mid-frame and
        // rounding cannot pick a neighbour.
        ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, t + 20000, W, H, exported.px.data()), 0);
        const Frame want = render(t);
        double se = 0;
        for (size_t i = 0; i < want.px.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                se += double(want.px[i + k] - exported.px[i + k]) * (want.px[i + k] - exported.px[i + k]);
        // Only the three colour channels count, and the 1e-9 keeps identical pictures from
        // dividing by zero. The 35 dB limit allows an RMS error of about 4.5 levels.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (se / (W * H * 3.0) + 1e-9));
        EXPECT_GE(psnr, 35.0) << t;
    }
    rdVEMediaSnapshotClose(snap);
}
