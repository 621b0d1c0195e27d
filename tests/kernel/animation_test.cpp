// Clip animations: keyframes read from a package's description, over their window of the
// media timeline, rendered through the one render path.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

using rdve::testing::renderFrame;

namespace {

constexpr int W = 640, H = 360;
constexpr int64_t S = 1000000;

using Pixels = std::vector<uint8_t>;

std::string writeConfig(const QString& name, const QByteArray& text)
{
    static const QString dir = rwtest::makeTempDir(QStringLiteral("anim"));
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text);
    return path.toStdString();
}

std::string white() { return rwtest::makeColorPicture(QStringLiteral("white"), W, H).toStdString(); }

// A fresh composition with one clip of `path` over 0..10 s, set up by `setup`, rendered at t.
Pixels renderWith(const std::string& path, int64_t t, const std::function<void(VE_MEDIA)>& setup)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 10 * S);
    VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
    EXPECT_NE(m, nullptr);
    rdVEAddScene(c, s);
    setup(m);
    Pixels px(size_t(W) * H * 4);
    EXPECT_EQ(renderFrame(c, t, W, H, px.data()), 1);
    rdVEVirtualVideoDestory(c);
    return px;
}

const uint8_t* at(const Pixels& p, int x, int y) { return &p[(size_t(y) * W + x) * 4]; }

double meanLuma(const Pixels& p)
{
    double s = 0;
    for (size_t i = 0; i < p.size(); i += 4)
        s += 0.299 * p[i + 2] + 0.587 * p[i + 1] + 0.114 * p[i];
    return s / double(p.size() / 4);
}

::testing::AssertionResult colourAt(const Pixels& p, int x, int y, int r, int g, int b)
{
    const uint8_t* q = at(p, x, y);
    if (std::abs(q[2] - r) <= 24 && std::abs(q[1] - g) <= 24 && std::abs(q[0] - b) <= 24)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << x << "," << y << ") is " << int(q[2]) << "," << int(q[1]) << ","
                                         << int(q[0]);
}

const QByteArray kFadeIn = R"({"keyframes": [{"t": 0, "alpha": 0}, {"t": 1, "alpha": 1}], "easing": "linear"})";
const QByteArray kFadeOut = R"({"keyframes": [{"t": 0, "alpha": 1}, {"t": 1, "alpha": 0}]})";

} // namespace

