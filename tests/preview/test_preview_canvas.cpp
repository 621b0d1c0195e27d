// The preview canvas: the picture area in the project's shape, the two
// compositions, the volume, the selection and its box.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "BaseVideoView.h"
#include "KFEditViewManager.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialView.h"
#include "KFVideoContentView.h"
#include "KFVideoSubtitleView.h"
#include "NotificationCenter.h"
#include "TestMedia.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A window holding one canvas at a given size, in a given project shape.
struct CanvasWindow {
    QWidget window;
    KFVideoContentView* canvas;
    // The shape is set before the canvas is made, so its first layout already uses it. The canvas
    // is the window's child and goes with it. EXPECT is used because ASSERT returns from the
    // function, which a constructor does not allow.
    CanvasWindow(KFAspectRationType shape, QSize size)
    {
        KFProjectManager::sharedManager().setAspectRationType(shape);
        window.resize(size);
        canvas = new KFVideoContentView(&window);
        canvas->setGeometry(QRect(QPoint(0, 0), size));
        EXPECT_TRUE(wt::showActive(window));
    }
};

// Starts every test on a fresh shared composition whose preview is not made.
void freshSharedComposition()
{
    // Call this before making a CanvasWindow: the shared composition outlives each test, and a
    // canvas would otherwise find the last one's handle, ratio and volume.
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    if (vv.hVirualVideo())
        rdVEVirtualVideoDestory(vv.hVirualVideo());
    vv.setHVirualVideo(nullptr);
    vv.setDisplayRatio(0);
    vv.setGlobalVolume(1.0);
}

// Shapes are stored in single precision: 16:9 gives 449.99999 for 450.
void expectNear(QRectF a, QRectF b, const char* what = "")
{
    // A thousandth of a pixel forgives the rounding of the shape but not a picture that is out by
    // a pixel.
    EXPECT_NEAR(a.x(), b.x(), 1e-3) << what;
    EXPECT_NEAR(a.y(), b.y(), 1e-3) << what;
    EXPECT_NEAR(a.width(), b.width(), 1e-3) << what;
    EXPECT_NEAR(a.height(), b.height(), 1e-3) << what;
}
void expectNear(QSizeF a, QSizeF b)
{
    expectNear(QRectF(QPointF(), a), QRectF(QPointF(), b));
}

struct Trace {
    Trace()
    {
        rdve::testing::setTraceEnabled(true);
        rdve::testing::clearTrace();
    }
    ~Trace() { rdve::testing::setTraceEnabled(false); }
    // Counts calls since the last clearTrace; it needs no object, but a Trace must have been alive
    // when the calls were made.
    static int count(const std::string& fn) { return int(enginetest::argsOf(fn).size()); }
};

// Notes, from inside the delegate call, what the box believed was grabbed at that moment; this is
// how a test sees which of the two heard the press first. The 99 stands until a press arrives.
struct RecordingDelegate : KFVideoContentViewDelegate {
    int presses = 0;
    unsigned long long boxGrabAtPress = 99;
    void videoContentViewMouseDown(KFVideoContentView* c, QMouseEvent*) override
    {
        ++presses;
        boxGrabAtPress = c->cropBoxView()->touchPositon();
    }
};

} // namespace

