// The blend and mask pages: their bundled lists, what a click, reset and
// cancel store and send, and the rendered picture of a multiplied and a
// masked picture-in-picture clip.
#include "EditPanelFixture.h"

#include "KFEditBlendView.h"
#include "KFImageNamed.h"

#include <QFileInfo>

using namespace edittest;

namespace {

// RW_TEST_DATA_DIR has to be a string literal, because the compiler joins it with the relative
// part. SetUp hands this folder to the composition builder, so mask names can resolve to files.
const QString kMaskFolder = QStringLiteral(RW_TEST_DATA_DIR "/../../resources/Images/MediaMask/detail");

// Fixture for the tests that drive the panel through real clicks. Each one checks the tile
// selection, the value stored in the clip and the traced engine call, since a page could get one
// right and another wrong.
class BlendMask : public EditPanel {
protected:
    void SetUp() override
    {
        EditPanel::SetUp();
        // The folder list is static state that outlives a test, so TearDown empties it again
        // before the base fixture goes down.
        VECompositionBuilder::setResourceFolders({kMaskFolder});
        KFProjectManager::sharedManager().setIsProjectChanged(false);
    }
    void TearDown() override
    {
        VECompositionBuilder::setResourceFolders({});
        EditPanel::TearDown();
    }
    // The cast is unchecked, so the tab type must match the class. A null page stays null through
    // it, which is why the tests assert on the pointer before using it.
    KFEditBlendView* blendPage() { return static_cast<KFEditBlendView*>(panel->page(KFEditTabItemTypeBlend)); }
    KFEditMaskImageView* maskPage() { return static_cast<KFEditMaskImageView*>(panel->page(KFEditTabItemTypeMask)); }
    // Opens a picture-in-picture clip on the blend (3) or mask (4) tab.
    void openOn(const KFTrackMaterialModelPtr& item, int tab)
    {
        open(item, KFMaterialTypePIPVideo);
        clickTab(tab);
        // Cleared last, so that later counts cover only what the test does after opening and
        // switching tabs, not calls made on the way there.
        t::clearTrace();
    }
    // Gives the selected indices in ascending order. Comparing with {3} therefore proves that tile
    // 3 is selected and that no other tile is.
    static std::vector<int> selected(KFEditTileGridPage* page)
    {
        std::vector<int> out;
        for (int i = 0; i < page->tileCount(); ++i)
            if (page->tile(i)->isSelected())
                out.push_back(i);
        return out;
    }
};

} // namespace

TEST_F(BlendMask, BundledListsNameTheirTilesAndMasks)
{
    const auto blends = KFEditBlendView::readList(QStringLiteral(":/editing/BlendSetting.plist"));
    ASSERT_EQ(blends.size(), 13);  // every blend code of the engine, 0 normal … 12 add
    for (int i = 0; i < blends.size(); ++i) {
        SCOPED_TRACE(i);
        // Position and blend code must agree, because the click tests use the tile index as the
        // expected mode: tile 1 stores and sends 1.
        EXPECT_EQ(blends[i].type, i);
        EXPECT_FALSE(blends[i].titleString.isEmpty());
        EXPECT_FALSE(kf::imageNamed(blends[i].imageString).isNull()) << blends[i].imageString.toStdString();
    }
    const auto masks = KFEditMaskImageView::readList(QStringLiteral(":/editing/MaskSetting.plist"));
    // Asserted rather than expected, since the next lines index entry 0.
    ASSERT_GE(masks.size(), 7);
    EXPECT_TRUE(masks[0].maskImageString.isEmpty());
    EXPECT_EQ(masks[0].titleString, QStringLiteral("无"));
    for (int i = 0; i < masks.size(); ++i) {
        SCOPED_TRACE(masks[i].titleString.toStdString());
        EXPECT_FALSE(kf::imageNamed(masks[i].imageString).isNull());
        // The list holds bare names without an extension. The clip stores that name, while the
        // engine gets the path built from it, as with maskCircle and maskCircle.png.
        EXPECT_FALSE(masks[i].maskImageString.contains(QLatin1Char('.')));
        // Entry 0 names no mask, so it has no file to look for.
        if (i > 0)
            EXPECT_TRUE(QFileInfo(KFEditMaskImageView::maskPath(masks[i].maskImageString)).isFile());
    }
    // A list that cannot be read is empty.
    EXPECT_TRUE(KFEditBlendView::readList(QStringLiteral("/nonexistent/BlendSetting.plist")).isEmpty());
}

