// Placing items on the rows, transitions, automatic rows and rebuilding the
// canvas from an opened project.
#include "../engine/EngineTrace.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFTrackUndoManager.h"
#include "NotificationCenter.h"
#include "TimelineFixtures.h"
#include "rdve_testing.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tltest;

namespace {

struct Place : ::testing::Test {
    void SetUp() override
    {
        KFTrackUndoManager::sharedManager().removeAllRecords();
        canvas.resize(800, 330);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(100);
    }
    void TearDown() override
    {
        rdve::testing::setTraceEnabled(false);
        KFTrackUndoManager::sharedManager().removeAllRecords();
    }
    std::vector<int64_t> types() const
    {
        std::vector<int64_t> out;
        for (const auto& r : canvas.dataSourceArray())
            out.push_back(r->trackType());
        return out;
    }
    KFTrackContent canvas;
};

double start(KFTrackMaterialView* v) { return v->materialModel()->mediaOriginTime(); }

} // namespace

TEST_F(Place, LibraryItemsGoToTheirRowsAndThePlayheadFollows)
{
    rdve::testing::setTraceEnabled(true);
    rdve::testing::clearTrace();
    // (type, length, row key → start, playhead after)
    struct Step {
        uint64_t type;
        double length;
        const char* key;
        double start, playhead;
    };
    const Step steps[] = {
        {0, 3, "0", 0, 0},  // an empty timeline: at 0
        {0, 2, "0", 3, 3},  // main-track items follow the last main clip
        {4, 4, "1", 3, 3},  // other rows: at the playhead
        {12, 6, "6", 3, 3},  // the busy picture-in-picture row got an empty one below it
        {9, 0, "", 0, 4},   // a transition: on the main clip under the playhead (the later wins), 1 s before its end
        {2, 1, "0", 5, 5},
    };
    KFTrackMaterialView* second = nullptr;
    size_t previews = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.type);
        auto item = clip(s.type, 99, s.length);
        KFTrackMaterialView* v = canvas.addMaterialView(item, 0.0);
        if (s.type == 9) {
            EXPECT_EQ(v, nullptr);
            ASSERT_NE(second, nullptr);
            EXPECT_EQ(second->materialModel()->transitionModel(), item);
            EXPECT_EQ(second->transitionSelected(), 1.0);
            EXPECT_DOUBLE_EQ(item->mediaRightTime(), 1.0);
        } else {
            ASSERT_NE(v, nullptr);
            EXPECT_DOUBLE_EQ(start(v), s.start);
            EXPECT_TRUE(canvas.materialViewDic().value(s.key).contains(v));
            EXPECT_EQ(v->selected(), 1.0);
            EXPECT_EQ(canvas.currentDragView(), v);
            if (!second && s.type == 0 && s.start > 0)
                second = v;
        }
        EXPECT_DOUBLE_EQ(canvas.seekTime(), s.playhead);
        if (previews == 0)
            previews = enginetest::argsOf("rdVEPreview").size();
    }
    // The first clip on an empty timeline starts and pauses the preview; later ones do not.
    EXPECT_EQ(previews, 1u);
    EXPECT_EQ(enginetest::argsOf("rdVEPreview").size(), 1u);
    const auto calls = enginetest::calls();
    const auto at = std::find(calls.begin(), calls.end(), "rdVEPreview");
    ASSERT_NE(at, calls.end());
    EXPECT_EQ(*(at + 1), "rdVEPreviewPause");

    // One add record per placed clip and one for the transition, serial numbers
    // handed out once each.
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), 6);
    for (const auto& r : KFTrackUndoManager::sharedManager().undoArray())
        EXPECT_TRUE(r->undoType == uint64_t(KFUndoTypeAddMaterial) || r->undoType == uint64_t(KFUndoTypeTransition));
    std::vector<int64_t> serials;
    for (auto* v : canvas.allMaterialViews())
        serials.push_back(v->materialModel()->indexValue());
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, (std::vector<int64_t>{0, 1, 2, 3, 4}));
    // The sticker joined the main-track order at once.
    EXPECT_EQ(canvas.mainTrackMaterialArray().size(), 3);
    // Only the newest clip is selected.
    int selected = 0;
    for (auto* v : canvas.allMaterialViews())
        selected += v->selected() != 0;
    EXPECT_EQ(selected, 1);
}

