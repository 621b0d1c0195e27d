// The zoom-region and mosaic editors in the running main window: a clip
// clicked on the timeline, the toolbar's mosaic and zoom tools, the editors'
// buttons and boxes under real pointer events, and what the clip keeps.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BlockCompare.h"
#include "BottomToolView.h"
#include "CompositionFrames.h"
#include "KFRegionEditors.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackUndoManager.h"
#include "KFTrackMaterialView.h"
#include "BaseVideoView.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "KFTrackRuler.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "SourceMainView.h"
#include "TemplatePackage.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VESlideRect.h"
#include "YZButton.h"
#include "KFButton.h"
#include "KFProjectManager+Save.h"
#include "KFProjectModel.h"
#include "VEDeLogoModel.h"
#include "VEMosaicModel.h"
#include "VEZoomModel.h"

#include <QMessageBox>
#include "rdve_testing.h"

using namespace apptest;

namespace {

class RegionsShellTest : public ShellTest {
protected:
    // A new project with one test video of the given length and size on the
    // main track; the windows the tests reach are kept here.
    void startWithOneClip(double seconds, int width, int height)
    {
        const QString video = rwtest::makeTestVideo(seconds, width, height);
        d = delegate();
        d->launch({});
        QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
        window = d->mainWC();
        hub = d->homeVC();
        bottom = hub->bottomMainView();
        canvas = bottom->trackMainView()->contentView();
        NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                                 {{"trackMaterialType", 0}, {"materialItemName", "clip"},
                                                  {"materialItemPath", video}});
        ASSERT_EQ(canvas->mainTrackMaterialArray().size(), 1);
        clip = canvas->mainTrackMaterialArray()[0];
        media = clip->materialModel()->media();
        QApplication::processEvents();
    }

    // One 4 s clip with a zoom segment the zoom tool added at 1 s, left by 确定.
    void startWithOneZoomSegment()
    {
        ASSERT_NO_FATAL_FAILURE(startWithOneClip(4, 320, 180));
        wt::click(window, clip->mapTo(window, clip->rect().center()));
        bottom->trackMainView()->setSeekTime(1.0);
        wt::click(bottom->toolView()->zoomButton());
        ASSERT_TRUE(hub->zoomView()->zoomModel());
        wt::click(hub->zoomView()->doneButton());
        ASSERT_EQ(media->zoomModelArray().size(), 1);
    }

    // The crop tool opened on `view`'s clip and its box's left edge dragged 40
    // points inward, the editor left open. With `keepShape` false 保持宽高比 is
    // clicked off first (it is on for a clip never cropped freely). A box kept at
    // the picture's shape takes that shape when it is first pressed, so the box is
    // clicked once before its edge is looked for.
    void dragCropLeftEdgeOf(QWidget* view, bool keepShape = true)
    {
        KFTailorView* crop = hub->tailorView();
        wt::click(window, view->mapTo(window, view->rect().center()));
        wt::click(bottom->toolView()->tailorButton());
        if (!keepShape && crop->aspectRatioButton()->state() == 1)
            wt::click(crop->aspectRatioButton());
        KFCropBoxView* box = crop->cropBoxView();
        wt::click(window, box->mapTo(window, box->rect().center()));
        const QPoint leftMiddle = box->mapTo(window, QPoint(4, box->height() / 2));
        wt::press(window, leftMiddle);
        for (int i = 1; i <= 4; ++i)
            wt::moveTo(window, leftMiddle + QPoint(10 * i, 0));
        wt::release(window, leftMiddle + QPoint(40, 0));
    }
    // The same, then 确定.
    void cropLeftEdgeOf(QWidget* view)
    {
        dragCropLeftEdgeOf(view);
        wt::click(hub->tailorView()->doneButton());
    }

    AppDelegate* d = nullptr;
    QWidget* window = nullptr;
    HomeViewController* hub = nullptr;
    KFBottomMainView* bottom = nullptr;
    KFTrackContent* canvas = nullptr;
    KFTrackMaterialView* clip = nullptr;
    VEMediaPtr media;

    void shot(const char* name)
    {
        if (const QByteArray dir = qgetenv("RW_SHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(400);  // the preview's refresh after the last change
            delegate()->mainWC()->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
        }
    }
};

void dragFromCentre(QWidget* window, QWidget* box, QPoint by)
{
    const QPoint from = box->mapTo(window, box->rect().center());
    wt::press(window, from);
    for (int i = 1; i <= 4; ++i)
        wt::moveTo(window, from + by * i / 4);
    wt::release(window, from + by);
}

} // namespace

