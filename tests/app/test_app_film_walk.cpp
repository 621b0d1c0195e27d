// A film made through the running main window: a caption renamed by its text
// keeps the timeline's name in step through undo and redo; the archive's result
// box answers Ctrl+Q; opening another project over unsaved work whose media has
// gone away, answered 否, again and again.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "KFArchiveProgressViewController.h"
#include "KFEditMainView.h"
#include "KFLabel.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "MainWindowController.h"
#include "OrbitalTextView.h"
#include "ProjectFileReader.h"
#include "TemplatePackage.h"
#include "VerbalContentView.h"

#include <QInputMethodEvent>
#include <QMenuBar>
#include <QPlainTextEdit>

using namespace apptest;

namespace {

class FilmWalkTest : public TextShellTest {
protected:
    // Opens `file` in the running editor as the start does, the main window active.
    void launchWith(const QString& file)
    {
        openSavedProject(file);
    }

    void pick(KFTrackMaterialView* clip)
    {
        timeline->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        wt::click(window, clip->mapTo(window, QPoint(std::min(20, clip->width() / 2), clip->height() / 2)));
        ASSERT_EQ(timeline->currentDragView(), clip);
    }

    KFTrackMaterialView* viewOfKind(uint64_t kind) const
    {
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            if (v->isVisible() && v->materialModel() && v->materialModel()->materialType() == kind)
                return v;
        return nullptr;
    }
};

QString savedDisplayText(const QString& file, int line)
{
    const auto read = ProjectFileReader::readFile(file);
    if (!read.ok() || read.model->TimeLine.size() <= line || read.model->TimeLine[line]->MaterialList.isEmpty())
        return QStringLiteral("<unreadable>");
    return read.model->TimeLine[line]->MaterialList[0]->strDisplayText;
}

} // namespace

// The caption bar's text typed in the text panel names its clip on the timeline;
// undo gives the template's name back, redo the typed text, and a clip made again
// (a deletion undone) reads as the saved file does.
TEST_F(FilmWalkTest, ACaptionsTimelineNameFollowsItsTextThroughUndoAndRedo)
{
    const QString config = rwtest::makeTemplatePackage(rwtest::kCaptionBarTemplate);
    ASSERT_FALSE(config.isEmpty());
    const QString dir = rwtest::makeTempDir(QStringLiteral("caption-name"));
    const QString file = dir + QStringLiteral("/p.pve");
    {
        KFProjectManager::CategoryList rows;
        KFProjectManager::MaterialDic items;
        mainRowWithPictures(2, &rows, &items);
        rows.append(KFTrackCategoryModel::create(2));
        auto bar = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4);
        bar->setName(QStringLiteral("字幕条"));
        items.insert(QStringLiteral("1"), {bar});
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(file, rows, items).ok);
    }
    launchWith(file);
    window->resize(1200, 790);
    QApplication::processEvents();
    KFTrackMaterialView* bar = viewOfKind(KFMaterialTypeTextTemplate);
    ASSERT_TRUE(bar);
    const KFTrackMaterialModelPtr item = bar->materialModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->subtitleArray().size() == 2; }, 8000));
    EXPECT_EQ(bar->nameLabel()->stringValue(), QStringLiteral("字幕条"));

    // Picked on the timeline, Ctrl+E, the title's text replaced, 确定.
    pick(bar);
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    OrbitalTextView* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = hub->findChild<OrbitalTextView*>();
        return panel && panel->isVisible();
    }, 8000));
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);
    if (item->selectedSubtitle() != 1) {
        item->setSelectedSubtitle(1);
        panel->setSubtitleModel(title);
    }
    QPlainTextEdit* box = panel->contentView()->contentTextView();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, QStringLiteral("Hello "));
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(box, &typed);
    ASSERT_EQ(title->textContent, QStringLiteral("Hello 你好"));
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->isVisible(); }, 8000));

    const QString hello = QStringLiteral("Hello 你好");
    EXPECT_EQ(bar->nameLabel()->stringValue(), hello);
    struct Step {
        const char* what;
        QKeyCombination key;
        QString name;
    };
    const Step steps[] = {
        {"undo", QKeyCombination(Qt::ControlModifier, Qt::Key_Z), QStringLiteral("字幕条")},
        {"redo", QKeyCombination(Qt::ControlModifier, Qt::Key_Y), hello},
        {"undo again", QKeyCombination(Qt::ControlModifier, Qt::Key_Z), QStringLiteral("字幕条")},
        {"redo again", QKeyCombination(Qt::ControlModifier, Qt::Key_Y), hello},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        window->activateWindow();
        QTest::keyClick(window, s.key.key(), s.key.keyboardModifiers());
        QApplication::processEvents();
        EXPECT_EQ(bar->nameLabel()->stringValue(), s.name);
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(savedDisplayText(file, 1), s.name) << "the file names it as the timeline does";
    }

    // Deleted and brought back: the clip made again reads as the file does.
    pick(bar);
    QTest::keyClick(window, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewOfKind(KFMaterialTypeTextTemplate); }, 8000));
    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return viewOfKind(KFMaterialTypeTextTemplate) != nullptr; }, 8000));
    EXPECT_EQ(viewOfKind(KFMaterialTypeTextTemplate)->nameLabel()->stringValue(), hello);
}

