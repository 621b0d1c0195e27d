// The export composition: the engine calls made for each kind of item (read
// from the call trace), its captions, that the preview is left alone, and a
// rendered frame of the export composition.
#include "../engine/EngineTrace.h"
#include "KFExportCompositionBuilder.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFSubtitleToPicture.h"
#include "KFTextCaptionBuilder.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VECompositionBuilder.h"
#include "VEDeLogoModel.h"
#include "VEMedia.h"
#include "VEMosaicModel.h"
#include "VESlideRect.h"
#include "VEVirualVideo.h"
#include "VEZoomModel.h"
#include "rdve_testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace t = rdve::testing;
using enginetest::argsOf;
using enginetest::calls;

namespace {

// The calls from the first `from` up to (not including) the first `to` after it.
std::vector<std::string> callsBetween(const std::string& from, const std::string& to)
{
    // The stop test comes before the append and the start test after it, so neither marker is in
    // the result. A `to` seen before the first `from` is passed over. Without a `from` the list is
    // empty; without a later `to` it runs to the end of the trace.
    std::vector<std::string> out;
    bool on = false;
    for (const auto& fn : calls()) {
        if (on && fn == to)
            break;
        if (on)
            out.push_back(fn);
        if (fn == from)
            on = true;
    }
    return out;
}

// Turns a rectangle argument of the trace back into numbers: the first and last characters are its
// brackets, and the four values between the commas are left, top, right and bottom. With fewer
// than four values std::stof gets an empty string and throws, which fails the test.
SLIDE_RECT parseRect(std::string text)
{
    SLIDE_RECT r{};
    text = text.substr(1, text.size() - 2);
    float* f[] = {&r.left, &r.top, &r.right, &r.bottom};
    size_t pos = 0;
    for (auto* v : f) {
        const size_t comma = text.find(',', pos);
        *v = std::stof(text.substr(pos, comma - pos));
        // After the last number there is no comma, so the position moves to the end of the text
        // instead of wrapping round from npos + 1 to 0.
        pos = comma == std::string::npos ? text.size() : comma + 1;
    }
    return r;
}

// Gives a test its own 1280 × 720 composition and test video, and a trace that holds just the
// calls made in the test body. Several builders may add to the one composition within a test, so
// the tests clear the trace between cases rather than make a new composition.
class ExportBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        comp = rdVEVirtualVideoCreate();
        ASSERT_NE(comp, nullptr);
        rdVESetFrameSize(comp, 1280, 720);
        video = rwtest::makeTestVideo(2, 320, 180);
        ASSERT_FALSE(video.isEmpty());
        // Tracing starts last, so creating and sizing the composition leave no calls in the trace
        // that a test would have to skip.
        t::setTraceEnabled(true);
        t::clearTrace();
    }
    void TearDown() override
    {
        // Recording stops before the composition is destroyed, and the trace is emptied so the
        // next test does not read these calls.
        t::setTraceEnabled(false);
        t::clearTrace();
        rdVEVirtualVideoDestory(comp);
    }
    // An item whose place covers the whole picture. Times are in seconds: `at` is its start on the
    // timeline, `in` and `out` the part of the file used, so clip(kind, 2, 1, 5) runs from 2 to 6
    // at normal speed.
    KFTrackMaterialModelPtr clip(uint64_t kind, double at, double in, double out)
    {
        auto m = rwtest::trackItem(kind, video, at, in, out);
        m->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
        return m;
    }

    // Owned by the fixture: the export builders add to it and TearDown destroys it.
    VE_COMPOSITION comp = nullptr;
    QString video;
};

} // namespace

// The clip's stored opacity reaches the export (a half-transparent picture-in-picture).
TEST_F(ExportBuilder, StoredOpacityIsSent)
{
    auto item = clip(KFMaterialTypeVideo, 0, 0, 2);
    item->media()->setAlpha(0.5f);
    KFExportCompositionBuilder b(comp, true, QSize(1280, 720));
    b.addMaterialToVirualVideo(item);
    // argsOf gives one row for each call of that function, with the arguments as text; index 1 is
    // the second argument, the opacity.
    ASSERT_EQ(argsOf("rdVESetMediaTransparency").size(), 1u);
    EXPECT_NEAR(std::stod(argsOf("rdVESetMediaTransparency")[0][1]), 0.5, 1e-6);
}