TEST_F(RegionsShellTest, MosaicAndZoomToolsEditTheClickedClip)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(4, 320, 180));

    // A click selects the clip; the toolbar's mosaic tool opens its editor over the library.
    wt::click(window, clip->mapTo(window, clip->rect().center()));
    ASSERT_EQ(canvas->currentDragView(), clip);
    BottomToolView* tools = bottom->toolView();
    ASSERT_TRUE(tools->mosaicButton()->isEnabled());
    wt::click(tools->mosaicButton());
    KFMosaicView* mosaic = hub->mosaicView();
    ASSERT_EQ(mosaic->parentWidget(), hub->sourceMainView());
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeMosaic);
    wt::click(mosaic->addMosaicButton());
    dragFromCentre(window, mosaic->mosaicItemArray().last(), {-90, -50});
    wt::click(mosaic->addMosaicButton());
    ASSERT_EQ(media->mosaicModelArray().size(), 2);
    EXPECT_LT(media->mosaicModelArray()[0]->originRtMosaic().left, 0.3f);
    EXPECT_TRUE(media->mosaicModelArray()[1]->hMosaic());
    shot("mosaic-editor.png");
    wt::click(mosaic->doneButton());
    EXPECT_EQ(mosaic->parentWidget(), nullptr);
    EXPECT_EQ(media->mosaicModelArray().size(), 2);
    EXPECT_TRUE(projectChanged());

    // The zoom tool adds a segment at the playhead and opens its editor on it.
    bottom->trackMainView()->setSeekTime(1.0);
    wt::click(tools->zoomButton());
    KFZoomView* zoom = hub->zoomView();
    ASSERT_EQ(zoom->parentWidget(), hub->sourceMainView());
    ASSERT_TRUE(zoom->zoomModel());
    EXPECT_EQ(media->zoomModelArray().size(), 1);
    KFCropBoxView* box = zoom->cropBoxView();
    const QPoint corner = box->mapTo(window, box->rect().bottomRight() - QPoint(4, 4));
    wt::press(window, corner);
    wt::moveTo(window, corner - QPoint(40, 0));
    wt::release(window, corner - QPoint(80, 0));
    const SLIDE_RECT z = zoom->zoomModel()->originRtZoom();
    EXPECT_NEAR(z.left, 0.25, 1e-3);
    EXPECT_LT(z.right, 0.7f);
    EXPECT_TRUE(zoom->zoomModel()->hZoom());
    shot("zoom-editor.png");
    const VEZoomModelPtr region = zoom->zoomModel();
    wt::click(zoom->doneButton());
    EXPECT_EQ(zoom->parentWidget(), nullptr);
    EXPECT_TRUE(region->isNeedDisplay());
    shot("after-done.png");

    // The timeline composition zooms into the box for the segment's time: the
    // left edge shows the box's green bar there, the picture's red bar before.
    VE_COMPOSITION timeline = VEMediaManager::shareVirualVideo().hVirualVideo();
    auto pixelAt = [&](double seconds, double fx) {
        constexpr int W = 64, H = 36;
        std::vector<uint8_t> bgra(size_t(W * H * 4));
        EXPECT_GE(rdve::testing::renderFrame(timeline, int64_t(seconds * 1e6), W, H, bgra.data()), 0);
        const size_t i = size_t((H / 2 * W + std::max(1, int(fx * W))) * 4);
        return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
    };
    auto leftEdge = [&](double seconds) { return pixelAt(seconds, 0); };
    const double start = region->startTime();
    EXPECT_NEAR(start, 1.0, 1e-6);
    EXPECT_GT(leftEdge(start + 0.5).green(), 200);
    EXPECT_LT(leftEdge(start + 0.5).red(), 80);
    EXPECT_GT(leftEdge(0.5).red(), 200);
    EXPECT_LT(leftEdge(0.5).green(), 80);

    // Undo from the toolbar takes back the zoom segment, then the two mosaic regions.
    ASSERT_TRUE(tools->undoButton()->isEnabled());
    wt::click(tools->undoButton());
    EXPECT_TRUE(media->zoomModelArray().isEmpty());
    EXPECT_LT(leftEdge(start + 0.5).green(), 80);
    wt::click(tools->undoButton());
    EXPECT_TRUE(media->mosaicModelArray().isEmpty());
    shot("after-undo.png");

    // The crop tool on the same clip: its left handle dragged a quarter of the
    // picture to the right. The timeline shows the rest of the frame: the red
    // bar at its left is gone.
    wt::click(window, clip->mapTo(window, QPoint(4, clip->height() / 2)));
    ASSERT_TRUE(tools->tailorButton()->isEnabled());
    wt::click(tools->tailorButton());
    KFTailorView* crop = hub->tailorView();
    ASSERT_EQ(crop->parentWidget(), hub->sourceMainView());
    crop->aspectRatioButton()->setState(0);
    crop->maintainAspectRatio();
    KFCropBoxView* cropBox = crop->cropBoxView();
    const QPoint leftMiddle = cropBox->mapTo(window, QPoint(4, cropBox->height() / 2));
    const QPoint by(int(crop->pictureSize().width() / 4), 0);
    wt::press(window, leftMiddle);
    for (int i = 1; i <= 4; ++i)
        wt::moveTo(window, leftMiddle + by * i / 4);
    wt::release(window, leftMiddle + by);
    shot("crop-editor.png");
    wt::click(crop->doneButton());
    EXPECT_EQ(crop->parentWidget(), nullptr);
    EXPECT_NEAR(media->originClipRect().left, 0.25, 0.01);
    EXPECT_FLOAT_EQ(media->originClipRect().right, 1.0f);
    // Inside the clip's placement the picture now starts with the green bar
    // (what lies around it is the canvas background, whatever its colour).
    const SLIDE_RECT placed = media->showRect();
    const QColor first = pixelAt(0.5, double(placed.left) + 0.03 * double(placed.right - placed.left));
    EXPECT_GT(first.green(), 200);
    EXPECT_LT(first.red(), 80);
    shot("after-crop.png");
}

