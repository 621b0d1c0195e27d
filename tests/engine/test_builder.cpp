// The composition builder against the engine: the calls it makes for each kind
// of item (read from the engine's call trace) and a frame rendered from a
// composition it built.
#include "EngineTrace.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "VESlideRect.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <optional>
#include <tuple>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

namespace t = rdve::testing;

namespace {

using enginetest::argsOf;
using enginetest::calls;

// Works on the trace as it stands, so the number covers calls since the last t::clearTrace(). A
// test that wants the calls of one step clears the trace just before it.
size_t count(const std::string& function) { return argsOf(function).size(); }

// Gives the newest n function names in call order. With fewer than n calls the whole list comes
// back, so comparing it with n expected names fails as an ordinary mismatch.
std::vector<std::string> lastCalls(size_t n)
{
    auto all = calls();
    // Without this check, end() - n would point before begin() when the trace is shorter than n.
    if (all.size() > n)
        all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(n));
    return all;
}

// A rectangle as the trace writes it: "{l,t,r,b}".
SLIDE_RECT parseRect(std::string text)
{
    SLIDE_RECT r{};
    // Drops the braces: "{0.1,0.2,0.5,0.6}" becomes "0.1,0.2,0.5,0.6". Text too short to hold them
    // is left alone, and std::stof then throws on it, which fails the test.
    if (text.size() >= 2)
        text = text.substr(1, text.size() - 2);
    // The pointers stand in the order the trace writes the sides, so the loop can fill them one
    // after another.
    float* f[] = {&r.left, &r.top, &r.right, &r.bottom};
    size_t pos = 0;
    for (auto* v : f) {
        // For the last number find() gives npos. The count npos - pos is then larger than what is
        // left, and substr cuts it to the end of the text.
        const size_t comma = text.find(',', pos);
        *v = std::stof(text.substr(pos, comma - pos));
        // After the last number pos rests at text.size(), where substr still gives an empty
        // string. A rectangle with fewer than four numbers therefore makes std::stof throw instead
        // of leaving a side at zero.
        pos = comma == std::string::npos ? text.size() : comma + 1;
    }
    return r;
}

// Compares with a tolerance because the sides are floats and some have been through the trace's
// text form. The checks are EXPECT, so one run reports each side that differs. A failure names a
// line in this helper, which is why looping callers add a SCOPED_TRACE.
void expectRect(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    EXPECT_NEAR(a.left, b.left, 1e-6);
    EXPECT_NEAR(a.top, b.top, 1e-6);
    EXPECT_NEAR(a.right, b.right, 1e-6);
    EXPECT_NEAR(a.bottom, b.bottom, 1e-6);
}

// Gives each test its own 1280x720 composition in the real engine, the path of a two-second
// 320x240 clip, and a trace that is switched on and empty when the test body starts. Tests can
// therefore compare whole call lists without subtracting the setup.
class Builder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body but still run TearDown.
        video = rwtest::makeTestVideo(2, 320, 240);
        ASSERT_FALSE(video.isEmpty());
        comp.setVideoFrameSize(QSizeF(1280, 720));
        ASSERT_NE(comp.hVirualVideo(), nullptr);
        // The frame size is given to the engine as well as to the model. It is sent before tracing
        // starts, so it does not show up in the expected call lists.
        rdVESetFrameSize(comp.hVirualVideo(), 1280, 720);
        t::setTraceEnabled(true);
        t::clearTrace();
    }
    void TearDown() override
    {
        // Tracing stops before the composition is destroyed. The destruction leaves no entries,
        // and the next test does not begin with this one's calls.
        t::setTraceEnabled(false);
        t::clearTrace();
        VEVirualVideo::virtualVideoDestory(comp.hVirualVideo());
    }

    // Makes an item with its times in seconds: origin is its place on the timeline, left and right
    // bound the part of the source it uses. Width and height have to be set before the placement
    // is fitted, since the fit is worked out from them. Audio items pass 0 by 0.
    KFTrackMaterialModelPtr item(uint64_t kind, const QString& path, double origin, double left, double right,
                                 int w = 320, int h = 240)
    {
        auto m = rwtest::trackItem(kind, path, origin, left, right);
        m->setWidth(w);
        m->setHeight(h);
        m->fitMissingPlacement(16.0 / 9.0);  // placed as the timeline places a new item
        return m;
    }

    // Destroyed in TearDown through its engine handle, so builders made in a test body, which end
    // with that body, are gone by then.
    VEVirualVideo comp;
    QString video;
};

} // namespace

// An item's start is its origin, its nominal end is start plus right minus left, and timedEnd
// divides that span by the speed. For origin 2, source 0.5 to 2.5 and speed 2 the span is 2 s: the
// nominal end is 4000000, the timed end 2000000 + 2000000 / 2 = 3000000.
TEST(BuilderTimes, TimesAreSignedMicrosecondsAndSpeedShortensTheEnd)
{
    struct Case {
        double origin, left, right, speed;
        int64_t start, nominalEnd, timedEnd;
    } cases[] = {
        {0, 0, 2, 1, 0, 2000000, 2000000},
        {2, 0.5, 2.5, 2, 2000000, 4000000, 3000000},
        {-1, 0, 1, 1, -1000000, 0, 0},          // a negative start stays negative
        {1, 0, 2, 0, 1000000, 3000000, 3000000}, // speed 0 counts as 1
        {1, 0, 2, NAN, 1000000, 3000000, 3000000},
    };
    // The speed is handed to timedEnd and not stored in the item, so start and nominalEnd cannot
    // depend on it.
    for (const auto& c : cases) {
        auto m = KFTrackMaterialModel::create();
        m->setMediaOriginTime(c.origin);
        m->setMediaLeftTime(c.left);
        m->setMediaRightTime(c.right);
        const auto times = VECompositionBuilder::timesOf(*m);
        EXPECT_EQ(times.start, c.start) << c.origin;
        EXPECT_EQ(times.nominalEnd, c.nominalEnd) << c.origin;
        EXPECT_EQ(times.timedEnd(c.speed), c.timedEnd) << c.origin;
    }
    // Converting NaN to an integer is undefined in C++, so it has to be caught before the
    // conversion. A NaN origin counts as zero.
    auto nan = KFTrackMaterialModel::create();
    nan->setMediaOriginTime(NAN);
    EXPECT_EQ(VECompositionBuilder::timesOf(*nan).start, 0);
}

