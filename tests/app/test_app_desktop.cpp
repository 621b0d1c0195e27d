// The editor as a desktop application: files handed over by a later start,
// the system title, a new project's shape, the keyboard on the start window
// and the dialogs, the look and language of standard dialogs, and the
// folders the file panels start in.
#include "AppTestSupport.h"

#include "AppLook.h"
#include "HomeViewController.h"
#include "InitalContentWindowController.h"
#include "KFBottomMainView.h"
#include "KFFileManager.h"
#include "BaseVideoView.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "VEMediaManager.h"
#include "MainMenu.h"
#include "MainTitleView.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>

using namespace apptest;

// Adds nothing to ShellTest; the subclass gives these tests their own suite name and the fixture's
// delegate(), SetUp() and m_delegate.
class DesktopTest : public ShellTest {};

namespace {
// Builds the path of the folder the first test empties before launch and counts .pve files in
// afterwards. It creates nothing, so the folder may be absent when the path is used.
QString keptDraftsFolder()
{
    return QDir(KFFileManager::sharedManager().cachesMainPath()).filePath(QStringLiteral("DraftBackup"));
}

// Runs the event loop for up to 8000 ms until a project counts as opened. homeVC() is tested first
// because it can be null before a project window exists. A timeout gives false, so callers wrap
// the call in ASSERT_TRUE.
bool waitForLoaded(AppDelegate* d)
{
    return QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 8000);
}

// Stops at the first character in U+4E00 to U+9FFF, the basic block of Chinese ideographs. One
// such character is enough, so mixed text passes; an empty string, Latin text or Chinese
// punctuation alone such as U+3002 gives false.
bool hasChinese(const QString& s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// Mean brightness (0-255) of an image.
int brightness(const QImage& img)
{
    // Samples every second pixel in both directions: a 600 by 400 image gives 300 * 200 = 60000
    // samples. An image without pixels leaves n at 0 and returns 0, which would pass for dark, so
    // a caller must rule out a null image first.
    qint64 sum = 0, n = 0;
    for (int y = 0; y < img.height(); y += 2) {
        for (int x = 0; x < img.width(); x += 2) {
            sum += qGray(img.pixel(x, y));
            ++n;
        }
    }
    return n ? int(sum / n) : 0;
}

// Launches without files and clicks one shape button on the start window, 16:9 unless the caller
// passes another getter. The ASSERT macros need a function returning void, and a failed one leaves
// this helper, not the calling test.
void newProject(AppDelegate* d, KFButton* (InitalContentController::*button)() const = &InitalContentController::defaultBtn)
{
    d->launch({});
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->initalContentWC()));
    // The outer parentheses are needed: a call binds tighter than ->*, so the getter must be bound
    // to its object before it is called.
    QTest::mouseClick((d->initalContentWC()->contentViewController()->*button)(), Qt::LeftButton);
    ASSERT_TRUE(d->mainWC());
    ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
}
} // namespace