// The window, the opacity and the held first and last keyframes: a white picture fading
// in over its first second, or out over its last.
TEST(ClipAnimation, OpacityFollowsTheWindow)
{
    const std::string pic = white(), in = writeConfig("in.json", kFadeIn), out = writeConfig("out.json", kFadeOut);
    const std::string eased = writeConfig(
        "eased.json", R"({"keyframes": [{"t": 0, "alpha": 0}, {"t": 1, "alpha": 1}], "easing": "easeIn"})");
    struct Case {
        const char* name;
        std::string config;
        int isEnd;
        int64_t start, duration, t;
        double luma; // expected mean luma, +- 8
    };
    const Case cases[] = {
        {"fade in, start", in, 0, 0, S, 0, 0},
        {"fade in, half way", in, 0, 0, S, S / 2, 127.5},
        {"fade in, after the window", in, 0, 0, S, 3 * S, 255},
        {"eased in, half way", eased, 0, 0, S, S / 2, 255 * 0.25},
        {"late window: first keyframe held before it", in, 0, 2 * S, S, S, 0},
        {"late window: half way", in, 0, 2 * S, S, 2 * S + S / 2, 127.5},
        {"exit: untouched before its last second", out, 1, 0, S, 5 * S, 255},
        {"exit: half way through the last second", out, 1, 0, S, 9 * S + S / 2, 127.5},
        {"exit: fade in held at its first keyframe before the window", in, 1, 0, S, 5 * S, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Pixels p = renderWith(pic, k.t, [&](VE_MEDIA m) {
            EXPECT_EQ(rdVESetMediaAnimation(m, k.config.c_str(), k.isEnd, k.start, k.duration), 1);
        });
        EXPECT_NEAR(meanLuma(p), k.luma, 8);
    }
}

// Size and move change the placement exactly as a show rectangle would; a combined
// animation spans the whole clip.
TEST(ClipAnimation, SizeAndMoveAreAShowRectangle)
{
    const std::string pic = kmedia::grid();
    const std::string grow = writeConfig("grow.json", R"({"keyframes": [{"t": 0, "scale": 0.5}, {"t": 1, "scale": 1}]})");
    const std::string slide = writeConfig(
        "slide.json", R"({"keyframes": [{"t": 0, "x": -0.25, "y": 0.1}, {"t": 1}], "easing": "easeOutCubic"})");
    const std::string combined = writeConfig(
        "combined.json", R"({"keyframes": [{"t": 0}, {"t": 0.5, "scale": 0.5, "alpha": 1}, {"t": 1, "scale": 1}]})");
    struct Case {
        const char* name;
        std::string config;
        int64_t duration, t;
        SLIDE_RECT same;
    };
    const Case cases[] = {
        {"half size about the centre at the start", grow, S, 0, {0.25f, 0.25f, 0.75f, 0.75f}},
        {"moved by fractions of the frame", slide, S, 0, {-0.25f, 0.1f, 0.75f, 1.1f}},
        {"combined: half size half way through the clip", combined, 10 * S, 5 * S, {0.25f, 0.25f, 0.75f, 0.75f}},
        {"combined: whole at the start", combined, 10 * S, 0, {0, 0, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Pixels animated = renderWith(pic, k.t, [&](VE_MEDIA m) {
            ASSERT_EQ(rdVESetMediaAnimation(m, k.config.c_str(), 0, 0, k.duration), 1);
        });
        const Pixels placed = renderWith(pic, k.t, [&](VE_MEDIA m) { rdVESetMediaShowRect(m, k.same); });
        EXPECT_EQ(animated, placed);
    }
    // Half way through the growth the picture lies between the two sizes.
    const Pixels mid = renderWith(pic, S / 2, [&](VE_MEDIA m) { rdVESetMediaAnimation(m, grow.c_str(), 0, 0, S); });
    EXPECT_TRUE(colourAt(mid, 100, 60, 255, 0, 0));   // inside 0.125 .. 0.875
    EXPECT_TRUE(colourAt(mid, 40, 20, 0, 0, 0));      // outside it
}

// A rotate keyframe turns the clip clockwise about its centre, keeping its shape.
TEST(ClipAnimation, RotateTurnsClockwise)
{
    // The grid's top row is red | lime, its bottom row magenta | gray. A clockwise quarter
    // turn of the 640x360 picture about the frame's centre puts the top row on the right
    // (red above lime) and the bottom row on the left (magenta above gray), 360 px wide.
    const std::string turn = writeConfig("turn.json", R"({"keyframes": [{"t": 0, "rotate": 90}, {"t": 1, "rotate": 90}]})");
    const Pixels p = renderWith(kmedia::grid(), S, [&](VE_MEDIA m) {
        ASSERT_EQ(rdVESetMediaAnimation(m, turn.c_str(), 0, 0, 2 * S), 1);
    });
    EXPECT_TRUE(colourAt(p, 480, 60, 255, 0, 0));
    EXPECT_TRUE(colourAt(p, 480, 300, 0, 255, 0));
    EXPECT_TRUE(colourAt(p, 160, 60, 255, 0, 255));
    EXPECT_TRUE(colourAt(p, 160, 300, 128, 128, 128));
    EXPECT_TRUE(colourAt(p, 60, 180, 0, 0, 0));
    EXPECT_TRUE(colourAt(p, 580, 180, 0, 0, 0));
    // A full turn is no turn: the plain picture.
    const std::string full =
        writeConfig("full.json", R"({"keyframes": [{"t": 0, "rotate": 360}, {"t": 1, "rotate": 360}]})");
    EXPECT_EQ(renderWith(kmedia::grid(), S, [&](VE_MEDIA m) { rdVESetMediaAnimation(m, full.c_str(), 0, 0, S); }),
              renderWith(kmedia::grid(), S, [](VE_MEDIA) {}));
}

// A description that cannot be read or gives no keyframe fails and leaves the clip
// unanimated, also when it had an animation before; an empty path removes it.
TEST(ClipAnimation, BadDescriptionsLeaveTheClipUntouched)
{
    const std::string pic = white();
    const std::string in = writeConfig("in.json", kFadeIn);
    QByteArray huge = R"({"keyframes": [{"t": 0, "alpha": 0}, {"t": 1, "alpha": 1}], "pad": ")";
    huge += QByteArray(2 << 20, 'x');
    huge += "\"}";
    const std::string bad[] = {
        writeConfig("malformed.json", R"({"keyframes": [{"t": 0, "alpha": 0}, )"),
        writeConfig("empty.json", ""),
        writeConfig("nokeys.json", R"({"keyframes": []})"),
        writeConfig("badkeys.json", R"({"keyframes": [{"t": 2, "alpha": 0}, {"alpha": 0}, {"t": "0"}, 5]})"),
        writeConfig("array.json", R"([{"t": 0, "alpha": 0}])"),
        writeConfig("huge.json", huge),
        writeConfig("missing.json", "") + ".gone",
        rwtest::makeTempDir(QStringLiteral("animdir")).toStdString(),
    };
    const Pixels plain = renderWith(pic, 0, [](VE_MEDIA) {});
    for (const std::string& path : bad) {
        SCOPED_TRACE(path);
        const Pixels p = renderWith(pic, 0, [&](VE_MEDIA m) {
            ASSERT_EQ(rdVESetMediaAnimation(m, in.c_str(), 0, 0, S), 1);
            EXPECT_LT(rdVESetMediaAnimation(m, path.c_str(), 0, 0, S), 0);
        });
        EXPECT_EQ(p, plain);
    }
    EXPECT_EQ(renderWith(pic, 0,
                         [&](VE_MEDIA m) {
                             rdVESetMediaAnimation(m, in.c_str(), 0, 0, S);
                             EXPECT_EQ(rdVESetMediaAnimation(m, "", 0, 0, 0), 1);
                         }),
              plain);
    EXPECT_EQ(renderWith(pic, 0, [&](VE_MEDIA m) { EXPECT_EQ(rdVESetMediaAnimation(m, nullptr, 0, 0, 0), 1); }),
              plain);
    EXPECT_LT(rdVESetMediaAnimation(nullptr, in.c_str(), 0, 0, S), 0);
}

// The export draws what the preview draws: a zoom, a mosaic and a logo-removal region on
// the main clip, an animated picture-in-picture clip above it that moves, fades and turns.
TEST(ClipAnimation, ExportedFramesMatchTheRenderedOnes)
{
    const std::string video = rwtest::makeTestVideo(2, W, H, 25, false).toStdString();
    const std::string out = rwtest::makeTempDir(QStringLiteral("animexport")).toStdString() + "/anim.mp4";
    const std::string anim = writeConfig(
        "export.json",
        R"({"keyframes": [{"t": 0, "alpha": 0.2, "scale": 0.6, "x": -0.1}, {"t": 0.5, "rotate": 20},
                          {"t": 1, "alpha": 1}], "easing": "easeInOut"})");
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    ASSERT_EQ(rdVESetFrameSize(c, W, H), 1);
    VE_SCENE main = rdVECreateScene(0, 2 * S);
    VE_MEDIA m = rdVESceneAddMedia(main, video.c_str());
    ASSERT_NE(m, nullptr);
    rdVEAddScene(c, main);
    ASSERT_NE(rdVEMediaAddZoom(m, S / 2, S, SLIDE_RECT{0.2f, 0.2f, 0.8f, 0.8f}), nullptr);
    ASSERT_NE(rdVEMediaAddMosaic(m, SLIDE_RECT{0.05f, 0.05f, 0.4f, 0.4f}), nullptr);
    ASSERT_NE(rdVEMediaAddDeLogo(m, SLIDE_RECT{0.6f, 0.6f, 0.9f, 0.9f}), nullptr);
    VE_SCENE pip = rdVECreatePIPScene(0, 2 * S);
    VE_MEDIA p = rdVESceneAddMedia(pip, kmedia::grid().c_str());
    ASSERT_NE(p, nullptr);
    rdVESetMediaShowRect(p, SLIDE_RECT{0.5f, 0.1f, 0.95f, 0.6f});
    rdVEAddScene(c, pip);
    ASSERT_EQ(rdVESetMediaAnimation(p, anim.c_str(), 0, 0, 2 * S), 1);
    rdVESetOutPath(c, out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, 25);
    rdVESetVideoBitrate(c, 8000);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
    ASSERT_NE(snap, nullptr);
    for (int64_t t : {200000ll, 1000000ll, 1480000ll, 1920000ll}) { // frame times at 25 fps
        Pixels exported(size_t(W) * H * 4), rendered(exported.size());
        ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, t + 20000, W, H, exported.data()), 0);
        ASSERT_EQ(renderFrame(c, t, W, H, rendered.data()), 1);
        // On luma: the encoder's halved colour resolution blurs the saturated edges of
        // the grid, which says nothing of where things are drawn.
        double se = 0;
        for (size_t i = 0; i < exported.size(); i += 4) {
            const double d = 0.299 * (exported[i + 2] - rendered[i + 2]) + 0.587 * (exported[i + 1] - rendered[i + 1]) +
                             0.114 * (exported[i] - rendered[i]);
            se += d * d;
        }
        const double psnr = se == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (se / double(W * H)));
        EXPECT_GE(psnr, 35.0) << t;
    }
    rdVEMediaSnapshotClose(snap);
    rdVEVirtualVideoDestory(c);
}