// A clip split on the timeline holds times like 0.94 − 0.34 = 0.5999999999999999 s;
// its project file holds 600000 µs. The engine gets the file's times, so the open
// project and the same project opened again show one frame at the cut (cut down to
// 599999 µs, the open project showed the frame before).
TEST(BuilderTimes, TheEngineTimesAreThoseTheProjectFileHolds)
{
    // The sums are written out so that they keep their binary rounding error; 0.1 + 0.2, for one,
    // lies just above 0.3. The expected end is start plus cutOut minus cutIn in whole
    // microseconds: 3360000 + 2000000 - 600000 = 4760000 in the first case.
    const struct {
        double origin, left, right;
        int64_t start, cutIn, cutOut, end;
    } cases[] = {
        {3.36, 0.94 - 0.34, 2.0, 3360000, 600000, 2000000, 4760000},
        {0.76, 0.0, 1.13 - 0.53, 760000, 0, 600000, 1360000},
        {4.02 - 0.66, 0.1 + 0.2, 0.7, 3360000, 300000, 700000, 3760000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        auto m = KFTrackMaterialModel::create();
        m->setMediaOriginTime(c.origin);
        m->setMediaLeftTime(c.left);
        m->setMediaRightTime(c.right);
        const auto t = VECompositionBuilder::timesOf(*m);
        EXPECT_EQ(t.start, c.start);
        EXPECT_EQ(t.cutIn, c.cutIn);
        EXPECT_EQ(t.cutOut, c.cutOut);
        EXPECT_EQ(t.nominalEnd, c.end);
        // At speed 1 the timed end must equal the nominal end exactly. A microsecond lost in the
        // division would bring back the wrong frame at the cut.
        EXPECT_EQ(t.timedEnd(1), c.end);
    }
}

// The rectangle is in shares of the frame, from 0 to 1. A quarter turn maps left, top, right,
// bottom to 1 - bottom, left, 1 - top, right, so 0.1, 0.2, 0.5, 0.6 becomes 0.4, 0.1, 0.8, 0.5.
// Two quarters give 1 - right, 1 - bottom, 1 - left, 1 - top.
TEST(BuilderRects, RegionsFollowTheClipsRotation)
{
    const SLIDE_RECT drawn = ve::slideRect(0.1f, 0.2f, 0.5f, 0.6f);
    struct Case {
        int64_t rotate;
        SLIDE_RECT expected;
    } cases[] = {
        {0, drawn},
        {90, ve::slideRect(0.4f, 0.1f, 0.8f, 0.5f)},
        {180, ve::slideRect(0.5f, 0.4f, 0.9f, 0.8f)},
        {270, ve::slideRect(0.2f, 0.5f, 0.6f, 0.9f)},
        // Any other angle turns as the engine turns the picture, to its nearest
        // quarter: a crop left upright on a turned picture cuts the wrong part.
        {-90, ve::slideRect(0.2f, 0.5f, 0.6f, 0.9f)},
        {450, ve::slideRect(0.4f, 0.1f, 0.8f, 0.5f)},
        {45, ve::slideRect(0.4f, 0.1f, 0.8f, 0.5f)},
        {360, drawn},
    };
    // Angles outside 0 to 359 are brought back by whole turns: -90 gives the result of 270, and
    // 450 that of 90. The tie at 45 goes up to 90, not down to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotate);
        expectRect(VECompositionBuilder::rotatedRect(drawn, c.rotate), c.expected);
    }
}

TEST(BuilderColours, BackgroundColourPacksBlueGreenRedIntoTheHighBytes)
{
    // Blue 0x00, green 0x80 and red 0xFF fill the bytes from the top down, and the lowest byte
    // stays zero: 0x0080FF00.
    EXPECT_EQ(VECompositionBuilder::packBackgroundColor(QColor(255, 128, 0)), 0x0080FF00u);
    EXPECT_EQ(VECompositionBuilder::packBackgroundColor(QColor(0, 0, 255)), 0xFF000000u);  // top bit set, no sign
    EXPECT_EQ(VECompositionBuilder::packBackgroundColor(QColor(255, 255, 255, 10)), 0xFFFFFF00u);  // alpha ignored
    // An invalid QColor has zero components and so packs to the same value as black.
    EXPECT_EQ(VECompositionBuilder::packBackgroundColor(QColor()), 0u);
}
// This test program lies in no folder beside the copied pictures: a stored mask
// is found all the same, as the render command finds it, or an export made here
// would draw the clip unmasked where the command draws the mask.
TEST(BuilderResources, TheBundledMasksAreFoundWhereverTheProgramLies)
{
    // With an empty folder list the lookup cannot lean on a folder that an earlier test named.
    VECompositionBuilder::setResourceFolders({});
    const QString found = VECompositionBuilder::resourcePath(QStringLiteral("maskStar"), QStringLiteral("png"));
    ASSERT_FALSE(found.isEmpty());
    // The two files are compared by content, as the path found need not be the one in the source
    // tree.
    QFile a(found), b(QStringLiteral(RW_TEST_DATA_DIR "/../../resources/Images/MediaMask/detail/maskStar.png"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // An unknown name answers with an empty string, so a caller can test for emptiness instead of
    // opening a path that leads nowhere.
    EXPECT_TRUE(VECompositionBuilder::resourcePath(QStringLiteral("noSuchMask"), QStringLiteral("png")).isEmpty());
}


// Compares the complete call list, so an added, dropped or reordered engine call in the builder
// fails here first. A clip at time zero ends with a continue and a pause after the seek; a clip
// further along gets just the pause and seek.
TEST_F(Builder, AddingAClipAtZeroFollowsTheEngineOrderAndEndsPausedAtTheStart)
{
    auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);

    // The place once, the canvas background the record holds (black), as the export
    // sends them; the span at the clip's speed (1 is sent too).
    const std::vector<std::string> expected{
        "rdVEPreviewPause",     "rdVECreateScene",      "rdVESceneAddMedia",       "rdVESetMediaShowRect",
        "rdVESetMediaDisplayMode", "rdVESetMediaDisplayMode", "rdVESetMediaBkColor", "rdVEAddScene",
        "rdVEUpdateSceneTimeline", "rdVESetMediaTimeLine", "rdVESetMediaCutTime",  "rdVESetMediaPlaySpeed",
        "rdVEPreviewPause",     "rdVEPreviewSeek",      "rdVEPreviewConintue",  "rdVEPreviewPause"};
    EXPECT_EQ(calls(), expected);
    // The recorded arguments of rdVECreateScene are just the two times, so they begin at index 0.
    // For rdVESetMediaCutTime the values begin at index 1.
    EXPECT_EQ(argsOf("rdVECreateScene").at(0), (std::vector<std::string>{"0", "2000000"}));
    EXPECT_EQ(argsOf("rdVESetMediaCutTime").at(0).at(1), "0");
    EXPECT_EQ(argsOf("rdVESetMediaCutTime").at(0).at(2), "2000000");
    EXPECT_EQ(b.materialModel(), clip);
    EXPECT_NE(clip->hScene(), nullptr);
    EXPECT_NE(clip->media()->hMedia(), nullptr);
    EXPECT_EQ(clip->media()->filePath(), video);
    // Placed to fit the frame with its aspect kept.
    expectRect(clip->media()->showRect(), VEMedia::showMedia(320, 240, 1280, 720));
    EXPECT_EQ(comp.seekTime(), 0.0);
}

// An offline clip (its file missing when the project was opened) keeps its span as a
// black scene without media; a clip or music whose file the engine refuses is not
// added silently: the builder answers false and marks the item unreadable.
TEST_F(Builder, OfflineAndRefusedItemsKeepTheirSpanWithoutMedia)
{
    // Two ways for a file to fail: this path has a folder but no file in it, while the next one
    // exists and holds plain text instead of video.
    const QString gone = rwtest::makeTempDir(QStringLiteral("gone")) + QStringLiteral("/missing.mp4");
    const QString broken = rwtest::makeTempDir(QStringLiteral("broken")) + QStringLiteral("/broken.mp4");
    {
        // The block ends the QFile's life before the engine opens the path. Its destructor closes
        // the file, which writes out the buffered bytes.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a video at all");
    }
    // The playable clip covers 0 to 2 s and the offline one 2 to 4 s, so one composition shows
    // both behaviours side by side. Each gets its own builder, because a builder stands for one
    // item.
    auto lit = item(KFMaterialTypeVideo, video, 0, 0, 2);
    auto offline = item(KFMaterialTypeVideo, gone, 2, 0, 2);
    offline->setOffline(KFTrackMaterialModel::Offline::Missing);
    VECompositionBuilder a(comp), b(comp);
    EXPECT_TRUE(a.addMaterialToVirualVideo(lit));
    // The first clip's own rdVESceneAddMedia must not count in the checks that follow.
    t::clearTrace();
    EXPECT_TRUE(b.addMaterialToVirualVideo(offline));
    EXPECT_EQ(count("rdVESceneAddMedia"), 0u);
    EXPECT_EQ(count("rdVEAddScene"), 1u);
    EXPECT_NE(offline->hScene(), nullptr);
    EXPECT_EQ(offline->media()->hMedia(), nullptr);
    EXPECT_EQ(t::compositionDuration(comp.hVirualVideo()), 4000000); // the span is kept
    std::vector<uint8_t> px(64 * 36 * 4);
    // 3 s lies in the offline clip's span. The buffer holds 64 by 36 pixels of four bytes each.
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 3000000, 64, 36, px.data()), 1);
    // The lambda counts bytes in i. Every fourth byte is alpha and may hold anything; the three
    // colour bytes have to be zero for black.
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [i = 0](uint8_t v) mutable { return (i++ % 4 == 3) || v == 0; }));
    // 1 s lies in the playable clip. At least one byte other than 0 or 255 shows that the renderer
    // really draws, so the black frame above is not simply an empty render.
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 1000000, 64, 36, px.data()), 1);
    EXPECT_FALSE(std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 0 || v == 255; }));

    struct Refused {
        uint64_t kind;
        QString path;
    };
    // Covers a main clip, a picture-in-picture picture and music, with both the broken and the
    // absent file. None of these items was marked offline beforehand, so the builder tries to open
    // the file.
    for (const Refused& r : {Refused{KFMaterialTypeVideo, broken}, Refused{KFMaterialTypePIPImage, gone},
                             Refused{KFMaterialTypeAudio, broken}}) {
        SCOPED_TRACE(r.kind);
        auto it = item(r.kind, r.path, 0, 0, 1);
        VECompositionBuilder c(comp);
        EXPECT_FALSE(c.addMaterialToVirualVideo(it));
        // The mark is Unreadable even where the file does not exist. Missing is what the test
        // itself set above, on an item known to be offline before it was added.
        EXPECT_EQ(it->offline(), KFTrackMaterialModel::Offline::Unreadable);
        EXPECT_EQ(it->media()->hMedia(), nullptr);
        EXPECT_EQ(it->audio()->hAudio(), nullptr);
    }
}

