// Beauty effects: the face landmark model, skin smoothing, brightening and tone, thin face
// and big eyes, on a portrait photo, through the one render path.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <vector>

using rdve::testing::renderFrame;

namespace {

constexpr int N = 512; // the portrait's size and the frame's
constexpr int64_t S = 1000000;
const char* const kModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

using Pixels = std::vector<uint8_t>;

std::string portrait()
{
    return rwtest::facePhoto().toStdString();
}

struct Face {
    bool found = false;
    double l = 0, t = 0, r = 0, b = 0;
    std::array<double, 136> pts{};
    double x(int i) const { return pts[size_t(2 * i)]; }
    double y(int i) const { return pts[size_t(2 * i + 1)]; }
};

// The face in px (size x size); with `before`, as followed from the face in that picture.
Face findFace(const Pixels& px, const Pixels* before = nullptr, int size = N)
{
    Face f;
    double box[4];
    f.found = before ? rdve::testing::followFace(before->data(), px.data(), size, size, box, f.pts.data())
                     : rdve::testing::findFace(px.data(), size, size, box, f.pts.data());
    f.l = box[0];
    f.t = box[1];
    f.r = box[2];
    f.b = box[3];
    return f;
}

// The frame at t of a composition showing path alone, size x size pixels.
Pixels renderWith(const std::string& path, const std::function<void(VE_MEDIA)>& setup, int64_t t = S, int size = N)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 2 * S);
    VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
    EXPECT_NE(m, nullptr);
    rdVEAddScene(c, s);
    setup(m);
    Pixels px(size_t(size) * size * 4);
    EXPECT_EQ(renderFrame(c, t, size, size, px.data()), 1);
    rdVEVirtualVideoDestory(c);
    return px;
}

double luma(const Pixels& p, int x, int y)
{
    const uint8_t* q = &p[(size_t(y) * N + x) * 4];
    return 0.299 * q[2] + 0.587 * q[1] + 0.114 * q[0];
}

struct Box {
    int x0, y0, x1, y1;
};

double meanLuma(const Pixels& p, Box b)
{
    double s = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            s += luma(p, x, y);
    return s / double((b.x1 - b.x0) * (b.y1 - b.y0));
}

// Mean absolute difference of neighbours: the high frequencies.
double detail(const Pixels& p, Box b)
{
    double s = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x + 1 < b.x1; ++x)
            s += std::abs(luma(p, x + 1, y) - luma(p, x, y));
    return s / double((b.x1 - b.x0 - 1) * (b.y1 - b.y0));
}

double redOverGreen(const Pixels& p, Box b)
{
    double r = 0, g = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            r += p[(size_t(y) * N + x) * 4 + 2];
            g += p[(size_t(y) * N + x) * 4 + 1];
        }
    return r / g;
}

// Dark pixels (an eye's iris and lashes) within the box.
int darkPixels(const Pixels& p, Box b)
{
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            n += luma(p, x, y) < 70;
    return n;
}

Box around(double cx, double cy, double half)
{
    return Box{int(cx - half), int(cy - half), int(cx + half), int(cy + half)};
}

class Beauty : public ::testing::Test {
protected:
    void SetUp() override
    {
        photo = portrait();
        if (photo.empty() || !QFileInfo::exists(QString::fromUtf8(kModel)))
            GTEST_SKIP() << "the portrait or the landmark model is not installed (scripts/install-deps)";
        ASSERT_EQ(rdVEDlibFaceInit2(kModel), 1);
        ASSERT_TRUE(rdve::testing::waitFaceModel());
    }
    std::string photo;
};

} // namespace

// The model: a good path loads once; null, empty, missing and corrupt paths fail and keep
// the model loaded before.
TEST_F(Beauty, ModelLoadsOnceAndBadPathsKeepIt)
{
    const int reads = rdve::testing::faceModelReads();
    EXPECT_EQ(rdVEDlibFaceInit2(kModel), 1);
    EXPECT_TRUE(rdve::testing::waitFaceModel());
    EXPECT_EQ(rdve::testing::faceModelReads(), reads);

    const QString dir = rwtest::makeTempDir(QStringLiteral("face"));
    QFile corrupt(dir + "/face_small.dat");
    corrupt.open(QIODevice::WriteOnly);
    corrupt.write("not a landmark model, only some text\n");
    corrupt.close();
    const std::string corruptPath = corrupt.fileName().toStdString(), missing = (dir + "/none.dat").toStdString();
    const std::string folder = dir.toStdString();
    for (const char* bad : {static_cast<const char*>(nullptr), "", missing.c_str(), corruptPath.c_str(), folder.c_str()}) {
        SCOPED_TRACE(bad ? bad : "(null)");
        EXPECT_LT(rdVEDlibFaceInit2(bad), 0);
        EXPECT_TRUE(rdve::testing::waitFaceModel());
    }
    EXPECT_TRUE(findFace(renderWith(photo, [](VE_MEDIA) {})).found);
}

