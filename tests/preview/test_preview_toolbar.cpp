// The editing toolbar: which command reaches the bottom panel when.
#include "../controls/WidgetEvents.h"
#include "BottomToolView.h"
#include "KFEditViewManager.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "YZButton.h"

#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the bottom panel and writes down what the toolbar asks of it. The three lists grow
// together in note(), so the same index fits all of them; undo and redo add to calls alone, so the
// indices match only while neither has been recorded.
struct Recorder : BottomToolViewDelegate {
    std::vector<std::string> calls;
    std::vector<BottomToolSender> senders;
    std::vector<QString> notificationNames;  // read while the notification lives
    // These hold only the latest record handed over, so a test compares them after each single
    // step.
    KFTrackUndoModelPtr undone, redone;
    // A call without a notification still adds an empty name, which keeps the lists equally long.
    void note(const char* what, const BottomToolSender& s)
    {
        calls.push_back(what);
        senders.push_back(s);
        notificationNames.push_back(s.notification ? s.notification->name : QString());
    }
    void bottomToolViewUndoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr& m) override
    {
        calls.push_back("undo");
        undone = m;
    }
    void bottomToolViewRedoActionWithModel(BottomToolView*, const KFTrackUndoModelPtr& m) override
    {
        calls.push_back("redo");
        redone = m;
    }
    void bottomToolViewDeleteAction(BottomToolView*, const BottomToolSender& s) override { note("delete", s); }
    void bottomToolViewTailorAction(BottomToolView*, const BottomToolSender& s) override { note("tailor", s); }
    void bottomToolViewScaleAction(BottomToolView*, const BottomToolSender& s) override { note("zoom", s); }
    void bottomToolViewMosaicAction(BottomToolView*, const BottomToolSender& s) override { note("mosaic", s); }
    void bottomToolViewEditAction(BottomToolView*, const BottomToolSender& s) override { note("edit", s); }
    void bottomToolViewSegmentationAction(BottomToolView*, const BottomToolSender& s) override { note("split", s); }
    void bottomToolViewFreezeFrameAction(BottomToolView*, const BottomToolSender& s) override { note("freeze", s); }
    void bottomToolViewExportAction(BottomToolView*, const BottomToolSender& s) override { note("export", s); }
    void bottomToolViewAdapteScaleAction(BottomToolView*, const BottomToolSender& s) override { note("fit", s); }
    void bottomToolViewScaleDownAction(BottomToolView*, const BottomToolSender& s) override { note("out", s); }
    void bottomToolViewScaleUpAction(BottomToolView*, const BottomToolSender& s) override { note("in", s); }
};

// The edit view state and the undo records live in singletons shared by the whole test program.
// They are reset both before and after each test, so that no test depends on what ran earlier.
class Toolbar : public ::testing::Test {
protected:
    QWidget window;
    BottomToolView* bar = nullptr;
    Recorder recorder;
    QObject owner;
    int removeConfigPosts = 0;
    std::vector<std::string> order;  // "RemoveVideoConfig" and delegate calls in turn

    void SetUp() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        KFTrackUndoManager::sharedManager().removeAllRecords();
        window.resize(900, 40);
        // The toolbar is a child of the window, which deletes it, so the raw pointer needs no
        // delete of its own.
        bar = new BottomToolView(&window);
        bar->setGeometry(0, 0, 900, BottomToolView::kHeight);
        bar->mDelegate = &recorder;
        NotificationCenter::defaultCenter().addObserver(&owner, QStringLiteral("RemoveVideoConfig"),
                                                        [this](const Notification&) {
                                                            ++removeConfigPosts;
                                                            order.push_back("RemoveVideoConfig");
                                                        });
        // Commands called directly are refused while the toolbar's window is not active, so a test
        // cannot start without this. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(wt::showActive(window));
    }
    void TearDown() override
    {
        KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
        KFTrackUndoManager::sharedManager().removeAllRecords();
    }
};

} // namespace

