// Menu commands: every command reaches its observers as its notification;
// the file commands run their panels first; opening over unsaved changes asks.
#include "AppTestSupport.h"
#include "ChineseMessages.h"

#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "MainMenu.h"
#include "MainTitleView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>

#include "UserDefaults.h"
#include "../export/ExportRuns.h"
#include "Dispatch.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include "KFArchiveProgressViewController.h"
#include "KFFileManager.h"
#include "KFProjectManager+Open.h"
#include "ProjectFileReader.h"
#include "UnpackUtil.h"

#include <nlohmann/json.hpp>

using namespace apptest;

class MenuTest : public ShellTest {};

namespace {
// Counts every notification posted while it lives.
struct Recorder {
    QObject owner;
    QStringList names;
    Recorder()
    {
        NotificationCenter::defaultCenter().addObserver(&owner, QString(), [this](const Notification& n) {
            EXPECT_EQ(n.object, nullptr);
            names << n.name;
        });
    }
};

void openNewProject(AppDelegate* d)
{
    d->launch({});
    QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
}
} // namespace

TEST_F(MenuTest, EveryPostingCommandPostsItsNotificationOnce)
{
    AppDelegate* d = delegate();
    openNewProject(d);
    // Undo and redo are offered while there is something to undo and to redo.
    NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                             {{QStringLiteral("undoStatus"), true}, {QStringLiteral("redoStatus"), true}});
    QStringList posted;
    for (const MainMenu::Command& c : MainMenu::commands()) {
        if (c.work != MainMenu::Post)
            continue;
        posted << c.notification;
        SCOPED_TRACE(c.notification.toStdString());
        EXPECT_TRUE(c.notification.startsWith(QLatin1String("Menu")) || c.notification.startsWith(QLatin1String("Material")));
        Recorder r;
        QAction* a = d->mainMenu()->action(c.notification);
        ASSERT_TRUE(a);
        a->trigger();
        // Once; what the panels post in answer is theirs.
        EXPECT_EQ(r.names.count(c.notification), 1);
    }
    // The commands of the menu bar the window shows are the same actions.
    QList<QAction*> inBar;
    for (QAction* top : d->mainWC()->menuBar()->actions())
        inBar += top->menu()->actions();
    for (QAction* a : d->mainMenu()->actions())
        EXPECT_TRUE(inBar.contains(a)) << a->text().toStdString();
    QStringList expected = {
        "MenuImportFileNotification", "MenuUndoNotification", "MenuRedoNotification", "MenuCutNotification",
        "MenuCopyNotification", "MenuPasteNotification", "MenuDeleteNotification", "MaterialSelectAllNotification",
        "MaterialDeselectAllNotification", "MenuEditNotification", "MenuTailorNotification",
        "MenuZoomNotification", "MenuMosaicNotification", "MenuSegmentNotification",
        "MenuFrameFreezeNotification", "MenuScaleUpNotification", "MenuScaleDownNotification",
        "MenuAdaptScaleNotification", "MenuExportFileNotification", "MenuPlayPauseNotification",
        "MenuStopNotification", "MenuShuttleBackwardNotification", "MenuShuttlePauseNotification",
        "MenuShuttleForwardNotification", "MenuFullScreenNotification", "MenuQuitFullScreenNotification",
        "MenuPreviousFrameNotification", "MenuNextFrameNotification", "MenuPreviousEditPointsNotification",
        "MenuNextEditPointsNotification", "MenuPreviousSecondNotification", "MenuNextSecondNotification",
        "MenuBeginingOfSeletedSegmentNotification", "MenuEndingOfSeletedSegmentNotification",
        "MenuBeginingOfProjectNotification", "MenuEndingOfProjectNotification"};
    expected.sort();
    posted.sort();
    EXPECT_EQ(posted, expected);
}

