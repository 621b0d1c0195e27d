// What the consumer checks add to the block comparison: the worst block of two
// videos is found with its frame; colour softened in 2 x 2 pixels, as a video
// file keeps it, is no difference once both sides keep their colour that way,
// while a change of brightness is; a stretch of quieter sound is found with its time.
#include "FrameBlocks.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

// A soft picture: gradients, as the corpus's clips are.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor(x * 255 / w, y * 255 / h, 128));
    return img;
}

QImage withPatch(QImage p, QRect patch, QColor colour)
{
    QPainter(&p).fillRect(patch, colour);
    return p;
}

} // namespace

TEST(FrameBlocks, TheWorstBlockOfTwoVideosIsFoundWithItsFrame)
{
    const QImage plain = gradient(480, 270);
    const QImage marked = withPatch(plain, QRect(200, 100, 24, 12), Qt::white);
    rwtest::DecodedVideo a, b;
    a.width = b.width = 480, a.height = b.height = 270, a.fps = b.fps = 25;
    a.frames = {plain, plain, plain};
    b.frames = {plain, marked, plain};
    const rwtest::VideoDifference v = rwtest::compareVideos(a, b);
    ASSERT_TRUE(v.comparable());
    EXPECT_EQ(v.frame, 1);
    EXPECT_EQ(v.block.worstBlock.topLeft(), QPoint(192, 96));
    EXPECT_LT(v.worst(), 20.0);
    EXPECT_EQ(rwtest::compareVideos(a, a).text(), QStringLiteral("alike"));
    b.frames.pop_back();
    EXPECT_FALSE(rwtest::compareVideos(a, b).comparable()) << "another number of frames";
}

TEST(FrameBlocks, ColourKeptAsAVideoFileKeepsItHidesSoftenedEdgesOnly)
{
    // Thin red strokes on blue, as a caption's coloured edge: the picture as
    // drawn, and the same after FFmpeg kept it in 4:2:0 as a video file does.
    QImage drawn = gradient(256, 128);
    for (int x = 41; x < 200; x += 7)
        drawn = withPatch(drawn, QRect(x, 33, 3, 61), QColor(230, 20, 20));
    const QString dir = rwtest::makeTempDir(QStringLiteral("kept"));
    ASSERT_TRUE(drawn.save(dir + QStringLiteral("/drawn.png")));
    ASSERT_TRUE(rwtest::runFfmpeg({QStringLiteral("-i"), dir + QStringLiteral("/drawn.png"), QStringLiteral("-vf"),
                                   QStringLiteral("format=yuv420p,format=rgb24")},
                                  dir + QStringLiteral("/kept.png")));
    const QImage kept(dir + QStringLiteral("/kept.png"));
    ASSERT_EQ(kept.size(), drawn.size());
    const double asDrawn = rwtest::compareBlocks(drawn, kept).worst;
    const double asKept = rwtest::compareBlocks(rwtest::withColourOf2x2(drawn), rwtest::withColourOf2x2(kept)).worst;
    EXPECT_GT(asKept, asDrawn + 3) << asDrawn << " dB as drawn";
    // A caption's worth of brightness stays a difference.
    const QImage plain = gradient(480, 270);
    const QImage marked = withPatch(plain, QRect(200, 100, 24, 12), Qt::white);
    EXPECT_LT(rwtest::compareBlocks(rwtest::withColourOf2x2(plain), rwtest::withColourOf2x2(marked)).worst, 20.0);
    EXPECT_GT(rwtest::compareBlocks(plain, rwtest::withColourOf2x2(plain)).worst, 40.0) << "soft colour is kept";
}

TEST(FrameBlocks, AQuieterStretchOfSoundIsFoundWithItsTime)
{
    const QString tone = rwtest::makeTone(2, 440, QStringLiteral("wav"));
    const QString dir = rwtest::makeTempDir(QStringLiteral("quieter"));
    const QString quieter = dir + QStringLiteral("/quieter.wav");
    ASSERT_TRUE(rwtest::runFfmpeg({QStringLiteral("-i"), tone, QStringLiteral("-af"),
                                   QStringLiteral("volume=enable='between(t,1,1.5)':volume=0.5")},
                                  quieter));
    const rwtest::SoundLevels a = rwtest::soundLevels(tone), b = rwtest::soundLevels(quieter);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_LT(rwtest::compareSound(a, a).worstDb, 0.01);
    const rwtest::SoundDifference d = rwtest::compareSound(a, b);
    EXPECT_NEAR(d.worstDb, 6.0, 0.3);
    EXPECT_GE(d.at, 1.0 - 0.11);
    EXPECT_LT(d.at, 1.5);
    EXPECT_NEAR(a.levelOver(0, 2), b.levelOver(0, 1), 0.1);
}