// Landmarks, and what each effect does to the portrait.
TEST_F(Beauty, EachEffectChangesThePortraitItsWay)
{
    const Pixels plain = renderWith(photo, [](VE_MEDIA) {});
    const Face f = findFace(plain);
    ASSERT_TRUE(f.found);
    const double fw = f.r - f.l, fh = f.b - f.t;
    for (int i = 0; i < 68; ++i) { // the jaw may reach a little past the box
        EXPECT_GE(f.x(i), f.l - fw * 0.15) << i;
        EXPECT_LE(f.x(i), f.r + fw * 0.15) << i;
        EXPECT_GE(f.y(i), f.t - fh * 0.15) << i;
        EXPECT_LE(f.y(i), f.b + fh * 0.15) << i;
    }
    double eyes = 0, mouth = 0;
    for (int i = 36; i < 48; ++i)
        eyes += f.y(i) / 12;
    for (int i = 48; i < 68; ++i)
        mouth += f.y(i) / 20;
    EXPECT_LT(eyes, mouth);

    // Every value 0 is the untouched picture.
    EXPECT_EQ(renderWith(photo,
                         [](VE_MEDIA m) {
                             rdVESetMediaBeautyBlurIntensity(m, 40);
                             rdVESetMediaBeautyBlurIntensity(m, 0);
                             rdVESetMediaBeautyBrightIntensity(m, 0);
                             rdVESetMediaBeautyToneIntensity(m, 0);
                             rdVESetMediaThinFaceIntensity(m, 0);
                             rdVESetMediaBigEyeIntensity(m, 0);
                         }),
              plain);

    // Thin face: only the jaw and what lies within a fifth of the face's width of it
    // changes; the cheeks move in, or out.
    double jl = N, jt = N, jr = 0, jb = 0;
    for (int i = 3; i <= 13; ++i) {
        jl = std::min(jl, f.x(i));
        jr = std::max(jr, f.x(i));
        jt = std::min(jt, f.y(i));
        jb = std::max(jb, f.y(i));
    }
    const double reach = 0.25 * fw;
    const Box grown{int(jl - reach), int(jt - reach), int(jr + reach) + 1, int(jb + reach) + 1};
    const Pixels thin = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaThinFaceIntensity(m, 50); });
    const Pixels wide = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaThinFaceIntensity(m, -50); });
    int outside = 0, inside = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const bool in = x >= grown.x0 && x < grown.x1 && y >= grown.y0 && y < grown.y1;
            const bool changed = std::memcmp(&thin[(size_t(y) * N + x) * 4], &plain[(size_t(y) * N + x) * 4], 3) != 0;
            (in ? inside : outside) += changed;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 500);
    // The jaw's landmarks follow the picture: closer to the nose when thinner (the face
    // followed from the plain frame: a thinned face can be too narrow for a fresh search).
    const Face ft = findFace(thin, &plain), fwide = findFace(wide, &plain);
    ASSERT_TRUE(ft.found && fwide.found);
    const auto jawWidth = [](const Face& g) { return g.x(12) - g.x(4); };
    EXPECT_LT(jawWidth(ft), jawWidth(f) - 1);
    EXPECT_GT(jawWidth(fwide), jawWidth(f) + 1);

    // Big eyes: the dark of each eye grows, or shrinks.
    const Pixels big = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaBigEyeIntensity(m, 50); });
    const Pixels small = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaBigEyeIntensity(m, -50); });
    for (int e : {36, 42}) {
        double cx = 0, cy = 0;
        for (int i = e; i < e + 6; ++i) {
            cx += f.x(i) / 6;
            cy += f.y(i) / 6;
        }
        // The eye itself, not the brow above it (a magnified eye pushes the brow out).
        const Box eye = around(cx, cy, 0.6 * std::abs(f.x(e + 3) - f.x(e)));
        SCOPED_TRACE(e);
        EXPECT_GT(darkPixels(big, eye), darkPixels(plain, eye) * 1.05);
        EXPECT_LT(darkPixels(small, eye), darkPixels(plain, eye) * 0.95);
    }

    // Smoothing flattens the cheeks more than what is not skin; brightening lifts the
    // skin; tone turns it rosier.
    const Box cheek = around((f.x(2) + f.x(31)) / 2, (f.y(2) + f.y(31)) / 2, fw / 12);
    const Box other = Box{8, 8, 72, 72}; // the background, top left
    const Pixels smooth = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaBeautyBlurIntensity(m, 50); });
    EXPECT_LT(detail(smooth, cheek) / detail(plain, cheek), detail(smooth, other) / detail(plain, other) - 0.04);
    const Pixels bright = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaBeautyBrightIntensity(m, 50); });
    EXPECT_GT(meanLuma(bright, cheek), meanLuma(plain, cheek) + 3);
    const Pixels tone = renderWith(photo, [](VE_MEDIA m) { rdVESetMediaBeautyToneIntensity(m, 50); });
    EXPECT_GT(redOverGreen(tone, cheek), redOverGreen(plain, cheek) + 0.02);
}

