// The keyboard in the main window: undo and redo keys act as the toolbar's
// buttons from every panel and stay a text field's own inside one; every key a
// hint names runs the command of its button, and no two commands share a key.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "BottomToolView.h"
#include "KFEditMainView.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "MainMenu.h"
#include "MainWindowController.h"
#include "NotificationCenter.h"
#include "RDTextField.h"
#include "SetUpMainVideoView.h"
#include "SourceMainView.h"
#include "YZButton.h"

#include <QAction>
#include <QWheelEvent>
#include <QLabel>
#include <QRegularExpression>

#include <functional>

using namespace apptest;

namespace {

class KeysTest : public ShellTest {
protected:
    void openWithPictures(int count)
    {
        AppDelegate* d = delegate();
        d->launch({});
        QTest::mouseClick(d->initalContentWC()->contentViewController()->defaultBtn(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitForWindowActive(d->mainWC(), 30000));
        showPicturesOnTimeline(d->homeVC(), count);
        KFTrackUndoManager::sharedManager().removeAllRecords();
    }
    QWidget* window() { return delegate()->mainWC(); }
    KFTrackContent* timeline() { return delegate()->homeVC()->bottomMainView()->trackMainView()->contentView(); }
    BottomToolView* tools() { return delegate()->homeVC()->bottomMainView()->toolView(); }
    // A key as the platform delivers it to the window (to the widget with the focus).
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window()->windowHandle(), key, mods);
        QApplication::processEvents();
    }
    void clickAt(QWidget* w, QPoint local) { wt::click(window(), w->mapTo(window(), local)); }
    void selectClip(int index)
    {
        KFTrackMaterialView* clip = timeline()->mainTrackMaterialArray().at(index);
        // The part of the clip the timeline shows (it may have scrolled).
        const QRect shown = clip->visibleRegion().boundingRect();
        ASSERT_FALSE(shown.isEmpty());
        clickAt(clip, shown.center());
        ASSERT_EQ(timeline()->currentDragView(), clip);
    }
    static qsizetype undos() { return KFTrackUndoManager::sharedManager().undoArray().size(); }
    static qsizetype redos() { return KFTrackUndoManager::sharedManager().redoArray().size(); }
};

} // namespace

