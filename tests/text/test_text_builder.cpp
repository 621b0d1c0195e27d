// Text and text-template items as engine captions: the calls made for each
// layer (read from the engine's call trace), restoring saved
// layers, re-timing, and the picture the composition renders.
#include "../engine/EngineTrace.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFSubtitleToPicture.h"
#include "KFTextCaptionBuilder.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TrackItems.h"
#include "VECompositionBuilder.h"
#include "rdve_testing.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace t = rdve::testing;
using enginetest::argsOf;
using enginetest::calls;

namespace {

SLIDE_RECT parseRect(std::string text)
{
    SLIDE_RECT r{};
    text = text.substr(1, text.size() - 2);
    float* f[] = {&r.left, &r.top, &r.right, &r.bottom};
    size_t pos = 0;
    for (auto* v : f) {
        const size_t comma = text.find(',', pos);
        *v = std::stof(text.substr(pos, comma - pos));
        pos = comma == std::string::npos ? text.size() : comma + 1;
    }
    return r;
}

::testing::AssertionResult rectNear(const SLIDE_RECT& got, const SLIDE_RECT& want, float eps = 1e-5f)
{
    if (std::abs(got.left - want.left) < eps && std::abs(got.top - want.top) < eps
        && std::abs(got.right - want.right) < eps && std::abs(got.bottom - want.bottom) < eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got {" << got.left << ", " << got.top << ", " << got.right << ", "
                                         << got.bottom << "} want {" << want.left << ", " << want.top << ", "
                                         << want.right << ", " << want.bottom << "}";
}

std::string unquote(const std::string& s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : s; }

class TextBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        comp.setVideoFrameSize(QSizeF(1280, 720));
        ASSERT_NE(comp.hVirualVideo(), nullptr);
        rdVESetFrameSize(comp.hVirualVideo(), 1280, 720);
        config = rwtest::makeTemplatePackage();
        ASSERT_FALSE(config.isEmpty());
        folder = QFileInfo(config).absolutePath();
        t::setTraceEnabled(true);
        t::clearTrace();
    }
    void TearDown() override
    {
        t::setTraceEnabled(false);
        t::clearTrace();
        VEVirualVideo::virtualVideoDestory(comp.hVirualVideo());
    }

    KFTrackMaterialModelPtr templateItem(const QString& path, double at = 1.0, double left = 0, double right = 3)
    {
        return rwtest::trackItem(KFMaterialTypeTextTemplate, path, at, left, right);
    }

    VEVirualVideo comp;
    QString config;
    QString folder;
    KFTextCaptionBuilder builder;
};

} // namespace