// Runs one hand-over per table row, with a new delegate each time, and checks which windows
// remain, what was opened and whether a draft was put aside.
TEST_F(DesktopTest, FilesHandedOverOpenAsTheOpenCommandDoes)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("handed"));
    const QString b = writeProject(dir + QStringLiteral("/b.pve"), 2);
    // What is on screen when the files arrive. RecoveryAsked is brought about by writing a draft
    // before launch.
    enum Before { StartWindow, RecoveryAsked };
    struct Case {
        const char* name;
        Before before;
        QStringList files;
        int items;  // -1: no project opens
        // True if one .pve must end up in the kept drafts folder and a notice about it must exist;
        // false if there must be neither.
        bool draftMoved;
    };
    // x.pve is never written, so the second row also shows that the later path does not matter:
    // two items and the title b.pve can come from the first file alone.
    const Case cases[] = {
        {"start window, one file", StartWindow, {b}, 2, false},
        {"start window, several files: the first opens", StartWindow, {b, dir + QStringLiteral("/x.pve")}, 2, false},
        {"start window, no file: brought to the front", StartWindow, {}, -1, false},
        {"recovery asked: the draft is kept aside", RecoveryAsked, {b}, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both removals must come before launch(): a left-over kept draft would spoil the count
        // below, and a left-over working draft would bring up the recovery question in rows that
        // expect the start window.
        QDir(keptDraftsFolder()).removeRecursively();
        KFProjectSaving::deleteDraftFile();
        if (c.before == RecoveryAsked)
            writeDraft(1);
        AppDelegate* d = delegate();
        d->launch({});
        if (c.before == RecoveryAsked)
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d->abnormalWC()));
        else
            ASSERT_TRUE(QTest::qWaitForWindowActive(d->initalContentWC()));

        d->handOverFiles(c.files);
        if (c.items < 0) {
            // Brought to the front: the start window, and no project window.
            EXPECT_TRUE(QTest::qWaitForWindowActive(d->initalContentWC()));
            EXPECT_FALSE(d->mainWC());
            EXPECT_TRUE(d->initalContentWC()->isVisible());
        } else {
            ASSERT_TRUE(waitForLoaded(d));
            EXPECT_EQ(d->homeVC()->bottomMainView()->itemCount(), c.items);
            EXPECT_EQ(d->homeVC()->titleView()->titleString(), QStringLiteral("b.pve"));
            EXPECT_FALSE(d->initalContentWC()->isVisible());
        }
        // The recovery window may not exist in rows where nothing was asked, hence the null check.
        // Where it does exist, the hand-over must have closed it without an answer from the user.
        if (d->abnormalWC())
            EXPECT_FALSE(d->abnormalWC()->isVisible());
        const QStringList kept = QDir(keptDraftsFolder()).entryList({QStringLiteral("*.pve")}, QDir::Files);
        EXPECT_EQ(kept.size(), c.draftMoved ? 1 : 0);
        EXPECT_EQ(d->draftMovedNotice() != nullptr, c.draftMoved);
        // Ends this row's application and lets SetUp() prepare the next inside the same test body.
        // The pointer is cleared at once so that nothing reached from the wait can use the deleted
        // object, and the short wait handles events still queued.
        delete m_delegate;
        m_delegate = nullptr;
        QTest::qWait(10);
        SetUp();
    }
}

// Hands over a file from inside the save question, then checks that nothing opens until that
// question is gone and that the unsaved project gets a question of its own.
TEST_F(DesktopTest, HandOverWaitsForAModalQuestion)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("modal"));
    const QString b = writeProject(dir + QStringLiteral("/b.pve"), 1);
    AppDelegate* d = delegate();
    newProject(d);
    markProject(true);
    // The save question is up when the files arrive; they open once it is answered 否.
    bool openedDuringQuestion = false;
    // The callback returns true once it has dealt with a window and false for a window that is not
    // the save question, so answered() counts just the former.
    ModalAnswerer answer([&](QWidget* modal) {
        if (modal->objectName() != QLatin1String("CloseWindow"))
            return false;
        // This runs while close() is still waiting in the question. The 300 ms of event processing
        // give a premature open the time to show itself in the title, which is recorded here
        // because the later checks come too late to see it.
        d->handOverFiles({b});
        QTest::qWait(300);
        openedDuringQuestion = d->homeVC()->titleView()->titleString() == QStringLiteral("b.pve");
        // Cancelling keeps the project and its unsaved changes, which is why the hand-over still
        // has something to ask about afterwards.
        return clickButtonTitled(QStringLiteral("取消"))(modal);
    });
    d->mainWC()->close();
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_FALSE(openedDuringQuestion);
    // Then the hand-over asks about the unsaved changes itself.
    ModalAnswerer drop(clickButtonTitled(QStringLiteral("否")));
    // The waiting files are taken up while this wait runs the event loop, so the second answerer
    // has to exist before it starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return d->homeVC()->titleView()->titleString() == QStringLiteral("b.pve"); }, 8000));
    EXPECT_EQ(drop.answered(), 1);
}

