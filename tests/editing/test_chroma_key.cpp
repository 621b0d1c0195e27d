// The chroma-key page (reached from code: no page list holds it), its swatch
// and the modal colour panel: looks, values, sampling, cancel and a keyed frame.
#include "EditPanelFixture.h"

#include "GreenScreenKeyerView.h"
#include "KFLabel.h"
#include "YZButton.h"

using namespace edittest;

namespace {

// Fixture that builds the page directly inside the test area and gives it clips through setMedia.
// The colour sampler is replaced by a prepared answer, and results are read from the clip and from
// the traced key call.
class ChromaKey : public EditPanel {
protected:
    void SetUp() override
    {
        EditPanel::SetUp();
        KFProjectManager::sharedManager().setIsProjectChanged(false);
        page = new GreenScreenKeyerView(QRect(0, 0, 600, 400), area.get());
        page->show();
    }
    void TearDown() override
    {
        // The sampler hook is static, so an answer left in place would reach the next test.
        GreenScreenKeyerView::setColorSamplerForTesting({});
        // A Qt parent deletes its children, so the page has to go while its parent area still
        // exists. Afterwards this pointer would be dangling.
        delete page;
        EditPanel::TearDown();
    }
    // The seven values of the last key sent, after the handle.
    static std::vector<std::string> lastKey()
    {
        auto all = argsOf("rdVESetMediaChromaKey");
        if (all.empty())
            return {};
        return {all.back().begin() + 1, all.back().end()};
    }
    // The answer arrives inside the sampler call itself, so all effects are in place when the
    // click returns. An empty optional stands for a cancelled sampling.
    void answerSampler(std::optional<QColor> c)
    {
        GreenScreenKeyerView::setColorSamplerForTesting(
            [c](QWidget*, std::function<void(std::optional<QColor>)> done) { done(c); });
    }
    GreenScreenKeyerView* page = nullptr;
};

using Key = std::vector<std::string>;

} // namespace