// The playback menu's moves, by their keys: the playhead, the ruler and the
// transport go where the command says; edit points are clip starts and ends
// on every row; the project itself stays unchanged.
TEST_F(MenuTest, NavigationKeysMoveThePlayhead)
{
    AppDelegate* d = delegate();
    openNewProject(d);
    // Main row: 0–2, 2–4, 4–6; picture-in-picture row: 1.5–3.
    KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0), KFTrackCategoryModel::create(1)};
    KFProjectManager::MaterialDic items;
    items.insert(QStringLiteral("0"), {pictureItem(0, 2), pictureItem(2, 2), pictureItem(4, 2)});
    items.insert(QStringLiteral("1"), {pictureItem(1.5, 1.5)});
    auto& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray(rows);
    pm.setMaterialArrayDic(items);
    d->homeVC()->bottomMainView()->refreshBottomView();
    markProject(false);
    KFTrackMainView* track = d->homeVC()->bottomMainView()->trackMainView();
    KFTrackContent* canvas = track->contentView();
    KFVideoToolView* transport = d->homeVC()->videoMainView()->toolView();
    ASSERT_NEAR(canvas->maxSeekTime(), 6.0, 1e-6);
    QWidget* keys = canvas->scrollView()->viewport();

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        double expected;
    };
    const Step steps[] = {
        {Qt::Key_End, Qt::NoModifier, 6.0},
        {Qt::Key_Home, Qt::NoModifier, 0.0},
        {Qt::Key_Down, Qt::NoModifier, 1.5},    // the picture-in-picture start
        {Qt::Key_Down, Qt::NoModifier, 2.0},
        {Qt::Key_Down, Qt::NoModifier, 3.0},    // its end
        {Qt::Key_Right, Qt::ShiftModifier, 4.0},
        {Qt::Key_Right, Qt::ShiftModifier, 5.0},
        {Qt::Key_Up, Qt::NoModifier, 4.0},
        {Qt::Key_Up, Qt::NoModifier, 3.0},
        {Qt::Key_Left, Qt::ShiftModifier, 2.0},
        {Qt::Key_Left, Qt::ShiftModifier, 1.0},
        {Qt::Key_Left, Qt::ShiftModifier, 0.0},
        {Qt::Key_Left, Qt::ShiftModifier, 0.0}, // no earlier than the start
        {Qt::Key_Up, Qt::NoModifier, 0.0},
        {Qt::Key_End, Qt::NoModifier, 6.0},
        {Qt::Key_Right, Qt::ShiftModifier, 6.0}, // no later than the end
        {Qt::Key_Down, Qt::NoModifier, 6.0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key | s.mods).toString().toStdString());
        QTest::keyClick(keys, s.key, s.mods);
        EXPECT_NEAR(canvas->seekTime(), s.expected, 1e-6);
        EXPECT_NEAR(transport->seekTime(), s.expected, 1e-6);
        EXPECT_NEAR(VEMediaManager::shareVirualVideo().seekTime(), s.expected, 1e-6);
    }

    // The selected clip's start and end; without a selection, those of the
    // main row's clip under the playhead.
    QTest::keyClick(keys, Qt::Key_Home);
    QTest::keyClick(keys, Qt::Key_Down);  // 1.5, inside the first main clip
    QTest::keyClick(keys, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(canvas->seekTime(), 2.0, 1e-6);
    KFTrackMaterialView* pip = canvas->materialViewDic().value(QStringLiteral("1")).first();
    wt::click(pip);
    ASSERT_EQ(canvas->currentDragView(), pip);
    QTest::keyClick(keys, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(canvas->seekTime(), 3.0, 1e-6);
    QTest::keyClick(keys, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(canvas->seekTime(), 1.5, 1e-6);
    EXPECT_NEAR(transport->seekTime(), 1.5, 1e-6);

    EXPECT_FALSE(projectChanged());
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);
}

// Steps by the second and by the frame keep the playhead on the frame grid
// (pictures only: 30 frames a second) in the timeline, the transport and the
// engine alike, however many steps: the read-out, the time a save stores and
// a split there are the frame's.
TEST_F(MenuTest, SecondAndFrameStepsLandOnTheFrameGrid)
{
    AppDelegate* d = delegate();
    openNewProject(d);
    KFProjectManager::MaterialDic items;
    items.insert(QStringLiteral("0"), {pictureItem(0, 60)});
    auto& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray({KFTrackCategoryModel::create(0)});
    pm.setMaterialArrayDic(items);
    d->homeVC()->bottomMainView()->refreshBottomView();
    KFTrackMainView* track = d->homeVC()->bottomMainView()->trackMainView();
    KFTrackContent* canvas = track->contentView();
    KFVideoToolView* transport = d->homeVC()->videoMainView()->toolView();
    QWidget* keys = canvas->scrollView()->viewport();
    auto expectAt = [&](int frame, const char* text) {
        const double t = frame / 30.0;
        EXPECT_EQ(canvas->seekTime(), t);
        EXPECT_EQ(transport->seekTime(), t);
        EXPECT_EQ(VEMediaManager::shareVirualVideo().seekTime(), t);
        EXPECT_EQ(transport->playTimeField()->text(), QString::fromLatin1(text));
    };

    QTest::keyClick(keys, Qt::Key_Home);
    for (int i = 0; i < 50; ++i)
        QTest::keyClick(keys, Qt::Key_Right, Qt::ShiftModifier);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(keys, Qt::Key_Right);
    {
        SCOPED_TRACE("50 s and 20 frames on");
        expectAt(1520, "00:00:50.67");
    }
    // A second back from a frame time stays on the grid.
    QTest::keyClick(keys, Qt::Key_Left, Qt::ShiftModifier);
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(keys, Qt::Key_Left);
    {
        SCOPED_TRACE("a second and 7 frames back");
        expectAt(1483, "00:00:49.43");
    }
    track->savePVEToDraft();
    EXPECT_EQ(pm.seekTime(), std::llround(1483 / 30.0 * 1e6));

    d->mainMenu()->action(QStringLiteral("分割"))->trigger();
    const auto row = canvas->materialViewDic().value(QStringLiteral("0"));
    ASSERT_EQ(row.size(), 2);
    EXPECT_EQ(KFPVE::secondsToSignedMicros(row.last()->materialModel()->mediaOriginTime()),
              std::llround(1483 / 30.0 * 1e6));
}

TEST_F(MenuTest, SaveAsWritesAPveFileAndTheTitleShowsItsName)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("saveas"));
    QStringList panels;
    KFFilePanels::setSaveRunner([&](QWidget*, const QString& name, const QString& suffix) {
        panels << name + QLatin1Char('|') + suffix;
        return dir + QStringLiteral("/film");  // the panel hides the extension
    });
    AppDelegate* d = delegate();
    openNewProject(d);
    auto& pm = KFProjectManager::sharedManager();
    showPicturesOnTimeline(d->homeVC(), 2);
    markProject(true);

    // Save without a file acts as Save As.
    Recorder r;
    d->mainMenu()->action(QStringLiteral("保存项目"))->trigger();
    EXPECT_EQ(panels, QStringList{QStringLiteral("视频剪辑项目_1|pve")});
    EXPECT_EQ(r.names, QStringList{QStringLiteral("MenuFileSaveProjectNotification")});
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/film.pve")));
    EXPECT_EQ(pm.projectFile(), dir + QStringLiteral("/film.pve"));
    EXPECT_FALSE(projectChanged());
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("film.pve"));

    // Save with a file: no panel, the notification alone writes it.
    QFile::remove(dir + QStringLiteral("/film.pve"));
    d->saveProject();
    EXPECT_EQ(panels.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/film.pve")));

    // A cancelled panel changes nothing and posts nothing.
    KFFilePanels::setSaveRunner([](QWidget*, const QString&, const QString&) { return QString(); });
    Recorder none;
    d->saveProjectAs();
    d->archiveProject();
    EXPECT_TRUE(none.names.isEmpty());
    EXPECT_EQ(pm.projectFile(), dir + QStringLiteral("/film.pve"));
}

