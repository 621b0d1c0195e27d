// The changed mark in the running main window: the title's `*` and the question
// on quitting follow whether a save would write other bytes than the last save
// wrote, whichever panel made the change, with the user's own keys and mouse.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BottomToolView.h"
#include "KFButton.h"
#include "KFEditMainView.h"
#include "KFRegionEditors.h"
#include "MainWindowController.h"
#include "ProjectMark.h"
#include "RDTextField.h"
#include "SetUpMainVideoView.h"
#include "SetUpVideoView.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace apptest;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ChangedMarkTest : public MainWindowShellTest {
protected:
    // A new project with a video on the main row and a picture over it, saved
    // with Ctrl+S to a file of its own.
    void startSaved()
    {
        openNewProject();
        add(0, rwtest::makeTestVideo(3, 320, 180));
        add(4, rwtest::makeColorPicture(QStringLiteral("0x30a050"), 160, 120));
        ASSERT_TRUE(rowClip("0") && rowClip("1"));
        file = QDir(rwtest::makeTempDir(QStringLiteral("mark"))).filePath(QStringLiteral("film.pve"));
        KFProjectManager::sharedManager().setProjectFile(file);
        saveWithKeys();
        ASSERT_TRUE(QFileInfo::exists(file));
        ASSERT_FALSE(shownChanged()) << "just saved";
    }
    // The first clip's page opened and `number` typed into its scale field, no Return.
    void typeScaleWithoutReturn(const QString& number)
    {
        openPanel(rowClip("0"));
        auto* page = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
        ASSERT_TRUE(page && page->isVisible());
        RDTextField* field = page->scaleTextField();
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(field->isEditing());
        QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field->currentEditor(), number);
    }
    void saveWithKeys()
    {
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QApplication::processEvents();
    }
    // The title's mark once the mark has looked at the last change.
    bool shownChanged()
    {
        EXPECT_TRUE(QTest::qWaitFor([] { return ProjectMark::shared().settled(); }, 10000));
        qobject_cast<MainWindowController*>(window)->refreshTitle();
        return window->isWindowModified();
    }
    // Ctrl+Q answered with 取消 when it asks; whether it asked. When it asks the
    // editor stays, else it ends.
    bool quitAsks()
    {
        QStringList asked;
        ModalAnswerer answer([&](QWidget* modal) {
            asked << modal->objectName();
            return clickButtonTitled(QStringLiteral("取消"))(modal);
        }, 1500);
        int ended = 0;
        AppDelegate::setTerminator([&] { ++ended; });
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        QTest::qWaitFor([&] { return answer.answered() > 0 || ended > 0; }, 2000);
        AppDelegate::setTerminator({});
        const bool wasAsked = asked.contains(QStringLiteral("CloseWindow"));
        EXPECT_EQ(ended, wasAsked ? 0 : 1);
        EXPECT_EQ(window->isVisible(), wasAsked);
        return wasAsked;
    }
    // A save now writes what the file holds (the playhead apart), and quitting
    // does not ask.
    void expectSavedBytesThenQuit(const QByteArray& saved)
    {
        saveWithKeys();
        QJsonObject a = QJsonDocument::fromJson(saved).object(), b = QJsonDocument::fromJson(readAll(file)).object();
        a.remove(QStringLiteral("SeekTime"));
        b.remove(QStringLiteral("SeekTime"));
        EXPECT_EQ(a, b);
        EXPECT_FALSE(quitAsks());
    }
    void selectClip(KFTrackMaterialView* clip)
    {
        ASSERT_TRUE(clickClip(clip, 0.3));
    }

    QString file;
};

} // namespace

