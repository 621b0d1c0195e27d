// Saving the open project: the project file round trip, failed saves, the
// draft and clearing.
#include "test_save_helpers.h"

#include "Dispatch.h"
#include "KFFileManager.h"
#include "ProjectFileReader.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSemaphore>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

using namespace saveopen;

namespace {

// Makes every write of this process beyond `bytes` fail, as a full disk does.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old{};
};

struct ThreeRowProject {
    KFProjectManager::CategoryList rows = rowsOf({0, 1, 5});
    KFProjectManager::MaterialDic items;
};

ThreeRowProject makeThreeRowProject()
{
    const QString video = rwtest::makeTestVideo(2.0, 320, 240);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("0x2040ff"), 64, 48);
    const QString tone = rwtest::makeTone(2.0);
    ThreeRowProject p;
    // Main row: given out of time order; the second clip carries picture and sound settings.
    auto late = itemOf(video, 1.5, 0.5, 2.0, 0);
    late->media()->setVideoRotate(90);
    late->media()->setVideoFlip(3);
    late->media()->setContrast(20);
    late->media()->setBeautyThinFaceIntensity(40);
    late->media()->setAudioFactor(0.5f);
    late->media()->setAudioFadeIn(250000);
    auto early = itemOf(video, 0.0, 0.0, 1.5, 0);
    early->media()->setVideoSpeed(2.0);
    p.items.insert(QStringLiteral("0"), {late, early});
    auto pip = itemOf(picture, 0.5, 0.0, 3.0, 5);
    pip->media()->setAlpha(0.75f);
    pip->media()->setShowRect(SLIDE_RECT{0.25f, 0.1f, 0.75f, 0.6f});
    p.items.insert(QStringLiteral("1"), {pip});
    auto music = itemOf(tone, 0.25, 0.0, 2.0, 12);
    music->audio()->setAudioSpeed(1.5);
    music->audio()->setAudioFactor(0.8f);
    music->audio()->setAudioFadeOut(500000);
    p.items.insert(QStringLiteral("2"), {music});
    return p;
}

void expectSameItem(const KFTrackMaterialModel& a, const KFTrackMaterialModel& b)
{
    SCOPED_TRACE(a.filePath().toStdString());
    EXPECT_EQ(a.filePath(), b.filePath());
    EXPECT_EQ(a.materialType(), b.materialType());
    EXPECT_DOUBLE_EQ(a.mediaOriginTime(), b.mediaOriginTime());
    EXPECT_DOUBLE_EQ(a.mediaLeftTime(), b.mediaLeftTime());
    EXPECT_DOUBLE_EQ(a.mediaRightTime(), b.mediaRightTime());
    EXPECT_NEAR(a.mediaTotalTime(), b.mediaTotalTime(), 1e-6);
    EXPECT_EQ(a.isImage(), b.isImage());
    EXPECT_EQ(a.hasAudioTrack(), b.hasAudioTrack());
    const VEMedia& ma = *a.media();
    const VEMedia& mb = *b.media();
    EXPECT_DOUBLE_EQ(ma.videoSpeed(), mb.videoSpeed());
    EXPECT_EQ(ma.videoRotate(), mb.videoRotate());
    EXPECT_EQ(ma.videoFlip(), mb.videoFlip());
    EXPECT_FLOAT_EQ(ma.alpha(), mb.alpha());
    EXPECT_EQ(ma.contrast(), mb.contrast());
    EXPECT_EQ(ma.beautyThinFaceIntensity(), mb.beautyThinFaceIntensity());
    EXPECT_FLOAT_EQ(ma.showRect().left, mb.showRect().left);
    EXPECT_FLOAT_EQ(ma.showRect().top, mb.showRect().top);
    EXPECT_FLOAT_EQ(ma.showRect().right, mb.showRect().right);
    EXPECT_FLOAT_EQ(ma.showRect().bottom, mb.showRect().bottom);
    if (a.materialType() == KFMaterialTypeAudio) {
        EXPECT_DOUBLE_EQ(a.audio()->audioSpeed(), b.audio()->audioSpeed());
        EXPECT_FLOAT_EQ(a.audio()->audioFactor(), b.audio()->audioFactor());
        EXPECT_EQ(a.audio()->audioFadeOut(), b.audio()->audioFadeOut());
    } else {
        EXPECT_FLOAT_EQ(ma.audioFactor(), mb.audioFactor());
        EXPECT_EQ(ma.audioFadeIn(), mb.audioFadeIn());
    }
}

} // namespace