TEST_F(RegionsShellTest, ClipMovedOnThePictureIsPutBackByUndoAndMovedAgainByRedo)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(3, 320, 180));
    const SLIDE_RECT placed = media->showRect();

    // A click on the picture selects the clip on the timeline as well.
    KFVideoContentView* picture = hub->videoMainView()->contentView();
    QWidget* view = picture->trackVideoView();
    const QPoint centre = view->mapTo(window, view->rect().center());
    wt::click(window, centre);
    EXPECT_EQ(canvas->currentDragView(), clip);
    ASSERT_TRUE(picture->cropBoxVisible());
    QTest::qWait(QApplication::doubleClickInterval() + 50);

    // Dragged 60 points right.
    wt::press(window, centre);
    for (int i = 1; i <= 3; ++i)
        wt::moveTo(window, centre + QPoint(20 * i, 0));
    wt::release(window, centre + QPoint(60, 0));
    const SLIDE_RECT moved = media->showRect();
    const double W = view->width();
    EXPECT_NEAR(moved.left - placed.left, 60 / W, 1e-4);
    shot("picture-moved.png");

    BottomToolView* tools = bottom->toolView();
    ASSERT_TRUE(tools->undoButton()->isEnabled());
    wt::click(tools->undoButton());
    EXPECT_NEAR(media->showRect().left, placed.left, 1e-5);
    EXPECT_NEAR(media->showRect().right, placed.right, 1e-5);
    EXPECT_NEAR(picture->cropBoxView()->clipRect().x(), placed.left * W, 0.5);
    wt::click(tools->redoButton());
    EXPECT_NEAR(media->showRect().left, moved.left, 1e-5);
    shot("picture-redone.png");
}

// Played inside the mosaic editor and paused (or run to the clip's end), then
// left by done or cancel: the transport, the picture's engine position, the
// timeline's playhead and the ruler show one time, where the user stopped.
TEST_F(RegionsShellTest, LeavingTheMosaicEditorLeavesOneTime)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(2.5, 160, 90));
    KFTrackMainView* track = bottom->trackMainView();
    KFVideoToolView* transport = hub->videoMainView()->toolView();
    VE_COMPOSITION shared = VEMediaManager::shareVirualVideo().hVirualVideo();
    ASSERT_TRUE(shared);

    struct Case {
        const char* name;
        bool toTheEnd;
        bool done;
    };
    for (const Case c : {Case{"paused, done", false, true}, Case{"paused, cancel", false, false},
                         Case{"ran to the end, done", true, true}}) {
        SCOPED_TRACE(c.name);
        // The playhead at 0.5 s by a click on the ruler, the clip picked, its mosaic editor opened.
        KFTrackRuler* ruler = track->rulerView();
        wt::click(ruler, QPoint(int(std::lround(0.5 * track->secondWidth())) - int(ruler->offsetX()), 10));
        ASSERT_NEAR(canvas->seekTime(), 0.5, 0.05);
        wt::click(window, clip->mapTo(window, QPoint(clip->width() / 3, clip->height() / 2)));
        ASSERT_EQ(canvas->currentDragView(), clip);
        wt::click(bottom->toolView()->mosaicButton());
        KFMosaicView* mosaic = hub->mosaicView();
        ASSERT_EQ(mosaic->parentWidget(), hub->sourceMainView());
        ASSERT_FALSE(transport->isTrack());

        wt::click(transport->playPauseButton());
        if (c.toTheEnd) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return transport->previewPlayState() == KFPlayStateStopped; }, 30000));
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return transport->seekTime() > 1.2; }, 30000));
            wt::click(transport->playPauseButton());
            ASSERT_EQ(transport->previewPlayState(), KFPlayStatePaused);
        }
        // Where the user stopped, on the timeline.
        const double stopped = transport->seekTime();
        EXPECT_NEAR(canvas->seekTime(), stopped, 1e-3);

        wt::click(c.done ? mosaic->doneButton() : mosaic->cancelButton());
        EXPECT_EQ(mosaic->parentWidget(), nullptr);
        EXPECT_TRUE(transport->isTrack());
        EXPECT_NEAR(transport->seekTime(), stopped, 1e-3);
        EXPECT_NEAR(canvas->seekTime(), stopped, 1e-3);
        EXPECT_NEAR(ruler->seekTime(), stopped, 1e-3);
        EXPECT_NEAR(VEMediaManager::shareVirualVideo().seekTime(), stopped, 1e-3);
        EXPECT_NEAR(double(rdVEGetCurrentPlaybackTime(shared)) / 1e6, stopped, 0.06);
    }
}

