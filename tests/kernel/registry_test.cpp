// Handle registry robustness, ownership rules and the call trace.
#include "rdve.h"
#include "rdve_testing.h"

#include "TestEnv.h"
#include "TestMedia.h"

#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace rdve::testing;

namespace {

// Drives the engine through its C entry points and checks how handles live and die: which ones are
// refused, what goes away with its owner, and what the trace records. Scenes are made on their own
// and then added to a composition, media belong to scenes and regions to media, so destroying a
// composition ends the whole chain. The anonymous namespace holds a shared red picture and a sweep
// that passes one bad handle to a long list of calls. Live handles are counted across tests, so a
// test that leaves objects behind can affect another one's counts.
std::string picture()
{
    // Made on the first call and reused, so the path is the same each time; the trace test relies
    // on that when it rebuilds the expected rdVESceneAddMedia line.
    static const std::string p = rwtest::makeColorPicture("red", 64, 36).toStdString();
    return p;
}

VE_HANDLE fakeHandle(uintptr_t v) { return reinterpret_cast<VE_HANDLE>(v); }

// Every handle-taking entry point with one handle argument, called with h.
void callEverything(VE_HANDLE h)
{
    // The other arguments are mostly plausible values, so that the handle is the thing to refuse.
    // The list includes delete, clear and destroy calls: pass only handles that must be refused,
    // since a live composition would be destroyed on the way.
    const SLIDE_RECT r{0, 0, 1, 1};
    uint8_t buf[16];
    // Elements of a braced list are evaluated left to right, so index 0 is rdVESetFrameSize and a
    // reported call number can be counted off here. A new call put in the middle shifts the
    // numbers after it.
    int results[] = {
        rdVESetFrameSize(h, 640, 360), rdVESetDisplayRatio(h, 1.5f), rdVESetOutPath(h, "x.mp4"),
        rdVESetVideoCodec(h, "libx264"), rdVESetFPS(h, 25), rdVESetVideoBitrate(h, 1000),
        rdVESetAudioCodec(h, "aac"), rdVESetAudioChannels(h, 2), rdVESetAudioSamples(h, 44100),
        rdVESetAudioBitrate(h, 128), rdVESetExportRange(h, 0, 1000000), rdVESetExportSegment(h, 1, 2),
        rdVEAddScene(h, h), rdVEDeleteScene(h), rdVEClearScenes(h),
        rdVEUpdateSceneTimeline(h, 0, 1), rdVESetSceneStatus(h, 0), rdVEDeleteSceneTransition(h, h),
        rdVESetSceneTransitionMode(h, h, 3), rdVESetSceneTransitionWithShader(h, h, "a.frag", 1000000),
        rdVESetSceneTransitionWithGrayImage(h, h, "a.jpeg", 1000000), rdVESceneAddMediaHandle(h, h),
        rdVESceneDeleteMedia(h), rdSetMediaScenceBottomMost(h, h), rdVESetMediaTimeLine(h, 0, 1),
        rdVESetMediaCutTime(h, 0, 1), rdVESetMediaPlaySpeed(h, 2), rdVESetMediaRepeat(h, 1),
        rdVESetMediaShowRect(h, r), rdVESetMediaDisplayMode(h, 1), rdVESetMediaBkColor(h, 65280),
        rdVESetMediaClip(h, r), rdVESetMediaRotateAngle(h, 90), rdVESetMediaFlip(h, 1),
        rdVESetMediaTransparency(h, 0.5), rdVESetMediaContrast(h, 1), rdVESetMediaSaturation(h, 1),
        rdVESetMediaBright(h, 1), rdVESetMediaWhiteBalance(h, 1), rdVESetMediaSharp(h, 1),
        rdVESetMediaVignette(h, 1), rdVESetMediaBeautyBlurIntensity(h, 1), rdVESetMediaBeautyBrightIntensity(h, 1),
        rdVESetMediaBeautyToneIntensity(h, 1), rdVESetMediaThinFaceIntensity(h, 1), rdVESetMediaBigEyeIntensity(h, 1),
        rdVESetMediaBlendMode(h, 1), rdVESetMediaMaskImg(h, nullptr), rdVESetMediaChromaKey(h, 1, 0, 255, 0, 50, 25, 50),
        rdVESetMediaAnimation(h, "", 0, 0, 0), rdVESetMediaFactor(h, 1.f), rdVESetMediaFadeTime(h, 0, 0),
        rdVESetMediaAudioEffect(h, 1), rdVESetMediaAudioNsLevel(h, 1), rdVEDeleteAudioMedia(h),
        rdVEClearAudioMedias(h), rdVESetAudioMediaTimeline(h, 0, 1), rdVESetAudioMediaCutTime(h, 0, 1),
        rdVESetAudioMediaPlaySpeed(h, 1), rdVESetAudioMediaVolFactor(h, 1), rdVESetAudioMediaFadeTime(h, 0, 0),
        rdVESetAudioMediaEffect(h, 1), rdVESetAudioMediaNsLevel(h, 1), rdVEMediaUpdateZoom(h, h, 0, 1, r),
        rdVEMediaDeleteZoom(h, h), rdVEMediaClearZoom(h), rdVEMediaUpdateMosaic(h, h, r), rdVEMediaDeleteMosaic(h, h),
        rdVEMediaClearMosaic(h), rdVEMediaUpdateDeLogo(h, h, r), rdVEMediaDeleteDeLogo(h, h), rdVEMediaClearDeLogo(h),
        rdVEAddCaption(h, 0, h), rdVEDeleteCaption(h, h), rdVEClearCaptions(h), rdVESetCaptionAnimation(h, h, 1),
        rdVESetCaptionAnimationTime(h, h, 1), rdVESetCaptionStatus(h, h, 1), rdVESetCaptionAngle(h, h, 1),
        rdVESetCaptionShowRect(h, h, r), rdVESetCaptionTimeLine(h, h, 0, 1), rdVEPreviewInit(h), rdVEPreview(h),
        rdVEPreviewPause(h), rdVEPreviewConintue(h), rdVEPreviewSeek(h, 0), rdVEPreviewSeek2(h, 0, 0),
        rdVEPreviewStop(h), rdVEPreviewRefresh(h), rdVESetPreviewPlayFinishCallback(h, nullptr, nullptr),
        rdVEEditMediaInit(h), rdVEEditMedia(h), rdVEEditStop(h), rdVEMediaReverseSetInputFile(h, "a"),
        rdVEMediaReverseSetOutputPath(h, "b"), rdVEMediaReverseEncode(h), rdVEMediaReverseStop(h),
        rdVEMediaReverseClose(h), rdVEMediaSnapshotBGRA(h, 1, 0, 2, 2, buf), rdVEMediaSnapshotClose(h),
        rdVEVirtualVideoDestory(h), renderFrame(h, 0, 2, 2, buf)};
    // EXPECT rather than ASSERT, so one accepted handle does not hide the calls after it.
    for (size_t i = 0; i < sizeof results / sizeof *results; ++i)
        EXPECT_LT(results[i], 0) << "call #" << i << " with " << handleText(h);
    // Calls that return an object report refusal as null instead of a negative number.
    EXPECT_EQ(rdVESceneAddMedia(h, picture().c_str()), nullptr);
    EXPECT_EQ(rdVEMediaAddZoom(h, 0, 1, r), nullptr);
    EXPECT_EQ(rdVEMediaAddMosaic(h, r), nullptr);
    EXPECT_EQ(rdVEMediaAddDeLogo(h, r), nullptr);
    EXPECT_EQ(rdVEAddAudioMedia(h, picture().c_str(), 0, 0, 0, 1, 1.0), nullptr);
    EXPECT_EQ(rdVECreateCaption(h, picture().c_str(), 0, 1, r), nullptr);
    EXPECT_EQ(rdVEAddFilter(h, "a.frag", 0, 1), nullptr);
    EXPECT_EQ(rdVEAddOverlay(h, picture().c_str(), 0, 1), nullptr);
    EXPECT_EQ(rdVEGetPreview(h), nullptr);
    EXPECT_LT(rdVEGetCurrentPlaybackTime(h), 0);
    // Both progress queries answer 0.0 for a bad handle, not a negative value.
    EXPECT_EQ(rdVEEditProgressEx(h), 0.0);
    char path[8];
    EXPECT_LT(rdVEEditFailedSource(h, path, int(sizeof path)), 0);
    EXPECT_EQ(rdVEMediaReverseGetProgress(h), 0.0);
}

} // namespace

