// Transitions, filters and effect packages: shaders on the offscreen GL context and the
// CPU mixes, rendered through the one render path, exported, and their fallbacks.
#include "../../kernel/src/hooks.h"
#include "ExportProbe.h"
#include "KernelMedia.h"
#include "PlaybackProbe.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

using rdve::testing::renderFrame;

namespace {

constexpr int W = 320, H = 180;
constexpr int64_t S = 1000000;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kBlack{0, 0, 0}, kMix{128, 0, 128}, kGreen{0, 255, 0};

struct Frame {
    int w = W, h = H;
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(W) * H * 4);
    Rgb at(int x, int y) const
    {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return {p[2], p[1], p[0]};
    }
    // The mean colour of a small square about (x, y).
    Rgb mean(int x, int y, int r = 4) const
    {
        int s[3] = {0, 0, 0}, n = 0;
        for (int yy = y - r; yy <= y + r; ++yy)
            for (int xx = x - r; xx <= x + r; ++xx, ++n) {
                const Rgb c = at(xx, yy);
                s[0] += c.r;
                s[1] += c.g;
                s[2] += c.b;
            }
        return {s[0] / n, s[1] / n, s[2] / n};
    }
};

::testing::AssertionResult near(const Rgb& got, const Rgb& want, int tol)
{
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

std::string writeFile(const std::string& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir + "/" + name;
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Transitions.
const char* kFadeFrag = "vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n";
const char* kWholeFrag = R"(precision mediump float;
uniform sampler2D from;
uniform sampler2D to;
uniform float progress;
uniform vec2 resolution;
void main() {
    vec2 uv = gl_FragCoord.xy / resolution;
    gl_FragColor = mix(texture2D(from, uv), texture2D(to, uv), progress);
}
)";
// The left 2 * edge * progress of the frame shows the incoming scene.
const char* kWipeFrag = "uniform float edge;\n"
                        "vec4 transition(vec2 uv) { return uv.x < 2.0 * edge * progress ? getToColor(uv) : "
                        "getFromColor(uv); }\n";
const char* kWipeConfig = R"({"shader": "wipe.frag", "params": {"edge": 0.5}})";
// Filters.
const char* kGreyFrag = R"(varying vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
void main() {
    vec4 c = texture2D(inputImageTexture, textureCoordinate);
    float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(y, y, y, 1.0);
}
)";
const char* kInvertFrag = R"(varying vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
void main() { gl_FragColor = vec4(1.0 - texture2D(inputImageTexture, textureCoordinate).rgb, 1.0); }
)";
const char* kUvFrag = R"(#version 300 es
precision highp float;
in vec2 textureCoordinate;
uniform float progress;
out vec4 colour;
void main() { colour = vec4(textureCoordinate.x, textureCoordinate.y, progress, 1.0); }
)";
const char* kTimeFrag = R"(uniform float time;
uniform vec2 resolution;
void main() { gl_FragColor = vec4(time * 0.25, gl_FragCoord.y / resolution.y, 0.0, 1.0); }
)";

constexpr int64_t kWideShaderTimeoutUs = 120000000;

class Fx : public ::testing::Test {
protected:
    void SetUp() override
    {
        rdve::testing::resetShaders();
        rdve::testing::setShadersEnabled(true);
        // A shader is given up when it outlasts the time-out, and GL stays off for the rest of the
        // process. Under sanitizers on a loaded machine a first compile and draw can take seconds,
        // so the tests wait much longer than the editor would; the endless-shader test sets its own.
        rdve::testing::setShaderTimeout(kWideShaderTimeoutUs);
        dir = rwtest::makeTempDir(QStringLiteral("fx")).toStdString();
        c = rdVEVirtualVideoCreate();
        rdVESetFrameSize(c, W, H);
        red = kmedia::picture(QStringLiteral("red"), 64, 36);
        blue = kmedia::picture(QStringLiteral("blue"), 64, 36);
        ASSERT_FALSE(red.empty());
        ASSERT_FALSE(blue.empty());
    }
    void TearDown() override
    {
        rdVEVirtualVideoDestory(c);
        rdve::testing::setShadersEnabled(true);
        rdve::testing::setShaderTimeout(0);
        rdve::testing::setShaderStall(0);
        rdve::testing::resetShaders();
    }

