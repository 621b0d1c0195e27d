// Start-up and window flow: the start window, the recovery dialog and its two
// answers, a project given on the command line, and opening from the menu.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"

#include "HomeViewController.h"
#include "InitalContentWindowController.h"
#include "KFBottomMainView.h"
#include "KFFileManager.h"
#include "KFLabel.h"
#include "KFProjectManager+Open.h"
#include "ProjectTexts.h"
#include "MainTitleView.h"
#include "KFTrackContent.h"
#include "KFTrackMaterialView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "RecentProjects.h"
#include "UserDefaults.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QMenu>

using namespace apptest;

class StartupTest : public ShellTest {};

namespace {
QStringList keptDrafts()
{
    const QString folder = QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup"));
    return QDir(folder).entryList({QStringLiteral("*.pve")}, QDir::Files);
}

void removeKeptDrafts()
{
    QDir(QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup"))).removeRecursively();
}

// Waits until the hub has a loaded project (the loading window has run).
bool waitForLoaded(AppDelegate* d)
{
    return QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 8000);
}
} // namespace

TEST_F(StartupTest, LaunchWithoutDraftShowsStartWindowAtItsSizes)
{
    UserDefaults::standard().setDouble(QStringLiteral("rulerStep"), 3.0);
    AppDelegate* d = delegate();
    d->applicationWillFinishLaunching();
    d->setupInitalContentWC();
    // Right after building: 480 x 230, not shown yet.
    EXPECT_EQ(d->initalContentWC()->size(), QSize(480, 230));
    EXPECT_FALSE(d->initalContentWC()->isVisible());

    d->applicationDidFinishLaunching();
    InitalContentWindowController* start = d->initalContentWC();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start));
    EXPECT_EQ(start->size(), QSize(520, 230));
    EXPECT_FALSE(d->abnormalWC());
    EXPECT_FALSE(d->mainWC());

    // The menu keys and the ruler values of every start; the Help menu placed nowhere.
    UserDefaults& ud = UserDefaults::standard();
    EXPECT_TRUE(ud.boolForKey(QStringLiteral("NSDisabledDictationMenuItem")));
    EXPECT_TRUE(ud.boolForKey(QStringLiteral("NSDisabledCharacterPaletteMenuItem")));
    EXPECT_DOUBLE_EQ(ud.doubleForKey(QStringLiteral("rulerStep")), 8.0);
    EXPECT_EQ(ud.integerForKey(QStringLiteral("rulerViewWidth")), 3000);
    EXPECT_DOUBLE_EQ(ud.doubleForKey(QStringLiteral("sliderX")), 0.0);
    const QVariantMap raito = ud.dictionaryForKey(QStringLiteral("rulerRaito"));
    EXPECT_EQ(raito.value(QStringLiteral("valueChange")).toString(), QStringLiteral("no"));
    EXPECT_DOUBLE_EQ(raito.value(QStringLiteral("rulerRaito")).toDouble(), 1.0);
    ASSERT_TRUE(d->helpMenu());
    EXPECT_EQ(d->helpMenu()->title(), QStringLiteral("unused"));
    EXPECT_TRUE(d->helpMenu()->actions().isEmpty());
}