// A clip's background reaches the export from its stored kind alone, as read from a
// project file in a process where no preview ever built it: a blurred background
// is the engine's display mode 1 (it was the display mode only the preview's
// builder had put into the model, so the render command drew black bars instead).
TEST_F(ExportBuilder, TheBackgroundKindAloneSetsTheDisplayMode)
{
    const struct {
        int64_t kind;
        const char* mode;
    } cases[] = {{0, "0"}, {1, "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto item = clip(KFMaterialTypeVideo, 0, 0, 2);
        item->media()->setBackgroundType(c.kind);
        // The precondition of the case: the model's own mode is still 0, so a mode 1 in the trace
        // can only have come from the background kind.
        ASSERT_EQ(item->media()->displayMode(), 0) << "as a project file leaves it";
        t::clearTrace();
        KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(item);
        // The mode can be sent more than once for a clip, first with its place and again with its
        // background, so the last call is the one that counts.
        const auto modes = argsOf("rdVESetMediaDisplayMode");
        ASSERT_FALSE(modes.empty());
        EXPECT_EQ(modes.back()[1], c.mode);
    }
}

// A clip's look goes into the export as the preview's builder sends it, call for call.
TEST_F(ExportBuilder, TheLookIsSentAsThePreviewSendsIt)
{
    // The same settings are tried on a main clip, a picture-in-picture image and a sticker,
    // because the look must not depend on how the item's scene is made.
    for (const uint64_t kind : {KFMaterialTypeVideo, KFMaterialTypePIPImage, KFMaterialTypeSticker}) {
        SCOPED_TRACE(kind);
        auto item = clip(kind, 0, 0, 2);
        const VEMediaPtr& m = item->media();
        // Fifteen settings, none left at its neutral value, since a neutral one may be left out
        // and would then not be compared.
        m->setVideoRotate(90), m->setVideoFlip(2), m->setContrast(-30), m->setSaturability(20);
        m->setBrightness(-5), m->setTonality(9), m->setSharpen(33), m->setVignetting(70);
        m->setBeautyBlurIntensity(80), m->setBeautyBrightIntensity(10), m->setBeautyToneIntensity(5);
        m->setBeautyThinFaceIntensity(44), m->setBeautyBigEyeIntensity(22), m->setMediaBlend(7), m->setAlpha(0.25f);
        // A preview composition of the test's own, so that building it touches neither the shared
        // preview nor the fixture's export composition.
        VEVirualVideo preview;
        preview.setVideoFrameSize(QSizeF(1280, 720));
        VECompositionBuilder builder(preview);
        t::clearTrace();
        ASSERT_TRUE(builder.addMaterialToVirualVideo(item));
        // Copied out before the trace is cleared for the export's turn.
        const std::vector<std::string> previewLook = enginetest::lookCalls();
        // One call for each of the fifteen settings. Without this count the comparison below would
        // also hold for two empty lists.
        EXPECT_EQ(previewLook.size(), 15u);
        t::clearTrace();
        KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(item);
        EXPECT_EQ(enginetest::lookCalls(), previewLook);
        // The item's scene is taken out of the preview while that composition still exists; only
        // then is the composition destroyed.
        builder.removeMaterialOfVirualVideo();
        VEVirualVideo::virtualVideoDestory(preview.hVirualVideo());
    }
}

// Fixes the full order of the calls made on a clip's media between its adding to the scene and the
// scene's adding to the composition. The lists are compared whole, so an extra, missing or moved
// call fails the test.
TEST_F(ExportBuilder, AClipWithEverySettingSendsItsRowsInOrder)
{
    // The mask is stored in the item by name alone, "heart", and found as heart.png in the
    // resource folders, so the test supplies a folder that has it.
    const QString masks = rwtest::makeTempDir(QStringLiteral("masks"));
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("white"), 8, 8), masks + QStringLiteral("/heart.png")));
    VECompositionBuilder::setResourceFolders({masks});

    auto item = clip(KFMaterialTypeSticker, 0, 0, 2);
    const VEMediaPtr& m = item->media();
    m->setVideoRotate(90);
    m->setVideoFlip(1);
    m->setBackgroundType(0);
    m->setBackgroundColor(QColor(255, 255, 255));
    // This mode disagrees with background kind 0, for which the export ends on mode 0. If the
    // export wrote its own mode into the model, the check for 1 further down would see it.
    m->setDisplayMode(1);
    m->setContrast(1), m->setSaturability(2), m->setBrightness(3), m->setTonality(4), m->setSharpen(5);
    m->setVignetting(6), m->setBeautyBlurIntensity(7), m->setBeautyBrightIntensity(8), m->setBeautyToneIntensity(9);
    m->setBeautyThinFaceIntensity(10), m->setBeautyBigEyeIntensity(11);
    // Blend 0 is a real mode and is sent; -1 is the value that leaves the call out.
    m->setMediaBlend(0);
    m->setMediaMask(QStringLiteral("heart"));
    m->setMaConfig(QStringLiteral("/a/config.json"));
    m->setMaStartTime(0.5), m->setMaDurationTime(1.5);
    m->setAudioFactor(0.5f);
    m->setAudioFadeIn(1000000);
    m->setAudioEffect(2);
    m->setAudioNsLevel(-3);
    // The zoom has an origin rectangle, in the unturned picture, and a separate rtZoom that is not
    // set here. The export has to work out the turned rectangle from the origin one.
    auto zoom = std::make_shared<VEZoomModel>();
    zoom->setOriginRtZoom(SLIDE_RECT{0.1f, 0.2f, 0.6f, 0.9f});
    zoom->setStartTime(0.25), zoom->setDurationTime(1);
    m->setZoomModelArray({zoom});
    m->setMosaicModelArray({std::make_shared<VEMosaicModel>()});
    m->setDeLogoModelArray({std::make_shared<VEDeLogoModel>()});

    KFExportCompositionBuilder b(comp, true, QSize(1280, 720));
    b.addMaterialToVirualVideo(item);
    // The folder list is static and shared by the whole process. It is emptied before the checks,
    // so a failing one cannot leave this test's folder to the tests that follow.
    VECompositionBuilder::setResourceFolders({});

    // The look asks the engine for its face model first: it has thin face and big eyes.
    const std::vector<std::string> rows = {
        "rdVESetMediaShowRect", "rdVESetMediaDisplayMode", "rdVESetMediaRepeat", "rdVEDlibFaceInit2",
        "rdVESetMediaRotateAngle", "rdVESetMediaFlip", "rdVESetMediaContrast",
        "rdVESetMediaSaturation", "rdVESetMediaBright", "rdVESetMediaWhiteBalance", "rdVESetMediaSharp",
        "rdVESetMediaVignette", "rdVESetMediaBeautyBlurIntensity", "rdVESetMediaBeautyBrightIntensity",
        "rdVESetMediaBeautyToneIntensity", "rdVESetMediaThinFaceIntensity", "rdVESetMediaBigEyeIntensity",
        "rdVESetMediaBlendMode", "rdVESetMediaMaskImg", "rdVESetMediaAnimation", "rdVESetMediaFactor",
        "rdVESetMediaFadeTime", "rdVESetMediaAudioEffect", "rdVESetMediaAudioNsLevel", "rdVEMediaAddZoom",
        "rdVEMediaAddMosaic", "rdVEMediaAddDeLogo", "rdVESetMediaDisplayMode", "rdVESetMediaBkColor"};
    // The display mode stands in the list twice: once after the place and once with the background
    // colour. Opacity was not set, so no transparency call is expected.
    EXPECT_EQ(callsBetween("rdVESceneAddMedia", "rdVEAddScene"), rows);
    // 4294967040 is 0xFFFFFF00: white fills the upper three bytes and the lowest byte stays 0.
    EXPECT_EQ(argsOf("rdVESetMediaBkColor")[0][1], "4294967040");
    EXPECT_EQ(argsOf("rdVESetMediaBlendMode")[0][1], "0");
    // The animation's start, 0.5 s, in the engine's microseconds; its length of 1.5 s would read
    // 1500000.
    EXPECT_EQ(argsOf("rdVESetMediaAnimation")[0][3], "500000");
    EXPECT_EQ(argsOf("rdVEMediaAddZoom")[0][1], "250000");
    // The zoom is sent turned with the clip; nothing is written into the item.
    EXPECT_EQ(m->displayMode(), 1);
    EXPECT_TRUE(ve::rectEqual(zoom->rtZoom(), ve::slideRect(0.25f, 0.25f, 0.75f, 0.75f))) << "as made";
    // A quarter turn clockwise takes a point (x, y) to (1 - y, x). The origin rectangle 0.1, 0.2,
    // 0.6, 0.9 so becomes left 1 - 0.9 = 0.1, top 0.1, right 1 - 0.2 = 0.8 and bottom 0.6.
    const SLIDE_RECT z = parseRect(argsOf("rdVEMediaAddZoom")[0][3]);
    EXPECT_NEAR(z.left, 0.1f, 1e-6);
    EXPECT_NEAR(z.top, 0.1f, 1e-6);
    EXPECT_NEAR(z.right, 0.8f, 1e-6);
    EXPECT_NEAR(z.bottom, 0.6f, 1e-6);
    // Nothing of the export is kept in the models.
    EXPECT_EQ(m->hMedia(), nullptr);
    EXPECT_EQ(item->hScene(), nullptr);
    EXPECT_EQ(zoom->hZoom(), nullptr);
}