TEST(KernelRegistry, NullStaleForgedAndWrongKindHandlesAreRefused)
{
    const SLIDE_RECT r{0, 0, 1, 1};
    // Live objects of every kind the engine makes, to be passed where another kind is expected.
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 1000000);
    VE_MEDIA m = rdVESceneAddMedia(s, picture().c_str());
    VE_REGION z = rdVEMediaAddZoom(m, 0, 1000, r);
    VE_SNAPSHOT snap = rdVEMediaSnapshotOpen(picture().c_str());
    // Stops here if anything is null; otherwise the later calls with z, s or m would only repeat
    // the null case and still pass.
    ASSERT_TRUE(c && s && m && z && snap);

    callEverything(nullptr);
    // The number was never handed out, so the refusal must come from its value, without reading
    // memory through it.
    callEverything(fakeHandle(0x1234567));         // never a handle
    callEverything(fakeHandle(uintptr_t(&r)));     // a real address
    callEverything(z);                             // a region where nothing takes one alone

    // Stale: a deleted scene, its media and region, a destroyed composition, a closed job.
    VE_COMPOSITION dead = rdVEVirtualVideoCreate();
    ASSERT_GT(rdVEVirtualVideoDestory(dead), 0);
    EXPECT_LT(rdVEVirtualVideoDestory(dead), 0); // twice
    callEverything(dead);
    // The snapshot job belongs to no composition or scene, so it is closed by itself.
    ASSERT_GT(rdVEMediaSnapshotClose(snap), 0);
    EXPECT_LT(rdVEMediaSnapshotClose(snap), 0);
    ASSERT_GE(rdVEDeleteScene(s), 0);
    // Only s was deleted directly; m and z must have become stale through it.
    for (VE_HANDLE h : {s, m, z})
        callEverything(h);

    // Wrong kind in a single call each way.
    VE_SCENE s2 = rdVECreateScene(0, 1000000);
    VE_MEDIA m2 = rdVESceneAddMedia(s2, picture().c_str());
    EXPECT_LT(rdVEAddScene(s2, c), 0);
    EXPECT_LT(rdVEAddScene(c, m2), 0);
    EXPECT_LT(rdVESetMediaFlip(s2, 1), 0);
    EXPECT_LT(rdVESetFrameSize(m2, 10, 10), 0);
    EXPECT_LT(rdVESceneAddMediaHandle(m2, s2), 0);
    // The refused destroy must leave s2 intact, which adding it to c right after confirms.
    EXPECT_LT(rdVEVirtualVideoDestory(s2), 0);
    EXPECT_GE(rdVEAddScene(c, s2), 0);
    EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
}

