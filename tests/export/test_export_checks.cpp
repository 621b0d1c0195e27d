// What the export dialog settles before a run starts: the name as typed (the format's
// extension typed with it is not written twice; an empty or blank name is refused), an
// empty timeline, a folder of the target's name, sound asked of a timeline without any,
// and a timeline file reached by another spelling (a linked folder, a hard link).
#include "../controls/FieldTyping.h"
#include "ExportRuns.h"
#include "KFButton.h"
#include "KFExportTabView.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace exporttest;

namespace {

// The dialog's run window once its encode has ended.
bool runEnded(KFExportViewController* vc)
{
    return QTest::qWaitFor(
        [&] { return vc->runWindow() && !vc->runWindow()->content()->showTimer()->isActive(); }, 120000);
}

} // namespace

TEST(ExportChecks, TheNameIsWrittenAsTypedWithTheFormatsExtensionOnce)
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("exports"));
    ExportDialogFixture d(timeline(320, 180, 1, 1, 0), folder);
    QStringList started;
    QObject::connect(d.vc, &KFExportViewController::runStarted,
                     [&](KFExportSuccessWindowController* w) { started << w->content()->filePath; });
    const struct {
        const char* typed;
        const char* written; // "" refused
    } cases[] = {
        {"MyVideo_6.mp4", "MyVideo_6.mp4"},
        {"Holiday.MP4", "Holiday.mp4"},
        {"notes.mov", "notes.mov.mp4"}, // another format's extension is part of the name
        {"", ""},
        {" ", ""},
        {"   ", ""},
        {".mp4", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        d.refused.clear();
        started.clear();
        ASSERT_TRUE(wt::showActive(d.window));
        typeInto(d.vc->contentView()->nameField, d.vc->contentView()->durationLabel, QString::fromUtf8(c.typed));
        wt::click(d.vc->exportButton());
        if (!*c.written) {
            EXPECT_EQ(d.refused.size(), 1) << "a name is asked for";
            EXPECT_TRUE(started.isEmpty());
            continue;
        }
        EXPECT_TRUE(d.refused.isEmpty()) << d.refused.join(' ').toStdString();
        ASSERT_EQ(started, QStringList{folder + QLatin1Char('/') + QString::fromUtf8(c.written)});
        ASSERT_TRUE(runEnded(d.vc));
        d.vc->runWindow()->close();
        EXPECT_TRUE(folderEntries(folder).contains(QString::fromUtf8(c.written))) << folderEntries(folder).join(' ').toStdString();
    }
    EXPECT_FALSE(folderEntries(folder).contains(QStringLiteral("MyVideo_6.mp4.mp4")));
}

// Each refusal is said before anything runs, and nothing is asked or written.
TEST(ExportChecks, WhatCannotBeExportedIsSaidBeforeTheRun)
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("exports"));
    const QString silent = rwtest::makeTestVideo(1, 320, 180, 25, false);
    auto silentClip = rwtest::trackItem(KFMaterialTypeVideo, silent, 0, 0, 1);
    silentClip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    const struct {
        const char* what;
        KFProjectManager::MaterialDic rows;
        bool audioPage;
        const char* name;
    } cases[] = {
        {"an empty timeline", {}, false, "Empty"},
        {"a timeline of empty rows", {{QStringLiteral("0"), {}}, {QStringLiteral("1"), {}}}, false, "Empty"},
        {"a folder named like the file", timeline(320, 180, 1, 1, 0), false, "Taken"},
        {"sound of a timeline without any", {{QStringLiteral("0"), {silentClip}}}, true, "Quiet"},
    };
    QDir(folder).mkdir(QStringLiteral("Taken.mp4"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExportDialogFixture d(c.rows, folder);
        int runs = 0, asked = 0;
        QObject::connect(d.vc, &KFExportViewController::runStarted, [&] { ++runs; });
        KFExportViewController::setReplaceQuestion([&](QWidget*, const QString&) { return ++asked, true; });
        if (c.audioPage) {
            wt::click(d.vc->tabView()->audioButton());
            ASSERT_EQ(d.vc->videoFormatVal(), QStringLiteral("mp3"));
        }
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        d.exportAs(QString::fromUtf8(c.name));
        EXPECT_EQ(d.refused.size(), 1);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    }
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Taken.mp4")).isDir());
}