// The crop tool opened on a clip and left with 确定 without a drag (its shape
// setting changed at most): the crop is as it was, so no undo step appears and
// the project stays unchanged.
TEST_F(RegionsShellTest, CropDoneWithoutADragRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(2, 320, 180));
    auto& pm = KFProjectManager::sharedManager();
    const auto& undos = KFTrackUndoManager::sharedManager().undoArray();

    wt::click(window, clip->mapTo(window, clip->rect().center()));
    ASSERT_EQ(canvas->currentDragView(), clip);
    BottomToolView* tools = bottom->toolView();
    ASSERT_TRUE(tools->tailorButton()->isEnabled());
    markProject(false);
    const qsizetype before = undos.size();
    wt::click(tools->tailorButton());
    KFTailorView* crop = hub->tailorView();
    ASSERT_EQ(crop->parentWidget(), hub->sourceMainView());
    // The box's shape setting alone is the editor's: the file does not hold it.
    wt::click(crop->aspectRatioButton());
    QTest::qWait(200);  // the box refits and is announced again 100 ms later
    wt::click(crop->doneButton());
    EXPECT_EQ(crop->parentWidget(), nullptr);
    EXPECT_EQ(undos.size(), before);
    EXPECT_FALSE(projectChanged());

    // A picture-in-picture picture, the editor left with 取消: as it was.
    NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                             {{"trackMaterialType", 5}, {"materialItemName", "pip"},
                                              {"materialItemPath", rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120)}});
    QApplication::processEvents();
    const auto pipRow = canvas->materialViewDic().value(QStringLiteral("1"));
    ASSERT_EQ(pipRow.size(), 1);
    KFTrackMaterialView* pip = pipRow.first();
    markProject(false);
    const qsizetype withPip = undos.size();
    wt::click(window, pip->mapTo(window, pip->rect().center()));
    ASSERT_EQ(canvas->currentDragView(), pip);
    wt::click(tools->tailorButton());
    ASSERT_EQ(crop->parentWidget(), hub->sourceMainView());
    wt::click(crop->cancelButton());
    QApplication::processEvents();
    EXPECT_EQ(undos.size(), withPip);
    EXPECT_FALSE(projectChanged()) << "取消 on the picture-in-picture picture";

    // A drag of its left edge is one step.
    const qsizetype beforeDrag = undos.size();
    cropLeftEdgeOf(clip);
    EXPECT_EQ(undos.size(), beforeDrag + 1);
    EXPECT_TRUE(projectChanged());
}