TEST(PreviewCanvas, PictureAreaFollowsTheProjectShapeAndTheEngineFrameFollowsIt)
{
    struct Case {
        KFAspectRationType shape;
        QSize canvas;
        QRectF picture;
    };
    // The picture is the largest of its shape that fits, centred. For 9:16 in 800 x 600 the height
    // limits it: 600 x 9 / 16 = 337.5 wide, with (800 - 337.5) / 2 = 231.25 on the left. For 16:9
    // the width limits it: 450 high, with 75 above.
    const Case cases[] = {
        {KFAspectRationType9x16, {800, 600}, {231.25, 0, 337.5, 600}},
        {KFAspectRationType16x9, {800, 600}, {0, 75, 800, 450}},
        {KFAspectRationType4x3, {800, 600}, {0, 0, 800, 600}},   // the canvas's own shape
        {KFAspectRationType16x9, {640, 360}, {0, 0, 640, 360}},
        // A picture 616 wide centred in 617: the area behind it is 616 wide too,
        // not a column wider showing black beside the picture.
        {KFAspectRationType4x3, {617, 462}, {0.5, 0, 616, 462}},
    };
    for (const Case& c : cases) {
        freshSharedComposition();
        CanvasWindow w(c.shape, c.canvas);
        w.canvas->createTrackVirualVideo();
        expectNear(w.canvas->pictureRect(), c.picture);
        expectNear(VEMediaManager::shareVirualVideo().videoFrameSize(), c.picture.size());
        // The layers all take the picture's bounds.
        const QRect area = w.canvas->videoBackView()->geometry();
        // Widgets sit on whole pixels while the picture may not, so up to half a pixel is allowed:
        // 337.5 becomes 338.
        EXPECT_NEAR(area.x(), c.picture.x(), 0.5);
        EXPECT_NEAR(area.width(), c.picture.width(), 0.5);
        // These layers are placed relative to the area behind the picture, so they start at (0, 0)
        // whatever margin the picture has in the canvas.
        for (QWidget* layer : std::initializer_list<QWidget*>{w.canvas->trackVideoView(), w.canvas->previewVideoView(),
                                                              w.canvas->subtitleView(), w.canvas->cropBoxView()})
            EXPECT_EQ(layer->geometry(), QRect(QPoint(0, 0), area.size()));
        ASSERT_TRUE(w.canvas->trackVideoView()->hostedView());
        EXPECT_EQ(w.canvas->trackVideoView()->hostedView()->geometry(), QRect(QPoint(0, 0), area.size()));

        // Resizing lays out again; the engine only hears the new frame size (the preview
        // is drawn at its view's size whenever the view was made) and draws again.
        Trace trace;
        // Only the width is halved. The 9:16 picture, 337.5 wide, still fits in 400 and must cause
        // no engine call; the 16:9 one shrinks from 800 x 450 to 400 x 225 and must cause exactly
        // the two calls below, in that order.
        w.canvas->resize(c.canvas.width() / 2, c.canvas.height());
        QApplication::processEvents();
        const std::vector<std::string> resized = enginetest::calls();
        if (w.canvas->pictureRect().size().toSize() == c.picture.size().toSize())
            EXPECT_TRUE(resized.empty());
        else
            EXPECT_EQ(resized, (std::vector<std::string>{"rdVESetFrameSize", "rdVEPreviewRefresh"}));
        // At half the width a picture that no longer fits is limited by the width, so it takes the
        // full 400; one that still fits keeps its own width.
        EXPECT_NEAR(w.canvas->pictureRect().width(), std::min(double(c.canvas.width() / 2), c.picture.width()), 1e-3);
    }
}

TEST(PreviewCanvas, TimelinePreviewIsBuiltOncePerProject)
{
    freshSharedComposition();
    CanvasWindow w(KFAspectRationType16x9, {800, 600});
    w.canvas->createTrackVirualVideo();
    VEVirualVideo& vv = VEMediaManager::shareVirualVideo();
    // The stored ratio doubles as the mark that the preview is built, which is why a second call
    // does nothing until it is set to 0.
    EXPECT_NEAR(vv.displayRatio(), 16.0 / 9.0, 1e-6);
    QWidget* first = w.canvas->trackVideoView()->hostedView();
    ASSERT_TRUE(first);
    EXPECT_FALSE(w.canvas->trackVideoView()->isHidden());
    EXPECT_TRUE(w.canvas->previewVideoView()->isHidden());
    {
        // In a block of its own so that this trace switches recording off before the next one
        // switches it on; the other way round, the later calls would go unrecorded.
        Trace trace;
        w.canvas->createTrackVirualVideo();
        EXPECT_EQ(Trace::count("rdVEPreviewInit"), 0);
        EXPECT_EQ(Trace::count("rdVESetFrameSize"), 0);
        EXPECT_EQ(w.canvas->trackVideoView()->hostedView(), first);
    }
    // A project opened anew sets the ratio to 0: the view is made again, in the new shape.
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType9x16);
    // The new shape is set first, since the call below builds the view from the shape it finds.
    vv.setDisplayRatio(0);
    Trace trace;
    w.canvas->createTrackVirualVideo();
    EXPECT_EQ(Trace::count("rdVEPreviewInit"), 1);
    const auto frame = enginetest::argsOf("rdVESetFrameSize");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0][1], "338"); // 337.5 points, to the nearest whole pixel
    EXPECT_EQ(frame[0][2], "600");
    // 9 / 16 is exact in binary, so the tolerance can be far tighter than for 16:9 above.
    EXPECT_NEAR(vv.displayRatio(), 0.5625, 1e-9);
}

