// Archiving a project: the zip's contents and progress, an archive opened
// elsewhere, failures and cancels that leave nothing, and the archive dialog.
#include "test_save_helpers.h"

#include "CustomBtn.h"
#include "Dispatch.h"
#include "KFArchiveProgressViewController.h"
#include "KFButton.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "StringUtils.h"
#include "KFLabel.h"
#include "KFProjectManager+Archive.h"
#include "ProjectFileReader.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "UnpackUtil.h"

#include <QFile>
#include <QFontMetricsF>
#include <QProcess>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include <unistd.h>

using namespace saveopen;

namespace {

struct ArchiveRun {
    KFArchiveResult result;
    QList<double> progress;
};

// Runs the archive step on a worker thread, as the dialog does, while this
// thread keeps its event loop going.
// With cancelAfter below 1, the run is cancelled once its progress passed it.
ArchiveRun runArchive(const QString& zip, const KFProjectManager::CategoryList& rows,
                      const KFProjectManager::MaterialDic& items, double cancelAfter = 2.0)
{
    auto run = std::make_shared<ArchiveRun>();
    auto mutex = std::make_shared<std::mutex>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto last = std::make_shared<std::atomic<double>>(0.0);
    dispatch::globalAsync([=] {
        auto progress = [run, mutex, last](double p) {
            std::lock_guard lock(*mutex);
            run->progress.append(p);
            last->store(p);
        };
        auto cancelled = [last, cancelAfter] { return last->load() > cancelAfter; };
        KFArchiveResult r = KFProjectArchiving::archivePVEToZipFile(zip, rows, items, progress, cancelled);
        std::lock_guard lock(*mutex);
        run->result = r;
        done->store(true);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 60000));
    std::lock_guard lock(*mutex);
    return *run;
}

// Three clips, two of them from the same file, on a main and a PIP row.
struct Project {
    KFProjectManager::CategoryList rows = rowsOf({0, 1});
    KFProjectManager::MaterialDic items;
    QString shared, other;
};

Project threeClips()
{
    Project p;
    p.shared = rwtest::makeTestVideo(1.0, 320, 240);
    p.other = rwtest::makeTestVideo(1.0, 160, 120, 25, true, QStringLiteral("mov"));
    p.items.insert(QStringLiteral("0"), {itemOf(p.shared, 0, 0, 1), itemOf(p.shared, 1, 0, 1)});
    p.items.insert(QStringLiteral("1"), {itemOf(p.other, 0.5, 0, 1, 4)});
    return p;
}

QString randomFile(const QString& dir, qsizetype bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    QRandomGenerator rng(42);
    rng.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
    const QString path = dir + QStringLiteral("/big.mp4");
    writeAll(path, data);
    return path;
}

} // namespace

