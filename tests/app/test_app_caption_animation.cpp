// An animation chosen in the running main window with the preview paused: a
// caption's on the text panel, once the panel is left, and a clip's on the clip
// panel's animation page leave on screen the picture a seek to that time draws.
#include "AppTestSupport.h"

#include "../material/LocalMaterialServer.h"

#include "../../kernel/src/hooks.h"
#include "../controls/WidgetEvents.h"
#include "KFEditMainView.h"
#include "KFEditSegmentView.h"
#include "CustomBtn.h"
#include "KFEditVideoDynamicView.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFTrackMainView.h"
#include "KFTrackRuler.h"
#include "KFVideoMainView.h"
#include "KFVideoToolView.h"
#include "MainAPI.h"
#include "OrbitalTextView.h"
#include "TemplatePackage.h"
#include "TextDynamicEffectView.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

#include <QStackedWidget>
#include <QTest>

using namespace apptest;

namespace {

class CaptionAnimationShellTest : public TextShellTest {
protected:
    // A saved project of two pictures and the caption bar over them (0 to 4 s),
    // opened in the main window.
    void openSavedBar()
    {
        const QString config = rwtest::makeTemplatePackage(rwtest::kCaptionBarTemplate);
        ASSERT_FALSE(config.isEmpty());
        const QString file = QDir(rwtest::makeTempDir(QStringLiteral("anim"))).filePath(QStringLiteral("p.pve"));
        KFProjectManager::CategoryList rows;
        KFProjectManager::MaterialDic items;
        mainRowWithPictures(2, &rows, &items);
        rows.append(KFTrackCategoryModel::create(2));
        items.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)});
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(file, rows, items).ok);
        openSavedProject(file);
        if (HasFatalFailure())
            return;
        window->resize(790, 790);
        QApplication::processEvents();
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            if (v->materialModel()->materialType() == KFMaterialTypeTextTemplate && !bar)
                bar = v;
        ASSERT_TRUE(bar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bar->materialModel()->subtitleArray().size() >= 2; }, 8000));
    }

    // The playhead put at `seconds` by a click on the ruler.
    void clickRulerAt(double seconds)
    {
        KFTrackMainView* track = hub->bottomMainView()->trackMainView();
        KFTrackRuler* ruler = track->rulerView();
        wt::click(ruler, QPoint(int(std::lround(seconds * track->secondWidth())) - int(ruler->offsetX()), 10));
    }

    // The frame the preview shows once nothing newer has come for a while.
    static rdve::hooks::FramePtr settledFrame(VE_COMPOSITION c)
    {
        rdve::hooks::FramePtr f = rdve::hooks::latestFrame(c);
        for (int quiet = 0; quiet < 4;) {
            QTest::qWait(100);
            const rdve::hooks::FramePtr now = rdve::hooks::latestFrame(c);
            quiet = now && f && now->serial == f->serial ? quiet + 1 : 0;
            f = now;
        }
        return f;
    }

    KFTrackMaterialView* bar = nullptr;
};

} // namespace

TEST_F(CaptionAnimationShellTest, APausedPreviewShowsTheChosenAnimationOnceThePanelIsLeft)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    ASSERT_TRUE(comp);
    // Slid in from either side, faded in, grown: each draws the bar's title
    // elsewhere at 0.3 s than it rests, and elsewhere than the one before.
    const struct {
        const char* name;
        int tile;
    } cases[] = {{"左侧滑入", 2}, {"淡入", 1}, {"右侧滑入", 3}, {"放大", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clickRulerAt(0.3);
        const rdve::hooks::FramePtr before = settledFrame(comp);
        ASSERT_TRUE(before);
        wt::click(window, bar->mapTo(window, QPoint(5, bar->height() / 2)));
        wt::click(hub->bottomMainView()->toolView()->editButton());
        auto* page = qobject_cast<OrbitalTextView*>(hub->editMainView()->textView());
        ASSERT_TRUE(page);
        wt::click(static_cast<QWidget*>(page->segmentView()->buttons().at(1)));
        TextDynamicEffectView* effects = page->effectView();
        ASSERT_TRUE(effects->isVisible());
        EffectButton* tile = effects->tiles().value(c.tile);
        ASSERT_TRUE(tile);
        ASSERT_EQ(tile->title(), QString::fromUtf8(c.name));
        effects->dynamicScrollView()->ensureWidgetVisible(tile);
        wt::click(tile, tile->rect().center());
        ASSERT_EQ(effects->subtitleModel()->motion, c.tile);
        wt::click(hub->editMainView()->doneButton());

        const rdve::hooks::FramePtr shown = settledFrame(comp);
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->time, before->time) << "the playhead stays";
        EXPECT_NE(shown->bgra, before->bgra) << "the picture did not change";
        // What a seek to the same time draws.
        clickRulerAt(0.3);
        const rdve::hooks::FramePtr sought = settledFrame(comp);
        ASSERT_TRUE(sought);
        ASSERT_EQ(sought->time, shown->time);
        EXPECT_TRUE(sought->bgra == shown->bgra) << "the picture shown is not the one a seek draws";
    }
}

// The same on the clip panel's animation page, which shows a chosen animation by
// playing it and pausing at its end (or, for none, redraws where the playhead
// stands): the picture left on screen is the one a seek to its time draws.
TEST_F(CaptionAnimationShellTest, AClipAnimationLeavesThePictureASeekDraws)
{
    rwtest::LocalMaterialServer server;
    ASSERT_TRUE(server.start());
    const ServerInUse inUse(server.base());
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    VE_COMPOSITION comp = VEMediaManager::shareVirualVideo().hVirualVideo();
    KFTrackMaterialView* clip = rowClip("0");
    ASSERT_TRUE(clip);
    clickRulerAt(0.3);
    ASSERT_NO_FATAL_FAILURE(openPanel(clip));
    KFEditMainView* panel = hub->editMainView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isVisible(); }, 8000));
    KFEditVideoDynamicView* page = nullptr;
    const QList<KFButton*> tabs = panel->segmentView()->buttons();
    for (int i = 0; i < tabs.size() && !page; ++i) {
        wt::click(tabs[i]);
        page = qobject_cast<KFEditVideoDynamicView*>(panel->tabView()->currentWidget());
    }
    ASSERT_TRUE(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isCatalogueLoaded() && page->tileAt(0); }, 10000));
    KFVideoToolView* transport = hub->videoMainView()->toolView();
    const struct {
        const char* name;
        int tab, tile;
    } cases[] = {{"entry", 0, 1}, {"exit", 1, 1}, {"combined", 2, 1}, {"none", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wt::click(static_cast<QWidget*>(page->toolView()->buttons().at(c.tab)), QPoint(5, 10));
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->tileAt(c.tile) && page->tileAt(c.tile)->isVisible(); }, 10000));
        const QString before = clip->materialModel()->media()->maConfig();
        wt::click(page->tileAt(c.tile), QPoint(50, 40));
        ASSERT_TRUE(QTest::qWaitFor([&] { return clip->materialModel()->media()->maConfig() != before || c.tile == 0; },
                                    10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return transport->trackPlayState() != KFPlayStatePlaying; }, 10000));
        const rdve::hooks::FramePtr shown = settledFrame(comp);
        ASSERT_TRUE(shown);
        std::vector<uint8_t> sought(shown->bgra.size());
        ASSERT_EQ(rdve::testing::renderFrame(comp, shown->time, shown->width, shown->height, sought.data()), 1);
        EXPECT_TRUE(sought == shown->bgra) << "at " << shown->time << " µs";
    }
    wt::click(panel->doneButton());
}
