// What an export does to the user's files: items that cannot be read are named
// before the encode and never pass for a plain success; a file that was at the
// output path stays byte for byte unless the run succeeded, with no temporary
// file left (a second export of a running one's path, abandoning, a failing
// source, a full disk); the replace question keeps the file by default; the
// remaining time of a steady run; the quality after a bit rate of one's own.
#include "../controls/WidgetEvents.h"
#include "ChineseMessages.h"
#include "ExportRuns.h"
#include "FfprobeFacts.h"
#include "KFButton.h"
#include "KFExportTabView.h"
#include "KFExportViewController.h"
#include "KFLabel.h"
#include "UserDefaults.h"
#include "rdve_testing.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace exporttest;

namespace {

const QByteArray kEarlier = "the earlier export, kept byte for byte";

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

using Dialog = ExportDialogFixture;

using rwtest::SmallDisk;

bool waitForProgress(KFExportSuccessController* page)
{
    return QTest::qWaitFor([&] { return page->progrossVal > 0.1; }, 60000);
}

} // namespace

// An item whose file went away or turned to junk after it was added, and one that was
// offline when the project opened: the user hears of it, by name, before the encode;
// declined, nothing is written; accepted, the file is written but the result says what
// is missing.
TEST(ExportSafety, ItemsThatCannotBeReadAreNamedAndNeverPassForAPlainSuccess)
{
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    const QString clip = rwtest::makeTestVideo(1, 320, 180, 25, true);
    const struct {
        const char* what;
        std::function<void(KFTrackMaterialModel&, const QString& copy)> spoil;
        const char* named;
    } cases[] = {
        {"deleted after adding", [](KFTrackMaterialModel&, const QString& copy) { QFile::remove(copy); },
         "clip.mp4（文件不存在）"},
        {"overwritten with junk", [](KFTrackMaterialModel&, const QString& copy) { write(copy, QByteArray(4096, 'j')); },
         "clip.mp4（无法读取）"},
        {"offline at open",
         [](KFTrackMaterialModel& item, const QString& copy) {
             QFile::remove(copy);
             item.setOffline(KFTrackMaterialModel::Offline::Missing);
         },
         "clip.mp4（文件不存在）"},
    };
    for (const auto& c : cases) {
        for (const bool goAhead : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (goAhead ? ", exported anyway" : ", declined"));
            const QString copy = rwtest::makeTempDir(QStringLiteral("media")) + QStringLiteral("/clip.mp4");
            ASSERT_TRUE(QFile::copy(clip, copy));
            KFProjectManager::MaterialDic rows = timeline(320, 180, 1, 1, 0);
            KFTrackMaterialModelPtr item = rows[QStringLiteral("0")].first();
            item->setFilePath(copy);
            // Added as the timeline adds it: the engine has read the file.
            VE_COMPOSITION preview = rdVEVirtualVideoCreate();
            VE_SCENE scene = rdVECreateScene(0, 1000000);
            ASSERT_NE(rdVESceneAddMedia(scene, copy.toUtf8().constData()), nullptr);
            rdVEAddScene(preview, scene);
            c.spoil(*item, copy);

            QStringList asked;
            KFExportSuccessController::setMissingItemsQuestion([&](QWidget*, const QStringList& items, const QStringList&) {
                asked = items;
                return goAhead;
            });
            const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
            ExportRunFixture run(rows, path);
            EXPECT_EQ(run.page->saveVideo(), goAhead);
            EXPECT_EQ(asked, QStringList{QString::fromUtf8(c.named)});
            if (!goAhead) {
                EXPECT_FALSE(run.page->showTimer()->isActive());
                EXPECT_FALSE(KFExportSuccessController::isWriting(path));
                EXPECT_EQ(folderEntries(QFileInfo(path).absolutePath()), QStringList());
            } else {
                ASSERT_TRUE(run.finished());
                EXPECT_EQ(run.page->exportAlertTextField->text(), QStringLiteral("已导出，但缺少 1 项素材"));
                EXPECT_TRUE(run.page->comboBoxTextField->text().contains(QStringLiteral("clip.mp4")));
                EXPECT_TRUE(run.page->comboBoxTextField->isVisibleTo(run.page));
                EXPECT_TRUE(ffprobe(path).ok);
            }
            rdVEVirtualVideoDestory(preview);
        }
    }
    KFExportSuccessController::setMissingItemsQuestion(nullptr);
}

