// Zoom, mosaic and logo-removal regions of a clip, through the one render path.
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <vector>

using rdve::testing::renderFrame;

namespace {

constexpr int W = 640, H = 360;
constexpr int64_t S = 1000000;

using Pixels = std::vector<uint8_t>;

// 640x360: left half smooth ramps, right half a 2-pixel grey checker.
std::string card()
{
    const QString chk = QStringLiteral("if(mod(floor(X/2)+floor(Y/2),2),170,70)");
    const QString vf = QStringLiteral("format=rgb24,geq=r='if(lt(X,320),60+X*0.4,%1)':g='if(lt(X,320),60+Y*0.35,%1)'"
                                      ":b='if(lt(X,320),120,%1)'")
                           .arg(chk);
    return kmedia::make(QStringLiteral("card.png"), {"-f", "lavfi", "-i", "color=c=black:s=640x360", "-vf", vf,
                                                     "-frames:v", "1", "-pix_fmt", "rgb24"});
}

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
bool samePixel(const Pixels& a, const Pixels& b, int x, int y) { return std::memcmp(at(a, x, y), at(b, x, y), 3) == 0; }

// Pixels of a and b that differ outside [x0,x1) x [y0,y1).
int differencesOutside(const Pixels& a, const Pixels& b, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if ((x < x0 || x >= x1 || y < y0 || y >= y1) && !samePixel(a, b, x, y))
                ++n;
    return n;
}

double lumaVariance(const Pixels& p, int x0, int y0, int x1, int y1)
{
    double s = 0, s2 = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double l = 0.299 * at(p, x, y)[2] + 0.587 * at(p, x, y)[1] + 0.114 * at(p, x, y)[0];
            s += l;
            s2 += l * l;
            ++n;
        }
    return s2 / n - (s / n) * (s / n);
}

// PSNR (dB) of the colour bytes of two BGRA pictures of the same size.
double psnr(const uint8_t* a, const uint8_t* b, size_t pixels)
{
    double se = 0;
    for (size_t i = 0; i < pixels * 4; ++i)
        if (i % 4 != 3)
            se += double(a[i] - b[i]) * (a[i] - b[i]);
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (se / double(pixels * 3)));
}