TEST_F(TextBuilder, LayersBecomeCaptionsInKindOrderPlacedInTheTemplateBox)
{
    const struct {
        double width;
        SLIDE_RECT background, video, image, colour;
    } cases[] = {
        {0.6, {0.2f, 0.2f, 0.8f, 0.8f}, {0.2f, 0.2f, 0.5f, 0.5f}, {0.5f, 0.2f, 0.8f, 0.5f}, {0.2f, 0.5f, 0.5f, 0.8f}},
        // Width 0: a full-picture background, layers where they are drawn.
        {0.0, {0.f, 0.f, 1.f, 1.f}, {0.f, 0.f, 0.5f, 0.5f}, {0.5f, 0.f, 1.f, 0.5f}, {0.f, 0.5f, 0.5f, 1.f}},
    };
    for (const auto& c : cases) {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rwtest::templateDescription(c.width, c.width));
        f.close();
        t::clearTrace();
        auto item = templateItem(config, 1.0, 0, 3);
        builder.setUpText(config, item, 1e6f, comp);

        const auto created = argsOf("rdVECreateCaption");
        ASSERT_EQ(created.size(), 5u) << c.width;
        const std::vector<std::string> pictures = {folder.toStdString() + "/Sample0.png",
                                                   folder.toStdString() + "/clip.mp4",
                                                   folder.toStdString() + "/blue.png"};
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(unquote(created[i][1]), pictures[i]) << i;
        for (size_t i : {3u, 4u}) // colour and text are drawn into the caption folder
            EXPECT_TRUE(unquote(created[i][1]).find("/SubtitlesImage/") != std::string::npos) << created[i][1];
        EXPECT_TRUE(rectNear(parseRect(created[0][4]), c.background));
        EXPECT_TRUE(rectNear(parseRect(created[1][4]), c.video));
        EXPECT_TRUE(rectNear(parseRect(created[2][4]), c.image));
        EXPECT_TRUE(rectNear(parseRect(created[3][4]), c.colour));
        for (const auto& a : created) { // the item's whole span: 1 s for 3 s
            EXPECT_EQ(a[2], "1000000");
            EXPECT_EQ(a[3], "4000000");
        }

        // Each caption: create, add on top, animation, its time (1 s floor), shown, angle.
        std::vector<std::string> want;
        for (int i = 0; i < 5; ++i) {
            for (const char* fn : {"rdVECreateCaption", "rdVEAddCaption", "rdVESetCaptionAnimation",
                                   "rdVESetCaptionAnimationTime", "rdVESetCaptionStatus", "rdVESetCaptionAngle"})
                want.push_back(fn);
        }
        want.insert(want.end(), {"rdVEPreviewConintue", "rdVEPreviewSeek", "rdVEPreviewPause"});
        auto got = calls();
        std::erase_if(got, [](const std::string& fn) { return fn == "rdVEDeleteCaption"; });
        EXPECT_EQ(got, want);
        for (const auto& a : argsOf("rdVESetCaptionAnimationTime"))
            EXPECT_EQ(a[2], "1000000");
        EXPECT_EQ(argsOf("rdVEPreviewSeek").back()[1], "1000000");
        ASSERT_EQ(item->subtitleArray().size(), 5);
        for (const auto& layer : item->subtitleArray()) {
            EXPECT_NE(layer->hCaption, nullptr);
            EXPECT_EQ(layer->nTimelineStart, 1000000);
            EXPECT_EQ(layer->nTimelineEnd, 4000000);
        }
        builder.removeTextMaterialOfVirualVideo(item, comp);
        EXPECT_TRUE(item->subtitleArray().isEmpty());
    }
    EXPECT_EQ(t::liveHandles("caption"), 0u) << "every caption was deleted again";
}

TEST_F(TextBuilder, TextBoxesNarrowForOneLineAndGrowOrShrinkForSeveral)
{
    // The text drawn in a wide strip, (0.5, 0.5)–(0.8, 0.62) of the picture.
    const SLIDE_RECT drawn{0.5f, 0.5f, 0.8f, 0.62f};
    const double project = 1280.0 / 720.0;
    for (int multiLine : {0, 1, 2}) {
        QByteArray d = rwtest::templateDescription();
        d.replace("\"multiLine\": 1", QByteArray("\"multiLine\": ") + QByteArray::number(multiLine));
        d.replace("\"showRect\": [0.5, 0.5, 0.0, 0.0]", "\"showRect\": [0.5, 0.5, 0.0, 0.3]");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d);
        f.close();
        auto item = templateItem(config);
        builder.setUpText(config, item, 0, comp);
        auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray().back());
        ASSERT_TRUE(text);
        // Fitted to the text as drawn in the strip on a picture 720 high, whatever
        // size the composition has.
        KFSubtitleTextModel measured = *text;
        measured.rtShow = drawn;
        ASSERT_FALSE(KFSubtitleToPicture::renderSubtitleText(measured, QSizeF(1280, 720)).isNull());
        const double a = measured.aspectRatio / project;
        ASSERT_GT(a, 0.5);
        ASSERT_LT(a, 2.5) << "the strip is wider than the text";
        const SLIDE_RECT got = text->rtShow;
        EXPECT_FLOAT_EQ(got.left, drawn.left);
        EXPECT_FLOAT_EQ(got.top, drawn.top);
        if (multiLine <= 1) { // narrowed from the right to the picture's shape
            EXPECT_NEAR(got.right, drawn.left + a * (drawn.bottom - drawn.top), 1e-5) << multiLine;
            EXPECT_FLOAT_EQ(got.bottom, drawn.bottom);
        } else { // the bottom follows the width instead
            EXPECT_FLOAT_EQ(got.right, drawn.right);
            EXPECT_NEAR(got.bottom, drawn.top + 0.3 / a, 1e-5);
        }
        // The caption is made with the fitted rectangle, on the whole pixels of the
        // picture its text was drawn for.
        const SLIDE_RECT made = parseRect(argsOf("rdVECreateCaption").back()[4]);
        EXPECT_TRUE(rectNear(made, KFTextCaptionBuilder::captionPlace(*text)));
        EXPECT_NEAR(made.right, got.right, 1.0 / 1280);
        EXPECT_NEAR(made.bottom, got.bottom, 1.0 / 720);
        builder.removeTextMaterialOfVirualVideo(item, comp);
    }
}