// A mask the export cannot find or read leaves the clip unmasked: the export says
// so (the render command then names it) instead of showing the whole clip unsaid.
TEST_F(ExportBuilder, AMaskThatCannotBeUsedIsNamed)
{
    const QString masks = rwtest::makeTempDir(QStringLiteral("masks"));
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("white"), 8, 8), masks + QStringLiteral("/heart.png")));
    // A file that exists and opens but holds no picture, which must be told apart from one that is
    // not there, like circle.png.
    QFile damaged(masks + QStringLiteral("/star.png"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly) && damaged.write("not a picture") > 0);
    damaged.close();
    VECompositionBuilder::setResourceFolders({masks});
    using Why = KFExportCompositionBuilder::Unavailable::Why;
    const struct {
        const char* mask;
        std::optional<Why> why;
        const char* file;
    } cases[] = {
        {"heart", std::nullopt, ""},
        {"circle", Why::Missing, "circle.png"},
        {"star", Why::Unreadable, "star.png"},
    };
    for (const auto& c : cases) {
        auto item = clip(KFMaterialTypePIPVideo, 0, 0, 2);
        item->media()->setMediaMask(QString::fromLatin1(c.mask));
        KFExportCompositionBuilder b(comp, true, QSize(1280, 720));
        b.addMaterialToVirualVideo(item);
        // The usable mask is the counter-case: a builder that reported every mask would fail here.
        if (!c.why) {
            EXPECT_TRUE(b.unavailable().isEmpty()) << c.mask;
            continue;
        }
        ASSERT_EQ(b.unavailable().size(), 1) << c.mask;
        EXPECT_EQ(b.unavailable().front().why, *c.why) << c.mask;
        // Only the file name is compared, because the folder is a temporary one.
        EXPECT_EQ(QFileInfo(b.unavailable().front().path).fileName(), QString::fromLatin1(c.file));
        // The very item is handed back, not a copy, so the caller can tell which clip lost its
        // mask.
        EXPECT_EQ(b.unavailable().front().item, item);
    }
    VECompositionBuilder::setResourceFolders({});
}