// A save-as that cannot be written leaves the project with the file it had: its title,
// its next Ctrl+S and the quit question's save go on writing there, not to the place
// that failed. Both for a project with a file and for one without.
TEST_F(MenuTest, FailedSaveAsKeepsTheProjectsOwnFile)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("saveas-fail"));
    const QString refused = QStringLiteral("/proc/no-such-folder/x");
    QString answer;
    KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) { return answer; });
    const auto closeFailureBoxes = [] {
        int closed = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                box->close();
                ++closed;
            }
        return closed;
    };
    AppDelegate* d = delegate();
    openNewProject(d);
    auto& pm = KFProjectManager::sharedManager();
    showPicturesOnTimeline(d->homeVC(), 2);
    markProject(true);

    // No file yet: the failed save leaves it without one, still changed.
    answer = refused;
    d->saveProjectAs();
    EXPECT_EQ(closeFailureBoxes(), 1); // the failure was said
    EXPECT_TRUE(pm.projectFile().isEmpty());
    EXPECT_TRUE(projectChanged());

    answer = dir + QStringLiteral("/film");
    d->saveProjectAs();
    const QString film = dir + QStringLiteral("/film.pve");
    ASSERT_EQ(pm.projectFile(), film);
    EXPECT_FALSE(projectChanged());

    // With a file: the failed save-as keeps it, title included; Ctrl+S writes there.
    markProject(true);
    answer = refused;
    d->saveProjectAs();
    EXPECT_EQ(closeFailureBoxes(), 1);
    EXPECT_EQ(pm.projectFile(), film);
    EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("film.pve"));
    EXPECT_TRUE(projectChanged());
    QFile::remove(film);
    d->saveProject();
    EXPECT_TRUE(QFileInfo::exists(film));
    EXPECT_FALSE(projectChanged());
}

// Ctrl+S of a project opened through a chain of links writes the file at the end of the
// chain and leaves every link; a project file made read-only is kept byte for byte, the
// user is told so and offered 另存为…, which saves the project elsewhere.
TEST_F(MenuTest, ASaveGoesThroughLinksAndAReadOnlyFileIsKeptWithSaveAsOffered)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("links"));
    const QString real = dir + QStringLiteral("/real.pve"), link1 = dir + QStringLiteral("/link1.pve"),
                  link2 = dir + QStringLiteral("/link2.pve");
    writeProject(real, 1);
    ASSERT_TRUE(QFile::link(real, link1));
    ASSERT_TRUE(QFile::link(QStringLiteral("link1.pve"), link2));
    const auto clips = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().count("\"FilePath\"") : -1;
    };
    AppDelegate* d = delegate();
    openNewProject(d);
    auto& pm = KFProjectManager::sharedManager();
    showPicturesOnTimeline(d->homeVC(), 2);
    pm.setProjectFile(link2);
    markProject(true);
    d->saveProject();
    EXPECT_TRUE(QFileInfo(link1).isSymLink());
    EXPECT_TRUE(QFileInfo(link2).isSymLink());
    EXPECT_EQ(clips(real), 2);
    EXPECT_FALSE(projectChanged());

    showPicturesOnTimeline(d->homeVC(), 3);
    markProject(true);
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = [&] { QFile f(real); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) { return dir + QStringLiteral("/other"); });
    d->saveProject();
    QMessageBox* told = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                told = box;
        return told != nullptr;
    }, 5000));
    // In the language the editor speaks by then (an earlier test of the program may have
    // put its Chinese texts in).
    EXPECT_TRUE(told->informativeText().contains(QStringLiteral("is read-only")) ||
                told->informativeText().contains(QStringLiteral("是只读的")))
        << told->informativeText().toStdString();
    EXPECT_TRUE(projectChanged());
    QAbstractButton* saveAs = nullptr;
    for (QAbstractButton* b : told->buttons())
        if (b->text() == QStringLiteral("另存为…"))
            saveAs = b;
    ASSERT_TRUE(saveAs);
    saveAs->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir + QStringLiteral("/other.pve")); }, 5000));
    EXPECT_EQ(pm.projectFile(), dir + QStringLiteral("/other.pve"));
    EXPECT_EQ(clips(dir + QStringLiteral("/other.pve")), 3);
    EXPECT_FALSE(projectChanged());
    QFile f(real);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

TEST_F(MenuTest, SaveAsAndArchiveDoNothingWhileTheStartWindowIsActive)
{
    int panels = 0;
    KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) {
        ++panels;
        return QStringLiteral("/tmp/never");
    });
    AppDelegate* d = delegate();
    d->launch({});
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->initalContentWC()));
    Recorder r;
    d->saveProjectAs();
    d->archiveProject();
    d->saveProject();  // no file: acts as Save As
    EXPECT_EQ(panels, 0);
    EXPECT_TRUE(r.names.isEmpty());
}

TEST_F(MenuTest, ArchivePanelProposesItsNameAndStoresTheZip)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("archive"));
    QString asked;
    KFFilePanels::setSaveRunner([&](QWidget*, const QString& name, const QString& suffix) {
        asked = name + QLatin1Char('|') + suffix;
        return dir + QStringLiteral("/pack");
    });
    AppDelegate* d = delegate();
    openNewProject(d);
    // The archive window itself is the archive's; here only what the command hands over.
    struct NoArchive : KFDefaultProjectOperations {
        int runs = 0;
        void runArchive(QWidget*, const KFProjectManager::CategoryList&, const KFProjectManager::MaterialDic&) override { ++runs; }
    } ops;
    KFProjectOperations::setShared(&ops);
    Recorder r;
    d->archiveProject();
    KFProjectOperations::setShared(&m_ops);
    EXPECT_EQ(asked, QStringLiteral("视频剪辑项目_1|zip"));
    EXPECT_EQ(KFProjectManager::sharedManager().archiveZipFile(), dir + QStringLiteral("/pack.zip"));
    EXPECT_EQ(r.names, QStringList{QStringLiteral("MenuFileArchiveProjectNotification")});
    EXPECT_EQ(ops.runs, 1);
    // A saved project gives the archive its own name.
    KFProjectManager::sharedManager().setProjectFile(dir + QStringLiteral("/旅行.pve"));
    KFProjectOperations::setShared(&ops);
    d->archiveProject();
    KFProjectOperations::setShared(&m_ops);
    KFProjectManager::sharedManager().setProjectFile(QString());
    EXPECT_EQ(asked, QStringLiteral("旅行|zip"));
    EXPECT_EQ(ops.runs, 2);
}

