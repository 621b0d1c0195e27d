// The export run: a real encode on a worker with the page ticking, the calls
// it makes, the page's states driven by a fake progress, abandoning, failures
// and the buttons.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "ChineseMessages.h"
#include "Dispatch.h"
#include "ExportRuns.h"
#include "FfprobeFacts.h"
#include "KFButton.h"
#include "KFExportParameters.h"
#include "KFExportSuccessController.h"
#include "KFLabel.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMedia.h"
#include "rdve_testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QTest>
#include <QFileInfo>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace t = rdve::testing;
using enginetest::calls;

using exporttest::ExportRunFixture;
using exporttest::outPath;
using exporttest::timeline;
using exporttest::useFormat;

TEST(ExportRun, AnMp4OfClipPictureAndMusicIsWrittenWhileThePageTicks)
{
    useFormat(KFExportFormatMp4);
    KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
    m.setS(QStringLiteral("1280x720"));
    m.r = QStringLiteral("30");
    const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
    ExportRunFixture run(timeline(1280, 720, 3, 2, 5), path);
    t::setTraceEnabled(true);
    t::clearTrace();
    run.page->saveVideo();
    EXPECT_EQ(run.page->timmerActionCount, 1) << "the first tick comes at once";
    ASSERT_TRUE(run.finished());
    QTest::qWait(50);
    t::setTraceEnabled(false);
    EXPECT_FALSE(run.page->failed());
    EXPECT_EQ(run.page->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
    EXPECT_TRUE(run.page->playButton->isVisibleTo(run.page));
    EXPECT_TRUE(run.page->openFileButton->isVisibleTo(run.page));
    EXPECT_FALSE(run.page->cancelButton->isVisibleTo(run.page));
    EXPECT_EQ(run.page->exportProgressValLabel->stringValue(), QStringLiteral("100.00%"));

    const auto all = calls();
    auto at = [&](const std::string& fn) { return std::find(all.begin(), all.end(), fn) - all.begin(); };
    const std::vector<std::string> order = {"rdVEVirtualVideoCreate", "rdVESetFrameSize", "rdVECreateScene",
                                            "rdVEAddAudioMedia", "rdVESetOutPath", "rdVESetVideoCodec",
                                            "rdVESetFPS", "rdVESetVideoBitrate", "rdVESetAudioCodec",
                                            "rdVESetAudioChannels", "rdVESetAudioSamples", "rdVESetAudioBitrate",
                                            "rdVEEditProgressEx", "rdVEEditMediaInit", "rdVEEditMedia",
                                            "rdVEEditStop", "rdVEVirtualVideoDestory"};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i - 1] << " before " << order[i];
    EXPECT_EQ(enginetest::argsOf("rdVESetFPS").at(0)[1].substr(0, 2), "30");

    const exporttest::Facts f = exporttest::ffprobe(path);
    ASSERT_TRUE(f.ok);
    const exporttest::Stream v = f.first("video");
    EXPECT_EQ(v.codec, QStringLiteral("h264"));
    EXPECT_EQ(v.width, 1280);
    EXPECT_EQ(v.height, 720);
    EXPECT_NEAR(v.fps, 30, 0.01);
    EXPECT_EQ(f.first("audio").codec, QStringLiteral("aac"));
    EXPECT_NEAR(f.duration, 5.0, 1.0 / 30 + 0.03);
}