// Checks both what is sent and what is not: a clip with neutral settings gets its place, display
// mode, turn and crop and nothing else before its scene is added, and the crop is turned along
// with the picture.
TEST_F(ExportBuilder, NeutralSettingsAreLeftOutAndTheCropFollowsTheRotation)
{
    // The stored crop is 0.1, 0.2, 0.6, 0.9. At 180 degrees x becomes 1 - x and y becomes 1 - y,
    // giving 0.4, 0.1, 0.9, 0.8. At 270 a point (x, y) goes to (y, 1 - x), giving 0.2, 0.4, 0.9,
    // 0.9.
    const struct {
        int64_t rotate;
        SLIDE_RECT crop;
    } cases[] = {
        {90, {0.1f, 0.1f, 0.8f, 0.6f}},
        {270, {0.2f, 0.4f, 0.9f, 0.9f}},
        {180, {0.4f, 0.1f, 0.9f, 0.8f}},
        {45, {0.1f, 0.1f, 0.8f, 0.6f}}, // drawn as the nearest quarter turn, 90, and cropped as it
    };
    for (const auto& c : cases) {
        auto item = clip(KFMaterialTypeVideo, 0, 0, 2);
        item->media()->setMediaBlend(-1);
        item->media()->setOriginClipRect(SLIDE_RECT{0.1f, 0.2f, 0.6f, 0.9f});
        item->media()->setVideoRotate(c.rotate);
        item->media()->setBackgroundType(5); // no background rule
        t::clearTrace();
        KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(item);
        const std::vector<std::string> rotateCall =
            c.rotate ? std::vector<std::string>{"rdVESetMediaRotateAngle"} : std::vector<std::string>{};
        std::vector<std::string> want = {"rdVESetMediaShowRect", "rdVESetMediaDisplayMode"};
        want.insert(want.end(), rotateCall.begin(), rotateCall.end());
        want.insert(want.end(), {"rdVESetMediaClip"});  // the place is sent once, first
        EXPECT_EQ(callsBetween("rdVESceneAddMedia", "rdVEAddScene"), want) << c.rotate;
        // The crop comes back as text made from floats, hence the tolerance below. at(0) throws
        // when no crop was sent, which fails the test instead of reading past an empty list.
        const SLIDE_RECT got = parseRect(argsOf("rdVESetMediaClip").at(0)[1]);
        EXPECT_NEAR(got.left, c.crop.left, 1e-6) << c.rotate;
        EXPECT_NEAR(got.top, c.crop.top, 1e-6) << c.rotate;
        EXPECT_NEAR(got.right, c.crop.right, 1e-6) << c.rotate;
        EXPECT_NEAR(got.bottom, c.crop.bottom, 1e-6) << c.rotate;
        // The speed is not among the calls compared above, so it is counted over the whole trace.
        EXPECT_EQ(argsOf("rdVESetMediaPlaySpeed").size(), 1u) << "the speed is always sent, 1 too";
        // Repeating goes with the sticker of the test before; a plain video clip gets no such
        // call.
        EXPECT_TRUE(argsOf("rdVESetMediaRepeat").empty());
    }
    // Red packs into the green byte's place.
    auto red = clip(KFMaterialTypeVideo, 0, 0, 2);
    red->media()->setBackgroundColor(QColor(255, 0, 0));
    t::clearTrace();
    KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(red);
    EXPECT_EQ(argsOf("rdVESetMediaBkColor").at(0)[1], "65280");
}

// An item's length on the timeline is its source length divided by its speed, while the times cut
// from the file stay as they are. A speed that is zero, negative or not a number must not reach
// that division.
TEST_F(ExportBuilder, ScenesAndSoundAreTimedAtTheirSpeed)
{
    // The clip starts at 2 s and uses 1 to 5 s of its file, four seconds. At speed 2 they last 4 /
    // 2 = 2 s, so the scene ends at 4 s; at speed 1 it ends at 6 s.
    const struct {
        double speed;
        const char* end;     // scene end after timing
        const char* speedArg; // play-speed call, "" for none
    } cases[] = {
        {2.0, "4000000", "2"},
        {1.0, "6000000", "1"},
        {0.0, "6000000", "1"}, // not a speed: counts as 1
        {NAN, "6000000", "1"},
        {-2.0, "6000000", "1"},
    };
    for (const auto& c : cases) {
        auto item = clip(KFMaterialTypeVideo, 2, 1, 5);
        item->media()->setVideoSpeed(c.speed);
        t::clearTrace();
        // Built as an export without video and with an empty size: scenes and sound are still
        // added and timed then, unlike filters, overlays and captions.
        KFExportCompositionBuilder(comp, false, QSize()).addMaterialToVirualVideo(item);
        ASSERT_EQ(argsOf("rdVECreateScene").size(), 1u);
        // The scene is created with its length at normal speed whatever the speed is; the timeline
        // update that follows gives it the real end.
        EXPECT_EQ(argsOf("rdVECreateScene")[0], (std::vector<std::string>{"2000000", "6000000"}));
        const auto timeline = argsOf("rdVEUpdateSceneTimeline");
        ASSERT_FALSE(timeline.empty());
        EXPECT_EQ(timeline.back()[2], c.end) << c.speed;
        // The cut is in the file's own time, so speed does not change it.
        EXPECT_EQ(argsOf("rdVESetMediaCutTime").at(0)[1], "1000000");
        EXPECT_EQ(argsOf("rdVESetMediaCutTime").at(0)[2], "5000000");
        const auto speeds = argsOf("rdVESetMediaPlaySpeed");
        ASSERT_EQ(speeds.size(), 1u) << c.speed;
        EXPECT_EQ(std::stod(speeds[0][1]), std::stod(c.speedArg));
    }

    // Sound: its own factor, fades, effect, noise level, and always a play speed.
    const QString tone = rwtest::makeTone(3);
    // Three seconds of sound from 1 s on: at speed 0.5 they last 3 / 0.5 = 6 s and end at 7 s, and
    // at speed 1 they end at 4 s. Speed 0 counts as 1.
    for (double speed : {1.0, 0.5, 0.0}) {
        auto music = rwtest::trackItem(KFMaterialTypeAudio, tone, 1, 0, 3);
        music->audio()->setAudioSpeed(speed);
        music->audio()->setAudioFactor(speed == 0.5 ? 0.8f : 1.0f);
        t::clearTrace();
        KFExportCompositionBuilder(comp, false, QSize()).addMaterialToVirualVideo(music);
        ASSERT_EQ(argsOf("rdVEAddAudioMedia").size(), 1u) << speed;
        // The volume factor is sent only when it differs from 1, here in the half-speed case with
        // 0.8.
        EXPECT_EQ(argsOf("rdVESetAudioMediaVolFactor").size(), speed == 0.5 ? 1u : 0u);
        ASSERT_EQ(argsOf("rdVESetAudioMediaPlaySpeed").size(), 1u);
        const double sent = std::stod(argsOf("rdVESetAudioMediaPlaySpeed")[0][1]);
        EXPECT_EQ(sent, speed > 0 ? speed : 1.0);
        EXPECT_EQ(argsOf("rdVESetAudioMediaTimeline")[0][2], speed == 0.5 ? "7000000" : "4000000");
    }
}

