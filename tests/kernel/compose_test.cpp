// The frame compositor: layer order, per-media pipeline, timing.
#include "BlockCompare.h"
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"
#include "../../kernel/src/compositor.h"
#include "../../kernel/src/registry.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <cstdlib>
#include <vector>

using rdve::testing::renderFrame;

namespace {

constexpr int W = 640, H = 360;
constexpr int64_t S = 1000000;

struct Rgb {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

struct Frame {
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(W) * H * 4);
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &px[(size_t(y) * W + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tol = 24)
{
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << " want " << want;
}

const Rgb kRed{255, 0, 0}, kLime{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0},
    kMagenta{255, 0, 255}, kGray{128, 128, 128}, kYellow{255, 255, 0}, kCyan{0, 255, 255};

class Compose : public ::testing::Test {
protected:
    void SetUp() override { c = rdVEVirtualVideoCreate(); }
    void TearDown() override { EXPECT_GT(rdVEVirtualVideoDestory(c), 0); }

    // A scene with one media, added to c, following the editor's call order.
    VE_MEDIA clip(const std::string& path, int64_t start, int64_t end, bool pip = false)
    {
        VE_SCENE s = pip ? rdVECreatePIPScene(start, end) : rdVECreateScene(start, end);
        VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
        EXPECT_NE(m, nullptr) << path;
        EXPECT_GE(rdVEAddScene(c, s), 0);
        scenes.push_back(s);
        return m;
    }
    Frame render(int64_t t, int threads = 1)
    {
        Frame f;
        EXPECT_EQ(renderFrame(c, t, W, H, f.px.data(), threads), 1);
        return f;
    }

    VE_COMPOSITION c = nullptr;
    std::vector<VE_SCENE> scenes;
};

} // namespace

TEST_F(Compose, TimelineWithCropRotationFlipAndTransparentPip)
{
    VE_MEDIA red = clip(kmedia::picture("red", 1280, 720), 0, 5 * S);
    VE_MEDIA grid = clip(kmedia::grid(), 5 * S, 10 * S);
    ASSERT_TRUE(red && grid);
    ASSERT_GE(rdVESetMediaClip(grid, SLIDE_RECT{0, 0, 0.5f, 1}), 0);
    ASSERT_GE(rdVESetMediaRotateAngle(grid, 90), 0);
    ASSERT_GE(rdVESetMediaFlip(grid, 1), 0);
    ASSERT_GE(rdVESetMediaCutTime(grid, 0, 5 * S), 0);
    VE_MEDIA blue = clip(kmedia::picture("blue", 1280, 720), 2 * S, 4 * S, true);
    ASSERT_GE(rdVESetMediaShowRect(blue, SLIDE_RECT{0.5f, 0.5f, 1, 1}), 0);
    ASSERT_GE(rdVESetMediaTransparency(blue, 0.5), 0);
    EXPECT_EQ(rdve::testing::compositionDuration(c), 10 * S);

    Frame f1 = render(1 * S);
    for (auto [x, y] : {std::pair{10, 10}, {630, 350}, {320, 180}, {500, 300}})
        EXPECT_TRUE(near(f1.at(x, y), kRed)) << x << "," << y;

    Frame f3 = render(3 * S);
    EXPECT_TRUE(near(f3.at(100, 100), kRed));
    EXPECT_TRUE(near(f3.at(319, 179), kRed));
    EXPECT_TRUE(near(f3.at(480, 270), Rgb{128, 0, 127}, 6)); // 50 % blue over red
    EXPECT_TRUE(near(f3.at(639, 359), Rgb{128, 0, 127}, 6));

    // At 7 s: the grid turned clockwise, left half kept, mirrored: a 101 x 360 strip
    // in the middle, blue | magenta over white | gray; black bars left and right.
    Frame f7 = render(7 * S);
    EXPECT_TRUE(near(f7.at(295, 90), kBlue));
    EXPECT_TRUE(near(f7.at(345, 90), kMagenta));
    EXPECT_TRUE(near(f7.at(295, 270), kWhite));
    EXPECT_TRUE(near(f7.at(345, 270), kGray));
    EXPECT_TRUE(near(f7.at(100, 180), kBlack));
    EXPECT_TRUE(near(f7.at(540, 180), kBlack));

    // Status 0 hides the picture-in-picture scene; the rest stays.
    ASSERT_GE(rdVESetSceneStatus(scenes[2], 0), 0);
    EXPECT_TRUE(near(render(3 * S).at(480, 270), kRed));
    // Past the end of everything: black.
    EXPECT_TRUE(near(render(11 * S).at(320, 180), kBlack));
}

TEST_F(Compose, RotationsAndFlipsPlaceTheRightCorner)
{
    // The grid's top-left cell (red) must land where a clockwise turn and then the flip put it.
    VE_MEDIA m = clip(kmedia::grid(), 0, 5 * S);
    ASSERT_NE(m, nullptr);
    // Landscape results fill the frame; portrait ones (90/270) are a centred 202 x 360 strip.
    enum Corner { TL, TR, BL, BR };
    struct Case {
        int rotate, flip;
        Corner red;
    } cases[] = {
        {0, 0, TL},  {0, 1, TR},   {0, 2, BL},  {0, 3, BR},   {180, 0, BR}, {180, 1, BL},
        {90, 0, TR}, {90, 1, TL},  {90, 2, BR}, {270, 0, BL}, {-90, 0, BL}, {450, 0, TR},
    };
    for (const Case& k : cases) {
        ASSERT_GE(rdVESetMediaRotateAngle(m, k.rotate), 0);
        ASSERT_GE(rdVESetMediaFlip(m, k.flip), 0);
        const bool portrait = ((k.rotate % 180) + 180) % 180 == 90;
        const int left = portrait ? 224 : 5, right = portrait ? 415 : 634;
        const Frame f = render(S);
        const std::pair<int, int> corners[] = {{left, 5}, {right, 5}, {left, 354}, {right, 354}};
        for (int i = 0; i < 4; ++i) {
            const Rgb got = f.at(corners[i].first, corners[i].second);
            EXPECT_EQ(near(got, kRed), i == k.red)
                << "rotate " << k.rotate << " flip " << k.flip << " corner " << i << " " << got;
        }
        if (portrait)
            EXPECT_TRUE(near(f.at(100, 180), kBlack));
    }
}

TEST_F(Compose, BackgroundColourBlurAndBottomMost)
{
    // A 4:3 clip in a 16:9 frame leaves bars left and right.
    const std::string green43 = kmedia::picture("lime", 480, 360);
    VE_MEDIA m = clip(green43, 0, 5 * S);
    EXPECT_TRUE(near(render(S).at(20, 180), kBlack));
    ASSERT_GE(rdVESetMediaBkColor(m, 0xFFFFFF00u), 0); // opaque white
    Frame f = render(S);
    EXPECT_TRUE(near(f.at(20, 180), kWhite));
    EXPECT_TRUE(near(f.at(320, 180), kLime));
    ASSERT_GE(rdVESetMediaBkColor(m, 255u << 8), 0); // pure red = 65,280
    EXPECT_TRUE(near(render(S).at(620, 20), kRed));
    ASSERT_GE(rdVESetMediaBkColor(m, 0), 0);
    EXPECT_TRUE(near(render(S).at(20, 180), kBlack));

    // Display mode 1: the bars show a blurred, cover-scaled copy (red left, blue right).
    const std::string halves = kmedia::make("halves43.png", {"-f", "lavfi", "-i", "color=red:s=240x360", "-f", "lavfi",
                                                            "-i", "color=blue:s=240x360", "-filter_complex",
                                                            "hstack", "-frames:v", "1"});
    ASSERT_GE(rdVESceneDeleteMedia(m), 0);
    VE_MEDIA h = rdVESceneAddMedia(scenes[0], halves.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_GE(rdVESetMediaDisplayMode(h, 1), 0);
    f = render(S);
    EXPECT_TRUE(near(f.at(10, 180), kRed, 40));
    EXPECT_TRUE(near(f.at(630, 180), kBlue, 40));
    const Rgb seam = f.at(320, 180); // inside the sharp picture: exactly one side
    EXPECT_TRUE(near(seam, kRed, 40) || near(seam, kBlue, 40)) << seam;
    // The blurred copy is soft: somewhere near the middle of a bar the colours mix.
    ASSERT_GE(rdVESetMediaShowRect(h, SLIDE_RECT{0, 0, 0.1f, 0.1f}), 0); // tiny picture, bars everywhere
    f = render(S);
    const Rgb mid = f.at(320, 300);
    EXPECT_GT(mid.r, 40);
    EXPECT_GT(mid.b, 40);

    // Bottom-most: the later media is on top until it is sent to the bottom.
    VE_MEDIA top = rdVESceneAddMedia(scenes[0], kmedia::picture("blue", 1280, 720).c_str());
    VE_MEDIA under = rdVESceneAddMedia(scenes[0], kmedia::picture("yellow", 1280, 720).c_str());
    ASSERT_TRUE(top && under);
    EXPECT_TRUE(near(render(S).at(320, 180), kYellow));
    ASSERT_GE(rdSetMediaScenceBottomMost(scenes[0], under), 0);
    EXPECT_TRUE(near(render(S).at(320, 180), kBlue));
}

// A blurred background shows the same soft picture in a frame of any size: the
// preview at its widget's size, an export at 720p or 1080p, and the preview again
// after its size changed and came back.
TEST_F(Compose, ABlurredBackgroundIsTheSameAtEverySize)
{
    const std::string detail = kmedia::make(QStringLiteral("testsrc_480x360.png"),
                                            {"-f", "lavfi", "-i", "testsrc=s=480x360", "-frames:v", "1"});
    VE_MEDIA m = clip(detail, 0, 5 * S);
    ASSERT_GE(rdVESetMediaDisplayMode(m, 1), 0);
    ASSERT_GE(rdVESetMediaShowRect(m, SLIDE_RECT{0.45f, 0.45f, 0.55f, 0.55f}), 0); // the blur fills nearly all
    auto draw = [&](int w, int h) {
        QImage img(w, h, QImage::Format_ARGB32);
        EXPECT_EQ(renderFrame(c, S, w, h, img.bits(), 1), 1);
        return img;
    };
    const int w = 600, h = 338;
    const QImage shown = draw(w, h);
    draw(w + 1, h); // the widget a pixel wider for a moment
    const QImage again = draw(w, h);
    EXPECT_EQ(shown, again) << "drawing the frame at another size in between changed it";
    // The sharp picture in the middle (fine lines, scaled down from a larger frame)
    // is left out: the background is what is compared.
    const QRect middle(w * 2 / 5, h * 2 / 5, w / 5, h / 5);
    QImage background = shown.copy();
    QPainter(&background).fillRect(middle, Qt::black);
    for (const auto& [W, H] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        QImage file = draw(W, H).scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter(&file).fillRect(middle, Qt::black);
        const auto d = rwtest::compareBlocks(background.constBits(), file.constBits(), w, h);
        EXPECT_GE(d.worst, rwtest::kSameBlockDb) << W << "x" << H << ": " << d.text().toStdString();
    }
}

TEST_F(Compose, SpeedCutTimelineAndRepeat)
{
    // Source colours change every second: red lime blue yellow magenta cyan.
    VE_MEDIA m = clip(kmedia::seconds(), 2 * S, 4 * S);
    ASSERT_NE(m, nullptr);
    ASSERT_GE(rdVESetMediaTimeLine(m, 0, 2 * S), 0);
    ASSERT_GE(rdVESetMediaCutTime(m, 1 * S, 5 * S), 0);
    ASSERT_GE(rdVESetMediaPlaySpeed(m, 2.0), 0);
    EXPECT_EQ(rdve::testing::compositionDuration(c), 4 * S);
    struct {
        int64_t t;
        Rgb want;
    } cases[] = {
        {1900000, kBlack},  // before the scene
        {2000000, kLime},   // source 1.0 s
        {2960000, kBlue},   // source 2.92 s
        {3000000, kYellow}, // source 3.0 s exactly
        {3900000, kMagenta},
        {4000000, kBlack}, // the scene ended at 4 s
    };
    for (auto& k : cases)
        EXPECT_TRUE(near(render(k.t).at(320, 180), k.want)) << "t=" << k.t;
    // Going back and forth in time gives the same pictures (seek, then forward reads).
    for (auto& k : {cases[3], cases[1], cases[4], cases[2]})
        EXPECT_TRUE(near(render(k.t).at(320, 180), k.want)) << "again t=" << k.t;

    // Past the cut's end the last frame holds; with repeat on, the cut loops.
    ASSERT_GE(rdVEUpdateSceneTimeline(scenes[0], 2 * S, 8 * S), 0);
    ASSERT_GE(rdVESetMediaTimeLine(m, 0, 6 * S), 0);
    ASSERT_GE(rdVESetMediaPlaySpeed(m, 1.0), 0);
    ASSERT_GE(rdVESetMediaCutTime(m, 1 * S, 3 * S), 0);
    EXPECT_TRUE(near(render(6 * S).at(320, 180), kBlue)); // holds source 2.96 s
    ASSERT_GE(rdVESetMediaRepeat(m, 1), 0);
    EXPECT_TRUE(near(render(6500000).at(320, 180), kLime)); // source 1 + (4.5 % 2) = 1.5 s
    // Media timeline inside the scene: not drawn outside it.
    ASSERT_GE(rdVESetMediaTimeLine(m, 1 * S, 2 * S), 0);
    EXPECT_TRUE(near(render(2500000).at(320, 180), kBlack));
    EXPECT_TRUE(near(render(3500000).at(320, 180), kLime)); // source 1 + 0.5 s
}

TEST_F(Compose, ContainersStartAtTheirFirstFrame)
{
    // Encoder delay (B-frames) must not shift pictures in any container.
    // exact: check the frames either side of the 1 s cut (avi: B-frames, no stored
    // presentation times, a key frame at the cut that its index lists by decode time).
    const std::pair<std::string, bool> files[] = {
        {kmedia::seconds("mp4", "fast"), true}, {kmedia::seconds("mkv", "fast"), true}, {kmedia::seconds("avi"), true},
        {kmedia::secondsOneKeyFrame(), true}};
    for (const auto& [path, exact] : files) {
        VE_MEDIA m = clip(path, 0, 6 * S);
        ASSERT_NE(m, nullptr) << path;
        EXPECT_TRUE(near(render(0).at(80, 45), kRed)) << path;
        EXPECT_TRUE(near(render(500000).at(80, 45), kRed)) << path;
        if (exact) {
            EXPECT_TRUE(near(render(960000).at(80, 45), kRed)) << path;
            EXPECT_TRUE(near(render(1000000).at(80, 45), kLime)) << path;
            EXPECT_TRUE(near(render(5990000).at(80, 45), kCyan)) << path;
        }
        EXPECT_TRUE(near(render(1500000).at(80, 45), kLime)) << path;
        EXPECT_TRUE(near(render(5500000).at(80, 45), kCyan)) << path;
        EXPECT_TRUE(near(render(2500000).at(80, 45), kBlue)) << path; // backwards: seek
        ASSERT_GE(rdVEDeleteScene(scenes.back()), 0);
    }
}

TEST_F(Compose, VariableFrameRateShowsFramesAtTheirOwnTimes)
{
    // The colour-per-second file retimed: the red second as recorded, then every later
    // frame held twice as long (lime 1.0-2.96 s, blue 3.0-4.96 s ...), as phones record.
    const std::string vfr = kmedia::make("vfr.mp4", {"-i", QString::fromStdString(kmedia::seconds()), "-vf",
                                                    "setpts='if(lt(N,25),N/25,1+(N-25)/12.5)/TB'", "-fps_mode",
                                                    "passthrough", "-c:v", "libx264", "-preset", "ultrafast"});
    ASSERT_FALSE(vfr.empty());
    VE_MEDIA m = clip(vfr, 0, 10 * S);
    ASSERT_NE(m, nullptr);
    const std::pair<int64_t, Rgb> cases[] = {{500000, kRed},    {1500000, kLime}, {2500000, kLime},
                                             {3100000, kBlue},  {4900000, kBlue}, {5200000, kYellow},
                                             {2900000, kLime}};
    for (const auto& [t, want] : cases)
        EXPECT_TRUE(near(render(t).at(80, 45), want)) << "t=" << t;
}

TEST_F(Compose, AlphaPicturesAndStickersShowWhatIsBelow)
{
    clip(kmedia::picture("blue", 1280, 720), 0, 5 * S);
    const std::string png = kmedia::make("halfred.png", {"-f", "lavfi", "-i", "color=c=red@0.5:s=128x72,format=rgba",
                                                       "-frames:v", "1"});
    const std::string webm = kmedia::make("clear.webm", {"-f", "lavfi", "-i",
                                                        "color=c=red:s=128x72:d=1,format=yuva420p,geq=lum='p(X,Y)':cb='p(X,Y)':cr='p(X,Y)':a='if(lt(X,64),0,255)'",
                                                        "-c:v", "libvpx-vp9", "-auto-alt-ref", "0"});
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(webm.empty());
    VE_MEDIA p = clip(png, 0, 5 * S, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(near(render(S).at(320, 180), Rgb{128, 0, 127}, 8));
    ASSERT_GE(rdVEDeleteScene(scenes.back()), 0);
    VE_MEDIA w = clip(webm, 0, 5 * S, true);
    ASSERT_NE(w, nullptr);
    ASSERT_GE(rdVESetMediaRepeat(w, 1), 0);
    Frame f = render(2500000);
    EXPECT_TRUE(near(f.at(100, 180), kBlue));  // transparent left half
    EXPECT_TRUE(near(f.at(540, 180), kRed, 40)); // opaque right half
}

TEST_F(Compose, ExtremeShowRectanglesAreClippedNotFatal)
{
    clip(kmedia::picture("blue", 1280, 720), 0, 5 * S);
    VE_MEDIA m = clip(kmedia::grid(), 0, 5 * S, true);
    const float big = 3.0e38f;
    struct {
        SLIDE_RECT r;
        bool drawn; // the grid covers the frame centre
    } cases[] = {
        {{-big, -big, big, big}, true},        {{-1e6f, -1e6f, 1e6f, 1e6f}, true},
        {{0.5f, 0.5f, 0.5f, 0.5f}, false},     {{0.9f, 0.9f, 0.1f, 0.1f}, false},
        {{0.5f, 0.5f, 0.5f + 1e-9f, 0.6f}, false}, {{2, 2, 3, 3}, false},
        {{-3, -3, -2, -2}, false},             {{-2, -2, 3, 3}, true},
    };
    for (auto& k : cases) {
        ASSERT_GE(rdVESetMediaShowRect(m, k.r), 0);
        for (int mode : {0, 1, 3}) {
            ASSERT_GE(rdVESetMediaDisplayMode(m, mode), 0);
            const Rgb centre = render(S).at(320, 180);
            if (!k.drawn && mode != 1) // mode 1 blurs the whole frame behind it
                EXPECT_TRUE(near(centre, kBlue)) << k.r.left << " mode " << mode;
        }
    }
    const SLIDE_RECT nan{0, 0, std::nanf(""), 1};
    EXPECT_LT(rdVESetMediaShowRect(m, nan), 0);
}

TEST_F(Compose, RenderingOnAllCoresGivesTheSamePicture)
{
    clip(kmedia::grid(), 0, 5 * S);
    VE_MEDIA pip = clip(kmedia::seconds(), 0, 5 * S, true);
    ASSERT_GE(rdVESetMediaShowRect(pip, SLIDE_RECT{0.6f, 0.1f, 0.9f, 0.4f}), 0);
    for (int64_t t : {0ll, 1500000ll, 3000000ll}) {
        Frame a = render(t, 1), b = render(t, 0);
        EXPECT_EQ(a.px, b.px) << t;
    }
    // A frame large enough to be drawn in row bands: layers that straddle the bands'
    // edges, reach outside the frame, blend, and let the layer below show through.
    ASSERT_GE(rdVESetMediaShowRect(pip, SLIDE_RECT{-0.2f, 0.3f, 0.5f, 1.3f}), 0);
    ASSERT_GE(rdVESetMediaBlendMode(pip, 2), 0);
    VE_MEDIA top = clip(kmedia::grid(), 0, 5 * S, true);
    ASSERT_GE(rdVESetMediaShowRect(top, SLIDE_RECT{0.4f, 0.2f, 0.9f, 0.8f}), 0);
    ASSERT_GE(rdVESetMediaDisplayMode(top, 1), 0);
    ASSERT_GE(rdVESetMediaTransparency(top, 0.6), 0);
    ASSERT_GE(rdVESetMediaMaskImg(top, kmedia::picture("white", 64, 64).c_str()), 0);
    const int bw = 1280, bh = 720;
    for (int64_t t : {0ll, 2500000ll}) {
        std::vector<uint8_t> a(size_t(bw) * bh * 4), b(a.size());
        ASSERT_EQ(renderFrame(c, t, bw, bh, a.data(), 1), 1);
        ASSERT_EQ(renderFrame(c, t, bw, bh, b.data(), 0), 1);
        EXPECT_TRUE(a == b) << t;
    }
}

// The preview draws a frame on one thread (renderPlan), the export decodes apart and
// composes with scalers of its own (fetchFrames, renderFetched): the two give the same
// pixels for every way a picture is scaled. Hard edges in strong colours, shrunk into
// rectangles of odd sizes at fractional places (a template's video layer in a caption
// bar), fitted on a blurred background, and enlarged.
TEST_F(Compose, TheExportDrawsThePicturesThePreviewShows)
{
    const std::string bars = kmedia::make(QStringLiteral("bars_320x180.mp4"),
                                          QStringList{"-f", "lavfi", "-i", "testsrc=s=320x180:r=25:d=1"} + kmedia::x264());
    clip(kmedia::grid(), 0, 2 * S);
    VE_MEDIA fitted = clip(bars, 0, 2 * S, true);
    ASSERT_GE(rdVESetMediaShowRect(fitted, SLIDE_RECT{0.55f, 0.05f, 0.95f, 0.45f}), 0);
    ASSERT_GE(rdVESetMediaDisplayMode(fitted, 1), 0);
    VE_MEDIA enlarged = clip(bars, 0, 2 * S, true);
    ASSERT_GE(rdVESetMediaShowRect(enlarged, SLIDE_RECT{0.05f, 0.5f, 0.7f, 0.98f}), 0);
    VE_CAPTION card = rdVECreateCaption(c, bars.c_str(), 0, 2 * S, SLIDE_RECT{0.124f, 0.29f, 0.324f, 0.49f});
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(rdVEAddCaption(c, 0, card), 1);
    auto comp = rdve::Registry::instance().get<rdve::Composition>(c);
    ASSERT_TRUE(comp);
    for (const auto& [w, h] : {std::pair{686, 386}, std::pair{W, H}}) {
        rdve::ComposeState exportState;
        for (int64_t t : {0ll, 600000ll, 1400000ll}) {
            SCOPED_TRACE(::testing::Message() << w << "x" << h << " at " << t);
            rdve::RenderPlan plan;
            {
                std::lock_guard lk(comp->mtx);
                rdve::buildPlan(*comp, t, plan);
            }
            std::vector<uint8_t> shown(size_t(w) * h * 4), exported(shown.size());
            ASSERT_EQ(rdve::renderPlan(plan, rdve::Canvas{shown.data(), w, h, w * 4}, 1), 1);
            std::vector<rdve::SourceFrame> frames;
            rdve::fetchFrames(plan, frames);
            ASSERT_EQ(rdve::renderFetched(plan, frames, rdve::Canvas{exported.data(), w, h, w * 4}, exportState), 1);
            const auto diff = std::mismatch(shown.begin(), shown.end(), exported.begin());
            EXPECT_TRUE(diff.first == shown.end())
                << "first difference at (" << (diff.first - shown.begin()) / 4 % w << ","
                << (diff.first - shown.begin()) / 4 / w << ")";
        }
    }
}