TEST(ExportRun, SoundOnlyAndPictureOnlyRunsSetOnlyTheirSettings)
{
    const struct {
        KFExportFormat format;
        const char* name;
        int videoStreams, audioStreams;
    } cases[] = {{KFExportFormatMp3, "MyAudio_1.mp3", 0, 1}, {KFExportFormatGif, "MyVideo_1.gif", 1, 0}};
    for (const auto& c : cases) {
        useFormat(c.format);
        KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        if (m.hasVideo())
            m.setS(QStringLiteral("320x180"));
        const QString path = outPath(QString::fromLatin1(c.name));
        ExportRunFixture run(timeline(320, 180, 1, 1, 2), path);
        t::setTraceEnabled(true);
        t::clearTrace();
        run.page->saveVideo();
        ASSERT_TRUE(run.finished()) << c.name;
        t::setTraceEnabled(false);
        EXPECT_FALSE(run.page->failed()) << c.name;
        const bool video = c.videoStreams > 0;
        EXPECT_EQ(run.page->exportAlertTextField->text(), video ? QStringLiteral("导出视频成功")
                                                                : QStringLiteral("导出音频成功")) << c.name;
        for (const char* fn : {"rdVESetFrameSize", "rdVESetVideoCodec", "rdVESetFPS", "rdVESetVideoBitrate"})
            EXPECT_EQ(enginetest::argsOf(fn).size(), video ? 1u : 0u) << c.name << " " << fn;
        for (const char* fn : {"rdVESetAudioCodec", "rdVESetAudioChannels", "rdVESetAudioSamples", "rdVESetAudioBitrate"})
            EXPECT_EQ(enginetest::argsOf(fn).size(), video ? 0u : 1u) << c.name << " " << fn;
        const exporttest::Facts f = exporttest::ffprobe(path);
        ASSERT_TRUE(f.ok) << c.name;
        EXPECT_EQ(f.count("video"), c.videoStreams) << c.name;
        EXPECT_EQ(f.count("audio"), c.audioStreams) << c.name;
    }
}

// A raw AAC file tells no length: readers take it from its size and the bit rate of
// its first frames. A film whose sound stops early (a clip with sound, then a long
// picture) read as less than half its length. Each export reads as long as it is,
// at every rate, and its sound is whole.
TEST(ExportRun, AnAacFileReadsAsLongAsTheFilm)
{
    const struct {
        const char* rate;
        const char* channels;
    } cases[] = {{"128", "2"}, {"320", "2"}, {"192", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rate) + " kbps, " + c.channels + " channels");
        useFormat(KFExportFormatAac);
        KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        m.ab = QString::fromLatin1(c.rate);
        m.ac = QString::fromLatin1(c.channels);
        const QString path = outPath(QStringLiteral("film.aac"));
        // 2 s of a clip's sound, then 8 s of silence under a picture.
        ExportRunFixture run(timeline(320, 180, 2, 8, 0), path);
        run.page->saveVideo();
        ASSERT_TRUE(run.finished());
        ASSERT_FALSE(run.page->failed());
        const exporttest::Facts f = exporttest::ffprobe(path);
        ASSERT_TRUE(f.ok);
        EXPECT_NEAR(f.duration, 10.0, 0.15);
        EXPECT_NEAR(exporttest::adtsSeconds(path), 10.0, 0.1);
        // Constant rate: the file is the rate times the length.
        EXPECT_NEAR(double(QFileInfo(path).size()), 10.0 * m.ab.toDouble() * 1000 / 8, 0.02 * QFileInfo(path).size());
        // The fill decodes to nothing: the clip's tone, then silence, without errors.
        EXPECT_NEAR(exporttest::dominantFrequency(path, 0.5, 1.0), 440.0, 2.0);
        QProcess decode;
        decode.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-f", "null", "-"});
        ASSERT_TRUE(decode.waitForFinished(60000));
        EXPECT_EQ(decode.exitCode(), 0);
        EXPECT_TRUE(decode.readAllStandardError().trimmed().isEmpty());
    }
}