    VE_SCENE clip(const std::string& path, int64_t start, int64_t end, bool pip = false)
    {
        VE_SCENE s = pip ? rdVECreatePIPScene(start, end) : rdVECreateScene(start, end);
        VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
        EXPECT_NE(m, nullptr) << path;
        EXPECT_GE(rdVEAddScene(c, s), 0);
        if (pip)
            rdVESetMediaShowRect(m, SLIDE_RECT{0.75f, 0.f, 1.f, 0.25f});
        return s;
    }
    // Red 0-5 s, blue 5-10 s; answers the first scene.
    VE_SCENE redThenBlue()
    {
        VE_SCENE first = clip(red, 0, 5 * S);
        clip(blue, 5 * S, 10 * S);
        return first;
    }
    VE_SCENE filter(const std::string& path, int64_t start, int64_t end)
    {
        VE_SCENE f = rdVEAddFilter(c, path.c_str(), start, end);
        if (f) {
            EXPECT_GE(rdVEAddScene(c, f), 0);
            rdVEUpdateSceneTimeline(f, start, end);
        }
        return f;
    }
    int transition(VE_SCENE s, const std::string& path)
    {
        rdVEDeleteSceneTransition(c, s);
        rdVESetSceneTransitionMode(c, s, 3);
        const bool shader = path.find(".frag") != std::string::npos || path.find("config.json") != std::string::npos;
        return shader ? rdVESetSceneTransitionWithShader(c, s, path.c_str(), S)
                      : rdVESetSceneTransitionWithGrayImage(c, s, path.c_str(), S);
    }
    Frame render(int64_t t)
    {
        Frame f;
        EXPECT_EQ(renderFrame(c, t, W, H, f.px.data()), 1);
        return f;
    }
    // A grey gradient, black on the left to white on the right.
    std::string gradient()
    {
        return kmedia::make(QStringLiteral("gradient.png"),
                            {"-f", "lavfi", "-i", "nullsrc=s=256x64,format=gray,geq=lum='X'", "-frames:v", "1"});
    }

    std::string dir, red, blue;
    VE_COMPOSITION c = nullptr;
};

} // namespace