TEST_F(DesktopTest, SystemTitleNamesTheProjectAndMarksChanges)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("title"));
    const QString b = writeProject(dir + QStringLiteral("/b.pve"), 1);
    AppDelegate* d = delegate();
    newProject(d);
    MainWindowController* w = d->mainWC();
    // [*] is Qt's placeholder for the modified mark. windowTitle() returns it as set, while the
    // window shows a mark in its place only when isWindowModified() is true; without the
    // placeholder the mark could not appear.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("未命名项目[*]"));
    EXPECT_FALSE(w->isWindowModified());

    markProject(true);
    // The mark is waited for, not read at once, because the window may learn of the change through
    // the event loop.
    EXPECT_TRUE(QTest::qWaitFor([w] { return w->isWindowModified(); }, 3000));
    markProject(false);
    EXPECT_TRUE(QTest::qWaitFor([w] { return !w->isWindowModified(); }, 3000));

    d->handOverFiles({b});
    ASSERT_TRUE(QTest::qWaitFor([d] { return d->homeVC()->titleView()->titleString() == QStringLiteral("b.pve"); }, 8000));
    // Fetched again instead of reusing w, so the checks apply to whichever window holds the
    // project after the hand-over.
    MainWindowController* w2 = d->mainWC();
    EXPECT_TRUE(QTest::qWaitFor([w2] { return w2->windowTitle() == QStringLiteral("b.pve[*]"); }, 3000));
    EXPECT_FALSE(w2->isWindowModified());
    // The start window and the recovery dialog keep the application's name.
    EXPECT_EQ(d->initalContentWC()->windowTitle(), QStringLiteral("Reelwright"));
}