// Covers which engine call each kind of item leads to, which kinds are dropped when the export has
// no video, how a transition is chosen, and what happens to a clip whose file or reversed copy
// cannot be used.
TEST_F(ExportBuilder, KindsNeedingVideoTransitionsAndReversedClips)
{
    const QString pic = rwtest::makeColorPicture(QStringLiteral("red"), 64, 64);
    // A transition placed as an item adds nothing by itself, since it works through the clip that
    // holds it, and neither does the unknown kind 99. Pictures are added even without video.
    const struct {
        uint64_t kind;
        const char* call; // "" for nothing added
        bool needsVideo;
    } cases[] = {
        {KFMaterialTypeFilter, "rdVEAddFilter", true},   {KFMaterialTypeEffect, "rdVEAddFilter", true},
        {KFMaterialTypeOverlay, "rdVEAddOverlay", true}, {KFMaterialTypeTransition, "", false},
        {KFMaterialTypeImage, "rdVECreateScene", false}, {KFMaterialTypePIPImage, "rdVECreatePIPScene", false},
        {99, "", false},
    };
    for (bool hasVideo : {true, false}) {
        for (const auto& c : cases) {
            auto item = rwtest::trackItem(c.kind, pic, 0, 0, 2);
            t::clearTrace();
            KFExportCompositionBuilder(comp, hasVideo, QSize(1280, 720)).addMaterialToVirualVideo(item);
            const bool added = std::string(c.call).size() && (hasVideo || !c.needsVideo);
            // Counts the calls of all the ways to add something, so an item added twice, or also
            // in a second way, is caught as well as one not added.
            size_t adds = 0;
            for (const char* fn : {"rdVEAddFilter", "rdVEAddOverlay", "rdVECreateScene", "rdVECreatePIPScene",
                                   "rdVEAddAudioMedia", "rdVECreateCaption"})
                adds += argsOf(fn).size();
            EXPECT_EQ(adds, added ? 1u : 0u) << c.kind << " video " << hasVideo;
            if (added) {
                EXPECT_EQ(argsOf(c.call).size(), 1u) << c.kind;
            }
        }
    }

    // Transitions: packages by shader, pictures by grey image, one second long.
    const struct {
        const char* path;
        const char* call;
    } transitions[] = {{"/t/fade/config.json", "rdVESetSceneTransitionWithShader"},
                       {"/t/wipe.frag", "rdVESetSceneTransitionWithShader"},
                       {"/t/mask.png", "rdVESetSceneTransitionWithGrayImage"}};
    // No such files are made here: the engine call is chosen from the path alone.
    for (const auto& tr : transitions) {
        auto item = clip(KFMaterialTypeVideo, 0, 0, 2);
        item->setTransitionModel(rwtest::trackItem(KFMaterialTypeTransition, QString::fromLatin1(tr.path), 0, 0, 1));
        t::clearTrace();
        KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(item);
        const auto all = calls();
        // The transition comes last, after the scene is in the composition. An earlier one is
        // deleted first and the mode is set before the shader or picture.
        const std::vector<std::string> tail(all.end() - 3, all.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"rdVEDeleteSceneTransition", "rdVESetSceneTransitionMode", tr.call}));
        EXPECT_EQ(argsOf(tr.call)[0][3], "1000000");
    }

    // A reversed clip without its reversed copy plays its own file.
    auto reversed = clip(KFMaterialTypeVideo, 0, 0, 2);
    reversed->media()->setIsReverse(true);
    // An empty path stands for a reversed copy that was not made yet.
    reversed->media()->setReversePath(QString());
    t::clearTrace();
    KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(reversed);
    // The trace shows text arguments in quotes, so the expected path gets them too.
    EXPECT_EQ(argsOf("rdVESceneAddMedia")[0][1], "\"" + video.toStdString() + "\"");

    // A file the scene refuses: the scene is still added and timed, with no media setting.
    auto missing = rwtest::trackItem(KFMaterialTypeVideo, QStringLiteral("/no/such/clip.mp4"), 0, 0, 2);
    // The whole trace is compared here, so any setting sent for the refused file would show.
    t::clearTrace();
    KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addMaterialToVirualVideo(missing);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVECreateScene", "rdVESceneAddMedia", "rdVEAddScene",
                                                 "rdVEUpdateSceneTimeline"}));
}