TEST_F(KeysTest, UndoAndRedoKeysActAsTheButtonsFromEveryPanel)
{
    openWithPictures(3);
    HomeViewController* hub = delegate()->homeVC();
    // Two deletions to undo, made with the keyboard.
    for (int i = 0; i < 2; ++i) {
        selectClip(0);
        press(Qt::Key_Delete);
    }
    ASSERT_EQ(timeline()->mainTrackMaterialArray().size(), 1);
    ASSERT_EQ(undos(), 2);

    QAction* undoEntry = delegate()->mainMenu()->action(QStringLiteral("MenuUndoNotification"));
    QAction* redoEntry = delegate()->mainMenu()->action(QStringLiteral("MenuRedoNotification"));
    ASSERT_TRUE(undoEntry && redoEntry);
    // An empty spot of the main track, right of the clips.
    auto timelineSpot = [&] {
        const QRect shown = timeline()->visibleRegion().boundingRect();
        clickAt(timeline(), QPoint(shown.right() - 20, 30));
    };
    // The preview's transport bar (a click on the picture is a gesture of its own).
    auto previewSpot = [&] {
        QWidget* time = hub->videoMainView()->toolView()->totalTimeField();
        clickAt(time, time->rect().center());
    };
    auto librarySpot = [&] { clickAt(hub->sourceMainView(), QPoint(40, hub->sourceMainView()->height() - 40)); };
    struct Case {
        const char* where;
        std::function<void()> focus;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int undos, redos;  // the stacks afterwards
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {"timeline Ctrl+Z", timelineSpot, Qt::Key_Z, ctrl, 1, 1},
        {"preview Ctrl+Z", previewSpot, Qt::Key_Z, ctrl, 0, 2},
        {"preview Ctrl+Z with nothing left", previewSpot, Qt::Key_Z, ctrl, 0, 2},
        {"library Ctrl+Shift+Z", librarySpot, Qt::Key_Z, ctrlShift, 1, 1},
        {"timeline Ctrl+Y", timelineSpot, Qt::Key_Y, ctrl, 2, 0},
        {"preview Ctrl+Z", previewSpot, Qt::Key_Z, ctrl, 1, 1},
        {"library Ctrl+Y", librarySpot, Qt::Key_Y, ctrl, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        c.focus();
        press(c.key, c.mods);
        EXPECT_EQ(undos(), c.undos);
        EXPECT_EQ(redos(), c.redos);
        EXPECT_EQ(timeline()->mainTrackMaterialArray().size(), 3 - c.undos);
        // The menu offers exactly what the buttons offer.
        EXPECT_EQ(undoEntry->isEnabled(), tools()->undoButton()->isEnabled());
        EXPECT_EQ(redoEntry->isEnabled(), tools()->redoButton()->isEnabled());
        EXPECT_EQ(undoEntry->isEnabled(), c.undos > 0);
        EXPECT_EQ(redoEntry->isEnabled(), c.redos > 0);
    }
    press(Qt::Key_Z, ctrl);
    ASSERT_EQ(undos(), 1);

    // With the clip panel open, the buttons move nothing, and neither do the keys.
    selectClip(0);
    press(Qt::Key_E, ctrl);
    ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), unsigned(KFEditViewShowTypeEdit));
    auto* page = dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
    ASSERT_TRUE(page && page->isVisible());
    clickAt(page, QPoint(page->width() / 2, page->height() - 80));
    for (auto [key, mods] : {std::pair{Qt::Key_Z, ctrl}, std::pair{Qt::Key_Z, ctrlShift}, std::pair{Qt::Key_Y, ctrl}}) {
        press(key, mods);
        EXPECT_EQ(undos(), 1);
        EXPECT_EQ(redos(), 1);
    }

    // Inside a number field the keys undo and redo the typing.
    RDTextField* field = page->scaleTextField();
    const QString before = field->stringValue();
    // Straight to the field: in the test's window the page may lie partly under others.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(field->isEditing());
    QTest::keyClick(field->currentEditor(), Qt::Key_End);
    QTest::keyClicks(field->currentEditor(), QStringLiteral("7"));
    const QString typed = field->stringValue();
    ASSERT_NE(typed, before);
    struct FieldCase {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString text;
    };
    for (const FieldCase& c : {FieldCase{Qt::Key_Z, ctrl, before}, FieldCase{Qt::Key_Z, ctrlShift, typed},
                               FieldCase{Qt::Key_Z, ctrl, before}, FieldCase{Qt::Key_Y, ctrl, typed}}) {
        SCOPED_TRACE(QKeySequence(c.key | c.mods).toString().toStdString());
        press(c.key, c.mods);
        EXPECT_TRUE(field->isEditing());
        EXPECT_EQ(field->stringValue(), c.text);
        EXPECT_EQ(undos(), 1);
        EXPECT_EQ(redos(), 1);
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(field->stringValue(), before);
}

