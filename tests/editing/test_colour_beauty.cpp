// The colour and beauty pages: typed values and their limits, the rows' reset
// buttons, the face model, and a frame rendered with a colour setting.
#include "EditPanelFixture.h"

#include "KFEditPage.h"
#include "PaletteView.h"
#include "SkinMainView.h"
#include "YZButton.h"

#include <QMouseEvent>

#include <cmath>
#include <tuple>

using namespace edittest;

namespace {

// Mean and standard deviation of the green channel of a BGRA frame.
std::pair<double, double> greenStats(const std::vector<uint8_t>& px)
{
    double sum = 0, sq = 0;
    const size_t n = px.size() / 4;
    for (size_t i = 0; i < n; ++i) {
        const double g = px[i * 4 + 1];
        sum += g;
        sq += g * g;
    }
    const double mean = sum / n;
    return {mean, std::sqrt(std::max(0.0, sq / n - mean * mean))};
}

} // namespace

TEST_F(EditPanel, TypedValuesStopAtEachRowsLimits)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    auto* palette = static_cast<PaletteView*>(panel->page(KFEditTabItemTypePalette));
    auto* skin = static_cast<SkinMainView*>(panel->page(KFEditTabItemTypeSkin));
    struct Case {
        int tab;
        KFValueRowsPage* page;
        int row;
        const char* typed;
        int expected;
        int64_t (VEMedia::*get)() const;
        const char* engine;
    } cases[] = {
        {1, palette, PaletteView::Contrast, "150", 100, &VEMedia::contrast, "rdVESetMediaContrast"},
        {1, palette, PaletteView::Contrast, "-150", -100, &VEMedia::contrast, "rdVESetMediaContrast"},
        // The field of a row without negatives refuses the minus sign.
        {1, palette, PaletteView::Vignette, "-5", 5, &VEMedia::vignetting, "rdVESetMediaVignette"},
        {1, palette, PaletteView::Tonality, "", 0, &VEMedia::tonality, "rdVESetMediaWhiteBalance"},
        {1, palette, PaletteView::Sharpen, "37", 37, &VEMedia::sharpen, "rdVESetMediaSharp"},
        {2, skin, SkinMainView::Blur, "-30", 30, &VEMedia::beautyBlurIntensity, "rdVESetMediaBeautyBlurIntensity"},
        {2, skin, SkinMainView::ThinFace, "-30", -30, &VEMedia::beautyThinFaceIntensity, "rdVESetMediaThinFaceIntensity"},
        {2, skin, SkinMainView::BigEye, "250", 100, &VEMedia::beautyBigEyeIntensity, "rdVESetMediaBigEyeIntensity"},
        {2, skin, SkinMainView::Tone, "250", 100, &VEMedia::beautyToneIntensity, "rdVESetMediaBeautyToneIntensity"},
        {2, skin, SkinMainView::Bright, "", 0, &VEMedia::beautyBrightIntensity, "rdVESetMediaBeautyBrightIntensity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine << " typed \"" << c.typed << '"');
        clickTab(c.tab);
        t::clearTrace();
        typeInto(c.page->field(c.row), panel, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.page->field(c.row)->intValue(), c.expected);
        EXPECT_EQ(c.page->slider(c.row)->intValue(), c.expected);
        EXPECT_EQ(((*item->media()).*(c.get))(), c.expected);
        EXPECT_EQ(lastArg(c.engine), std::to_string(c.expected));
        EXPECT_EQ(c.page->resetButton(c.row)->isVisible(), c.expected != 0);
        // A paused picture shows the typed value at once.
        EXPECT_EQ(count("rdVEPreviewRefresh"), 1u);
    }
    // A negative that reaches such a field all the same (set in code) stops at 0.
    for (auto [page, row, get] : {std::tuple{static_cast<KFValueRowsPage*>(palette), int(PaletteView::Vignette), &VEMedia::vignetting},
                                  std::tuple{static_cast<KFValueRowsPage*>(skin), int(SkinMainView::Blur), &VEMedia::beautyBlurIntensity}}) {
        page->field(row)->setStringValue(QStringLiteral("-30"));
        page->actionMouseUpForTextFieldBlock(page->field(row));
        EXPECT_EQ(page->field(row)->intValue(), 0);
        EXPECT_EQ(((*item->media()).*get)(), 0);
    }
}