TEST(ProjectArchive, ZipHoldsProjectAndOneCopyPerFileAndOpensElsewhere)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const Project project = threeClips();
    const QString dir = rwtest::makeTempDir(QStringLiteral("archive"));
    const QString zip = dir + QStringLiteral("/VE Project_1.zip");
    // A folder of the archive's name beside the zip is none of the archive's business.
    QDir().mkpath(dir + QStringLiteral("/VE Project_1"));
    writeAll(dir + QStringLiteral("/VE Project_1/mine.txt"), "user data");

    KFProjectArchiving::setArchiveZipFile(zip);
    EXPECT_EQ(pm.archiveZipFile(), zip);
    EXPECT_EQ(QFileInfo(pm.archivePVEFile()).fileName(), QStringLiteral("VE Project_1.pve"));
    EXPECT_EQ(folderEntries(dir), QStringList{"VE Project_1"}); // nothing made yet
    pm.setIsProjectChanged(true);
    pm.setAspectRationType(2);

    const ArchiveRun run = runArchive(QString(), project.rows, project.items);
    ASSERT_TRUE(run.result.ok) << run.result.errorMessage.toStdString();
    EXPECT_EQ(run.result.zipFile, zip);
    // The archive is a copy elsewhere: the project's own file is not written, so
    // its unsaved changes stay marked.
    EXPECT_TRUE(pm.isProjectChanged());

    // Progress: one step per clip up to a half, then the zip's entries up to the whole.
    ASSERT_GE(run.progress.size(), 4);
    EXPECT_NEAR(run.progress[0], 1.0 / 6, 1e-9);
    EXPECT_NEAR(run.progress[1], 2.0 / 6, 1e-9);
    EXPECT_NEAR(run.progress[2], 3.0 / 6, 1e-9);
    for (qsizetype i = 3; i < run.progress.size(); ++i) {
        EXPECT_GE(run.progress[i], 0.5);
        EXPECT_GE(run.progress[i], run.progress[i - 1]);
    }
    EXPECT_EQ(run.progress.last(), 1.0);

    // Only the zip is new; the user's folder is as it was.
    EXPECT_EQ(folderEntries(dir), (QStringList{"VE Project_1", "VE Project_1.zip"}));
    EXPECT_EQ(folderEntries(dir + QStringLiteral("/VE Project_1")), QStringList{"mine.txt"});
    EXPECT_TRUE(pm.archiveDirectory().isEmpty());

    const QStringList entries = zipEntries(zip);
    EXPECT_TRUE(entries.contains(QStringLiteral("VE Project_1/VE Project_1.pve")));
    QStringList media;
    for (const QString& e : entries) {
        EXPECT_TRUE(e.startsWith(QStringLiteral("VE Project_1/"))) << e.toStdString();
        EXPECT_FALSE(e.contains(QStringLiteral("mine.txt")));
        if (e.endsWith(QStringLiteral(".mp4")) || e.endsWith(QStringLiteral(".mov")))
            media.append(e);
    }
    ASSERT_EQ(media.size(), 2) << entries.join(QLatin1Char(' ')).toStdString();
    for (const QString& m : media)
        EXPECT_TRUE(m.startsWith(QStringLiteral("VE Project_1/Material/")));

    // The zip itself opened as a project is named for what it is, by the
    // reader of files and of texts alike.
    QFile zipped(zip);
    ASSERT_TRUE(zipped.open(QIODevice::ReadOnly));
    const QByteArray zipText = zipped.readAll();
    // A packed project with its media is larger than any project file may be.
    const QString large = rwtest::makeTempDir(QStringLiteral("large-zip")) + QStringLiteral("/film.zip");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(zipText);
        f.write(QByteArray(int(ProjectFileReader::kMaxFileSize), '\0'));
    }
    for (const auto& refused : {ProjectFileReader::readFile(zip), ProjectFileReader::parse(zipText),
                                ProjectFileReader::readFile(large)}) {
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.errorMessage.contains(QStringLiteral("zip archive"))) << refused.errorMessage.toStdString();
    }

    // Unzipped elsewhere, the project finds every media file in its own folder.
    const QString elsewhere = rwtest::makeTempDir(QStringLiteral("moved"));
    ASSERT_TRUE(UnpackUtil::unzipArchive(zip, elsewhere));
    const QString moved = elsewhere + QStringLiteral("/VE Project_1/VE Project_1.pve");
    const auto read = ProjectFileReader::readFile(moved);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.model->TimeZoom, 360);
    EXPECT_EQ(read.model->AspectRation, 2);
    ASSERT_TRUE(KFProjectOpening::openFile(moved).ok);
    ASSERT_TRUE(loadNow());
    const auto items = pm.materialArrayDic();
    ASSERT_EQ(items.value(QStringLiteral("0")).size(), 2);
    ASSERT_EQ(items.value(QStringLiteral("1")).size(), 1);
    EXPECT_EQ(items.value(QStringLiteral("0"))[0]->filePath(), items.value(QStringLiteral("0"))[1]->filePath());
    for (const auto& list : items) {
        for (const auto& item : list) {
            EXPECT_TRUE(item->filePath().startsWith(elsewhere + QStringLiteral("/VE Project_1/Material/")))
                << item->filePath().toStdString();
            EXPECT_TRUE(QFileInfo(item->filePath()).isFile());
        }
    }
}