TEST_F(BlendMask, BlendTilesChooseSendAndCancel)
{
    auto item = engineClip(KFMaterialTypePIPVideo);
    // -1 means no mode was ever chosen and is distinct from 0, normal. That is why no tile is
    // selected below.
    ASSERT_EQ(item->media()->mediaBlend(), -1);
    openOn(item, 3);
    KFEditBlendView* page = blendPage();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->isVisible());
    EXPECT_TRUE(selected(page).empty()) << "a clip that never had a mode shows none";

    wt::click(page->tile(1), {50, 40});
    EXPECT_EQ(selected(page), std::vector<int>{1});
    EXPECT_EQ(item->media()->mediaBlend(), 1);
    ASSERT_EQ(argsOf("rdVESetMediaBlendMode").size(), 1u);
    // The first index picks the call, the second the argument. The mode is the second argument.
    EXPECT_EQ(argsOf("rdVESetMediaBlendMode")[0][1], "1");
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged()) << "a choice after a save is not lost";
    wt::click(page->tile(3), {50, 40});
    EXPECT_EQ(selected(page), std::vector<int>{3});

    // Cancel on a clip that had none stores and sends normal.
    t::clearTrace();
    wt::click(panel->cancelButton());
    // The clip does not return to -1: after a cancel it holds an explicit normal.
    EXPECT_EQ(item->media()->mediaBlend(), 0);
    EXPECT_EQ(lastArg("rdVESetMediaBlendMode"), "0");

    // Shown again: its stored mode is selected; reset takes the first tile.
    item->media()->setMediaBlend(5);
    // The page pointer fetched at the start is used again, so the test relies on the panel keeping
    // the same page object when a clip of the same type is opened.
    openOn(item, 3);
    EXPECT_EQ(selected(page), std::vector<int>{5});
    wt::click(panel->resetButton());
    EXPECT_EQ(selected(page), std::vector<int>{0});
    EXPECT_EQ(item->media()->mediaBlend(), 0);
    EXPECT_EQ(lastArg("rdVESetMediaBlendMode"), "0");
    wt::click(panel->doneButton());

    // Without a media handle a click only moves the selection.
    auto loose = rwtest::trackItem(KFMaterialTypePIPVideo, QStringLiteral("/nowhere.mp4"), 0, 0, 2);
    openOn(loose, 3);
    wt::click(page->tile(2), {50, 40});
    EXPECT_EQ(selected(page), std::vector<int>{2});
    // The selection moves to tile 2, but the stored mode keeps its -1, so the tile shown and the
    // clip can differ here.
    EXPECT_EQ(loose->media()->mediaBlend(), -1);
    EXPECT_EQ(count("rdVESetMediaBlendMode"), 0u);
}

TEST_F(BlendMask, MaskTilesChooseResetAndCancel)
{
    auto item = engineClip(KFMaterialTypePIPVideo);
    openOn(item, 4);
    KFEditMaskImageView* page = maskPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(selected(page), std::vector<int>{0}) << "no mask: the entry that names none";
    // Cancel without a choice sends nothing.
    wt::click(panel->cancelButton());
    EXPECT_EQ(count("rdVESetMediaMaskImg"), 0u);

    openOn(item, 4);
    wt::click(page->tile(1), {50, 40});
    EXPECT_EQ(item->media()->mediaMask(), QStringLiteral("maskCircle"));
    ASSERT_EQ(count("rdVESetMediaMaskImg"), 1u);
    // Only the file name is compared, as the folder in front of it depends on the machine.
    const std::string sent = lastArg("rdVESetMediaMaskImg");
    EXPECT_NE(sent.find("maskCircle.png"), std::string::npos) << sent;
    EXPECT_TRUE(KFProjectManager::sharedManager().isProjectChanged());

    // Reset: first tile, null path.
    wt::click(panel->resetButton());
    EXPECT_EQ(selected(page), std::vector<int>{0});
    EXPECT_TRUE(item->media()->mediaMask().isEmpty());
    EXPECT_EQ(lastArg("rdVESetMediaMaskImg"), "NULL") << "a null path";

    // Cancel puts back the copy's mask; a stored name no entry holds selects none.
    wt::click(panel->doneButton());
    // Set before opening, so that it is the value a cancel has to bring back.
    item->media()->setMediaMask(QStringLiteral("maskStar"));
    openOn(item, 4);
    // Ties the test to the order of the bundled list: maskStar must stay at index 4.
    EXPECT_EQ(selected(page), std::vector<int>{4});
    wt::click(page->tile(2), {50, 40});
    // Cleared after the click, so the argument read below can come only from the cancel.
    t::clearTrace();
    wt::click(panel->cancelButton());
    EXPECT_EQ(item->media()->mediaMask(), QStringLiteral("maskStar"));
    EXPECT_NE(lastArg("rdVESetMediaMaskImg").find("maskStar.png"), std::string::npos);
    item->media()->setMediaMask(QStringLiteral("gone"));
    openOn(item, 4);
    EXPECT_TRUE(selected(page).empty());
}

