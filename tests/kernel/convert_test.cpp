// Composed frames reach the encoder through the SIMD BGRA -> 4:2:0 conversion: same
// colours as the swscale conversion it replaced and as frames passed straight through.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int64_t S = 1000000;

struct Planes {
    int w, h;
    std::vector<uint8_t> y, u, v;
    Planes(int w, int h) : w(w), h(h), y(size_t(w) * h), u(size_t(w / 2) * (h / 2)), v(size_t(w / 2) * (h / 2)) {}
    const std::vector<uint8_t>& plane(int p) const { return p == 0 ? y : p == 1 ? u : v; }
};

double psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double se = 0;
    for (size_t i = 0; i < n; ++i)
        se += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

// A test card: saturated bars on the top third, a grey and a colour gradient in the
// middle third, fine black-on-white "text" (one-pixel strokes) at the bottom.
std::vector<uint8_t> testCard(int w, int h)
{
    static const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                       {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            int r, g, b;
            if (y < h / 3) {
                const uint8_t* c = bars[x * 8 / w];
                r = c[0], g = c[1], b = c[2];
            } else if (y < 2 * h / 3) {
                const int t = x * 255 / std::max(1, w - 1);
                if (y < h / 2)
                    r = g = b = t;
                else
                    r = t, g = 255 - t, b = (t * 3) % 256;
            } else {
                // Glyph-like strokes: a pattern of one-pixel lines and dots.
                const bool ink = (x % 7 == 1 && (y / 5) % 3 != 2) || (y % 9 == 4 && (x / 4) % 4 != 3) || ((x + y) % 13 == 0);
                r = g = b = ink ? 0 : 255;
            }
            p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r), p[3] = 255;
        }
    return px;
}

Planes convert(const std::vector<uint8_t>& bgra, int w, int h, bool simd)
{
    Planes out(w, h);
    EXPECT_EQ(rdve::testing::convertToI420(bgra.data(), w, h, simd, out.y.data(), out.u.data(), out.v.data()),
              RDVE_OK);
    return out;
}

TEST(KernelConvert, SimdMatchesSwscaleOnATestCard)
{
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1920, 1080}, Case{320, 180}, Case{2, 2}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const auto card = testCard(c.w, c.h);
        const Planes fast = convert(card, c.w, c.h, true), ref = convert(card, c.w, c.h, false);
        for (int p = 0; p < 3; ++p)
            EXPECT_GE(psnr(fast.plane(p).data(), ref.plane(p).data(), fast.plane(p).size()), 45.0) << "plane " << p;
    }
    // Flat areas (the middle of each bar, away from its edges) within ±1.
    const int w = 1920, h = 1080;
    const auto card = testCard(w, h);
    const Planes fast = convert(card, w, h, true), ref = convert(card, w, h, false);
    for (int bar = 0; bar < 8; ++bar) {
        for (int p = 0; p < 3; ++p) {
            const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
            const int x = (2 * bar + 1) * pw / 16, y = ph / 6;
            const size_t i = size_t(y) * pw + x;
            EXPECT_NEAR(fast.plane(p)[i], ref.plane(p)[i], 1) << "bar " << bar << " plane " << p;
        }
    }
    // Limited range: white and black bars at 235 and 16 luma, neutral chroma.
    EXPECT_NEAR(fast.y[size_t(h / 6) * w + w / 16], 235, 1);
    EXPECT_NEAR(fast.y[size_t(h / 6) * w + 15 * w / 16], 16, 1);
    EXPECT_NEAR(fast.u[size_t(h / 12) * (w / 2) + w / 32], 128, 1);
}

TEST(KernelConvert, BadArgumentsAreRefused)
{
    std::vector<uint8_t> px(16 * 4), y(16), u(4), v(4);
    EXPECT_LT(rdve::testing::convertToI420(px.data(), 3, 4, true, y.data(), u.data(), v.data()), 0);
    EXPECT_LT(rdve::testing::convertToI420(nullptr, 4, 4, true, y.data(), u.data(), v.data()), 0);
    EXPECT_LT(rdve::testing::convertToI420(px.data(), 0, 4, true, y.data(), u.data(), v.data()), 0);
}

// Every frame of path's picture as planar 4:2:0, through the ffmpeg tool.
std::vector<Planes> decodeAll(const std::string& path, int w, int h)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-i", QString::fromStdString(path), "-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
    p.waitForFinished(120000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<Planes> frames;
    const size_t fs = size_t(w) * h * 3 / 2;
    for (size_t off = 0; off + fs <= size_t(raw.size()); off += fs) {
        Planes f(w, h);
        const auto* d = reinterpret_cast<const uint8_t*>(raw.constData()) + off;
        std::copy(d, d + f.y.size(), f.y.begin());
        std::copy(d + f.y.size(), d + f.y.size() + f.u.size(), f.u.begin());
        std::copy(d + f.y.size() + f.u.size(), d + fs, f.v.begin());
        frames.push_back(std::move(f));
    }
    return frames;
}

// One export: the clip passed straight through for its first second, then the same
// seconds of it composed (a zoom region over the whole picture draws it unchanged).
TEST(KernelConvert, ComposedAndPassedThroughFramesOfAClipAgree)
{
    const int w = 320, h = 240;
    const std::string src = kmedia::make(
        "convert_src.mp4", QStringList{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v",
                                       "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(src.empty());
    const std::string out = kmedia::dir().toStdString() + "/convert_out.mp4";
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    ASSERT_EQ(rdVESetFrameSize(c, w, h), 1);
    for (int k = 0; k < 2; ++k) {
        VE_SCENE s = rdVECreateScene(k * S, (k + 1) * S);
        VE_MEDIA m = rdVESceneAddMedia(s, src.c_str());
        ASSERT_NE(m, nullptr);
        rdVESetMediaTimeLine(m, 0, S);
        rdVESetMediaCutTime(m, 0, S);
        if (k == 1) {
            ASSERT_NE(rdVEMediaAddZoom(m, 0, S, SLIDE_RECT{0, 0, 1, 1}), nullptr);
        }
        ASSERT_GE(rdVEAddScene(c, s), 0);
    }
    rdVESetOutPath(c, out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, 25);
    rdVESetVideoBitrate(c, 40000); // near lossless: the encoder adds no difference of its own
    ASSERT_EQ(rdVEEditMediaInit(c), RDVE_OK);
    ASSERT_EQ(rdVEEditMedia(c), RDVE_OK);
    rdVEVirtualVideoDestory(c);

    const auto frames = decodeAll(out, w, h);
    ASSERT_EQ(frames.size(), 50u);
    for (int i = 0; i < 25; i += 6) {
        for (int p = 0; p < 3; ++p) {
            EXPECT_GE(psnr(frames[size_t(i)].plane(p).data(), frames[size_t(i) + 25].plane(p).data(),
                           frames[size_t(i)].plane(p).size()),
                      45.0)
                << "frame " << i << " plane " << p;
        }
    }
}

} // namespace