TEST(ProjectArchive, FailedOrCancelledArchiveLeavesNothing)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const Project project = threeClips();
    const QString dir = rwtest::makeTempDir(QStringLiteral("nozip"));

    struct Case {
        const char* name;
        QString zip;
        KFProjectManager::MaterialDic items;
        double cancelAfter;
        bool expectCancelled;
        QString messageHas;
    };
    auto missingItems = project.items;
    missingItems[QStringLiteral("1")] = {itemOf(project.other, 0, 0, 1, 4)};
    missingItems[QStringLiteral("1")][0]->setFilePath(dir + QStringLiteral("/deleted clip.mp4"));
    // A disk too small for the media (where one can be mounted), an older archive on it.
    const QString small = dir + QStringLiteral("/small");
    QDir().mkpath(small);
    rwtest::SmallDisk disk(small, QStringLiteral("512k"));
    writeAll(small + QStringLiteral("/f.zip"), "an older archive on a small disk");
    auto big = KFTrackMaterialModel::create();
    big->setFilePath(randomFile(rwtest::makeTempDir(QStringLiteral("big")), 2 * 1024 * 1024));
    big->setMediaRightTime(1);
    const KFProjectManager::MaterialDic bigItems{{QStringLiteral("0"), {big}}};
    // A disk the media fit on, but not their zip beside them.
    const QString tight = dir + QStringLiteral("/tight");
    QDir().mkpath(tight);
    rwtest::SmallDisk tightDisk(tight, QStringLiteral("2560k"));
    writeAll(tight + QStringLiteral("/g.zip"), "an older archive on a tight disk");
    auto mid = KFTrackMaterialModel::create();
    mid->setFilePath(randomFile(rwtest::makeTempDir(QStringLiteral("mid")), 1400 * 1024));
    mid->setMediaRightTime(1);
    const KFProjectManager::MaterialDic midItems{{QStringLiteral("0"), {mid}}};
    const Case cases[] = {
        {"cancelled while copying", dir + "/a.zip", project.items, 0.1, true, {}},
        {"cancelled while zipping, an older zip in place", dir + "/b.zip", project.items, 0.5, true, {}},
        {"media file missing", dir + "/c.zip", missingItems, 2.0, false, "deleted clip.mp4"},
        {"zip path is a folder", dir + "/d.zip", project.items, 2.0, false, {}},
        {"folder of the zip missing", dir + "/gone/e.zip", project.items, 2.0, false, {}},
        {"disk full", small + "/f.zip", bigItems, 2.0, false,
         "The disk is full: the archive " + small + "/f.zip could not be written. The archive that was there is "
         "kept as it was."},
        {"disk full while zipping", tight + "/g.zip", midItems, 2.0, false,
         "The disk is full: the archive " + tight + "/g.zip could not be written. The archive that was there is "
         "kept as it was."},
    };
    QDir().mkpath(dir + QStringLiteral("/d.zip"));
    writeAll(dir + QStringLiteral("/b.zip"), "an older archive");
    const QStringList before = folderEntries(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.zip.startsWith(small) && !disk.mounted) || (c.zip.startsWith(tight) && !tightDisk.mounted))
            continue; // no small disk to fill on this machine
        pm.setIsProjectChanged(true);
        KFProjectArchiving::setArchiveZipFile(c.zip);
        const ArchiveRun run = runArchive(c.zip, project.rows, c.items, c.cancelAfter);
        if (c.cancelAfter == 0.5) {
            EXPECT_GT(run.progress.last(), 0.5); // the zip had begun
        }
        EXPECT_FALSE(run.result.ok);
        EXPECT_EQ(run.result.cancelled, c.expectCancelled);
        if (!c.expectCancelled) {
            EXPECT_FALSE(run.result.errorMessage.isEmpty());
        }
        if (!c.messageHas.isEmpty()) {
            EXPECT_TRUE(run.result.errorMessage.contains(c.messageHas)) << run.result.errorMessage.toStdString();
        }
        EXPECT_TRUE(pm.isProjectChanged());
        EXPECT_EQ(folderEntries(dir), before);
        EXPECT_EQ(readAll(dir + QStringLiteral("/b.zip")), QByteArray("an older archive"));
        EXPECT_EQ(readAll(small + QStringLiteral("/f.zip")), QByteArray("an older archive on a small disk"));
        EXPECT_EQ(folderEntries(small), QStringList{QStringLiteral("f.zip")});
        EXPECT_EQ(readAll(tight + QStringLiteral("/g.zip")), QByteArray("an older archive on a tight disk"));
        EXPECT_EQ(folderEntries(tight), QStringList{QStringLiteral("g.zip")});
        EXPECT_TRUE(pm.archiveDirectory().isEmpty());
    }
}

constexpr char kStagingChildZip[] = "RW_TEST_STAGING_CHILD_ZIP";