// Two missing files of the same name in different folders: the question names each
// with as much of its folder as tells them apart and gives each whole path on the line
// under it; a file whose name is its own keeps the bare name. Exported anyway, the result
// names them the same way, with the whole paths in its tooltip.
TEST(ExportSafety, MissingFilesOfOneNameAreToldApartByTheirFolders)
{
    useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    const QString root = rwtest::makeTempDir(QStringLiteral("media"));
    const QStringList gone{root + QStringLiteral("/x/clips/gone.mp3"), root + QStringLiteral("/y/clips/gone.mp3"),
                           root + QStringLiteral("/x/clips/other.mp3")};
    KFProjectManager::MaterialDic rows = timeline(320, 180, 1, 1, 0);
    for (const QString& path : gone)
        rows[QStringLiteral("1")].append(rwtest::trackItem(KFMaterialTypeAudio, path, 0, 0, 2));
    const QStringList named{QStringLiteral("x/clips/gone.mp3（文件不存在）"), QStringLiteral("y/clips/gone.mp3（文件不存在）"),
                            QStringLiteral("other.mp3（文件不存在）")};

    // The question itself, declined with a click.
    {
        KFExportSuccessController::setMissingItemsQuestion(nullptr);
        QString asked;
        const auto answer = wt::whenShown<QMessageBox>(&QApplication::activeModalWidget, [&](QMessageBox* box) {
            asked = box->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == QStringLiteral("取消导出"))
                    wt::click(b);
            }
        });
        ExportRunFixture run(rows, outPath(QStringLiteral("MyVideo_1.mp4")));
        EXPECT_FALSE(run.page->saveVideo());
        answer->stop();
        const QStringList lines = asked.split(QLatin1Char('\n'));
        for (int i = 0; i < 3; ++i) {
            const int at = int(lines.indexOf(named[i]));
            ASSERT_GE(at, 0) << asked.toStdString();
            EXPECT_EQ(lines.value(at + 1).trimmed(), gone[i]) << asked.toStdString();
        }
    }

    // Exported anyway.
    QStringList items, paths;
    KFExportSuccessController::setMissingItemsQuestion([&](QWidget*, const QStringList& i, const QStringList& p) {
        items = i;
        paths = p;
        return true;
    });
    ExportRunFixture run(rows, outPath(QStringLiteral("MyVideo_1.mp4")));
    EXPECT_TRUE(run.page->saveVideo());
    EXPECT_EQ(items, named);
    EXPECT_EQ(paths, gone);
    ASSERT_TRUE(run.finished());
    EXPECT_EQ(run.page->exportAlertTextField->text(), QStringLiteral("已导出，但缺少 3 项素材"));
    for (const QString& path : gone)
        EXPECT_TRUE(run.page->comboBoxTextField->toolTip().contains(path)) << run.page->comboBoxTextField->toolTip().toStdString();
    KFExportSuccessController::setMissingItemsQuestion(nullptr);
}