// Creates a project with each shape button and compares the view's frame and the engine's ratio
// with the shape before any clip is added.
TEST_F(DesktopTest, NewProjectShowsItsShapeAtOnce)
{
    struct Case {
        const char* name;
        KFButton* (InitalContentController::*button)() const;
        double ratio;
    };
    // The ratios are about 0.563, 1.778 and 1.333. They lie much further apart than the 0.02
    // tolerance below, which leaves room for rounding to pixels but not for a mix-up of shapes.
    const Case cases[] = {
        {"9:16", &InitalContentController::phoneBtn, 9.0 / 16.0},
        {"16:9", &InitalContentController::defaultBtn, 16.0 / 9.0},
        {"4:3", &InitalContentController::oldBtn, 4.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppDelegate* d = delegate();
        newProject(d, c.button);
        KFVideoContentView* content = d->homeVC()->videoMainView()->contentView();
        BaseVideoView* host = content->trackVideoView();
        ASSERT_TRUE(host);
        // The engine's view is made for the new project, in its shape.
        ASSERT_TRUE(QTest::qWaitFor([host] { return host->hostedView() != nullptr; }, 3000));
        EXPECT_TRUE(host->hostedView()->isVisible());
        const QRectF frame = host->frameF();
        // Guards the division by the height on the next line.
        ASSERT_FALSE(frame.isEmpty());
        EXPECT_NEAR(frame.width() / frame.height(), c.ratio, 0.02);
        EXPECT_NEAR(VEMediaManager::shareVirualVideo().displayRatio(), c.ratio, 0.02);
        // Choosing a shape must not count as an edit, or closing an untouched project would ask
        // about saving.
        EXPECT_FALSE(projectChanged());
        delete m_delegate;
        m_delegate = nullptr;
        QTest::qWait(10);
        SetUp();
    }
}

// Drives the start window and then the recovery dialog by keys alone, starting the application
// anew between them.
TEST_F(DesktopTest, KeyboardChoosesTheShapeAndAnswersTheRecoveryQuestion)
{
    AppDelegate* d = delegate();
    d->launch({});
    InitalContentWindowController* start = d->initalContentWC();
    ASSERT_TRUE(QTest::qWaitForWindowActive(start));
    InitalContentController* screen = start->contentViewController();
    // 16:9 has the focus; Right reaches 4:3, Left twice 9:16; Enter chooses.
    EXPECT_TRUE(QTest::qWaitFor([&] { return screen->defaultBtn()->hasFocus(); }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    // Keys go to whatever has the focus, not to a named button, so a wrong step shows in the next
    // hasFocus() check. The buttons stand in the order 9:16, 16:9, 4:3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(screen->oldBtn()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(screen->phoneBtn()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(d->mainWC());
    EXPECT_EQ(KFProjectManager::sharedManager().aspectRationType(), 1);
    delete m_delegate;
    m_delegate = nullptr;
    QTest::qWait(10);
    SetUp();

    // The recovery dialog: Escape answers 否 (the draft is set aside), Enter answers 是.
    struct Case {
        const char* name;
        Qt::Key key;
        bool restored;
    };
    const Case cases[] = {{"Escape", Qt::Key_Escape, false}, {"Enter", Qt::Key_Return, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The draft must be on disk before launch() for the dialog to come up. Its path is kept to
        // check that Escape removes it from there, and its two clips are the item count expected
        // after Enter.
        const QString draft = writeDraft(2);
        AppDelegate* r = delegate();
        r->launch({});
        ASSERT_TRUE(QTest::qWaitForWindowActive(r->abnormalWC()));
        // Enter acts on the focused button, so the key must not be sent before 是 has the focus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return r->abnormalWC()->contentViewController()->yesButton()->hasFocus(); }, 2000));
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_FALSE(r->abnormalWC()->isVisible());
        if (c.restored) {
            ASSERT_TRUE(waitForLoaded(r));
            EXPECT_EQ(r->homeVC()->bottomMainView()->itemCount(), 2);
        } else {
            EXPECT_TRUE(r->initalContentWC()->isVisible());
            EXPECT_FALSE(QFileInfo::exists(draft));
        }
        delete m_delegate;
        m_delegate = nullptr;
        QTest::qWait(10);
        SetUp();
    }
}

// Answers the save question by key and reads the outcome from two things: whether the window is
// still visible and whether the project file is back on disk.
TEST_F(DesktopTest, KeyboardAnswersTheSaveQuestion)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("keys"));
    struct Case {
        const char* name;
        Qt::Key key;
        bool closed;
    };
    const Case cases[] = {{"Escape cancels", Qt::Key_Escape, false}, {"Enter saves", Qt::Key_Return, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key's number makes a separate file for each row: Escape gives 16777216.pve and
        // Return 16777220.pve.
        const QString file = writeProject(dir + QStringLiteral("/%1.pve").arg(int(c.key)), 1);
        AppDelegate* d = delegate();
        d->launch({file});
        ASSERT_TRUE(waitForLoaded(d));
        markProject(true);
        // Removed after loading, so that its existence later proves a save. Left in place, the
        // file would be there after Escape too and the check would say nothing.
        QFile::remove(file);
        ModalAnswerer answer([&](QWidget* modal) {
            // keyClick needs a widget, so no key is sent and no answer counted while nothing has
            // the focus.
            if (modal->objectName() != QLatin1String("CloseWindow") || !QApplication::focusWidget())
                return false;
            QTest::keyClick(QApplication::focusWidget(), c.key);
            return true;
        });
        d->homeVC()->closeApplication();
        EXPECT_EQ(answer.answered(), 1);
        // One flag serves both checks: Escape leaves the window visible and the file missing,
        // Enter hides the window and writes the file again.
        EXPECT_EQ(!d->mainWC()->isVisible(), c.closed);
        EXPECT_EQ(QFileInfo::exists(file), c.closed);
        delete m_delegate;
        m_delegate = nullptr;
        QTest::qWait(10);
        SetUp();
    }
}

// Sends the same key first to a text field and then to a plain widget in the same view; the first
// must post nothing, the second exactly one notification.
TEST_F(DesktopTest, PlaybackKeysLeaveTextFieldsAlone)
{
    AppDelegate* d = delegate();
    newProject(d);
    auto* field = new QLineEdit(d->homeVC());
    field->setGeometry(10, 50, 200, 24);
    field->show();
    auto* plain = new QWidget(d->homeVC());
    // A plain QWidget takes no focus by default, so setFocus() would have no effect without this
    // policy.
    plain->setFocusPolicy(Qt::StrongFocus);
    plain->setGeometry(10, 80, 50, 24);
    plain->show();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* notification;
    };
    const Case cases[] = {
        {Qt::Key_Space, Qt::NoModifier, "MenuPlayPauseNotification"},
        {Qt::Key_Left, Qt::NoModifier, "MenuPreviousFrameNotification"},
        {Qt::Key_Right, Qt::ShiftModifier, "MenuNextSecondNotification"},
        {Qt::Key_Up, Qt::NoModifier, "MenuPreviousEditPointsNotification"},
        {Qt::Key_Home, Qt::NoModifier, "MenuBeginingOfProjectNotification"},
        {Qt::Key_End, Qt::NoModifier, "MenuEndingOfProjectNotification"},
        {Qt::Key_Delete, Qt::NoModifier, "MenuDeleteNotification"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification);
        // The observer appends to this list by reference. owner, which the observer is registered
        // under, is declared after it and is therefore destroyed first at the end of the pass.
        QStringList posted;
        QObject owner;
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(c.notification),
                                                        [&](const Notification& n) { posted << n.name; });
        // Reset in each pass because the field really handles the keys: Space or Delete would
        // otherwise leave changed text for the next row.
        field->setText(QStringLiteral("ab"));
        field->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
        QTest::keyClick(field, c.key, c.mods);
        EXPECT_TRUE(posted.isEmpty()) << "acted while a text field had focus";
        plain->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return plain->hasFocus(); }, 2000));
        QTest::keyClick(plain, c.key, c.mods);
        // Comparing the whole list catches a missing notification as well as one posted twice.
        EXPECT_EQ(posted, QStringList{QString::fromLatin1(c.notification)});
    }
    // The field gets the keys itself.
    field->setText(QStringLiteral("ab"));
    field->setFocus();
    // Starting from "ab", Home puts the cursor before the a, Delete leaves "b" and Space makes it
    // " b". The result needs all three keys to reach the field.
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->text(), QStringLiteral(" b"));
}