// A region made or moved in the zoom or mosaic editor is in the project: the
// title shows the mark and quitting asks, before the editor is left.
TEST_F(ChangedMarkTest, RegionEditorsMarkTheProjectAndQuitAsks)
{
    struct Case {
        const char* what;
        bool zoom;
    };
    for (const Case c : {Case{"zoom box dragged", true}, Case{"mosaic region added", false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startSaved());
        ASSERT_NO_FATAL_FAILURE(selectClip(rowClip("0")));
        BottomToolView* tools = hub->bottomMainView()->toolView();
        if (c.zoom) {
            wt::click(tools->zoomButton());
            KFZoomView* zoom = hub->zoomView();
            ASSERT_TRUE(zoom->zoomModel());
            KFCropBoxView* box = zoom->cropBoxView();
            const QPoint corner = box->mapTo(window, box->rect().bottomRight() - QPoint(4, 4));
            wt::press(window, corner);
            wt::moveTo(window, corner - QPoint(30, 10));
            wt::release(window, corner - QPoint(60, 20));
        } else {
            wt::click(tools->mosaicButton());
            wt::click(hub->mosaicView()->addMosaicButton());
        }
        EXPECT_TRUE(shownChanged());
        EXPECT_TRUE(quitAsks());
        TearDown();
        SetUp();
    }
}

// Saved while a page had the picture turned, then 取消 on the page: the file
// keeps the turn, the project no longer has it. The title shows the mark and
// quitting asks.
TEST_F(ChangedMarkTest, SaveOnAnOpenPageThenCancelMarksTheProject)
{
    ASSERT_NO_FATAL_FAILURE(startSaved());
    openPanel(rowClip("0"));
    auto* page = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
    ASSERT_TRUE(page && page->isVisible());
    const QByteArray unturned = readAll(file);
    wt::click(page->rightRotateBtn());
    saveWithKeys();
    ASSERT_NE(readAll(file), unturned) << "the save writes the turn the page shows";
    EXPECT_FALSE(shownChanged()) << "as saved";
    wt::click(hub->editMainView()->cancelButton());
    EXPECT_TRUE(shownChanged()) << "取消 took the turn back; the file still has it";
    EXPECT_TRUE(quitAsks());
}

// Whatever the user did, when a save would write the bytes of the last save the
// title shows no mark and quitting does not ask.
TEST_F(ChangedMarkTest, NoMarkWhenASaveWouldWriteTheSavedBytes)
{
    struct Case {
        const char* what;
        const char* row;
        bool turnAndSave; // 右转90° and Ctrl+S on the page before 确定
    };
    for (const Case c : {Case{"main clip: turned, saved on the page, 确定", "0", true},
                         Case{"picture-in-picture page opened, 确定", "1", false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startSaved());
        openPanel(rowClip(c.row));
        if (c.turnAndSave) {
            auto* page = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
            ASSERT_TRUE(page && page->isVisible());
            wt::click(page->rightRotateBtn());
            saveWithKeys();
        }
        const QByteArray saved = readAll(file);
        wt::click(hub->editMainView()->doneButton());
        EXPECT_FALSE(shownChanged());
        expectSavedBytesThenQuit(saved);
        TearDown();
        SetUp();
    }
}

// The same in the zoom editor: a region made, Ctrl+S with the editor open, 确定.
TEST_F(ChangedMarkTest, NoMarkAfterSavingInTheZoomEditorThenDone)
{
    ASSERT_NO_FATAL_FAILURE(startSaved());
    ASSERT_NO_FATAL_FAILURE(selectClip(rowClip("0")));
    wt::click(hub->bottomMainView()->toolView()->zoomButton());
    KFZoomView* zoom = hub->zoomView();
    ASSERT_TRUE(zoom->zoomModel());
    EXPECT_TRUE(shownChanged()) << "a new region";
    saveWithKeys();
    const QByteArray saved = readAll(file);
    wt::click(zoom->doneButton());
    EXPECT_FALSE(shownChanged());
    expectSavedBytesThenQuit(saved);
}

// A number typed into a page's field without Return counts as the user sees
// it: quitting asks, and 是 saves it.
TEST_F(ChangedMarkTest, TypedNumberWithoutReturnIsAskedAboutAndSaved)
{
    ASSERT_NO_FATAL_FAILURE(startSaved());
    ASSERT_NO_FATAL_FAILURE(typeScaleWithoutReturn(QStringLiteral("77")));
    const QByteArray before = readAll(file);

    QStringList asked;
    ModalAnswerer answer([&](QWidget* modal) {
        asked << modal->objectName();
        return clickButtonTitled(QStringLiteral("是"))(modal);
    });
    int ended = 0;
    AppDelegate::setTerminator([&] { ++ended; });
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended > 0; }, 8000));
    AppDelegate::setTerminator({});
    EXPECT_TRUE(asked.contains(QStringLiteral("CloseWindow")));
    const QByteArray after = readAll(file);
    EXPECT_NE(after, before) << "是 saved the typed scale";
}

// Ctrl+S writes the number the field shows, typed without Return: the file holds
// it and no mark is left, and 确定 afterwards changes nothing.
TEST_F(ChangedMarkTest, SaveWritesANumberTypedWithoutReturn)
{
    ASSERT_NO_FATAL_FAILURE(startSaved());
    ASSERT_NO_FATAL_FAILURE(typeScaleWithoutReturn(QStringLiteral("77")));
    const QByteArray before = readAll(file);
    saveWithKeys();
    const QByteArray saved = readAll(file);
    EXPECT_TRUE(saved != before) << "the save wrote the scale the field shows";
    EXPECT_FALSE(shownChanged());
    wt::click(hub->editMainView()->doneButton());
    EXPECT_FALSE(shownChanged()) << "确定 took the value the save had written";
    expectSavedBytesThenQuit(saved);
}