TEST_F(StartupTest, ShapeButtonsSetThePictureShapeAndOpenTheMainWindow)
{
    struct Case {
        const char* name;
        KFButton* (InitalContentController::*button)() const;
        int64_t type;
        const char* label;
    };
    const Case cases[] = {
        {"9:16", &InitalContentController::phoneBtn, 1, "9:16"},
        {"16:9", &InitalContentController::defaultBtn, 0, "16:9"},
        {"4:3", &InitalContentController::oldBtn, 2, "4:3"},
    };
    AppDelegate* d = delegate();
    d->launch({});
    QPointer<HomeViewController> previousHub;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitalContentWindowController* start = d->initalContentWC();
        ASSERT_TRUE(QTest::qWaitForWindowActive(start));
        QTest::mouseClick((start->contentViewController()->*c.button)(), Qt::LeftButton);
        auto& pm = KFProjectManager::sharedManager();
        EXPECT_EQ(pm.aspectRationType(), c.type);
        EXPECT_EQ(pm.aspectRationString(), QString::fromLatin1(c.label));
        ASSERT_TRUE(d->mainWC());
        EXPECT_TRUE(d->mainWC()->isVisible());
        EXPECT_FALSE(start->isVisible());
        // A new hub for every main window; the old one is gone with its window.
        EXPECT_NE(d->homeVC(), previousHub.data());
        QTest::qWait(10);
        EXPECT_FALSE(previousHub);
        previousHub = d->homeVC();
        // A new project is open at once: no file, nothing changed.
        EXPECT_TRUE(d->homeVC()->isOpenedFile());
        EXPECT_FALSE(projectChanged());
        // Closing without changes brings the start window back.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
        d->mainWC()->close();
        EXPECT_FALSE(d->mainWC()->isVisible());
        EXPECT_TRUE(start->isVisible());
    }
}

TEST_F(StartupTest, RecoveryDialogYesRestoresTheDraftWithoutAFile)
{
    writeDraft(2);
    AppDelegate* d = delegate();
    d->launch({});
    ASSERT_TRUE(d->abnormalWC());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d->abnormalWC()));
    EXPECT_FALSE(d->initalContentWC()->isVisible());
    KFAbnormalViewController* dialog = d->abnormalWC()->contentViewController();
    EXPECT_EQ(dialog->contentLabel()->stringValue(), QStringLiteral("程序上次未正常关闭，是否打开自动保存的文件？"));
    EXPECT_EQ(dialog->draftLabel()->stringValue(), QString()); // the draft of an untitled project
    EXPECT_EQ(dialog->yesButton()->title(), QStringLiteral("是"));
    EXPECT_EQ(dialog->denyButton()->title(), QStringLiteral("否"));

    QTest::mouseClick(dialog->yesButton(), Qt::LeftButton);
    EXPECT_FALSE(d->abnormalWC()->isVisible());
    ASSERT_TRUE(d->mainWC());
    ASSERT_TRUE(waitForLoaded(d));
    EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), 2);
    // A restored draft has no file of its own: empty title, the next save asks.
    EXPECT_TRUE(KFProjectManager::sharedManager().projectFile().isEmpty());
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QString());
    EXPECT_FALSE(d->initalContentWC()->isVisible());
    // Work no file holds: marked changed, and the title shows it.
    EXPECT_TRUE(projectChanged());
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->mainWC()->isWindowModified(); }, 2000));
    // An edit undone comes back to the restored work, which is still in no file.
    QWidget* window = d->mainWC();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    KFTrackContent* timeline = d->homeVC()->bottomMainView()->trackContent();
    KFTrackMaterialView* clip = timeline->mainTrackMaterialArray().at(0);
    wt::click(window, clip->mapTo(window, clip->visibleRegion().boundingRect().center()));
    QTest::keyClick(window->windowHandle(), Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->homeVC()->bottomMainView()->itemCount() == 1; }, 8000));
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->homeVC()->bottomMainView()->itemCount() == 2; }, 8000));
    EXPECT_TRUE(projectChanged());
    QApplication::processEvents();
    EXPECT_TRUE(d->mainWC()->isWindowModified());
}