TEST(PreviewCanvas, TurnedBoxesOverThePicture)
{
    freshSharedComposition();
    CanvasWindow w(KFAspectRationType16x9, {640, 360});
    // Must come before a box is shown: with a total time of 0 the canvas refuses it.
    w.canvas->setTotalTime(10);
    struct Case {
        double angle;
        QRectF box;
    };
    // The half-sizes 160 and 90 give a half side of 250 x 0.7071 = 176.78 and so a side of 353.55.
    // Width and height come out equal because the sine and cosine of 45° are.
    const double side45 = (160 + 90) * std::sqrt(0.5) * 2;  // (w + h)·cos 45°
    const Case cases[] = {
        {0, {160, 90, 320, 180}},
        {90, {320 - 90, 180 - 160, 180, 320}},
        {180, {160, 90, 320, 180}},
        {45, {320 - side45 / 2, 180 - side45 / 2, side45, side45}},
    };
    for (const Case& c : cases) {
        // The rectangle is in fractions of the picture: 0.25 to 0.75 of 640 x 360 is a box of 320
        // x 180 at (160, 90). The result checked is the upright rectangle around the turned box,
        // so 90° swaps its sides about the centre (320, 180) and 180° changes nothing.
        w.canvas->showCropBox(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}, nullptr, c.angle);
        EXPECT_TRUE(w.canvas->cropBoxVisible());
        expectNear(w.canvas->cropBoxView()->clipRect(), c.box, std::to_string(c.angle).c_str());
    }
    EXPECT_NEAR(side45, 353.55, 0.01);
    w.canvas->hiddenCropBox();
    EXPECT_FALSE(w.canvas->cropBoxVisible());
    // An empty timeline shows no box.
    w.canvas->setTotalTime(0);
    w.canvas->showCropBox(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}, nullptr, 0);
    EXPECT_FALSE(w.canvas->cropBoxVisible());
}

TEST(PreviewCanvas, BoxFollowsTheResizedPicture)
{
    freshSharedComposition();
    CanvasWindow w(KFAspectRationType16x9, {640, 360});
    w.canvas->setTotalTime(10);
    w.canvas->showCropBox(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}, nullptr, 0);
    // The box must keep its fractions, not its pixels: on the doubled canvas 0.25 x 1280 = 320 and
    // 0.25 x 720 = 180, with no new call to showCropBox.
    w.canvas->resize(1280, 720);
    QApplication::processEvents();
    expectNear(w.canvas->cropBoxView()->clipRect(), QRectF(320, 180, 640, 360));
}

TEST(PreviewCanvas, VolumeReachesTheSharedCompositionAndTheItemPicture)
{
    freshSharedComposition();
    CanvasWindow w(KFAspectRationType16x9, {640, 360});
    const QString picture = rwtest::makeColorPicture(QStringLiteral("blue"), 64, 36);
    auto media = VEMedia::initWithPath(picture);
    ASSERT_TRUE(media->hMedia());
    // A factor other than 1 shows whether the item's own loudness is multiplied in or overwritten.
    media->setAudioFactor(2.0f);
    w.canvas->setPreviewMedia(media);

    int posts = 0;
    QObject owner;
    NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("VideoVolumeChangedNotification"),
                                                    [&](const Notification&) { ++posts; });
    // Begun after the item is set, so engine calls made by setPreviewMedia are not counted.
    Trace trace;
    w.canvas->controlTheVolume(0.5);
    EXPECT_DOUBLE_EQ(VEMediaManager::shareVirualVideo().globalVolume(), 0.5);
    EXPECT_EQ(posts, 1);
    const auto factor = enginetest::argsOf("rdVESetMediaFactor");
    ASSERT_EQ(factor.size(), 1u);
    // The item's factor of 2.0 times the volume of 0.5; passing on the volume alone would give
    // 0.5.
    EXPECT_EQ(std::stod(factor[0][1]), 1.0);
    EXPECT_EQ(Trace::count("rdVESetAudioMediaVolFactor"), 0);  // no audio track in the item
    w.canvas->setPreviewMedia(nullptr);
    // The volume belongs to the shared composition, which lives on after this test.
    VEMediaManager::shareVirualVideo().setGlobalVolume(1.0);
}