// Uses source 0.5 to 1.5 at speed 2, placed at 2 s. The scene is first created with its nominal
// end of 3 s and then shortened to 2 + 1 / 2 = 2.5 s, so both values have to appear in the trace,
// each in its own call.
TEST_F(Builder, AClipLaterOnTheTimelineIsTimedAtItsSpeedAndOnlySought)
{
    auto clip = item(KFMaterialTypeVideo, video, 2, 0.5, 1.5);
    clip->media()->setVideoSpeed(2);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);

    EXPECT_EQ(argsOf("rdVECreateScene").at(0), (std::vector<std::string>{"2000000", "3000000"}));  // nominal end
    const auto timeline = argsOf("rdVEUpdateSceneTimeline").at(0);
    EXPECT_EQ(timeline.at(1), "2000000");
    EXPECT_EQ(timeline.at(2), "2500000");  // one second of source at double speed
    // The media's times count from the start of its scene, not of the composition, so the end is
    // 500000 and not 2500000.
    EXPECT_EQ(argsOf("rdVESetMediaTimeLine").at(0).at(2), "500000");
    // Away from time zero the add ends with the seek. The continue and pause that follow it for a
    // clip at zero are absent.
    EXPECT_EQ(lastCalls(2), (std::vector<std::string>{"rdVEPreviewPause", "rdVEPreviewSeek"}));
    EXPECT_EQ(argsOf("rdVEPreviewSeek").at(0).at(1), "2000000");
    EXPECT_DOUBLE_EQ(comp.seekTime(), 2.0);
}

// The builder draws the placement the item holds and writes none into it: a missing
// placement is completed where an item joins the project (the reader, the timeline),
// for the preview and every export alike. There a picture-in-picture item is placed at
// half size; a placed rectangle stays as it is.
TEST_F(Builder, TheItemsPlacementIsSentAsItHoldsIt)
{
    // At 200 by 100 the picture is wider than 16:9, so a fitted placement differs from the whole
    // frame and cannot be mistaken for it.
    const QString picture = rwtest::makeColorPicture(QStringLiteral("red"), 200, 100);
    struct Case {
        // The third case has a rectangle without height. It still counts as placed, because one
        // side is not zero, and it is kept exactly as given.
        uint64_t kind;
        SLIDE_RECT given;
        SLIDE_RECT placed; // after fitMissingPlacement
        bool inPIP;
        float scale;
    } cases[] = {
        {KFMaterialTypePIPImage, ve::zeroRect(), VEMedia::showMediaInPIPVideo(200, 100, 16, 9), true, 0.5f},
        {KFMaterialTypeImage, ve::zeroRect(), VEMedia::showMedia(200, 100, 16, 9), false, 1.f},
        {KFMaterialTypePIPImage, ve::slideRect(0, 0, 0.3f, 0), ve::slideRect(0, 0, 0.3f, 0), false, 1.f},
        {KFMaterialTypeAudio, ve::zeroRect(), ve::zeroRect(), false, 1.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto pic = rwtest::trackItem(c.kind, picture, 0, 0, 5);
        pic->setWidth(200);
        pic->setHeight(100);
        pic->media()->setShowRect(c.given);
        // The audio case skips the drawing part: its path is a picture, and there is no show
        // rectangle to look for in the trace.
        if (c.kind != KFMaterialTypeAudio) {
            // Unplaced, it is drawn unplaced: nothing is filled in behind the item's back.
            VECompositionBuilder b(comp);
            t::clearTrace();
            b.addMaterialToVirualVideo(pic);
            // Checked in the item and in the engine call, since the builder could fill in a
            // placement in either place without the other.
            expectRect(pic->media()->showRect(), c.given);
            expectRect(parseRect(argsOf("rdVESetMediaShowRect").at(0).at(1)), c.given);
            b.removeMaterialOfVirualVideo();
        }
        // fitMissingPlacement answers whether it changed the item. That is true for the two
        // unplaced pictures and false for the placed one and for audio, whose rectangle stays
        // zero.
        EXPECT_EQ(pic->fitMissingPlacement(16.0 / 9.0), !ve::rectEqual(c.given, c.placed));
        expectRect(pic->media()->showRect(), c.placed);
        EXPECT_EQ(pic->media()->isInPIP(), c.inPIP);
        EXPECT_FLOAT_EQ(pic->media()->scale(), c.scale);
    }
}

// The item keeps its crop and regions as they lie on the upright picture. The builder derives the
// turned rectangles and stores them beside the originals, in clipRect, rtZoom and rtMosaic, and
// those are what the engine receives.
TEST_F(Builder, ARotatedClipSendsItsCropAndRegionsTurnedWithIt)
{
    auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
    auto& media = *clip->media();
    media.setVideoRotate(90);
    media.setOriginClipRect(ve::slideRect(0.1f, 0.2f, 0.5f, 0.6f));
    auto zoom = std::make_shared<VEZoomModel>();
    // The zoom uses the same rectangle as the crop, so one expected value serves for both.
    zoom->setOriginRtZoom(ve::slideRect(0.1f, 0.2f, 0.5f, 0.6f));
    zoom->setStartTime(0.5);
    zoom->setDurationTime(1);
    media.zoomModelArray().append(zoom);
    auto mosaic = std::make_shared<VEMosaicModel>();
    media.mosaicModelArray().append(mosaic);
    // 0.1, 0.2, 0.5, 0.6 after a quarter turn: 1 - 0.6, 0.1, 1 - 0.2, 0.5.
    const SLIDE_RECT engineCrop = ve::slideRect(0.4f, 0.1f, 0.8f, 0.5f);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);

    expectRect(media.clipRect(), engineCrop);
    ASSERT_EQ(count("rdVESetMediaClip"), 1u);
    expectRect(parseRect(argsOf("rdVESetMediaClip").at(0).at(1)), engineCrop);
    EXPECT_EQ(argsOf("rdVESetMediaRotateAngle").at(0).at(1), "90");
    expectRect(zoom->rtZoom(), engineCrop);
    // The zoom's start of 0.5 s and its duration of 1 s go out in microseconds. The second value
    // is a length, not an end, which would be 1500000.
    EXPECT_EQ(argsOf("rdVEMediaAddZoom").at(0).at(1), "500000");
    EXPECT_EQ(argsOf("rdVEMediaAddZoom").at(0).at(2), "1000000");
    EXPECT_NE(zoom->hZoom(), nullptr);
    EXPECT_NE(mosaic->hMosaic(), nullptr);
    // The mosaic keeps its default region, so the expectation is computed with rotatedRect. The
    // numbers of that function are checked by hand in RegionsFollowTheClipsRotation.
    expectRect(mosaic->rtMosaic(), VECompositionBuilder::rotatedRect(mosaic->originRtMosaic(), 90));

    // An uncropped clip sends no crop.
    t::clearTrace();
    VECompositionBuilder plain(comp);
    plain.addMaterialToVirualVideo(item(KFMaterialTypeVideo, video, 0, 0, 2));
    EXPECT_EQ(count("rdVESetMediaClip"), 0u);
}