// A file at the output path before the run stays byte for byte whenever the run does
// not succeed, and nothing of the run is left beside it.
TEST(ExportSafety, AnEarlierFileOutlivesEveryRunThatDoesNotSucceed)
{
    const rwtest::ChineseMessages chinese; // the engine's reasons in the editor's language
    ASSERT_TRUE(chinese.ok());
    KFExportSuccessController::setBackgroundFailureNotice([](const QString&) {});
    KFExportSuccessController::setCloseQuestion(
        [](QWidget*, const QString&) { return KFExportSuccessController::CloseChoice::Continue; });
    const struct {
        const char* what;
        // Runs the export over the earlier file at `path`; answers what the user was told.
        std::function<QString(const QString& folder, const QString& path)> act;
        const char* told;
    } cases[] = {
        {"a second export to the path of a running one",
         [](const QString& folder, const QString& path) {
             Dialog d(timeline(640, 360, 2, 600, 0), folder);
             d.exportAs(QStringLiteral("MyVideo_1")); // replaces the earlier file once done
             KFExportSuccessWindowController* first = d.vc->runWindow();
             if (!first || !waitForProgress(first->content()))
                 return QStringLiteral("the first run did not start");
             QTest::keyClick(first, Qt::Key_Escape); // goes on out of sight
             EXPECT_TRUE(KFExportSuccessController::isWriting(path));
             // A second one to a new name, out of sight too: its file is not there yet,
             // and still the dialog does not offer its name.
             d.exportAs(d.name());
             if (d.vc->runWindow() == first)
                 return QStringLiteral("the second run did not start");
             EXPECT_TRUE(KFExportSuccessController::isWriting(folder + QStringLiteral("/MyVideo_2.mp4")));
             QTest::keyClick(d.vc->runWindow(), Qt::Key_Escape);
             EXPECT_EQ(d.name(), QStringLiteral("MyVideo_3"));
             // The running export's path typed again is refused.
             KFExportSuccessWindowController* second = d.vc->runWindow();
             d.exportAs(QStringLiteral("MyVideo_1"));
             EXPECT_EQ(d.vc->runWindow(), second);
             KFExportSuccessController::stopRunningEncodes(); // then both are stopped
             return d.refused.value(0);
         },
         "“MyVideo_1.mp4”正在导出中，请等它完成，或换一个名称。"},
        {"abandoning over an existing file",
         [](const QString&, const QString& path) {
             useFormat(KFExportFormatMp4);
             KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("640x360"));
             ExportRunFixture run(timeline(640, 360, 2, 600, 0), path);
             run.window.show();
             run.page->saveVideo();
             if (!waitForProgress(run.page))
                 return QStringLiteral("the run did not start");
             // The encode writes beside the file, never into it.
             EXPECT_EQ(contents(path), kEarlier);
             EXPECT_EQ(folderEntries(QFileInfo(path).absolutePath()).size(), 2);
             wt::click(run.page->cancelButton);
             wt::click(run.page->playButton); // the question's "确定"
             return run.window.isVisible() ? QStringLiteral("still open") : QString();
         },
         ""},
        {"a source that fails on the way",
         [](const QString&, const QString& path) {
             useFormat(KFExportFormatMp4);
             KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
             const QString clip = rwtest::makeTempDir(QStringLiteral("media")) + QStringLiteral("/clip.mp4");
             QFile::copy(rwtest::makeTestVideo(2, 320, 180, 25, true), clip);
             auto rows = timeline(320, 180, 1, 1, 0);
             auto taken = rwtest::trackItem(KFMaterialTypeVideo, clip, 2, 0, 2);
             taken->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
             rows[QStringLiteral("0")].append(taken);
             rows.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeAudio, clip + ".gone.mp3", 0, 0, 2)});
             // The clip is taken and then emptied while the user is asked about the music.
             KFExportSuccessController::setMissingItemsQuestion([clip](QWidget*, const QStringList&, const QStringList&) {
                 QFile::resize(clip, 0);
                 return true;
             });
             ExportRunFixture run(rows, path);
             run.page->saveVideo();
             EXPECT_TRUE(QTest::qWaitFor([&] { return !run.page->showTimer()->isActive(); }, 120000));
             KFExportSuccessController::setMissingItemsQuestion(nullptr);
             // The failure names the file that could not be read.
             EXPECT_TRUE(run.page->exportAlertTextField->text().startsWith(QStringLiteral("导出失败：")));
             EXPECT_TRUE(run.page->failureText().contains(QStringLiteral("clip.mp4")));
             return QFileInfo(run.page->failedSource()).fileName();
         },
         "clip.mp4"},
        {"a full disk",
         [](const QString& folder, const QString& path) {
             useFormat(KFExportFormatMp4);
             KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("640x360"));
             // The earlier file is moved onto a small disk where the machine allows one, else
             // the output layer is told its disk is that small.
             const QByteArray earlier = contents(path);
             QString told;
             {
                 QFile::remove(path);
                 SmallDisk disk(folder, QStringLiteral("512k"));
                 write(path, earlier);
                 rdve::testing::setOutputSpaceLimit(disk.mounted ? 0 : 512 * 1024);
                 ExportRunFixture run(timeline(640, 360, 4, 4, 0), path);
                 run.page->saveVideo();
                 EXPECT_TRUE(QTest::qWaitFor([&] { return run.page->failed(); }, 120000));
                 rdve::testing::setOutputSpaceLimit(0);
                 EXPECT_EQ(contents(path), kEarlier);
                 EXPECT_EQ(folderEntries(folder), QStringList{QFileInfo(path).fileName()});
                 told = run.page->exportAlertTextField->text();
             }
             if (!QFile::exists(path)) // the small disk is gone, and the file with it
                 write(path, earlier);
             return told;
         },
         "导出失败：磁盘空间不足"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = rwtest::makeTempDir(QStringLiteral("exports"));
        const QString path = folder + QStringLiteral("/MyVideo_1.mp4");
        write(path, kEarlier);
        EXPECT_EQ(c.act(folder, path), QString::fromUtf8(c.told));
        EXPECT_TRUE(QTest::qWaitFor([] { return KFExportSuccessController::runningOutputs().isEmpty(); }, 60000));
        EXPECT_EQ(contents(path), kEarlier);
        EXPECT_EQ(folderEntries(folder), QStringList{QStringLiteral("MyVideo_1.mp4")});
    }
    KFExportSuccessController::setBackgroundFailureNotice(nullptr);
    KFExportSuccessController::setCloseQuestion(nullptr);
}