TEST_F(Place, AClipGoesIntoTheFirstGapStrictlyWiderThanIt)
{
    // Row 1 holds clips at 0–2 s and 5–6 s. (playhead, length → start)
    struct Case {
        double playhead, length, start;
    };
    const Case cases[] = {
        {1, 3, 6},      // the gap 2–5 is exactly 3 s: not used
        {1, 2.9, 2},    // strictly wider: used
        {3, 1, 3},      // the playhead in a gap: right there
        {10, 1, 10},    // past every clip
        {5.5, 1, 6},    // inside the last clip: after it
    };
    for (const Case& c : cases) {
        KFTrackContent fresh;
        fresh.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        fresh.setSecondWidth(100);
        fresh.setSeekTime(0);
        fresh.addMaterialViewToTrack(clip(4, 0, 2), 1);
        fresh.setSeekTime(5);
        fresh.addMaterialViewToTrack(clip(4, 0, 1), 1);
        fresh.setSeekTime(c.playhead);
        KFTrackMaterialView* v = fresh.addMaterialViewToTrack(clip(4, 0, c.length), 1);
        SCOPED_TRACE(::testing::Message() << c.playhead << " " << c.length);
        ASSERT_NE(v, nullptr);
        EXPECT_NEAR(start(v), c.start, 1e-9);
        EXPECT_NEAR(fresh.seekTime(), c.start, 1e-9);
    }
    // Errors: no item, no such row.
    EXPECT_EQ(canvas.addMaterialViewToTrack(nullptr, 0), nullptr);
    EXPECT_EQ(canvas.addMaterialViewToTrack(clip(0, 0, 1), 6), nullptr);
    EXPECT_EQ(canvas.addMaterialView(nullptr, 0), nullptr);
}

TEST_F(Place, RowsGrowOnlyWhenEveryRowOfTheTypeIsBusy)
{
    const auto count = [&](int64_t type) {
        const auto t = types();
        return std::count(t.begin(), t.end(), type);
    };
    // Fill the free row of a type again and again: picture-in-picture rows
    // grow to 10, effects rows to 2, and no further.
    const auto fill = [&](uint64_t itemType, int64_t trackType, int times) {
        for (int i = 0; i < times; ++i) {
            int r = -1;
            for (int k = 0; k < canvas.dataSourceArray().size(); ++k) {
                if (canvas.dataSourceArray().at(k)->trackType() == trackType
                    && canvas.materialViewDic().value(QString::number(k)).isEmpty())
                    r = k;
            }
            if (r < 0)
                return;
            canvas.setSeekTime(0);
            ASSERT_NE(canvas.addMaterialViewToTrack(clip(itemType, 0, 5), r), nullptr);
        }
    };
    fill(4, 1, 12);
    EXPECT_EQ(count(1), 10);
    fill(8, 3, 4);
    EXPECT_EQ(count(3), 2);
    // Rows of one type stay together, in type order.
    const auto t = types();
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));

    // A clip on a row whose type still has a free row adds none.
    const int before = int(canvas.dataSourceArray().size());
    canvas.setSeekTime(20);
    canvas.addMaterialViewToTrack(clip(4, 0, 1), 1);
    EXPECT_EQ(canvas.dataSourceArray().size(), before);
}

