// Values are kept as the user set them: actions that end where they started (a
// quarter turn and the turn back, four turns) write the project as it was, to the
// byte, and leave no undo step; what an action does not touch keeps its bits.
#include "AppTestSupport.h"

#include "../controls/WidgetEvents.h"
#include "KFEditMainView.h"
#include "KFProjectManager+Save.h"
#include "KFTrackContent.h"
#include "KFTrackMainView.h"
#include "KFTrackMaterialView.h"
#include "KFTrackUndoManager.h"
#include "SetUpMainVideoView.h"
#include "VEMedia.h"
#include "VESlideRect.h"
#include "YZButton.h"
#include "NotificationCenter.h"

using namespace apptest;

namespace {

class ExactValuesShellTest : public MainWindowShellTest {
protected:
    // The rows and items as a save writes them now (the header's length and playhead
    // left out: a draft written on a timer meanwhile changes them).
    std::string savedItems() const
    {
        const QString path = rwtest::makeTempDir(QStringLiteral("exact")) + QStringLiteral("/p.pve");
        auto* host = hub->bottomMainView()->trackMainView();
        EXPECT_TRUE(KFProjectSaving::savePVEToFile(path, timeline->dataSourceArray(), host->materialViewDic()).ok);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::string();
        const QByteArray text = f.readAll();
        return text.mid(text.indexOf("\"TimeLine\"")).toStdString();
    }
    SetUpMainVideoView* mainPage() const
    {
        return dynamic_cast<SetUpMainVideoView*>(hub->editMainView()->page(KFEditTabItemTypeVideo));
    }
};

} // namespace

TEST_F(ExactValuesShellTest, QuarterTurnsThatComeBackChangeNoByteAndRecordNothing)
{
    openNewProject();
    // A square picture (its box's left edge at 0.21875 of a wide picture) and a
    // 4:3 video: shapes whose turned boxes are no exact fractions of the picture.
    add(1, rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 180, 180));
    add(0, rwtest::makeTestVideo(2, 160, 120));
    ASSERT_EQ(timeline->mainTrackMaterialArray().size(), 2);
    const QList<KFTrackMaterialView*> clips = timeline->mainTrackMaterialArray();
    enum Turn { L, R };
    const struct {
        const char* name;
        std::vector<Turn> turns;
    } cases[] = {
        {"left, right", {L, R}},
        {"right, left", {R, L}},
        {"four lefts", {L, L, L, L}},
        {"two lefts, two rights", {L, L, R, R}},
        {"right, left, left, right", {R, L, L, R}},
    };
    auto& undo = KFTrackUndoManager::sharedManager();
    // A turn kept and taken back: one step to redo, which no later no-change may drop.
    openPanel(clips.first());
    ASSERT_TRUE(mainPage());
    wt::click(mainPage()->leftRotateBtn());
    wt::click(hub->editMainView()->doneButton());
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuUndoNotification"));
    QApplication::processEvents();
    ASSERT_EQ(undo.redoArray().size(), 1);
    ASSERT_EQ(clips.first()->materialModel()->media()->videoRotate() % 360, 0);
    for (KFTrackMaterialView* clip : clips) {
        const VEMediaPtr media = clip->materialModel()->media();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (clip == clips.first() ? " (picture)" : " (video)"));
            const std::string before = savedItems();
            const SLIDE_RECT placed = media->showRect();
            const qsizetype undos = undo.undoArray().size();
            openPanel(clip);
            SetUpMainVideoView* page = mainPage();
            ASSERT_TRUE(page && page->isVisible());
            for (size_t i = 0; i < c.turns.size(); ++i) {
                wt::click(c.turns[i] == L ? page->leftRotateBtn() : page->rightRotateBtn());
                // Half-way through an even run the clip is upside down in the same box.
                if (c.turns.size() == 4 && i == 1)
                    EXPECT_TRUE(ve::rectEqual(media->showRect(), placed)) << media->showRect().bottom;
            }
            EXPECT_EQ(media->videoRotate() % 360, 0);
            wt::click(hub->editMainView()->doneButton());
            EXPECT_EQ(savedItems(), before);
            EXPECT_EQ(undo.undoArray().size(), undos);
            EXPECT_EQ(undo.redoArray().size(), 1);
        }
    }
}

