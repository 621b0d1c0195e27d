// Copy, cut and paste of clips on the canvas: where pasted clips go on each
// kind of row, and the paste as one undo step that undo and redo take away
// and bring back exactly.
#include "../controls/WidgetEvents.h"
#include "KFEditViewManager.h"
#include "KFTrackUndoManager.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include <cmath>

using namespace tltest;

namespace {

KFTrackUndoManager& undoManager() { return KFTrackUndoManager::sharedManager(); }

struct Clipboard : ::testing::Test {
    void SetUp() override
    {
        undoManager().removeAllRecords();
        KFEditViewManager::sharedManager().setEditViewShowType(0);
        QApplication::clipboard()->clear();
        canvas.resize(1000, 400);
        canvas.setDataSourceArray(rows({0, 1, 2, 3, 4, 5}));
        canvas.setSecondWidth(100);
        ASSERT_TRUE(wt::showActive(canvas));
    }
    void TearDown() override
    {
        undoManager().removeAllRecords();
        for (KFTrackMaterialView* v : canvas.contentView()->findChildren<KFTrackMaterialView*>())
            v->removeMaterialOfVirualVideo();
    }
    KFTrackMaterialView* add(uint64_t type, double origin, double length, int row, const QString& path)
    {
        return placeInEngine(canvas, type, origin, length, row, path);
    }
    void undo() { undoOn(canvas); }
    void redo() { redoOn(canvas); }
    // Rows and clips as text: "type[start-end, ...]" per row, clips in x order;
    // every clip drawn where its item says.
    std::string state()
    {
        QStringList out;
        for (int r = 0; r < canvas.dataSourceArray().size(); ++r) {
            auto views = canvas.materialViewDic().value(QString::number(r));
            std::sort(views.begin(), views.end(),
                      [](KFTrackMaterialView* a, KFTrackMaterialView* b) { return a->frame().x() < b->frame().x(); });
            QStringList clips;
            for (KFTrackMaterialView* v : views) {
                const auto m = v->materialModel();
                EXPECT_NEAR(v->frame().x(), m->mediaOriginTime() * 100, 1e-6);
                EXPECT_NEAR(v->frame().y(), canvas.rowY(r), 1e-6);
                clips.append(QStringLiteral("%1-%2")
                                 .arg(std::round(m->mediaOriginTime() * 1000) / 1000)
                                 .arg(std::round(m->endTimeOnTimeline() * 1000) / 1000));
            }
            out.append(QStringLiteral("%1[%2]").arg(canvas.dataSourceArray().at(r)->trackType()).arg(clips.join(", ")));
        }
        return out.join(QStringLiteral(" ")).toStdString();
    }

    KFTrackContent canvas;
};

QString picture()
{
    static const QString p = rwtest::makeColorPicture(QStringLiteral("0x2040ff"), 64, 36);
    return p;
}

} // namespace

// Clips of the main, picture-in-picture and music rows pasted at the playhead:
// each kind on its rows, a row taken where they fall gives way to the next
// free one of the kind, else to a new one; each paste one undo step.
TEST_F(Clipboard, PasteOfSeveralRowKindsIsOneUndoStep)
{
    static const QString tone = rwtest::makeTone(10);
    add(1, 0, 4, 0, picture());
    add(1, 4, 4, 0, picture());
    add(5, 1, 2, 1, picture());
    add(12, 0, 6, 5, tone);
    canvas.selectAllMaterial();
    ASSERT_EQ(canvas.selectedMaterialViews().size(), 4);
    // The first main clip, the picture-in-picture and the music clips.
    canvas.materialViewDic()["0"].at(1)->setSelected(0);
    ASSERT_TRUE(canvas.copySelectedMaterialViews());
    EXPECT_EQ(undoManager().undoArray().size(), 0);

    const std::string before = state();
    ASSERT_EQ(before, "0[0-4, 4-8] 1[1-3] 2[] 3[] 4[] 5[0-6]");
    canvas.setSeekTime(4);
    ASSERT_EQ(canvas.pasteMaterialViews(), 3);
    // The main clip in at 4 s, the one after it moved on; the
    // picture-in-picture clip 1 s later on its row, free there; the music on
    // a new row, its own being taken from 4 s to 6 s. Each kind whose rows
    // all hold clips gets a free row, as after an add.
    const std::string once = state();
    EXPECT_EQ(once, "0[0-4, 4-8, 8-12] 1[1-3, 5-7] 1[] 2[] 3[] 4[] 5[0-6] 5[4-10] 5[]");
    EXPECT_EQ(canvas.selectedMaterialViews().size(), 3);
    EXPECT_EQ(undoManager().undoArray().size(), 1);
    undo();
    EXPECT_EQ(state().substr(0, before.size()), before);
    redo();
    EXPECT_EQ(state(), once);

    // Again at 0 s: in front of the main track; the first rows of the other
    // kinds are taken where the clips fall, the free ones take them.
    canvas.setSeekTime(0);
    ASSERT_EQ(canvas.pasteMaterialViews(), 3);
    EXPECT_EQ(state(), "0[0-4, 4-8, 8-12, 12-16] 1[1-3, 5-7] 1[1-3] 1[] 2[] 3[] 4[] 5[0-6] 5[4-10] 5[0-6] 5[]");
    EXPECT_EQ(undoManager().undoArray().size(), 2);
    undo();
    EXPECT_EQ(state(), once);
    undo();
    EXPECT_EQ(state(), before);
}

// A cut is the copy and the delete in one step; with an edit view open,
// neither cut nor paste changes anything.
TEST_F(Clipboard, CutIsOneStepAndNothingHappensWhileAnEditViewIsOpen)
{
    add(1, 0, 2, 0, picture());
    KFTrackMaterialView* b = add(1, 2, 3, 0, picture());
    b->setSelected(1);
    canvas.setCurrentDragView(b);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeEdit);
    EXPECT_FALSE(canvas.cutSelectedMaterialViews());
    EXPECT_EQ(state(), "0[0-2, 2-5] 1[] 2[] 3[] 4[] 5[]");
    KFEditViewManager::sharedManager().setEditViewShowType(0);
    ASSERT_TRUE(canvas.cutSelectedMaterialViews());
    EXPECT_EQ(state(), "0[0-2] 1[] 2[] 3[] 4[] 5[]");
    EXPECT_EQ(undoManager().undoArray().size(), 1);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeEdit);
    EXPECT_EQ(canvas.pasteMaterialViews(), 0);
    KFEditViewManager::sharedManager().setEditViewShowType(0);
    canvas.setSeekTime(0);
    EXPECT_EQ(canvas.pasteMaterialViews(), 1);
    EXPECT_EQ(state(), "0[0-3, 3-5] 1[] 2[] 3[] 4[] 5[]");
}