TEST(ExportRun, ThePageFollowsTheProgressTickByTick)
{
    useFormat(KFExportFormatMp4);
    // No progress at all for a long while (a long first frame, other exports ahead), then
    // progress that stops once frames came: only the second is a stalled run.
    const int stallTicks = int(KFExportSuccessController::kStallMs / 1000);
    std::vector<double> slowStart(stallTicks + 5, 0.0);
    slowStart.push_back(0.1);
    std::vector<double> stuck = {0.1, 2};
    stuck.insert(stuck.end(), stallTicks, 2.0);
    std::vector<double> almostStuck = {0.1, 2};
    almostStuck.insert(almostStuck.end(), stallTicks - 1, 2.0);
    const struct {
        std::vector<double> progress; // one value per tick, a second apart
        QString state, percent, remaining; // after the last tick; remaining "" = hidden
        bool timerOn, failed;
    } cases[] = {
        {{1}, "转换中...", "1.00%", "", true, false},
        {{1, 3}, "转换中...", "3.00%", "", true, false},
        {{1, 5, 10, 15, 20}, "转换中...", "20.00%", "预估剩余时间：00:00:16", true, false},
        {{30, 60, 99.99}, "转换中...", "99.99%", "预估剩余时间：00:00:00", true, false},
        {{50, 100.4}, "导出视频成功", "100.00%", "", false, false},
        {{0, 0, 0}, "转换中...", "0.00%", "", true, false}, // the third tick is no deadline
        {slowStart, "转换中...", "0.10%", "", true, false},
        {almostStuck, "转换中...", "2.00%", "", true, false},
        {stuck, "导出失败：导出停滞：超过 3 分钟没有进展", "2.00%", "", false, true},
    };
    for (const auto& c : cases) {
        KFExportSuccessWindowController window;
        KFExportSuccessController* page = window.content();
        page->hasVideo = true;
        page->fileName = QStringLiteral("MyVideo_1.mp4");
        page->filePath = outPath(page->fileName);
        QFile earlier(page->filePath);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier export");
        earlier.close();
        page->initExportView();
        size_t tick = 0;
        page->progressSource = [&](VE_COMPOSITION) { return c.progress.at(std::min(tick, c.progress.size() - 1)); };
        page->clockSource = [&] { return qint64(tick) * 1000; };
        page->showTimer()->start();
        for (tick = 0; tick < c.progress.size(); ++tick)
            page->countTime();
        EXPECT_EQ(page->exportAlertTextField->text(), c.state) << c.percent.toStdString();
        EXPECT_EQ(page->exportProgressValLabel->stringValue(), c.percent);
        const bool shown = page->remainingTimeTextField->isVisibleTo(page);
        EXPECT_EQ(shown ? page->remainingTimeTextField->text() : QString(), c.remaining) << c.percent.toStdString();
        EXPECT_EQ(page->showTimer()->isActive(), c.timerOn) << c.percent.toStdString();
        EXPECT_EQ(page->failed(), c.failed);
        // The page never touches the output path: whatever was there stays.
        EXPECT_EQ(exporttest::contents(page->filePath), QByteArray("an earlier export"));
        if (c.failed) {
            EXPECT_TRUE(page->cancelButton->isVisibleTo(page));
            EXPECT_FALSE(page->playButton->isVisibleTo(page));
            EXPECT_FALSE(page->openFileButton->isVisibleTo(page));
            EXPECT_EQ(page->comboBoxTextField->text(), QStringLiteral("原有的“MyVideo_1.mp4”没有改动。"));
        }
        page->showTimer()->stop();
    }
}

TEST(ExportRun, FailuresSayWhyAndLeaveNoFile)
{
    const rwtest::ChineseMessages chinese; // the engine's reasons in the editor's language
    ASSERT_TRUE(chinese.ok());
    const struct {
        const char* size;
        QString path;
        const char* state;
    } cases[] = {
        {"320x180", QStringLiteral("/no/such/folder/MyVideo_1.mp4"), "导出失败：输出文件夹不可写入"},
        {"0x0", outPath("MyVideo_1.mp4"), "导出失败：编码器不接受画面尺寸 0 x 0"},
    };
    for (const auto& c : cases) {
        useFormat(KFExportFormatMp4);
        KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        m.setS(QString::fromLatin1(c.size));
        ExportRunFixture run(timeline(320, 180, 1, 1, 0), c.path);
        run.page->hasVideo = true;
        run.page->saveVideo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.page->failed(); }, 60000)) << c.state;
        EXPECT_EQ(run.page->exportAlertTextField->text(), QString::fromUtf8(c.state));
        EXPECT_FALSE(run.page->showTimer()->isActive());
        EXPECT_FALSE(QFile::exists(c.path));
        EXPECT_EQ(run.page->cancelButton->title(), QStringLiteral("关闭"));
    }
}