// The draft of a titled project names it: the dialog says whose work it is and when its
// file was written after the draft; 是 opens it as that project, whose save goes to its
// file and leaves no draft behind to be offered after a crash.
TEST_F(StartupTest, RecoveryDialogNamesTheDraftsProjectAndOpensItAsThatProject)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("owned"));
    const QString file = writeProject(dir + QStringLiteral("/film.pve"), 2);
    auto& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(file);
    const QString draft = writeDraft(3);
    pm.setProjectFile(QString());
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "the file written after the draft" : "the draft newer");
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime draftTime = QFileInfo(draft).lastModified();
        ASSERT_TRUE(f.setFileTime(draftTime.addSecs(newer ? 60 : -60), QFileDevice::FileModificationTime));
        f.close();
        delete m_delegate;
        m_delegate = nullptr;
        AppDelegate* d = delegate();
        d->launch({});
        ASSERT_TRUE(d->abnormalWC());
        EXPECT_EQ(d->abnormalWC()->contentViewController()->draftLabel()->stringValue(),
                  newer ? QStringLiteral("项目：film.pve（磁盘上的项目文件比草稿新）") : QStringLiteral("项目：film.pve"));
    }
    AppDelegate* d = delegate();
    QTest::mouseClick(d->abnormalWC()->contentViewController()->yesButton(), Qt::LeftButton);
    ASSERT_TRUE(d->mainWC());
    ASSERT_TRUE(waitForLoaded(d));
    EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), 3);
    EXPECT_EQ(pm.projectFile(), file);
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("film.pve"));
    for (const QByteArray& key : pm.unknownHeaderKeys())
        EXPECT_FALSE(key.contains("DraftOf")) << key.toStdString();
    EXPECT_TRUE(projectChanged()); // the file does not hold the draft's work yet

    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    EXPECT_FALSE(projectChanged());
    EXPECT_TRUE(KFProjectSaving::draftFilePath().isEmpty());
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    EXPECT_EQ(text.count("\"FilePath\""), 3);
    EXPECT_FALSE(text.contains("DraftOf"));
}

// 否 settles the question: the draft is kept aside (the answer may have been a
// slip), and the next start shows the start window without asking again.
TEST_F(StartupTest, RecoveryDialogNoSetsTheDraftAsideAndIsNotAskedAgain)
{
    removeKeptDrafts();
    const QString draft = writeDraft(1);
    const QByteArray before = [&] { QFile f(draft); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    AppDelegate* d = delegate();
    d->launch({});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d->abnormalWC()));
    QTest::mouseClick(d->abnormalWC()->contentViewController()->denyButton(), Qt::LeftButton);
    EXPECT_FALSE(d->abnormalWC()->isVisible());
    EXPECT_TRUE(d->initalContentWC()->isVisible());
    EXPECT_FALSE(d->mainWC());
    EXPECT_TRUE(KFProjectSaving::draftFilePath().isEmpty());
    const QStringList kept = keptDrafts();
    ASSERT_EQ(kept.size(), 1);
    QFile f(QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup/") + kept.first()));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);

    // The next start.
    delete m_delegate;
    m_delegate = nullptr;
    QTest::qWait(10);
    AppDelegate* next = delegate();
    next->launch({});
    EXPECT_FALSE(next->abnormalWC());
    EXPECT_TRUE(next->initalContentWC()->isVisible());
    removeKeptDrafts();
}

TEST_F(StartupTest, RecoveryDialogYesWithTheDraftGoneShowsTheStartWindow)
{
    writeDraft(1);
    AppDelegate* d = delegate();
    d->launch({});
    KFProjectSaving::deleteDraftFile();
    QTest::mouseClick(d->abnormalWC()->contentViewController()->yesButton(), Qt::LeftButton);
    EXPECT_FALSE(d->mainWC());
    EXPECT_TRUE(d->initalContentWC()->isVisible());
}

