// A clip's transition lies at its join with the next clip. A split or a freeze
// frame cuts the clip before that join: the part that now ends there keeps the
// transition (over its whole length when it is shorter than the transition) and
// the first part ends in a plain cut. Undo and redo move it back and forth with
// the parts, in the item, the badge, the engine and the saved file alike.
#include "../controls/WidgetEvents.h"
#include "BlockCompare.h"
#include "KFEditViewManager.h"
#include "KFProjectManager+Save.h"
#include "KFTrackUndoManager.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TimelineFixtures.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tltest;

namespace {

constexpr int kW = 160, kH = 120;

KFTrackUndoManager& undoManager() { return KFTrackUndoManager::sharedManager(); }

struct SplitTransition : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(showEditCanvas(canvas));
    }
    void TearDown() override
    {
        undoManager().removeAllRecords();
        clear();
    }
    void clear()
    {
        for (KFTrackMaterialView* v : canvas.contentView()->findChildren<KFTrackMaterialView*>()) {
            v->removeMaterialOfVirualVideo();
            delete v;
        }
        canvas.materialViewDic().clear();
        canvas.refreshMainTrackMaterialArray();
    }
    void undo() { undoOn(canvas); }
    void redo() { redoOn(canvas); }
    // The project file a save of the canvas writes now.
    QByteArray savedText()
    {
        KFProjectManager::MaterialDic items;
        for (auto it = canvas.materialViewDic().cbegin(); it != canvas.materialViewDic().cend(); ++it)
            for (KFTrackMaterialView* v : it.value())
                items[it.key()].append(v->materialModel());
        const QString path = rwtest::makeTempDir(QStringLiteral("saved")) + QStringLiteral("/p.pve");
        EXPECT_TRUE(KFProjectSaving::savePVEToFile(path, canvas.dataSourceArray(), items).ok);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Where the transition is: "name start-end" of each clip of the row that holds one.
    std::string holders(int row)
    {
        std::string out;
        for (KFTrackMaterialView* v : canvas.materialViewDic().value(QString::number(row))) {
            const auto m = v->materialModel();
            EXPECT_EQ(bool(m->transitionModel()), v->isTransitionBadgeShown()) << m->name().toStdString();
            if (m->transitionModel())
                out += QStringLiteral("%1 %2-%3 ")
                           .arg(m->name())
                           .arg(std::round(m->mediaOriginTime() * 1000) / 1000)
                           .arg(std::round(m->endTimeOnTimeline() * 1000) / 1000)
                           .toStdString();
        }
        return out;
    }
    // How near the preview's picture just before `join` is to the next clip's
    // picture (dB): high while the transition blends into it, low on a plain cut.
    static double blendAt(double join)
    {
        VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
        std::vector<uint8_t> before(size_t(kW) * kH * 4), after(before.size());
        if (rdve::testing::renderFrame(preview, std::llround((join - 0.01) * 1e6), kW, kH, before.data()) != 1
            || rdve::testing::renderFrame(preview, std::llround((join + 0.5) * 1e6), kW, kH, after.data()) != 1)
            return -1;
        return rwtest::compareBlocks(before.data(), after.data(), kW, kH).whole;
    }

    KFTrackContent canvas;
};

} // namespace

TEST_F(SplitTransition, ASplitOrFreezeFrameLeavesTheTransitionAtTheJoin)
{
    const QString video = rwtest::makeTestVideo(6, kW, kH, 25, false);
    const QString blue = rwtest::makeColorPicture(QStringLiteral("0x2040ff"), 64, 36);
    ASSERT_FALSE(video.isEmpty());
    struct Case {
        const char* what;
        bool freeze;
        int row;
        double playhead;
        const char* holder;  // after the edit
    };
    const Case cases[] = {
        {"split", false, 0, 2, "K 2-6 "},
        {"split, the last part shorter than the transition", false, 0, 5.4, "K 5.4-6 "},
        {"freeze frame", true, 0, 2, "K 4-8 "},
        {"freeze frame, the last part shorter than the transition", true, 0, 5.4, "K 7.4-8 "},
        {"split on a picture-in-picture row", false, 1, 2, "K 2-6 "},
        {"freeze frame on a picture-in-picture row", true, 1, 2, "K 4-8 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        undoManager().removeAllRecords();
        clear();
        KFTrackMaterialView* k =
            placeInEngine(canvas, c.row == 0 ? 0 : 4, 0, 6, c.row, video, QStringLiteral("K"));
        k->materialModel()->setMediaTotalTime(6);
        k->materialModel()->setWidth(kW);
        k->materialModel()->setHeight(kH);
        k->materialModel()->setIsVideo(true);
        placeInEngine(canvas, 1, 6, 2, 0, blue, QStringLiteral("N"));
        auto fade = clip(9, 0, 1);
        fade->setFilePath(rwtest::makeCrossFadeShader());
        canvas.addTransitionMaterialView(fade, k);
        ASSERT_EQ(holders(c.row), "K 0-6 ");
        if (c.row == 0) {
            ASSERT_GT(blendAt(6), 30) << "the fade shows before the cut";
        }
        const QByteArray before = savedText();
        const qsizetype steps = undoManager().undoArray().size();

        k->setSelected(1);
        canvas.setCurrentDragView(k);
        canvas.setSeekTime(c.playhead);
        c.freeze ? canvas.freezeFrameSelectedMaterialView() : canvas.segmentationSelectedMaterialView();
        ASSERT_EQ(undoManager().undoArray().size(), steps + 1);
        const QByteArray after = savedText();
        auto expectAtTheJoin = [&](const char* when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(holders(c.row), c.holder);
            const auto row = canvas.materialViewDic().value(QString::number(c.row));
            KFTrackMaterialView* last = row.last();
            EXPECT_TRUE(last->materialModel()->transitionModel() == fade);
            // One second of the badge, or the part's width less its border where that is less.
            EXPECT_NEAR(last->transitionBadgeRect().width(), std::min(100.0, last->frame().width() - 4), 1);
            EXPECT_EQ(savedText(), after);
            if (c.row == 0) {
                EXPECT_GT(blendAt(last->materialModel()->endTimeOnTimeline()), 30);
            }
        };
        expectAtTheJoin("after the edit");

        undo();
        EXPECT_EQ(holders(c.row), "K 0-6 ");
        EXPECT_EQ(savedText(), before);
        if (c.row == 0) {
            EXPECT_GT(blendAt(6), 30) << "after undo";
        }
        redo();
        expectAtTheJoin("after redo");
        undo();
        EXPECT_EQ(savedText(), before);
    }
}