TEST(ExportRun, AbandoningStopsTheEncodeAndRemovesItsFile)
{
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("640x360"));
    const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
    // Ten minutes (a short clip, then a picture): still running whatever the machine's speed.
    ExportRunFixture run(timeline(640, 360, 2, 600, 0), path);
    run.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
    run.page->saveVideo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.page->progrossVal > 0; }, 30000));
    wt::click(run.page->cancelButton);
    EXPECT_TRUE(run.page->quitBgView->isVisible());
    EXPECT_EQ(run.page->playButton->title(), QStringLiteral("确定"));
    EXPECT_EQ(run.page->openFileButton->title(), QStringLiteral("取消"));
    // The question's "取消" goes back to the running look.
    wt::click(run.page->openFileButton);
    EXPECT_FALSE(run.page->quitBgView->isVisible());
    EXPECT_TRUE(run.page->cancelButton->isVisible());
    // Asked again, "确定": the window closes without the refresh and no file stays.
    wt::click(run.page->cancelButton);
    wt::click(run.page->playButton);
    EXPECT_FALSE(run.window.isVisible());
    EXPECT_EQ(run.refreshed, 0);
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(QTest::qWaitFor([] { return t::liveHandles("composition") <= 1; }, 30000));
}

TEST(ExportRun, QuittingStopsARunningEncodeAndLeavesNoPartialFile)
{
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("640x360"));
    const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
    // Ten minutes (a short clip, then a picture): still running whatever the machine's speed.
    ExportRunFixture run(timeline(640, 360, 2, 600, 0), path);
    run.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
    run.page->saveVideo();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run.page->progrossVal > 0; }, 30000));
    KFExportSuccessController::stopRunningEncodes();
    // What quitting does next: the encode's pool ends at once, and nothing of the output stays.
    EXPECT_TRUE(dispatch::waitForLongWork(30000));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Qt draws with the global thread pool and waits for a thread of it: an encode holding
// one would freeze the windows, for the whole export where the pool has one thread (one
// core, or every thread busy with other exports).
TEST(ExportRun, AnEncodeLeavesTheGlobalThreadPoolToTheWindows)
{
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("640x360"));
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    ASSERT_TRUE(pool->waitForDone(30000)); // nothing of earlier tests still holds a thread
    pool->setMaxThreadCount(1);
    {
        ExportRunFixture run(timeline(640, 360, 2, 600, 0), outPath(QStringLiteral("MyVideo_1.mp4")));
        run.window.show();
        run.page->saveVideo();
        ASSERT_TRUE(QTest::qWaitFor([&] { return run.page->progrossVal > 0; }, 30000));
        // Qt's own drawing may hold the one thread for a moment; what must not happen is the
        // encode holding it until the export ends. The thread is free early in the run.
        auto ran = std::make_shared<std::atomic<bool>>(false);
        double progressWhenFree = -1;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                if (!pool->tryStart([ran] { *ran = true; }))
                    return false;
                progressWhenFree = run.page->progrossVal;
                return true;
            },
            60000));
        EXPECT_LT(progressWhenFree, 50) << "the thread came free only as the encode ended";
        EXPECT_TRUE(QTest::qWaitFor([&] { return ran->load(); }, 30000));
        KFExportSuccessController::stopRunningEncodes();
        EXPECT_TRUE(dispatch::waitForLongWork(30000));
    }
    pool->waitForDone(30000);
    pool->setMaxThreadCount(threads);
}