// The ffmpeg tool's BGRA picture of `path` at t seconds through the filters vf.
QByteArray ffmpegFrame(const std::string& path, int t, const QString& vf, const QString& name)
{
    const QString out = kmedia::dir() + QLatin1Char('/') + name;
    QFile::remove(out);
    if (!rwtest::runFfmpeg({"-ss", QString::number(t), "-i", QString::fromStdString(path), "-vf", vf, "-frames:v", "1",
                            "-pix_fmt", "bgra", "-f", "rawvideo"},
                           out))
        return {};
    QFile f(out);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// A zoomed picture is the region cropped and scaled up: it matches the ffmpeg tool's
// crop and scale of the same frame, at twice the size (its own fast path) and at other
// sizes; and a clip shown at its own size whose width is not a multiple of 16 is
// converted whole, up to its last column.
TEST(Regions, ZoomedAndUnscaledPicturesMatchTheFfmpegTool)
{
    const std::string clip = rwtest::makeTestVideo(5.0, W, H).toStdString();
    ASSERT_FALSE(clip.empty());
    struct Zoom {
        const char* name;
        SLIDE_RECT r;
        int x, y, w, h; // the same region in pixels of the 640x360 clip
    };
    const Zoom zooms[] = {
        {"twice", {0.25f, 0.25f, 0.75f, 0.75f}, 160, 90, 320, 180},
        {"5 / 3", {0.1f, 0.2f, 0.7f, 0.8f}, 64, 72, 384, 216},
        {"4 / 3 off centre", {0.f, 0.125f, 0.75f, 0.875f}, 0, 45, 480, 270},
    };
    for (const Zoom& z : zooms) {
        SCOPED_TRACE(z.name);
        const Pixels got = renderWith(clip, 3 * S, [&](VE_MEDIA m) { rdVEMediaAddZoom(m, 2 * S, 2 * S, z.r); });
        const QByteArray want = ffmpegFrame(
            clip, 3, QStringLiteral("crop=%1:%2:%3:%4,scale=%5:%6").arg(z.w).arg(z.h).arg(z.x).arg(z.y).arg(W).arg(H),
            QStringLiteral("zoom.bgra"));
        ASSERT_EQ(want.size(), qsizetype(got.size()));
        // Chroma at half the picture's size, as in a plain picture: 29.5 to 36 dB here.
        EXPECT_GT(psnr(got.data(), reinterpret_cast<const uint8_t*>(want.constData()), size_t(W) * H), 28.0);
    }
    // 330 leaves 2 columns past a multiple of 8, 360 is 8 past a multiple of 16.
    for (const int w : {330, 360}) {
        SCOPED_TRACE(w);
        const std::string odd = rwtest::makeTestVideo(5.0, w, 200).toStdString();
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        VE_SCENE s = rdVECreateScene(0, 5 * S);
        ASSERT_NE(rdVESceneAddMedia(s, odd.c_str()), nullptr);
        rdVEAddScene(c, s);
        Pixels got(size_t(w) * 200 * 4 + 64, 7);
        EXPECT_EQ(renderFrame(c, 3 * S, w, 200, got.data()), 1);
        rdVEVirtualVideoDestory(c);
        const QByteArray want = ffmpegFrame(odd, 3, QStringLiteral("null"), QStringLiteral("odd.bgra"));
        ASSERT_EQ(want.size(), qsizetype(w * 200 * 4));
        const auto* ref = reinterpret_cast<const uint8_t*>(want.constData());
        EXPECT_GT(psnr(got.data(), ref, size_t(w) * 200), 35.0);
        // The last 8 columns alone.
        Pixels a, b;
        for (int y = 0; y < 200; ++y) {
            a.insert(a.end(), got.begin() + (y * w + w - 8) * 4, got.begin() + (y * w + w) * 4);
            b.insert(b.end(), ref + (y * w + w - 8) * 4, ref + (y * w + w) * 4);
        }
        EXPECT_GT(psnr(a.data(), b.data(), 8 * 200), 30.0);
        EXPECT_EQ(std::count(got.end() - 64, got.end(), 7), 64); // nothing written past the frame
    }
}

// A zoom region shows only its part of the crop, in the clip's own placement, during its
// span of the media's timeline: exactly what a crop to that part shows.
TEST(Regions, ZoomShowsItsPartOfTheCrop)
{
    const std::string pic = card(), video = kmedia::grid();
    const SLIDE_RECT quarter{0.25f, 0.25f, 0.75f, 0.75f};
    struct Case {
        const char* name;
        std::string path;
        std::function<void(VE_MEDIA)> zoomed, same;
        int64_t t;
    };
    const Case cases[] = {
        {"centre quarter", pic, [&](VE_MEDIA m) { rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter); },
         [&](VE_MEDIA m) { rdVESetMediaClip(m, quarter); }, 3 * S},
        {"before the span", pic, [&](VE_MEDIA m) { rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter); }, [](VE_MEDIA) {},
         1 * S},
        {"after the span", pic, [&](VE_MEDIA m) { rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter); }, [](VE_MEDIA) {},
         4 * S},
        {"within a crop", pic,
         [&](VE_MEDIA m) {
             rdVESetMediaClip(m, SLIDE_RECT{0.1f, 0.1f, 0.6f, 0.6f});
             rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter);
         },
         [&](VE_MEDIA m) { rdVESetMediaClip(m, SLIDE_RECT{0.225f, 0.225f, 0.475f, 0.475f}); }, 3 * S},
        {"timeline time at speed 2", video,
         [&](VE_MEDIA m) {
             rdVESetMediaPlaySpeed(m, 2.0);
             rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter);
         },
         [&](VE_MEDIA m) {
             rdVESetMediaPlaySpeed(m, 2.0);
             rdVESetMediaClip(m, quarter);
         },
         3 * S},
        {"turned clip", pic,
         [&](VE_MEDIA m) {
             rdVESetMediaRotateAngle(m, 90);
             rdVEMediaAddZoom(m, 2 * S, 2 * S, SLIDE_RECT{0.4f, 0.1f, 0.8f, 0.5f}); // (0.1, 0.2, 0.5, 0.6) turned
         },
         [&](VE_MEDIA m) {
             rdVESetMediaRotateAngle(m, 90);
             rdVESetMediaClip(m, SLIDE_RECT{0.4f, 0.1f, 0.8f, 0.5f});
         },
         3 * S},
        {"latest added wins", pic,
         [&](VE_MEDIA m) {
             rdVEMediaAddZoom(m, 0, 5 * S, SLIDE_RECT{0, 0, 0.5f, 0.5f});
             rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter);
         },
         [&](VE_MEDIA m) { rdVESetMediaClip(m, quarter); }, 3 * S},
        {"updated", pic,
         [&](VE_MEDIA m) {
             VE_REGION z = rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter);
             rdVEMediaUpdateZoom(m, z, 0, 5 * S, SLIDE_RECT{0.5f, 0.5f, 1, 1});
         },
         [&](VE_MEDIA m) { rdVESetMediaClip(m, SLIDE_RECT{0.5f, 0.5f, 1, 1}); }, 1 * S},
        {"deleted", pic,
         [&](VE_MEDIA m) { rdVEMediaDeleteZoom(m, rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter)); }, [](VE_MEDIA) {},
         3 * S},
        {"cleared", pic,
         [&](VE_MEDIA m) {
             rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter);
             rdVEMediaAddZoom(m, 0, 9 * S, SLIDE_RECT{0, 0, 0.5f, 0.5f});
             rdVEMediaClearZoom(m);
         },
         [](VE_MEDIA) {}, 3 * S},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(renderWith(k.path, k.t, k.zoomed), renderWith(k.path, k.t, k.same));
    }
    // Easing in: shortly after the start the picture is between the two.
    const Pixels easing = renderWith(pic, 2 * S + 100000, [&](VE_MEDIA m) { rdVEMediaAddZoom(m, 2 * S, 2 * S, quarter); });
    EXPECT_NE(easing, renderWith(pic, 0, [](VE_MEDIA) {}));
    EXPECT_NE(easing, renderWith(pic, 0, [&](VE_MEDIA m) { rdVESetMediaClip(m, quarter); }));
}