// A page left by a key, with a number typed into it and no Return: no click
// outside the field ends the typing, yet the visit keeps the number as Return
// would, and 导出 is handed it.
TEST_F(ChangedMarkTest, APageLeftByAKeyKeepsANumberTypedWithoutReturn)
{
    ASSERT_NO_FATAL_FAILURE(startSaved());
    QString scaleAtExport;
    KFTrackMainView::setExportOpener([&](QWidget*, const KFProjectManager::MaterialDic&, double, bool) {
        scaleAtExport = QString::number(qRound(rowClip("0")->materialModel()->media()->scale() * 100));
    });
    const struct {
        const char* way;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"导出 (Ctrl+Shift+E)", Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier, "77", "77.0"},
        {"the crop tool (Alt+C)", Qt::Key_C, Qt::AltModifier, "64", "64.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_NO_FATAL_FAILURE(typeScaleWithoutReturn(QString::fromLatin1(c.typed)));
        QTest::keyClick(window->windowHandle(), c.key, c.mods);
        QApplication::processEvents();
        EXPECT_NE(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeEdit) << "the page was left";
        if (KFTailorView* crop = hub->tailorView(); crop->isVisible())
            wt::click(crop->cancelButton());
        EXPECT_TRUE(shownChanged());
        openPanel(rowClip("0"));
        auto* page = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
        ASSERT_TRUE(page && page->isVisible());
        EXPECT_EQ(page->scaleTextField()->stringValue(), QString::fromLatin1(c.shown));
        wt::click(hub->editMainView()->cancelButton());
    }
    KFTrackMainView::setExportOpener(nullptr);
    EXPECT_EQ(scaleAtExport, QStringLiteral("77")) << "the export was handed the typed scale";
}

// Ctrl+S, or Ctrl+Q answered with 取消, while a clip is being dragged along its row
// (the button still held): the drag ends where the pointer is, as letting go there
// would, so the file holds what the timeline shows and the move has its undo. The
// button's release afterwards moves nothing. (The file held the clip both moved and
// not, a gap and an overlap, and the move could not be undone.)
class DragThenKeysTest : public ChangedMarkTest {
protected:
    // A saved project; its picture-in-picture clip pressed and dragged 80 px along its
    // row, the button still held.
    void startDragging()
    {
        ASSERT_NO_FATAL_FAILURE(startSaved());
        clip = rowClip("1");
        ASSERT_TRUE(clip && clip->materialModel());
        before = clip->materialModel()->mediaOriginTime();
        timeline->scrollView()->ensureWidgetVisible(clip);
        QApplication::processEvents();
        grab = clip->mapTo(window, clip->rect().center());
        wt::press(window, grab);
        for (int dx = 10; dx <= 80; dx += 10)
            wt::moveTo(window, grab + QPoint(dx, 0));
        ASSERT_TRUE(timeline->gestureUnderway());
    }
    void dragThen(bool quit)
    {
        const auto withoutPlayhead = [](const QByteArray& text) {
            QJsonObject o = QJsonDocument::fromJson(text).object();
            o.remove(QStringLiteral("SeekTime"));
            return o;
        };
        ASSERT_NO_FATAL_FAILURE(startDragging());

        if (quit) {
            EXPECT_TRUE(quitAsks());
            QApplication::setActiveWindow(window); // the question had the keys
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        } else {
            saveWithKeys();
        }
        EXPECT_FALSE(timeline->gestureUnderway());
        const double moved = clip->materialModel()->mediaOriginTime();
        EXPECT_GT(moved, before + 0.1) << "the move is done where the pointer was";
        const QByteArray written = readAll(file);

        wt::moveTo(window, grab + QPoint(140, 0));
        wt::release(window, grab + QPoint(140, 0));
        EXPECT_DOUBLE_EQ(clip->materialModel()->mediaOriginTime(), moved) << "the release moves nothing more";
        EXPECT_EQ(shownChanged(), quit) << "the file holds what the timeline shows";
        saveWithKeys();
        if (!quit)
            EXPECT_EQ(withoutPlayhead(readAll(file)), withoutPlayhead(written));

        QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_NEAR(clip->materialModel()->mediaOriginTime(), before, 1e-6) << "the move is undone";
        EXPECT_TRUE(shownChanged());
    }

    KFTrackMaterialView* clip = nullptr;
    double before = 0;  // the clip's place before the drag
    QPoint grab;        // where it was pressed, in the window
};

TEST_F(DragThenKeysTest, SaveDuringADragEndsTheDragFirst)
{
    dragThen(false);
}

TEST_F(DragThenKeysTest, QuitCancelledDuringADragEndsTheDragFirst)
{
    dragThen(true);
}

// Ctrl+Z while a clip is being dragged ends the drag first and undoes it, as the other
// keys act on what the timeline shows (the drag vanished and the edit before it was
// undone, its outline left drawn until the button was let go); Ctrl+Shift+Z brings
// the move back.
TEST_F(DragThenKeysTest, UndoDuringADragUndoesTheDrag)
{
    ASSERT_NO_FATAL_FAILURE(startDragging());

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_FALSE(timeline->gestureUnderway());
    ASSERT_EQ(rowClip("1"), clip) << "the edit before the drag stays";
    EXPECT_NEAR(clip->materialModel()->mediaOriginTime(), before, 1e-6) << "the drag is undone";
    wt::moveTo(window, grab + QPoint(140, 0));
    wt::release(window, grab + QPoint(140, 0));
    EXPECT_NEAR(clip->materialModel()->mediaOriginTime(), before, 1e-6) << "the release moves nothing";

    QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_GT(clip->materialModel()->mediaOriginTime(), before + 0.1) << "the move is redone";
}