// Run as a child by the test below: an archive to the zip named in kStagingChildZip
// that stops once it has staged a copy, until it is killed.
TEST(ProjectArchive, DISABLED_StagesUntilKilled)
{
    const QString zip = qEnvironmentVariable(kStagingChildZip);
    ASSERT_FALSE(zip.isEmpty());
    ProjectStateGuard guard;
    auto item = KFTrackMaterialModel::create();
    item->setFilePath(randomFile(rwtest::makeTempDir(QStringLiteral("media")), 256 * 1024));
    item->setMediaRightTime(1);
    KFProjectArchiving::setArchiveZipFile(zip);
    KFProjectArchiving::archivePVEToZipFile(zip, rowsOf({0}), {{QStringLiteral("0"), {item}}}, [](double) {
        std::puts("staged");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
}

// An archive killed midway (SIGKILL) leaves its staging folder, a copy of every media
// file. The next archive into that folder removes it, and never the staging folder of
// an archive still at work in another process.
TEST(ProjectArchive, TheNextArchiveRemovesWhatAKilledOneStaged)
{
    ProjectStateGuard guard;
    const Project project = threeClips();
    const QString dir = rwtest::makeTempDir(QStringLiteral("killed"));
    auto stagingChild = [](const QString& zip) {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = rwtest::childEnvironment();
        env.insert(QString::fromLatin1(kStagingChildZip), zip);
        child->setProcessEnvironment(env);
        child->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_also_run_disabled_tests"),
                      QStringLiteral("--gtest_filter=ProjectArchive.DISABLED_StagesUntilKilled")});
        QByteArray out;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                out += child->readAllStandardOutput();
                return out.contains("staged\n") || child->state() == QProcess::NotRunning;
            },
            60000));
        EXPECT_TRUE(out.contains("staged\n")) << out.toStdString();
        return child;
    };
    auto alive = stagingChild(dir + QStringLiteral("/other.zip"));
    auto killed = stagingChild(dir + QStringLiteral("/film.zip"));
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished());
    const QStringList staged = folderEntries(dir);
    ASSERT_EQ(staged.size(), 2) << staged.join(QLatin1Char(' ')).toStdString();
    const QString aliveStaging = staged.filter(QStringLiteral(".other.archive-")).value(0);
    ASSERT_FALSE(aliveStaging.isEmpty());

    // To the killed archive's name: its staging goes, the live one's stays.
    ASSERT_TRUE(runArchive(dir + QStringLiteral("/film.zip"), project.rows, project.items).result.ok);
    EXPECT_EQ(folderEntries(dir), (QStringList{aliveStaging, QStringLiteral("film.zip")}));

    // Once that one is killed too, an archive of another name into the folder takes it.
    alive->kill();
    ASSERT_TRUE(alive->waitForFinished());
    ASSERT_TRUE(runArchive(dir + QStringLiteral("/second.zip"), project.rows, project.items).result.ok);
    EXPECT_EQ(folderEntries(dir), (QStringList{QStringLiteral("film.zip"), QStringLiteral("second.zip")}));
}