// A moving face is followed: its landmarks keep up with it every frame (the box follows
// them between searches), and the searches every few frames, made around where it was,
// find it where it went.
TEST_F(Beauty, AMovingFaceIsFollowed)
{
    const Pixels plain = renderWith(photo, [](VE_MEDIA) {});
    constexpr int kFrames = 12, kStep = 3; // pixels a frame, to the right
    std::vector<Pixels> frames(kFrames, Pixels(plain.size()));
    std::vector<const uint8_t*> ptrs;
    for (int i = 0; i < kFrames; ++i) {
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                std::memcpy(&frames[size_t(i)][(size_t(y) * N + x) * 4],
                            &plain[(size_t(y) * N + std::max(0, x - i * kStep)) * 4], 4);
        ptrs.push_back(frames[size_t(i)].data());
    }
    std::vector<double> out(size_t(kFrames) * 140);
    const int searches = rdve::testing::trackFaces(ptrs.data(), kFrames, N, N, out.data());
    EXPECT_EQ(searches, 3); // the first frame, then every fifth
    const auto at = [&](int frame, int k) { return out[size_t(frame) * 140 + size_t(k)]; };
    const double nose0 = at(0, 4 + 2 * 30);
    ASSERT_GT(at(0, 2), at(0, 0));
    for (int i = 1; i < kFrames; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(at(i, 2), at(i, 0)); // found
        EXPECT_NEAR(at(i, 4 + 2 * 30), nose0 + i * kStep, 3.0);
    }
}

// Without a model thin face and big eyes do nothing; smoothing still acts.
TEST_F(Beauty, WithoutAModelOnlyTheSkinSteps)
{
    const Pixels plain = renderWith(photo, [](VE_MEDIA) {});
    EXPECT_EQ(rdVEDlibFaceUnInit(), 1);
    EXPECT_FALSE(rdve::testing::waitFaceModel());
    EXPECT_EQ(renderWith(photo,
                         [](VE_MEDIA m) {
                             rdVESetMediaThinFaceIntensity(m, 60);
                             rdVESetMediaBigEyeIntensity(m, 60);
                         }),
              plain);
    EXPECT_NE(renderWith(photo, [](VE_MEDIA m) { rdVESetMediaBeautyBlurIntensity(m, 60); }), plain);
    ASSERT_EQ(rdVEDlibFaceInit2(kModel), 1);
    EXPECT_TRUE(rdve::testing::waitFaceModel());
}