TEST(PreviewCanvas, ItemCompositionIsMadeOnceThereIsAWidthAndDestroyedWhole)
{
    freshSharedComposition();
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    QWidget window;
    auto* canvas = new KFVideoContentView(&window);
    // Set up without area: nothing made yet.
    EXPECT_EQ(canvas->previewVirualVideo(), nullptr);
    window.resize(640, 360);
    canvas->setGeometry(0, 0, 640, 360);
    ASSERT_TRUE(wt::showActive(window));
    // Now that the canvas has a width, this call makes the composition as well as clearing it.
    ASSERT_TRUE(canvas->clearPreviewVirualVideo());
    VEVirualVideo* item = canvas->previewVirualVideo();
    ASSERT_TRUE(item && item->hVirualVideo());
    expectNear(item->videoFrameSize(), QSizeF(640, 360));
    EXPECT_TRUE(canvas->previewVideoView()->hostedView());
    // Clearing again keeps the same composition.
    EXPECT_TRUE(canvas->clearPreviewVirualVideo());
    EXPECT_EQ(canvas->previewVirualVideo(), item);

    // Set only so that there is a path to lose: the deletion has to reset it along with the media
    // and the audio handle.
    canvas->setCurrentPreviewPath(QStringLiteral("/some/file.mp4"));
    // Taken while the item's composition is alive, so one fewer afterwards proves that it was
    // freed, not merely forgotten, and that the shared one was left alone.
    const size_t before = rdve::testing::liveHandles("composition");
    Trace trace;
    canvas->deletePreviewVirualVideo(QString());
    EXPECT_EQ(canvas->previewVirualVideo(), nullptr);
    EXPECT_TRUE(canvas->currentPreviewPath().isEmpty());
    EXPECT_EQ(canvas->previewMedia(), nullptr);
    EXPECT_EQ(canvas->hPreviewAudio(), nullptr);
    EXPECT_EQ(canvas->previewVideoView()->hostedView(), nullptr);
    // The order counts: the preview is stopped before its scenes and sounds are taken away, and
    // the composition is destroyed last.
    EXPECT_EQ(enginetest::calls(), (std::vector<std::string>{"rdVEPreviewStop", "rdVEClearScenes",
                                                             "rdVEClearAudioMedias", "rdVEVirtualVideoDestory"}));
    EXPECT_EQ(rdve::testing::liveHandles("composition"), before - 1);
}

TEST(PreviewCanvas, SelectionIsForgottenWhenTheClipViewGoes)
{
    freshSharedComposition();
    CanvasWindow w(KFAspectRationType16x9, {640, 360});
    w.canvas->createTrackVirualVideo();
    w.canvas->setTotalTime(10);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("green"), 64, 36);
    auto model = KFTrackMaterialModel::create();
    model->setMedia(VEMedia::initWithPath(picture));
    auto* view = new KFTrackMaterialView;
    view->setMaterialModel(model);

    // Kept aside as a value to look for in the trace once the canvas has dropped it.
    VE_MEDIA handle = model->media()->hMedia();
    ASSERT_TRUE(handle);
    w.canvas->setMaterialView(view);
    w.canvas->setMedia(model->media());
    w.canvas->setHMedia(handle);
    w.canvas->showCropBox(SLIDE_RECT{0, 0, 1, 1}, handle, 0);
    ASSERT_TRUE(w.canvas->cropBoxVisible());

    // Deleting the view is the only sign the canvas gets. The model and its media are still alive
    // here, so the canvas cannot rely on their going to clear its selection.
    delete view;
    EXPECT_EQ(w.canvas->materialView(), nullptr);
    EXPECT_EQ(w.canvas->media(), nullptr);
    EXPECT_EQ(w.canvas->hMedia(), nullptr);
    EXPECT_FALSE(w.canvas->cropBoxVisible());

    // Nothing later reaches the engine with the removed clip's handle.
    Trace trace;
    // A resize makes the canvas lay out and call the engine again, which is when a handle kept by
    // mistake would be used.
    w.canvas->resize(800, 450);
    QApplication::processEvents();
    const std::string removed = rdve::testing::handleText(handle);
    // Searches whole lines, so the handle is found in whichever argument it stands, not just the
    // first.
    for (const auto& line : rdve::testing::traceLines())
        EXPECT_EQ(line.find(removed), std::string::npos) << line;
}

