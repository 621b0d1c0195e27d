// The engine bridge: the composition wrapper, the shared values, and media
// probing and snapshots through the real engine.
#include "KFFileManager.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VEMediaHelper.h"
#include "VEProjectChange.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

namespace t = rdve::testing;

namespace {

// Gives the same bytes a different extension, so a probe that answers differently can only be
// going by the name. A failed copy returns an empty string, which the caller must check before
// probing.
QString copyAs(const QString& from, const QString& name)
{
    const QString to = rwtest::makeTempDir(QStringLiteral("ext")) + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so a file left under this name has to go first. Removing a
    // file that isn't there just returns false, which is ignored.
    QFile::remove(to);
    return QFile::copy(from, to) ? to : QString();
}

} // namespace

// ---- composition wrapper ------------------------------------------------------------

TEST(BridgeComposition, ScenesJoinAndLeaveTheSetOnlyWhenTheEngineAgrees)
{
    VEVirualVideo v;
    ASSERT_NE(v.hVirualVideo(), nullptr);
    EXPECT_EQ(v.globalVolume(), 1.0);

    auto a = VEScene::initWithStartTime(0, 1000000);
    auto b = VEScene::initWithStartTime(1000000, 2000000);
    v.addScene(a);
    v.addScene(b);
    v.addScene(std::make_shared<VEScene>());  // no engine scene: ignored
    EXPECT_EQ(v.hSceneSet().size(), 2u);
    v.removeScene(a);
    EXPECT_EQ(v.hSceneSet().size(), 1u);
    v.removeAllScene();
    EXPECT_TRUE(v.hSceneSet().empty());

    // A composition that is gone refuses scenes.
    EXPECT_TRUE(v.virtualVideoDestory());
    // The set was already emptied above, so it can only stay empty here if this scene, valid in
    // itself, is refused.
    v.addScene(VEScene::initWithStartTime(0, 1000000));
    EXPECT_TRUE(v.hSceneSet().empty());
    EXPECT_FALSE(VEVirualVideo::virtualVideoDestory(v.hVirualVideo()));  // not cleared, already destroyed
}

TEST(BridgeComposition, APreviewThatCannotStartLeavesNoHandleAndTheNextRequestMakesOne)
{
    VEVirualVideo v;
    // A frame size the engine refuses: the handle is destroyed, the size kept as it was.
    v.setVideoFrameSize(QSizeF(640, 360));
    // Counted while v still owns its handle. The refused preview must bring the count to one less,
    // which tells a handle that was really destroyed from one that was merely forgotten.
    const size_t before = t::liveHandles("composition");
    EXPECT_EQ(v.createPreviewWithDisplayRatio(16.0 / 9.0, QSizeF(-5, 0)), nullptr);
    EXPECT_EQ(v.hVirualVideo(), nullptr);
    EXPECT_EQ(v.videoFrameSize(), QSizeF(640, 360));
    EXPECT_EQ(t::liveHandles("composition"), before - 1);

    // Whether a preview widget can be made depends on the machine, so both outcomes pass. What
    // must hold is that the widget and the handle come together or not at all.
    QWidget* view = v.createPreviewWithDisplayRatio(16.0 / 9.0, QSizeF(1280, 720));
    if (view) {
        EXPECT_NE(v.hVirualVideo(), nullptr);
    } else {
        // The engine's preview is not available: the new handle went again.
        EXPECT_EQ(v.hVirualVideo(), nullptr);
    }
    // The engine accepted this size, so size and ratio are kept even when no widget came back,
    // unlike the refused size above.
    EXPECT_EQ(v.videoFrameSize(), QSizeF(1280, 720));
    EXPECT_FLOAT_EQ(static_cast<float>(v.displayRatio()), 16.f / 9.f);
    if (v.hVirualVideo())
        v.virtualVideoDestory();
}

// ---- probing -------------------------------------------------------------------------