TEST_F(KeysTest, EveryHintedKeyRunsItsButtonsCommand)
{
    openWithPictures(3);
    // What each hinted button does, as the menu command of the same key posts it.
    const QMap<QString, QString> commandOfHint{
        {QStringLiteral("撤销"), QStringLiteral("MenuUndoNotification")},
        {QStringLiteral("恢复"), QStringLiteral("MenuRedoNotification")},
        {QStringLiteral("删除"), QStringLiteral("MenuDeleteNotification")},
        {QStringLiteral("编辑"), QStringLiteral("MenuEditNotification")},
        {QStringLiteral("分割"), QStringLiteral("MenuSegmentNotification")},
        {QStringLiteral("裁剪"), QStringLiteral("MenuTailorNotification")},
        {QStringLiteral("冻结帧"), QStringLiteral("MenuFrameFreezeNotification")},
    };
    // No key is claimed twice.
    QMap<QKeySequence, QString> owner;
    for (QAction* a : delegate()->mainMenu()->actions()) {
        for (const QKeySequence& k : a->shortcuts()) {
            EXPECT_FALSE(owner.contains(k)) << k.toString().toStdString() << " also runs "
                                            << owner.value(k).toStdString();
            owner.insert(k, a->objectName());
        }
    }
    // Something to undo and to redo, so that both buttons can be used.
    for (int i = 0; i < 2; ++i) {
        selectClip(0);
        press(Qt::Key_Delete);
    }
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(undos(), 1);
    ASSERT_EQ(redos(), 1);

    const QRegularExpression hint(QStringLiteral("^(.+)\\((.+)\\)$"));
    int hinted = 0;
    for (YZButton* b : window()->findChildren<YZButton*>()) {
        const QRegularExpressionMatch m = hint.match(b->explainString());
        if (!m.hasMatch())
            continue;
        ++hinted;
        const QString name = m.captured(1);
        SCOPED_TRACE(b->explainString().toStdString());
        EXPECT_FALSE(m.captured(2).contains(QLatin1String("Command")));
        const QKeySequence key = QKeySequence::fromString(m.captured(2), QKeySequence::PortableText);
        ASSERT_EQ(key.count(), 1);
        ASSERT_TRUE(commandOfHint.contains(name)) << "a hint the test does not know";
        EXPECT_EQ(owner.value(key), commandOfHint.value(name));

        QStringList posted;
        QObject listener;
        NotificationCenter::defaultCenter().addObserver(&listener, commandOfHint.value(name),
                                                        [&](const Notification& n) { posted << n.name; });
        // A clip selected, the keyboard on the timeline.
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        selectClip(0);
        press(key[0].key(), key[0].keyboardModifiers());
        EXPECT_EQ(posted, QStringList{commandOfHint.value(name)});
    }
    EXPECT_EQ(hinted, commandOfHint.size());
}

// Keys that do what their neighbours do: BackSpace deletes as Delete does, Ctrl
// with the wheel over the timeline zooms as Ctrl+= and Ctrl+- do.
TEST_F(KeysTest, BackSpaceAndCtrlWheelDoWhatTheirNeighboursDo)
{
    openWithPictures(3);
    selectClip(0);
    press(Qt::Key_Backspace);
    EXPECT_EQ(timeline()->mainTrackMaterialArray().size(), 2);
    EXPECT_EQ(undos(), 1);

    auto widthAfter = [&](const std::function<void()>& act) {
        const double before = timeline()->secondWidth();
        act();
        QTest::qWaitFor([&] { return timeline()->secondWidth() != before; }, 2000);
        return timeline()->secondWidth();
    };
    const double start = timeline()->secondWidth();
    KFTrackMaterialView* clip = timeline()->mainTrackMaterialArray().at(0);
    const QPoint over = clip->visibleRegion().boundingRect().center();
    const double wheeledIn = widthAfter([&] { wt::wheel(clip, over, 120, Qt::ControlModifier); });
    EXPECT_GT(wheeledIn, start);
    EXPECT_EQ(widthAfter([&] { press(Qt::Key_Minus, Qt::ControlModifier); }), start);
    EXPECT_EQ(widthAfter([&] { press(Qt::Key_Equal, Qt::ControlModifier); }), wheeledIn);
    EXPECT_EQ(widthAfter([&] { wt::wheel(clip, over, -120, Qt::ControlModifier); }), start);
}

// Edit and export had one key: edit keeps it, export has its own.
TEST_F(KeysTest, EditAndExportKeysOpenTheirOwnWindows)
{
    openWithPictures(2);
    int exports = 0;
    KFTrackMainView::setExportOpener([&](QWidget*, const KFProjectManager::MaterialDic&, double, bool) { ++exports; });
    selectClip(0);
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), unsigned(KFEditViewShowTypeEdit));
    EXPECT_EQ(exports, 0);
    press(Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    KFTrackMainView::setExportOpener(nullptr);
    EXPECT_EQ(exports, 1);
}