// Texts taken from a hand-made file (a path or a name of megabytes) are cut short in
// the messages that quote them: the load's notes and the refusal.
TEST_F(StartupTest, LongTextsFromTheFileAreShortInItsMessages)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("longtexts"));
    const QByteArray longName(2 * 1024 * 1024, 'n');
    const QString picture = rwtest::makeColorPicture(QStringLiteral("teal"), 32, 18);
    const QByteArray item = "\"StartTimeLine\":0,\"EndCutTime\":2000000,\"TotalTime\":2000000,\"FileType\":1,";
    struct Case {
        const char* what;
        QByteArray text;
        QString box;
    };
    const Case cases[] = {
        {"a missing file of a long path",
         "{\"TimeLine\":[{\"LineType\":0,\"MaterialList\":[{" + item + "\"FilePath\":\"" + dir.toUtf8() + "/" + longName
             + ".png\"}]}]}",
         QStringLiteral("loadNotesMessage")},
        {"a refused item of a long name",
         "{\"TimeLine\":[{\"LineType\":0,\"MaterialList\":[{" + item + "\"FilePath\":\"" + picture.toUtf8()
             + "\",\"Speed\":\"fast\",\"strDisplayText\":\"" + longName + "\"}]}]}",
         QStringLiteral("OpenFailureMessage")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir + QStringLiteral("/long.pve");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
        }
        QString told;
        auto take = [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || w->objectName() != c.box || !w->isVisible())
                return false;
            told = box->text() + QLatin1Char('\n') + box->informativeText();
            box->accept();
            return true;
        };
        ModalAnswerer answer(take);
        AppDelegate* d = delegate();
        d->launch({file});
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (!told.isEmpty())
                    return true;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (take(w))
                        return true;
                return false;
            },
            20000));
        EXPECT_FALSE(told.isEmpty());
        EXPECT_LT(told.size(), 4000);
        // The beginning of the name stays, to be recognised.
        EXPECT_TRUE(told.contains(QStringLiteral("nnnnnnnnnnnnnnnn"))) << told.left(400).toStdString();
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, ProjectOnTheCommandLineOpensDirectlyAndKeepsALeftDraft)
{
    removeKeptDrafts();
    const QString dir = rwtest::makeTempDir(QStringLiteral("cli"));
    const QString first = writeProject(dir + QStringLiteral("/first.pve"), 3);
    const QString second = writeProject(dir + QStringLiteral("/second.pve"), 1);
    const QString draft = writeDraft(1);
    QByteArray draftText;
    {
        QFile f(draft);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        draftText = f.readAll();
    }

    AppDelegate* d = delegate();
    d->launch({first, second});
    EXPECT_TRUE(d->isFromOpen());
    EXPECT_FALSE(d->abnormalWC());
    EXPECT_FALSE(d->initalContentWC()->isVisible());
    ASSERT_TRUE(waitForLoaded(d));
    // Only the first file opens.
    EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), 3);
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("first.pve"));
    EXPECT_EQ(KFProjectManager::sharedManager().projectFile(), QFileInfo(first).absoluteFilePath());

    // The left draft is kept under a time-stamped name, outside the draft
    // folder that the next auto-save clears.
    const QStringList kept = keptDrafts();
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^draft-\\d{8}-\\d{6}\\.pve$")).match(kept.first()).hasMatch());
    QFile k(QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup/") + kept.first()));
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    EXPECT_EQ(k.readAll(), draftText);
    // One line says where it went.
    auto* notice = qobject_cast<QMessageBox*>(d->draftMovedNotice());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->text(), AppDelegate::draftMovedMessage(k.fileName()));
    EXPECT_TRUE(notice->text().contains(QDir::toNativeSeparators(k.fileName())));
    EXPECT_FALSE(notice->text().contains(QLatin1Char('\n')));

    d->homeVC()->autosaveDraft();
    EXPECT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
    EXPECT_EQ(keptDrafts().size(), 1);
}

