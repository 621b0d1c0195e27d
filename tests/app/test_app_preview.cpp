// The main window's preview stand-in: a loaded project's items reach the shared
// composition and the engine's view shows them in the project's shape.
#include "AppTestSupport.h"
#include "KFBottomMainView.h"
#include "KFMaterialType.h"
#include "KFVideoContentView.h"
#include "VEMediaManager.h"
#include "KFProjectManager.h"
#include "KFTrackCategoryModel.h"
#include "BaseVideoView.h"
#include "KFVideoMainView.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMedia.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

TEST(AppPreview, LoadedProjectIsShownInTheProjectsShape)
{
    const QString red = rwtest::makeColorPicture(QStringLiteral("red"), 320, 180);
    ASSERT_FALSE(red.isEmpty());
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(0);  // 16:9

    auto item = rwtest::trackItem(1, red, 0, 0, 5);  // a picture on the main track
    item->media()->setShowRect(VEMedia::showMedia(320, 180, 640, 360));
    pm.setCategoryArray({std::make_shared<KFTrackCategoryModel>(0)});
    pm.setMaterialArrayDic({{QStringLiteral("0"), {item}}});

    QWidget window;
    window.resize(800, 600);
    auto* content = new KFVideoContentView(&window);
    content->setGeometry(0, 0, 800, 600);
    KFBottomMainView bottom;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    content->createTrackVirualVideo();
    bottom.refreshBottomView();
    QPointer<QWidget> view(content->trackVideoView());
    ASSERT_TRUE(view);
    // 16:9 centred in 800×600: 800×450 at y 75.
    EXPECT_EQ(QRect(view->mapTo(content, QPoint(0, 0)), view->size()), QRect(0, 75, 800, 450));
    EXPECT_FALSE(pm.isProjectChanged());

    QColor centre;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(view && (centre = view->grab().toImage().pixelColor(400, 225)).red() > 200); }, 3000));
    EXPECT_LT(centre.green(), 60);
    EXPECT_LT(centre.blue(), 60);

    // Reloading replaces the items instead of stacking them.
    bottom.refreshBottomView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(view && view->grab().toImage().pixelColor(400, 225).red() > 200); }, 3000));
}

namespace {

class PreviewPickShellTest : public apptest::MainWindowShellTest {};

} // namespace

// A sticker added on a picture-in-picture row after a picture starts where the
// picture ends, and the playhead goes to its start. What the preview shows
// there is the sticker alone: a click on it picks it, and a drag moves it.
TEST_F(PreviewPickShellTest, AClickAtTheInstantOneClipEndsAndTheNextStartsPicksTheOneShown)
{
    ASSERT_NO_FATAL_FAILURE(openNewProject());
    add(0, rwtest::makeTestVideo(8, 320, 180));
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    QWidget* preview = canvas->trackVideoView();
    // The picture from 0.3973 s, where the playhead was put; the sticker from
    // 5.3973 s, where the add leaves the playhead within a hair, in seconds
    // (the engine seeks to the microsecond the sticker starts at).
    timeline->setSeekTime(0.3973);
    add(5, rwtest::makeColorPicture(QStringLiteral("0x20c040"), 320, 240));
    KFTrackMaterialView* picture = timeline->currentDragView();
    ASSERT_TRUE(picture && picture->materialModel()->materialType() == KFMaterialTypePIPImage);
    add(6, rwtest::makeColorPicture(QStringLiteral("0xd02020"), 200, 200));
    KFTrackMaterialView* sticker = timeline->currentDragView();
    ASSERT_TRUE(sticker && sticker != picture && sticker->materialModel()->materialType() == KFMaterialTypePIPSticker);
    const double seek = VEMediaManager::shareVirualVideo().seekTime();
    ASSERT_DOUBLE_EQ(sticker->materialModel()->mediaOriginTime(), 5.3973);
    ASSERT_NEAR(seek, 5.3973, 5e-7);

    // The centre of the sticker's box lies inside the picture's too; the
    // preview shows the sticker there.
    const QRectF box = canvas->pointsOf(sticker->materialModel()->media()->showRect());
    ASSERT_TRUE(canvas->pointsOf(picture->materialModel()->media()->showRect()).contains(box.center()));
    const QPoint centre = box.center().toPoint();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(preview->grab().toImage().pixelColor(centre).red() > 180); }, 5000));
    EXPECT_LT(preview->grab().toImage().pixelColor(centre).green(), 100);
    wt::click(preview, centre);
    shot("pick-at-the-boundary.png");
    EXPECT_EQ(canvas->materialView(), sticker);
    EXPECT_EQ(timeline->currentDragView(), sticker);

    // A drag there moves the sticker, not the picture.
    const SLIDE_RECT pictureBefore = picture->materialModel()->media()->showRect();
    const SLIDE_RECT stickerBefore = sticker->materialModel()->media()->showRect();
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    wt::press(preview, centre);
    wt::moveTo(preview, centre + QPoint(10, 6));
    wt::moveTo(preview, centre + QPoint(20, 12));
    wt::release(preview, centre + QPoint(20, 12));
    const SLIDE_RECT pictureAfter = picture->materialModel()->media()->showRect();
    const SLIDE_RECT stickerAfter = sticker->materialModel()->media()->showRect();
    EXPECT_EQ(pictureAfter.left, pictureBefore.left);
    EXPECT_EQ(pictureAfter.top, pictureBefore.top);
    EXPECT_NE(stickerAfter.left, stickerBefore.left);
    EXPECT_NE(stickerAfter.top, stickerBefore.top);
}