// The export draws what the preview draws.
TEST_F(Beauty, ExportedFramesMatchTheRenderedOnes)
{
    const std::string out = rwtest::makeTempDir(QStringLiteral("beautyexport")).toStdString() + "/beauty.mp4";
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    ASSERT_EQ(rdVESetFrameSize(c, N, N), 1);
    VE_SCENE s = rdVECreateScene(0, S);
    VE_MEDIA m = rdVESceneAddMedia(s, photo.c_str());
    rdVEAddScene(c, s);
    rdVESetMediaBeautyBlurIntensity(m, 60);
    rdVESetMediaBeautyToneIntensity(m, 40);
    rdVESetMediaThinFaceIntensity(m, 60);
    rdVESetMediaBigEyeIntensity(m, 60);
    rdVESetOutPath(c, out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, 25);
    rdVESetVideoBitrate(c, 8000);
    ASSERT_EQ(rdVEEditMediaInit(c), 1);
    ASSERT_EQ(rdVEEditMedia(c), 1);
    VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(out.c_str());
    ASSERT_NE(snap, nullptr);
    Pixels exported(size_t(N) * N * 4), rendered(exported.size());
    ASSERT_GT(rdVEMediaSnapshotBGRA(snap, 1, 520000, N, N, exported.data()), 0);
    ASSERT_EQ(renderFrame(c, 500000, N, N, rendered.data()), 1);
    double se = 0;
    for (size_t i = 0; i < exported.size(); i += 4)
        for (int k = 0; k < 3; ++k)
            se += double(exported[i + k] - rendered[i + k]) * (exported[i + k] - rendered[i + k]);
    EXPECT_GE(10 * std::log10(255.0 * 255.0 / (se / double(N * N * 3))), 35.0);
    rdVEMediaSnapshotClose(snap);
    rdVEVirtualVideoDestory(c);
}

// A frame asked for while the model is still being read waits for it: the first frames
// of an export or a preview started just after a project was opened have their warp
// (the render waits for the loading thread: ThreadSanitizer too, see extra.cmake).
TEST(KernelThreads, AFrameAskedForWhileTheModelLoadsHasItsWarp)
{
    const std::string photo = portrait();
    if (photo.empty() || !QFileInfo::exists(QString::fromUtf8(kModel)))
        GTEST_SKIP() << "the portrait or the landmark model is not installed";
    ASSERT_EQ(rdVEDlibFaceInit2(kModel), 1);
    ASSERT_TRUE(rdve::testing::waitFaceModel());
    const auto warp = [](VE_MEDIA m) {
        rdVESetMediaThinFaceIntensity(m, 60);
        rdVESetMediaBigEyeIntensity(m, 60);
    };
    const Pixels plain = renderWith(photo, [](VE_MEDIA) {});
    const Pixels warped = renderWith(photo, warp);
    ASSERT_NE(warped, plain);
    EXPECT_EQ(rdVEDlibFaceUnInit(), 1);
    ASSERT_EQ(rdVEDlibFaceInit2(kModel), 1); // the model is being read from here on
    EXPECT_EQ(renderWith(photo, warp), warped);
    EXPECT_TRUE(rdve::testing::waitFaceModel());
}

namespace {

// Where each pixel of a warped picture took its colour from, as a move (x, y) per pixel.
// Two pictures are warped whose blue and green count the columns and rows (mod 256, the
// second half a turn on), and each pixel is read in the one where it lies far from the
// count's wrap: a move of less than 64 pixels is read to half a pixel.
struct Moves {
    int size = 0;
    std::vector<double> dx, dy;
    double x(int px, int py) const { return dx[size_t(py) * size + px]; }
    double y(int px, int py) const { return dy[size_t(py) * size + px]; }
};

Moves movesOf(int size, const double box[4], const double points[136], int thinFace, int bigEye)
{
    std::array<Pixels, 2> warped;
    for (int k = 0; k < 2; ++k) {
        Pixels& p = warped[size_t(k)];
        p.resize(size_t(size) * size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                uint8_t* q = &p[(size_t(y) * size + x) * 4];
                q[0] = uint8_t((x + 128 * k) & 255);
                q[1] = uint8_t((y + 128 * k) & 255);
                q[2] = 0;
                q[3] = 255;
            }
        rdve::testing::warpFace(p.data(), size, size, box, points, thinFace, bigEye);
    }
    Moves m;
    m.size = size;
    m.dx.resize(size_t(size) * size);
    m.dy.resize(m.dx.size());
    const auto read = [&](int c, int channel, size_t i) {
        const int k = ((c + 64) & 255) < 128 ? 1 : 0; // the picture in which c counts 64 ... 191
        const int here = (c + 128 * k) & 255;
        return double(here - warped[size_t(k)][i * 4 + size_t(channel)]);
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const size_t i = size_t(y) * size + x;
            m.dx[i] = read(x, 0, i);
            m.dy[i] = read(y, 1, i);
        }
    return m;
}

} // namespace