TEST_F(Toolbar, CommandsReachThePanelOnlyWhenAllowed)
{
    using Action = void (BottomToolView::*)(const BottomToolSender&);
    // A row is one call under a given state and the result expected from it. For a command, the
    // rows vary the edit view, the active window or the enabled state, so that a failure points at
    // the rule that broke.
    struct Case {
        const char* name;
        Action action;
        int code;  // tool code, -1 for none
        // With 0 no edit view is open. Edit is let through at 0 and 3 but not at 1 or 2; tailor at
        // 0 and 4 but not at 3. Split and export still pass at 1, and freeze at 2, but they post
        // RemoveVideoConfig as well.
        unsigned editView;
        // Tells whether the toolbar's window is the active one. The rows with false expect silence
        // even though the tool is enabled and no edit view is open.
        bool key;
        bool enabled;
        bool reaches;
        bool removesConfig;
    };
    const Case cases[] = {
        {"delete", &BottomToolView::deleteAction, 0, 0, true, false, true, false},  // its enabled state plays no part
        {"delete", &BottomToolView::deleteAction, 0, 1, true, true, false, false},
        {"delete", &BottomToolView::deleteAction, 0, 0, false, true, false, false},
        {"edit", &BottomToolView::editAction, 1, 0, true, true, true, false},
        {"edit", &BottomToolView::editAction, 1, 1, true, true, false, false},
        {"edit", &BottomToolView::editAction, 1, 2, true, true, false, false},
        {"edit", &BottomToolView::editAction, 1, 3, true, true, true, false},
        {"edit", &BottomToolView::editAction, 1, 0, true, false, false, false},
        {"split", &BottomToolView::segmentationAction, 2, 0, true, true, true, false},
        {"split", &BottomToolView::segmentationAction, 2, 1, true, true, true, true},
        {"split", &BottomToolView::segmentationAction, 2, 0, true, false, false, false},
        {"freeze", &BottomToolView::freezeFrameAction, 6, 2, true, true, true, true},
        {"freeze", &BottomToolView::freezeFrameAction, 6, 0, false, true, false, false},
        {"tailor", &BottomToolView::tailoringAction, 3, 0, true, true, true, false},
        {"tailor", &BottomToolView::tailoringAction, 3, 3, true, true, false, false},
        {"tailor", &BottomToolView::tailoringAction, 3, 4, true, true, true, false},
        {"zoom", &BottomToolView::scaleAction, 4, 4, true, true, true, false},
        {"zoom", &BottomToolView::scaleAction, 4, 0, true, false, false, false},
        {"mosaic", &BottomToolView::mosaicAction, 5, 5, true, true, true, false},
        {"mosaic", &BottomToolView::mosaicAction, 5, 0, false, true, false, false},
        {"export", &BottomToolView::exportAction, -1, 0, true, true, true, false},
        {"export", &BottomToolView::exportAction, -1, 1, true, true, true, true},
        {"export", &BottomToolView::exportAction, -1, 0, false, true, false, false},
        {"fit", &BottomToolView::adapteScaleAction, -1, 3, true, true, true, false},
        {"fit", &BottomToolView::adapteScaleAction, -1, 0, false, true, false, false},
        {"out", &BottomToolView::scaleDownAction, -1, 0, true, true, true, false},
        {"in", &BottomToolView::scaleUpAction, -1, 5, true, true, true, false},
    };
    // A second window is needed to take the activation away, since the toolbar's own window must
    // stay visible while it is inactive.
    QWidget other;
    other.resize(50, 50);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " view " + std::to_string(c.editView) + (c.key ? " key" : " not key") +
                     (c.enabled ? " enabled" : " disabled"));
        // The activation is set anew for each row, because the row before may have left either
        // window active.
        if (c.key)
            ASSERT_TRUE(wt::showActive(window));
        else
            ASSERT_TRUE(wt::showActive(other));
        // Only the row's own tool is enabled, so a command that looked up another tool's state
        // would be refused and noticed. Export and the scale commands have no code: their list is
        // empty, and they must get through all the same.
        bar->setEnableArray(c.enabled && c.code >= 0 ? QList<int>{c.code} : QList<int>{});
        KFEditViewManager::sharedManager().setEditViewShowType(c.editView);
        // Both records are emptied after the state is set up, so they hold only what the command
        // itself causes.
        recorder.calls.clear();
        order.clear();
        (bar->*c.action)(BottomToolSender{});
        // The whole list is compared, which catches a command that arrives twice or under another
        // name as well as one that does not arrive.
        EXPECT_EQ(recorder.calls, c.reaches ? std::vector<std::string>{c.name} : std::vector<std::string>{});
        if (c.removesConfig)
            EXPECT_EQ(order, std::vector<std::string>{"RemoveVideoConfig"});  // before the panel hears it
        else
            EXPECT_TRUE(order.empty());
        if (c.removesConfig)
            EXPECT_EQ(recorder.calls.size(), 1u);
    }
    other.hide();
}