// Sets a handful of values and leaves the rest at their defaults, then checks that the set ones
// arrive and that the others cause no call.
TEST_F(Builder, SettingsAreSentOnlyWhenTheyDifferFromNeutral)
{
    auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
    auto& media = *clip->media();
    media.setContrast(-20);
    media.setBeautyThinFaceIntensity(40);
    // Zero is a real choice of blend mode and is sent, so neutral cannot be taken to mean zero for
    // each setting.
    media.setMediaBlend(0);
    media.setMaConfig(QStringLiteral("/anim/config.json"));
    media.setMaStartTime(0.25);
    media.setMaDurationTime(1.5);
    media.setMaEndAnimation(1);
    media.setAudioFadeIn(1000000);
    media.setAudioNsLevel(-3);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);

    EXPECT_EQ(argsOf("rdVESetMediaContrast").at(0).at(1), "-20");
    EXPECT_EQ(argsOf("rdVESetMediaThinFaceIntensity").at(0).at(1), "40");
    // The counts are unsigned, so a sum of zero proves that each of them is zero.
    EXPECT_EQ(count("rdVESetMediaSaturation") + count("rdVESetMediaBright") + count("rdVESetMediaFlip"), 0u);
    EXPECT_EQ(argsOf("rdVESetMediaBlendMode").at(0).at(1), "0");
    // The handle differs from run to run, so the expected list copies it from the trace itself and
    // fixes just the other arguments. The trace writes a string in quotes, hence the escaped ones
    // around the path.
    EXPECT_EQ(argsOf("rdVESetMediaAnimation").at(0),
              (std::vector<std::string>{argsOf("rdVESetMediaAnimation").at(0).at(0), "\"/anim/config.json\"", "1",
                                        "250000", "1500000"}));
    EXPECT_EQ(argsOf("rdVESetMediaFadeTime").at(0).at(1), "1000000");
    EXPECT_EQ(argsOf("rdVESetMediaAudioNsLevel").at(0).at(1), "-3");
    EXPECT_EQ(count("rdVESetMediaAudioEffect"), 0u);
    // Master volume 1 and own factor 1: no volume call.
    EXPECT_EQ(count("rdVESetMediaFactor"), 0u);
}

// A clip's stored opacity reaches the engine when the composition is built (an opaque
// clip sends none).
TEST_F(Builder, StoredOpacityIsSent)
{
    // 0 is the case to watch: a fully transparent clip must still send its value, or it would be
    // drawn opaque. An opacity of 1 is the neutral one.
    for (const float alpha : {0.5f, 0.f, 1.f}) {
        SCOPED_TRACE(alpha);
        // Clips from earlier rounds stay in the composition, but clearing the trace removes their
        // calls from the counts.
        t::clearTrace();
        auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
        clip->media()->setAlpha(alpha);
        VECompositionBuilder b(comp);
        b.addMaterialToVirualVideo(clip);
        if (alpha == 1.f) {
            EXPECT_EQ(count("rdVESetMediaTransparency"), 0u);
            continue;
        }
        ASSERT_EQ(count("rdVESetMediaTransparency"), 1u);
        // The opacity went from float to text, so it is compared as a number and not as a string.
        for (const auto& args : argsOf("rdVESetMediaTransparency"))
            EXPECT_NEAR(std::stod(args.at(1)), alpha, 1e-6);
    }
}

// The engine gets the product of the clip's own factor and the master volume: 0.8 * 0.5 = 0.4.
TEST_F(Builder, HidingSilencesAndShowingRestoresFactorTimesMasterVolume)
{
    comp.setGlobalVolume(0.5);
    auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
    clip->setHasAudioTrack(true);
    clip->media()->setAudioFactor(0.8f);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);
    ASSERT_EQ(count("rdVESetMediaFactor"), 1u);
    EXPECT_NEAR(std::stod(argsOf("rdVESetMediaFactor").at(0).at(1)), 0.4, 1e-6);

    t::clearTrace();
    // Hiding takes two calls, one for the picture and one for the sound. The scene's status alone
    // is not relied on to silence it.
    b.isShowMaterialOfVirualVideo(false);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVESetSceneStatus", "rdVESetMediaFactor"}));
    EXPECT_EQ(argsOf("rdVESetSceneStatus").at(0).at(1), "0");
    EXPECT_EQ(std::stod(argsOf("rdVESetMediaFactor").at(0).at(1)), 0.0);

    t::clearTrace();
    // The factor comes back as 0.4, so hiding must not overwrite the 0.8 stored in the item with
    // the zero it sends.
    b.isShowMaterialOfVirualVideo(true);
    EXPECT_EQ(argsOf("rdVESetSceneStatus").at(0).at(1), "1");
    EXPECT_NEAR(std::stod(argsOf("rdVESetMediaFactor").at(0).at(1)), 0.4, 1e-6);

    t::clearTrace();
    // The new master volume is taken from the argument, as the composition was set to 0.5 above:
    // 0.8 * 0.25 = 0.2.
    b.globalVolumeChanged(0.25);
    EXPECT_NEAR(std::stod(argsOf("rdVESetMediaFactor").at(0).at(1)), 0.2, 1e-6);
}