// After 打包项目 the result box is the application's modal window: Ctrl+Q on it
// quits as from the main window, asking about unsaved work first (取消 keeps the
// project and the box).
TEST_F(FilmWalkTest, CtrlQOnTheArchiveResultQuitsAsFromTheMainWindow)
{
    struct Case {
        const char* what;
        bool unsaved;  // a project no file holds yet (an archive clears the changed mark, not this)
        const char* answer;  // the button of the question; null: none asked
        bool ended;
    };
    const Case cases[] = {
        {"saved project", false, nullptr, true},
        {"never saved, 否", true, "否", true},
        {"never saved, 取消", true, "取消", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openNewProject();
        AppDelegate* d = delegate();
        showPicturesOnTimeline(hub, 2);
        auto& pm = KFProjectManager::sharedManager();
        const QString dir = rwtest::makeTempDir(QStringLiteral("archive-quit"));
        if (!c.unsaved)
            pm.setProjectFile(writeProject(dir + QStringLiteral("/film.pve"), 2));
        markProject(false);
        KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) { return dir + QStringLiteral("/film"); });
        QAction* archive = nullptr;
        for (QAction* top : d->mainWC()->menuBar()->actions())
            for (QAction* a : top->menu()->actions())
                if (a->text() == QStringLiteral("打包项目…"))
                    archive = a;
        ASSERT_TRUE(archive);

        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        QStringList asked;
        QPointer<QDialog> resultBox;
        // Ctrl+Q on the finished archive's box; the question answered; the box
        // left standing after 取消 closed with 确定.
        ModalAnswerer quit([&](QWidget* modal) {
            auto* vc = modal->findChild<KFArchiveProgressViewController*>();
            if (!vc || !vc->isArchived())
                return false;
            resultBox = qobject_cast<QDialog*>(modal);
            QTest::keyClick(modal, Qt::Key_Q, Qt::ControlModifier);
            return true;
        }, 60000);
        ModalAnswerer question([&](QWidget* modal) {
            if (modal->objectName() != QLatin1String("CloseWindow"))
                return false;
            asked << modal->objectName();
            return clickButtonTitled(QString::fromUtf8(c.answer))(modal);
        }, 60000);
        bool boxStayed = false;
        ModalAnswerer confirm([&](QWidget* modal) {
            auto* vc = modal->findChild<KFArchiveProgressViewController*>();
            if (!vc || quit.answered() == 0 || (c.answer && question.answered() == 0))
                return false;
            boxStayed = true;
            QTest::mouseClick(vc->cancelButton(), Qt::LeftButton, {}, vc->cancelButton()->rect().center());
            return true;
        }, 60000);
        // Nothing hangs the test: a box still up long after is closed. The timer
        // goes with this case (it names the case's own box).
        QObject caseScope;
        QTimer::singleShot(45000, &caseScope, [&resultBox] {
            if (resultBox)
                resultBox->done(QDialog::Rejected);
        });
        archive->trigger();  // returns when the box's modal run ends
        AppDelegate::setTerminator({});
        EXPECT_EQ(quit.answered(), 1);
        EXPECT_EQ(asked.size(), c.answer ? 1 : 0);
        EXPECT_EQ(ended, c.ended ? 1 : 0);
        EXPECT_EQ(d->mainWC()->isVisible(), !c.ended);
        EXPECT_EQ(boxStayed, !c.ended) << "取消 keeps the box for its 确定";
        if (resultBox) {
            EXPECT_FALSE(resultBox->isVisible());
        }
        TearDown();
        SetUp();
    }
}