TEST(ExportRun, AnEncodeFinishingWhileTheQuestionIsOpenKeepsTheQuestionUntilAnswered)
{
    QStringList opened;
    KFExportSuccessController::setOpenFileHandler([&](const QString& p) { opened << p; });
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
    ExportRunFixture run(timeline(320, 180, 1, 1, 0), path);
    run.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
    run.page->saveVideo();
    wt::click(run.page->cancelButton); // asked before the short encode can end
    ASSERT_TRUE(run.page->quitBgView->isVisible());
    ASSERT_TRUE(run.finished());
    // The file is whole and in place. The question stays where the user is about to
    // click, saying that the export ended: its 确定 lies where the finished page's 播放
    // would, so a click meant to abandon must neither open the file nor remove it.
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(run.page->quitBgView->isVisible());
    EXPECT_EQ(run.page->quitQuestionLabel->text(), QStringLiteral("导出已完成，文件已保存。"));
    EXPECT_EQ(run.page->playButton->title(), QStringLiteral("确定"));
    wt::click(run.page->playButton);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(run.window.isVisible());
    EXPECT_FALSE(run.page->quitBgView->isVisible());
    EXPECT_EQ(run.page->playButton->title(), QStringLiteral("播放"));
    EXPECT_EQ(run.page->openFileButton->title(), QStringLiteral("打开文件夹"));
    EXPECT_TRUE(run.page->playButton->isVisible());
    EXPECT_FALSE(run.page->cancelButton->isVisible());
    EXPECT_EQ(run.page->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
    EXPECT_FALSE(run.page->failed());
    KFExportSuccessController::setOpenFileHandler([](const QString&) {});
}

// The window's close question stays open while the encode ends under it. "停止导出"
// then cannot keep its promise of no file, and "后台继续" would hide a failure: the
// window stays on the page that tells how the export ended, the written file kept.
TEST(ExportRun, AnEncodeEndingUnderTheCloseQuestionKeepsTheWindowOnItsEnd)
{
    using Choice = KFExportSuccessController::CloseChoice;
    const rwtest::ChineseMessages chinese;
    QStringList toldApart;
    KFExportSuccessController::setBackgroundFailureNotice([&](const QString& text) { toldApart << text; });
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    const struct {
        const char* what;
        bool diskFull;
        Choice choice;
        const char* shown;
    } cases[] = {
        {"written, then stop", false, Choice::Stop, "导出视频成功"},
        {"failed, then go on out of sight", true, Choice::Continue, "导出失败：磁盘空间不足"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
        rdve::testing::setOutputSpaceLimit(c.diskFull ? 16 * 1024 : 0);
        ExportRunFixture run(timeline(320, 180, 1, 4, 5), path);
        run.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
        run.page->saveVideo();
        KFExportSuccessController::setCloseQuestion([&](QWidget*, const QString&) {
            // The user reads while the encode ends.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !KFExportSuccessController::isWriting(path); }, 120000));
            return c.choice;
        });
        run.window.close();
        rdve::testing::setOutputSpaceLimit(0);
        EXPECT_TRUE(run.window.isVisible());
        EXPECT_EQ(run.page->exportAlertTextField->text().remove(QChar(0x200B)).toStdString(), c.shown);
        EXPECT_EQ(QFileInfo(path).size() > 0, !c.diskFull);
    }
    EXPECT_TRUE(toldApart.isEmpty()) << toldApart.join(QLatin1Char('\n')).toStdString();
    KFExportSuccessController::setCloseQuestion(nullptr);
    KFExportSuccessController::setBackgroundFailureNotice(nullptr);

    // The question itself says so while it is open, and offers only to go back.
    const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
    ExportRunFixture run(timeline(320, 180, 1, 4, 5), path);
    run.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
    run.page->saveVideo();
    QString asked, told;
    QStringList buttons;
    auto answer = wt::whenShown<QMessageBox>(&QApplication::activeModalWidget, [&](QMessageBox* box) {
        asked = box->text();
        EXPECT_TRUE(QTest::qWaitFor([&] { return box->text() != asked; }, 120000));
        told = box->text();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        if (!buttons.isEmpty())
            QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton);
    });
    run.window.close();
    EXPECT_EQ(asked.toStdString(), "“MyVideo_1.mp4”仍在导出。关闭此窗口后导出会在后台继续，完成后文件保存在原来的位置。");
    EXPECT_EQ(told.toStdString(), "“MyVideo_1.mp4”导出已完成，文件已保存。");
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
    EXPECT_TRUE(run.window.isVisible());
    EXPECT_EQ(run.page->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
    EXPECT_TRUE(QFileInfo(path).size() > 0);
}

TEST(ExportRun, TheFinishedPagesButtonsOpenTheFileAndTheFolder)
{
    QStringList opened, revealed;
    KFExportSuccessController::setOpenFileHandler([&](const QString& p) { opened << p; });
    KFExportSuccessController::setRevealFolderHandler([&](const QString& p) { revealed << p; });
    for (int which = 0; which < 2; ++which) {
        KFExportSuccessWindowController window;
        KFExportSuccessController* page = window.content();
        int refreshed = 0;
        page->refreshBlock = [&] { ++refreshed; };
        page->fileName = QStringLiteral("MyVideo_1.mp4");
        page->filePath = QStringLiteral("/out/MyVideo_1.mp4");
        page->directoryPath = QStringLiteral("/out");
        page->initExportView();
        page->progressSource = [](VE_COMPOSITION) { return 100.0; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        page->countTime();
        wt::click(which == 0 ? page->playButton : page->openFileButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(refreshed, 1);
    }
    EXPECT_EQ(opened, QStringList{QStringLiteral("/out/MyVideo_1.mp4")});
    EXPECT_EQ(revealed, QStringList{QStringLiteral("/out")});
    KFExportSuccessController::setOpenFileHandler([](const QString&) {});
    KFExportSuccessController::setRevealFolderHandler([](const QString&) {});
}

// A tick that finds the engine at 100 % before the encode's answer has come back does
// not finish the page: the finished page, and a close that asks nothing, wait for the end.
TEST(ExportRun, ThePageFinishesWhenTheEncodeHasEndedNotWhenTheEngineSaysAHundred)
{
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    int asked = 0;
    KFExportSuccessController::setCloseQuestion([&](QWidget*, const QString&) {
        ++asked;
        return KFExportSuccessController::CloseChoice::Continue;
    });
    const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
    ExportRunFixture run(timeline(320, 180, 2, 1, 3), path);
    run.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&run.window));
    run.page->saveVideo();
    run.page->progressSource = [](VE_COMPOSITION) { return 100.0; };
    run.page->countTime();
    EXPECT_TRUE(run.page->showTimer()->isActive()) << "the page finished while the encode was still counted as running";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !run.page->showTimer()->isActive(); }, 120000));
    EXPECT_FALSE(run.page->isRunning());
    EXPECT_EQ(run.page->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
    run.window.close();
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(QFileInfo::exists(path));
    KFExportSuccessController::setCloseQuestion(nullptr);
}