// The sticker's file lasts one second and is later stretched over four, so it has to loop to fill
// its span. The repeat call has to follow the timing calls again whenever the times change.
TEST_F(Builder, AStickerIsSetToRepeatAgainAfterReTiming)
{
    const QString sticker = rwtest::makeTestVideo(1, 64, 64, 25, false, QStringLiteral("webm"));
    ASSERT_FALSE(sticker.isEmpty());
    auto s = item(KFMaterialTypeSticker, sticker, 0, 0, 1, 64, 64);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(s);
    EXPECT_EQ(count("rdVESetMediaRepeat"), 1u);

    // A second item over the same file carries the new times. updateSceneTimeline applies them to
    // the scene the builder already has, so no scene or media is created.
    auto moved = item(KFMaterialTypeSticker, sticker, 3, 0, 4, 64, 64);
    t::clearTrace();
    b.updateSceneTimeline(moved, 3.5);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEUpdateSceneTimeline", "rdVESetMediaTimeLine",
                                                 "rdVESetMediaCutTime", "rdVESetMediaPlaySpeed", "rdVESetMediaRepeat",
                                                 "rdVEPreviewSeek", "rdVEPreviewConintue", "rdVEPreviewPause"}));
    EXPECT_EQ(argsOf("rdVEUpdateSceneTimeline").at(0).at(1), "3000000");
    // Start 3 s plus 4 s of source gives 7 s. The seek target of 3.5 s is a separate argument and
    // does not affect the span.
    EXPECT_EQ(argsOf("rdVEUpdateSceneTimeline").at(0).at(2), "7000000");
    EXPECT_EQ(argsOf("rdVESetMediaRepeat").at(0).at(1), "1");
    EXPECT_EQ(argsOf("rdVEPreviewSeek").at(0).at(1), "3500000");
    EXPECT_DOUBLE_EQ(comp.seekTime(), 3.5);
}

// The path decides the engine call: config.json and a .frag file go to the shader call, the others
// to the grey image call. The comparison is case-sensitive, so CONFIG.JSON is treated as an image.
TEST_F(Builder, TransitionsUseAShaderForPackagesAndAGreyImageOtherwise)
{
    struct Case {
        QString path;
        std::string call;
    } cases[] = {
        {QStringLiteral("/m/transition/fade/config.json"), "rdVESetSceneTransitionWithShader"},
        {QStringLiteral("/m/transition/wipe/wipe.frag"), "rdVESetSceneTransitionWithShader"},
        {QStringLiteral("/m/transition/circle/circle.png"), "rdVESetSceneTransitionWithGrayImage"},
        {QStringLiteral("/m/transition/x/CONFIG.JSON"), "rdVESetSceneTransitionWithGrayImage"},  // exact case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
        VECompositionBuilder b(comp);
        // The clip goes in first through the same builder, because a transition is attached to the
        // scene that builder holds.
        b.addMaterialToVirualVideo(clip);
        auto trans = item(KFMaterialTypeTransition, c.path, 0, 0, 5);
        clip->setTransitionModel(trans);
        t::clearTrace();
        b.addMaterialToVirualVideo(trans);
        EXPECT_EQ(b.materialModel(), clip);  // the transition does not become the view's item
        // An existing transition is deleted before the new one is set, so adding one twice
        // replaces it. The mode goes out ahead of the shader or image.
        EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEPreviewPause", "rdVEDeleteSceneTransition",
                                                     "rdVESetSceneTransitionMode", c.call}));
        EXPECT_EQ(argsOf("rdVESetSceneTransitionMode").at(0).at(2), "3");
        // The length sent is 1 s although the transition item spans 5 s, so the item's span on the
        // timeline is not what the engine gets.
        EXPECT_EQ(argsOf(c.call).at(0).at(3), "1000000");

        bool hidden = false;
        // Registers a callback that removal has to run, so that whatever shows the transition on
        // screen can follow the engine's state.
        b.setTransitionBadgeHider([&] { hidden = true; });
        t::clearTrace();
        b.removeTransitionMaterialOfVirualVideo();
        EXPECT_TRUE(hidden);
        EXPECT_EQ(calls(), std::vector<std::string>{"rdVEDeleteSceneTransition"});
    }

    // Without a scene to carry it, a transition sets nothing.
    VECompositionBuilder empty(comp);
    // The initial pause comes before the builder looks at the item's kind or its scene, which is
    // why it remains in the trace.
    t::clearTrace();
    empty.addMaterialToVirualVideo(item(KFMaterialTypeTransition, cases[0].path, 0, 0, 5));
    EXPECT_EQ(calls(), std::vector<std::string>{"rdVEPreviewPause"});
}

// Audio goes into the composition without a scene, through the rdVESetAudioMedia calls. Volume,
// fades, effect and noise level are set before the times, and the preview is started, sought and
// paused at the end.
TEST_F(Builder, AnAudioItemCarriesItsOwnVolumeFadesEffectAndNoiseLevel)
{
    const QString tone = rwtest::makeTone(3);
    ASSERT_FALSE(tone.isEmpty());
    comp.setGlobalVolume(0.8);
    auto music = item(KFMaterialTypeAudio, tone, 1, 0, 3, 0, 0);
    auto& audio = *music->audio();
    audio.setAudioFactor(0.5f);
    audio.setAudioSpeed(2);
    audio.setAudioFadeIn(1000000);
    audio.setAudioFadeOut(500000);
    audio.setAudioEffect(3);
    audio.setAudioNsLevel(2);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(music);

    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "rdVEPreviewPause", "rdVEAddAudioMedia", "rdVESetAudioMediaVolFactor",
                           "rdVESetAudioMediaFadeTime", "rdVESetAudioMediaEffect", "rdVESetAudioMediaNsLevel",
                           "rdVESetAudioMediaTimeline", "rdVESetAudioMediaCutTime", "rdVESetAudioMediaPlaySpeed",
                           "rdVEPreview", "rdVEPreviewSeek", "rdVEPreviewPause"}));
    ASSERT_NE(audio.hAudio(), nullptr);
    // Own factor 0.5 times master volume 0.8.
    EXPECT_NEAR(std::stod(argsOf("rdVESetAudioMediaVolFactor").at(0).at(1)), 0.4, 1e-9);
    // The item starts at 1 s and 3 s of source at speed 2 last 1.5 s, so it ends at 2.5 s.
    EXPECT_EQ(argsOf("rdVESetAudioMediaTimeline").at(0).at(2), "2500000");  // 3 s of source at double speed
    EXPECT_EQ(argsOf("rdVESetAudioMediaFadeTime").at(0).at(1), "1000000");
    EXPECT_EQ(argsOf("rdVESetAudioMediaFadeTime").at(0).at(2), "500000");
    EXPECT_EQ(argsOf("rdVESetAudioMediaEffect").at(0).at(1), "3");
    EXPECT_EQ(argsOf("rdVESetAudioMediaNsLevel").at(0).at(1), "2");

    t::clearTrace();
    b.isShowMaterialOfVirualVideo(false);
    EXPECT_EQ(std::stod(argsOf("rdVESetAudioMediaVolFactor").at(0).at(1)), 0.0);
    b.globalVolumeChanged(1.0);
    // The trace was not cleared after hiding, so the silencing call is at index 0 and this one at
    // index 1. With a master volume of 1 the item's own factor of 0.5 remains.
    EXPECT_NEAR(std::stod(argsOf("rdVESetAudioMediaVolFactor").at(1).at(1)), 0.5, 1e-9);
}