// An archive writes a copy elsewhere: a project with a file and unsaved edits
// keeps its changed mark and its file as they were, and quitting still asks.
TEST_F(FilmWalkTest, AnArchiveLeavesTheChangedMarkAndTheProjectsFile)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("archive-mark"));
    const QString file = writeProject(dir + QStringLiteral("/film.pve"), 3);
    launchWith(file);
    auto& pm = KFProjectManager::sharedManager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowClip("0") && rowClip("0")->isVisible(); }, 30000));
    ASSERT_FALSE(projectChanged());
    pick(rowClip("0"));
    QTest::keyClick(window, Qt::Key_Delete);
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectChanged(); }, 8000));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    saved.close();

    KFFilePanels::setSaveRunner([&](QWidget*, const QString&, const QString&) { return dir + QStringLiteral("/copy"); });
    QAction* archive = nullptr;
    for (QAction* top : delegate()->mainWC()->menuBar()->actions())
        for (QAction* a : top->menu()->actions())
            if (a->text() == QStringLiteral("打包项目…"))
                archive = a;
    ASSERT_TRUE(archive);
    bool archived = false;
    ModalAnswerer done([&](QWidget* modal) {
        auto* vc = modal->findChild<KFArchiveProgressViewController*>();
        if (!vc || !vc->isArchived())
            return false;
        archived = vc->archiveResult().ok;
        QTest::mouseClick(vc->cancelButton(), Qt::LeftButton, {}, vc->cancelButton()->rect().center());
        return true;
    }, 60000);
    archive->trigger();  // returns when the box's modal run ends
    ASSERT_TRUE(archived);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/copy.zip")));
    EXPECT_TRUE(projectChanged()) << "the project's edits are still unsaved";
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), bytes) << "the project's own file is as it was";
    saved.close();

    // Quitting asks about the unsaved edits; 取消 keeps the editor.
    int ended = 0;
    AppDelegate::setTerminator([&] { ++ended; });
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 30000));
    ModalAnswerer question([](QWidget* modal) {
        return modal->objectName() == QLatin1String("CloseWindow") && clickButtonTitled(QStringLiteral("取消"))(modal);
    });
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return question.answered() == 1; }, 8000)) << "quit asked nothing";
    QApplication::processEvents();
    AppDelegate::setTerminator({});
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(window->isVisible());
}