// A source whose file ends early, as a copy still being made or a failing drive leaves it
// (its header still giving the whole length): the run fails and names the file, never
// ending in "导出视频成功" over a frozen picture or a silent tail.
TEST(ExportSafety, ASourceThatEndsEarlyFailsTheRunAndIsNamed)
{
    const QString media = rwtest::makeTempDir(QStringLiteral("media"));
    const QString whole = media + QStringLiteral("/whole.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:duration=12", "-f", "lavfi",
                                   "-i", "sine=frequency=440:sample_rate=44100:duration=12", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags",
                                   "+faststart", "-shortest"},
                                  whole));
    for (const bool music : {false, true}) {
        SCOPED_TRACE(music ? "music" : "clip");
        useFormat(KFExportFormatMp4);
        KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
        const QString source = media + (music ? QStringLiteral("/Song.mp4") : QStringLiteral("/Interview.mp4"));
        ASSERT_TRUE(QFile::copy(whole, source));
        ASSERT_TRUE(QFile::resize(source, QFileInfo(source).size() * 2 / 5));
        KFProjectManager::MaterialDic rows;
        if (music) {
            auto picture = rwtest::trackItem(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180),
                                             0, 0, 12);
            picture->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
            rows.insert(QStringLiteral("0"), {picture});
            rows.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeAudio, source, 0, 0, 12)});
        } else {
            auto clip = rwtest::trackItem(KFMaterialTypeVideo, source, 0, 0, 12);
            clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
            rows.insert(QStringLiteral("0"), {clip});
        }
        const QString path = outPath(QStringLiteral("MyVideo_1.mp4"));
        ExportRunFixture run(rows, path);
        ASSERT_TRUE(run.page->saveVideo());
        ASSERT_TRUE(run.finished());
        EXPECT_TRUE(run.page->failed());
        EXPECT_NE(run.page->exportAlertTextField->text(), QStringLiteral("导出视频成功"));
        EXPECT_TRUE(run.page->exportAlertTextField->text().startsWith(QStringLiteral("导出失败：")));
        EXPECT_EQ(run.page->failedSource(), source);
        EXPECT_TRUE(run.page->failureText().contains(QFileInfo(source).fileName())) << run.page->failureText().toStdString();
        EXPECT_TRUE(run.page->exportAlertTextField->toolTip().contains(QDir::toNativeSeparators(source)));
        // The whole reason is shown, wrapped within the page, above the button.
        QLabel* alert = run.page->exportAlertTextField;
        EXPECT_EQ(alert->text().remove(QChar(0x200B)), QStringLiteral("导出失败：") + run.page->failureText());
        EXPECT_TRUE(alert->wordWrap());
        EXPECT_LE(alert->minimumSizeHint().width(), alert->width());
        EXPECT_GE(alert->height(), alert->heightForWidth(alert->width()));
        EXPECT_LE(alert->geometry().bottom(), run.page->cancelButton->y());
        EXPECT_LE(run.page->cancelButton->geometry().bottom(), run.page->height());
        EXPECT_TRUE(folderEntries(QFileInfo(path).absolutePath()).isEmpty());
    }
}