// The crop editor's box dragged with the pointer on a main-track clip and on a
// picture-in-picture picture placed in a corner, once at the picture's shape (the
// check box as it opens) and once freely (保持宽高比 clicked off): the picture the
// preview shows while the editor is open (the cropped part fitted into the frame)
// is the one the timeline shows after 确定, and the one an export of the timeline
// writes.
TEST_F(RegionsShellTest, CropEditorShowsWhatDoneGivesAndTheExportWrites)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(2, 320, 180));
    NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                             {{"trackMaterialType", 4}, {"materialItemName", "pip"},
                                              {"materialItemPath", rwtest::makeTestVideo(2, 240, 180, 25, false)}});
    QApplication::processEvents();
    const auto pipRow = canvas->materialViewDic().value(QStringLiteral("1"));
    ASSERT_EQ(pipRow.size(), 1);
    KFTrackMaterialView* pip = pipRow.first();
    pip->materialModel()->media()->setShowRect(SLIDE_RECT{0.6f, 0.6f, 0.95f, 0.95f});
    KFVideoContentView* picture = hub->videoMainView()->contentView();
    VE_COMPOSITION timeline = VEMediaManager::shareVirualVideo().hVirualVideo();
    constexpr int kW = 320, kH = 180;
    constexpr double kAt = 1.0;

    struct Step {
        const char* what;
        KFTrackMaterialView* view;
        bool keepShape;
    };
    // The box keeps the picture's shape until 保持宽高比 is clicked off; the clip
    // remembers that choice, so the free crops come second.
    for (const Step& step : {Step{"main track, kept shape", clip, true},
                             Step{"picture in picture, kept shape", pip, true}, Step{"main track, free", clip, false},
                             Step{"picture in picture, free", pip, false}}) {
        SCOPED_TRACE(step.what);
        const VEMediaPtr m = step.view->materialModel()->media();
        const SLIDE_RECT before = m->showRect();
        const SLIDE_RECT cropBefore = m->originClipRect();
        bottom->trackMainView()->setSeekTime(kAt);
        ASSERT_NO_FATAL_FAILURE(dragCropLeftEdgeOf(step.view, step.keepShape));
        ASSERT_EQ(hub->tailorView()->parentWidget(), hub->sourceMainView());
        ASSERT_TRUE(picture->previewVirualVideo());
        // The clip alone, as the editor shows it (the item preview counts from the
        // clip's start, which is 0 here).
        const rwtest::Picture editing =
            rwtest::compositionPicture(picture->previewVirualVideo()->hVirualVideo(), kAt, kW, kH);
        ASSERT_FALSE(editing.empty());
        wt::click(hub->tailorView()->doneButton());
        QApplication::processEvents();

        const SLIDE_RECT c = m->originClipRect();
        EXPECT_GT(c.left, cropBefore.left) << "the left edge moved in";
        EXPECT_FLOAT_EQ(c.right, cropBefore.right);
        EXPECT_EQ(m->isAspectRatio(), step.keepShape);
        const QSizeF size = m->mediaSize();
        const double shape = double(c.right - c.left) * size.width() / (double(c.bottom - c.top) * size.height());
        if (step.keepShape) {
            // The cropped part has the project's shape, so it fills the frame.
            EXPECT_NEAR(shape, 16.0 / 9.0, 0.02);
        } else {
            // Only the left edge moved: the cropped part is narrower than the frame
            // and is fitted into it anew, with bars at the sides.
            EXPECT_FLOAT_EQ(c.top, cropBefore.top);
            EXPECT_FLOAT_EQ(c.bottom, cropBefore.bottom);
            EXPECT_LT(shape, 16.0 / 9.0 - 0.05);
            EXPECT_FALSE(ve::rectEqual(m->showRect(), before)) << "fitted anew";
            EXPECT_GT(m->showRect().left, 0.01f);
        }

        // Only the cropped clip is compared: the other one is drawn alone.
        KFTrackMaterialView* other = step.view == clip ? pip : clip;
        const SLIDE_RECT otherPlace = other->materialModel()->media()->showRect();
        rdVESetMediaShowRect(other->materialModel()->media()->hMedia(), SLIDE_RECT{0, 0, 0, 0});
        const rwtest::Picture done = rwtest::compositionPicture(timeline, kAt, kW, kH);
        rdVESetMediaShowRect(other->materialModel()->media()->hMedia(), otherPlace);
        const rwtest::BlockDifference afterDone = rwtest::compareBlocks(editing.data(), done.data(), kW, kH);
        EXPECT_GT(afterDone.worst, rwtest::kSameBlockDb) << "after 确定: " << afterDone.text().toStdString();

        KFProjectManager::MaterialDic alone;
        alone.insert(step.view == clip ? QStringLiteral("0") : QStringLiteral("1"), {step.view->materialModel()});
        const auto exported = rwtest::exportPictures(alone, {kAt}, kW, kH);
        ASSERT_EQ(exported.pictures.size(), 1u);
        const rwtest::BlockDifference written =
            rwtest::compareBlocks(editing.data(), exported.pictures[0].data(), kW, kH);
        EXPECT_GT(written.worst, rwtest::kSameBlockDb) << "export: " << written.text().toStdString();
        shot(step.view == clip ? "crop-main.png" : "crop-pip.png");
    }
}

// A zoom segment added, undone and redone from the toolbar, then opened again
// through the clip's edit tool and left with 确定 as it was: the file holds
// the same segment, so no undo step appears, and an undo still takes back the
// segment's adding, not something before it.
TEST_F(RegionsShellTest, RedoneZoomSegmentVisitedAgainAndLeftAsItWasRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneZoomSegment());
    BottomToolView* tools = bottom->toolView();
    KFZoomView* zoom = hub->zoomView();
    auto& undo = KFTrackUndoManager::sharedManager();
    const qsizetype steps = undo.undoArray().size();
    wt::click(tools->undoButton());
    EXPECT_TRUE(media->zoomModelArray().isEmpty());
    wt::click(tools->redoButton());
    ASSERT_EQ(media->zoomModelArray().size(), 1);
    EXPECT_TRUE(media->zoomModelArray()[0]->isNeedDisplay());
    ASSERT_EQ(undo.undoArray().size(), steps);

    // The segment's bar clicked, then the edit tool: the zoom editor on it.
    ASSERT_EQ(clip->zoomViewArray().size(), 1);
    wt::click(window, clip->mapTo(window, clip->zoomViewArray()[0]->frame().center().toPoint()));
    ASSERT_TRUE(tools->editButton()->isEnabled());
    wt::click(tools->editButton());
    ASSERT_TRUE(zoom->zoomModel());
    EXPECT_EQ(zoom->zoomModel(), media->zoomModelArray()[0]);
    wt::click(zoom->doneButton());
    EXPECT_EQ(undo.undoArray().size(), steps);
    ASSERT_EQ(media->zoomModelArray().size(), 1);

    // Undo takes back the adding: nothing is left.
    wt::click(tools->undoButton());
    EXPECT_TRUE(media->zoomModelArray().isEmpty());
}