TEST_F(EditPanel, ARowsResetLeavesTheOtherRowsAlone)
{
    auto item = engineClip();
    item->media()->setContrast(20);
    item->media()->setBrightness(-40);
    item->media()->setBeautyBlurIntensity(10);
    item->media()->setBeautyBigEyeIntensity(-15);
    open(item, KFMaterialTypeVideo);
    auto* palette = static_cast<PaletteView*>(panel->page(KFEditTabItemTypePalette));
    auto* skin = static_cast<SkinMainView*>(panel->page(KFEditTabItemTypeSkin));

    clickTab(1);
    ASSERT_TRUE(palette->resetButton(PaletteView::Brightness)->isVisible());
    EXPECT_FALSE(palette->resetButton(PaletteView::Saturation)->isVisible());
    EXPECT_EQ(palette->field(PaletteView::Brightness)->intValue(), -40);
    t::clearTrace();
    wt::click(palette->resetButton(PaletteView::Brightness));
    EXPECT_EQ(item->media()->brightness(), 0);
    EXPECT_EQ(item->media()->contrast(), 20);
    EXPECT_EQ(palette->slider(PaletteView::Brightness)->intValue(), 0);
    EXPECT_EQ(palette->field(PaletteView::Brightness)->intValue(), 0);
    EXPECT_FALSE(palette->resetButton(PaletteView::Brightness)->isVisible());
    EXPECT_TRUE(palette->resetButton(PaletteView::Contrast)->isVisible());
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVESetMediaBright", "rdVEPreviewRefresh"}));

    // A beauty row's reset refreshes the preview 100 ms later.
    clickTab(2);
    t::clearTrace();
    wt::click(skin->resetButton(SkinMainView::BigEye));
    EXPECT_EQ(item->media()->beautyBigEyeIntensity(), 0);
    EXPECT_EQ(item->media()->beautyBlurIntensity(), 10);
    EXPECT_FALSE(skin->resetButton(SkinMainView::BigEye)->isVisible());
    EXPECT_EQ(count("rdVEPreviewRefresh"), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("rdVEPreviewRefresh") >= 1; }, 10000));
    QTest::qWait(150);  // and only one
    EXPECT_EQ(count("rdVEPreviewRefresh"), 1u);

    // The whole page: five rows, five refreshes.
    t::clearTrace();
    skin->resetParameters();
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("rdVEPreviewRefresh") >= 5; }, 10000));
    QTest::qWait(150);
    EXPECT_EQ(count("rdVEPreviewRefresh"), 5u);
    EXPECT_EQ(item->media()->beautyBlurIntensity(), 0);
    for (int r = 0; r < skin->rowCount(); ++r)
        EXPECT_FALSE(skin->resetButton(r)->isVisible()) << r;
}

// 重置 on a page whose rows are all at 0 already, on the colour and the beauty
// tab: nothing changes, so the project stays unchanged.
TEST_F(EditPanel, ResetOfRowsAlreadyAtZeroLeavesTheProjectUnchanged)
{
    auto item = engineClip();
    item->media()->setContrast(20);
    open(item, KFMaterialTypeVideo);
    auto& pm = KFProjectManager::sharedManager();
    for (const int tab : {2, 1}) {
        SCOPED_TRACE(tab);
        clickTab(tab);
        pm.setIsProjectChanged(false);
        wt::click(static_cast<QWidget*>(panel->resetButton()));
        // The colour page held a contrast of 20: its reset is an edit, a second one is not.
        if (tab == 1) {
            EXPECT_EQ(item->media()->contrast(), 0);
            EXPECT_TRUE(pm.isProjectChanged());
            pm.setIsProjectChanged(false);
            wt::click(static_cast<QWidget*>(panel->resetButton()));
        }
        EXPECT_FALSE(pm.isProjectChanged());
    }
    // A row's value typed again as it stands is no edit either.
    typeInto(static_cast<PaletteView*>(panel->page(KFEditTabItemTypePalette))->field(PaletteView::Contrast), panel,
             QStringLiteral("0"));
    EXPECT_FALSE(pm.isProjectChanged());
}