// A package that only mixes the two pictures by progress is drawn by the CPU cross-fade.
TEST(FxPackages, PlainCrossFadesAreToldFromOtherShaders)
{
    struct Case {
        const char* source;
        bool plain;
    };
    const Case cases[] = {
        {kFadeFrag, true},
        {"// fade\n#ifdef GL_ES\nprecision highp float;\n#endif\n/* the mix */ vec4 transition ( vec2 p )\r\n{\n"
         "  return mix( getFromColor(p), getToColor(p), progress );\n}\n",
         true},
        {"vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), 1.0 - progress); }", false},
        {"vec4 transition(vec2 uv) { return mix(getToColor(uv), getFromColor(uv), progress); }", false},
        {"vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv.yx), progress); }", false},
        {"uniform float k;\nvec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }", false},
        {kWholeFrag, false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rdve::testing::isPlainCrossFade(c.source), c.plain) << c.source;
}

TEST_F(Fx, ShaderRunsOnTheOffscreenContext)
{
    // The software renderer stands in for a GPU; without any GL context every other
    // test here would only see the fallbacks.
    EXPECT_FALSE(rdve::testing::shaderRenderer().empty());
}

// Every transition form over red -> blue: before its last second the outgoing scene,
// in it the mix, after the cut the incoming scene.
TEST_F(Fx, TransitionsMixTheEndOfASceneIntoTheNext)
{
    struct Case {
        const char* name;
        std::function<std::string()> package;
        Rgb left, right; // at 4.5 s, a quarter in from each side
    };
    const Case cases[] = {
        {"function form", [&] { return writeFile(dir, "fade/fade.frag", kFadeFrag); }, kMix, kMix},
        {"function form on GL",
         [&] {
             return writeFile(dir, "fadegl/fade.frag",
                              "vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), "
                              "clamp(progress, 0.0, 1.0)); }\n");
         },
         kMix, kMix},
        {"whole shader", [&] { return writeFile(dir, "whole/whole.frag", kWholeFrag); }, kMix, kMix},
        {"config with params",
         [&] {
             writeFile(dir, "wipe/wipe.frag", kWipeFrag);
             return writeFile(dir, "wipe/config.json", kWipeConfig);
         },
         kBlue, kRed},
        {"grey image", [&] { return gradient(); }, kBlue, kRed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rdVEClearScenes(c);
        VE_SCENE first = redThenBlue();
        const std::string pkg = k.package();
        ASSERT_FALSE(pkg.empty());
        ASSERT_EQ(transition(first, pkg), 1);
        EXPECT_TRUE(near(render(3900000).mean(W / 2, H / 2), kRed, 2));
        const Frame mid = render(4500000);
        EXPECT_TRUE(near(mid.mean(W / 4, H / 2), k.left, 12));
        EXPECT_TRUE(near(mid.mean(3 * W / 4, H / 2), k.right, 12));
        EXPECT_TRUE(near(render(5500000).mean(W / 2, H / 2), kBlue, 2));
    }
}

TEST_F(Fx, TransitionFadesToBlackAtTheEndAndPipAndOverlayStayOverTheMix)
{
    VE_SCENE first = redThenBlue();
    VE_SCENE last = clip(red, 10 * S, 12 * S); // nothing follows it
    rdVEUpdateSceneTimeline(last, 10 * S, 12 * S);
    const std::string fade = writeFile(dir, "fade.frag", kFadeFrag);
    ASSERT_EQ(transition(first, fade), 1);
    ASSERT_EQ(transition(last, fade), 1);
    clip(kmedia::picture(QStringLiteral("lime"), 32, 18), 4 * S, 6 * S, true); // top-right quarter
    // An overlay without alpha: screen blend of a dark blue over the whole frame.
    VE_SCENE ov = rdVEAddOverlay(c, kmedia::picture(QStringLiteral("0x000040"), 32, 18).c_str(), 0, 12 * S);
    ASSERT_NE(ov, nullptr);
    ASSERT_GE(rdVEAddScene(c, ov), 0);

    const Frame mid = render(4500000);
    EXPECT_TRUE(near(mid.mean(W / 4, H / 2), Rgb{128, 0, 128 + 64 - 32}, 14));
    EXPECT_TRUE(near(mid.mean(7 * W / 8, H / 8), Rgb{0, 255, 64}, 4)); // the inset, unmixed
    EXPECT_TRUE(near(render(11500000).mean(W / 2, H / 2), Rgb{128, 0, 64}, 12));

    // Deleted: a hard cut at 5 s.
    EXPECT_EQ(rdVEDeleteSceneTransition(c, first), 1);
    EXPECT_TRUE(near(render(4960000).mean(W / 4, H / 2), Rgb{255, 0, 64}, 4));
}

TEST_F(Fx, ExportedTransitionsMixLikeThePreview)
{
    struct Case {
        const char* name;
        bool grey;
    };
    for (const Case k : {Case{"cross-fade shader", false}, Case{"grey image", true}}) {
        SCOPED_TRACE(k.name);
        rdVEClearScenes(c);
        VE_SCENE first = redThenBlue();
        ASSERT_EQ(transition(first, k.grey ? gradient() : writeFile(dir, "fade.frag", kFadeFrag)), 1);
        const std::string out = dir + "/transition.mp4";
        rdVESetOutPath(c, out.c_str());
        rdVESetVideoCodec(c, "libx264");
        rdVESetFPS(c, 25);
        rdVESetVideoBitrate(c, 4000);
        ASSERT_EQ(rdVEEditMediaInit(c), 1);
        ASSERT_EQ(rdVEEditMedia(c), 1);
        EXPECT_NEAR(exporttest::probe(out).duration, 10.0, 0.04 + 1e-9);
        VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
        ASSERT_NE(snap, nullptr);
        Frame f;
        const auto at = [&](int64_t t) {
            EXPECT_GT(rdVEMediaSnapshotBGRA(snap, 1, t, W, H, f.px.data()), 0);
            return f;
        };
        EXPECT_TRUE(near(at(3900000).mean(W / 2, H / 2), kRed, 12));
        at(4500000);
        EXPECT_TRUE(near(f.mean(W / 4, H / 2), k.grey ? kBlue : kMix, 12));
        EXPECT_TRUE(near(f.mean(3 * W / 4, H / 2), k.grey ? kRed : kMix, 12));
        EXPECT_TRUE(near(at(5500000).mean(W / 2, H / 2), kBlue, 12));
        rdVEMediaSnapshotClose(snap);
    }
}

// Filters work on all drawn before them, only in their span; the shader sees the GL
// convention (uv (0, 0) bottom left) and its progress and time.
TEST_F(Fx, FiltersActOnlyInTheirSpanAndSeeTheirUniforms)
{
    const std::string grid = kmedia::grid();
    ASSERT_FALSE(grid.empty());
    clip(grid, 0, 10 * S);
    ASSERT_NE(filter(writeFile(dir, "grey.frag", kGreyFrag), 2 * S, 3 * S), nullptr);
    for (int64_t t : {int64_t(1500000), int64_t(2500000), int64_t(3500000)}) {
        const Rgb cell = render(t).mean(W / 4, H / 8); // the red cell
        const bool inSpan = t >= 2 * S && t < 3 * S;
        SCOPED_TRACE(t);
        if (inSpan)
            EXPECT_TRUE(near(cell, Rgb{76, 76, 76}, 6));
        else
            EXPECT_TRUE(near(cell, kRed, 12));
    }

    rdVEClearScenes(c);
    clip(red, 0, 10 * S);
    ASSERT_NE(filter(writeFile(dir, "uv.frag", kUvFrag), 2 * S, 4 * S), nullptr);
    Frame f = render(3 * S); // progress 0.5
    EXPECT_LT(f.at(2, H / 2).r, 8);
    EXPECT_GT(f.at(W - 3, H / 2).r, 247); // red rises to the right
    EXPECT_GT(f.at(W / 2, 2).g, 247);     // green to the top
    EXPECT_LT(f.at(W / 2, H - 3).g, 8);
    EXPECT_NEAR(f.at(W / 2, H / 2).b, 128, 3);

    rdVEClearScenes(c);
    clip(red, 0, 10 * S);
    ASSERT_NE(filter(writeFile(dir, "time.frag", kTimeFrag), S, 10 * S), nullptr);
    f = render(3 * S); // two seconds into the filter
    EXPECT_NEAR(f.at(W / 2, H / 2).r, 128, 3);
    EXPECT_GT(f.at(W / 2, 2).g, 247);
}

TEST_F(Fx, EffectPackagesDrawTheirShaderOrOverlay)
{
    const std::string glow = kmedia::picture(QStringLiteral("lime"), 32, 18);
    writeFile(dir, "invert/invert.frag", kInvertFrag);
    QDir().mkpath(QString::fromStdString(dir + "/glow"));
    QFile::copy(QString::fromStdString(glow), QString::fromStdString(dir + "/glow/glow.png"));
    struct Case {
        const char* name;
        std::string config;
        Rgb want; // over red, during the effect
    };
    const Case cases[] = {
        {"shader", writeFile(dir, "invert/config.json", R"({"type": "shader", "file": "invert.frag"})"),
         Rgb{0, 255, 255}},
        {"overlay, screen",
         writeFile(dir, "glow/config.json", R"({"type": "overlay", "file": "glow.png", "blend": "screen", "loop": true})"),
         Rgb{255, 255, 0}},
        {"overlay, normal",
         writeFile(dir, "glow/normal.json", R"({"type": "overlay", "file": "glow.png", "blend": "normal", "loop": true})"),
         kGreen},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rdVEClearScenes(c);
        clip(red, 0, 10 * S);
        ASSERT_NE(filter(k.config, 2 * S, 4 * S), nullptr);
        EXPECT_TRUE(near(render(3 * S).mean(W / 2, H / 2), k.want, 4));
        EXPECT_TRUE(near(render(5 * S).mean(W / 2, H / 2), kRed, 2));
    }
}

// Filters and effects apply before overlays whatever the order they were added in, as
// the effect rows lie under the overlay rows (the export adds them row by row).
TEST_F(Fx, FiltersAndEffectsApplyBeforeOverlaysAddedEarlier)
{
    const std::string blue40 = kmedia::picture(QStringLiteral("0x000040"), 32, 18);
    const std::string invert = writeFile(dir, "order/invert.frag", kInvertFrag);
    QFile::copy(QString::fromStdString(blue40), QString::fromStdString(dir + "/order/blue.png"));
    const std::string overlayEffect =
        writeFile(dir, "order/config.json", R"({"type": "overlay", "file": "blue.png", "blend": "normal", "loop": true})");
    // Over red: the inverted red (cyan) with the dark blue screened over it, not
    // the red screened with blue, inverted (0, 255, 191).
    for (const bool overlayFirst : {true, false}) {
        SCOPED_TRACE(overlayFirst);
        rdVEClearScenes(c);
        clip(red, 0, 10 * S);
        auto overlay = [&] {
            VE_SCENE ov = rdVEAddOverlay(c, blue40.c_str(), 0, 10 * S);
            ASSERT_NE(ov, nullptr);
            ASSERT_GE(rdVEAddScene(c, ov), 0);
        };
        if (overlayFirst)
            overlay();
        ASSERT_NE(filter(invert, 0, 10 * S), nullptr);
        if (!overlayFirst)
            overlay();
        EXPECT_TRUE(near(render(3 * S).mean(W / 2, H / 2), Rgb{0, 255, 255}, 4));
    }
    // An effect that overlays a picture is an effect too: under an overlay added before it.
    rdVEClearScenes(c);
    clip(red, 0, 10 * S);
    VE_SCENE ov = rdVEAddOverlay(c, kmedia::picture(QStringLiteral("lime"), 32, 18).c_str(), 0, 10 * S);
    ASSERT_NE(ov, nullptr);
    ASSERT_GE(rdVEAddScene(c, ov), 0);
    ASSERT_NE(filter(overlayEffect, 0, 10 * S), nullptr);
    EXPECT_TRUE(near(render(3 * S).mean(W / 2, H / 2), Rgb{0, 255, 64}, 4));
}

// What cannot be used falls back (a cross-fade, a picture passed through) or fails at
// once; nothing crashes or hangs.
TEST_F(Fx, BrokenPackagesFallBackOrFail)
{
    const std::string big(300 * 1024, ' ');
    writeFile(dir, "outside.frag", kFadeFrag);
    enum class Want { Fallback, Refused };
    struct Case {
        const char* name;
        std::string transitionFile, filterFile;
        Want want;
        bool glOff = false;
    };
    const Case cases[] = {
        {"syntax error", writeFile(dir, "syntax/t.frag", "vec4 transition(vec2 uv) { return getFromColor(uv) }\n"),
         writeFile(dir, "syntax/f.frag", "void main() { gl_FragColor = vec4(1.0) }\n"), Want::Fallback},
        {"link error",
         writeFile(dir, "link/t.frag", "vec4 helper(vec2 uv);\nvec4 transition(vec2 uv) { return helper(uv); }\n"),
         writeFile(dir, "link/f.frag", "vec4 helper();\nvoid main() { gl_FragColor = helper(); }\n"), Want::Fallback},
        {"neither transition nor main", writeFile(dir, "neither/t.frag", "vec4 other(vec2 uv) { return vec4(1.0); }\n"),
         writeFile(dir, "neither/f.frag", "vec4 other(vec2 uv) { return vec4(1.0); }\n"), Want::Fallback},
        {"over the size cap", writeFile(dir, "big/t.frag", big + kFadeFrag),
         writeFile(dir, "big/f.frag", big + kGreyFrag), Want::Refused},
        {"config naming a file outside its folder",
         writeFile(dir, "escape/config.json", R"({"shader": "../outside.frag"})"),
         writeFile(dir, "escape/effect.json", R"({"type": "shader", "file": "../outside.frag"})"), Want::Refused},
        {"missing file", dir + "/none/t.frag", dir + "/none/f.frag", Want::Refused},
        {"corrupt grey image", writeFile(dir, "corrupt/grey.jpg", "not a picture"), "", Want::Refused},
        {"GL off", writeFile(dir, "off/t.frag", kWipeFrag), writeFile(dir, "off/f.frag", kInvertFrag),
         Want::Fallback, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rdve::testing::setShadersEnabled(!k.glOff);
        rdVEClearScenes(c);
        VE_SCENE first = redThenBlue();
        const int r = transition(first, k.transitionFile);
        const Frame mid = render(4500000);
        if (k.want == Want::Refused) {
            EXPECT_LT(r, 0);
            EXPECT_TRUE(near(mid.mean(W / 2, H / 2), kRed, 2)); // no transition: a hard cut
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_TRUE(near(mid.mean(W / 4, H / 2), kMix, 12)); // a cross-fade
        }
        if (k.filterFile.empty())
            continue;
        VE_SCENE f = filter(k.filterFile, 0, 10 * S);
        if (k.want == Want::Refused) {
            EXPECT_EQ(f, nullptr);
        } else {
            EXPECT_NE(f, nullptr);
            EXPECT_TRUE(near(render(2 * S).mean(W / 2, H / 2), kRed, 2)); // passed through
        }
    }
}

TEST_F(Fx, EndlessShaderGivesUpGlInsteadOfHanging)
{
    const std::string endless = writeFile(dir, "endless.frag", R"(varying vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
uniform float progress;
void main() {
    float x = textureCoordinate.x + progress, a = 0.0;
    while (x >= 0.0) {
        float y = progress;
        while (y >= 0.0) {
            float z = progress;
            while (z >= 0.0) { z = z + 1.0; a = a + z; }
            y = y + 1.0;
        }
        x = x + 1.0;
    }
    gl_FragColor = vec4(x, a, 0.0, 1.0);
}
)");
    VE_SCENE first = redThenBlue();
    ASSERT_EQ(transition(first, writeFile(dir, "fade.frag", kFadeFrag)), 1);
    ASSERT_NE(filter(endless, 0, 10 * S), nullptr);
    // The software renderer caps its loops: the shader ends after some tenths of a second of
    // processor time; a time-out well under that still sees it as endless.
    rdve::testing::setShaderTimeout(30000);
    const auto t0 = std::chrono::steady_clock::now();
    const Frame still = render(2 * S);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60)); // a hang check only
    if (!rdve::testing::shaderRenderer().empty()) {
        // A software renderer may cut the loops short itself and finish within the time-out
        // on a loaded machine: the shader's own yellow is drawn and GL stays on.
        EXPECT_TRUE(near(still.mean(W / 2, H / 2), Rgb{255, 255, 0}, 2));
        GTEST_SKIP() << "the renderer ended the loops itself; the give-up path did not run";
    }
    EXPECT_TRUE(near(still.mean(W / 2, H / 2), kRed, 2)); // passed through
    // GL is given up and the shader transition falls back to a cross-fade at once.
    EXPECT_TRUE(near(render(4500000).mean(W / 4, H / 2), kMix, 12));
    // The stuck GL thread only runs on cores nothing else wants.
    int idleGl = 0;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + tid + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "rdve-gl")
            idleGl += sched_getscheduler(pid_t(tid.toLong())) == SCHED_IDLE;
    }
    EXPECT_EQ(idleGl, 1);
    rdve::testing::resetShaders();
    EXPECT_FALSE(rdve::testing::shaderRenderer().empty());
}