// Thin face and big eyes move the picture smoothly: a move fades to nothing towards the
// rim of the part it changes, so no edge is cut across the neck, the cheeks or the brows.
TEST_F(Beauty, WarpsFadeOutWithoutASeam)
{
    const Face f = findFace(renderWith(photo, [](VE_MEDIA) {}));
    ASSERT_TRUE(f.found);
    // The face twice as large as found, so that a seam shows by several pixels; in the
    // box the detector gave, and in a box that ends at the chin (the detector's box of
    // another face may).
    constexpr int kSize = 2 * N;
    double points[136];
    for (size_t i = 0; i < 136; ++i)
        points[i] = 2 * f.pts[i];
    double tight[4] = {kSize, kSize, 0, 0};
    for (int i = 0; i < 68; ++i) {
        tight[0] = std::min(tight[0], points[2 * i]);
        tight[1] = std::min(tight[1], points[2 * i + 1]);
        tight[2] = std::max(tight[2], points[2 * i]);
        tight[3] = std::max(tight[3], points[2 * i + 1]);
    }
    const double found[4] = {2 * f.l, 2 * f.t, 2 * f.r, 2 * f.b};
    struct Case {
        const double* box;
        int thin, big;
    };
    for (const Case c : {Case{found, 100, 0}, Case{found, -100, 0}, Case{found, 0, 100}, Case{found, 0, -100},
                         Case{found, 100, 100}, Case{tight, 100, 0}, Case{tight, -100, 0}, Case{tight, 100, 100}}) {
        SCOPED_TRACE(testing::Message() << (c.box == tight ? "box at the chin" : "box found") << ", thin face "
                                        << c.thin << ", big eyes " << c.big);
        const Moves m = movesOf(kSize, c.box, points, c.thin, c.big);
        double most = 0, step = 0;
        int stepX = 0, stepY = 0;
        for (int y = 0; y + 1 < kSize; ++y)
            for (int x = 0; x + 1 < kSize; ++x) {
                most = std::max({most, std::abs(m.x(x, y)), std::abs(m.y(x, y))});
                // How much the move changes from one pixel to the next, across and down.
                const double d = std::max({std::abs(m.x(x + 1, y) - m.x(x, y)), std::abs(m.y(x + 1, y) - m.y(x, y)),
                                           std::abs(m.x(x, y + 1) - m.x(x, y)), std::abs(m.y(x, y + 1) - m.y(x, y))});
                if (d > step) {
                    step = d;
                    stepX = x;
                    stepY = y;
                }
            }
        EXPECT_GE(most, 4.0) << "the warp moves the face";
        EXPECT_LE(step, 2.0) << "a seam at (" << stepX << ", " << stepY << ")";
        // Thin face narrows the face: the chin and the neck under it stay about where they
        // are (the cheeks move several times as far).
        const int chinX = int(points[16]), chinY = int(points[17]);
        const double neckGap = 0.1 * (c.box[2] - c.box[0]);
        for (const int y : {chinY, chinY + int(neckGap)})
            EXPECT_LE(std::hypot(m.x(chinX, y), m.y(chinX, y)), 3.0) << "the chin or the neck moves at row " << y;
        // The picture's edges never move.
        for (int i = 0; i < kSize; ++i)
            for (const auto& [x, y] : {std::pair(i, 0), std::pair(i, kSize - 1), std::pair(0, i), std::pair(kSize - 1, i)})
                ASSERT_EQ(std::abs(m.x(x, y)) + std::abs(m.y(x, y)), 0.0) << x << ", " << y;
    }
}