TEST(ProjectArchive, DialogShowsWhereTheZipWentOrWhyItFailed)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const Project project = threeClips();
    const QString dir = rwtest::makeTempDir(QStringLiteral("dialog"));
    QStringList revealed;
    KFArchiveProgressViewController::setRevealFileHandler([&](const QString& p) { revealed.append(p); });

    auto missingItems = project.items;
    missingItems[QStringLiteral("1")] = {itemOf(project.other, 0, 0, 1, 4)};
    missingItems[QStringLiteral("1")][0]->setFilePath(dir + QStringLiteral("/deleted clip.mp4"));
    // A clip whose file was away when the project was opened: the archive is made
    // without it and names it.
    auto awayItems = project.items;
    awayItems[QStringLiteral("1")] = {itemOf(project.other, 0, 0, 1, 4)};
    awayItems[QStringLiteral("1")][0]->setOffline(KFTrackMaterialModel::Offline::Missing);
    struct Case {
        const char* name;
        QString zip;
        bool ok;
        KFProjectManager::MaterialDic items;
        bool away = false;
    };
    const Case cases[] = {
        {"finished", dir + QStringLiteral("/done.zip"), true, project.items},
        {"failed", dir + QStringLiteral("/missing folder/failed.zip"), false, project.items},
        {"media file missing", dir + QStringLiteral("/missing.zip"), false, missingItems},
        {"made without a file that is away", dir + QStringLiteral("/away.zip"), true, awayItems, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        revealed.clear();
        pm.setIsProjectChanged(true);
        KFProjectArchiving::setArchiveZipFile(c.zip);
        KFArchiveProgressWindowController window;
        auto* vc = new KFArchiveProgressViewController;
        vc->categoryArray = project.rows;
        vc->materialViewDic = c.items;
        window.setContentViewController(vc);
        EXPECT_EQ(vc->titleLabel()->stringValue(), QStringLiteral("打包项目"));
        EXPECT_EQ(vc->cancelButton()->title(), QStringLiteral("取消"));
        QList<bool> finished;
        QObject::connect(vc, &KFArchiveProgressViewController::archiveFinished, [&](bool ok) { finished.append(ok); });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_TRUE(vc->archiveProgress()->isVisible());
        EXPECT_FALSE(vc->openFolderButton()->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 60000));
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished[0], c.ok);
        EXPECT_TRUE(vc->isArchived());
        EXPECT_FALSE(vc->archiveProgress()->isVisible());
        EXPECT_FALSE(vc->percentLabel()->isVisible());
        EXPECT_TRUE(vc->messageLabel()->isVisible());
        EXPECT_EQ(vc->cancelButton()->title(), QStringLiteral("确定"));
        if (c.away) {
            // Made, but not whole: the file left out is named, never the plain success.
            const QString name = QFileInfo(project.other).fileName();
            EXPECT_EQ(vc->messageLabel()->stringValue(),
                      QStringLiteral("归档完成，但素材“%1”不在原处，没有打包。文件保存至：").arg(name));
            EXPECT_TRUE(vc->messageLabel()->toolTip().contains(QDir::toNativeSeparators(project.other)));
            EXPECT_TRUE(QFileInfo::exists(c.zip));
        } else if (c.ok) {
            EXPECT_EQ(vc->messageLabel()->stringValue(), QStringLiteral("归档文件压缩完成，文件保存至："));
            EXPECT_EQ(vc->archiveFileButton()->title(), c.zip);
            EXPECT_TRUE(vc->archiveFileButton()->isVisible());
            EXPECT_TRUE(vc->serviceButton()->isVisible());
            EXPECT_TRUE(vc->openFolderButton()->isVisible());
            EXPECT_TRUE(pm.isProjectChanged());
            QTest::mouseClick(vc->openFolderButton(), Qt::LeftButton, {}, vc->openFolderButton()->rect().center());
            QTest::mouseClick(vc->archiveFileButton(), Qt::LeftButton, {}, QPoint(5, 10));
            EXPECT_EQ(revealed, (QStringList{c.zip, c.zip}));
        } else {
            // No success look: the reason instead of the path and links.
            // The whole reason (the files it names, what became of an older archive),
            // and room enough to show it.
            KFLabel* label = vc->messageLabel();
            EXPECT_EQ(label->stringValue(), QStringLiteral("归档失败：") + vc->archiveResult().errorMessage);
            const QFontMetricsF fm(label->font());
            const QRectF needed = fm.boundingRect(QRectF(0, 0, label->width(), 10000), Qt::TextWordWrap,
                                                  label->stringValue());
            // What the label draws: every line of it (not one short), within the label.
            const double shown = label->fieldCell()->cellSizeForBounds(QRectF(label->rect())).height();
            EXPECT_GT(shown, needed.height() - fm.lineSpacing() / 2) << label->stringValue().toStdString();
            EXPECT_LE(shown, label->height()) << label->stringValue().toStdString();
            EXPECT_FALSE(vc->archiveFileButton()->isVisible());
            EXPECT_FALSE(vc->serviceButton()->isVisible());
            EXPECT_FALSE(vc->openFolderButton()->isVisible());
            EXPECT_TRUE(pm.isProjectChanged());
            EXPECT_FALSE(QFileInfo::exists(c.zip));
        }
        // OK closes without cancelling anything.
        QTest::mouseClick(vc->cancelButton(), Qt::LeftButton, {}, vc->cancelButton()->rect().center());
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(pm.isCancelArchive());
    }
    KFArchiveProgressViewController::setRevealFileHandler({});
}