TEST(ProjectSave, ThreeRowProjectSavesAndReopensEqual)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const ThreeRowProject project = makeThreeRowProject();
    pm.setAspectRationType(1);
    pm.setTotalTime(3500000);
    pm.setSeekTime(1200000);
    pm.setIsProjectChanged(true);

    const QString path = rwtest::makeTempDir(QStringLiteral("save")) + QStringLiteral("/三行.pve");
    const KFProjectWriteResult saved = KFProjectSaving::saveProject(project.rows, project.items, path);
    ASSERT_TRUE(saved.ok) << saved.errorMessage.toStdString();
    EXPECT_FALSE(pm.isProjectChanged());

    // Header facts of the file.
    const auto read = ProjectFileReader::readFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.model->AspectRation, 1);
    EXPECT_EQ(read.model->TotalTime, 3500000);
    EXPECT_EQ(read.model->SeekTime, 1200000);
    EXPECT_EQ(read.model->TimeZoom, 0);
    EXPECT_EQ(read.model->TimeLine.size(), 3);

    // Reopen into a project of another shape.
    pm.setAspectRationType(0);
    pm.setProjectFile(QString());
    ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
    ASSERT_TRUE(loadNow());
    EXPECT_EQ(pm.projectFile(), path);
    EXPECT_EQ(pm.aspectRationType(), 1);
    EXPECT_EQ(pm.aspectRationString(), QStringLiteral("9:16"));
    // Rows: main, PIP, the empty PIP and text rows the timeline always offers, music, empty music.
    EXPECT_EQ(typesOf(pm.categoryArray()), (QList<int64_t>{0, 1, 1, 2, 5, 5}));
    const auto items = pm.materialArrayDic();
    EXPECT_EQ(items.keys(), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("4")}));
    ASSERT_EQ(items.value(QStringLiteral("0")).size(), 2);
    ASSERT_EQ(items.value(QStringLiteral("1")).size(), 1);
    ASSERT_EQ(items.value(QStringLiteral("4")).size(), 1);
    // The main row comes back in time order.
    expectSameItem(*project.items.value(QStringLiteral("0"))[1], *items.value(QStringLiteral("0"))[0]);
    expectSameItem(*project.items.value(QStringLiteral("0"))[0], *items.value(QStringLiteral("0"))[1]);
    expectSameItem(*project.items.value(QStringLiteral("1"))[0], *items.value(QStringLiteral("1"))[0]);
    expectSameItem(*project.items.value(QStringLiteral("2"))[0], *items.value(QStringLiteral("4"))[0]);
}

// Clips of one start time on the main row (an empty clip before a picture) are
// written last first; they come back in the row's order, so that the next save
// writes the same file, however often it is saved and opened.
TEST(ProjectSave, MainRowClipsOfOneStartTimeKeepTheirOrderThroughSaves)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString video = rwtest::makeTestVideo(2.0, 160, 120);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("red"), 64, 48);
    KFProjectManager::MaterialDic items;
    items.insert(QStringLiteral("0"), {itemOf(video, 0.0, 1.0, 1.0, 0), itemOf(picture, 0.0, 0.0, 5.0, 1),
                                       itemOf(video, 5.0, 0.0, 2.0, 0)});
    const QString dir = rwtest::makeTempDir(QStringLiteral("ties"));
    QByteArray first;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString path = dir + QStringLiteral("/p%1.pve").arg(round);
        const KFProjectWriteResult saved =
            KFProjectSaving::saveProject(round == 0 ? rowsOf({0, 1, 2, 5}) : pm.categoryArray(),
                                         round == 0 ? items : pm.materialArrayDic(), path);
        ASSERT_TRUE(saved.ok) << saved.errorMessage.toStdString();
        QByteArray text = readAll(path);
        ASSERT_FALSE(text.isEmpty());
        if (round == 0)
            first = text;
        else
            EXPECT_TRUE(text == first) << "the save after opening wrote another file";
        ASSERT_TRUE(KFProjectOpening::openFile(path).ok);
        ASSERT_TRUE(loadNow());
        const auto row = pm.materialArrayDic().value(QStringLiteral("0"));
        ASSERT_EQ(row.size(), 3);
        EXPECT_EQ(row[0]->filePath(), video);
        EXPECT_EQ(row[1]->filePath(), picture);
        EXPECT_EQ(row[2]->filePath(), video);
    }
}

