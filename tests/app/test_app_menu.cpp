// Menu commands: every command reaches its observers as its notification;
// the file commands run their panels first; opening over unsaved changes asks.
#include "AppTestSupport.h"

#include "HomeViewController.h"
#include "KFBottomMainView.h"
#include "MainMenu.h"
#include "MainTitleView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"

#include <QAction>
#include <QMenuBar>

#include "UserDefaults.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "VEMediaManager.h"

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
        "MenuImportFileNotification", "MenuUndoNotification", "MenuRedoNotification", "MenuDeleteNotification", "MaterialSelectAllNotification",
        "MaterialDeselectAllNotification", "MenuEditNotification", "MenuTailorNotification",
        "MenuZoomNotification", "MenuMosaicNotification", "MenuSegmentNotification",
        "MenuFrameFreezeNotification", "MenuScaleUpNotification", "MenuScaleDownNotification",
        "MenuAdaptScaleNotification", "MenuExportFileNotification", "MenuPlayPauseNotification",
        "MenuStopNotification", "MenuFullScreenNotification", "MenuQuitFullScreenNotification",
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
    pm.setIsProjectChanged(false);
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

    EXPECT_FALSE(pm.isProjectChanged());
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);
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
    pm.setIsProjectChanged(true);

    // Save without a file acts as Save As.
    Recorder r;
    d->mainMenu()->action(QStringLiteral("保存项目"))->trigger();
    EXPECT_EQ(panels, QStringList{QStringLiteral("Reelwright视频剪辑项目_1|pve")});
    EXPECT_EQ(r.names, QStringList{QStringLiteral("MenuFileSaveProjectNotification")});
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/film.pve")));
    EXPECT_EQ(pm.projectFile(), dir + QStringLiteral("/film.pve"));
    EXPECT_FALSE(pm.isProjectChanged());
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
    EXPECT_EQ(asked, QStringLiteral("VE Project_1|zip"));
    EXPECT_EQ(KFProjectManager::sharedManager().archiveZipFile(), dir + QStringLiteral("/pack.zip"));
    EXPECT_EQ(r.names, QStringList{QStringLiteral("MenuFileArchiveProjectNotification")});
    EXPECT_EQ(ops.runs, 1);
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
        pm.setIsProjectChanged(true);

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
            EXPECT_TRUE(pm.isProjectChanged());
            EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), 1);
        }
        TearDown();
    }
}

// Quit asks nothing and saves nothing. The draft stays only for work no project file
// holds, so that a quit after saving leaves nothing for the next start to report.
TEST_F(MenuTest, QuitEndsWithoutAskingAndKeepsTheDraftOnlyForUnsavedWork)
{
    struct Case {
        const char* what;
        bool hasFile;   // the project has its file
        bool changed;   // unsaved changes
        bool draftLeft;
    };
    const Case cases[] = {
        {"saved, then changed", true, true, true},
        {"saved, no change since", true, false, false},
        {"a restored draft, no change since", false, false, true},
    };
    const QString dir = rwtest::makeTempDir(QStringLiteral("quit"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppDelegate* d = delegate();
        openNewProject(d);
        showPicturesOnTimeline(d->homeVC(), 2);
        auto& pm = KFProjectManager::sharedManager();
        if (c.hasFile)
            pm.setProjectFile(writeProject(dir + QStringLiteral("/p.pve"), 2));
        pm.setIsProjectChanged(c.changed);
        d->homeVC()->autosaveDraft();
        ASSERT_FALSE(KFProjectSaving::draftFilePath().isEmpty());
        ModalAnswerer never([](QWidget*) { return true; }, 200);
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        d->mainMenu()->action(QStringLiteral("退出"))->trigger();
        AppDelegate::setTerminator({});
        QTest::qWait(250);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(never.answered(), 0);
        EXPECT_TRUE(d->mainWC()->isVisible());
        EXPECT_EQ(!KFProjectSaving::draftFilePath().isEmpty(), c.draftLeft);
        // A removed draft is not written again before the application has gone.
        if (!c.draftLeft) {
            EXPECT_FALSE(d->homeVC()->draftTimer());
        }
        TearDown();
        SetUp();
    }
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
