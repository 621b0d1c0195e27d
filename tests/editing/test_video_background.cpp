// The video page's canvas background: the colour, blur and picture buttons
// with real clicks, what they send, and the rendered bars of a 4:3 clip.
#include "EditPanelFixture.h"

#include "KFColorPanel.h"
#include "SetUpMainVideoView.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFile>

using namespace edittest;

namespace {

class VideoBackground : public EditPanel {
protected:
    void SetUp() override
    {
        EditPanel::SetUp();
        auto& comp = VEMediaManager::shareVirualVideo();
        comp.setVideoFrameSize(QSizeF(640, 360));
        rdVESetFrameSize(comp.hVirualVideo(), 640, 360);
        SetUpMainVideoView::setBackgroundFileChooserForTesting([this](QWidget*) {
            ++chooserRuns;
            return chosen;
        });
    }
    void TearDown() override
    {
        SetUpMainVideoView::setBackgroundFileChooserForTesting({});
        KFColorPanel::hide();
        EditPanel::TearDown();
    }
    SetUpMainVideoView* openVideo(const KFTrackMaterialModelPtr& item)
    {
        open(item, KFMaterialTypeVideo);
        auto* page = static_cast<SetUpMainVideoView*>(panel->page(KFEditTabItemTypeVideo));
        t::clearTrace();
        return page;
    }
    // The frame's colour at a point of the left bar and at the centre.
    std::array<int, 3> at(int x, int y)
    {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return {p[2], p[1], p[0]};
    }
    bool render()
    {
        return t::renderFrame(VEMediaManager::shareVirualVideo().hVirualVideo(), 500000, w, h, px.data()) == 1;
    }
    int chooserRuns = 0;
    QStringList chosen;
    const int w = 160, h = 90;
    std::vector<uint8_t> px = std::vector<uint8_t>(size_t(160) * 90 * 4);
};

} // namespace

TEST_F(VideoBackground, ButtonsSwitchAndSendTheBackground)
{
    auto item = engineClip();
    item->media()->setBackgroundType(1);
    item->media()->setBackgroundColor(QColor(0, 0, 255));
    SetUpMainVideoView* page = openVideo(item);
    EXPECT_EQ(page->markedBackgroundButton(), 1);

    // From blur, the colour button switches to the stored colour, no panel.
    wt::click(page->cunseBgColorBtn());
    EXPECT_EQ(item->media()->backgroundType(), 0);
    EXPECT_EQ(lastArg("rdVESetMediaBkColor"), std::to_string(255u << 24));
    EXPECT_FALSE(KFColorPanel::sharedPanel()->isVisible());
    EXPECT_EQ(page->markedBackgroundButton(), 0);
    // The second click opens the shared panel; a red picked there is sent.
    wt::click(page->cunseBgColorBtn());
    EXPECT_TRUE(KFColorPanel::sharedPanel()->isVisible());
    KFProjectManager::sharedManager().setIsProjectChanged(false);
    t::clearTrace();
    KFColorPanel::sharedPanel()->setCurrentColor(QColor(255, 0, 0));
    EXPECT_EQ(lastArg("rdVESetMediaBkColor"), "65280");
    EXPECT_EQ(item->media()->backgroundColor(), QColor(255, 0, 0));
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged()) << "a colour after a save is not lost";

    // Picture: three files chosen, the last one is used.
    const QString a = rwtest::makeColorPicture(QStringLiteral("0x00ff00"), 64, 36);
    const QString b = rwtest::makeColorPicture(QStringLiteral("0x0000ff"), 64, 36);
    chosen = {a, a, b};
    t::clearTrace();
    wt::click(page->imageBgColorBtn());
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_EQ(item->media()->backgroundType(), 2);
    EXPECT_EQ(item->media()->backgroundImagePath(), b);
    ASSERT_NE(item->media()->hBackgroundMedia(), nullptr);
    EXPECT_NE(lastArg("rdVESceneAddMedia").find("0x0000ff"), std::string::npos);

    // Back to colour and to the remembered picture without the chooser.
    wt::click(page->mohuBgColorBtn());
    EXPECT_EQ(item->media()->hBackgroundMedia(), nullptr);
    wt::click(page->imageBgColorBtn());
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_EQ(item->media()->backgroundType(), 2);
    EXPECT_NE(item->media()->hBackgroundMedia(), nullptr);

    // A chooser cancelled changes nothing.
    chosen.clear();
    wt::click(page->imageBgColorBtn());
    EXPECT_EQ(chooserRuns, 2);
    EXPECT_EQ(item->media()->backgroundImagePath(), b);

    // Reset: black, the picture path kept.
    wt::click(panel->resetButton());
    EXPECT_EQ(item->media()->backgroundType(), 0);
    EXPECT_EQ(item->media()->backgroundColor(), QColor(0, 0, 0));
    EXPECT_EQ(item->media()->backgroundImagePath(), b);
    EXPECT_EQ(item->media()->hBackgroundMedia(), nullptr);
    EXPECT_EQ(page->markedBackgroundButton(), 0);

    // A file the engine cannot open: no call with a null handle.
    const QString bad = rwtest::makeTempDir(QStringLiteral("bg")) + QStringLiteral("/broken.png");
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    chosen = {bad};
    wt::click(page->imageBgColorBtn());  // the type was colour and a path is known: it switches back first
    wt::click(page->imageBgColorBtn());  // already a picture: the chooser
    EXPECT_EQ(item->media()->backgroundImagePath(), bad);
    EXPECT_EQ(item->media()->hBackgroundMedia(), nullptr);
    for (const auto& e : t::traceEntries())
        if (e.function != "rdVESceneAddMedia" && !e.args.empty())
            EXPECT_NE(e.args[0], "null") << e.text();
}

TEST_F(VideoBackground, RenderedBarsOfA43Clip)
{
    auto item = engineClip();
    SetUpMainVideoView* page = openVideo(item);
    if (t::renderFrame(VEMediaManager::shareVirualVideo().hVirualVideo(), 500000, w, h, px.data()) ==
        RDVE_E_UNSUPPORTED)
        GTEST_SKIP() << "the engine answers that rendering is not available in this build";
    // Red: the bars left and right of the clip are red.
    wt::click(page->cunseBgColorBtn());
    KFColorPanel::sharedPanel()->setCurrentColor(QColor(255, 0, 0));
    ASSERT_TRUE(render());
    EXPECT_GT(at(3, h / 2)[0], 240);
    EXPECT_LT(at(3, h / 2)[1], 15);
    // Blur: the bars hold a blurred copy of the clip, neither red nor black.
    wt::click(page->mohuBgColorBtn());
    ASSERT_TRUE(render());
    // (The clip's own colours may be red where one point is looked at: down the bar
    // the copy changes, where the colour was the same red everywhere.)
    int red = 0;
    for (int y : {h / 6, h / 2, h * 5 / 6})
        red += at(3, y)[0] > 240 && at(3, y)[1] < 15;
    EXPECT_LT(red, 3) << "no longer the red colour";
    const auto blur = at(3, h / 2);
    EXPECT_GT(blur[0] + blur[1] + blur[2], 30) << "not black";
    // Picture: a blue picture fills the frame under the clip.
    chosen = {rwtest::makeColorPicture(QStringLiteral("0x0000ff"), 64, 36)};
    wt::click(page->imageBgColorBtn());
    ASSERT_TRUE(render());
    EXPECT_GT(at(3, h / 2)[2], 240);
    EXPECT_LT(at(3, h / 2)[0], 15);
    EXPECT_GT(at(w - 4, 3)[2], 240);
}
