// Transitions in the main window: adding one to the selected clip, replacing
// it with another, each is one undo step, and after every step, undo and redo
// the preview shows what the saved file (and so an export) holds.
#include "AppTestSupport.h"

#include "CompositionFrames.h"
#include "KFMaterialType.h"
#include "KFTrackUndoManager.h"
#include "VEMediaManager.h"

#include <QFile>

using namespace apptest;

namespace {

constexpr int kW = 160, kH = 90;

class TransitionShellTest : public MainWindowShellTest {
protected:
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        QTest::keyClick(window->windowHandle(), key, mods);
        QApplication::processEvents();
    }
    void selectClip(int index)
    {
        KFTrackMaterialView* clip = timeline->mainTrackMaterialArray().at(index);
        const QRect shown = clip->visibleRegion().boundingRect();
        ASSERT_FALSE(shown.isEmpty());
        wt::click(window, clip->mapTo(window, shown.center()));
        ASSERT_EQ(timeline->currentDragView(), clip);
    }
    // The project file as a save of the timeline writes it now.
    std::string savedText() const
    {
        const QString path = rwtest::makeTempDir(QStringLiteral("saved")) + QStringLiteral("/p.pve");
        auto* host = hub->bottomMainView()->trackMainView();
        EXPECT_TRUE(KFProjectSaving::savePVEToFile(path, timeline->dataSourceArray(), host->materialViewDic()).ok);
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }
    // Around the join of two clips (at 5 s unless said) the preview shows what an
    // export of the timeline's items shows.
    void expectPreviewAsExport(const char* when, double join = 5)
    {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        const std::vector<double> times = {join - 0.8, join - 0.5, join - 0.2, join + 0.2, join + 0.5};
        const auto exported = rwtest::exportPictures(hub->bottomMainView()->trackMainView()->materialViewDic(), times,
                                                     kW, kH);
        VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
        for (size_t i = 0; i < times.size(); ++i) {
            const rwtest::Picture shown = rwtest::compositionPicture(preview, times[i], kW, kH);
            EXPECT_GT(rwtest::psnr(shown, exported.pictures[i]), 35.0) << "at " << times[i] << " s";
        }
    }
    KFTrackMaterialModelPtr transitionOfFirst() const
    {
        return timeline->mainTrackMaterialArray().at(0)->materialModel()->transitionModel();
    }
    static qsizetype undos() { return KFTrackUndoManager::sharedManager().undoArray().size(); }
};

} // namespace

TEST_F(TransitionShellTest, AddingAndReplacingATransitionAreUndoStepsAndThePreviewShowsTheFile)
{
    openNewProject();
    KFTrackUndoManager::sharedManager().removeAllRecords();
    const QString fade = rwtest::makeCrossFadeShader(QStringLiteral("fade.frag"));
    const QString other = rwtest::makeCrossFadeShader(QStringLiteral("blend.frag"));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("red"), 320, 180));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    ASSERT_EQ(timeline->mainTrackMaterialArray().size(), 2);
    ASSERT_EQ(undos(), 2);
    const std::string twoClips = savedText();
    const rwtest::Picture before = rwtest::compositionPicture(VEMediaManager::shareVirualVideo().hVirualVideo(), 4.8, kW, kH);

    // The first clip selected, the library's fade added to it.
    selectClip(0);
    add(KFMaterialTypeTransition, fade);
    ASSERT_TRUE(transitionOfFirst());
    EXPECT_EQ(undos(), 3);
    const std::string withFade = savedText();
    EXPECT_TRUE(withFade.find("fade.frag") != std::string::npos);
    EXPECT_TRUE(projectChanged());
    expectPreviewAsExport("fade added");
    EXPECT_LT(rwtest::psnr(before, rwtest::compositionPicture(VEMediaManager::shareVirualVideo().hVirualVideo(), 4.8,
                                                             kW, kH)),
              35.0)
        << "the fade shows in the picture at 4.8 s";

    // Ctrl+Z takes the fade away and nothing else; Ctrl+Shift+Z brings it back.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(timeline->mainTrackMaterialArray().size(), 2);
    EXPECT_FALSE(transitionOfFirst());
    EXPECT_EQ(savedText(), twoClips);
    expectPreviewAsExport("fade undone");
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(transitionOfFirst());
    EXPECT_EQ(savedText(), withFade);
    expectPreviewAsExport("fade redone");

    // Undo to one clip and redo both steps: the second clip comes back and the
    // fade with it, in the preview as in the file.
    press(Qt::Key_Z, Qt::ControlModifier);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(timeline->mainTrackMaterialArray().size(), 1);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(timeline->mainTrackMaterialArray().size(), 2);
    EXPECT_EQ(savedText(), withFade);
    expectPreviewAsExport("both redone");

    // Another transition on the same clip replaces the fade as one step; undo gives the fade back.
    selectClip(0);
    add(KFMaterialTypeTransition, other);
    EXPECT_EQ(undos(), 4);
    EXPECT_NE(savedText().find("blend.frag"), std::string::npos);
    EXPECT_EQ(savedText().find("fade.frag"), std::string::npos);
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(savedText(), withFade);
    expectPreviewAsExport("replacement undone");
}