// A folder whose name on disk is no UTF-8 text reaches the dialog with U+FFFD in its
// name: said so, and no folder of that spelled name is made beside it.
TEST(ExportChecks, AFolderWhoseNameIsNoUtf8TextIsSaidSo)
{
    const QString parent = rwtest::makeTempDir(QStringLiteral("exports"));
    const QByteArray raw = QFile::encodeName(parent) + "/bad\xff" "name";
    ASSERT_EQ(::mkdir(raw.constData(), 0700), 0);
    const QString folder = QFile::decodeName(raw);
    ExportDialogFixture d(timeline(320, 180, 1, 1, 0), folder);
    int runs = 0;
    QObject::connect(d.vc, &KFExportViewController::runStarted, [&] { ++runs; });
    d.exportAs(QStringLiteral("Named"));
    ASSERT_EQ(d.refused.size(), 1);
    EXPECT_TRUE(d.refused[0].contains(QStringLiteral("UTF-8"))) << d.refused[0].toStdString();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // (Qt lists no name it cannot decode: any entry would be one the dialog made.)
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// 导出 on an empty timeline: the word that there is nothing to export, and no dialog.
TEST(ExportChecks, AnEmptyTimelineIsToldSoInsteadOfADialog)
{
    for (const KFProjectManager::MaterialDic& rows :
         {KFProjectManager::MaterialDic{}, KFProjectManager::MaterialDic{{QStringLiteral("0"), {}}}}) {
        QStringList told;
        KFExportViewController::setRefusalMessage([&](QWidget*, const QString& text) { told << text; });
        int dialogs = 0;
        const auto shown = wt::whenShown<KFExportWindowController>(&QApplication::activeModalWidget,
                                                                   [&](KFExportWindowController* w) {
                                                                       ++dialogs;
                                                                       w->reject();
                                                                   });
        KFExportWindowController::openForTimeline(nullptr, rows);
        shown->stop();
        KFExportViewController::setRefusalMessage([](QWidget*, const QString&) {});
        EXPECT_EQ(told.size(), 1);
        EXPECT_EQ(dialogs, 0);
    }
}

// A file of the timeline is the same file whatever the path that reaches it: the media
// folder through a link to it, a link to the file, a second hard link. Each is refused as
// the media folder itself is, and the source keeps its bytes.
TEST(ExportChecks, ATimelineFileIsRefusedUnderEverySpelling)
{
    const QString media = rwtest::makeTempDir(QStringLiteral("media"));
    const QString source = media + QStringLiteral("/Source.mp4");
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1, 320, 180), source));
    const QByteArray bytes = contents(source);
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, source, 0, 0, 1);
    clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    const KFProjectManager::MaterialDic rows{{QStringLiteral("0"), {clip}}};

    const QString elsewhere = rwtest::makeTempDir(QStringLiteral("elsewhere"));
    const QString linkedFolder = elsewhere + QStringLiteral("/linked");
    ASSERT_TRUE(QFile::link(media, linkedFolder));
    ASSERT_TRUE(QFile::link(source, elsewhere + QStringLiteral("/Linked.mp4")));
    ASSERT_EQ(::link(QFile::encodeName(source).constData(), QFile::encodeName(elsewhere + "/Second.mp4").constData()), 0);
    const struct {
        const char* what;
        QString folder;
        const char* name;
    } cases[] = {
        {"the media folder", media, "Source"},
        {"a link to the media folder", linkedFolder, "Source"},
        {"a link to the file", elsewhere, "Linked"},
        {"a second hard link", elsewhere, "Second"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExportDialogFixture d(rows, c.folder);
        int runs = 0;
        QObject::connect(d.vc, &KFExportViewController::runStarted, [&] { ++runs; });
        d.exportAs(QString::fromUtf8(c.name));
        ASSERT_EQ(d.refused.size(), 1);
        EXPECT_TRUE(d.refused.first().contains(QStringLiteral("是时间线上正在使用的素材"))) << d.refused.first().toStdString();
        EXPECT_EQ(runs, 0);
        ASSERT_TRUE(QTest::qWaitFor([] { return KFExportSuccessController::runningOutputs().isEmpty(); }, 60000));
        EXPECT_EQ(contents(source), bytes);
    }
    // Another file in a linked folder is no timeline file.
    EXPECT_FALSE(KFExportViewController::sameFile(linkedFolder + QStringLiteral("/Other.mp4"), source));
    EXPECT_TRUE(KFExportViewController::sameFile(linkedFolder + QStringLiteral("/Source.mp4"), source));
}