TEST(KernelRegistry, DeletingFreesOwnedObjects)
{
    const SLIDE_RECT r{0.25f, 0.25f, 0.75f, 0.75f};
    // Later totals are compared with this start value, because handles from other tests in the
    // same process may still be alive.
    const size_t base = liveHandles();
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 2000000);
    VE_MEDIA m = rdVESceneAddMedia(s, picture().c_str());
    VE_MEDIA bg = rdVESceneAddMedia(s, picture().c_str());
    VE_REGION z = rdVEMediaAddZoom(m, 0, 500000, r);
    VE_REGION mo = rdVEMediaAddMosaic(m, r);
    // Placed on bg, not m, so that deleting bg alone must take exactly two handles with it.
    VE_REGION dl = rdVEMediaAddDeLogo(bg, r);
    ASSERT_GE(rdVEAddScene(c, s), 0);
    VE_SCENE pip = rdVECreatePIPScene(0, 1000000);
    VE_MEDIA pm = rdVESceneAddMedia(pip, picture().c_str());
    ASSERT_GE(rdVEAddScene(c, pip), 0);
    const std::string frag = rwtest::makeTempDir(QStringLiteral("filter")).toStdString() + "/filter.frag";
    // The unnamed stream closes at the end of the statement, so the shader is fully on disk before
    // rdVEAddFilter looks for it.
    std::ofstream(frag) << "void main() { gl_FragColor = vec4(1.0); }\n";
    EXPECT_EQ(rdVEAddFilter(c, "/nonexistent/filter.frag", 0, 1000000), nullptr); // no file: no filter
    // A filter comes back as a scene handle: it is added with rdVEAddScene and later goes with
    // rdVEClearScenes like a scene.
    VE_SCENE filter = rdVEAddFilter(c, frag.c_str(), 0, 1000000);
    ASSERT_NE(filter, nullptr);
    ASSERT_GE(rdVEAddScene(c, filter), 0);
    const std::string tone = rwtest::makeTone(1.0).toStdString();
    VE_AUDIO a = rdVEAddAudioMedia(c, tone.c_str(), 0, 0, 0, 1000000, 1.0);
    VE_CAPTION cap = rdVECreateCaption(c, picture().c_str(), 0, 1000000, r);
    ASSERT_TRUE(a && cap);
    ASSERT_GE(rdVEAddCaption(c, 0, cap), 0);
    // One composition, three scenes (s, pip, filter), three media (m, bg, pm), three regions, one
    // audio and one caption make 12. The refused filter above must not have left a handle.
    EXPECT_EQ(liveHandles(), base + 12);

    // Deleting a media frees its regions; deleting a scene frees its media and theirs.
    EXPECT_GE(rdVESceneDeleteMedia(bg), 0);
    EXPECT_LT(rdVEMediaDeleteDeLogo(bg, dl), 0);
    EXPECT_LT(rdVESetMediaFlip(bg, 1), 0);
    EXPECT_GE(rdVEDeleteScene(pip), 0);
    EXPECT_LT(rdVESetMediaFlip(pm, 1), 0);
    // bg with dl and pip with pm are gone: 12 - 4 = 8.
    EXPECT_EQ(liveHandles(), base + 8);

    // ClearScenes removes scenes, filters and their contents, keeps audio and captions.
    EXPECT_GE(rdVEClearScenes(c), 0);
    EXPECT_LT(rdVESetSceneStatus(s, 1), 0);
    EXPECT_LT(rdVESetSceneStatus(filter, 1), 0);
    EXPECT_LT(rdVESetMediaFlip(m, 1), 0);
    // An absolute count, unlike the others: a region left alive by an earlier test in this process
    // would fail it.
    EXPECT_EQ(liveHandles("region"), 0u);
    (void)z;
    (void)mo;
    EXPECT_GE(rdVESetAudioMediaVolFactor(a, 0.5), 0);
    // Returns 1 when the rectangle changes and 0 when it is already set; both are success, as
    // errors are negative.
    EXPECT_EQ(rdVESetCaptionShowRect(c, cap, SLIDE_RECT{0, 0, 0.5f, 0.5f}), 1);
    EXPECT_EQ(rdVESetCaptionShowRect(c, cap, SLIDE_RECT{0, 0, 0.5f, 0.5f}), 0); // unchanged place
    // s, m, z, mo and filter went, 8 - 5 = 3, leaving the composition, audio and caption.
    EXPECT_EQ(liveHandles(), base + 3);

    // Destroying the composition frees the rest; orphans made for it are separate.
    VE_SCENE orphan = rdVECreateScene(0, 1);
    VE_MEDIA loose = rdVESceneCreateMedia(picture().c_str());
    ASSERT_TRUE(orphan && loose);
    EXPECT_GT(rdVEVirtualVideoDestory(c), 0);
    EXPECT_LT(rdVESetAudioMediaVolFactor(a, 0.5), 0);
    EXPECT_LT(rdVEDeleteCaption(c, cap), 0);
    // Only orphan and loose remain, as neither was ever attached to c.
    EXPECT_EQ(liveHandles(), base + 2);
    // Once added, loose belongs to orphan, so deleting the scene must free it too.
    EXPECT_GE(rdVESceneAddMediaHandle(orphan, loose), 0);
    EXPECT_GE(rdVEDeleteScene(orphan), 0);
    EXPECT_LT(rdVESetMediaFlip(loose, 1), 0);
    EXPECT_EQ(liveHandles(), base);
}