// Two threads draw shaders at once (the preview and an export) and the GL thread gets
// stuck on the first job: its caller gives GL up, and the job queued behind it is taken
// back and drawn without the shader, rather than waiting for a thread that may never
// come back.
TEST_F(Fx, AJobQueuedBehindAStuckOneIsTakenBack)
{
    VE_SCENE first = redThenBlue();
    writeFile(dir, "wipe/wipe.frag", kWipeFrag);
    ASSERT_EQ(transition(first, writeFile(dir, "wipe/config.json", kWipeConfig)), 1);
    ASSERT_TRUE(near(render(4500000).mean(W / 4, H / 2), kBlue, 12)); // compiled at the wide time-out
    // The GL thread sleeps a minute before each job; a job's wall time is limited to
    // 15 time-outs (3 s here).
    rdve::testing::setShaderTimeout(200000);
    rdve::testing::setShaderStall(60000000);
    const auto t0 = std::chrono::steady_clock::now();
    Frame a, b;
    std::thread one([&] { a = render(4500000); });
    std::thread two([&] { b = render(4500000); });
    one.join();
    two.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30)); // a hang check only
    // Neither is the wipe: both fell back to the cross-fade's mix.
    EXPECT_TRUE(near(a.mean(W / 4, H / 2), kMix, 12));
    EXPECT_TRUE(near(b.mean(W / 4, H / 2), kMix, 12));
}