// Drafts set aside do not pile up: the newest few stay, older ones go, and files
// of other names in the folder are left alone.
TEST_F(StartupTest, KeptDraftsAreLimitedToTheNewestFew)
{
    removeKeptDrafts();
    const QDir folder(QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup")));
    ASSERT_TRUE(QDir().mkpath(folder.path()));
    const QStringList older = {QStringLiteral("draft-20200101-000000.pve"), QStringLiteral("draft-20200101-000000-2.pve"),
                               QStringLiteral("draft-20210101-000000.pve"), QStringLiteral("draft-20220101-000000.pve"),
                               QStringLiteral("draft-20230101-000000.pve"), QStringLiteral("draft-20240101-120000.pve"),
                               QStringLiteral("notes.txt")};
    for (const QString& f : older) {
        QFile file(folder.filePath(f));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    writeDraft(1);
    const QString moved = AppDelegate::moveDraftAside();
    ASSERT_FALSE(moved.isEmpty());
    QStringList left = folder.entryList(QDir::Files);
    left.sort();
    const QStringList want = {QFileInfo(moved).fileName(), QStringLiteral("draft-20210101-000000.pve"),
                              QStringLiteral("draft-20220101-000000.pve"), QStringLiteral("draft-20230101-000000.pve"),
                              QStringLiteral("draft-20240101-120000.pve"), QStringLiteral("notes.txt")};
    QStringList sortedWant = want;
    sortedWant.sort();
    EXPECT_EQ(left, sortedWant);
    removeKeptDrafts();
}

TEST_F(StartupTest, UnreadableProjectOnTheCommandLineIsReportedAndStartGoesOn)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("bad"));
    struct Case {
        const char* name;
        QByteArray text;
        QStringList said; // parts of the message
    };
    const Case cases[] = {
        {"cut short", "{\"TimeLine\": [ {\"LineType\": 0, ", {}},
        // Never opened without the track: the next save would delete it with its items.
        {"a track of an unknown kind",
         R"({"TimeLine":[{"LineType":0,"MaterialList":[{}]},{"LineType":99,"MaterialList":[{}]}]})",
         {QStringLiteral("LineType"), QStringLiteral("99")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bad = dir + QStringLiteral("/broken.pve");
        {
            QFile f(bad);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.text);
        }
        QString told;
        ModalAnswerer answer([&told](QWidget* modal) {
            if (modal->objectName() != QLatin1String("OpenFailureMessage"))
                return false;
            told = static_cast<QMessageBox*>(modal)->text();
            static_cast<QMessageBox*>(modal)->accept();
            return true;
        });
        AppDelegate* d = delegate();
        d->launch({bad});
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_FALSE(told.isEmpty());
        for (const QString& part : c.said)
            EXPECT_TRUE(told.contains(part)) << told.toStdString() << " lacks " << part.toStdString();
        EXPECT_FALSE(d->isFromOpen());
        EXPECT_FALSE(d->mainWC());
        EXPECT_TRUE(d->initalContentWC()->isVisible());
        EXPECT_TRUE(KFProjectManager::sharedManager().projectFile().isEmpty());
        TearDown();
        SetUp();
    }
}

// A project given at start is read behind the loading window, before any other
// window: its Cancel goes back to the start window without a message, and the quit
// keys end the application while the file is still being read.
TEST_F(StartupTest, AProjectGivenAtStartIsReadBehindTheLoadingWindow)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("large"));
    const QString large = dir + QStringLiteral("/large.pve");
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(rwtest::slowToReadProject(30));
    }
    struct Case {
        const char* what;
        bool quit; // Ctrl+Q instead of the Cancel button
    };
    for (const Case c : {Case{"cancel", false}, Case{"quit keys", true}}) {
        SCOPED_TRACE(c.what);
        bool otherWindow = false;
        bool failureTold = false;
        ModalAnswerer answer([&](QWidget* modal) {
            if (modal->objectName() == QLatin1String("OpenFailureMessage"))
                failureTold = true;
            if (modal->objectName() != QLatin1String("KFReadProjectWindow") || !KFProjectOpening::isReadRunning())
                return false;
            for (QWidget* w : QApplication::topLevelWidgets())
                otherWindow = otherWindow || (w != modal && w->isVisible() && !qobject_cast<QMenu*>(w));
            if (c.quit) {
                QTest::keyClick(modal, Qt::Key_Q, Qt::ControlModifier);
            } else {
                for (QAbstractButton* b : modal->findChildren<QAbstractButton*>())
                    if (b->text() == QStringLiteral("取消"))
                        QTest::mouseClick(b, Qt::LeftButton);
            }
            return true;
        });
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        AppDelegate* d = delegate();
        d->launch({large});
        AppDelegate::setTerminator({});
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_FALSE(otherWindow);
        EXPECT_FALSE(failureTold);
        EXPECT_FALSE(d->isFromOpen());
        EXPECT_FALSE(d->mainWC());
        EXPECT_EQ(ended, c.quit ? 1 : 0);
        // After a quit no start window comes; after Cancel the start window does.
        EXPECT_EQ(d->initalContentWC() && d->initalContentWC()->isVisible(), !c.quit);
        EXPECT_TRUE(KFProjectManager::sharedManager().projectFile().isEmpty());
        // A hang check only: the read has stopped.
        EXPECT_TRUE(QTest::qWaitFor([] { return !KFProjectOpening::isReadRunning(); }, 20000));
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, OpenFromTheStartWindowBuildsTheMainWindowFirst)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("open"));
    const QString a = writeProject(dir + QStringLiteral("/a.pve"), 2);
    const QString b = writeProject(dir + QStringLiteral("/b.pve"), 1);
    KFFilePanels::setOpenRunner([&](QWidget*) { return QStringList{a, b}; });
    AppDelegate* d = delegate();
    d->launch({});
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->initalContentWC()));
    bool mainExistedAtOpen = false;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("MenuFileOpenProjectNotification"),
                                                    [&](const Notification&) { mainExistedAtOpen = d->mainWC() != nullptr; });
    d->openProject();
    EXPECT_TRUE(mainExistedAtOpen);
    ASSERT_TRUE(waitForLoaded(d));
    EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), 2);
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("a.pve"));
}

