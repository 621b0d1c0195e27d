// What the export builds from: the text a save of the timeline would write, read back
// as the project reader reads a file, and the items it cannot take named as the
// timeline's own.
#include "KFExportRender.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMedia.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

KFExportModel smallPicture()
{
    KFExportModel m = KFExportRender::dialogDefaults(KFExportFormatMp4);
    m.setS(QStringLiteral("320x180"));
    return m;
}

} // namespace

// Clips whose files are gone: on the main track in the timeline's order, which is not
// the order of their starts (a save writes that track by start), and one over them.
// Each item the export cannot take is the timeline's item of that file, not the copy
// read back from the save (whose name the user never saw).
TEST(ExportRecords, ItemsLeftOutAreTheTimelinesOwn)
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString gone = rwtest::makeTempDir(QStringLiteral("records")) + QStringLiteral("/gone");
    auto later = rwtest::trackItem(KFMaterialTypeVideo, gone + QStringLiteral("/later.mp4"), 2, 0, 2);
    auto first = rwtest::trackItem(KFMaterialTypeVideo, gone + QStringLiteral("/first.mp4"), 0, 0, 2);
    auto over = rwtest::trackItem(KFMaterialTypePIPVideo, gone + QStringLiteral("/over.mp4"), 0, 0, 2);
    for (const auto& item : {later, first, over}) {
        item->setWidth(320);
        item->setHeight(180);
        item->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    }
    later->setName(QStringLiteral("the later clip"));
    const KFProjectManager::MaterialDic live{{QStringLiteral("0"), {later, first}}, {QStringLiteral("1"), {over}}};

    const KFExportRender::Project read = KFExportRender::readText(KFExportRender::saveText(live));
    ASSERT_TRUE(read.ok()) << read.failure.toStdString();
    KFExportRender::Composition built = KFExportRender::build(read.items, smallPicture(), true);
    ASSERT_TRUE(built.handle) << built.failure.toStdString();
    rdVEVirtualVideoDestory(built.handle);
    ASSERT_EQ(built.unavailable.size(), 3);
    KFExportRender::nameAsLive(&built.unavailable, read, live);
    QSet<const KFTrackMaterialModel*> named;
    for (const auto& u : std::as_const(built.unavailable)) {
        ASSERT_TRUE(u.item);
        EXPECT_EQ(u.item->filePath(), u.path);
        named.insert(u.item.get());
    }
    EXPECT_EQ(named, (QSet<const KFTrackMaterialModel*>{later.get(), first.get(), over.get()}));
}

// An open the user cancelled leaves its cancel set until the next open; the export of
// the project still open reads every item (it read none, and wrote an empty file).
TEST(ExportRecords, ACancelledOpenDoesNotEmptyTheExport)
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(KFAspectRationType16x9);
    auto clip = rwtest::trackItem(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("red"), 64, 36), 0, 0, 2);
    const KFProjectManager::MaterialDic live{{QStringLiteral("0"), {clip}}};
    pm.setIsCancelOpen(true);
    const KFExportRender::Project read = KFExportRender::readText(KFExportRender::saveText(live));
    EXPECT_TRUE(pm.isCancelOpen()) << "the open's flag is left as it was";
    pm.setIsCancelOpen(false);
    ASSERT_TRUE(read.ok()) << read.failure.toStdString();
    ASSERT_EQ(read.items.value(QStringLiteral("0")).size(), 1);
    EXPECT_EQ(read.items.value(QStringLiteral("0")).first()->filePath(), clip->filePath());
}

// Text that is no project is refused with the reader's reason, not exported as nothing.
TEST(ExportRecords, TextThatIsNoProjectIsRefused)
{
    const KFExportRender::Project read = KFExportRender::readText(QByteArray("{\"TimeLine\": 3"));
    EXPECT_FALSE(read.ok());
    EXPECT_FALSE(read.failure.isEmpty());
    EXPECT_TRUE(read.items.isEmpty());
}