TEST(KernelRegistry, MembershipRules)
{
    VE_COMPOSITION c1 = rdVEVirtualVideoCreate(), c2 = rdVEVirtualVideoCreate();
    VE_SCENE s = rdVECreateScene(0, 1000000);
    EXPECT_EQ(rdVECreateScene(10, 5), nullptr); // end before start
    EXPECT_GE(rdVEAddScene(c1, s), 0);
    // Repeating the add is a success, not an error; only a different composition is refused.
    EXPECT_GE(rdVEAddScene(c1, s), 0); // again: already there
    EXPECT_LT(rdVEAddScene(c2, s), 0); // a scene belongs to one composition
    VE_SCENE other = rdVECreateScene(0, 1000000);
    VE_MEDIA m = rdVESceneAddMedia(s, picture().c_str());
    EXPECT_LT(rdVESceneAddMediaHandle(other, m), 0); // a media belongs to one scene
    EXPECT_LT(rdSetMediaScenceBottomMost(other, m), 0);
    EXPECT_EQ(rdVESceneAddMedia(s, "/nonexistent/file.mp4"), nullptr);
    EXPECT_EQ(rdVESceneAddMedia(s, nullptr), nullptr);
    EXPECT_EQ(rdVESceneAddMedia(s, ""), nullptr);
    // A caption answers only through its own composition.
    const SLIDE_RECT r{0, 0, 1, 1};
    VE_CAPTION cap = rdVECreateCaption(c1, picture().c_str(), 0, 1000000, r);
    ASSERT_NE(cap, nullptr);
    // Both handles are live and of the right kind here; only the pairing is wrong.
    EXPECT_LT(rdVEAddCaption(c2, 0, cap), 0);
    EXPECT_LT(rdVEDeleteCaption(c2, cap), 0);
    // Also shows that the two refused calls through c2 left the caption in place.
    EXPECT_GT(rdVEDeleteCaption(c1, cap), 0);
    // Never added to a composition, so neither destroy below would free it.
    EXPECT_GE(rdVEDeleteScene(other), 0);
    EXPECT_GT(rdVEVirtualVideoDestory(c1), 0);
    EXPECT_GT(rdVEVirtualVideoDestory(c2), 0);
}