// Runs a series of panels against real file dialogs and notes the folder each one starts in,
// project files and archives being remembered separately.
TEST_F(DesktopTest, FilePanelsStartInTheLastFolderOfTheirKindElseVideos)
{
    // With empty runners the panels put up a QFileDialog, which the answerer below looks for.
    KFFilePanels::setOpenRunner({});
    KFFilePanels::setSaveRunner({});
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    ASSERT_FALSE(videos.isEmpty());
    // The folder must exist: canonicalPath() returns an empty string for a missing one, and the
    // comparison of start folders would lose its meaning.
    ASSERT_TRUE(QDir().mkpath(videos));
    // Forgets the folders kept from earlier runs, without which the first panel of each kind would
    // not fall back to Videos.
    for (const char* kind : {"pve", "zip"})
        UserDefaults::standard().removeObjectForKey(QStringLiteral("lastFolder/") + QLatin1String(kind));
    const QString projects = rwtest::makeTempDir(QStringLiteral("projects"));
    const QString b = writeProject(projects + QStringLiteral("/b.pve"), 1);

    // Answers the next file dialog with `file` after noting where it started.
    auto answerWith = [](QString* startedIn, QString file) {
        // file is captured by value because the outer lambda's parameter is gone by the time the
        // dialog appears. startedIn is a pointer, so the caller's string must outlive the
        // answerer.
        return [startedIn, file](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog)
                return false;
            *startedIn = dialog->directory().absolutePath();
            // The dialog puts its proposed name back once its folder has been
            // read: the choice is typed until it stays.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const QString typed = QFileInfo(file).fileName();
            dialog->setDirectory(QFileInfo(file).absolutePath());
            // The name has to stay unchanged for six checks in a row, 50 ms apart. If it is typed
            // in round 0 and then stays, rounds 1 to 6 complete the count after about 350 ms; a
            // name put back by the dialog starts it again. 200 rounds, about 10 seconds, are the
            // limit.
            for (int stable = 0, i = 0; stable < 6 && i < 200; ++i) {
                if (name && name->text() != typed) {
                    name->setText(typed);
                    stable = 0;
                } else {
                    ++stable;
                }
                QTest::qWait(50);
            }
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
            return true;
        };
    };
    // One panel call: run shows the panel and returns the path it yields, expectedStart is the
    // folder it must open in, and chosen is the path the answerer enters.
    struct Step {
        const char* name;
        std::function<QString()> run;
        QString expectedStart;
        QString chosen;
    };
    const QString archives = rwtest::makeTempDir(QStringLiteral("archives"));
    // The order matters, as each choice sets the start of a later step. Choosing b.pve makes the
    // projects folder the start for pve, a.zip does the same for zip with the archives folder, and
    // the last step shows that the archives did not displace the projects folder. value(0) turns
    // an empty result into an empty string, which fails the comparison instead of reading past the
    // list.
    const Step steps[] = {
        {"first open: Videos", [] { const QStringList p = KFFilePanels::runOpenPanel(nullptr); return p.value(0); }, videos, b},
        {"next open: where the last project was", [] { return KFFilePanels::runOpenPanel(nullptr).value(0); }, projects, b},
        {"first archive: Videos (its own kind)",
         [] { return KFFilePanels::runSavePanel(nullptr, QStringLiteral("VE Project_1"), QStringLiteral("zip")); },
         videos, archives + QStringLiteral("/a.zip")},
        {"next archive: its last folder",
         [] { return KFFilePanels::runSavePanel(nullptr, QStringLiteral("VE Project_1"), QStringLiteral("zip")); },
         archives, archives + QStringLiteral("/b.zip")},
        {"project save: with the projects",
         [] { return KFFilePanels::runSavePanel(nullptr, QStringLiteral("p"), QStringLiteral("pve")); },
         projects, projects + QStringLiteral("/c.pve")},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        QString startedIn;
        // Declared after startedIn, so it is destroyed before the string it writes to.
        ModalAnswerer answer(answerWith(&startedIn, s.chosen));
        EXPECT_EQ(s.run().toStdString(), s.chosen.toStdString());
        EXPECT_EQ(answer.answered(), 1);
        // Canonical paths resolve symbolic links, so a temporary folder reached through a link
        // still compares equal.
        EXPECT_EQ(QDir(startedIn).canonicalPath().toStdString(), QDir(s.expectedStart).canonicalPath().toStdString());
        EXPECT_NE(QDir(startedIn).canonicalPath(), QDir::current().canonicalPath());
    }
}

