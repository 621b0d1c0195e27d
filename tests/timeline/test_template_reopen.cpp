// A text template through saves and opens of its project: the layers come
// back from the project file exactly where they were saved, however often, with
// what a newer version kept on them, and the opening says nothing about the
// template's description file.
#include "KFBottomMainView.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFTrackCategoryModel.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VEVirualVideo.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

KFTrackMaterialModelPtr templateOfProject()
{
    for (const auto& list : KFProjectManager::sharedManager().materialArrayDic())
        for (const auto& i : list)
            if (i && i->materialType() == KFMaterialTypeTextTemplate)
                return i;
    return nullptr;
}

QList<SLIDE_RECT> placesOf(const KFTrackMaterialModelPtr& item)
{
    QList<SLIDE_RECT> out;
    for (const auto& l : item->subtitleArray())
        out << (l ? l->rtShow : SLIDE_RECT{});
    return out;
}

} // namespace

TEST(TemplateReopen, UntouchedLayersKeepTheirPlacesThroughSavesAndOpens)
{
    KFTextCaptionBuilder::install();
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(0); // 16:9
    // A composition of this test's own; it stops drawing before the test ends,
    // so no engine thread outlives the items it draws.
    struct Composition {
        Composition() { reset(rdVEVirtualVideoCreate()); }
        ~Composition()
        {
            reset(nullptr);
            KFProjectManager::sharedManager().setMaterialArrayDic({});
            VETextBuilder::setShared(nullptr);
        }
        static void reset(VE_COMPOSITION next)
        {
            VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
            if (VE_COMPOSITION h = shared.hVirualVideo()) {
                rdVEPreviewStop(h);
                rdVEClearCaptions(h);
                rdVEClearScenes(h);
                shared.virtualVideoDestory();
            }
            shared.setHVirualVideo(next);
            if (next) {
                shared.setVideoFrameSize(QSizeF(640, 360));
                rdVESetFrameSize(next, 640, 360);
            }
        }
    } composition;

    // Two text layers: the sample's own and one more of another size.
    QByteArray description = rwtest::templateDescription();
    description.replace(R"("multiLine": 1, "motionTime": 0}])",
                        R"("multiLine": 1, "motionTime": 0},
            {"textContent": "Second line of text", "fontName": "DejaVu Sans", "fontColor": [255, 255, 0],
             "alignment": "left", "showRect": [0.05, 0.1, 0.0, 0.0], "multiLine": 1, "motionTime": 0}])");
    const QString config = rwtest::makeTemplatePackage(description);
    ASSERT_FALSE(config.isEmpty());
    pm.setCategoryArray({std::make_shared<KFTrackCategoryModel>(0), std::make_shared<KFTrackCategoryModel>(2)});
    pm.setMaterialArrayDic({{QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)}}});
    KFBottomMainView bottom;
    bottom.refreshBottomView();
    ASSERT_TRUE(templateOfProject());
    ASSERT_EQ(templateOfProject()->subtitleArray().size(), 6);
    const QList<SLIDE_RECT> placed = placesOf(templateOfProject());

    const QString project = rwtest::makeTempDir(QStringLiteral("reopen")) + QStringLiteral("/text.pve");
    for (int cycle = 1; cycle <= 5; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, pm.categoryArray(), pm.materialArrayDic()).ok);
        // What a newer version keeps on each layer and its place goes back with
        // them, as it was written, save after save.
        const QByteArray layerNext = R"("LayerNext":12345678901234567890123)", placeNext = R"("PlaceNext":1.10)";
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray saved = file.readAll();
        if (cycle == 1) {
            saved.replace(R"("rcTextPos":{)", layerNext + R"(,"rcTextPos":{)" + placeNext + ",");
            file.resize(0);
            file.write(saved);
        } else {
            EXPECT_EQ(saved.count(layerNext), 6) << saved.toStdString();
            EXPECT_EQ(saved.count(placeNext), 6);
        }
        file.close();
        ASSERT_TRUE(KFProjectOpening::openFile(project));
        const KFProjectOpening::LoadResult loaded = KFProjectOpening::initProjectData();
        // The template's "config.json" is its package's description, not a media file:
        // the opening names nothing as unreadable and the item is not offline.
        EXPECT_TRUE(loaded.notes.unreadable.isEmpty()) << loaded.notes.unreadable.join(", ").toStdString();
        EXPECT_EQ(KFProjectOpening::notesMessage(loaded.notes).toStdString(), "");
        ASSERT_TRUE(KFProjectOpening::finishLoad(loaded));
        bottom.refreshBottomView();
        const KFTrackMaterialModelPtr reopened = templateOfProject();
        ASSERT_TRUE(reopened);
        EXPECT_FALSE(reopened->isOffline());
        const QList<SLIDE_RECT> places = placesOf(reopened);
        ASSERT_EQ(places.size(), placed.size());
        for (qsizetype i = 0; i < places.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(places[i].left, placed[i].left);
            EXPECT_EQ(places[i].top, placed[i].top);
            EXPECT_EQ(places[i].right, placed[i].right);
            EXPECT_EQ(places[i].bottom, placed[i].bottom);
        }
    }
}