// The file panels of 打包项目… and 项目另存为… carry the command's own name, as the
// archive's window does, not the platform's "save as".
TEST_F(MenuTest, FilePanelsAndTheArchiveWindowAreTitledWithTheirCommand)
{
    KFFilePanels::setSaveRunner({});
    AppDelegate* d = delegate();
    openNewProject(d);
    EXPECT_EQ(MainMenu::commandName(MainMenu::Archive), QStringLiteral("打包项目"));
    EXPECT_EQ(MainMenu::commandName(MainMenu::SaveAs), QStringLiteral("项目另存为"));
    struct Case {
        void (AppDelegate::*command)();
        MainMenu::Work work;
    };
    for (const Case& c : {Case{&AppDelegate::archiveProject, MainMenu::Archive},
                          Case{&AppDelegate::saveProjectAs, MainMenu::SaveAs}}) {
        QString title;
        ModalAnswerer cancel([&](QWidget* modal) {
            auto* panel = qobject_cast<QFileDialog*>(modal);
            if (!panel)
                return false;
            title = panel->windowTitle();
            panel->reject();
            return true;
        });
        (d->*c.command)();
        EXPECT_EQ(cancel.answered(), 1);
        EXPECT_EQ(title, MainMenu::commandName(c.work));
    }
    KFArchiveProgressViewController archive;
    EXPECT_EQ(archive.titleLabel()->stringValue(), MainMenu::commandName(MainMenu::Archive));
}

// Opening another project while the open one has unsaved changes asks first.
TEST_F(MenuTest, OpenOverUnsavedChangesAsksFirst)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("reopen"));
    const QString other = writeProject(dir + QStringLiteral("/other.pve"), 3);
    struct Case {
        const char* answer;
        bool opened;
        bool savedFirst;
    };
    const Case cases[] = {{"是", true, true}, {"否", true, false}, {"取消", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        SetUp();
        const QString current = dir + QStringLiteral("/current.pve");
        QFile::remove(current);
        KFFilePanels::setOpenRunner([&](QWidget*) { return QStringList{other}; });
        AppDelegate* d = delegate();
        openNewProject(d);
        auto& pm = KFProjectManager::sharedManager();
        showPicturesOnTimeline(d->homeVC(), 1);
        pm.setProjectFile(current);
        markProject(true);

        ModalAnswerer answer([&](QWidget* modal) {
            return modal->objectName() == QLatin1String("CloseWindow")
                   && clickButtonTitled(QString::fromUtf8(c.answer))(modal);
        });
        d->openProject();
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_EQ(QFileInfo::exists(current), c.savedFirst);
        if (c.opened) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return d->homeVC()->bottomMainView()->itemCount() == 3; }, 8000));
            EXPECT_EQ(pm.projectFile(), other);
        } else {
            EXPECT_EQ(pm.projectFile(), current);
            EXPECT_TRUE(projectChanged());
            EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), 1);
        }
        TearDown();
    }
}