TEST(BridgeProbe, AVideoWithSoundIsProbedIntoAnItem)
{
    const QString video = rwtest::makeTestVideo(2, 1920, 1080);
    ASSERT_FALSE(video.isEmpty());
    // Cleared first so that only the probe could set it. Filling an item goes through setters that
    // mark the project as changed, and looking at a file must not count as an edit.
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    auto item = VEMediaHelper::getLocalMediaInfo(video);
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());

    EXPECT_EQ(item->filePath(), video);
    EXPECT_EQ(item->name(), QFileInfo(video).fileName());
    EXPECT_EQ(item->fileSize(), static_cast<uint64_t>(QFileInfo(video).size()));
    EXPECT_EQ(item->volume(), 100);
    EXPECT_TRUE(item->isVideo());
    EXPECT_FALSE(item->isImage());
    EXPECT_FALSE(item->isAudio());
    EXPECT_TRUE(item->hasAudioTrack());
    EXPECT_EQ(item->width(), 1920);
    EXPECT_EQ(item->height(), 1080);
    // The container's duration need not be exactly the two seconds asked for, hence the tolerance.
    // The total is then compared exactly with the right time, because both must hold the same
    // probed value.
    EXPECT_NEAR(item->mediaRightTime(), 2.0, 0.1);
    EXPECT_EQ(item->mediaTotalTime(), item->mediaRightTime());
    EXPECT_EQ(item->mediaLeftTime(), 0.0);
    EXPECT_EQ(item->videoEncoder(), QStringLiteral("h264"));
    EXPECT_FALSE(item->audioEncoder().isEmpty());
    EXPECT_EQ(item->nChannels(), 2);
    EXPECT_NEAR(item->frameRate(), 25.0, 0.01);
    EXPECT_NEAR(item->videoAspect(), 16.0 / 9.0, 0.01);
    EXPECT_GT(item->videoBitRate(), 0);
    // The cover is the cached video thumbnail.
    EXPECT_FALSE(item->cover().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(item->cover()));
}

TEST(BridgeProbe, ProbingOnAWorkerNeverUndoesAChangeTheMainThreadMarks)
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setIsProjectChanged(false);
    // Orders the two threads: 1 means the worker has made its suppressed edit, 2 means the main
    // thread has made its own. Without it the edits could fall in either order and the checks
    // would prove nothing.
    std::atomic<int> step{0};
    std::thread worker([&] {
        // Lives until the lambda returns, which is after the main thread's edit. If its destructor
        // put back a flag value saved here, it would wipe out that edit.
        ve::ProjectChangeSuppressor quiet;
        auto item = KFTrackMaterialModel::create();
        item->setMediaRightTime(3);  // would mark, but not on this thread now
        step = 1;
        while (step != 2)
            std::this_thread::yield();
    });
    while (step != 1)
        std::this_thread::yield();
    EXPECT_FALSE(pm.isProjectChanged());
    // The worker's suppressor is still alive at this point, so a mark made now shows that
    // suppression holds for one thread only.
    KFTrackMaterialModel::create()->setMediaRightTime(1);  // an edit on the main thread
    step = 2;
    // Joining before the last check makes sure the suppressor's destructor has run.
    worker.join();
    EXPECT_TRUE(pm.isProjectChanged());  // still marked after the worker is done
    // The manager is shared by the whole process, so the mark is taken back before other tests
    // run.
    pm.setIsProjectChanged(false);
}

