// A clip saved reversed and opened again: switching reverse playback off, on
// and off on its video page shows the source, the reversed copy and the source
// again, in the preview and in the export alike.
#include "../editing/EditPanelFixture.h"
#include "KFExportCompositionBuilder.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFTrackCategoryModel.h"
#include "KFTransferController.h"
#include "SetUpMainVideoView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace edittest;

namespace {

constexpr int kW = 160, kH = 120;
using Picture = std::vector<uint8_t>;

Picture render(VE_COMPOSITION c, double seconds)
{
    Picture p(size_t(kW) * kH * 4);
    EXPECT_EQ(t::renderFrame(c, int64_t(seconds * 1000000.0), kW, kH, p.data()), 1);
    return p;
}

// Peak signal-to-noise ratio of two pictures, in dB (99 when they are the same).
double psnr(const Picture& a, const Picture& b)
{
    double squared = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3)
            continue; // alpha
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    const double mse = squared / (double(a.size()) * 3 / 4);
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}

// The source's own frame at `seconds`, in a composition of that file alone.
Picture sourceFrame(const QString& path, double length, double seconds)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, kW, kH);
    VE_SCENE s = rdVECreateScene(0, int64_t(length * 1000000));
    VE_MEDIA m = rdVESceneAddMedia(s, path.toUtf8().constData());
    EXPECT_NE(m, nullptr);
    rdVESetMediaShowRect(m, SLIDE_RECT{0, 0, 1, 1});
    rdVEAddScene(c, s);
    rdVESetMediaTimeLine(m, 0, int64_t(length * 1000000));
    rdVESetMediaCutTime(m, 0, int64_t(length * 1000000));
    Picture p = render(c, seconds);
    rdVEVirtualVideoDestory(c);
    return p;
}

// What an export of the item shows at `seconds`.
Picture exportFrame(const KFTrackMaterialModelPtr& item, double seconds)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, kW, kH);
    KFExportCompositionBuilder(c, true, QSize(kW, kH)).addMaterialToVirualVideo(item);
    Picture p = render(c, seconds);
    rdVEVirtualVideoDestory(c);
    return p;
}

class ReverseReopened : public EditPanel {
protected:
    SetUpMainVideoView* page() const
    {
        return static_cast<SetUpMainVideoView*>(panel->page(KFEditTabItemTypeVideo));
    }
    void TearDown() override
    {
        SetUpMainVideoView::setConversionRunnerForTesting(nullptr);
        KFProjectOpening::discardOpen();
        EditPanel::TearDown();
    }
};

} // namespace

TEST_F(ReverseReopened, OffOnOffShowsSourceReversedSourceInPreviewAndExport)
{
    auto& comp = VEMediaManager::shareVirualVideo();
    // The editor's shared preview, made here when no test before this one left it.
    if (!comp.hVirualVideo())
        comp.setHVirualVideo(rdVEVirtualVideoCreate());
    ASSERT_TRUE(comp.hVirualVideo());
    comp.setVideoFrameSize(QSizeF(kW, kH));
    rdVESetFrameSize(comp.hVirualVideo(), kW, kH);
    const double length = 4, at = 0.6;
    const QString source = rwtest::makeTestVideo(length, kW, kH, 25, false);
    ASSERT_FALSE(source.isEmpty());
    // The reversed copy shows at `at` the source's last frame before length − at.
    const Picture forward = sourceFrame(source, length, at);
    const Picture backward = sourceFrame(source, length, length - at - 0.04);
    ASSERT_LT(psnr(forward, backward), 20.0) << "the two directions must look different";

    // Saved reversed; opening makes the reversed copy again, as it is not there.
    const QString copy = KFFileManager::sharedManager().reversedCopyPath(source);
    QFile::remove(copy);
    auto saved = rwtest::trackItem(KFMaterialTypeVideo, source, 0, 0, length);
    saved->media()->setIsReverse(true);
    saved->media()->setReversePath(copy);
    saved->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    const QString project = QDir(rwtest::makeTempDir(QStringLiteral("reopened"))).filePath(QStringLiteral("r.pve"));
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(0)},
                                               {{QStringLiteral("0"), {saved}}})
                    .ok);
    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult back = KFProjectOpening::initProjectData();
    KFProjectOpening::discardOpen();
    ASSERT_EQ(back.items.value(QStringLiteral("0")).size(), 1);
    const KFTrackMaterialModelPtr item = back.items.value(QStringLiteral("0")).first();
    ASSERT_TRUE(item->media()->isReverse());
    ASSERT_TRUE(QFileInfo::exists(item->media()->reversePath()));
    EXPECT_NEAR(item->mediaRightTime() - item->mediaLeftTime(), length, 0.05);

    auto builder = std::make_unique<VECompositionBuilder>();
    ASSERT_TRUE(builder->addMaterialToVirualVideo(item));
    builders.push_back(std::move(builder));
    open(item, KFMaterialTypeVideo);
    // A copy already made is used again; a conversion, were one asked for, runs to its end.
    int conversions = 0;
    SetUpMainVideoView::setConversionRunnerForTesting([&conversions](KFTransferController* c) {
        ++conversions;
        c->startTransfer();
        EXPECT_TRUE(QTest::qWaitFor([c] { return c->isFinished(); }, 300000));
    });

    for (const bool reversed : {true, false, true, false}) {
        SCOPED_TRACE(reversed ? "reversed" : "forwards");
        if (reversed != item->media()->isReverse())
            wt::click(page()->reverseBtn());
        ASSERT_EQ(item->media()->isReverse(), reversed);
        EXPECT_EQ(item->media()->filePath().toStdString(), source.toStdString()) << "the clip's source stays its source";
        const Picture& want = reversed ? backward : forward;
        const Picture& other = reversed ? forward : backward;
        const Picture preview = render(comp.hVirualVideo(), at);
        const Picture exported = exportFrame(item, at);
        std::printf("%s: preview %.1f dB, export %.1f dB, preview against export %.1f dB\n",
                    reversed ? "reversed" : "forwards", psnr(preview, want), psnr(exported, want),
                    psnr(preview, exported));
        for (const Picture* shown : {&preview, &exported}) {
            EXPECT_GT(psnr(*shown, want), 25.0) << (shown == &preview ? "preview" : "export");
            EXPECT_GT(psnr(*shown, want), psnr(*shown, other) + 5.0) << (shown == &preview ? "preview" : "export");
        }
    }
    EXPECT_EQ(conversions, 0);
}