// Ctrl+Q asks about unsaved work as the window's close button does (是 saves, 否
// drops, 取消 stays), and a project closed this way leaves no draft, so that the
// next start has no crash to report.
TEST_F(MenuTest, QuitAsksAsTheCloseButtonDoesAndLeavesNoDraft)
{
    struct Case {
        const char* what;
        bool hasFile;         // the project has its file
        bool changed;         // unsaved changes
        const char* answer;   // the button clicked in the question; null: no question
        bool ended;
        bool saved;           // the project file written before the end
    };
    const Case cases[] = {
        {"changed, 否", true, true, "否", true, false},
        {"changed, 取消", true, true, "取消", false, false},
        {"changed, 是", true, true, "是", true, true},
        {"no change since the save", true, false, nullptr, true, false},
        {"a restored draft, 否", false, false, "否", true, false},
    };
    const QString dir = rwtest::makeTempDir(QStringLiteral("quit"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDelegate* d = delegate();
        openNewProject(d);
        showPicturesOnTimeline(d->homeVC(), 2);
        auto& pm = KFProjectManager::sharedManager();
        const QString file = dir + QStringLiteral("/p.pve");
        if (c.hasFile) {
            pm.setProjectFile(writeProject(file, 2));
            QFile::remove(file); // written again only by 是
        }
        markProject(c.changed);
        d->homeVC()->autosaveDraft();
        ASSERT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
        QStringList asked;
        ModalAnswerer answer(
            [&](QWidget* modal) {
                asked << modal->objectName();
                return !c.answer || clickButtonTitled(QString::fromUtf8(c.answer))(modal);
            },
            c.answer ? 8000 : 300);
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        QTest::keyClick(d->mainWC(), Qt::Key_Q, Qt::ControlModifier);
        QTest::qWait(c.answer ? 50 : 400);
        AppDelegate::setTerminator({});
        EXPECT_EQ(answer.answered(), c.answer ? 1 : 0);
        if (c.answer) {
            ASSERT_FALSE(asked.isEmpty());
            EXPECT_EQ(asked.first(), QStringLiteral("CloseWindow"));
        }
        EXPECT_EQ(ended, c.ended ? 1 : 0);
        EXPECT_EQ(d->mainWC()->isVisible(), !c.ended);
        if (c.hasFile)
            EXPECT_EQ(QFileInfo::exists(file), c.saved);
        // Quitting leaves no draft; staying keeps it.
        EXPECT_EQ(KFProjectSaving::draftFilePath().isEmpty(), c.ended);
        TearDown();
        SetUp();
    }
}

namespace {
// Clicks the button of `box` that has `role`; false when it has none.
bool clickRole(QMessageBox* box, QMessageBox::ButtonRole role)
{
    for (QAbstractButton* b : box->buttons()) {
        if (box->buttonRole(b) == role) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// Clicks the button of a message box that has `role`.
std::function<bool(QWidget*)> clickButtonOfRole(const QString& box, QMessageBox::ButtonRole role)
{
    return [box, role](QWidget* modal) {
        auto* m = qobject_cast<QMessageBox*>(modal);
        return m && m->objectName() == box && clickRole(m, role);
    };
}

// Exports to MP4 at 320 × 180; closing an export's window leaves it running, and a
// failure out of sight is told to nobody.
void useSmallExportsThatRunOn()
{
    exporttest::useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    KFExportSuccessController::setCloseQuestion(
        [](QWidget*, const QString&) { return KFExportSuccessController::CloseChoice::Continue; });
    KFExportSuccessController::setBackgroundFailureNotice([](const QString&) {});
}
// An export of `rows` to `path` started in its window and sent on out of sight
// (后台继续), the main window active again; check isWriting(path) after it.
std::unique_ptr<exporttest::ExportRunFixture> exportOutOfSight(AppDelegate* d, const KFProjectManager::MaterialDic& rows,
                                                              const QString& path)
{
    auto run = std::make_unique<exporttest::ExportRunFixture>(rows, path);
    run->window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&run->window));
    run->page->saveVideo();
    QTest::keyClick(&run->window, Qt::Key_Escape); // 后台继续
    d->mainWC()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
    return run;
}
} // namespace

// An export that goes on out of sight (its window closed with 后台继续) was promised:
// Ctrl+Q asks first. Cancel stays with the export running, stop ends it and leaves no
// file, waiting quits once the file is whole. With the run window in front, Ctrl+Q
// and the main window's close button ask the same.
TEST_F(MenuTest, QuitWhileAnExportRunsAsksToWaitOrStop)
{
    using exporttest::ExportRunFixture;
    exporttest::useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    KFExportSuccessController::setCloseQuestion(
        [](QWidget*, const QString&) { return KFExportSuccessController::CloseChoice::Continue; });
    struct Case {
        const char* what;
        QMessageBox::ButtonRole answer;
        bool inFront;  // Ctrl+Q on the run window instead of the main window
        bool ended;
        bool fileWhole;
        bool closeMain = false;  // the main window's close button instead of Ctrl+Q
    };
    const Case cases[] = {
        {"cancel", QMessageBox::RejectRole, false, false, false},
        {"stop and quit", QMessageBox::DestructiveRole, false, true, false},
        {"wait, then quit", QMessageBox::AcceptRole, false, true, true},
        {"stop and quit, run window in front", QMessageBox::DestructiveRole, true, true, false},
        {"main window closed, run window in front, cancel", QMessageBox::RejectRole, true, false, false, true},
        {"main window closed, run window in front, stop", QMessageBox::DestructiveRole, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDelegate* d = delegate();
        openNewProject(d);
        const QString path = exporttest::outPath(QStringLiteral("MyVideo_1.mp4"));
        // A run of ten minutes of picture is still running when it is asked about.
        auto run = std::make_unique<ExportRunFixture>(exporttest::timeline(320, 180, 2, c.fileWhole ? 1 : 600, 3), path);
        run->window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&run->window));
        run->page->saveVideo();
        ASSERT_TRUE(KFExportSuccessController::isWriting(path));
        QWidget* keys = &run->window;
        if (!c.inFront) {
            QTest::keyClick(&run->window, Qt::Key_Escape); // 后台继续
            ASSERT_FALSE(run->window.isVisible());
            d->mainWC()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));
            keys = d->mainWC();
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&run->window));
        }
        ASSERT_TRUE(KFExportSuccessController::isWriting(path));
        markProject(false);
        ModalAnswerer answer(clickButtonOfRole(QStringLiteral("QuitWhileExportingMessage"), c.answer));
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        if (c.closeMain) {
            // The close the window system sends to the main window, behind the run window.
            QCloseEvent close;
            QApplication::sendEvent(d->mainWC()->windowHandle(), &close);
            ASSERT_TRUE(QTest::qWaitFor([&] { return answer.answered() == 1; }, 8000));
        } else {
            QTest::keyClick(keys, Qt::Key_Q, Qt::ControlModifier);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered() == 1 && ended == (c.ended ? 1 : 0); }, 8000));
        AppDelegate::setTerminator({});
        EXPECT_EQ(answer.answered(), 1);
        EXPECT_EQ(ended, c.ended ? 1 : 0);
        if (c.closeMain) {
            // Staying keeps the main window and the run window; quitting closes the main window.
            EXPECT_EQ(d->mainWC()->isVisible(), !c.ended);
            if (!c.ended) {
                EXPECT_TRUE(run->window.isVisible());
            }
        }
        if (c.fileWhole) {
            // Ended only once the file was in place.
            EXPECT_FALSE(KFExportSuccessController::isWriting(path));
            EXPECT_TRUE(QFileInfo(path).size() > 0);
        } else {
            EXPECT_EQ(KFExportSuccessController::isWriting(path), !c.ended);
            KFExportSuccessController::stopRunningEncodes();
            ASSERT_TRUE(QTest::qWaitFor([] { return dispatch::waitForLongWork(0); }, 60000));
            EXPECT_EQ(exporttest::folderEntries(QFileInfo(path).absolutePath()), QStringList());
        }
        run.reset();
        TearDown();
        SetUp();
    }
    KFExportSuccessController::setCloseQuestion(nullptr);
}