TEST(BridgeProbe, KindFlagsComeFromTheExtensionAndPicturesLastFiveSeconds)
{
    const QString video = rwtest::makeTestVideo(1, 320, 240);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("red"), 64, 48);
    const QString tone = rwtest::makeTone(3);
    // The sign of length picks the check: above 0 is an exact duration, 0 asks only for a
    // plausible probed one, and below 0 expects no times at all.
    struct Case {
        QString path;
        bool image, audio, video;
        double length;  // 0: the probed duration
    } cases[] = {
        {picture, true, false, false, 5.0},
        {tone, false, true, false, 0},
        {video, false, false, true, 0},
        {copyAs(video, QStringLiteral("clip.rm")), false, true, true, 0},  // ".rmvb" holds "rm"
        {copyAs(picture, QStringLiteral("pic.webp")), false, false, true, 0},
        {copyAs(video, QStringLiteral("clip.x")), false, false, false, -1},  // one character: no kind
        {copyAs(video, QStringLiteral("clipnodot")), false, false, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(c.path.isEmpty());
        auto item = VEMediaHelper::getLocalMediaInfo(c.path);
        EXPECT_EQ(item->isImage(), c.image);
        EXPECT_EQ(item->isAudio(), c.audio);
        EXPECT_EQ(item->isVideo(), c.video);
        if (c.length > 0) {
            EXPECT_EQ(item->mediaLeftTime(), 0.0);
            EXPECT_EQ(item->mediaRightTime(), c.length);
            EXPECT_EQ(item->mediaTotalTime(), c.length);
        } else if (c.length == 0) {
            // A loose bound, as the sources differ: the tone lasts three seconds and the clips
            // one. The picture renamed to .webp comes through here too, because it is flagged as
            // video and so does not get the fixed five seconds.
            EXPECT_GT(item->mediaRightTime(), 0.5);
        } else {
            // No kind: no times, but the probe's facts are there.
            EXPECT_EQ(item->mediaRightTime(), 0.0);
            // Both files without a kind are copies of the 320x240 video, so these values show that
            // the probe ran although the extension gave no flag.
            EXPECT_EQ(item->width(), 320);
            EXPECT_EQ(item->videoEncoder(), QStringLiteral("h264"));
        }
    }
}

TEST(BridgeProbe, AFileTheEngineCannotReadKeepsOnlyPathNameAndSize)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("bad"));
    const QString bad = dir + QStringLiteral("/broken.mp4");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'x'));
    f.close();
    // Three ways to fail: unreadable contents, no file, and an empty path. Each must still give an
    // item, and the .mp4 extension alone must not set the video flag.
    for (const QString& path : {bad, dir + QStringLiteral("/missing.mp4"), QString()}) {
        auto item = VEMediaHelper::getLocalMediaInfo(path);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->filePath(), path);
        EXPECT_FALSE(item->isVideo());
        EXPECT_EQ(item->mediaRightTime(), 0.0);
        EXPECT_EQ(item->width(), 0);
        EXPECT_TRUE(item->cover().isEmpty());
    }
    // The size survives because it does not depend on the engine being able to read the contents.
    EXPECT_EQ(VEMediaHelper::getLocalMediaInfo(bad)->fileSize(), 1000u);
}

TEST(BridgeProbe, LibraryMaterialsAndTransitionPackages)
{
    const QString root = KFFileManager::sharedManager().netMaterialPath();
    const QString stickerDir = root + QStringLiteral("/sticker/star");
    const QString fadeDir = root + QStringLiteral("/transition/fade");
    const QString bareDir = root + QStringLiteral("/transition/bare");
    for (const QString& d : {stickerDir, fadeDir, bareDir})
        QDir().mkpath(d);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("green"), 80, 60);
    // Two dots in the name, so cutting at the last one would give "star.v2" instead of "star".
    const QString star = stickerDir + QStringLiteral("/star.v2.png");
    QFile::copy(picture, star);
    // A thumbnail lies beside the sticker as well, so the cover check below shows that a sticker
    // is its own cover and does not pick up thumb.png.
    QFile::copy(picture, stickerDir + QStringLiteral("/thumb.png"));
    QFile::copy(picture, fadeDir + QStringLiteral("/thumb.png"));
    // Opening for writing is enough to create an empty file. With nothing in it to probe, the
    // 80x60 found later can only come from the thumbnail.
    QFile(fadeDir + QStringLiteral("/config.json")).open(QIODevice::WriteOnly);
    QFile(bareDir + QStringLiteral("/bare.frag")).open(QIODevice::WriteOnly);

    auto s = VEMediaHelper::getNetworkMediaInfo(star);
    EXPECT_EQ(s->name(), QStringLiteral("star"));  // up to the first "."
    EXPECT_TRUE(s->isImage());
    EXPECT_EQ(s->cover(), star);
    EXPECT_EQ(s->mediaRightTime(), 5.0);
    EXPECT_EQ(s->width(), 80);
    EXPECT_EQ(s->fileSize(), 0u);  // not set for library materials

    // A transition package is probed through its thumbnail.
    auto fade = VEMediaHelper::getNetworkMediaInfo(fadeDir + QStringLiteral("/config.json"));
    EXPECT_EQ(fade->name(), QStringLiteral("config"));
    EXPECT_FALSE(fade->isImage());
    EXPECT_EQ(fade->cover(), fadeDir + QStringLiteral("/thumb.png"));
    EXPECT_EQ(fade->mediaRightTime(), 5.0);
    EXPECT_EQ(fade->width(), 80);
    EXPECT_EQ(fade->height(), 60);

    // Without a thumbnail it still gets its five seconds.
    auto bare = VEMediaHelper::getNetworkMediaInfo(bareDir + QStringLiteral("/bare.frag"));
    EXPECT_EQ(bare->mediaRightTime(), 5.0);
    EXPECT_EQ(bare->width(), 0);
}