TEST(ProjectSave, FailedSaveKeepsOldFileChangedFlagAndDraft)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = rwtest::makeColorPicture(QStringLiteral("red"), 32, 32);
    const auto rows = rowsOf({0});
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {itemOf(picture, 0, 0, 3, 1)}}};
    ASSERT_TRUE(KFProjectSaving::savePVEToDraftWithArray(rows, items).ok);
    const QByteArray draftBefore = readAll(KFProjectSaving::draftFilePath());

    const QString dir = rwtest::makeTempDir(QStringLiteral("fail"));
    const QByteArray old = "{\"AspectRation\":0,\"TimeLine\":[]} old project";
    struct Case {
        const char* name;
        std::function<QString()> prepare; // answers the target path
        std::function<std::unique_ptr<FileSizeLimit>()> during;
        bool needsNonRoot = false;
        QString said; // the message, when it is known
    };
    // A disk that is full for real, where a small one can be mounted: the user
    // hears that the disk is full and that the file there is kept.
    const QString small = dir + QStringLiteral("/small");
    QDir().mkpath(small);
    rwtest::SmallDisk disk(small, QStringLiteral("256k"));
    // A read-only disk with next to nothing free: the reason is that it is read-only.
    const QString roSmall = dir + QStringLiteral("/rosmall");
    QDir().mkpath(roSmall);
    rwtest::SmallDisk roDisk(roSmall, QStringLiteral("256k"));
    auto fill = [](const QString& folder) {
        QFile filler(folder + QStringLiteral("/filler"));
        if (filler.open(QIODevice::WriteOnly))
            while (filler.write(QByteArray(4096, 'f')) == 4096 && filler.flush())
                ;
    };
    const Case cases[] = {
        {"disk full",
         [&] { QString p = dir + QStringLiteral("/full.pve"); writeAll(p, old); return p; },
         [] { return std::make_unique<FileSizeLimit>(64); }, false, {}},
        {"disk full for real",
         [&] { QString p = small + QStringLiteral("/k.pve"); writeAll(p, old); fill(small); return p; },
         [] { return std::unique_ptr<FileSizeLimit>(); }, false,
         "The disk is full: the project file " + small + "/k.pve could not be written. The file that was there is "
         "kept as it was."},
        {"read-only disk, next to nothing free",
         [&] { QString p = roSmall + QStringLiteral("/r.pve"); writeAll(p, old); roDisk.makeReadOnly(); return p; },
         [] { return std::unique_ptr<FileSizeLimit>(); }, false,
         "The project file " + roSmall + "/r.pve could not be written: Read-only file system"},
        {"target is a folder",
         [&] { QString p = dir + QStringLiteral("/folder.pve"); QDir().mkpath(p); return p; },
         [] { return std::unique_ptr<FileSizeLimit>(); }, false, {}},
        {"folder missing",
         [&] { return dir + QStringLiteral("/gone/missing.pve"); },
         [] { return std::unique_ptr<FileSizeLimit>(); }, false, {}},
        {"read-only folder",
         [&] {
             QString ro = dir + QStringLiteral("/ro");
             QDir().mkpath(ro);
             QString p = ro + QStringLiteral("/p.pve");
             writeAll(p, old);
             QFile::setPermissions(ro, QFile::ReadOwner | QFile::ExeOwner);
             return p;
         },
         [] { return std::unique_ptr<FileSizeLimit>(); }, true, {}},
        // A file the user made read-only, in a folder that may be written: a rename
        // would replace it all the same, so the save refuses it as a user's write would.
        {"read-only file",
         [&] {
             QString p = dir + QStringLiteral("/readonly.pve");
             writeAll(p, old);
             QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
             return p;
         },
         [] { return std::unique_ptr<FileSizeLimit>(); }, false,
         "The project file " + dir + "/readonly.pve could not be written: the file " + dir + "/readonly.pve is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue; // permissions do not stop the superuser
        if (!c.said.isEmpty() && std::strcmp(c.name, "read-only file") != 0 && !(disk.mounted && roDisk.mounted))
            continue; // no small disk on this machine
        const QString path = c.prepare();
        const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();
        pm.setProjectFile(path);
        pm.setIsProjectChanged(true);
        KFProjectWriteResult r;
        {
            auto limit = c.during();
            r = KFProjectSaving::saveProject(rows, items);
        }
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.errorMessage.isEmpty());
        if (!c.said.isEmpty()) {
            EXPECT_EQ(r.errorMessage, c.said);
        }
        EXPECT_TRUE(pm.isProjectChanged());
        if (!before.isEmpty()) {
            EXPECT_EQ(readAll(path), before);
        }
        // Nothing but the old entries is left in the folder (no temporary file).
        const QStringList left = folderEntries(QFileInfo(path).absolutePath());
        for (const QString& e : left)
            EXPECT_FALSE(e.contains(QStringLiteral(".pve."))) << e.toStdString();
        EXPECT_EQ(readAll(KFProjectSaving::draftFilePath()), draftBefore);
    }
    QFile::setPermissions(dir + QStringLiteral("/ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The user is told, without a modal wait.
    QWidget window;
    window.show();
    QPointer<QMessageBox> box = KFProjectSaving::showSaveFailure(&window, QStringLiteral("disk full"));
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box && box->isVisible(); }, 5000));
    EXPECT_EQ(box->informativeText(), QStringLiteral("disk full"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box; }, 5000));

    // Offered 另存为…, the user takes it: the box goes, then the other save is asked for.
    int savedAs = 0;
    box = KFProjectSaving::showSaveFailure(&window, QStringLiteral("read-only"), [&] { ++savedAs; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return box && box->isVisible(); }, 5000));
    QAbstractButton* other = nullptr;
    for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("另存为…"))
            other = b;
    ASSERT_TRUE(other);
    other->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box && savedAs == 1; }, 5000));
}