TEST_F(Toolbar, EnableArrayAndScaleSteps)
{
    // The third row mixes in 9 and -1, which belong to no button: just 3 and 6 light up, yet
    // enableArray() must return the list exactly as it was given.
    struct Case {
        QList<int> codes;
        std::vector<int> enabled;
    };
    const Case cases[] = {{{}, {}}, {{0, 1}, {0, 1}}, {{6, 9, -1, 3}, {3, 6}}, {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5, 6}}};
    for (const Case& c : cases) {
        bar->setEnableArray(c.codes);
        EXPECT_EQ(bar->enableArray(), c.codes);
        // All seven codes are checked in each row, so a button left enabled by the row before is
        // found too.
        for (int code = 0; code <= 6; ++code) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), code) != c.enabled.end();
            EXPECT_EQ(bar->toolButton(code)->customEnabel(), expected) << code;
        }
    }
    // A step down from 0.01 would pass below zero and must stop at 0, and a second step must stay
    // there. The same is done from 0.99 at the upper end, where the limit is 1.
    bar->sliderSize()->setPercentage(0.01f);
    bar->scaleDownAction();
    EXPECT_FLOAT_EQ(bar->sliderSize()->percentage(), 0.0f);
    bar->scaleDownAction();
    EXPECT_FLOAT_EQ(bar->sliderSize()->percentage(), 0.0f);
    bar->sliderSize()->setPercentage(0.99f);
    bar->scaleUpAction();
    EXPECT_FLOAT_EQ(bar->sliderSize()->percentage(), 1.0f);
}

TEST_F(Toolbar, MenuCommandsAndTheExportFaceTakeTheButtonsRoad)
{
    // Edit, split and other tools are refused while their code is not in this list, so all are
    // enabled to let the menu commands through.
    bar->setEnableArray({0, 1, 2, 3, 4, 5, 6});
    const std::pair<const char*, const char*> menu[] = {
        {"MenuDeleteNotification", "delete"}, {"MenuEditNotification", "edit"},
        {"MenuSegmentNotification", "split"}, {"MenuTailorNotification", "tailor"},
        {"MenuZoomNotification", "zoom"},     {"MenuMosaicNotification", "mosaic"},
        {"MenuFrameFreezeNotification", "freeze"}, {"MenuAdaptScaleNotification", "fit"},
        {"MenuScaleDownNotification", "out"}, {"MenuScaleUpNotification", "in"},
        {"MenuExportFileNotification", "export"},
    };
    for (const auto& [name, call] : menu) {
        recorder.calls.clear();
        recorder.notificationNames.clear();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(name));
        // Asserted, not merely expected, because the next line reads the first name, which exists
        // only if a call was recorded.
        ASSERT_EQ(recorder.calls, std::vector<std::string>{call}) << name;
        // The sender carries the notification that caused the command, so the panel can tell a
        // menu command from a button click.
        EXPECT_EQ(recorder.notificationNames[0], QString::fromLatin1(name));
    }
    // A real click on a button sends the button; on the export face, nothing.
    recorder.calls.clear();
    // The menu loop leaves senders behind. They are cleared so that index 0 below is the sender of
    // the first click.
    recorder.senders.clear();
    wt::click(bar->segmentationButton());
    ASSERT_EQ(recorder.calls, std::vector<std::string>{"split"});
    EXPECT_EQ(recorder.senders[0].button, bar->segmentationButton());
    // The record is not cleared between the two clicks, so the export is the second entry. The
    // clicked view is no button, which is why its sender names neither a button nor a
    // notification.
    wt::click(bar->exportBgView(), QPoint(50, 14));
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1], "export");
    EXPECT_EQ(recorder.senders[1].button, nullptr);
    EXPECT_EQ(recorder.senders[1].notification, nullptr);
}