// Row keys are text but are ordered as numbers: as text, "10" would come before "2". Each clip
// starts at the second that equals its row number, so the start times of the scenes tell the order
// in which the rows were added.
TEST_F(ExportBuilder, RowsAreAddedInAscendingRowNumber)
{
    KFProjectManager::MaterialDic rows;
    rows.insert(QStringLiteral("2"), {clip(KFMaterialTypePIPVideo, 2, 0, 1)});
    rows.insert(QStringLiteral("10"), {clip(KFMaterialTypePIPVideo, 10, 0, 1)});
    rows.insert(QStringLiteral("1"), {clip(KFMaterialTypePIPVideo, 1, 0, 1)});
    EXPECT_EQ(KFExportCompositionBuilder::rowOrder(rows), (QStringList{"1", "2", "10"}));
    KFExportCompositionBuilder(comp, true, QSize(1280, 720)).addRows(rows);
    const auto scenes = argsOf("rdVECreatePIPScene");
    ASSERT_EQ(scenes.size(), 3u);
    EXPECT_EQ(scenes[0][0], "1000000");
    EXPECT_EQ(scenes[1][0], "2000000");
    EXPECT_EQ(scenes[2][0], "10000000");
}

// Building writes the turned crop and regions, the colour background's display
// mode and the text pictures back into the items, the values the preview
// stores too: the project's changed flag stays as it was, so a saved project
// does not ask to be saved again after an export.
TEST_F(ExportBuilder, BuildingLeavesTheProjectsChangedFlagAsItWas)
{
    // The clip below carries the settings for which the export works out values of its own (turn,
    // crop, zoom, mosaic, logo removal), and the text item the layers it draws anew.
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(config.isEmpty());
    KFProjectManager& pm = KFProjectManager::sharedManager();
    // Both states are needed: starting from false shows a flag that is set by building, starting
    // from true one that is cleared.
    for (const bool changed : {false, true}) {
        auto item = clip(KFMaterialTypeVideo, 0, 0, 2);
        const VEMediaPtr& m = item->media();
        m->setVideoRotate(90);
        m->setBackgroundType(0);
        m->setDisplayMode(1);
        m->setOriginClipRect(SLIDE_RECT{0.1f, 0.2f, 0.6f, 0.9f});
        auto zoom = std::make_shared<VEZoomModel>();
        zoom->setOriginRtZoom(SLIDE_RECT{0.1f, 0.2f, 0.6f, 0.9f});
        zoom->setDurationTime(1);
        m->setZoomModelArray({zoom});
        m->setMosaicModelArray({std::make_shared<VEMosaicModel>()});
        m->setDeLogoModelArray({std::make_shared<VEDeLogoModel>()});
        auto text = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 2, 0, 3);
        VEVirualVideo preview;
        preview.setVideoFrameSize(QSizeF(1280, 720));
        KFTextCaptionBuilder captions;
        captions.setUpText(config, text, 0, preview);
        auto pip = clip(KFMaterialTypePIPVideo, 0, 0, 2);
        pip->media()->setAlpha(0.5f);

        // Set after the items are prepared, so that whatever the setters and the preview's caption
        // builder did to the flag is overwritten and only the export is measured.
        pm.setIsProjectChanged(changed);
        KFProjectManager::MaterialDic rows;
        rows[QStringLiteral("0")] = {item, text};
        rows[QStringLiteral("1")] = {pip};
        KFExportCompositionBuilder(comp, true, QSize(1920, 1080)).addRows(rows);
        EXPECT_EQ(pm.isProjectChanged(), changed);
        // Nothing is written into the items either.
        EXPECT_EQ(m->displayMode(), 1);
        EXPECT_TRUE(ve::rectEqual(zoom->rtZoom(), ve::slideRect(0.25f, 0.25f, 0.75f, 0.75f))) << "as made";

        captions.removeTextMaterialOfVirualVideo(text, preview);
        VEVirualVideo::virtualVideoDestory(preview.hVirualVideo());
    }
    // The manager is shared by the process, so the flag is put back for the tests after this one.
    pm.setIsProjectChanged(false);
}