TEST_F(ChromaKey, LooksFollowTheKeyingAndValuesStayInRange)
{
    auto off = engineClip(KFMaterialTypePIPVideo);
    off->media()->setNEdgeSize(30);
    off->media()->setNAlphaLower(80);
    page->setMedia(off->media());
    EXPECT_FALSE(page->isOnLook());
    EXPECT_EQ(page->edgeProcessTextField()->intValue(), 30);
    EXPECT_EQ(page->alphaLowThresholdSlider()->intValue(), 80);
    // With keying off the controls show the stored values but are locked, and the reset buttons
    // stay hidden even though 30 and 80 differ from 50.
    EXPECT_FALSE(page->edgeProcessSlider()->slideable());
    EXPECT_FALSE(page->alphaLowThresholdTextField()->isEditable());
    EXPECT_FALSE(page->edgeRefreshButton()->isVisible());
    EXPECT_FALSE(page->alphaRefreshButton()->isVisible());
    EXPECT_FALSE(page->colorSelectView()->showsColor());
    // Showing a clip leaves the engine with its stored key values even when keying is off.
    EXPECT_EQ(lastKey(), (Key{"0", "0", "0", "0", "80", "25", "30"}));

    auto on = engineClip(KFMaterialTypePIPVideo);
    on->media()->setNEnable(1);
    on->media()->setClrG(200);
    // Only the edge size leaves its default of 50, so only that row may show its reset button
    // below.
    on->media()->setNEdgeSize(70);
    page->setMedia(on->media());
    EXPECT_TRUE(page->isOnLook());
    EXPECT_TRUE(page->edgeRefreshButton()->isVisible());
    EXPECT_FALSE(page->alphaRefreshButton()->isVisible());
    EXPECT_EQ(page->colorSelectView()->color(), QColor(0, 200, 0));
    auto at50 = engineClip(KFMaterialTypePIPVideo);
    // Keying is on but both rows are at 50, so there is nothing to reset and the edge button stays
    // hidden.
    at50->media()->setNEnable(1);
    page->setMedia(at50->media());
    EXPECT_FALSE(page->edgeRefreshButton()->isVisible());

    // Slider ends and a typed value beyond the range.
    VideoSlider* edge = page->edgeProcessSlider();
    // The cases run in order on one clip and build on each other: the typed alpha case still
    // expects the edge size of 99 left by the slider case before it. The typed 250 is cut to 100.
    struct Case { const char* what; std::function<void()> act; int64_t edge, lower; } cases[] = {
        {"edge at its left end", [&] { wt::press(edge, {0, 10}); wt::release(edge, {0, 10}); }, 0, 50},
        {"edge at its right end", [&] { wt::press(edge, {edge->width() - 1, 10}); wt::release(edge, {edge->width() - 1, 10}); }, 99, 50},
        {"alpha typed 250", [&] { typeInto(page->alphaLowThresholdTextField(), page, QStringLiteral("250")); }, 99, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a key left from the previous action cannot satisfy the check.
        t::clearTrace();
        c.act();
        EXPECT_EQ(at50->media()->nEdgeSize(), c.edge);
        EXPECT_EQ(at50->media()->nAlphaLower(), c.lower);
        EXPECT_EQ(lastKey(), (Key{"1", "0", "0", "0", std::to_string(c.lower), "25", std::to_string(c.edge)}));
    }
    // The right end itself gives 100 (the last pixel is a hair short of it).
    page->actionMouseUpForProgressSliderBlock(nullptr, edge, 1.0f);
    EXPECT_EQ(at50->media()->nEdgeSize(), 100);
    EXPECT_EQ(page->edgeProcessTextField()->intValue(), 100);
    // A reset button puts its row at 50 and leaves the clip alone.
    ASSERT_TRUE(page->edgeRefreshButton()->isVisible());
    wt::click(page->edgeRefreshButton());
    EXPECT_EQ(page->edgeProcessTextField()->intValue(), 50);
    EXPECT_EQ(at50->media()->nEdgeSize(), 100);
    EXPECT_FALSE(page->edgeRefreshButton()->isVisible());
}

TEST_F(ChromaKey, SamplingKeysTheClipAndCancelGivesTheCopyBack)
{
    auto item = engineClip(KFMaterialTypePIPVideo);
    // Taken before any change, so it holds keying off and black, which the cancel must bring back.
    auto copy = item->media()->copy();
    page->setMedia(item->media());
    page->setOriginMedia(copy);
    // Cleared again after the page has its clip, so the flag checked below reflects the sampling
    // alone.
    KFProjectManager::sharedManager().setIsProjectChanged(false);

    // A cancelled sampling changes nothing.
    answerSampler(std::nullopt);
    t::clearTrace();
    wt::click(page->selectColorButton());
    EXPECT_EQ(count("rdVESetMediaChromaKey"), 0u);
    EXPECT_EQ(item->media()->nEnable(), 0);
    EXPECT_FALSE(KFProjectManager::sharedManager().isProjectChanged());

    answerSampler(QColor(0, 255, 0));
    wt::click(page->selectColorButton());
    EXPECT_EQ(item->media()->clrR(), 0);
    EXPECT_EQ(item->media()->clrG(), 255);
    EXPECT_EQ(item->media()->clrB(), 0);
    // Picking a colour also switches keying on; there is no separate step for it.
    EXPECT_EQ(item->media()->nEnable(), 1);
    EXPECT_TRUE(page->isOnLook());
    EXPECT_EQ(lastKey(), (Key{"1", "0", "255", "0", "50", "25", "50"}));
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged());

    // Cancel sends the copy's seven values on the live handle, also when
    // nothing differs.
    t::clearTrace();
    page->cancelParameters(copy);
    EXPECT_EQ(item->media()->nEnable(), 0);
    EXPECT_EQ(item->media()->clrG(), 0);
    ASSERT_EQ(argsOf("rdVESetMediaChromaKey").size(), 1u);
    // The copy supplies only the values. The call must name the live clip's handle, or the picture
    // on screen would keep its key.
    EXPECT_EQ(argsOf("rdVESetMediaChromaKey")[0][0], t::handleText(item->media()->hMedia()));
    EXPECT_EQ(lastKey(), (Key{"0", "0", "0", "0", "50", "25", "50"}));
    t::clearTrace();
    page->cancelParameters(copy);
    // The clip already equals the copy at this point, yet the key is sent once more: cancel does
    // not compare first.
    EXPECT_EQ(count("rdVESetMediaChromaKey"), 1u);

    // Reset: keying off with the page's defaults (upper threshold 0).
    page->resetParameters();
    // The sixth value tells a reset from a cancel: 0 here, but 25 when the copy's values are sent.
    EXPECT_EQ(lastKey(), (Key{"0", "0", "0", "0", "50", "0", "50"}));
}