// These items are built from a file the engine reads itself, and the builder then adds the
// resulting scene. No media handle is involved, so the media's timing, cut and speed calls are
// absent.
TEST_F(Builder, FiltersAndOverlaysBecomeScenesOfTheirOwn)
{
    // A filter is a shader, an effect a config.json naming one, an overlay a video.
    const QString dir = rwtest::makeTempDir(QStringLiteral("fx"));
    // Returns the full path. The QFile closes as the lambda returns, so the text is on disk before
    // the engine reads it.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir + QLatin1Char('/') + name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    // A shader that passes the picture through unchanged; the test needs it to load, not to be
    // visible.
    const QString shader = write(QStringLiteral("warm.frag"), "varying vec2 textureCoordinate;\n"
                                                              "uniform sampler2D inputImageTexture;\n"
                                                              "void main() { gl_FragColor = texture2D(inputImageTexture, "
                                                              "textureCoordinate); }\n");
    // The config names the shader by file name alone, so both have to lie in the same folder.
    const QString effect = write(QStringLiteral("config.json"), R"({"type": "shader", "file": "warm.frag"})");
    struct Case {
        uint64_t kind;
        std::string create;
        QString path;
    } cases[] = {{KFMaterialTypeFilter, "rdVEAddFilter", shader},
                 {KFMaterialTypeEffect, "rdVEAddFilter", effect},
                 {KFMaterialTypeOverlay, "rdVEAddOverlay", video}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.create);
        auto fx = item(c.kind, c.path, 0.5, 0, 1);
        VECompositionBuilder b(comp);
        t::clearTrace();
        b.addMaterialToVirualVideo(fx);
        ASSERT_NE(fx->hScene(), nullptr);
        EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEPreviewPause", c.create, "rdVEAddScene",
                                                     "rdVEUpdateSceneTimeline", "rdVEPreviewPause",
                                                     "rdVEPreviewSeek"}));
        // The item lies at 0.5 s and lasts 1 s. The create call already takes times on the
        // composition's timeline, at indexes 2 and 3.
        EXPECT_EQ(argsOf(c.create).at(0).at(2), "500000");
        EXPECT_EQ(argsOf(c.create).at(0).at(3), "1500000");
    }
}

TEST_F(Builder, TextItemsAreHandedToTheTextBuilder)
{
    // Stands in for the text renderer and keeps what it was given in three parallel lists, so that
    // one index describes one call.
    struct Recorder : VETextBuilder {
        void setUpText(const QString& path, const KFTrackMaterialModelPtr& item, float start, VEVirualVideo&) override
        {
            paths << path;
            items << item;
            starts << start;
        }
        QStringList paths;
        QList<KFTrackMaterialModelPtr> items;
        QList<float> starts;
    } recorder;
    auto title = item(KFMaterialTypeTextTemplate, QStringLiteral("/m/text/7/config.json"), 1.5, 0, 3);
    VECompositionBuilder b(comp);
    // The builder takes a plain pointer and the caller keeps ownership. The recorder is declared
    // before the builder and so outlives it.
    b.setTextBuilder(&recorder);
    b.addMaterialToVirualVideo(title);
    ASSERT_EQ(recorder.items.size(), 1);
    EXPECT_EQ(recorder.items.front(), title);
    EXPECT_EQ(recorder.paths.front(), title->filePath());
    // The start is in microseconds although it travels as a float. 1500000 is below 2^24, so it is
    // held exactly and can be compared without a tolerance.
    EXPECT_EQ(recorder.starts.front(), 1500000.f);
    // For text the builder creates no scene of its own; whatever reaches the engine is left to the
    // text builder.
    EXPECT_EQ(calls(), std::vector<std::string>{"rdVEPreviewPause"});

    // Re-timing moves the captions of the layers that have one.
    auto layer = std::make_shared<KFSubtitleTextModel>();
    title->subtitleArray().append(layer);
    t::clearTrace();
    b.updateSceneTimeline(title, 2.0);
    // The caption starts at the title's origin of 1.5 s. The 2.0 passed above is just where the
    // preview seeks to.
    EXPECT_EQ(layer->nTimelineStart, 1500000);
    EXPECT_EQ(calls(), std::vector<std::string>{"rdVEPreviewSeek"});  // no caption handle: nothing to move
}

// Goes through background type 0 (colour), 1 (blur) and 2 (picture) on one clip. Each step starts
// from what the previous one left, as when a user switches between them.
TEST_F(Builder, BackgroundColourBlurAndPictureAndReTimingWithTheSpeedApplied)
{
    auto clip = item(KFMaterialTypeVideo, video, 1, 0, 2);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);
    auto media = clip->media();

    media->setBackgroundType(0);
    media->setBackgroundColor(QColor(0, 0, 255));
    t::clearTrace();
    b.configMediaBackground(media);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVESetMediaDisplayMode", "rdVESetMediaBkColor"}));
    // std::to_string of the unsigned value gives a positive decimal number. A signed one would be
    // negative here because blue sets the top bit.
    EXPECT_EQ(argsOf("rdVESetMediaBkColor").at(0).at(1), std::to_string(0xFF000000u));

    // The blur keeps the display mode and colour calls of the plain background and adds its own
    // mode after them. The order matters, as the last mode sent has to be the blurred one.
    media->setBackgroundType(1);
    t::clearTrace();
    b.configMediaBackground(media);
    EXPECT_EQ(media->displayMode(), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVESetMediaDisplayMode", "rdVESetMediaBkColor",
                                                 "rdVESetMediaDisplayMode"}));

    const QString picture = rwtest::makeColorPicture(QStringLiteral("blue"), 64, 64);
    media->setBackgroundType(2);
    media->setBackgroundImagePath(picture);
    // The speed changes without a re-timing call, so configMediaBackground itself has to bring the
    // scene's end into line with it.
    media->setVideoSpeed(2);
    t::clearTrace();
    b.configMediaBackground(media);
    ASSERT_NE(b.hBackgroundMedia(), nullptr);
    // The picture is a second media in the clip's own scene and has to be moved beneath the clip.
    EXPECT_EQ(count("rdSetMediaScenceBottomMost"), 1u);
    EXPECT_EQ(argsOf("rdVEUpdateSceneTimeline").at(0).at(2), "2000000");  // 1 s + 2 s of source at double speed
    EXPECT_EQ(argsOf("rdVESetMediaDisplayMode").back().at(1), "3");

    t::clearTrace();
    b.removeBackgroundImageMedia();
    EXPECT_EQ(b.hBackgroundMedia(), nullptr);
    // The scene is timed again after the picture has gone, and the speed still counts: it ends at
    // 1 + 2 / 2 = 2 s, and the clip's media, counted from the scene's start, at 1 s.
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVESceneDeleteMedia", "rdVEUpdateSceneTimeline",
                                                 "rdVESetMediaTimeLine", "rdVESetMediaCutTime"}));
    EXPECT_EQ(argsOf("rdVEUpdateSceneTimeline").at(0).at(2), "2000000");
    EXPECT_EQ(argsOf("rdVESetMediaTimeLine").at(0).at(2), "1000000");
}