TEST(ExportRun, ClosingTheWindowWhileItRunsAsksAndTheEncodeGoesOnOrStops)
{
    using Choice = KFExportSuccessController::CloseChoice;
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    QStringList asked;
    Choice answer = Choice::Continue;
    KFExportSuccessController::setCloseQuestion([&](QWidget*, const QString& name) {
        asked << name;
        return answer;
    });
    const struct {
        Choice choice;
        bool closes;
        bool fileWhole;
    } cases[] = {{Choice::Continue, true, true}, {Choice::Back, false, true}, {Choice::Stop, true, false}};
    for (const auto& c : cases) {
        const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
        // The stop case runs long enough to be stopped on any machine.
        auto run = std::make_unique<ExportRunFixture>(timeline(320, 180, 2, c.fileWhole ? 1 : 600, 3), path);
        run->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&run->window));
        run->page->saveVideo();
        asked.clear();
        answer = c.choice;
        run->window.close(); // the title bar's close
        EXPECT_EQ(asked, QStringList{QStringLiteral("MyVideo_1.mp4")}) << int(c.choice);
        EXPECT_EQ(run->window.isVisible(), !c.closes) << int(c.choice);
        EXPECT_EQ(run->refreshed, c.closes ? 1 : 0) << int(c.choice);
        if (!c.fileWhole) {
            EXPECT_FALSE(run->page->isRunning());
            EXPECT_FALSE(KFExportSuccessController::isWriting(path));
            ASSERT_TRUE(QTest::qWaitFor([] { return dispatch::waitForLongWork(0); }, 60000));
            EXPECT_EQ(exporttest::folderEntries(QFileInfo(path).absolutePath()), QStringList());
            continue;
        }
        ASSERT_TRUE(run->finished());
        EXPECT_EQ(run->page->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
        run.reset(); // the page goes; the finished file stays whole
        const exporttest::Facts f = exporttest::ffprobe(path);
        ASSERT_TRUE(f.ok);
        EXPECT_NEAR(f.duration, 3.0, 0.1);
        EXPECT_EQ(f.count("video"), 1);
        EXPECT_EQ(f.count("audio"), 1);
    }

    // Escape closes the run window the same way; with no encode running nothing is asked.
    asked.clear();
    ExportRunFixture escaped(timeline(320, 180, 2, 1, 3), outPath(QStringLiteral("MyVideo_2.mp4")));
    ASSERT_TRUE(wt::showActive(escaped.window));
    QTest::keyClick(&escaped.window, Qt::Key_Escape);
    EXPECT_FALSE(escaped.window.isVisible());
    EXPECT_EQ(escaped.refreshed, 1);
    EXPECT_TRUE(asked.isEmpty());
    KFExportSuccessController::setCloseQuestion(nullptr);
}