TEST(KernelTrace, RecordsCallsWithArguments)
{
    // Drops lines left from before, since the whole trace is compared at the end.
    clearTrace();
    setTraceEnabled(true);
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, 640, 360);
    rdVESetDisplayRatio(c, 1.5f);
    VE_SCENE s = rdVECreateScene(0, 5000000);
    VE_MEDIA m = rdVESceneAddMedia(s, picture().c_str());
    rdVESetMediaShowRect(m, SLIDE_RECT{0, 0, 0.5f, 1});
    // Above the signed 32-bit range: printed as signed it would read -256, so the trace must keep
    // it unsigned.
    rdVESetMediaBkColor(m, 4294967040u);
    rdVEAddScene(c, s);
    rdVEUpdateSceneTimeline(s, 0, 2500000);
    rdVEVirtualVideoDestory(c);
    setTraceEnabled(false);
    rdVEVirtualVideoCreate(); // not recorded
    // Taken after c was destroyed together with s and m, so a stale handle must still give the
    // same text as when its calls were recorded.
    const std::string hc = handleText(c), hs = handleText(s), hm = handleText(m);
    const std::vector<std::string> want{
        "rdVEVirtualVideoCreate()",
        "rdVESetFrameSize(" + hc + ", 640, 360)",
        "rdVESetDisplayRatio(" + hc + ", 1.5)",
        "rdVECreateScene(0, 5000000)",
        "rdVESceneAddMedia(" + hs + ", \"" + picture() + "\")",
        "rdVESetMediaShowRect(" + hm + ", {0,0,0.5,1})",
        "rdVESetMediaBkColor(" + hm + ", 4294967040)",
        "rdVEAddScene(" + hc + ", " + hs + ")",
        "rdVEUpdateSceneTimeline(" + hs + ", 0, 2500000)",
        "rdVEVirtualVideoDestory(" + hc + ")",
    };
    // Compares the full list, so a missing, extra or reordered line fails, including one from the
    // create call made after tracing was switched off.
    EXPECT_EQ(traceLines(), want);
    EXPECT_EQ(hc.rfind("composition#", 0), 0u);
    EXPECT_EQ(handleText(nullptr), "null");
    clearTrace();
    EXPECT_TRUE(traceLines().empty());
}

TEST(KernelPreviewView, WidgetShowsPublishedFramesAndDiesWithComposition)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    ASSERT_GE(rdVESetFrameSize(c, 64, 36), 0);
    VE_SCENE s = rdVECreateScene(0, 1000000);
    ASSERT_NE(rdVESceneAddMedia(s, picture().c_str()), nullptr);
    ASSERT_GE(rdVEAddScene(c, s), 0);
    auto* w = static_cast<QWidget*>(rdVEGetPreview(c));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rdVEGetPreview(c), w); // one view per composition
    // Twice the 64x36 frame in both directions, so the shape is unchanged.
    w->resize(128, 72);
    ASSERT_EQ(renderAndPublish(c, 0), 1);
    const QImage shot = w->grab().toImage();
    // Measured from the grabbed image, whose pixel size can differ from the widget's on a scaled
    // display.
    const QColor mid = shot.pixelColor(shot.width() / 2, shot.height() / 2);
    // Loose bounds leave room for colour conversion and scaling on the way to the widget.
    EXPECT_GT(mid.red(), 200);
    EXPECT_LT(mid.green(), 40);
    // QPointer turns null when its widget is deleted, while w would just dangle. No event loop
    // runs before the check, so the destroy call must delete the view at once.
    QPointer<QWidget> guard(w);
    ASSERT_GT(rdVEVirtualVideoDestory(c), 0);
    EXPECT_TRUE(guard.isNull());
}