// Mosaic cells inside, untouched pixels outside; the regions follow a flip; logo removal
// smooths the inside.
TEST(Regions, MosaicAndLogoRemovalChangeOnlyTheirRegions)
{
    const std::string pic = card();
    const Pixels plain = renderWith(pic, S, [](VE_MEDIA) {});
    const SLIDE_RECT a{0.55f, 0.2f, 0.95f, 0.8f}, b{0.1f, 0.1f, 0.3f, 0.3f};
    // Frame pixels of a: x 352..608, y 72..288; of b: x 64..192, y 36..108.
    const auto cellsIn = [](const Pixels& p, int x0, int y0, int x1, int y1) {
        int changes = 0, rows = 0;
        for (int y = y0 + 4; y < y1 - 4; y += 7, ++rows)
            for (int x = x0; x + 1 < x1; ++x)
                changes += std::memcmp(at(p, x, y), at(p, x + 1, y), 3) != 0;
        return double(changes) / rows; // colour changes along a row
    };
    const Pixels mosaic = renderWith(pic, S, [&](VE_MEDIA m) {
        rdVEMediaAddMosaic(m, a);
        rdVEMediaAddMosaic(m, b);
    });
    EXPECT_LE(cellsIn(mosaic, 352, 72, 608, 288), 256.0 / 9 + 2); // cells of 9 px (360 / 40)
    EXPECT_GT(cellsIn(plain, 352, 72, 608, 288), 100);
    EXPECT_LE(cellsIn(mosaic, 64, 36, 192, 108), 128.0 / 9 + 2);
    int outside = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inA = x >= 352 && x < 608 && y >= 72 && y < 288, inB = x >= 64 && x < 192 && y >= 36 && y < 108;
            if (!inA && !inB && !samePixel(mosaic, plain, x, y))
                ++outside;
        }
    EXPECT_EQ(outside, 0);

    // Mirrored clip: the region is mirrored with the picture (x 32..288).
    const Pixels flipped = renderWith(pic, S, [](VE_MEDIA m) { rdVESetMediaFlip(m, 1); });
    const Pixels flippedMosaic = renderWith(pic, S, [&](VE_MEDIA m) {
        rdVESetMediaFlip(m, 1);
        rdVEMediaAddMosaic(m, a);
    });
    EXPECT_EQ(differencesOutside(flippedMosaic, flipped, 32, 72, 288, 288), 0);
    EXPECT_GT(differencesOutside(flippedMosaic, flipped, 0, 0, 0, 0), 1000);

    // Logo removal: the inside loses its detail, the outside stays.
    const Pixels clean = renderWith(pic, S, [&](VE_MEDIA m) {
        rdVEMediaAddDeLogo(m, a);
        rdVEMediaAddDeLogo(m, b);
    });
    EXPECT_LT(lumaVariance(clean, 360, 80, 600, 280), 0.2 * lumaVariance(plain, 360, 80, 600, 280));
    int outsideClean = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inA = x >= 352 && x < 608 && y >= 72 && y < 288, inB = x >= 64 && x < 192 && y >= 36 && y < 108;
            if (!inA && !inB && !samePixel(clean, plain, x, y))
                ++outsideClean;
        }
    EXPECT_EQ(outsideClean, 0);
    EXPECT_NE(clean, plain);
    // Deleting and clearing give back the untouched picture.
    EXPECT_EQ(renderWith(pic, S,
                         [&](VE_MEDIA m) {
                             rdVEMediaDeleteMosaic(m, rdVEMediaAddMosaic(m, a));
                             rdVEMediaAddDeLogo(m, b);
                             rdVEMediaClearDeLogo(m);
                         }),
              plain);
}