TEST_F(TextBuilder, SavedLayersAreRestoredWhateverTheTemplateHoldsNow)
{
    auto savedText = std::make_shared<KFSubtitleTextModel>();
    savedText->textContent = QStringLiteral("A much longer saved title");
    savedText->rtShow = SLIDE_RECT{0.1f, 0.7f, 0.6f, 0.9f};
    savedText->bold = true;
    savedText->angle = 15.7;
    auto savedColour = std::make_shared<KFSubtitleColorModel>();
    savedColour->rgbColor = QColor(255, 0, 255);
    savedColour->rtShow = SLIDE_RECT{0.5f, 0.25f, 0.75f, 0.5f};
    auto plain = [] {
        auto l = std::make_shared<KFSubtitleBaseModel>();
        l->rtShow = SLIDE_RECT{0.01f, 0.02f, 0.03f, 0.04f};
        return l;
    };

    // Nothing saved: the template's own places and text.
    auto fresh = templateItem(config);
    builder.setUpText(config, fresh, 0, comp);
    ASSERT_EQ(fresh->subtitleArray().size(), 5);
    EXPECT_TRUE(rectNear(fresh->subtitleArray()[0]->rtShow, SLIDE_RECT{0.2f, 0.2f, 0.8f, 0.8f}));
    auto otherText = std::dynamic_pointer_cast<KFSubtitleTextModel>(fresh->subtitleArray()[4]);
    EXPECT_EQ(otherText->textContent, QStringLiteral("Title"));

    // Another count (the template changed since): each saved layer goes back on
    // the template's layer of its kind, the others keep the template's, and a
    // saved layer the template has no place for is kept as saved.
    auto extra = std::make_shared<KFSubtitleTextModel>(*savedText);
    extra->textContent = QStringLiteral("A layer the template lost");
    extra->rtShow = SLIDE_RECT{0.1f, 0.1f, 0.5f, 0.2f};
    auto other = templateItem(config);
    other->setSubtitlePVEArray({savedColour, savedText, extra});
    builder.setUpText(config, other, 0, comp);
    ASSERT_EQ(other->subtitleArray().size(), 6);
    EXPECT_TRUE(rectNear(other->subtitleArray()[0]->rtShow, SLIDE_RECT{0.2f, 0.2f, 0.8f, 0.8f}));
    EXPECT_TRUE(rectNear(other->subtitleArray()[3]->rtShow, savedColour->rtShow));
    auto kept = std::dynamic_pointer_cast<KFSubtitleTextModel>(other->subtitleArray()[4]);
    EXPECT_EQ(kept->textContent, savedText->textContent);
    EXPECT_TRUE(kept->bold);
    auto kept2 = std::dynamic_pointer_cast<KFSubtitleTextModel>(other->subtitleArray()[5]);
    ASSERT_TRUE(kept2);
    EXPECT_EQ(kept2->textContent, extra->textContent);
    EXPECT_TRUE(rectNear(kept2->rtShow, extra->rtShow));
    EXPECT_FALSE(kept2->filePath.isEmpty()) << "a kept layer is drawn";

    // The same count: places, style and text come back, drawn again.
    auto item = templateItem(config);
    item->setSubtitlePVEArray({plain(), plain(), plain(), savedColour, savedText});
    t::clearTrace();
    builder.setUpText(config, item, 0, comp);
    const auto& layers = item->subtitleArray();
    ASSERT_EQ(layers.size(), 5);
    EXPECT_TRUE(rectNear(layers[0]->rtShow, SLIDE_RECT{0.01f, 0.02f, 0.03f, 0.04f}));
    EXPECT_TRUE(rectNear(layers[3]->rtShow, savedColour->rtShow));
    const QImage block(layers[3]->filePath);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(block.pixelColor(0, 0), QColor(255, 0, 255));
    EXPECT_EQ(block.size(), QSize(320, 180)) << "drawn at the saved size";

    auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layers[4]);
    EXPECT_EQ(text->textContent, savedText->textContent);
    EXPECT_TRUE(text->bold);
    EXPECT_EQ(text->angle, 15.7);
    EXPECT_FLOAT_EQ(text->rtShow.left, 0.1f);
    EXPECT_FLOAT_EQ(text->rtShow.top, 0.7f);
    EXPECT_GT(text->aspectRatio, otherText->aspectRatio) << "the longer text was drawn";
    EXPECT_EQ(QImage(text->filePath).width() > QImage(otherText->filePath).width(), true);
    EXPECT_EQ(argsOf("rdVESetCaptionAngle").back()[2], "15");

    // A text the user emptied stays empty: the template's own text does not come back.
    auto emptied = std::make_shared<KFSubtitleTextModel>(*savedText);
    emptied->textContent.clear();
    auto again = templateItem(config);
    again->setSubtitlePVEArray({plain(), plain(), plain(), savedColour, emptied});
    builder.setUpText(config, again, 0, comp);
    ASSERT_EQ(again->subtitleArray().size(), 5);
    EXPECT_EQ(std::dynamic_pointer_cast<KFSubtitleTextModel>(again->subtitleArray()[4])->textContent, QString());
}

