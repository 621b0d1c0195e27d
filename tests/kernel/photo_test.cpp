// Photos as cameras and phones write them: upright by their EXIF orientation, HEIC,
// and photos far larger than a whole decoded picture may be. Each is drawn by the
// engine (the render path of preview and export, and the snapshot of thumbnails and
// filmstrips) and set against FFmpeg's (or libheif's) own conversion of the file.
#include "BlockCompare.h"
#include "KernelMedia.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Drawn {
    std::vector<uint8_t> rendered, snapshot;
    VE_VIDEO_INFO facts{};
    int probed = 0;
};

// The photo as the engine draws it at w x h: composed as a clip, and as a snapshot.
Drawn draw(const std::string& path, int w, int h)
{
    Drawn d;
    int64_t duration = 0;
    VE_AUDIO_INFO audio{};
    d.probed = rdVEGetMediaInfoLite(path.c_str(), &duration, &audio, &d.facts);
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 5000000);
    if (rdVESceneAddMedia(s, path.c_str())) {
        rdVEAddScene(c, s);
        d.rendered.resize(size_t(w) * h * 4);
        if (rdve::testing::renderFrame(c, 0, w, h, d.rendered.data()) != RDVE_OK)
            d.rendered.clear();
    } else {
        rdVEDeleteScene(s);
    }
    rdVEVirtualVideoDestory(c);
    if (VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(path.c_str())) {
        d.snapshot.resize(size_t(w) * h * 4);
        if (rdVEMediaSnapshotBGRA(snap, 1, 0, w, h, d.snapshot.data()) <= 0)
            d.snapshot.clear();
        rdVEMediaSnapshotClose(snap);
    }
    return d;
}

// The reference picture: a file FFmpeg made of the photo, as BGRA of w x h.
std::vector<uint8_t> bgraOf(const QString& picture, int w, int h)
{
    QImage img(picture);
    if (img.isNull())
        return {};
    img = img.convertToFormat(QImage::Format_ARGB32);
    if (img.size() != QSize(w, h))
        img = img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * w * 4], img.constScanLine(y), size_t(w) * 4);
    return out;
}

// FFmpeg's conversion of `photo` at w x h (turned upright by its EXIF orientation,
// as the ffmpeg tool does by default).
std::vector<uint8_t> ffmpegReference(const QString& photo, int w, int h)
{
    const QString out = kmedia::dir() + QStringLiteral("/reference_%1.png").arg(QFileInfo(photo).completeBaseName());
    if (!rwtest::runFfmpeg({"-i", photo, "-vf", QStringLiteral("scale=%1:%2:flags=area").arg(w).arg(h),
                            "-frames:v", "1", "-pix_fmt", "rgb24"},
                           out))
        return {};
    return bgraOf(out, w, h);
}

double worstBlock(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h)
{
    if (a.size() != size_t(w) * h * 4 || b.size() != a.size())
        return 0;
    return rwtest::compareBlocks(a.data(), b.data(), w, h, 16).worst;
}

} // namespace

// Every EXIF orientation: the facts give the upright size, and the picture is drawn
// upright by the render path and the snapshot alike.
TEST(KernelPhotos, DrawnUprightForEveryExifOrientation)
{
    constexpr int W = 96, H = 64;
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString photo = rwtest::makePhoto(W, H, QStringLiteral("jpg"), o);
        ASSERT_FALSE(photo.isEmpty());
        const Drawn d = draw(photo.toStdString(), W, H);
        ASSERT_EQ(d.probed, RDVE_OK);
        EXPECT_EQ(d.facts.width, W);
        EXPECT_EQ(d.facts.height, H);
        const std::vector<uint8_t> ref = ffmpegReference(photo, W, H);
        ASSERT_FALSE(ref.empty());
        EXPECT_GE(worstBlock(d.rendered, ref, W, H), 35.0);
        EXPECT_GE(worstBlock(d.snapshot, ref, W, H), 35.0);
    }
}

// A HEIC photo (what phones save) is read through libheif, as its own tool converts it.
TEST(KernelPhotos, HeicPhotosAreRead)
{
    constexpr int W = 128, H = 72;
    const QString photo = rwtest::makePhoto(W, H, QStringLiteral("heic"));
    if (photo.isEmpty())
        GTEST_SKIP() << "heif-enc is not installed (scripts/install-deps)";
    const QString png = kmedia::dir() + QStringLiteral("/heic_reference.png");
    QProcess convert;
    convert.start(QStringLiteral("heif-convert"), {photo, png});
    ASSERT_TRUE(convert.waitForFinished(60000) && convert.exitCode() == 0);
    const Drawn d = draw(photo.toStdString(), W, H);
    ASSERT_EQ(d.probed, RDVE_OK);
    EXPECT_EQ(d.facts.width, W);
    EXPECT_EQ(d.facts.height, H);
    EXPECT_DOUBLE_EQ(d.facts.frameRate, 0.0);
    const std::vector<uint8_t> ref = bgraOf(png, W, H);
    EXPECT_GE(worstBlock(d.rendered, ref, W, H), 35.0);
    EXPECT_GE(worstBlock(d.snapshot, ref, W, H), 35.0);
}

// A JPEG of 13000 x 7800 (101 megapixels, beyond a whole decoded picture's budget) is
// read at a reduced scale: its facts give its own size, and it is drawn whole.
TEST(KernelPhotos, LargeJpegsAreReadAtAReducedScale)
{
    constexpr int W = 160, H = 96;
    const QString photo = rwtest::makePhoto(13000, 7800, QStringLiteral("jpg"));
    ASSERT_FALSE(photo.isEmpty());
    const Drawn d = draw(photo.toStdString(), W, H);
    ASSERT_EQ(d.probed, RDVE_OK);
    EXPECT_EQ(d.facts.width, 13000);
    EXPECT_EQ(d.facts.height, 7800);
    const std::vector<uint8_t> ref = ffmpegReference(photo, W, H);
    ASSERT_FALSE(ref.empty());
    EXPECT_GE(worstBlock(d.rendered, ref, W, H), 35.0);
    EXPECT_GE(worstBlock(d.snapshot, ref, W, H), 35.0);
}