// Exports an item whose layers the preview has already built. The export must draw its own
// pictures and create its own captions in its own composition, leaving the layers' handles and
// files untouched; the end of the test covers items with no layers, no template or no room for the
// text.
TEST_F(ExportBuilder, TextLayersAreDrawnAtTheExportSizeForTheItemsWholeSpan)
{
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(config.isEmpty());
    auto item = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 10, 0, 3);
    // The preview built the layers (and owns their captions and pictures).
    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(1280, 720));
    KFTextCaptionBuilder text;
    text.setUpText(config, item, 0, preview);
    ASSERT_EQ(item->subtitleArray().size(), 5);
    // Noted before the exports and compared after them, to show that the layers still hold the
    // preview's captions and pictures.
    std::vector<VE_CAPTION> previewHandles;
    QStringList previewPictures;
    for (const auto& l : item->subtitleArray()) {
        previewHandles.push_back(l->hCaption);
        previewPictures << l->filePath;
    }

    // The animation time and the turn as the project file keeps them: whole seconds
    // (else the template's own), the angle in whole degrees for the engine.
    const struct {
        // A time of 0 or -1 falls back to the template's one second, while 2 is used as it is. The
        // angle is cut towards zero, so 30.9 gives 30 and -30.9 gives -30, where rounding down
        // would give -31.
        double motionTime;
        double angle;
        const char* time;
        const char* degrees;
    } cases[] = {{0, 30.9, "1000000", "30"}, {-1, -30.9, "1000000", "-30"}, {2, 0, "2000000", "0"}};
    for (const auto& c : cases) {
        for (const auto& l : item->subtitleArray())
            l->motionTime = c.motionTime, l->angle = c.angle;
        t::clearTrace();
        KFExportCompositionBuilder b(comp, true, QSize(1920, 1080));
        b.addMaterialToVirualVideo(item);
        const auto created = argsOf("rdVECreateCaption");
        ASSERT_EQ(created.size(), 5u);
        EXPECT_EQ(b.captions().size(), 5);
        for (const auto& a : created) {
            // The caption must be made in the export's composition, not in the preview's that
            // built the layers.
            EXPECT_EQ(a[0], t::handleText(comp));
            // The item starts at 10 s and lasts three, so each layer is shown from 10 to 13 s.
            EXPECT_EQ(a[2], "10000000");
            EXPECT_EQ(a[3], "13000000");
        }
        for (const auto& a : argsOf("rdVESetCaptionAnimationTime"))
            EXPECT_EQ(a[2], c.time) << c.motionTime;
        for (const auto& a : argsOf("rdVESetCaptionAngle"))
            EXPECT_EQ(a[2], c.degrees) << c.angle;
        // The text picture is drawn for 1920×1080: about 1.5 times the preview's.
        const QString exportPicture = QString::fromStdString(created.back()[1]).mid(1).chopped(1); // quoted
        // The expected ratio is 1080 / 720 = 1.5. The allowance is for heights being whole pixels.
        // The last layer is the text.
        EXPECT_NEAR(double(QImage(exportPicture).height()) / QImage(previewPictures.back()).height(), 1.5, 0.05);
    }
    // The preview's captions and pictures stay the layers' own.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(item->subtitleArray()[i]->hCaption, previewHandles[size_t(i)]);
        EXPECT_EQ(item->subtitleArray()[i]->filePath, previewPictures[i]);
    }

    // An export without video adds no caption.
    t::clearTrace();
    KFExportCompositionBuilder(comp, false, QSize()).addMaterialToVirualVideo(item);
    EXPECT_TRUE(argsOf("rdVECreateCaption").empty());
    // An item without layers, as the project file gives it to a render, takes its
    // template's; one whose template is gone adds none and is named.
    KFExportCompositionBuilder(comp, true, QSize(1280, 720))
        .addMaterialToVirualVideo(rwtest::trackItem(KFMaterialTypeText, config, 0, 0, 1));
    // The trace was not cleared after the export without video, but that one added no caption, so
    // these five come from this item.
    EXPECT_EQ(argsOf("rdVECreateCaption").size(), 5u);
    t::clearTrace();
    KFExportCompositionBuilder lost(comp, true, QSize(1280, 720));
    // The suffix makes a path where no template is, so there is nothing to take layers from.
    lost.addMaterialToVirualVideo(rwtest::trackItem(KFMaterialTypeText, config + QStringLiteral(".gone"), 0, 0, 1));
    EXPECT_TRUE(argsOf("rdVECreateCaption").empty());
    ASSERT_EQ(lost.unavailable().size(), 1);
    EXPECT_EQ(lost.unavailable().front().why, KFExportCompositionBuilder::Unavailable::Missing);
    // A text whose picture cannot be drawn (saved in a box without width) is named:
    // the file would show the template without it, and the export is no plain success.
    auto boxless = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 1);
    KFTrackMaterialModel::SubtitleList saved = KFTextCaptionBuilder::snapshotLayers(item->subtitleArray());
    // Left and right are made equal, which leaves the text layer a box of width zero.
    saved.back()->rtShow.right = saved.back()->rtShow.left;
    boxless->setSubtitlePVEArray(saved);
    t::clearTrace();
    KFExportCompositionBuilder noRoom(comp, true, QSize(1920, 1080));
    noRoom.addMaterialToVirualVideo(boxless);
    // One layer that cannot be drawn does not stop the rest: four of the five are still added.
    EXPECT_EQ(argsOf("rdVECreateCaption").size(), 4u);
    ASSERT_EQ(noRoom.unavailable().size(), 1);
    EXPECT_EQ(noRoom.unavailable().front().why, KFExportCompositionBuilder::Unavailable::Refused);
    EXPECT_EQ(noRoom.unavailable().front().item, boxless);
    // The layers' captions are removed through the builder that made them while the preview
    // composition still exists.
    text.removeTextMaterialOfVirualVideo(item, preview);
    VEVirualVideo::virtualVideoDestory(preview.hVirualVideo());
}