TEST(ProjectArchive, DialogCancelLeavesNoZipAndNoFolder)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString dir = rwtest::makeTempDir(QStringLiteral("dlgcancel"));
    const QString media = rwtest::makeTempDir(QStringLiteral("big"));
    // A clip large enough that zipping it takes a while.
    auto big = KFTrackMaterialModel::create();
    big->setFilePath(randomFile(media, 48ll * 1024 * 1024));
    big->setMediaRightTime(1);
    const auto rows = rowsOf({0});
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {big}}};
    const QString zip = dir + QStringLiteral("/big.zip");
    KFProjectArchiving::setArchiveZipFile(zip);
    pm.setIsProjectChanged(true);

    KFArchiveProgressWindowController window;
    auto* vc = new KFArchiveProgressViewController;
    vc->categoryArray = rows;
    vc->materialViewDic = items;
    int finished = 0;
    QObject::connect(vc, &KFArchiveProgressViewController::archiveFinished, [&] { ++finished; });
    window.setContentViewController(vc);
    window.show();
    // Past the copying, inside the zip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vc->progrossVal() >= 50; }, 30000));
    ASSERT_TRUE(KFProjectArchiving::isRunning()) << "the archive ended before the click";
    QTest::mouseClick(vc->cancelButton(), Qt::LeftButton, {}, vc->cancelButton()->rect().center());
    EXPECT_FALSE(window.isVisible()); // closes at once
    EXPECT_TRUE(pm.isCancelArchive());

    ASSERT_TRUE(QTest::qWaitFor([] { return !KFProjectArchiving::isRunning(); }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(vc->isArchived());
    EXPECT_TRUE(folderEntries(dir).isEmpty()) << folderEntries(dir).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(pm.isProjectChanged());
}

namespace {

// Every path of an archived project file in one list: each must name a file
// inside the archive ("?"), in the library ("*") or among the resources ("|").
QStringList pathsOf(const KFProjectModel& model)
{
    QStringList out;
    for (const auto& line : model.TimeLine) {
        for (const auto& rec : line->MaterialList) {
            out << rec->FilePath << rec->MaterialCover << rec->MaterialPath << rec->ReverseFile << rec->bkImage
                << rec->MA_Config;
            if (rec->Trans)
                out << rec->Trans->TransFile << rec->Trans->TransCover;
        }
    }
    out.removeAll(QString());
    return out;
}

// A library package as the material library leaves it in the per-user folder:
// <kind>/<item>/thumb.png and the unpacked package <kind>/<item>/<item>/...
struct LibraryPackage {
    QString folder; // <library>/<kind>/<item>
    QString main;   // the file items name
};

// Music is not unpacked: <kind>/<item>/<item>.mp3.
LibraryPackage makePackage(const QString& kind, const QString& item, const QString& file, const QByteArray& data,
                           bool unpacked = true)
{
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    LibraryPackage p;
    p.folder = net + QLatin1Char('/') + kind + QLatin1Char('/') + item;
    p.main = p.folder + QLatin1Char('/') + (unpacked ? item + QLatin1Char('/') : QString()) + file;
    QDir().mkpath(QFileInfo(p.main).path());
    writeAll(p.main, data);
    writeAll(p.folder + QStringLiteral("/thumb.png"), readAll(rwtest::makeColorPicture(QStringLiteral("gray"), 8, 8)));
    writeAll(p.folder + QLatin1Char('/') + item + QStringLiteral(".zip"), "the downloaded package");
    return p;
}

} // namespace

// A project with a library transition, an entry animation, library music, a
// reversed clip and a background picture, archived and opened where neither
// its media nor the caches are: everything comes back, nothing is named outside
// the archive, and what cannot come back is named.
TEST(ProjectArchive, LibraryItemsReversedClipsAndBackgroundsTravelInTheArchive)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    const QString home = rwtest::makeTempDir(QStringLiteral("firstuser"));
    // The user's media, moved away after archiving.
    const QString clip = home + QStringLiteral("/clip.mp4");
    const QString reversed = home + QStringLiteral("/cache/reversed.mp4");
    const QString backdrop = home + QStringLiteral("/backdrop.png");
    QDir().mkpath(home + QStringLiteral("/cache"));
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1.0, 160, 120), clip));
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1.0, 160, 120, 25, false), reversed));
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("olive"), 16, 16), backdrop));
    const LibraryPackage circle = makePackage(QStringLiteral("transition"), QStringLiteral("圆形"),
                                              QStringLiteral("circle.frag"), "void main() {}");
    const LibraryPackage zoom = makePackage(QStringLiteral("mediaAnimate"), QStringLiteral("放大"),
                                            QStringLiteral("config.json"), "{\"effects\":[]}");
    const LibraryPackage joy = makePackage(QStringLiteral("cloud_music"), QStringLiteral("欢乐"),
                                           QStringLiteral("欢乐.mp3"), readAll(rwtest::makeTone(1.0)), false);
    // The music list names where the music came from.
    const QString musicList = net + QStringLiteral("/cloud_music/SaveList_7.json");
    writeAll(musicList, "{\"data\":[{\"name\":\"欢乐\",\"file\":\"http://127.0.0.1:9/music/joy.mp3?v=2\"}]}");
    struct Cleanup {
        QStringList folders;
        ~Cleanup()
        {
            for (const QString& f : folders)
                QDir(f).removeRecursively();
        }
    } cleanup{{circle.folder, zoom.folder, joy.folder, home}};

    auto main = itemOf(clip, 0, 0, 1);
    auto transition = VEMediaHelper::getNetworkMediaInfo(circle.main);
    transition->setMaterialType(KFMaterialTypeTransition);
    transition->setName(QStringLiteral("圆形"));
    main->setTransitionModel(transition);
    main->media()->setMaConfig(zoom.main);
    main->media()->setMaDurationTime(0.5);
    main->media()->setIsReverse(true);
    main->media()->setReversePath(reversed);
    main->media()->setBackgroundType(2);
    main->media()->setBackgroundImagePath(backdrop);
    auto music = VEMediaHelper::getNetworkMediaInfo(joy.main);
    music->setMaterialType(KFMaterialTypeAudio);
    music->setMediaRightTime(1);
    // The user's own music, after the library's.
    const QString song = home + QStringLiteral("/song.mp3");
    ASSERT_TRUE(QFile::copy(rwtest::makeTone(1.0, 660.0), song));
    auto ownMusic = itemOf(song, 1, 0, 1, KFMaterialTypeAudio);
    const auto rows = rowsOf({0, 5});
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {main}}, {QStringLiteral("1"), {music, ownMusic}}};

    const QString zip = rwtest::makeTempDir(QStringLiteral("packed")) + QStringLiteral("/film.zip");
    KFProjectArchiving::setArchiveZipFile(zip);
    const ArchiveRun run = runArchive(zip, rows, items);
    ASSERT_TRUE(run.result.ok) << run.result.errorMessage.toStdString();
    // The packages as the library folder holds them, without the zips they were unpacked from.
    QStringList library;
    for (const QString& e : zipEntries(zip))
        if (e.startsWith(QStringLiteral("film/Library/")))
            library << e.mid(13);
    library.sort();
    EXPECT_EQ(library, (QStringList{QStringLiteral("cloud_music/%1.mp3").arg(kf::MD5ForLower16Bate(QStringLiteral("http://127.0.0.1:9/music/joy.mp3"))),
                                    QStringLiteral("mediaAnimate/放大/thumb.png"), QStringLiteral("mediaAnimate/放大/放大/config.json"),
                                    QStringLiteral("transition/圆形/thumb.png"), QStringLiteral("transition/圆形/圆形/circle.frag")}))
        << library.join(QLatin1Char(' ')).toStdString();

    // Another user: the media moved away, the library folder without these packages.
    QDir(home).removeRecursively();
    for (const QString& f : {circle.folder, zoom.folder, joy.folder})
        QDir(f).removeRecursively();
    QFile::remove(musicList);
    const QString elsewhere = rwtest::makeTempDir(QStringLiteral("seconduser"));
    ASSERT_TRUE(UnpackUtil::unzipArchive(zip, elsewhere));
    const QString unpacked = elsewhere + QStringLiteral("/film");
    const QString project = unpacked + QStringLiteral("/film.pve");
    const auto read = ProjectFileReader::readFile(project);
    ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
    for (const QString& path : pathsOf(*read.model)) {
        EXPECT_TRUE(path.startsWith(QLatin1Char('?')) || path.startsWith(QLatin1Char('*')) || path.startsWith(QLatin1Char('|')))
            << "points outside the archive: " << path.toStdString();
        // A file of the archive's own is in it.
        if (path.startsWith(QLatin1Char('?')))
            EXPECT_TRUE(QFileInfo(unpacked + QLatin1Char('/') + QString(path.mid(1)).replace(QLatin1Char('\\'), QLatin1Char('/'))).isFile())
                << "names a file the archive does not hold: " << path.toStdString();
    }

    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult load = KFProjectOpening::initProjectData();
    EXPECT_TRUE(load.notes.isEmpty()) << KFProjectOpening::notesMessage(load.notes).toStdString();
    ASSERT_TRUE(KFProjectOpening::finishLoad(load));
    const auto loaded = pm.materialArrayDic();
    ASSERT_EQ(loaded.value(QStringLiteral("0")).size(), 1);
    const auto clipBack = loaded.value(QStringLiteral("0"))[0];
    EXPECT_TRUE(clipBack->filePath().startsWith(unpacked + QStringLiteral("/Material/")));
    ASSERT_TRUE(clipBack->transitionModel());
    EXPECT_TRUE(QFileInfo(clipBack->transitionModel()->filePath()).isFile()) << clipBack->transitionModel()->filePath().toStdString();
    EXPECT_EQ(readAll(clipBack->transitionModel()->filePath()), QByteArray("void main() {}"));
    EXPECT_TRUE(QFileInfo(clipBack->media()->maConfig()).isFile()) << clipBack->media()->maConfig().toStdString();
    EXPECT_TRUE(clipBack->media()->isReverse());
    EXPECT_TRUE(clipBack->media()->reversePath().startsWith(unpacked + QStringLiteral("/Material/")))
        << clipBack->media()->reversePath().toStdString();
    EXPECT_TRUE(QFileInfo(clipBack->media()->reversePath()).isFile());
    EXPECT_TRUE(clipBack->media()->backgroundImagePath().startsWith(unpacked + QStringLiteral("/Material/")));
    EXPECT_TRUE(QFileInfo(clipBack->media()->backgroundImagePath()).isFile());
    const QString musicRow = QString::number(typesOf(pm.categoryArray()).indexOf(5));
    ASSERT_EQ(loaded.value(musicRow).size(), 2);
    EXPECT_EQ(readAll(loaded.value(musicRow)[1]->filePath()), readAll(rwtest::makeTone(1.0, 660.0)));
    const auto musicBack = loaded.value(musicRow)[0];
    EXPECT_TRUE(QFileInfo(musicBack->filePath()).isFile()) << musicBack->filePath().toStdString();
    EXPECT_EQ(readAll(musicBack->filePath()), readAll(rwtest::makeTone(1.0)));

    // Neither in the library folder nor in the archive, nor known to the kept
    // catalogue (and no material server to ask): the opening names each of them,
    // and the items stay in the project.
    QDir(unpacked + QStringLiteral("/Library")).removeRecursively();
    for (const QString& kind : {QStringLiteral("transition/圆形"), QStringLiteral("mediaAnimate/放大"),
                                QStringLiteral("cloud_music")})
        QDir(net + QLatin1Char('/') + kind).removeRecursively();
    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult bare = KFProjectOpening::initProjectData();
    const QString said = KFProjectOpening::notesMessage(bare.notes);
    EXPECT_EQ(bare.notes.unrestored.size() + bare.notes.unfetched.size(), 3) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("圆形"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("animation"))) << said.toStdString();
    ASSERT_TRUE(KFProjectOpening::finishLoad(bare));
    EXPECT_EQ(pm.materialArrayDic().value(musicRow).size(), 2);
    EXPECT_TRUE(pm.materialArrayDic().value(QStringLiteral("0"))[0]->transitionModel());
}