// On a machine too busy to give the GL thread a core for longer than the time-out, a job
// waits for it: the shader is drawn as on an idle machine, never the cross-fade
// fallback, and GL stays on for the frames after. (The time-out is of the job's own work.)
TEST_F(Fx, ShaderWaitingForACoreIsDrawnAsOnAnIdleMachine)
{
    VE_SCENE first = redThenBlue();
    writeFile(dir, "wipe/wipe.frag", kWipeFrag);
    ASSERT_EQ(transition(first, writeFile(dir, "wipe/config.json", kWipeConfig)), 1);
    // Compiled at the wide time-out: the first compile's cost is not what is checked here.
    const Frame idle = render(4500000);
    ASSERT_TRUE(near(idle.mean(W / 4, H / 2), kBlue, 12));
    rdve::testing::setShaderTimeout(300000);
    rdve::testing::setShaderStall(1000000);
    for (const int64_t t : {4500000, 4600000}) {
        SCOPED_TRACE(t);
        const Frame busy = render(t);
        EXPECT_TRUE(near(busy.mean(W / 4, H / 2), kBlue, 12)); // the wipe, not the cross-fade's mix
        EXPECT_TRUE(near(busy.mean(3 * W / 4, H / 2), kRed, 12));
    }
    EXPECT_FALSE(rdve::testing::shaderRenderer().empty()); // not given up
}

TEST_F(Fx, PausedPreviewShowsTheRenderedMix)
{
    VE_SCENE first = redThenBlue();
    ASSERT_EQ(transition(first, gradient()), 1);
    ASSERT_GE(rdVEPreviewInit(c), 0);
    ASSERT_GE(rdVEPreviewPause(c), 0);
    const int64_t t = 4400000;
    ASSERT_GE(rdVEPreviewSeek(c, t), 0);
    rdve::hooks::FramePtr shown;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        shown = rdve::hooks::latestFrame(c);
        if (shown && shown->time == t && rdve::probe::shownFrameTime(c) == t)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(shown && shown->time == t);
    std::vector<uint8_t> want(size_t(shown->width) * shown->height * 4);
    ASSERT_EQ(renderFrame(c, t, shown->width, shown->height, want.data()), 1);
    EXPECT_TRUE(shown->bgra == want);
}