// Display mode 3 crops the picture to cover its show rectangle: the regions are cut with
// it, exactly as on a clip cropped to the same part and fitted.
TEST(Regions, CoverModeCropsTheRegions)
{
    const std::string pic = card();
    const SLIDE_RECT square{0.25f, 0, 0.75f, 1}; // 320 x 360: covered by the middle half of the card
    const Pixels covered = renderWith(pic, S, [&](VE_MEDIA m) {
        rdVESetMediaShowRect(m, square);
        rdVESetMediaDisplayMode(m, 3);
        rdVEMediaAddMosaic(m, SLIDE_RECT{0.3f, 0.2f, 0.7f, 0.8f});
        rdVEMediaAddDeLogo(m, SLIDE_RECT{0.1f, 0.05f, 0.45f, 0.15f}); // its left fifth is cut off
    });
    const Pixels fitted = renderWith(pic, S, [&](VE_MEDIA m) {
        rdVESetMediaShowRect(m, square);
        rdVESetMediaClip(m, SLIDE_RECT{0.25f, 0, 0.75f, 1});
        rdVEMediaAddMosaic(m, SLIDE_RECT{0.1f, 0.2f, 0.9f, 0.8f});
        rdVEMediaAddDeLogo(m, SLIDE_RECT{0, 0.05f, 0.4f, 0.15f});
    });
    EXPECT_EQ(covered, fitted);
    EXPECT_NE(covered, renderWith(pic, S, [&](VE_MEDIA m) {
        rdVESetMediaShowRect(m, square);
        rdVESetMediaDisplayMode(m, 3);
    }));
}

namespace {

// 1920x1080 of waves a few cells long, different in each channel: a mosaic cell's mean
// depends on where its cell lies.
std::string waves()
{
    return kmedia::make(QStringLiteral("waves.png"),
                        {"-f", "lavfi", "-i", "color=c=black:s=1920x1080", "-vf",
                         "format=rgb24,geq=r='128+110*sin(X/23)*cos(Y/31)':g='128+110*sin(Y/19+X/61)'"
                         ":b='128+110*cos(X/37-Y/29)'",
                         "-frames:v", "1", "-pix_fmt", "rgb24"});
}

// The w x h picture of a composition of `path` with mosaic regions.
Pixels mosaicAt(const std::string& path, int w, int h, const std::vector<SLIDE_RECT>& regions)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 10 * S);
    VE_MEDIA m = rdVESceneAddMedia(s, path.c_str());
    EXPECT_NE(m, nullptr);
    rdVEAddScene(c, s);
    for (const SLIDE_RECT& r : regions)
        rdVEMediaAddMosaic(m, r);
    Pixels px(size_t(w) * h * 4);
    EXPECT_EQ(renderFrame(c, 0, w, h, px.data()), 1);
    rdVEVirtualVideoDestory(c);
    return px;
}