// Checks Qt's standard texts first, then two messages of the editor: one for an empty project
// file, one for a clip whose media is missing.
TEST_F(DesktopTest, StandardDialogsAndOwnMessagesSpeakTheInterfaceLanguage)
{
    // Comes before the widgets are built, since they fetch their button texts when created.
    EXPECT_TRUE(AppLook::installTranslations());

    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
    for (QAbstractButton* b : box.buttons())
        EXPECT_TRUE(hasChinese(b->text())) << b->text().toStdString();

    QFileDialog files;
    // A native dialog has no QPushButton children to read the texts from.
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (QPushButton* b : files.findChildren<QPushButton*>())
        texts << b->text();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), hasChinese)) << texts.join(QLatin1Char('|')).toStdString();
    // The kind column of Qt's file dialog: Qt's own translation lacks it, the editor's has it.
    const QString folderKind = QFileIconProvider().type(QFileInfo(QDir::tempPath()));
    EXPECT_EQ(folderKind, QStringLiteral("文件夹"));

    // The editor's own message for an unreadable project.
    const QString dir = rwtest::makeTempDir(QStringLiteral("lang"));
    // The block below closes the file when it ends, leaving an existing project file of zero bytes
    // for launch() to open.
    const QString empty = dir + QStringLiteral("/empty.pve");
    { QFile f(empty); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); }
    QString told;
    ModalAnswerer answer([&told](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || modal->objectName() != QLatin1String("OpenFailureMessage"))
            return false;
        // The text is copied before accept(), as the box need not outlive its closing.
        told = box->text();
        box->accept();
        return true;
    });
    AppDelegate* d = delegate();
    d->launch({empty});
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_TRUE(hasChinese(told)) << told.toStdString();

    // The open's notes about a clip whose media file has gone.
    const QString gone = dir + QStringLiteral("/gone.png");
    // The clip's picture is a real file while the project is written and is removed just before
    // the open, so the saved project refers to a path that has gone.
    ASSERT_TRUE(QFile::copy(rwtest::makeColorPicture(QStringLiteral("teal"), 32, 18), gone));
    KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0)};
    KFProjectManager::MaterialDic items;
    // One track with two clips, of which only the second points to the file that will be removed.
    items.insert(QStringLiteral("0"), {pictureItem(0, 2), rwtest::trackItem(1, gone, 2, 0, 2)});
    const QString project = dir + QStringLiteral("/missing.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, rows, items).ok);
    ASSERT_TRUE(QFile::remove(gone));
    d->handOverFiles({project});
    QMessageBox* notes = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Searches the top-level windows by object name until the notes are visible; loading
            // comes first, hence the limit of 20 seconds.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("loadNotesMessage") && w->isVisible())
                    notes = qobject_cast<QMessageBox*>(w);
            return notes != nullptr;
        },
        20000));
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(hasChinese(notes->text())) << notes->text().toStdString();
    // The path is converted to the platform's separators because the message shows it in that
    // form.
    EXPECT_TRUE(notes->informativeText().contains(QDir::toNativeSeparators(gone)));
    EXPECT_TRUE(hasChinese(notes->informativeText())) << notes->informativeText().toStdString();
    notes->accept();
}