// ---- snapshots ------------------------------------------------------------------------

TEST(BridgeSnapshot, FramesAreScaledDownToTheThumbHeightButNeverUp)
{
    const QString big = rwtest::makeTestVideo(2, 1920, 1080);
    const QString small = rwtest::makeTestVideo(1, 320, 240);
    struct Case {
        QString path;
        QSizeF size;
        double thumb;
        // The height is capped at thumb and the width follows. For the big clip 1920 * 300 / 1080
        // = 533.3, so 533; the small one is already below 300 and stays as it is; with a cap of
        // 120 it becomes 320 * 120 / 240 = 160.
        QSize expected;
    } cases[] = {
        {big, QSizeF(1920, 1080), 300, QSize(533, 300)},
        {small, QSizeF(320, 240), 300, QSize(320, 240)},
        {small, QSizeF(320, 240), 120, QSize(160, 120)},
    };
    for (const auto& c : cases) {
        const QImage image = VEMediaHelper::firstFrameOfMedia(c.path, c.size, c.thumb);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.expected);
    }
    // Taken after the successful frames, so the comparison below covers just the two failing
    // calls, which must release their jobs too.
    const size_t jobs = t::liveHandles("snapshot");
    EXPECT_TRUE(VEMediaHelper::snapshotFrameOfMedia(QStringLiteral("/no/such.mp4"), 1, QSizeF(320, 240), 300).isNull());
    // The file itself is readable here; it is the zero size that makes the call give a null image.
    EXPECT_TRUE(VEMediaHelper::snapshotFrameOfMedia(small, 1, QSizeF(0, 0), 300).isNull());  // size unknown
    EXPECT_EQ(t::liveHandles("snapshot"), jobs);  // every job was closed
}

TEST(BridgeSnapshot, BGRABuffersBecomePNGWithTheirColours)
{
    // Four bytes a pixel in the order blue, green, red, alpha. Swapping blue and red on the way to
    // PNG would exchange the two colours, which the pixel checks would catch.
    uint8_t pixels[] = {255, 0, 0, 255, /* blue */ 0, 0, 255, 255 /* red */};
    const QByteArray png = VEMediaHelper::GDIPlusBGRASaveImgFileA(2, 1, pixels);
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(image.pixel(1, 0)), QColor(255, 0, 0));
    // Zero width and a null buffer both give empty bytes rather than a damaged picture.
    EXPECT_TRUE(VEMediaHelper::GDIPlusBGRASaveImgFileA(0, 1, pixels).isEmpty());
    EXPECT_TRUE(VEMediaHelper::GDIPlusBGRASaveImgFileA(1, 1, nullptr).isEmpty());
}

// What a save keeps of a clip: the file holds the box and reads the scale back
// from it, so a scale alone (set again, rounded) is no change of the project.
TEST(BridgeStoredValues, TheScaleAloneIsNoStoredChange)
{
    auto a = std::make_shared<VEMedia>();
    a->setShowRect({0.1f, 0.1f, 0.9f, 0.9f});
    a->setScale(0.88301885f);
    // Copied so that the two clips differ in nothing but what is set afterwards.
    auto b = a->copy();
    // The same scale rounded to three decimals, about 0.00002 away from the first.
    b->setScale(0.883f);
    EXPECT_EQ(ve::storedValues(a), ve::storedValues(b));
    // Only the fourth value of the box moves, from 0.9 to 0.95. This shows that the equality above
    // does not come from leaving the box out of the comparison.
    b->setShowRect({0.1f, 0.1f, 0.9f, 0.95f});
    EXPECT_NE(ve::storedValues(a), ve::storedValues(b));
}