// A picture-in-picture picture resized by a corner of its box on the preview,
// then the crop tool opened on it and left with 确定 without a change: laying
// the crop box out works the clip's scale out again from the box, a rounding
// the file does not hold, so no undo step appears and the project stays
// unchanged; a drag of the crop box after it is still one step.
TEST_F(RegionsShellTest, CropDoneAfterAPictureInPictureResizeRecordsNothing)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(2, 320, 180));
    // A window of a laptop's screen: the drags below are sized for its preview, and on
    // a smaller one their corners leave the picture.
    window->resize(1280, 800);
    QApplication::processEvents();
    auto& pm = KFProjectManager::sharedManager();
    const auto& undos = KFTrackUndoManager::sharedManager().undoArray();
    KFTrackMainView* track = bottom->trackMainView();
    KFTrackRuler* ruler = track->rulerView();
    wt::click(ruler, QPoint(int(std::lround(0.3 * track->secondWidth())) - int(ruler->offsetX()), 10));
    NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                             {{"trackMaterialType", 5}, {"materialItemName", "pip"},
                                              {"materialItemPath", rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120)}});
    QApplication::processEvents();
    const auto pipRow = canvas->materialViewDic().value(QStringLiteral("1"));
    ASSERT_EQ(pipRow.size(), 1);
    KFTrackMaterialView* pip = pipRow.first();
    const VEMediaPtr pipMedia = pip->materialModel()->media();
    KFVideoContentView* picture = hub->videoMainView()->contentView();
    QWidget* view = picture->trackVideoView();
    BottomToolView* tools = bottom->toolView();
    KFTailorView* crop = hub->tailorView();

    // Corner drags of a few sizes: each leaves a scale worked out from the
    // box in points, which the crop box's layout may round otherwise.
    const QPoint drags[] = {{37, 23}, {-44, -14}, {-13, 29}, {21, -31}, {-7, -5}, {52, 17}};
    int n = 0;
    for (const QPoint by : drags) {
        SCOPED_TRACE(n++);
        // Picked on the picture, then its bottom-right corner dragged.
        const QPoint centre = picture->pointsOf(pipMedia->showRect()).center().toPoint();
        ASSERT_TRUE(view->rect().contains(centre));
        wt::click(view, centre);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        ASSERT_EQ(picture->media(), pipMedia);
        ASSERT_TRUE(picture->cropBoxVisible());
        const SLIDE_RECT placed = pipMedia->showRect();
        const QPoint corner = picture->cropBoxView()->clipRect().bottomRight().toPoint();
        wt::press(view, corner);
        for (int i = 1; i <= 4; ++i)
            wt::moveTo(view, corner + by * i / 4);
        wt::release(view, corner + by);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        ASSERT_FALSE(ve::rectEqual(pipMedia->showRect(), placed)) << "the resize took";

        markProject(false);
        const qsizetype before = undos.size();
        const SLIDE_RECT shown = pipMedia->showRect();
        const float scale = pipMedia->scale();
        wt::click(window, pip->mapTo(window, pip->rect().center()));
        ASSERT_EQ(canvas->currentDragView(), pip);
        ASSERT_TRUE(tools->tailorButton()->isEnabled());
        wt::click(tools->tailorButton());
        ASSERT_EQ(crop->parentWidget(), hub->sourceMainView());
        wt::click(crop->doneButton());
        QApplication::processEvents();
        EXPECT_EQ(crop->parentWidget(), nullptr);
        EXPECT_EQ(undos.size(), before);
        EXPECT_FALSE(projectChanged());
        EXPECT_TRUE(ve::rectEqual(pipMedia->showRect(), shown));
        EXPECT_EQ(pipMedia->scale(), scale);
    }

    // A drag of the crop box's left edge after it is one step.
    markProject(false);
    const qsizetype beforeDrag = undos.size();
    cropLeftEdgeOf(pip);
    EXPECT_EQ(undos.size(), beforeDrag + 1);
    EXPECT_TRUE(projectChanged());
}