TEST_F(BlendMask, MultiplyAndCircleMaskInTheRenderedFrame)
{
    auto& comp = VEMediaManager::shareVirualVideo();
    comp.setVideoFrameSize(QSizeF(320, 240));
    // The frame size is set on the composition object and on the engine handle, and both must
    // agree.
    rdVESetFrameSize(comp.hVirualVideo(), 320, 240);
    engineClip(KFMaterialTypeImage, 2, rwtest::makeColorPicture(QStringLiteral("0x808080"), 320, 240));
    auto pip = engineClip(KFMaterialTypePIPImage, 2, rwtest::makeColorPicture(QStringLiteral("0xC86432"), 320, 240));
    // Half of the 320x240 composition on each side, which keeps the 4:3 shape. The buffer takes
    // 160 * 120 * 4 = 76800 bytes.
    const int w = 160, h = 120;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    // Pixels are stored blue, green, red, alpha, so the order is turned round to red, green, blue.
    // The buffer is captured by reference, so each call reads the latest frame.
    auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(y) * w + x) * 4];
        return std::array<int, 3>{p[2], p[1], p[0]};
    };
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(a[i] - b[i]) > 6)
                return false;
        return true;
    };
    const int rendered = t::renderFrame(comp.hVirualVideo(), 500000, w, h, px.data());
    if (rendered == RDVE_E_UNSUPPORTED)
        GTEST_SKIP() << "the engine answers that rendering is not available in this build";
    ASSERT_EQ(rendered, 1);
    // 0xC86432 is 200, 100, 50. This baseline proves the upper clip is drawn before any effect is
    // judged.
    ASSERT_TRUE(near(at(w / 2, h / 2), {200, 100, 50}));
    {
        const SLIDE_RECT r = pip->media()->showRect();
        // The box is given as fractions of the frame, hence the scaling by w and h. Two pixels
        // inward keeps the sample off the edge.
        ASSERT_TRUE(near(at(int(r.left * w) + 2, int(r.top * h) + 2), {200, 100, 50})) << "unmasked, the clip fills its box";
    }

    open(pip, KFMaterialTypePIPImage);
    clickTab(3);
    wt::click(blendPage()->tile(1), {50, 40});  // multiply
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 500000, w, h, px.data()), 1);
    // Multiply gives upper * lower / 255: with grey 128 below, 200 becomes about 100, 100 about 50
    // and 50 about 25.
    EXPECT_TRUE(near(at(w / 2, h / 2), {100, 50, 25}));
    // Back to normal blending, otherwise the mask checks below would see multiplied colours.
    wt::click(panel->resetButton());

    clickTab(4);
    wt::click(maskPage()->tile(1), {50, 40});  // circle
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 500000, w, h, px.data()), 1);
    EXPECT_TRUE(near(at(w / 2, h / 2), {200, 100, 50})) << "the centre keeps the clip";
    // The corners of the placed clip show the clip below.
    const SLIDE_RECT r = pip->media()->showRect();
    // The right and bottom edges lie one past the last pixel, so -3 there is as far inside the box
    // as +2 is at the left and top.
    const int x0 = int(r.left * w) + 2, y0 = int(r.top * h) + 2, x1 = int(r.right * w) - 3, y1 = int(r.bottom * h) - 3;
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}})
        EXPECT_TRUE(near(at(x, y), {128, 128, 128})) << "corner " << x << ',' << y;
}