TEST(ProjectSave, DraftIsReplacedBeforeOtherDraftsGo)
{
    ProjectStateGuard guard;
    const QString folder = KFFileManager::sharedManager().draftPath();
    const QString draft = folder + QStringLiteral("/draft.pve");
    const QString picture = rwtest::makeColorPicture(QStringLiteral("green"), 32, 32);
    const auto rows = rowsOf({0, 1});
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {itemOf(picture, 0, 0, 2, 1)}}};

    ASSERT_TRUE(writeAll(draft, "old draft"));
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/OTHER.PVE"), "older draft"));
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/notes.txt"), "kept"));

    // A draft that cannot be written leaves every old draft in place.
    {
        FileSizeLimit full(16);
        EXPECT_FALSE(KFProjectSaving::savePVEToDraftWithArray(rows, items).ok);
    }
    EXPECT_EQ(readAll(draft), QByteArray("old draft"));
    EXPECT_EQ(folderEntries(folder), (QStringList{"OTHER.PVE", "draft.pve", "notes.txt"}));

    // A written draft replaces draft.pve and only then removes the other drafts.
    ASSERT_TRUE(KFProjectSaving::savePVEToDraftWithArray(rows, items).ok);
    EXPECT_EQ(folderEntries(folder), (QStringList{"draft.pve", "notes.txt"}));
    EXPECT_EQ(KFProjectSaving::draftFilePath(), draft);
    const auto read = ProjectFileReader::readFile(draft);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.model->TimeLine.size(), 1);
    EXPECT_EQ(read.model->PictureInVideoCount, 1);

    // Recovery opens the draft like any project file.
    KFProjectManager& pm = KFProjectManager::sharedManager();
    ASSERT_TRUE(KFProjectOpening::openDraftFile().ok);
    EXPECT_EQ(pm.projectFile(), KFProjectSaving::draftFilePath());
    ASSERT_TRUE(loadNow());
    EXPECT_EQ(typesOf(pm.categoryArray()), (QList<int64_t>{0, 1, 2, 5}));
    EXPECT_EQ(pm.materialArrayDic().value(QStringLiteral("0")).size(), 1);

    EXPECT_TRUE(KFProjectSaving::deleteDraftFile());
    EXPECT_EQ(KFProjectSaving::draftFilePath(), QString());
    EXPECT_EQ(folderEntries(folder), QStringList{"notes.txt"});
    const KFProjectOpenResult none = KFProjectOpening::openDraftFile();
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.errorMessage.isEmpty());
    QFile::remove(folder + QStringLiteral("/notes.txt"));
}