// "Wait, then quit" and the export then fails: the editor does not quit as if the
// file were written. The wait says the failure, and the user quits or stays.
TEST_F(MenuTest, AnExportFailingWhileTheQuitWaitsIsSaidAndTheUserChooses)
{
    using exporttest::ExportRunFixture;
    rwtest::ChineseMessages chinese;
    ASSERT_TRUE(chinese.ok());
    useSmallExportsThatRunOn();
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "stay");
        AppDelegate* d = delegate();
        openNewProject(d);
        markProject(false);
        const QString path = exporttest::outPath(QStringLiteral("Film.mp4"));
        auto run = exportOutOfSight(d, exporttest::timeline(320, 180, 1, 600, 5), path);
        ASSERT_TRUE(KFExportSuccessController::isWriting(path));
        // The disk fills only once the user has chosen to wait.
        ModalAnswerer wait([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->objectName() != QStringLiteral("QuitWhileExportingMessage"))
                return false;
            const bool clicked = clickRole(box, QMessageBox::AcceptRole);
            rdve::testing::setOutputSpaceLimit(16 * 1024);
            return clicked;
        });
        QString told;
        ModalAnswerer answer(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || box->objectName() != QStringLiteral("WaitForExportsMessage")
                    || !box->text().contains(QStringLiteral("失败")))
                    return false;
                told = box->text();
                return clickRole(box, quit ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
            },
            30000);
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        QTest::keyClick(d->mainWC(), Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered() == 1; }, 30000));
        QTest::qWait(50);
        AppDelegate::setTerminator({});
        rdve::testing::setOutputSpaceLimit(0);
        EXPECT_EQ(wait.answered(), 1);
        EXPECT_EQ(told, QStringLiteral("“Film.mp4” 导出失败：磁盘空间不足"));
        EXPECT_EQ(ended, quit ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(path));
        run.reset();
        TearDown();
        SetUp();
    }
    KFExportSuccessController::setCloseQuestion(nullptr);
    KFExportSuccessController::setBackgroundFailureNotice(nullptr);
}

// "Stop and quit" with changes in the project: the export stops at the answer, before
// the project's question (left running while that question waited, it wrote the file
// the answer had said would not be); 取消 there keeps the editor, with nothing written.
TEST_F(MenuTest, StopAndQuitStopsTheExportBeforeAskingAboutTheProject)
{
    using exporttest::ExportRunFixture;
    exporttest::useFormat(KFExportFormatMp4);
    KFExportParameterData::shareParameterData().exportModel.setS(QStringLiteral("320x180"));
    KFExportSuccessController::setCloseQuestion(
        [](QWidget*, const QString&) { return KFExportSuccessController::CloseChoice::Continue; });
    AppDelegate* d = delegate();
    openNewProject(d);
    const QString path = exporttest::outPath(QStringLiteral("Stopped.mp4"));
    auto run = exportOutOfSight(d, exporttest::timeline(320, 180, 2, 600, 3), path);
    ASSERT_TRUE(KFExportSuccessController::isWriting(path));
    markProject(true);

    int projectAsked = 0;
    bool writingWhileAsked = true;
    const auto stop = clickButtonOfRole(QStringLiteral("QuitWhileExportingMessage"), QMessageBox::DestructiveRole);
    ModalAnswerer answer([&](QWidget* modal) {
        if (stop(modal))
            return false; // the project's question comes next
        if (modal->objectName() != QStringLiteral("CloseWindow"))
            return false;
        ++projectAsked;
        writingWhileAsked = KFExportSuccessController::isWriting(path);
        return clickButtonTitled(QStringLiteral("取消"))(modal);
    });
    int ended = 0;
    AppDelegate::setTerminator([&] { ++ended; });
    QTest::keyClick(d->mainWC(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered() == 1; }, 8000));
    AppDelegate::setTerminator({});
    EXPECT_EQ(projectAsked, 1);
    EXPECT_FALSE(writingWhileAsked) << "the export still ran under the project's question";
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(d->mainWC()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([] { return dispatch::waitForLongWork(0); }, 60000));
    EXPECT_EQ(exporttest::folderEntries(QFileInfo(path).absolutePath()), QStringList());
    run.reset();
    KFExportSuccessController::setCloseQuestion(nullptr);
}