TEST_F(ChromaKey, ModalPanelPacksTheColourItsOkGives)
{
    // The panel is one shared instance, and this local name hides the fixture's own edit panel.
    CustomColorPanel* panel = CustomColorPanel::shareInstance();
    ASSERT_EQ(panel, CustomColorPanel::shareInstance());
    // 1 serves as a marker: the packed colours checked here leave the low byte at zero, so a
    // remaining 1 shows that the callback did not run.
    uint32_t packed = 1;
    QColor given;
    panel->okBlock = [&](uint32_t p, const QColor& c) { packed = p; given = c; };
    panel->setCurrentColor(QColor(255, 0, 0));
    // Shows the panel and returns at once, so the test can click its buttons although it is
    // application modal.
    panel->initView();
    EXPECT_EQ(panel->windowModality(), Qt::ApplicationModal);
    ASSERT_TRUE(panel->isVisible());
    wt::click(panel->colorOkButton());
    EXPECT_FALSE(panel->isVisible());
    // Red sits in bits 8 to 15, green in 16 to 23 and blue in 24 to 31, so pure red gives 65280.
    EXPECT_EQ(packed, 255u << 8);
    EXPECT_EQ(given, QColor(255, 0, 0));

    packed = 1;
    panel->initView();
    wt::click(panel->colorCancelButton());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(packed, 1u) << "cancel hands nothing back";
    // The unsigned suffix matters, since 255 shifted by 24 does not fit a signed int. The last
    // colour has three different channels and packs to 0x40201000, so swapped channels would show.
    struct { QColor c; uint32_t packed; } cases[] = {
        {QColor(0, 255, 0), 255u << 16}, {QColor(0, 0, 255), 255u << 24}, {QColor(16, 32, 64), (64u << 24) | (32u << 16) | (16u << 8)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CustomColorPanel::packedColor(c.c), c.packed);
}

TEST_F(ChromaKey, GreenBackgroundBecomesTransparent)
{
    auto& comp = VEMediaManager::shareVirualVideo();
    comp.setVideoFrameSize(QSizeF(320, 240));
    rdVESetFrameSize(comp.hVirualVideo(), 320, 240);
    const QString card = rwtest::makeTempDir(QStringLiteral("key")) + QStringLiteral("/green.png");
    // Draws a pure green card with a red box from 110 to 210 across and 80 to 160 down, which
    // covers the centre at 160, 120.
    ASSERT_TRUE(rwtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("color=c=0x00FF00:s=320x240,drawbox=x=110:y=80:w=100:h=80:color=red:t=fill"),
                                   QStringLiteral("-frames:v"), QStringLiteral("1")},
                                  card));
    // The grey clip is added first and lies below, so it is what keyed pixels should reveal.
    engineClip(KFMaterialTypeImage, 2, rwtest::makeColorPicture(QStringLiteral("0x808080"), 320, 240));
    auto pip = engineClip(KFMaterialTypePIPImage, 2, card);
    const int w = 160, h = 120;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    const int rendered = t::renderFrame(comp.hVirualVideo(), 500000, w, h, px.data());
    if (rendered == RDVE_E_UNSUPPORTED)
        GTEST_SKIP() << "the engine answers that rendering is not available in this build";
    ASSERT_EQ(rendered, 1);
    // Inside the picture-in-picture clip, off its red box.
    const SLIDE_RECT r = pip->media()->showRect();
    const int cx = int(r.left * w) + 3, cy = int(r.top * h) + 3;
    // Baseline before keying: the sample point must show green, otherwise the grey found there
    // later could simply mean that the clip was not drawn at that spot.
    EXPECT_GT(at(cx, cy)[1], 200);
    EXPECT_LT(at(cx, cy)[0], 60);

    page->setMedia(pip->media());
    answerSampler(QColor(0, 255, 0));
    wt::click(page->selectColorButton());
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 500000, w, h, px.data()), 1);
    // 0x80 is 128 in each channel. Checking all three also catches a green tint left by a partial
    // key.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(at(cx, cy)[i], 128, 8) << "the clip below shows through, channel " << i;
    // Guards against a key that removes the whole clip: the centre must still be red, not the grey
    // below.
    EXPECT_GT(at(w / 2, h / 2)[0], 200) << "the red box stays";
    EXPECT_LT(at(w / 2, h / 2)[1], 60);
}
