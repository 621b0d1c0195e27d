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
#include <nlohmann/json.hpp>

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

// A composition of this test's own; it stops drawing before the test ends,
// so no engine thread outlives the items it draws.
struct TestComposition {
    TestComposition() { reset(rdVEVirtualVideoCreate()); }
    ~TestComposition()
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
};

} // namespace

TEST(TemplateReopen, UntouchedLayersKeepTheirPlacesThroughSavesAndOpens)
{
    KFTextCaptionBuilder::install();
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(0); // 16:9
    TestComposition composition;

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

TEST(TemplateReopen, SavedLayersAreKeptWhateverTheTemplateHoldsNow)
{
    // A project saved with one layer more than its template holds now (a
    // template that lost a layer in a later library), or one less: every saved
    // layer keeps its text through an open and a save, a layer the template
    // gained shows its default, and the opening says that the two differ.
    KFTextCaptionBuilder::install();
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(0);
    TestComposition composition;
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(config.isEmpty());
    pm.setCategoryArray({std::make_shared<KFTrackCategoryModel>(0), std::make_shared<KFTrackCategoryModel>(2)});
    pm.setMaterialArrayDic({{QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)}}});
    KFBottomMainView bottom;
    bottom.refreshBottomView();
    ASSERT_EQ(templateOfProject()->subtitleArray().size(), 5);
    const QString project = rwtest::makeTempDir(QStringLiteral("layers")) + QStringLiteral("/text.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, pm.categoryArray(), pm.materialArrayDic()).ok);

    const QString mine = QStringLiteral("用户自己的字幕"), extra = QStringLiteral("A sixth layer of the user's");
    const struct {
        const char* name;
        int layers; // saved in the file
    } cases[] = {{"one layer less", 4}, {"one layer more", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(project);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(file.readAll().toStdString());
        file.close();
        nlohmann::ordered_json* layers = nullptr;
        for (auto& line : doc["TimeLine"])
            for (auto& item : line["MaterialList"])
                if (item.contains("TextParam"))
                    layers = &item["TextParam"];
        ASSERT_TRUE(layers);
        ASSERT_EQ(layers->size(), 5u) << "as the template holds now";
        nlohmann::ordered_json text = layers->back();
        text["Text"] = mine.toStdString();
        if (c.layers == 6) {
            layers->back() = text;
            text["Text"] = extra.toStdString();
            layers->push_back(text);
        } else {
            // The saved layers lose the template's picture layer: the text stays the user's.
            layers->erase(layers->begin() + 2);
            layers->back() = text;
        }
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray::fromStdString(doc.dump()));
        file.close();

        ASSERT_TRUE(KFProjectOpening::openFile(project));
        const KFProjectOpening::LoadResult loaded = KFProjectOpening::initProjectData();
        ASSERT_EQ(loaded.notes.layers.size(), 1);
        EXPECT_TRUE(KFProjectOpening::notesMessage(loaded.notes).contains(QStringLiteral("number of layers")));
        ASSERT_TRUE(KFProjectOpening::finishLoad(loaded));
        bottom.refreshBottomView();
        const KFTrackMaterialModelPtr reopened = templateOfProject();
        ASSERT_TRUE(reopened);
        QStringList texts;
        for (const auto& l : reopened->subtitleArray())
            if (auto t = std::dynamic_pointer_cast<KFSubtitleTextModel>(l))
                texts << t->textContent;
        if (c.layers == 6) {
            ASSERT_EQ(reopened->subtitleArray().size(), 6);
            EXPECT_EQ(texts, (QStringList{mine, extra}));
            EXPECT_FALSE(reopened->subtitleArray().back()->filePath.isEmpty()) << "the kept layer is drawn";
        } else {
            ASSERT_EQ(reopened->subtitleArray().size(), 5);
            EXPECT_EQ(texts, QStringList{mine});
        }
        // Saved again, the user's texts are in the file.
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, pm.categoryArray(), pm.materialArrayDic()).ok);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString again = QString::fromStdString(nlohmann::json::parse(file.readAll().toStdString()).dump());
        file.close();
        EXPECT_TRUE(again.contains(mine));
        EXPECT_EQ(again.contains(extra), c.layers == 6);
    }
}