// The exports go on while Ctrl+Q asks about them. As one ends the question says what
// became of it (the file written, or why it failed), names those still running, and
// offers only what then makes sense: with nothing left running, quit or cancel. A
// "stop" clicked on the old text once the export has ended is not taken for a promise
// of no file: the question asks again.
TEST_F(MenuTest, QuitQuestionTellsOfExportsThatEndWhileItIsOpen)
{
    using exporttest::ExportRunFixture;
    rwtest::ChineseMessages chinese;
    ASSERT_TRUE(chinese.ok());
    useSmallExportsThatRunOn();
    const QString running = QStringLiteral("“Long.mp4” 仍在导出。现在退出会停止导出，文件不会生成。");
    const QStringList quitOrStay{QStringLiteral("取消"), QStringLiteral("退出")};
    const QStringList waitStopOrStay{QStringLiteral("停止导出并退出"), QStringLiteral("取消"), QStringLiteral("等待导出完成后退出")};
    struct Case {
        const char* what;
        bool diskFull;     // the export in front fails
        bool alongside;    // a long export runs out of sight beside it
        bool staleStop;    // "停止导出并退出" clicked on the old text once the export has ended
        QMessageBox::ButtonRole answer;
        QString told;      // the question once the export in front has ended
        QStringList buttons;
        bool ended;
    };
    const Case cases[] = {
        {"written; a stop on the old text asks again; quit", false, false, true, QMessageBox::AcceptRole,
         QStringLiteral("“Film.mp4” 已导出完成，文件已保存。"), quitOrStay, true},
        {"failed; cancel", true, false, false, QMessageBox::RejectRole,
         QStringLiteral("“Film.mp4” 导出失败：磁盘空间不足"), quitOrStay, false},
        {"written beside one still running; stop", false, true, false, QMessageBox::DestructiveRole,
         QStringLiteral("“Film.mp4” 已导出完成，文件已保存。\n") + running, waitStopOrStay, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDelegate* d = delegate();
        openNewProject(d);
        markProject(false);
        std::unique_ptr<ExportRunFixture> longRun;
        const QString longPath = exporttest::outPath(QStringLiteral("Long.mp4"));
        if (c.alongside) {
            longRun = std::make_unique<ExportRunFixture>(exporttest::timeline(320, 180, 1, 600, 0), longPath);
            longRun->window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&longRun->window));
            longRun->page->saveVideo();
            QTest::keyClick(&longRun->window, Qt::Key_Escape); // 后台继续
            ASSERT_TRUE(KFExportSuccessController::isWriting(longPath));
        }
        const QString path = exporttest::outPath(QStringLiteral("Film.mp4"));
        ExportRunFixture run(exporttest::timeline(320, 180, 1, 4, 5), path);
        run.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&run.window));
        rdve::testing::setOutputSpaceLimit(c.diskFull ? 16 * 1024 : 0);
        run.page->saveVideo();
        ASSERT_TRUE(KFExportSuccessController::isWriting(path));

        QString asked;  // the question as it opened
        QString told;
        QStringList buttons;
        bool staleClicked = false;
        QElapsedTimer waited;
        ModalAnswerer answer(
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                if (!box || box->objectName() != QStringLiteral("QuitWhileExportingMessage"))
                    return false;
                if (asked.isEmpty()) {
                    asked = box->text();
                    waited.start();
                }
                if (c.staleStop && !staleClicked) {
                    // The encode returns and its end reaches the application before the
                    // question has looked again.
                    EXPECT_TRUE(dispatch::waitForLongWork(60000));
                    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
                    EXPECT_FALSE(KFExportSuccessController::isWriting(path));
                    EXPECT_EQ(box->text(), asked);
                    staleClicked = true;
                    EXPECT_TRUE(clickRole(box, QMessageBox::DestructiveRole));
                    return false;
                }
                if (box->text() == asked) {
                    if (waited.elapsed() < 60000)
                        return false;
                    ADD_FAILURE() << "the question never changed";
                    return clickRole(box, QMessageBox::RejectRole);
                }
                told = box->text();
                for (QAbstractButton* b : box->buttons())
                    buttons << b->text();
                buttons.sort();
                return clickRole(box, c.answer);
            },
            120000);
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        QTest::keyClick(&run.window, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered() == 1; }, 120000));
        AppDelegate::setTerminator({});
        rdve::testing::setOutputSpaceLimit(0);
        EXPECT_EQ(asked.toStdString(),
                  (c.alongside ? QStringLiteral("“Long.mp4”、“Film.mp4” 仍在导出。现在退出会停止导出，文件不会生成。")
                               : QStringLiteral("“Film.mp4” 仍在导出。现在退出会停止导出，文件不会生成。"))
                      .toStdString());
        EXPECT_EQ(told.toStdString(), c.told.toStdString());
        EXPECT_EQ(buttons.join(QLatin1Char('|')).toStdString(), c.buttons.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(ended, c.ended ? 1 : 0);
        if (!c.ended) {
            EXPECT_TRUE(run.window.isVisible());
        }
        // What the question said of the file holds.
        EXPECT_EQ(QFileInfo(path).size() > 0, !c.diskFull);
        if (c.alongside) {
            // Stopped as the last line said: the long export leaves nothing.
            EXPECT_FALSE(KFExportSuccessController::isWriting(longPath));
            ASSERT_TRUE(QTest::qWaitFor([] { return dispatch::waitForLongWork(0); }, 60000));
            EXPECT_EQ(exporttest::folderEntries(QFileInfo(longPath).absolutePath()), QStringList());
        }
        KFExportSuccessController::stopRunningEncodes();
        ASSERT_TRUE(QTest::qWaitFor([] { return dispatch::waitForLongWork(0); }, 60000));
        longRun.reset();
        TearDown();
        SetUp();
    }
    KFExportSuccessController::setCloseQuestion(nullptr);
    KFExportSuccessController::setBackgroundFailureNotice(nullptr);
}

TEST_F(MenuTest, HelpItemsOpenTheirPagesAndAreOfferedOnlyWithAnAddress)
{
    QList<QUrl> opened;
    KFWebPages::setOpener([&](const QUrl& u) { opened << u; return true; });
    UserDefaults& ud = UserDefaults::standard();
    ud.removeObjectForKey(KFWebPages::settingsKey(QStringLiteral("productSite")));
    ud.removeObjectForKey(KFWebPages::settingsKey(QStringLiteral("feedbackSite")));
    AppDelegate* d = delegate();
    QAction* tutorial = d->mainMenu()->action(QStringLiteral("视频教程"));
    ASSERT_TRUE(tutorial);
    d->showHelp(100);
    EXPECT_TRUE(opened.isEmpty());

    ud.setString(KFWebPages::settingsKey(QStringLiteral("productSite")), QStringLiteral("https://video.example.org/"));
    ud.setString(KFWebPages::settingsKey(QStringLiteral("feedbackSite")), QStringLiteral("https://help.example.org"));
    ud.setString(KFWebPages::settingsKey(QStringLiteral("feedbackProduct")), QStringLiteral("42"));
    for (int tag : {100, 200, 7})
        d->showHelp(tag);
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://video.example.org/video-clip/video-tutorial")),
                                   QUrl(QStringLiteral("https://video.example.org/video-clip")),
                                   QUrl(QStringLiteral("https://help.example.org/products/42/faqs-more?"))}));
    ud.removeObjectForKey(KFWebPages::settingsKey(QStringLiteral("productSite")));
    ud.removeObjectForKey(KFWebPages::settingsKey(QStringLiteral("feedbackSite")));
    ud.removeObjectForKey(KFWebPages::settingsKey(QStringLiteral("feedbackProduct")));
}