TEST_F(TextBuilder, AnimationTimesOfTemplateLayers)
{
    // Template layers: 0 and below take one second; others their own time.
    const struct {
        double motionTime;
        const char* sent;
    } layerCases[] = {{0, "1000000"}, {-1, "1000000"}, {0.5, "500000"}, {2.25, "2250000"}};
    auto item = templateItem(config, 10, 0, 3);
    for (const auto& c : layerCases) {
        KFSubtitleBaseModel layer;
        layer.filePath = folder + QStringLiteral("/blue.png");
        layer.rtShow = SLIDE_RECT{0, 0, 0.5f, 0.5f};
        layer.motionTime = c.motionTime;
        layer.angle = -30.9;
        t::clearTrace();
        builder.addSubtitle(layer, *item, comp);
        ASSERT_NE(layer.hCaption, nullptr);
        EXPECT_EQ(argsOf("rdVESetCaptionAnimationTime").at(0)[2], c.sent) << c.motionTime;
        EXPECT_EQ(argsOf("rdVESetCaptionAngle").at(0)[2], "-30");
        EXPECT_EQ(layer.nTimelineStart, 10000000);
        EXPECT_EQ(layer.nTimelineEnd, 13000000);
        // Adding again replaces the layer's caption.
        VE_CAPTION first = layer.hCaption;
        builder.addSubtitle(layer, *item, comp);
        EXPECT_EQ(argsOf("rdVEDeleteCaption").size(), 1u);
        EXPECT_EQ(argsOf("rdVEDeleteCaption")[0][1], t::handleText(first));
        rdVEDeleteCaption(comp.hVirualVideo(), layer.hCaption);
    }
}