// A zoom segment picked on the timeline stays picked when the clip's segment views are
// made anew (as they are when its filmstrip pictures land): the edit tool opens the
// zoom editor on it, and the delete tool removes the segment, not the clip.
TEST_F(RegionsShellTest, APickedZoomSegmentOutlivesItsViewsBeingMadeAgain)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneZoomSegment());
    BottomToolView* tools = bottom->toolView();
    KFZoomView* zoom = hub->zoomView();

    auto pickSegment = [&] {
        wt::click(window, clip->mapTo(window, clip->zoomViewArray()[0]->frame().center().toPoint()));
        ASSERT_EQ(clip->zoomSelectedIndex(), 0);
        clip->updateZoomView();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    ASSERT_NO_FATAL_FAILURE(pickSegment());
    wt::click(tools->editButton());
    EXPECT_EQ(zoom->zoomModel(), media->zoomModelArray()[0]) << "the zoom editor on the picked segment";
    wt::click(zoom->doneButton());

    ASSERT_NO_FATAL_FAILURE(pickSegment());
    wt::click(tools->deleteButton());
    EXPECT_TRUE(media->zoomModelArray().isEmpty()) << "the segment deleted";
    EXPECT_EQ(bottom->trackMainView()->contentView()->allMaterialViews().size(), 1) << "the clip kept";
}

// While the zoom editor is open on a segment, the timeline keeps the segment
// as the editor found it: a drag of its bar and the toolbar's undo change
// nothing, so 确定 on the box as it was records nothing.
TEST_F(RegionsShellTest, ZoomSegmentStaysPutWhileItsEditorIsOpen)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneZoomSegment());
    BottomToolView* tools = bottom->toolView();
    KFZoomView* zoom = hub->zoomView();
    auto& undo = KFTrackUndoManager::sharedManager();
    auto zoomsJson = [&] { return QByteArray::fromStdString(media->toJson().at("zoomModelArray").dump()); };
    ASSERT_EQ(clip->zoomViewArray().size(), 1);
    const qsizetype steps = undo.undoArray().size();
    const QByteArray saved = zoomsJson();

    wt::click(window, clip->mapTo(window, clip->zoomViewArray()[0]->frame().center().toPoint()));
    wt::click(tools->editButton());
    ASSERT_EQ(zoom->zoomModel(), media->zoomModelArray()[0]);
    const QPoint from = clip->mapTo(window, clip->zoomViewArray()[0]->frame().center().toPoint());
    wt::press(window, from);
    for (int i = 1; i <= 4; ++i)
        wt::moveTo(window, from - QPoint(30 * i / 4, 0));
    wt::release(window, from - QPoint(30, 0));
    wt::click(tools->undoButton());
    EXPECT_EQ(zoomsJson(), saved);
    EXPECT_EQ(undo.undoArray().size(), steps);

    wt::click(zoom->doneButton());
    EXPECT_EQ(zoomsJson(), saved);
    EXPECT_EQ(undo.undoArray().size(), steps);
}

// The zoom tool zooms the main-track picture under the playhead; an opening
// title there is not a picture: it gets no segment and no editor, and the
// selection stays. A segment kept with 确定 and visited again by the edit tool
// is left whole by 取消.
TEST_F(RegionsShellTest, TheZoomToolZoomsPicturesButNotATitleUnderThePlayhead)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(2, 320, 180));
    const QString title = rwtest::makeTemplatePackage(QByteArrayLiteral(
        R"({"name": "Bar", "width": 0, "colorRect": [{"color": [20, 220, 20], "showRect": [0.0, 0.72, 0.0, 0.08]}]})"));
    ASSERT_FALSE(title.isEmpty());
    NotificationCenter::defaultCenter().post("sourceItemAdd", nullptr,
                                             {{"trackMaterialType", QVariant::fromValue<qulonglong>(KFMaterialTypeText)},
                                              {"materialItemName", "片头"},
                                              {"materialItemPath", title}});
    QApplication::processEvents();
    ASSERT_EQ(canvas->mainTrackMaterialArray().size(), 2);
    KFTrackMaterialView* titleView = canvas->mainTrackMaterialArray()[1];
    ASSERT_EQ(titleView->materialModel()->materialType(), KFMaterialTypeText);
    BottomToolView* tools = bottom->toolView();
    KFZoomView* zoom = hub->zoomView();
    auto& undo = KFTrackUndoManager::sharedManager();
    const qsizetype steps = undo.undoArray().size();

    wt::click(window, clip->mapTo(window, clip->rect().center()));
    bottom->trackMainView()->setSeekTime(titleView->materialModel()->mediaOriginTime() + 0.5);
    ASSERT_TRUE(tools->zoomButton()->isEnabled());
    wt::click(tools->zoomButton());
    EXPECT_FALSE(zoom->zoomModel());
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeNone);
    EXPECT_TRUE(titleView->materialModel()->media()->zoomModelArray().isEmpty());
    EXPECT_EQ(undo.undoArray().size(), steps);
    EXPECT_EQ(canvas->currentDragView(), clip) << "the selection kept";

    bottom->trackMainView()->setSeekTime(0.5);
    wt::click(tools->zoomButton());
    ASSERT_TRUE(zoom->zoomModel());
    wt::click(zoom->doneButton());
    ASSERT_EQ(media->zoomModelArray().size(), 1);
    ASSERT_EQ(clip->zoomViewArray().size(), 1);
    const qsizetype added = undo.undoArray().size();
    wt::click(window, clip->mapTo(window, clip->zoomViewArray()[0]->frame().center().toPoint()));
    wt::click(tools->editButton());
    ASSERT_EQ(zoom->zoomModel(), media->zoomModelArray().value(0));
    wt::click(zoom->cancelButton());
    EXPECT_EQ(media->zoomModelArray().size(), 1) << "the segment kept";
    EXPECT_EQ(undo.undoArray().size(), added);
}

