// The main window's preview stand-in: a loaded project's items reach the shared
// composition and the engine's view shows them in the project's shape.
#include "KFBottomMainView.h"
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
    QTRY_VERIFY_WITH_TIMEOUT(view && (centre = view->grab().toImage().pixelColor(400, 225)).red() > 200, 3000);
    EXPECT_LT(centre.green(), 60);
    EXPECT_LT(centre.blue(), 60);

    // Reloading replaces the items instead of stacking them.
    bottom.refreshBottomView();
    QTRY_VERIFY_WITH_TIMEOUT(view && view->grab().toImage().pixelColor(400, 225).red() > 200, 3000);
}