// Applies the dark look to the whole application, measures the brightness of three widgets drawn
// off screen, then puts the old look back.
TEST_F(DesktopTest, MenusMessagesAndFileDialogsAreDark)
{
    // Style and palette belong to the application, not to this test, so they are noted for
    // restoring. The style is kept by name because setStyle() deletes the one it replaces, which
    // would leave the pointer dangling.
    QStyle* before = QApplication::style();
    const QString beforeName = before ? before->name() : QString();
    const QPalette beforePalette = QApplication::palette();
    AppLook::applyDarkLook(*qApp);

    QMenu menu;
    menu.addAction(QStringLiteral("打开项目…"));
    menu.addAction(QStringLiteral("保存项目"));
    QMessageBox message(QMessageBox::Warning, QStringLiteral("无法打开项目"), QStringLiteral("项目文件是空的。"), QMessageBox::Ok);
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.resize(600, 400);
    struct Case {
        const char* name;
        QWidget* w;
    };
    const Case cases[] = {{"menu", &menu}, {"message box", &message}, {"file dialog", &files}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These widgets are never shown, and polishing normally waits for the first show. Doing it
        // here lets the style and the size settle before grab() draws them.
        c.w->ensurePolished();
        c.w->adjustSize();
        const QImage img = c.w->grab().toImage();
        ASSERT_FALSE(img.isNull());
        // 90 of 255 is about a third of full brightness: light text on a dark ground stays below
        // it, a mostly white or light grey dialog does not.
        EXPECT_LT(brightness(img), 90);
    }
    // The style goes first because changing it can reset the palette, which would undo a palette
    // restored earlier.
    QApplication::setStyle(QStyleFactory::create(beforeName));
    QApplication::setPalette(beforePalette);
}