// Writes killed midway leave their temporaries behind: the next start clears the draft
// folder's, the next save those beside the project, and files the user named stay.
TEST(ProjectSave, TemporariesOfKilledWritesGoAtTheNextStartAndSave)
{
    ProjectStateGuard guard;
    const QString folder = KFFileManager::sharedManager().draftPath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/draft.pve"), "draft"));
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/.draft.pve.reelwright-Ab3xYz.tmp"), "{\"TimeL"));
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/.draft.pve.reelwright-0q9W8e.tmp"), "{"));
    ASSERT_TRUE(writeAll(folder + QStringLiteral("/draft.pve.0q9W8e"), "mine"));
    KFProjectSaving::removeDraftLeftovers();
    EXPECT_EQ(folderEntries(folder), (QStringList{"draft.pve", "draft.pve.0q9W8e"}));
    QFile::remove(folder + QStringLiteral("/draft.pve.0q9W8e"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/draft.pve")), QByteArray("draft"));

    const QString dir = rwtest::makeTempDir(QStringLiteral("leftovers"));
    for (const char* name : {".k.pve.reelwright-Zz81kQ.tmp", ".k.pve.reelwright-7uJ2mN.tmp", "k.pve.Zz81kQ",
                             "k.pve.201224", "k.pve.BACKUP", "k.pve.backup", ".other.pve.reelwright-Zz81kQ.tmp"})
        ASSERT_TRUE(writeAll(dir + QLatin1Char('/') + QLatin1String(name), "torn"));
    const QString picture = rwtest::makeColorPicture(QStringLiteral("blue"), 32, 32);
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {itemOf(picture, 0, 0, 2, 1)}}};
    ASSERT_TRUE(KFProjectSaving::saveProject(rowsOf({0}), items, dir + QStringLiteral("/k.pve")).ok);
    EXPECT_EQ(folderEntries(dir), (QStringList{".other.pve.reelwright-Zz81kQ.tmp", "k.pve", "k.pve.201224",
                                               "k.pve.BACKUP", "k.pve.Zz81kQ", "k.pve.backup"}));
    KFProjectSaving::deleteDraftFile();
}