// 文件 → 打包项目… on a project with a library transition, an entry animation and
// a reversed clip: the zip carries them, names nothing outside itself, and opens
// where neither the media nor the library packages are.
TEST_F(MenuTest, ArchiveOfTheMenuCarriesLibraryItemsAndReversedClips)
{
    const QString net = KFFileManager::sharedManager().netMaterialPath();
    const QString home = rwtest::makeTempDir(QStringLiteral("archiver"));
    const QString clip = home + QStringLiteral("/clip.mp4");
    const QString reversed = home + QStringLiteral("/reversed.mp4");
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1.0, 160, 120), clip));
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1.0, 160, 120, 25, false), reversed));
    const QString circle = net + QStringLiteral("/transition/圆形/圆形/circle.png");
    const QString zoom = net + QStringLiteral("/mediaAnimate/放大/放大/config.json");
    QDir().mkpath(QFileInfo(circle).path());
    QDir().mkpath(QFileInfo(zoom).path());
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("gray"), 16, 16), circle));
    QFile config(zoom);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("{}");
    config.close();
    struct Cleanup {
        QStringList folders;
        ~Cleanup()
        {
            for (const QString& f : folders)
                QDir(f).removeRecursively();
        }
    } cleanup{{net + QStringLiteral("/transition/圆形"), net + QStringLiteral("/mediaAnimate/放大"), home}};
    auto fileForm = [](QString p) { return p.replace(QLatin1Char('/'), QLatin1Char('\\')).toStdString(); };
    const nlohmann::json record = {
        {"MaterialType", 0}, {"FilePath", fileForm(clip)}, {"strDisplayText", "clip"}, {"HasAudioTrack", 1},
        {"StartTimeLine", 0}, {"TotalTime", 1000000}, {"EndTimeLine", 1000000}, {"StartCutTime", 0},
        {"EndCutTime", 1000000}, {"Speed", 1}, {"Width", 160}, {"Height", 120},
        {"ReversePlay", 1}, {"ReverseFile", reversed.toStdString()},
        {"MA_StartTime", 0}, {"MA_DurationTime", 500000}, {"MA_Config", "*mediaAnimate\\放大\\放大\\config.json"},
        {"Trans", {{"TransFile", "*transition\\圆形\\圆形\\circle.png"}, {"strDisplayText", "圆形"},
                   {"strMaterialType", "image"}, {"StartTimeLine", 0}, {"EndTimeLine", 1000000}}}};
    const nlohmann::json project = {{"AspectRation", 0},
                                    {"TimeLine", {{{"LineType", 0}, {"LineIndex", 0}, {"MaterialList", {record}}}}}};
    const QString file = home + QStringLiteral("/film.pve");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray::fromStdString(project.dump()));
    out.close();

    AppDelegate* d = delegate();
    d->launch({file});
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 8000));
    d->mainWC()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC()));

    const QString dir = rwtest::makeTempDir(QStringLiteral("packed"));
    KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) { return dir + QStringLiteral("/film"); });
    // The archive window runs as the application's modal window: 确定 once it has finished.
    ModalAnswerer done([](QWidget* modal) {
        auto* vc = modal->findChild<KFArchiveProgressViewController*>();
        if (!vc || !vc->isArchived())
            return false;
        QTest::mouseClick(vc->cancelButton(), Qt::LeftButton, {}, vc->cancelButton()->rect().center());
        return true;
    }, 60000);
    QAction* archive = nullptr;
    for (QAction* top : d->mainWC()->menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            if (a->text() == QStringLiteral("打包项目…"))
                archive = a;
    ASSERT_TRUE(archive);
    archive->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.answered() > 0; }, 60000));
    const QString zip = dir + QStringLiteral("/film.zip");
    ASSERT_TRUE(QFileInfo(zip).isFile());

    // Elsewhere: no media, no packages.
    QDir(home).removeRecursively();
    QDir(net + QStringLiteral("/transition/圆形")).removeRecursively();
    QDir(net + QStringLiteral("/mediaAnimate/放大")).removeRecursively();
    const QString elsewhere = rwtest::makeTempDir(QStringLiteral("unpacked"));
    ASSERT_TRUE(UnpackUtil::unzipArchive(zip, elsewhere));
    const QString moved = elsewhere + QStringLiteral("/film/film.pve");
    const auto read = ProjectFileReader::readFile(moved);
    ASSERT_TRUE(read.ok()) << read.errorMessage.toStdString();
    ASSERT_EQ(read.model->TimeLine.size(), 1);
    ASSERT_EQ(read.model->TimeLine[0]->MaterialList.size(), 1);
    const auto& rec = *read.model->TimeLine[0]->MaterialList[0];
    for (const QString& path : {rec.FilePath, rec.MaterialPath, rec.ReverseFile, rec.MA_Config})
        EXPECT_TRUE(path.startsWith(QLatin1Char('?')) || path.startsWith(QLatin1Char('*'))) << path.toStdString();
    ASSERT_TRUE(rec.Trans);
    EXPECT_EQ(rec.Trans->TransFile, QStringLiteral("*transition\\圆形\\圆形\\circle.png"));

    ASSERT_TRUE(KFProjectOpening::openFile(moved).ok);
    const KFProjectOpening::LoadResult load = KFProjectOpening::initProjectData();
    EXPECT_TRUE(load.notes.isEmpty()) << KFProjectOpening::notesMessage(load.notes).toStdString();
    const auto items = load.items.value(QStringLiteral("0"));
    ASSERT_EQ(items.size(), 1);
    ASSERT_TRUE(items[0]->transitionModel());
    EXPECT_TRUE(QFileInfo(items[0]->transitionModel()->filePath()).isFile());
    EXPECT_TRUE(QFileInfo(items[0]->media()->maConfig()).isFile());
    EXPECT_TRUE(items[0]->media()->reversePath().startsWith(elsewhere + QStringLiteral("/film/Material/")));
    EXPECT_TRUE(QFileInfo(items[0]->media()->reversePath()).isFile());
    KFProjectOpening::discardOpen();
}