TEST_F(Place, EmptiedRowsAreRemovedAndDefaultRowsAdded)
{
    // Three text rows: the first and third hold clips, the second was emptied.
    KFTrackContent c;
    Recorder rec;
    c.setMDelegate(&rec);
    c.setDataSourceArray(rows({0, 1, 2, 2, 2, 3, 5}));
    c.setSecondWidth(100);
    auto* a = place(c, clip(7, 0, 1), 2);
    auto* b = place(c, clip(7, 0, 1), 4);
    auto* music = place(c, clip(12, 0, 1), 6);
    EXPECT_EQ(c.autoDeleteTrackWithIndex(3), 2);
    EXPECT_EQ(c.dataSourceArray().size(), 6);
    EXPECT_EQ(c.materialViewDic().value("2"), KFTrackContent::ViewList{a});
    EXPECT_EQ(c.materialViewDic().value("3"), KFTrackContent::ViewList{b});
    EXPECT_EQ(c.materialViewDic().value("5"), KFTrackContent::ViewList{music});
    EXPECT_DOUBLE_EQ(b->frame().y(), c.rowY(3));
    EXPECT_DOUBLE_EQ(music->frame().y(), c.rowY(5));
    // A row that holds a clip is kept.
    EXPECT_EQ(c.autoDeleteTrackWithIndex(2), 2);
    EXPECT_EQ(c.dataSourceArray().size(), 6);

    // Rows 0, 3, 4: one picture-in-picture, one text and one music row, reported once.
    KFTrackContent d;
    Recorder r2;
    d.setMDelegate(&r2);
    d.setDataSourceArray(rows({0, 3, 4}));
    d.autoAddDefaultTrack();
    std::vector<int64_t> t;
    for (const auto& r : d.dataSourceArray())
        t.push_back(r->trackType());
    EXPECT_EQ(t, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(r2.categoryReports, 1);
}

TEST_F(Place, AnOpenedProjectKeepsEveryStoredStartAndNoRecords)
{
    canvas.addMaterialView(clip(0, 0, 2), 0);  // an earlier project's clip and record
    QMap<QString, QList<KFTrackMaterialModelPtr>> items;
    // A split leaves the second half stored after the clips behind it.
    items["0"] = {clip(0, 0, 2), clip(0, 5, 1), clip(0, 2, 3)};
    // Moves allow picture-in-picture clips to overlap.
    items["1"] = {clip(4, 1, 4), clip(4, 2, 4)};
    items["9"] = {clip(4, 1, 1)};  // no such row: skipped
    QObject observer;
    std::vector<bool> undoStates;
    NotificationCenter::defaultCenter().addObserver(&observer, "UndoRedoStateChangedNotification",
                                                    [&](const Notification& n) {
                                                        undoStates.push_back(n.userInfo.value("undoStatus").toBool());
                                                    });
    canvas.refreshUIWithCategoryArray(rows({0, 1, 5}), items);
    EXPECT_EQ(canvas.dataSourceArray().size(), 3);
    std::vector<double> starts;
    for (const char* key : {"0", "1"})
        for (auto* v : canvas.materialViewDic().value(key))
            starts.push_back(start(v));
    EXPECT_EQ(starts, (std::vector<double>{0, 5, 2, 1, 2}));
    EXPECT_TRUE(KFTrackUndoManager::sharedManager().undoArray().isEmpty());
    EXPECT_EQ(undoStates, std::vector<bool>{false});
    EXPECT_DOUBLE_EQ(canvas.seekTime(), 0);
    EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 6);
    EXPECT_EQ(canvas.allMaterialViews().size(), 5);
    EXPECT_EQ(canvas.contentView()->findChildren<KFTrackMaterialView*>().size(), 5);
}

TEST_F(Place, AnItemWhoseFileCouldNotBeReadIsRefusedWithAMessage)
{
    canvas.addMaterialView(clip(0, 0, 2), 0);
    KFTrackUndoManager::sharedManager().removeAllRecords();
    const auto rowsBefore = types();
    // Video, picture, their picture-in-picture forms and sound, each without length.
    for (uint64_t type : {0, 1, 4, 5, 12}) {
        SCOPED_TRACE(type);
        auto m = clip(type, 0, 0, "broken.mp4");
        KFProjectManager::sharedManager().setIsProjectChanged(false);  // making the item marked it
        EXPECT_EQ(canvas.addMaterialView(m, 0), nullptr);
        EXPECT_EQ(canvas.allMaterialViews().size(), 1);
        EXPECT_EQ(types(), rowsBefore);
        EXPECT_DOUBLE_EQ(canvas.maxSeekTime(), 2);
        EXPECT_TRUE(KFTrackUndoManager::sharedManager().undoArray().isEmpty());
        EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());
        const QList<QMessageBox*> boxes = canvas.findChildren<QMessageBox*>();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first()->text().contains("broken.mp4"));
        EXPECT_TRUE(boxes.first()->isVisible());
        delete boxes.first();
    }
    // Items that never have a file of their own are not judged by it.
    EXPECT_FALSE(KFTrackContent::isUnreadableMedia(*clip(KFMaterialTypeTransition, 0, 0)));
    EXPECT_FALSE(KFTrackContent::isUnreadableMedia(*clip(KFMaterialTypeText, 0, 0)));
}