// A project with unsaved changes whose media folder was just renamed (its clips'
// files gone while their pictures and sound are still being read), then Ctrl+O on
// another project and 否: the other project opens in the same window, every
// time, and the editor keeps running.
TEST_F(FilmWalkTest, OpeningOverUnsavedWorkWithItsMediaGoneKeepsTheEditorRunning)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("media-gone"));
    const QString video = rwtest::makeTestVideo(3.0, 320, 180);
    const QString picture = rwtest::makeColorPicture(QStringLiteral("0x40a060"), 320, 180);
    const QString other = writeProject(dir + QStringLiteral("/film.pve"), 3);
    // The project of round `i`, its media in a folder of its own.
    auto projectWithMedia = [&](int i) {
        const QString media = dir + QStringLiteral("/media%1").arg(i);
        QDir().mkpath(media);
        EXPECT_TRUE(QFile::copy(video, media + QStringLiteral("/clip.mp4")));
        EXPECT_TRUE(QFile::copy(video, media + QStringLiteral("/music.mp4")));
        EXPECT_TRUE(QFile::copy(picture, media + QStringLiteral("/still.png")));
        KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(0), KFTrackCategoryModel::create(1),
                                            KFTrackCategoryModel::create(KFTrackTypeMusic)};
        KFProjectManager::MaterialDic items;
        items.insert(QStringLiteral("0"), {rwtest::placedAsAdded(rwtest::trackItem(KFMaterialTypeVideo, media + QStringLiteral("/clip.mp4"), 0, 0, 3), 320, 180),
                                           rwtest::placedAsAdded(rwtest::trackItem(KFMaterialTypeImage, media + QStringLiteral("/still.png"), 3, 0, 2), 320, 180)});
        items.insert(QStringLiteral("1"), {rwtest::placedAsAdded(rwtest::trackItem(KFMaterialTypePIPVideo, media + QStringLiteral("/clip.mp4"), 1, 0, 3), 320, 180)});
        items.insert(QStringLiteral("2"), {rwtest::trackItem(KFMaterialTypeAudio, media + QStringLiteral("/music.mp4"), 0, 0, 3)});
        const QString file = dir + QStringLiteral("/f%1.pve").arg(i);
        EXPECT_TRUE(KFProjectSaving::savePVEToFile(file, rows, items).ok);
        return std::make_pair(file, media);
    };

    // Made before the editor runs: the items' setters would mark the open project.
    std::vector<std::pair<QString, QString>> projects;
    for (int round = 0; round < 6; ++round)
        projects.push_back(projectWithMedia(round));
    const auto first = projects.front();
    launchWith(first.first);
    AppDelegate* d = delegate();
    auto& pm = KFProjectManager::sharedManager();
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const auto current = projects[size_t(round)];
        if (round > 0) {
            // The next project with its media opened as the user does: Ctrl+O.
            KFFilePanels::setOpenRunner([&](QWidget*) { return QStringList{current.first}; });
            d->mainWC()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
            ModalAnswerer no([&](QWidget* modal) {
                return modal->objectName() == QLatin1String("CloseWindow") && clickButtonTitled(QStringLiteral("否"))(modal);
            });
            QTest::keyClick(d->mainWC(), Qt::Key_O, Qt::ControlModifier);
            ASSERT_TRUE(QTest::qWaitFor([&] {
                return pm.projectFile() == current.first && d->homeVC()->isOpenedFile();
            }, 30000)) << pm.projectFile().toStdString() << " items " << d->homeVC()->bottomMainView()->itemCount()
                         << " modal " << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->objectName().toStdString() : "-")
                         << " active " << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "-");
            d->mainWC()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
            EXPECT_EQ(no.answered(), 0) << "the project opened last was not touched: nothing to ask";
            EXPECT_FALSE(projectChanged()) << "a project just opened is as its file";
        }
        // Pictures and sound of its clips are on their way; a change; the folder renamed.
        QTest::qWait(round * 15);
        // A clip deleted: the project has unsaved changes.
        window = d->mainWC();
        hub = d->homeVC();
        timeline = hub->bottomMainView()->trackMainView()->contentView();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowClip("0") && rowClip("0")->isVisible(); }, 30000));
        QTest::qWait(100);
        // The loading window gone, the main window is active again, as the window
        // manager makes it (the offscreen platform leaves no window active).
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        pick(rowClip("0"));
        QTest::keyClick(d->mainWC(), Qt::Key_Delete);
        ASSERT_TRUE(QTest::qWaitFor([&] { return projectChanged(); }, 8000)) << "the deletion marks the project";
        ASSERT_TRUE(QDir().rename(current.second, current.second + QStringLiteral("-renamed")));
        d->homeVC()->autosaveDraft();
        QTest::qWait(30);

        KFFilePanels::setOpenRunner([&](QWidget*) { return QStringList{other}; });
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        ModalAnswerer no([](QWidget* modal) {
            return modal->objectName() == QLatin1String("CloseWindow") && clickButtonTitled(QStringLiteral("否"))(modal);
        });
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        QTest::keyClick(d->mainWC(), Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return pm.projectFile() == other && d->homeVC()->isOpenedFile()
                   && d->homeVC()->bottomMainView()->itemCount() == 3;
        }, 30000));
        AppDelegate::setTerminator({});
        EXPECT_EQ(no.answered(), 1);
        EXPECT_EQ(ended, 0) << "the editor ended";
        ASSERT_TRUE(d->mainWC() && d->mainWC()->isVisible()) << "the window vanished";
        d->mainWC()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        // The draft of the project left and the one opened both write.
        d->homeVC()->autosaveDraft();
        QTest::qWait(50);
    }
}