TEST_F(TextBuilder, LayersTheEngineRefusesKeepNoHandleAndUnreadableTemplatesStillSeek)
{
    auto item = templateItem(config, 2, 0, 3);
    builder.setUpText(config, item, 0, comp);
    ASSERT_EQ(item->subtitleArray().size(), 5);
    auto image = item->subtitleArray()[2];
    VE_CAPTION before = image->hCaption;
    ASSERT_NE(before, nullptr);

    // The image layer's file disappears: on the next add its old caption is
    // deleted, no new one comes and nothing else is called for it.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/blue.png")));
    t::clearTrace();
    builder.addSubtitle(*image, *item, comp);
    EXPECT_EQ(image->hCaption, nullptr);
    EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEDeleteCaption", "rdVECreateCaption"}));

    // A rebuild deletes the former captions and skips the refused one.
    t::clearTrace();
    builder.setUpText(config, item, 0, comp);
    EXPECT_EQ(argsOf("rdVEDeleteCaption").size(), 4u);
    EXPECT_EQ(argsOf("rdVECreateCaption").size(), 5u);
    EXPECT_EQ(argsOf("rdVEAddCaption").size(), 4u);
    EXPECT_EQ(item->subtitleArray()[2]->hCaption, nullptr);

    // Unreadable or malformed descriptions: no layers, yet continue, seek and pause.
    for (const QByteArray& text : {QByteArray("{not json"), QByteArray("[1, 2]"), QByteArray()}) {
        const QString broken = rwtest::makeTempDir(QStringLiteral("broken")) + QStringLiteral("/config.json");
        if (!text.isNull()) {
            QFile f(broken);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        auto bad = templateItem(broken, 4, 0, 1);
        t::clearTrace();
        builder.setUpText(broken, bad, 0, comp);
        EXPECT_TRUE(bad->subtitleArray().isEmpty());
        EXPECT_EQ(calls(), (std::vector<std::string>{"rdVEPreviewConintue", "rdVEPreviewSeek", "rdVEPreviewPause"}));
        EXPECT_EQ(argsOf("rdVEPreviewSeek")[0][1], "4000000");
    }
    builder.removeTextMaterialOfVirualVideo(item, comp);
}

TEST_F(TextBuilder, TheCompositionBuilderHandsTextOverAndReTimesItsCaptions)
{
    VETextBuilder::setShared(&builder);
    auto item = templateItem(config, 1, 0, 3);
    VECompositionBuilder b(comp);
    b.addMaterialToVirualVideo(item);
    ASSERT_EQ(item->subtitleArray().size(), 5);

    // Moved to 6 s and trimmed to 2 s.
    item->setMediaOriginTime(6);
    item->setMediaRightTime(2);
    t::clearTrace();
    b.updateSceneTimeline(item, 6);
    const auto retimed = argsOf("rdVESetCaptionTimeLine");
    ASSERT_EQ(retimed.size(), 5u);
    for (size_t i = 0; i < retimed.size(); ++i) {
        EXPECT_EQ(retimed[i][1], t::handleText(item->subtitleArray()[int(i)]->hCaption));
        EXPECT_EQ(retimed[i][2], "6000000");
        EXPECT_EQ(retimed[i][3], "8000000");
    }
    VETextBuilder::setShared(nullptr);
    builder.removeTextMaterialOfVirualVideo(item, comp);
}

TEST_F(TextBuilder, TheRenderedFrameShowsEveryLayerInItsRectangle)
{
    auto item = templateItem(config, 1, 0, 3);
    builder.setUpText(config, item, 0, comp);
    std::vector<uint8_t> bgra(1280 * 720 * 4);
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 1500000, 1280, 720, bgra.data()), 1);
    auto at = [&](double fx, double fy) {
        const size_t i = (size_t(fy * 720) * 1280 + size_t(fx * 1280)) * 4;
        return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
    };
    auto near = [](const QColor& got, int r, int g, int b) {
        return std::abs(got.red() - r) <= 3 && std::abs(got.green() - g) <= 3 && std::abs(got.blue() - b) <= 3;
    };
    EXPECT_TRUE(near(at(0.65, 0.35), 0, 0, 255));     // image
    EXPECT_TRUE(near(at(0.35, 0.65), 0, 255, 0));     // colour block
    const QColor outside = at(0.1, 0.1);              // outside the template box: nothing
    EXPECT_LT(outside.red() + outside.green() + outside.blue(), 30);
    // The text's box was fitted to its shape; the background shows below it.
    const SLIDE_RECT r = item->subtitleArray()[4]->rtShow;
    ASSERT_LT(r.bottom, 0.78f);
    const QColor belowText = at(0.65, (r.bottom + 0.8) / 2);
    EXPECT_NEAR(belowText.red(), 0x20, 4);
    int white = 0;
    for (double y = r.top; y < r.bottom; y += 0.005)
        for (double x = r.left; x < r.right; x += 0.005)
            white += at(x, y).lightness() > 230;
    EXPECT_GT(white, 20);
    // Outside the item's span nothing is drawn.
    ASSERT_EQ(t::renderFrame(comp.hVirualVideo(), 4500000, 1280, 720, bgra.data()), 1);
    EXPECT_LT(at(0.65, 0.35).blue(), 30);
    builder.removeTextMaterialOfVirualVideo(item, comp);
}