// The transition a clip already has, added to it again, changes nothing: a
// saved project stays unchanged and there is no step to undo.
TEST_F(TransitionShellTest, TheSameTransitionAgainLeavesASavedProjectUnchanged)
{
    openNewProject();
    KFTrackUndoManager::sharedManager().removeAllRecords();
    const QString fade = rwtest::makeCrossFadeShader(QStringLiteral("fade.frag"));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("red"), 320, 180));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    selectClip(0);
    add(KFMaterialTypeTransition, fade);
    ASSERT_TRUE(transitionOfFirst());
    auto& pm = KFProjectManager::sharedManager();
    pm.setProjectFile(rwtest::makeTempDir(QStringLiteral("again")) + QStringLiteral("/p.pve"));
    NotificationCenter::defaultCenter().post(QStringLiteral("MenuFileSaveProjectNotification"));
    QApplication::processEvents();
    ASSERT_FALSE(projectChanged());
    const std::string saved = savedText();
    const qsizetype steps = undos();

    selectClip(0);
    add(KFMaterialTypeTransition, fade);
    EXPECT_EQ(savedText(), saved);
    EXPECT_FALSE(projectChanged());
    EXPECT_EQ(undos(), steps);
}

// A clip that holds a transition, split or deleted and brought back by undo,
// keeps its transition in the preview as the file keeps it.
TEST_F(TransitionShellTest, AClipBroughtBackByUndoBringsItsTransitionToThePreview)
{
    openNewProject();
    KFTrackUndoManager::sharedManager().removeAllRecords();
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("red"), 320, 180));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    selectClip(0);
    add(KFMaterialTypeTransition, rwtest::makeCrossFadeShader(QStringLiteral("fade.frag")));
    ASSERT_TRUE(transitionOfFirst());
    selectClip(0);
    press(Qt::Key_Delete);
    ASSERT_EQ(timeline->mainTrackMaterialArray().size(), 1);
    expectPreviewAsExport("deleted");
    press(Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(timeline->mainTrackMaterialArray().size(), 2);
    EXPECT_TRUE(transitionOfFirst());
    expectPreviewAsExport("delete undone");
}

// A split (Ctrl+B) or a freeze frame (Ctrl+F) of a clip that ends in a fade
// leaves the fade at the join with the next clip, on the part that ends there
// (over its whole length when it is shorter than the fade); the file, the
// preview and an export agree, and undo and redo give back each file exactly.
TEST_F(TransitionShellTest, ASplitOrFreezeFrameKeepsTheTransitionAtTheJoin)
{
    openNewProject();
    KFTrackUndoManager::sharedManager().removeAllRecords();
    add(KFMaterialTypeVideo, rwtest::makeTestVideo(5, 320, 180, 25, false));
    add(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180));
    selectClip(0);
    add(KFMaterialTypeTransition, rwtest::makeCrossFadeShader());
    ASSERT_TRUE(transitionOfFirst());
    const std::string withFade = savedText();
    // Just before the join the picture is almost the next clip's.
    auto blendsAt = [](double join) {
        VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
        return rwtest::psnr(rwtest::compositionPicture(preview, join - 0.01, kW, kH),
                            rwtest::compositionPicture(preview, join + 0.5, kW, kH));
    };
    ASSERT_GT(blendsAt(5), 30);
    struct Case {
        const char* what;
        Qt::Key key;
        double playhead, join;
    };
    const Case cases[] = {
        {"split", Qt::Key_B, 2, 5},
        {"split, the last part shorter than the fade", Qt::Key_B, 4.4, 5},
        {"freeze frame", Qt::Key_F, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        selectClip(0);
        timeline->setSeekTime(c.playhead);
        const qsizetype steps = undos();
        press(c.key, Qt::ControlModifier);
        ASSERT_EQ(undos(), steps + 1);
        const auto& track = timeline->mainTrackMaterialArray();
        for (qsizetype i = 0; i < track.size(); ++i)
            EXPECT_EQ(bool(track.at(i)->materialModel()->transitionModel()), i == track.size() - 2) << "clip " << i;
        EXPECT_NEAR(track.at(track.size() - 2)->materialModel()->endTimeOnTimeline(), c.join, 1e-6);
        const std::string cut = savedText();
        EXPECT_GT(blendsAt(c.join), 30);
        expectPreviewAsExport("cut", c.join);

        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(savedText(), withFade);
        EXPECT_GT(blendsAt(5), 30) << "undone";
        press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(savedText(), cut);
        expectPreviewAsExport("redone", c.join);
        press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(savedText(), withFade);
    }
}