// The question before replacing a file: Enter and Escape both keep the file.
TEST(ExportSafety, TheReplaceQuestionKeepsTheFileByDefault)
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("exports"));
    write(folder + QStringLiteral("/Keep.mp4"), kEarlier);
    Dialog d(timeline(320, 180, 1, 1, 0), folder);
    KFExportViewController::setReplaceQuestion(nullptr); // the real question
    int runs = 0;
    QObject::connect(d.vc, &KFExportViewController::runStarted, [&] { ++runs; });
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QString defaultButton;
        const auto answer = wt::whenShown<QMessageBox>(&QApplication::activeModalWidget, [&](QMessageBox* box) {
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, key);
        });
        d.exportAs(QStringLiteral("Keep"));
        answer->stop();
        EXPECT_EQ(defaultButton, QStringLiteral("返回"));
        EXPECT_EQ(runs, 0);
        EXPECT_EQ(contents(folder + QStringLiteral("/Keep.mp4")), kEarlier);
    }
}

// A steady run after a slow start (opening the sources, the first frame): from a
// quarter of the way on, the remaining time shown is within 15 % of the real one.
TEST(ExportSafety, TheRemainingTimeOfASteadyRunIsCloseFromAQuarterOn)
{
    const struct {
        int setupSeconds;   // progress 0, then the engine's start mark, before the first frames
        double percentPerSecond;
    } cases[] = {{2, 2.0}, {8, 2.0}, {5, 0.5}, {1, 10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setupSeconds << " s set-up, " << c.percentPerSecond << " %/s");
        KFExportSuccessWindowController window;
        KFExportSuccessController* page = window.content();
        page->fileName = QStringLiteral("MyVideo_1.mp4");
        page->initExportView();
        qint64 now = 0; // ms; ticks come a little late, as on a busy machine
        auto progressAt = [&](qint64 ms) {
            const double s = ms / 1000.0;
            return s < c.setupSeconds ? (s < 0.5 ? 0.0 : 0.1) : std::min(99.9, (s - c.setupSeconds) * c.percentPerSecond);
        };
        page->progressSource = [&](VE_COMPOSITION) { return progressAt(now); };
        page->clockSource = [&] { return now; };
        page->showTimer()->start();
        const double endSeconds = c.setupSeconds + 100 / c.percentPerSecond;
        int checked = 0;
        for (int tick = 0; now / 1000.0 < endSeconds - 1; ++tick, now += 1000 + (tick % 3) * 37) {
            page->countTime();
            if (page->progrossVal < 25)
                continue;
            const double real = endSeconds - now / 1000.0;
            ASSERT_GE(page->remainingSeconds(), 0);
            EXPECT_NEAR(page->remainingSeconds(), real, 0.15 * real) << "at " << page->progrossVal << " %";
            ++checked;
        }
        EXPECT_GT(checked, 0);
        page->showTimer()->stop();
    }
}

// After a bit rate of one's own in the advanced settings, no quality is shown as chosen;
// a typed rate equal to a quality's default shows that quality.
TEST(ExportSafety, TheQualityShownFollowsTheBitRate)
{
    useFormat(KFExportFormatMp4); // 7000, 5000, 4000
    const struct {
        int quality;
        const char* rate;
        int shown;
    } cases[] = {{1, "5000", 1}, {1, "1234", -1}, {1, "7000", 0}, {0, "7000", 0}, {2, "4000", 2}};
    for (const auto& c : cases)
        EXPECT_EQ(KFExportContentView::qualityShown(c.quality, QString::fromLatin1(c.rate)), c.shown) << c.rate;
    useFormat(KFExportFormatMp3); // its qualities name sound rates: 320, 192, 128
    EXPECT_EQ(KFExportContentView::qualityShown(1, QStringLiteral("128")), 2);
    EXPECT_EQ(KFExportContentView::qualityShown(2, QStringLiteral("320")), 0);
    EXPECT_EQ(KFExportContentView::qualityShown(1, QStringLiteral("256")), -1);
    EXPECT_EQ(KFExportContentView::qualityShown(0, QString()), -1);
}