TEST(PreviewCanvas, PressesReachTheCanvasBeforeTheBoxTestsThem)
{
    freshSharedComposition();
    CanvasWindow w(KFAspectRationType16x9, {640, 360});
    w.canvas->createTrackVirualVideo();
    w.canvas->setTotalTime(10);
    RecordingDelegate delegate;
    // The canvas keeps a bare pointer. The delegate is declared after the window and so is
    // destroyed before it, hence the reset to null at the end.
    w.canvas->mDelegate = &delegate;
    QWidget* picture = w.canvas->videoBackView();

    // An empty timeline: the delegate is not told.
    wt::click(picture, {320, 180});
    EXPECT_EQ(delegate.presses, 0);

    KFTrackMaterialView clip;
    // The canvas is given a function, not a dictionary, and calls it when it needs the clips. It
    // refers to clip on the stack, so it must not be called after clip is gone.
    KFMaterialViewDicReader reader = [&clip] { return KFMaterialViewDic{{QStringLiteral("0"), {&clip}}}; };
    NotificationCenter::defaultCenter().post(QStringLiteral("TrackViewInitializeNotification"), nullptr,
                                             {{QStringLiteral("materialViewDic"), QVariant::fromValue(reader)}});
    ASSERT_EQ(w.canvas->materialViewDic().size(), 1);

    // Box hidden: the picture holder lets the press through to the canvas.
    wt::click(picture, {320, 180});
    EXPECT_EQ(delegate.presses, 1);

    // Box shown: the canvas hears the press before the box decides what it grabbed.
    w.canvas->showCropBox(SLIDE_RECT{0.25f, 0.25f, 0.75f, 0.75f}, nullptr, 0);
    // A value the click cannot give by itself: the middle of the box is Inside. If the box tested
    // the press first, the delegate would see Inside instead of Top.
    w.canvas->cropBoxView()->setTouchPositon(CropBoxTouchTop);
    wt::click(picture, {320, 180});
    EXPECT_EQ(delegate.presses, 2);
    EXPECT_EQ(delegate.boxGrabAtPress, CropBoxTouchTop);
    EXPECT_EQ(w.canvas->cropBoxView()->touchPositon(), CropBoxTouchInside);

    // A double click on the box reaches the canvas as well.
    QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, wt::inWindow(picture, {320, 180}));
    QApplication::processEvents();
    // Not an exact count, since a double click may arrive as more than one press.
    EXPECT_GE(delegate.presses, 3);

    // With an edit view open a press hides the box.
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeTailor);
    // Taken anew because the double click leaves the count open.
    const int before = delegate.presses;
    wt::click(picture, {320, 180});
    EXPECT_EQ(delegate.presses, before + 1);
    EXPECT_FALSE(w.canvas->cropBoxVisible());
    // The edit view manager is shared, so an editor left open here would change how presses behave
    // in later tests.
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);

    // The dictionary is read live: an emptied timeline lets presses go again.
    KFMaterialViewDicReader empty = [] { return KFMaterialViewDic(); };
    NotificationCenter::defaultCenter().post(QStringLiteral("TrackViewInitializeNotification"), nullptr,
                                             {{QStringLiteral("materialViewDic"), QVariant::fromValue(empty)}});
    EXPECT_TRUE(w.canvas->materialViewDic().isEmpty());
    w.canvas->mDelegate = nullptr;
}
