// The undo stacks and the canvas's registration of records.
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "TimelineFixtures.h"

#include <gtest/gtest.h>

using namespace tltest;

namespace {

// The manager is one shared object, so records left by another test would show up here. They are
// cleared before each test and again in TearDown, which runs while the canvas and its views still
// exist.
struct Undo : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        // Observed only after the clearing above, so anything that posts stays out of the states a
        // test compares.
        NotificationCenter::defaultCenter().addObserver(&observer, "UndoRedoStateChangedNotification",
                                                        [this](const Notification& n) {
                                                            states.push_back({n.userInfo.value("undoStatus").toBool(),
                                                                              n.userInfo.value("redoStatus").toBool()});
                                                        });
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(17.5);
    }
    void TearDown() override { KFTrackUndoManager::sharedManager().removeAllRecords(); }

    static KFTrackUndoModelPtr record(uint64_t type) { return std::make_shared<KFTrackUndoModel>(type); }

    // The canvas registers into this same manager, so a test may register through either and read
    // the stacks here.
    KFTrackUndoManager& manager = KFTrackUndoManager::sharedManager();
    KFTrackContent canvas;
    QObject observer;
    // One pair for each notification, undo flag first, then redo flag.
    std::vector<std::pair<bool, bool>> states;
};

// Collects what the finish block receives: whether undo and redo still have records after the
// move, and the record that moved. The block captures this object's address, so it must outlive
// the calls made with it.
struct Calls {
    std::vector<std::tuple<bool, bool, KFTrackUndoModelPtr>> seen;
    KFTrackUndoManager::FinishBlock block()
    {
        return [this](bool u, bool r, const KFTrackUndoModelPtr& m) { seen.emplace_back(u, r, m); };
    }
};

} // namespace

TEST_F(Undo, RecordsMoveBetweenTheStacksAndANewOneEmptiesRedo)
{
    const auto one = record(4), two = record(10), three = record(12);
    for (const auto& r : {one, two, three})
        canvas.registerUndoWithModel(r);
    EXPECT_EQ(states, (std::vector<std::pair<bool, bool>>(3, {true, false})));

    Calls calls;
    manager.undoWithFinishBlock(calls.block());
    manager.undoWithFinishBlock(calls.block());
    EXPECT_EQ(manager.undoArray(), QList<KFTrackUndoModelPtr>{one});
    // Undone records are appended, so the last entry is the next to be redone: undoing three, then
    // two leaves two at the end, and the redo below takes it first.
    EXPECT_EQ(manager.redoArray(), (QList<KFTrackUndoModelPtr>{three, two}));
    ASSERT_EQ(calls.seen.size(), 2u);
    EXPECT_EQ(calls.seen[0], std::make_tuple(true, true, three));
    EXPECT_EQ(calls.seen[1], std::make_tuple(true, true, two));
    EXPECT_EQ(states.size(), 3u);  // undo and redo post nothing

    manager.redoWithFinishBlock(calls.block());
    EXPECT_EQ(calls.seen.back(), std::make_tuple(true, true, two));
    EXPECT_EQ(manager.undoArray(), (QList<KFTrackUndoModelPtr>{one, two}));

    const auto four = record(99);  // an unknown kind is kept like any other
    canvas.registerUndoWithModel(four);
    EXPECT_TRUE(manager.redoArray().isEmpty());
    EXPECT_EQ(manager.undoArray(), (QList<KFTrackUndoModelPtr>{one, two, four}));
    EXPECT_EQ(states.back(), std::make_pair(true, false));

    // Undo all the way down, then once more: nothing moves, nothing is called.
    for (int i = 0; i < 3; ++i)
        manager.undoWithFinishBlock(calls.block());
    // The stack held one, two and four, so the third undo moves one and reports nothing left to
    // undo.
    EXPECT_EQ(calls.seen.back(), std::make_tuple(false, true, one));
    const size_t seen = calls.seen.size();
    manager.undoWithFinishBlock(calls.block());
    manager.undoWithFinishBlock();
    EXPECT_EQ(calls.seen.size(), seen);
    EXPECT_EQ(manager.redoArray().size(), 3);
    // Four calls for three records: the last finds an empty stack and calls no block, hence
    // exactly three more entries in seen.
    for (int i = 0; i < 4; ++i)
        manager.redoWithFinishBlock(calls.block());
    EXPECT_EQ(calls.seen.size(), seen + 3);
    EXPECT_EQ(calls.seen.back(), std::make_tuple(true, false, four));
}

TEST_F(Undo, AThousandEditsAllStay)
{
    for (int i = 0; i < 1000; ++i)
        manager.registerUndoWithModel(record(4));
    EXPECT_EQ(manager.undoArray().size(), 1000);
}

TEST_F(Undo, ViewsOfUndoneAddsAndSplitsGoAtTheNextRegistration)
{
    auto* added = place(canvas, clip(4, 0, 3), 1);
    auto* first = place(canvas, clip(0, 0, 2), 0);
    auto* second = place(canvas, clip(0, 2, 2), 0);
    auto* frozen = place(canvas, clip(1, 4, 2), 0);

    auto add = std::make_shared<KFUndoAddMaterialModel>();
    add->trackMaterialView = added;
    add->trackIndex = 1;
    auto split = std::make_shared<KFUndoSegmentationModel>();
    split->materialView = first;
    split->createdMaterialView = second;
    auto freeze = std::make_shared<KFUndoFreezeFrameModel>();
    freeze->materialView = first;
    freeze->pictureMaterialView = frozen;
    canvas.registerAddMaterial(add);
    canvas.registerSegmentation(split);
    canvas.registerFreezeFrame(freeze);
    // Newest first: the freeze frame, then the split, then the add go to the redo stack.
    for (int i = 0; i < 3; ++i)
        manager.undoWithFinishBlock();
    for (auto* v : {added, second, frozen})
        v->hide();  // what the undos do to them
    // Still on the redo stack: nothing goes yet.
    EXPECT_FALSE(add->trackMaterialView.isNull());

    // Registering this empties the redo stack, and that is the moment the undone views are
    // destroyed. The test's own shared pointers keep the records alive, so their view pointers can
    // still be read afterwards.
    auto moved = std::make_shared<KFUndoChangeContentModel>();
    moved->changedOriginTime = 1;
    canvas.registerChangeContent(moved);
    EXPECT_TRUE(add->trackMaterialView.isNull());
    EXPECT_TRUE(split->createdMaterialView.isNull());
    EXPECT_FALSE(split->materialView.isNull());   // the first half stays
    EXPECT_FALSE(freeze->pictureMaterialView.isNull());  // a freeze frame's views stay, hidden
    // The added clip was the only one on row 1, so the canvas must have dropped it from its lists
    // too, not just destroyed it.
    EXPECT_EQ(canvas.materialViewDic().value("1").size(), 0);
    EXPECT_EQ(canvas.materialViewDic().value("0"), (KFTrackContent::ViewList{first, frozen}));
}
