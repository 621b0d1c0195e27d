// The preview draws a frame one way whatever the history: a project made new in a window
// still being laid out and the same project saved and opened again show the same picture.
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFTrackCategoryModel.h"
#include "PlaybackProbe.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VECompositionBuilder.h"
#include "VEMediaHelper.h"
#include "VEVirualVideo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <cmath>

namespace {

const QSizeF kView(800, 450);
constexpr int64_t kAt = 2050000;

// PSNR (dB) of the colour of two pictures of one size; 99 when they are the same.
double psnr(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 0;
    double se = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar *p = x.constScanLine(r), *q = y.constScanLine(r);
        for (int i = 0; i < x.width() * 4; ++i)
            if (i % 4 != 3)
                se += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = se / (double(x.width()) * x.height() * 3);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// The preview view of a composition made at `madeAt`, laid out at `shownAt` afterwards
// as the window does, showing `item` after a seek to kAt (the ruler's click).
QImage previewOf(const KFTrackMaterialModelPtr& item, const QSizeF& madeAt, const QSizeF& shownAt = kView)
{
    VEVirualVideo comp;
    comp.setVideoFrameSize(madeAt);
    QWidget* view = comp.createPreviewWithDisplayRatio(16.0 / 9.0, madeAt);
    if (!view)
        return {};
    comp.setVideoFrameSize(shownAt);
    view->resize(shownAt.toSize());
    item->fitMissingPlacement(16.0 / 9.0);  // a new item, placed as the timeline places it
    VECompositionBuilder(comp).addMaterialToVirualVideo(item);
    rdVEPreviewPause(comp.hVirualVideo());
    rdVEPreviewSeek(comp.hVirualVideo(), kAt);
    const bool shown = QTest::qWaitFor([&] { return rdve::probe::shownFrameTime(comp.hVirualVideo()) == kAt; }, 30000);
    EXPECT_TRUE(shown);
    const rdve::probe::PlaybackStats stats = rdve::probe::playbackStats(comp.hVirualVideo());
    EXPECT_EQ(stats.renderWidth, int(std::lround(shownAt.width())) * int(view->devicePixelRatioF()));
    const QImage shot = view->grab().toImage();
    comp.virtualVideoDestory();
    return shot;
}

} // namespace

TEST(PreviewFrame, ANewProjectAndTheSameProjectReopenedShowOnePicture)
{
    // An MPEG-2 clip with B-frames and a 16:9 shape on 720 x 576 pixels.
    const QString video = rwtest::sandboxDir() + QStringLiteral("/city.mpg");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=3", "-c:v",
                                   "mpeg2video", "-bf", "2", "-g", "12", "-aspect", "16:9", "-b:v", "4M"},
                                  video));
    auto item = VEMediaHelper::getLocalMediaInfo(video);
    ASSERT_TRUE(item);
    item->setMaterialType(KFMaterialTypeVideo);

    // New: the window makes its preview while it is still being laid out.
    const QImage fresh = previewOf(item, QSizeF(480, 270));
    if (fresh.isNull())
        GTEST_SKIP() << "the engine's preview is not available in this build";

    const QString project = QDir(rwtest::makeTempDir(QStringLiteral("reopen"))).filePath(QStringLiteral("p.pve"));
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(0)},
                                               {{QStringLiteral("0"), {item}}})
                    .ok);
    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult back = KFProjectOpening::initProjectData();
    KFProjectOpening::discardOpen();
    ASSERT_EQ(back.items.value(QStringLiteral("0")).size(), 1);
    // Reopened: the window has its layout when the preview is made.
    const QImage reopened = previewOf(back.items.value(QStringLiteral("0")).first(), kView);
    ASSERT_EQ(fresh.size(), reopened.size());
    EXPECT_GE(psnr(fresh, reopened), 50.0);
}

// A window lays its preview out at fractions of a point (686 x 385.875 at one
// size of the main window). The picture fills the view to both sides: a frame
// size cut down to whole pixels drew it a pixel narrower than the view, with a
// black line at either side that no export of the project shows.
TEST(PreviewFrame, APreviewLaidOutAtAFractionalSizeShowsThePictureToItsEdges)
{
    auto item = VEMediaHelper::getLocalMediaInfo(rwtest::makeColorPicture(QStringLiteral("0xe0c040"), 320, 180));
    ASSERT_TRUE(item);
    item->setMaterialType(KFMaterialTypeImage);
    item->setMediaOriginTime(0);
    const QSizeF laidOut(686, 385.875);
    const QImage shown = previewOf(item, laidOut, laidOut).convertToFormat(QImage::Format_RGB32);
    if (shown.isNull())
        GTEST_SKIP() << "the engine's preview is not available in this build";
    for (const int x : {0, shown.width() - 1}) {
        const QColor edge = shown.pixelColor(x, shown.height() / 2);
        EXPECT_GT(edge.red(), 150) << "column " << x << " is " << qPrintable(edge.name());
        EXPECT_GT(edge.green(), 150) << "column " << x << " is " << qPrintable(edge.name());
    }
}