// A w x h picture made k times smaller, each pixel the mean of its k x k block.
Pixels shrink(const Pixels& p, int w, int h, int k)
{
    Pixels out(size_t(w / k) * (h / k) * 4);
    for (int y = 0; y < h / k; ++y)
        for (int x = 0; x < w / k; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        sum += p[(size_t(y * k + j) * w + size_t(x * k + i)) * 4 + size_t(c)];
                out[(size_t(y) * (w / k) + size_t(x)) * 4 + size_t(c)] = uint8_t((sum + k * k / 2) / (k * k));
            }
    return out;
}

// Where the colour changes along a line of a w-wide picture: from (x, y) n steps of
// (dx, dy); each change as its step's index.
std::vector<int> changes(const Pixels& p, int w, int x, int y, int dx, int dy, int n)
{
    std::vector<int> out;
    for (int i = 1; i < n; ++i) {
        const uint8_t* a = &p[(size_t(y + (i - 1) * dy) * w + size_t(x + (i - 1) * dx)) * 4];
        const uint8_t* b = &p[(size_t(y + i * dy) * w + size_t(x + i * dx)) * 4];
        if (std::memcmp(a, b, 3) != 0)
            out.push_back(i);
    }
    return out;
}

// PSNR of the part [x0,x1) x [y0,y1) of two w-wide BGRA pictures.
double psnrIn(const Pixels& a, const Pixels& b, int w, int x0, int y0, int x1, int y1)
{
    double se = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) {
                const double d = double(a[(size_t(y) * w + x) * 4 + c]) - b[(size_t(y) * w + x) * 4 + c];
                se += d * d;
            }
    const double n = double(x1 - x0) * (y1 - y0) * 3;
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (se / n));
}

} // namespace

// The preview draws a smaller frame than the export: its mosaic has the export's cells
// scaled, as many and in the same places, whatever the two sizes.
TEST(Regions, MosaicCellsScaleWithTheFrame)
{
    const std::string pic = waves();
    ASSERT_FALSE(pic.empty());
    const SLIDE_RECT a{0.1237f, 0.1511f, 0.6383f, 0.8729f}, b{0.7f, 0.05f, 0.93f, 0.41f};
    const Pixels exported = mosaicAt(pic, 1920, 1080, {a, b});
    for (const int k : {2, 3, 4, 6}) {
        SCOPED_TRACE(k);
        const int w = 1920 / k, h = 1080 / k;
        const Pixels preview = mosaicAt(pic, w, h, {a, b});
        const Pixels scaled = shrink(exported, 1920, 1080, k);
        for (const SLIDE_RECT& r : {a, b}) {
            const int x0 = int(r.left * w) + 2, y0 = int(r.top * h) + 2;
            const int x1 = int(r.right * w) - 2, y1 = int(r.bottom * h) - 2;
            // Each cell edge along a row and down a column lies where the export's
            // does, to a preview pixel.
            for (const bool across : {true, false}) {
                const int n = across ? x1 - x0 : y1 - y0;
                const int mid = across ? (y0 + y1) / 2 : (x0 + x1) / 2;
                const std::vector<int> small = across ? changes(preview, w, x0, mid, 1, 0, n)
                                                      : changes(preview, w, mid, y0, 0, 1, n);
                const std::vector<int> big = across ? changes(exported, 1920, x0 * k, mid * k + k / 2, 1, 0, n * k)
                                                    : changes(exported, 1920, mid * k + k / 2, y0 * k, 0, 1, n * k);
                EXPECT_NEAR(double(small.size()), double(big.size()), 1.0) << (across ? "across" : "down");
                for (const int e : small)
                    EXPECT_TRUE(std::any_of(big.begin(), big.end(), [&](int f) { return std::abs(f - e * k) <= k; }))
                        << (across ? "across" : "down") << " edge at " << e;
            }
            // And the cells have the export's colours: only the pixels the export's cell
            // edges cross mix two cells there.
            EXPECT_GE(psnrIn(preview, scaled, w, x0, y0, x1, y1), 24.0);
        }
    }
}