// The draft timer's write: the state when it was asked for is written off the main
// thread and reported back there; a deletion of the draft (the project closing) or a
// newer write asked for before it ran wins, so no older state and no closed project's
// draft is left behind.
TEST(ProjectSave, ABackgroundDraftWritesItsSnapshotAndYieldsToLaterRequests)
{
    ProjectStateGuard guard;
    const QString picture = rwtest::makeColorPicture(QStringLiteral("blue"), 32, 32);
    const auto rows = rowsOf({0});
    auto item = itemOf(picture, 0, 0, 2, 1);
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {item}}};
    KFProjectSaving::deleteDraftFile();

    std::vector<bool> reported;
    const auto report = [&](const KFProjectWriteResult& r) { reported.push_back(r.ok); };
    KFProjectSaving::savePVEToDraftInBackground(rows, items, report);
    item->setMediaOriginTime(7.0); // edited right after the tick: the draft keeps the tick's state
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.empty(); }, 20000));
    EXPECT_EQ(reported, std::vector<bool>{true});
    const auto read = ProjectFileReader::readFile(KFProjectSaving::draftFilePath());
    ASSERT_TRUE(read.ok());
    ASSERT_EQ(read.model->TimeLine.size(), 1);
    ASSERT_EQ(read.model->TimeLine[0]->MaterialList.size(), 1);
    EXPECT_EQ(read.model->TimeLine[0]->MaterialList[0]->StartTimeLine, 0u);

    // Asked for, then the project closes before the pool gets to it: nothing comes back.
    // The writer's thread is kept busy (a holder queued ahead of the write) so that
    // the write cannot run before the deletion.
    constexpr int kHolders = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        reported.clear();
        QSemaphore hold;
        for (int i = 0; i < kHolders; ++i)
            dispatch::userFileAsync([&hold] { hold.acquire(); });
        KFProjectSaving::savePVEToDraftInBackground(rows, items, report);
        if (round == 0)
            EXPECT_TRUE(KFProjectSaving::deleteDraftFile());
        else
            EXPECT_TRUE(KFProjectSaving::savePVEToDraftWithArray(rows, items).ok); // newer state, in the foreground
        const QByteArray after = readAll(KFProjectSaving::draftFilePath());
        hold.release(kHolders);
        ASSERT_TRUE(dispatch::waitForUserFileWork(20000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(reported.empty());
        EXPECT_EQ(KFProjectSaving::draftFilePath().isEmpty(), round == 0);
        if (round == 1) {
            EXPECT_EQ(readAll(KFProjectSaving::draftFilePath()), after);
            const auto newer = ProjectFileReader::readFile(KFProjectSaving::draftFilePath());
            ASSERT_TRUE(newer.ok());
            EXPECT_EQ(newer.model->TimeLine[0]->MaterialList[0]->StartTimeLine, 7000000u);
        }
    }
    KFProjectSaving::deleteDraftFile();
}

TEST(ProjectSave, ClearProjectDataForgetsTheProject)
{
    ProjectStateGuard guard;
    KFProjectManager& pm = KFProjectManager::sharedManager();
    const QString picture = rwtest::makeColorPicture(QStringLiteral("blue"), 32, 32);
    const auto rows = rowsOf({0});
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {itemOf(picture, 0, 0, 2, 1)}}};
    ASSERT_TRUE(KFProjectSaving::savePVEToDraftWithArray(rows, items).ok);
    pm.setProjectFile(QStringLiteral("/somewhere/p.pve"));
    pm.setCategoryArray(rows);
    pm.setMaterialArrayDic(items);
    pm.setAspectRationType(2);
    pm.setIsProjectChanged(true);
    VEVirualVideo& composition = VEMediaManager::shareVirualVideo();
    composition.setDisplayRatio(1.5);

    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    KFProjectSaving::clearProjectData();
    const auto trace = rdve::testing::traceEntries();
    rdve::testing::setTraceEnabled(false);

    EXPECT_EQ(pm.projectFile(), QString());
    EXPECT_TRUE(pm.categoryArray().isEmpty());
    EXPECT_TRUE(pm.materialArrayDic().isEmpty());
    EXPECT_EQ(KFProjectSaving::draftFilePath(), QString());
    EXPECT_EQ(composition.displayRatio(), 0.0);
    // Shape and changed flag are kept.
    EXPECT_EQ(pm.aspectRationType(), 2);
    EXPECT_TRUE(pm.isProjectChanged());
    QStringList calls;
    for (const auto& e : trace)
        calls.append(QString::fromStdString(e.function));
    EXPECT_EQ(calls, (QStringList{"rdVEClearScenes", "rdVEClearCaptions"}));
}