// Checks that adding an item applies its stored background without a separate
// configMediaBackground call. This holds for main track items; a picture-in-picture item gets
// neither colour nor picture, even if its record names them.
TEST_F(Builder, AStoredCanvasBackgroundIsAppliedWhenAMainTrackClipIsAdded)
{
    // A reopened project: the picture shows the background the export makes.
    const QString picture = rwtest::makeColorPicture(QStringLiteral("blue"), 64, 64);
    struct Case {
        const char* what;
        uint64_t kind;
        int64_t type;
        QColor colour;
        // The packed colour as decimal text. Red is 0xFF in the second lowest byte, 0x0000FF00,
        // which is 65280.
        const char* colourSent;  // nullptr: no colour call
        int lastMode;            // display mode last sent to the clip's media
        bool picture;
    } cases[] = {
        {"default black", KFMaterialTypeVideo, 0, Qt::black, "0", 0, false},
        {"red", KFMaterialTypeVideo, 0, Qt::red, "65280", 0, false},
        {"blur", KFMaterialTypeImage, 1, Qt::black, "0", 1, false},
        {"picture", KFMaterialTypeVideo, 2, Qt::black, "0", 0, true},
        {"picture-in-picture keeps none", KFMaterialTypePIPVideo, 2, Qt::red, nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clip = item(c.kind, video, 0, 0, 2);
        clip->media()->setBackgroundType(c.type);
        clip->media()->setBackgroundColor(c.colour);
        clip->media()->setBackgroundImagePath(picture);
        t::clearTrace();
        VECompositionBuilder b(comp);
        ASSERT_TRUE(b.addMaterialToVirualVideo(clip));
        const VE_MEDIA m = clip->media()->hMedia();
        ASSERT_NE(m, nullptr);
        const auto colours = argsOf("rdVESetMediaBkColor");
        if (c.colourSent) {
            ASSERT_FALSE(colours.empty());
            EXPECT_EQ(colours.back().at(1), c.colourSent);
        } else {
            EXPECT_TRUE(colours.empty());
        }
        // A background picture is a media too and gets display modes of its own in the same trace.
        // Filtering by the clip's handle leaves the clip's last mode.
        std::string lastMode;
        for (const auto& args : argsOf("rdVESetMediaDisplayMode"))
            if (args.at(0) == t::handleText(m))
                lastMode = args.at(1);
        EXPECT_EQ(lastMode, std::to_string(c.lastMode));
        EXPECT_EQ(clip->media()->hBackgroundMedia() != nullptr, c.picture);
        EXPECT_EQ(count("rdSetMediaScenceBottomMost"), c.picture ? 1u : 0u);
        // Takes the scene out again, so that the cases do not pile up at the same place in the
        // composition.
        b.removeMaterialOfVirualVideo();
    }
}

// The engine objects end with the scene, so a handle kept after removal would point at something
// gone. The test checks that the pointers are cleared and that later calls on the same builder do
// nothing with them.
TEST_F(Builder, ARemovedItemForgetsItsHandlesAndNeverPassesThemAgain)
{
    // Taken before the item is added, so that equality after removal shows that nothing the
    // builder created is left over.
    const size_t before = t::liveHandles();
    auto clip = item(KFMaterialTypeVideo, video, 0, 0, 2);
    auto zoom = std::make_shared<VEZoomModel>();
    clip->media()->zoomModelArray().append(zoom);
    clip->media()->setBackgroundType(2);
    clip->media()->setBackgroundImagePath(rwtest::makeColorPicture(QStringLiteral("blue"), 64, 64));
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(clip);
    // The add has already applied the stored picture, so this call applies it a second time. The
    // handle count below also shows that the first background media is not left behind.
    b.configMediaBackground(clip->media());
    ASSERT_NE(b.hBackgroundMedia(), nullptr);

    t::clearTrace();
    b.removeMaterialOfVirualVideo();
    // One rdVEDeleteScene is enough: the clip's media, its zoom and the background picture go with
    // their scene and get no delete calls of their own.
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEDeleteScene", "rdVEPreviewRefresh"}));
    EXPECT_EQ(clip->hScene(), nullptr);
    EXPECT_EQ(clip->media()->hMedia(), nullptr);
    EXPECT_EQ(zoom->hZoom(), nullptr);
    EXPECT_EQ(b.hBackgroundMedia(), nullptr);
    EXPECT_EQ(t::liveHandles(), before);

    t::clearTrace();
    // Runs the remaining operations on a builder without engine objects. Just two calls come out,
    // and neither needs the item's handles: the seek of updateSceneTimeline and the refresh of the
    // second removal.
    b.isShowMaterialOfVirualVideo(false);
    b.globalVolumeChanged(0.5);
    b.removeTransitionMaterialOfVirualVideo();
    b.removeBackgroundImageMedia();
    b.updateSceneTimeline(clip, 1.0);
    b.removeMaterialOfVirualVideo();
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEPreviewSeek", "rdVEPreviewRefresh"}));

    // Adding it again builds fresh objects.
    b.addMaterialToVirualVideo(clip);
    EXPECT_NE(clip->hScene(), nullptr);
    EXPECT_NE(clip->media()->hMedia(), nullptr);

    // The same for an audio item.
    auto music = item(KFMaterialTypeAudio, rwtest::makeTone(1), 0, 0, 1, 0, 0);
    // Audio has a handle of its own outside any scene, so its removal takes another path and is
    // checked separately.
    VECompositionBuilder ab(comp);
    ab.addMaterialToVirualVideo(music);
    ASSERT_NE(music->audio()->hAudio(), nullptr);
    ab.removeMaterialOfVirualVideo();
    EXPECT_EQ(music->audio()->hAudio(), nullptr);
}

TEST_F(Builder, ABatchBuildsManyItemsWithOnePreviewRefreshAtItsEnd)
{
    // A clip, a clip at zero, music and a removed clip inside a batch: no preview call
    // per item, the same engine objects and times as without a batch, and one pause and
    // seek (to the composition's seek time) when the last batch goes.
    const QString tone = rwtest::makeTone(2);
    ASSERT_FALSE(tone.isEmpty());
    // The calls that touch the preview. The test splits the trace by this list: what is on it
    // should vanish in a batch, what is not on it should stay the same.
    const std::vector<std::string> preview{"rdVEPreview", "rdVEPreviewPause", "rdVEPreviewSeek",
                                           "rdVEPreviewConintue", "rdVEPreviewRefresh"};
    // Removes the preview calls and keeps the order of the others, so the comparison also catches
    // a batch that builds in another order.
    const auto without = [&](std::vector<std::string> v) {
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const std::string& f) {
                                   return std::find(preview.begin(), preview.end(), f) != preview.end();
                               }),
                v.end());
        return v;
    };
    // Runs the same steps with and without a batch and returns the calls made until the outer
    // batch ends, the calls its end makes, and the composition's length. The parameter hides the
    // fixture's comp, so the steps use the composition passed in.
    const auto build = [&](VEVirualVideo& comp, bool batched) {
        // Optionals let the test end each batch at a chosen point through reset() instead of at
        // the end of a scope.
        std::optional<VECompositionBuilder::Batch> outer, inner;
        if (batched) {
            outer.emplace(comp);
            inner.emplace(comp); // nests
        }
        VECompositionBuilder a(comp), b(comp), c(comp), gone(comp);
        a.addMaterialToVirualVideo(item(KFMaterialTypeVideo, video, 2, 0, 2));
        b.addMaterialToVirualVideo(item(KFMaterialTypeVideo, video, 0, 0, 2));
        c.addMaterialToVirualVideo(item(KFMaterialTypeAudio, tone, 1, 0, 2, 0, 0));
        gone.addMaterialToVirualVideo(item(KFMaterialTypePIPVideo, video, 3, 0, 1));
        gone.removeMaterialOfVirualVideo();
        EXPECT_EQ(a.inBatch(), batched);
        // Set while the batch is open. The closing seek has to go here and not to the start of the
        // item added last.
        comp.setSeekTime(1.5);
        // Ending the inner batch must change nothing while the outer one lives, so the preview is
        // refreshed once and not once per level.
        inner.reset();
        EXPECT_EQ(a.inBatch(), batched);
        const auto inside = calls();
        outer.reset();
        EXPECT_FALSE(a.inBatch());
        const auto all = calls();
        // The trace is not cleared in between, so the calls made by ending the batch are those
        // beyond the earlier snapshot's length.
        const std::vector<std::string> end(all.begin() + std::ptrdiff_t(inside.size()), all.end());
        return std::make_tuple(inside, end, t::compositionDuration(comp.hVirualVideo()));
    };
    t::clearTrace();
    const auto [plainCalls, plainEnd, plainLength] = build(comp, false);
    // Makes sure the plain run really seeks for each of the four adds. Otherwise the batch would
    // have nothing to save and the comparison would prove little.
    EXPECT_GT(std::count(plainCalls.begin(), plainCalls.end(), "rdVEPreviewSeek"), 3);

    // A fresh composition, because the first one already holds the items of the plain run and
    // would give a different length.
    VEVirualVideo batched;
    batched.setVideoFrameSize(QSizeF(1280, 720));
    rdVESetFrameSize(batched.hVirualVideo(), 1280, 720);
    t::clearTrace();
    const auto [batchCalls, batchEnd, batchLength] = build(batched, true);
    // Only the cheap pause each add starts with reaches the preview inside the batch.
    for (const auto& f : batchCalls)
        EXPECT_TRUE(f == "rdVEPreviewPause" || std::find(preview.begin(), preview.end(), f) == preview.end()) << f;
    EXPECT_EQ(without(batchCalls), without(plainCalls));
    EXPECT_EQ(batchLength, plainLength);
    EXPECT_TRUE(plainEnd.empty());
    EXPECT_EQ(batchEnd, (std::vector<std::string>{"rdVEPreviewPause", "rdVEPreviewSeek"}));
    EXPECT_EQ(argsOf("rdVEPreviewSeek").back().at(1), "1500000");

    // A batch in which nothing was built leaves the preview alone.
    t::clearTrace();
    { VECompositionBuilder::Batch idle(comp); }
    EXPECT_TRUE(calls().empty());
    // TearDown destroys just the fixture's composition, so this one has to be destroyed here.
    VEVirualVideo::virtualVideoDestory(batched.hVirualVideo());
}