TEST_F(EditPanel, BeautySliderKeepsItsResetButtonUntilRelease)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    auto* skin = static_cast<SkinMainView*>(panel->page(KFEditTabItemTypeSkin));
    clickTab(2);
    VideoSlider* s = skin->slider(SkinMainView::Tone);
    const int y = s->height() / 2;
    wt::press(s, {2, y});
    QTest::mouseMove(s->window()->windowHandle(), wt::inWindow(s, {s->width() * 3 / 4, y}));
    QApplication::processEvents();
    const int dragged = int(item->media()->beautyToneIntensity());
    EXPECT_GT(dragged, 50);
    EXPECT_EQ(skin->field(SkinMainView::Tone)->intValue(), dragged);
    EXPECT_FALSE(skin->resetButton(SkinMainView::Tone)->isVisible());
    wt::release(s, {s->width() * 3 / 4, y});
    EXPECT_TRUE(skin->resetButton(SkinMainView::Tone)->isVisible());
    // Released at the left end: back to 0 and the button hides.
    wt::press(s, {0, y});
    wt::release(s, {0, y});
    EXPECT_EQ(item->media()->beautyToneIntensity(), 0);
    EXPECT_FALSE(skin->resetButton(SkinMainView::Tone)->isVisible());
}

TEST_F(EditPanel, FaceModelLoadsWithThePageAndAgainForATabBuiltWhileOpen)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);  // the page is built here
    EXPECT_EQ(count("rdVEDlibFaceInit2"), 1u);
    const std::string expectedPath = SkinMainView::faceModelPath().isEmpty()
        ? std::string("NULL") : '"' + SkinMainView::faceModelPath().toStdString() + '"';
    EXPECT_EQ(argsOf("rdVEDlibFaceInit2").at(0).at(0), expectedPath);
    // Another clip while the panel is open: the beauty tab is built again.
    open(item, KFMaterialTypeImage);
    EXPECT_EQ(count("rdVEDlibFaceInit2"), 2u);
    // Beauty does nothing without a face model, but every row still works.
    auto* skin = static_cast<SkinMainView*>(panel->page(KFEditTabItemTypeSkin));
    clickTab(2);
    typeInto(skin->field(SkinMainView::ThinFace), panel, QStringLiteral("40"));
    EXPECT_EQ(item->media()->beautyThinFaceIntensity(), 40);
}

TEST_F(EditPanel, ContrastChangesTheRenderedFrameAndCancelRestoresIt)
{
    auto& comp = VEMediaManager::shareVirualVideo();
    comp.setVideoFrameSize(QSizeF(320, 240));
    rdVESetFrameSize(comp.hVirualVideo(), 320, 240);
    // A test card of moderate contrast, so that more contrast has room to show.
    const QString card = rwtest::makeTempDir(QStringLiteral("card")) + QStringLiteral("/card.png");
    ASSERT_TRUE(rwtest::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=size=320x240:rate=1"), QStringLiteral("-vf"),
                                   QStringLiteral("eq=contrast=0.4"), QStringLiteral("-frames:v"), QStringLiteral("1")},
                                  card));
    auto item = engineClip(KFMaterialTypeImage, 2, card);
    const int w = 160, h = 120;
    std::vector<uint8_t> before(size_t(w) * h * 4), after(before.size()), restored(before.size());
    const int rendered = t::renderFrame(comp.hVirualVideo(), 500000, w, h, before.data());
    if (rendered == RDVE_E_UNSUPPORTED)
        GTEST_SKIP() << "the engine answers that rendering is not available in this build";
    ASSERT_EQ(rendered, 1);

    open(item, KFMaterialTypeImage);
    auto* palette = static_cast<PaletteView*>(panel->page(KFEditTabItemTypePalette));
    clickTab(1);
    typeInto(palette->field(PaletteView::Contrast), panel, QStringLiteral("60"));
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 500000, w, h, after.data()), 1);
    const auto s0 = greenStats(before);
    const auto s1 = greenStats(after);
    EXPECT_GT(s1.second, s0.second + 5) << "contrast 60 spreads the values";

    wt::click(static_cast<QWidget*>(panel->cancelButton()));
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 500000, w, h, restored.data()), 1);
    EXPECT_TRUE(restored == before) << "cancel gives back the frame bit for bit";
}