TEST_F(Toolbar, AClickActsInItsOwnWindowWhileAnotherIsActive)
{
    // As after a non-modal box closed: the toolbar's window is not the active
    // one, and the click that activates it must act as well.
    bar->setEnableArray({0, 1, 2, 3, 4, 5, 6});
    QWidget other;
    other.resize(50, 50);
    ASSERT_TRUE(wt::showActive(other));
    // Without this the test could pass for the wrong reason: an active toolbar window would let
    // every command through.
    ASSERT_FALSE(window.isActiveWindow());
    // Menu commands stay with the active window.
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuExportFileNotification"));
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuSegmentNotification"));
    EXPECT_TRUE(recorder.calls.empty());
    wt::click(bar->exportBgView(), QPoint(50, 14));
    wt::click(bar->segmentationButton());
    wt::click(bar->amplificationButton());
    // The order is that of the three clicks, and each must be recorded once although the window is
    // inactive.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"export", "split", "in"}));
    // The simulated clicks have not activated the window, so the commands above got through
    // because they came from a click.
    ASSERT_FALSE(window.isActiveWindow());
    // Called directly (not from a click), the window rule holds.
    recorder.calls.clear();
    // What a click may do must end with that click; if it lasted, this direct call would be let
    // through in an inactive window.
    bar->exportAction(BottomToolSender{});
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(Toolbar, UndoAndRedoMoveRecordsAndFollowTheStacks)
{
    auto& manager = KFTrackUndoManager::sharedManager();
    // SetUp has emptied the undo records, so both buttons start without anything to offer.
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    EXPECT_FALSE(bar->redoButton()->isEnabled());
    // Nothing to undo: nothing happens.
    bar->undoAction();
    EXPECT_TRUE(recorder.calls.empty());

    auto first = std::make_shared<KFTrackUndoModel>(1);
    auto second = std::make_shared<KFTrackUndoModel>(2);
    for (const auto& record : {first, second}) {
        // The manager reports the state of its stacks through this callback, and the buttons learn
        // of it only by the notification posted here. Without the post they would stay disabled
        // although records exist.
        manager.registerUndoWithModel(record, [](bool undo, bool redo, const KFTrackUndoModelPtr&) {
            NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                                     {{QStringLiteral("undoStatus"), undo},
                                                      {QStringLiteral("redoStatus"), redo}});
        });
    }
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    EXPECT_FALSE(bar->redoButton()->isEnabled());

    wt::click(bar->undoButton());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"undo"});
    // The latest record is undone first. It moves to the redo stack while the first one remains,
    // so both buttons are then enabled.
    EXPECT_EQ(recorder.undone, second);
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    EXPECT_TRUE(bar->redoButton()->isEnabled());
    bar->undoAction();
    // The second undo empties the undo stack, and the redo stack now holds both records.
    EXPECT_EQ(recorder.undone, first);
    EXPECT_FALSE(bar->undoButton()->isEnabled());
    EXPECT_TRUE(bar->redoButton()->isEnabled());

    bar->redoAction();
    // Redo returns the record undone last, which is the first one registered. Each stack is left
    // with one record, and the loop below relies on that.
    EXPECT_EQ(recorder.redone, first);
    EXPECT_TRUE(bar->undoButton()->isEnabled());
    EXPECT_TRUE(bar->redoButton()->isEnabled());

    // With any edit view open, neither moves anything.
    for (unsigned view : {1u, 2u, 3u, 4u, 5u}) {
        KFEditViewManager::sharedManager().setEditViewShowType(view);
        recorder.calls.clear();
        bar->undoAction();
        bar->redoAction();
        EXPECT_TRUE(recorder.calls.empty()) << view;
        EXPECT_EQ(manager.undoArray().size(), 1);
        EXPECT_EQ(manager.redoArray().size(), 1);
    }
}

// Undo and redo look what they are: with nothing to undo or redo, the button
// is drawn dimmed as the other unavailable tools are; offered, at full strength.
TEST_F(Toolbar, UndoAndRedoLookDimmedWhileThereIsNothingToDo)
{
    // The mean brightness of what the button shows.
    auto brightness = [](QWidget* b) {
        // The conversion gives each grab the same plain pixel format, whatever the platform
        // delivers, so the brightness values can be compared.
        const QImage shot = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
        double sum = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                sum += qGray(shot.pixel(x, y));
        // The lower limit of one pixel avoids a division by zero when the grab has no area.
        return sum / std::max(1, shot.width() * shot.height());
    };
    YZButton* undo = bar->undoButton();
    YZButton* redo = bar->redoButton();
    // Measured before the first post, while there is nothing to undo or redo, these are the dimmed
    // values the later ones are compared with.
    const double undoOff = brightness(undo), redoOff = brightness(redo);
    // The state is announced directly, without any records, so the test is about the look of the
    // buttons and does not need the undo manager.
    auto post = [](bool u, bool r) {
        NotificationCenter::defaultCenter().post(QStringLiteral("UndoRedoStateChangedNotification"), nullptr,
                                                 {{QStringLiteral("undoStatus"), u}, {QStringLiteral("redoStatus"), r}});
    };
    post(true, false);
    // Brightness runs from 0 to 255. A rise of more than 10 counts as a visible change, while the
    // button whose state is unchanged may differ by no more than 0.5.
    EXPECT_GT(brightness(undo), undoOff + 10);
    EXPECT_NEAR(brightness(redo), redoOff, 0.5);
    // Swapping the two states shows that a button also returns to its dimmed look, and that each
    // follows its own value.
    post(false, true);
    EXPECT_NEAR(brightness(undo), undoOff, 0.5);
    EXPECT_GT(brightness(redo), redoOff + 10);
    // As dim as an unavailable tool.
    EXPECT_DOUBLE_EQ(undo->alphaValue(), bar->deleteButton()->alphaValue());
}