// The start window opens a saved project too: 打开项目… asks for a file, and the
// recent projects (kept in the settings, newest first) open with a click; one
// since deleted is marked and cannot be chosen.
TEST_F(StartupTest, StartWindowOpensAProjectAndListsTheRecentOnes)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("recent"));
    const QString a = writeProject(dir + QStringLiteral("/a.pve"), 2);
    const QString b = writeProject(dir + QStringLiteral("/b.pve"), 1);
    const QString gone = dir + QStringLiteral("/gone.pve");
    for (const QString& p : {gone, b, a})
        RecentProjects::add(p);
    AppDelegate* d = delegate();
    d->launch({});
    InitalContentWindowController* start = d->initalContentWC();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start));
    InitalContentController* content = start->contentViewController();
    ASSERT_TRUE(content->openBtn()->isVisible());
    const QList<KFRecentProjectRow*> rows = content->recentRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->path(), QFileInfo(a).absoluteFilePath());
    EXPECT_EQ(rows[1]->path(), QFileInfo(b).absoluteFilePath());
    EXPECT_TRUE(rows[2]->isMissing());
    EXPECT_FALSE(rows[2]->isEnabled());
    for (KFRecentProjectRow* r : rows)
        EXPECT_TRUE(content->rect().contains(r->geometry())) << "the window grows to show the list";

    // 打开项目… asks for a file; cancelled, the start window stays.
    int asked = 0;
    KFFilePanels::setOpenRunner([&](QWidget*) {
        ++asked;
        return QStringList{};
    });
    wt::click(content->openBtn());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(start->isVisible());

    // A click on b opens it, and b leads the list at the next start.
    wt::click(rows[1]);
    ASSERT_TRUE(waitForLoaded(d));
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("b.pve"));
    EXPECT_EQ(RecentProjects::list().value(0), QFileInfo(b).absoluteFilePath());
}