// Builds the same rows once as a preview and once as an export and looks at real pixels. The
// preview is rendered before and after the export is built and must not change by a byte; the
// export is sampled at points where the layers overlap, so a wrong stacking order shows as a wrong
// colour.
TEST(ExportRender, RowsStackAsInThePreviewWithCaptionsOnTopAndThePreviewIsLeftAlone)
{
    const QString red = rwtest::sandboxDir() + QStringLiteral("/export_red.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x180:rate=25:duration=3", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p"},
                                  red));
    auto main = rwtest::trackItem(KFMaterialTypeVideo, red, 0, 0, 3);
    main->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    main->setWidth(320), main->setHeight(180);
    // Pictures of their rectangle's shape, so they fill it.
    auto pip = [](const char* colour, SLIDE_RECT place) {
        // The picture's size in pixels on the 640 × 360 export: the yellow one is 0.5 × 640 = 320
        // wide and 0.4 × 360 = 144 high. Rounding is needed because differences of floats such as
        // 1 - 0.6 are not exact.
        const int w = int(std::lround((place.right - place.left) * 640)), h = int(std::lround((place.bottom - place.top) * 360));
        auto m = rwtest::trackItem(KFMaterialTypePIPImage, rwtest::makeColorPicture(QString::fromLatin1(colour), w, h),
                                   0, 0, 3);
        m->setWidth(w), m->setHeight(h);
        m->media()->setShowRect(place);
        return m;
    };
    // The two rectangles overlap from 0.1 to 0.5 across and from 0.85 down, which is where the
    // order of rows 1 and 2 can be seen.
    auto row1 = pip("yellow", SLIDE_RECT{0.f, 0.6f, 0.5f, 1.f});
    auto row2 = pip("magenta", SLIDE_RECT{0.1f, 0.85f, 0.6f, 1.f});
    QByteArray description = rwtest::templateDescription();
    description.replace("\"count\": 1", "\"count\": 0"); // no background: the rows show around the layers
    const QString config = rwtest::makeTemplatePackage(description);
    auto text = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 3);
    // Listed out of order on purpose of the check: the stacking has to come from the row numbers.
    KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {main}},
                                       {QStringLiteral("2"), {row2}},
                                       {QStringLiteral("1"), {row1}},
                                       {QStringLiteral("3"), {text}}};

    // The preview composition, built by the preview's builders.
    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(320, 180));
    rdVESetFrameSize(preview.hVirualVideo(), 320, 180);
    KFTextCaptionBuilder textBuilder;
    std::vector<std::unique_ptr<VECompositionBuilder>> builders;
    // The preview is filled in the same row order that the export uses, so both stack the rows
    // alike.
    for (const QString& key : KFExportCompositionBuilder::rowOrder(rows)) {
        for (const auto& item : rows.value(key)) {
            builders.push_back(std::make_unique<VECompositionBuilder>(preview));
            builders.back()->setTextBuilder(&textBuilder);
            builders.back()->addMaterialToVirualVideo(item);
        }
    }
    std::vector<uint8_t> before(320 * 180 * 4), after(before.size());
    ASSERT_EQ(t::renderFrame(preview.hVirualVideo(), 1000000, 320, 180, before.data()), 1);
    // Reads the handles from the items anew at each call, so comparing two results shows whether
    // the export replaced one of them.
    auto handles = [&] {
        std::vector<void*> h{main->hScene(), main->media()->hMedia(), row1->hScene(), row2->hScene()};
        for (const auto& l : text->subtitleArray())
            h.push_back(l->hCaption);
        return h;
    };
    const auto previewHandles = handles();

    VE_COMPOSITION exportComp = rdVEVirtualVideoCreate();
    rdVESetFrameSize(exportComp, 640, 360);
    KFExportCompositionBuilder(exportComp, true, QSize(640, 360)).addRows(rows);

    // Rendered at the same time and size as before, so the two buffers can be compared byte for
    // byte.
    ASSERT_EQ(t::renderFrame(preview.hVirualVideo(), 1000000, 320, 180, after.data()), 1);
    EXPECT_TRUE(before == after) << "building the export changed the preview's picture";
    EXPECT_EQ(handles(), previewHandles);

    std::vector<uint8_t> frame(640 * 360 * 4);
    ASSERT_EQ(t::renderFrame(exportComp, 1000000, 640, 360, frame.data()), 1);
    // Takes fractions of the picture, below 1, and reads that pixel. The bytes are in the order
    // blue, green, red, hence the reversed indices.
    auto at = [&](double fx, double fy) {
        const size_t i = (size_t(fy * 360) * 640 + size_t(fx * 640)) * 4;
        return QColor(frame[i + 2], frame[i + 1], frame[i]);
    };
    // The colours are compared loosely, since the red clip went through lossy video encoding and
    // does not come back as exactly 255, 0, 0.
    auto near = [](const QColor& c, int r, int g, int b) {
        return std::abs(c.red() - r) < 40 && std::abs(c.green() - g) < 40 && std::abs(c.blue() - b) < 40;
    };
    EXPECT_TRUE(near(at(0.9, 0.1), 255, 0, 0)) << "main clip";
    EXPECT_TRUE(near(at(0.05, 0.7), 255, 255, 0)) << "row 1";
    // This point lies inside both rectangles; yellow here would mean that row 1 was drawn over row
    // 2.
    EXPECT_TRUE(near(at(0.15, 0.92), 255, 0, 255)) << "row 2 above row 1";
    // This point lies in row 1's rectangle and above row 2's top edge at 0.85, so yellow would
    // mean the caption is under the row.
    EXPECT_TRUE(near(at(0.3, 0.7), 0, 255, 0)) << "the caption above both rows";
    EXPECT_TRUE(near(at(0.65, 0.35), 0, 0, 255)) << "image layer";

    // The export composition can go first, since the items hold the preview's handles and not its
    // own. The preview's captions are then removed before the preview itself is destroyed.
    rdVEVirtualVideoDestory(exportComp);
    textBuilder.removeTextMaterialOfVirualVideo(text, preview);
    VEVirualVideo::virtualVideoDestory(preview.hVirualVideo());
}