// A template keeps its proportions on any picture shape: every layer's
// rectangle has the same width-to-height in points as on 16:9, and the
// layers keep their places inside the box.
TEST_F(TextBuilder, ATemplateKeepsItsProportionsOnAPortraitPicture)
{
    auto item = templateItem(config);
    auto pointsAspect = [](const SLIDE_RECT& r, double W, double H) {
        return (double(r.right) - r.left) * W / ((double(r.bottom) - r.top) * H);
    };
    const auto wide = KFTextCaptionBuilder::buildLayers(config, item->subtitlePVEArray(), QSizeF(1280, 720), 16.0 / 9.0);
    const auto tall = KFTextCaptionBuilder::buildLayers(config, item->subtitlePVEArray(), QSizeF(720, 1280), 9.0 / 16.0);
    ASSERT_EQ(wide.size(), 5);
    ASSERT_EQ(tall.size(), 5);
    for (qsizetype i = 0; i < wide.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(pointsAspect(tall[i]->rtShow, 720, 1280), pointsAspect(wide[i]->rtShow, 1280, 720), 0.02);
        // Centred where the template puts its box.
        EXPECT_NEAR((tall[i]->rtShow.left + tall[i]->rtShow.right) / 2, (wide[i]->rtShow.left + wide[i]->rtShow.right) / 2,
                    1e-4);
    }
    // The box still spans the template's width.
    EXPECT_NEAR(tall[0]->rtShow.right - tall[0]->rtShow.left, 0.6, 1e-4);
}

// An item's layers stack as the export adds them, the later above: a layer's
// caption made again (an edit of that layer) goes back under the later ones,
// and so do all of the item's captions made again.
TEST_F(TextBuilder, ALayerMadeAgainStaysUnderTheItemsLaterLayers)
{
    const QString two = rwtest::makeTemplatePackage(R"({"name": "Two", "width": 0,
      "colorRect": [{"color": [220, 20, 20], "showRect": [0.0, 0.72, 0.0, 0.08]},
                    {"color": [20, 220, 20], "showRect": [0.0, 0.72, 0.0, 0.08]}]})");
    ASSERT_FALSE(two.isEmpty());
    auto item = templateItem(two, 0, 0, 3);
    builder.setUpText(two, item, 0, comp);
    ASSERT_EQ(item->subtitleArray().size(), 2);
    auto shown = [&] {
        std::vector<uint8_t> bgra(1280 * 720 * 4);
        EXPECT_EQ(t::renderFrame(comp.hVirualVideo(), 1500000, 1280, 720, bgra.data()), 1);
        const size_t i = (size_t(0.76 * 720) * 1280 + 640) * 4;
        return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
    };
    auto green = [](const QColor& c) { return c.green() > 150 && c.red() < 100; };
    ASSERT_TRUE(green(shown())) << shown().name().toStdString();

    builder.addSubtitle(*item->subtitleArray()[0], *item, comp);
    EXPECT_TRUE(green(shown())) << "the first layer made again: " << shown().name().toStdString();
    builder.restackText(item, comp);
    EXPECT_TRUE(green(shown())) << "all made again: " << shown().name().toStdString();
    builder.removeTextMaterialOfVirualVideo(item, comp);
}