// A clip holds as many regions of each kind as a project file may carry for it, and
// no more: the zoom tool and the mosaic editor's buttons refuse the one past the
// bound with a message, and the project, at the bound, is still saved.
TEST_F(RegionsShellTest, RegionsPastTheFilesBoundAreRefusedWhereTheyAreAdded)
{
    ASSERT_NO_FATAL_FAILURE(startWithOneClip(4, 320, 180));
    // All but one of the bound, short segments at the clip's end.
    for (qsizetype i = 0; i + 1 < KFPVE::kMaxRegionsPerClip; ++i) {
        auto z = std::make_shared<VEZoomModel>();
        z->setStartTime(3.9);
        z->setDurationTime(0.05);
        z->setIsNeedDisplay(true);
        media->zoomModelArray().append(z);
        media->mosaicModelArray().append(std::make_shared<VEMosaicModel>());
        media->deLogoModelArray().append(std::make_shared<VEDeLogoModel>());
    }
    // The messages shown over the window.
    const auto messages = [this] {
        int n = 0;
        for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("regionBoundMessage")))
            n += box->isVisible();
        return n;
    };
    const auto dismiss = [this] {
        for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("regionBoundMessage")))
            wt::click(box->button(QMessageBox::Ok));
        QApplication::processEvents();
    };
    BottomToolView* tools = bottom->toolView();

    // The zoom tool: the last one the bound allows, then none.
    wt::click(window, clip->mapTo(window, clip->rect().center()));
    bottom->trackMainView()->setSeekTime(1.0);
    wt::click(tools->zoomButton());
    ASSERT_TRUE(hub->zoomView()->zoomModel());
    wt::click(hub->zoomView()->doneButton());
    ASSERT_EQ(media->zoomModelArray().size(), KFPVE::kMaxRegionsPerClip);
    EXPECT_EQ(messages(), 0);
    wt::click(window, clip->mapTo(window, clip->rect().center()));
    bottom->trackMainView()->setSeekTime(1.0);
    wt::click(tools->zoomButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(messages() == 1); }, 5000));
    if (const QByteArray dir = qgetenv("RW_SHOT_DIR"); !dir.isEmpty())
        for (QMessageBox* box : window->findChildren<QMessageBox*>(QStringLiteral("regionBoundMessage")))
            box->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/zoom-region-bound.png"));
    EXPECT_EQ(media->zoomModelArray().size(), KFPVE::kMaxRegionsPerClip);
    EXPECT_FALSE(hub->zoomView()->zoomModel());
    dismiss();

    // The mosaic editor: each kind to the bound, then a message.
    wt::click(window, clip->mapTo(window, clip->rect().center()));
    wt::click(tools->mosaicButton());
    KFMosaicView* mosaic = hub->mosaicView();
    for (KFButton* add : {mosaic->addMosaicButton(), mosaic->addDeLogoButton()}) {
        wt::click(add);
        EXPECT_EQ(messages(), 0);
        wt::click(add);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bool(messages() == 1); }, 5000));
        dismiss();
    }
    EXPECT_EQ(media->mosaicModelArray().size(), KFPVE::kMaxRegionsPerClip);
    EXPECT_EQ(media->deLogoModelArray().size(), KFPVE::kMaxRegionsPerClip);
    wt::click(mosaic->doneButton());

    const QString path = rwtest::makeTempDir(QStringLiteral("bound")) + QStringLiteral("/p.pve");
    auto* host = bottom->trackMainView();
    const KFProjectWriteResult saved = KFProjectSaving::savePVEToFile(path, canvas->dataSourceArray(), host->materialViewDic());
    EXPECT_TRUE(saved.ok) << saved.errorMessage.toStdString();
}