// Eight threads ask for the shared composition at about the same time. Were it created twice, at
// least one of the addresses would differ.
TEST(BuilderShared, ThePreviewCompositionIsMadeOnceEvenWhenAskedFromManyThreads)
{
    // Sized in advance: each thread writes a slot of its own and the vector does not grow, so no
    // lock is needed.
    std::vector<VEVirualVideo*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = &VEMediaManager::shareVirualVideo(); });
    // Joining makes the threads' writes visible here, so it has to come before the addresses are
    // compared.
    for (auto& th : threads)
        th.join();
    for (auto* v : seen)
        EXPECT_EQ(v, seen.front());
    EXPECT_NE(seen.front()->hVirualVideo(), nullptr);
    EXPECT_EQ(seen.front()->globalVolume(), 1.0);
    // A builder made without a composition builds into this one.
    EXPECT_EQ(&VECompositionBuilder().composition(), seen.front());
}

// ---- a rendered frame ----------------------------------------------------------

namespace {

struct Pixel {
    int r, g, b;
};

// fx and fy are shares of the width and height. The rows are taken as packed without padding: in a
// 320x180 frame, 0.5 and 0.5 give x 160 and y 90, so the byte offset is (90 * 320 + 160) * 4 =
// 115840.
Pixel pixelAt(const std::vector<uint8_t>& bgra, int width, double fx, double fy, int height)
{
    // A share of 1.0 would land one column past the edge, so it is held at the last one. Negative
    // shares are not caught; callers have to stay at or above zero.
    const int x = std::min(width - 1, static_cast<int>(fx * width));
    const int y = std::min(height - 1, static_cast<int>(fy * height));
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    // The bytes lie as blue, green, red, alpha, so they are read backwards to fill r, g, b.
    return {bgra[i + 2], bgra[i + 1], bgra[i]};
}

// Video encoding and scaling shift colours a little, hence the wide tolerance of 40 per channel.
// It still keeps pure red, blue and black far apart.
bool near(const Pixel& p, int r, int g, int b, int tol = 40)
{
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

} // namespace

// Follows the whole path from model to pixels: a red 4:3 clip on the main track and a blue picture
// over it from 1 s on, rendered once before and once after the picture appears.
TEST(BuilderRender, ARenderedFrameShowsEachClipWhereItsModelPlacesIt)
{
    const QString red = rwtest::sandboxDir() + QStringLiteral("/red_320x240_2s.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p"},
                                  red));
    const QString blue = rwtest::makeColorPicture(QStringLiteral("blue"), 160, 90);

    VEVirualVideo comp;
    comp.setVideoFrameSize(QSizeF(320, 180));
    ASSERT_GE(rdVESetFrameSize(comp.hVirualVideo(), 320, 180), 0);

    auto clip = KFTrackMaterialModel::create();
    clip->setMaterialType(KFMaterialTypeVideo);
    clip->setFilePath(red);
    clip->setMediaRightTime(2);
    clip->setMediaTotalTime(2);
    clip->setWidth(320);
    clip->setHeight(240);
    clip->fitMissingPlacement(16.0 / 9.0);  // as the timeline places it
    VECompositionBuilder main(comp);
    main.addMaterialToVirualVideo(clip);

    auto pip = KFTrackMaterialModel::create();
    pip->setMaterialType(KFMaterialTypePIPImage);
    pip->setFilePath(blue);
    // The picture is on screen from 1 to 6 s, so it is absent in the first frame and present in
    // the second.
    pip->setMediaOriginTime(1);
    pip->setMediaRightTime(5);
    pip->setWidth(160);
    pip->setHeight(90);
    pip->fitMissingPlacement(16.0 / 9.0);
    VECompositionBuilder over(comp);
    over.addMaterialToVirualVideo(pip);

    const int w = 320, h = 180;
    std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 4);
    const int rendered = t::renderFrame(comp.hVirualVideo(), 500000, w, h, frame.data());
    // This one answer means that there is nothing to test, so the test is skipped. Other
    // unexpected results fail at the assertion below.
    if (rendered == RDVE_E_UNSUPPORTED)
        GTEST_SKIP() << "the engine answers that rendering is not available in this build";
    ASSERT_EQ(rendered, 1);

    // At 0.5 s: the 4:3 clip fills the middle of the 16:9 frame, bars at the sides.
    const SLIDE_RECT r = clip->media()->showRect();
    EXPECT_NEAR(r.left, 0.125, 1e-6);
    EXPECT_TRUE(near(pixelAt(frame, w, 0.5, 0.5, h), 255, 0, 0));
    // 0.145 of the width is column 46, just inside the clip, which begins at column 40. The height
    // of 0.1 also shows that no bar lies above it.
    EXPECT_TRUE(near(pixelAt(frame, w, r.left + 0.02, 0.1, h), 255, 0, 0));
    // 0.075 of the width is column 24, well within the left bar.
    EXPECT_TRUE(near(pixelAt(frame, w, r.left - 0.05, 0.5, h), 0, 0, 0));
    EXPECT_TRUE(near(pixelAt(frame, w, r.right + 0.05, 0.5, h), 0, 0, 0));

    // At 1.5 s the picture-in-picture picture lies over the middle at half size.
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 1500000, w, h, frame.data()), 1);
    const SLIDE_RECT p = pip->media()->showRect();
    EXPECT_TRUE(near(pixelAt(frame, w, (p.left + p.right) / 2, (p.top + p.bottom) / 2, h), 0, 0, 255));
    // Just outside the picture the red clip must still show, so the picture covers no more than
    // its own rectangle. The sample stays clear of the black bar, which ends at 0.125.
    EXPECT_TRUE(near(pixelAt(frame, w, p.left - 0.03, 0.5, h), 255, 0, 0));
    EXPECT_TRUE(near(pixelAt(frame, w, 0.5, p.top - 0.05, h), 255, 0, 0));

    VEVirualVideo::virtualVideoDestory(comp.hVirualVideo());
}