// A saved project keeps the library packages its items use beside it, in
// "<name>.assets": copied with it to another user whose library lacks them, it
// opens with all of them and names nothing missing.
TEST(ProjectArchive, ASavedProjectKeepsItsLibraryFilesBesideIt)
{
    ProjectStateGuard guard;
    const QString home = rwtest::makeTempDir(QStringLiteral("assetsuser"));
    const QString clip = home + QStringLiteral("/clip.mp4");
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1.0, 160, 120), clip));
    const LibraryPackage circle = makePackage(QStringLiteral("transition"), QStringLiteral("圆形"),
                                              QStringLiteral("circle.frag"), "void main() {}");
    const LibraryPackage zoom = makePackage(QStringLiteral("mediaAnimate"), QStringLiteral("放大"),
                                            QStringLiteral("config.json"), "{\"effects\":[]}");
    struct Cleanup {
        QStringList folders;
        ~Cleanup()
        {
            for (const QString& f : folders)
                QDir(f).removeRecursively();
        }
    } cleanup{{circle.folder, zoom.folder, home}};
    auto main = itemOf(clip, 0, 0, 1);
    auto transition = VEMediaHelper::getNetworkMediaInfo(circle.main);
    transition->setMaterialType(KFMaterialTypeTransition);
    transition->setName(QStringLiteral("圆形"));
    main->setTransitionModel(transition);
    main->media()->setMaConfig(zoom.main);
    main->media()->setMaDurationTime(0.5);
    const QString project = home + QStringLiteral("/film.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, rowsOf({0}), {{QStringLiteral("0"), {main}}}).ok);
    const QString assets = home + QStringLiteral("/film.assets");
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("/transition/圆形/圆形/circle.frag")).isFile());
    EXPECT_TRUE(QFileInfo(assets + QStringLiteral("/mediaAnimate/放大/放大/config.json")).isFile());

    // Another user: the project and its assets folder copied, the library without the packages.
    for (const QString& f : {circle.folder, zoom.folder})
        QDir(f).removeRecursively();
    ASSERT_FALSE(QFileInfo::exists(circle.main));
    KFProjectManager& pm = KFProjectManager::sharedManager();
    ASSERT_TRUE(KFProjectOpening::openFile(project).ok);
    const KFProjectOpening::LoadResult load = KFProjectOpening::initProjectData();
    EXPECT_TRUE(load.notes.isEmpty()) << KFProjectOpening::notesMessage(load.notes).toStdString();
    ASSERT_TRUE(KFProjectOpening::finishLoad(load));
    const auto back = pm.materialArrayDic().value(QStringLiteral("0"));
    ASSERT_EQ(back.size(), 1);
    ASSERT_TRUE(back[0]->transitionModel());
    EXPECT_EQ(readAll(back[0]->transitionModel()->filePath()), QByteArray("void main() {}"));
    EXPECT_TRUE(QFileInfo(back[0]->media()->maConfig()).isFile());
}