// Thin face at its strongest draws no pixel out into a streak: where the jaw moves in,
// what lies beside it (the hair, a collar beside the neck) is stretched by at most a
// half again, in the portrait and in a head-and-shoulders photo, thinning and widening.
// Read from pictures whose colours count their columns and rows, warped with each
// photo's landmarks at twice its size; the stretch is the least that a step of 8
// pixels in any direction is drawn out to from the picture's own pixels. 50 still moves
// the jaw half as far as 100, and 100 still moves it.
TEST_F(Beauty, ThinFaceDrawsNoPixelOutIntoAStreak)
{
    const std::string small = rwtest::headAndShouldersPhoto().toStdString();
    ASSERT_FALSE(small.empty());
    for (const std::string& path : {photo, small}) {
        SCOPED_TRACE(path);
        const Face f = findFace(renderWith(path, [](VE_MEDIA) {}));
        ASSERT_TRUE(f.found);
        constexpr int kSize = 2 * N, kStep = 8;
        double points[136];
        for (size_t i = 0; i < 136; ++i)
            points[i] = 2 * f.pts[i];
        const double box[4] = {2 * f.l, 2 * f.t, 2 * f.r, 2 * f.b};
        const double fw = box[2] - box[0];
        std::map<int, double> farthest;
        for (const int thin : {100, -100, 50}) {
            SCOPED_TRACE(thin);
            const Moves m = movesOf(kSize, box, points, thin, 0);
            double least = 1, most = 0;
            int atX = 0, atY = 0;
            for (int y = 0; y + kStep < kSize; y += 2)
                for (int x = 0; x + kStep < kSize; x += 2) {
                    most = std::max({most, std::abs(m.x(x, y)), std::abs(m.y(x, y))});
                    // The map from a pixel to where it takes its colour from: the
                    // identity less the change of the move.
                    const double a = 1 - (m.x(x + kStep, y) - m.x(x, y)) / kStep;
                    const double b = -(m.x(x, y + kStep) - m.x(x, y)) / kStep;
                    const double c = -(m.y(x + kStep, y) - m.y(x, y)) / kStep;
                    const double d = 1 - (m.y(x, y + kStep) - m.y(x, y)) / kStep;
                    const double sum = a * a + b * b + c * c + d * d, det = a * d - b * c;
                    const double stretch =
                        det > 0 ? std::sqrt(std::max(0.0, (sum - std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2))
                                : 0.0;
                    if (stretch < least) {
                        least = stretch;
                        atX = x;
                        atY = y;
                    }
                }
            farthest[thin] = most;
            EXPECT_GE(least, 0.5) << "a streak at (" << atX / 2 << ", " << atY / 2 << ") of the photo";
            EXPECT_GE(most, 0.025 * fw * std::abs(thin) / 100) << "the jaw still moves";
        }
        EXPECT_NEAR(farthest[50] / farthest[100], 0.5, 0.15);
    }
}

// An ordinary head-and-shoulders photo, its face about a fifth of its width: the face is
// found and warped whether the photo is drawn at its own size, smaller (a preview) or
// larger (an export), and it is found in the same place.
TEST_F(Beauty, AHeadAndShouldersPhotoIsWarpedAtEverySize)
{
    const std::string small = rwtest::headAndShouldersPhoto().toStdString();
    ASSERT_FALSE(small.empty());
    const auto thin = [](VE_MEDIA m) { rdVESetMediaThinFaceIntensity(m, 100); };
    const auto big = [](VE_MEDIA m) { rdVESetMediaBigEyeIntensity(m, 100); };
    std::vector<double> noses; // the tip of the nose, in fractions of the picture
    for (const int size : {256, 512, 1080}) {
        SCOPED_TRACE(size);
        const Pixels plain = renderWith(small, [](VE_MEDIA) {}, S, size);
        const Face f = findFace(plain, nullptr, size);
        ASSERT_TRUE(f.found);
        noses.push_back(f.x(30) / size);
        noses.push_back(f.y(30) / size);
        for (const auto& set : {std::function<void(VE_MEDIA)>(thin), std::function<void(VE_MEDIA)>(big)}) {
            const Pixels warped = renderWith(small, set, S, size);
            int changed = 0;
            for (size_t i = 0; i < plain.size(); i += 4)
                changed += std::memcmp(&plain[i], &warped[i], 3) != 0;
            EXPECT_GT(changed, size * size / 400); // a face of a fifth of the width: thousands of pixels at 512
        }
    }
    for (size_t i = 2; i < noses.size(); ++i)
        EXPECT_NEAR(noses[i], noses[i % 2], 0.02) << "the face is found in one place at every size";
}

// Two renderers share the model while their own trackers find the face (ThreadSanitizer,
// see extra.cmake).
TEST(KernelThreads, TwoRenderersShareTheFaceModel)
{
    const std::string photo = portrait();
    if (photo.empty() || !QFileInfo::exists(QString::fromUtf8(kModel)))
        GTEST_SKIP() << "the portrait or the landmark model is not installed";
    ASSERT_EQ(rdVEDlibFaceInit2(kModel), 1);
    ASSERT_TRUE(rdve::testing::waitFaceModel());
    const auto work = [&](int value) {
        for (int i = 0; i < 3; ++i)
            renderWith(photo, [&](VE_MEDIA m) { rdVESetMediaThinFaceIntensity(m, value + i); });
    };
    std::thread a(work, 30), b(work, -30);
    a.join();
    b.join();
}
