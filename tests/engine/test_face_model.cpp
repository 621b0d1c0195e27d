// Thin face and big eyes are drawn from a clip's record alone: a project opened again
// shows them in its preview although no beauty page was ever built (the page used to be
// what loaded the engine's face model).
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFTrackCategoryModel.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VECompositionBuilder.h"
#include "VEFaceModel.h"
#include "VEMedia.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstring>
#include <vector>

namespace {

constexpr int kSize = 512;

// The frame at 1 s of a preview composition built from `item` alone.
std::vector<uint8_t> previewFrame(const KFTrackMaterialModelPtr& item)
{
    VEVirualVideo comp;
    comp.setVideoFrameSize(QSizeF(kSize, kSize));
    rdVESetFrameSize(comp.hVirualVideo(), kSize, kSize);
    VECompositionBuilder(comp).addMaterialToVirualVideo(item);
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    EXPECT_EQ(rdve::testing::renderFrame(comp.hVirualVideo(), 1000000, kSize, kSize, px.data()), 1);
    comp.virtualVideoDestory();
    return px;
}

// The item saved in a project and read back from it.
KFTrackMaterialModelPtr reopened(const KFTrackMaterialModelPtr& item)
{
    const QString project = QDir(rwtest::makeTempDir(QStringLiteral("face"))).filePath(QStringLiteral("p.pve"));
    if (!KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(0)}, {{QStringLiteral("0"), {item}}}).ok ||
        !KFProjectOpening::openFile(project).ok)
        return nullptr;
    const KFProjectOpening::LoadResult back = KFProjectOpening::initProjectData();
    KFProjectOpening::discardOpen();
    const auto items = back.items.value(QStringLiteral("0"));
    return items.size() == 1 ? items.first() : nullptr;
}

} // namespace

TEST(FaceModel, AReopenedProjectsPreviewDrawsThinFaceAndBigEyes)
{
    const QString photo = rwtest::facePhoto();
    if (photo.isEmpty() || ve::faceModelPath().isEmpty())
        GTEST_SKIP() << "the portrait or the landmark model is not installed (scripts/install-deps)";
    auto item = rwtest::trackItem(KFMaterialTypeImage, photo, 0, 0, 3);
    item->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    const std::vector<uint8_t> plain = previewFrame(item);
    item->media()->setBeautyThinFaceIntensity(100);
    item->media()->setBeautyBigEyeIntensity(100);
    const KFTrackMaterialModelPtr back = reopened(item);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->media()->beautyThinFaceIntensity(), 100);

    // As in a process that never built the beauty page: no model loaded.
    rdVEDlibFaceUnInit();
    const std::vector<uint8_t> shown = previewFrame(back);
    int changed = 0;
    for (size_t i = 0; i < plain.size(); i += 4)
        changed += std::memcmp(&plain[i], &shown[i], 3) != 0;
    EXPECT_GT(changed, 2000) << "the face is drawn thinner, its eyes larger";
}
