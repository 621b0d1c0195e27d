// A text-template item in the main window: its layers show in the preview in
// their rectangles, their pictures lie in the caption folder, and a saved and
// reopened project brings the captions back with their saved text and places.
#include "KFBottomMainView.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackCategoryModel.h"
#include "BaseVideoView.h"
#include "KFVideoMainView.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TrackItems.h"
#include "VEMediaManager.h"

#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Compares channel by channel and ignores alpha, so a rendered pixel may drift a little from the
// nominal colour. With the default tolerance, a blue of 243 still counts as 255 and 242 does not.
bool near(const QColor& c, int r, int g, int b, int tolerance = 12)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance
        && std::abs(c.blue() - b) <= tolerance;
}

} // namespace

// Checks the result twice over, in the caption models and in grabbed preview pixels, first for the
// fresh item and then for the one loaded from disk. The project manager and the composition are
// shared objects, so the test fills or clears them before it relies on them.
TEST(AppTextTemplate, LayersShowInThePreviewAndComeBackFromTheProjectFile)
{
    KFTextCaptionBuilder::install();
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(config.isEmpty());
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(0); // 16:9

    auto item = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4);
    pm.setCategoryArray({std::make_shared<KFTrackCategoryModel>(0), std::make_shared<KFTrackCategoryModel>(2)});
    pm.setMaterialArrayDic({{QStringLiteral("1"), {item}}});

    QWidget window;
    window.resize(800, 600);
    auto* content = new KFVideoContentView(&window);
    content->setGeometry(0, 0, 800, 600);
    KFBottomMainView bottom;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    content->createTrackVirualVideo();
    // Only this test's items in the shared composition.
    if (VE_COMPOSITION c = VEMediaManager::shareVirualVideo().hVirualVideo()) {
        rdVEClearScenes(c);
        rdVEClearCaptions(c);
    }
    bottom.refreshBottomView();
    // The guarded pointer turns null if the view is destroyed, and both waits below test it before
    // they grab.
    QPointer<QWidget> view(content->trackVideoView());
    ASSERT_TRUE(view);
    // A 16:9 picture 800 wide is 450 high, which leaves (600 - 450) / 2 = 75 above it. The pixel
    // helper relies on this size.
    ASSERT_EQ(QRect(view->mapTo(content, QPoint(0, 0)), view->size()), QRect(0, 75, 800, 450));

    // Image top right, colour block bottom left of the template box.
    auto pixel = [&](double fx, double fy) { return view->grab().toImage().pixelColor(int(fx * 800), int(fy * 450)); };
    // Polls because the frame may not be drawn yet. The fractions land on pixel (520, 157), inside
    // the image; once it is blue, the next two checks read without waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(view && near(pixel(0.65, 0.35), 0, 0, 255)); }, 5000));
    EXPECT_TRUE(near(pixel(0.35, 0.65), 0, 255, 0));
    EXPECT_TRUE(near(pixel(0.1, 0.1), 0, 0, 0));

    ASSERT_EQ(item->subtitleArray().size(), 5);
    const QString captions = QFileInfo(KFFileManager::sharedManager().subtitlesImagePath()).absoluteFilePath();
    for (int i : {3, 4})
        EXPECT_EQ(QFileInfo(item->subtitleArray()[i]->filePath).absolutePath(), captions);

    // The user moves the colour block and retypes the title; the project is saved.
    auto colour = item->subtitleArray()[3];
    // The rectangle is in fractions of the picture. Only the model changes here, and no refresh
    // follows until the project is reopened.
    colour->rtShow = SLIDE_RECT{0.05f, 0.05f, 0.25f, 0.25f};
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[4]);
    ASSERT_TRUE(title);
    title->textContent = QStringLiteral("Saved title");
    // Copied before the reload, as the title's place must survive even though only its text was
    // edited.
    const SLIDE_RECT titlePlace = title->rtShow;
    const QString project = rwtest::makeTempDir(QStringLiteral("proj")) + QStringLiteral("/text.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, pm.categoryArray(), pm.materialArrayDic()).ok);

    // Reopened, the captions come back as saved.
    ASSERT_TRUE(KFProjectOpening::openFile(project));
    ASSERT_TRUE(KFProjectOpening::finishLoad(KFProjectOpening::initProjectData()));
    bottom.refreshBottomView();
    // Searches every row, so the check does not depend on the key the item is filed under after
    // loading.
    KFTrackMaterialModelPtr reopened;
    for (const auto& list : pm.materialArrayDic())
        for (const auto& i : list)
            if (i && i->materialType() == KFMaterialTypeTextTemplate)
                reopened = i;
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->subtitleArray().size(), 5);
    // The cast also proves that the entry returns as a text caption, still at index 4.
    auto back = std::dynamic_pointer_cast<KFSubtitleTextModel>(reopened->subtitleArray()[4]);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textContent, QStringLiteral("Saved title"));
    // The tolerance allows for float rounding on the way through the file.
    EXPECT_NEAR(back->rtShow.left, titlePlace.left, 1e-4);
    EXPECT_NEAR(back->rtShow.top, titlePlace.top, 1e-4);
    EXPECT_NEAR(reopened->subtitleArray()[3]->rtShow.left, 0.05f, 1e-4);
    EXPECT_NEAR(reopened->subtitleArray()[3]->rtShow.bottom, 0.25f, 1e-4);
    // The moved block covers x 40 to 200 and y 22 to 112, so its middle, pixel (120, 67), must
    // turn green.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(view && near(pixel(0.15, 0.15), 0, 255, 0)); }, 5000));
    EXPECT_FALSE(near(pixel(0.35, 0.65), 0, 255, 0)) << "the block left its template place";
    // Clears the shared text builder so that it does not carry over into later tests in the same
    // process.
    VETextBuilder::setShared(nullptr);
}
