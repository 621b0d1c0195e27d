// Template captions drawn from what the project keeps of them: the preview after an
// edit on the picture, the export in the editor, and the export of the project as
// read back from its file (with no window having built its layers) show one picture.
#include "../controls/WidgetEvents.h"
#include "CompositionFrames.h"
#include "KFExportCompositionBuilder.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoSubtitleView.h"
#include "ProjectItemMapping.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VESlideRect.h"
#include "VEVirualVideo.h"
#include "rdve_testing.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace t = rdve::testing;

namespace {

// A grey bar along the foot of the picture with a bold, outlined, shadowed title on it.
const QByteArray kShadowedTitle = R"({
  "name": "Bar", "width": 0,
  "colorRect": [{"color": [120, 120, 120], "showRect": [0.0, 0.66, 0.0, 0.06]}],
  "text": [{"textContent": "字幕条", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
            "strokeColor": [0, 150, 255], "strokeWidth": 6, "bold": true, "shadow": true,
            "alignment": "center", "showRect": [0.1, 0.7, 0.1, 0.12], "multiLine": 1}]})";

// The item as the project file keeps it, read back into a new item: no layers built.
KFTrackMaterialModelPtr reopened(const KFTrackMaterialModel& item)
{
    auto back = rwtest::trackItem(item.materialType(), item.filePath(), item.mediaOriginTime(), item.mediaLeftTime(),
                                  item.mediaRightTime());
    back->setSubtitlePVEArray(
        ProjectItemMapping::recordsToLayers(ProjectItemMapping::layersToRecords(item.subtitleArray())));
    return back;
}

class CaptionRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shapeBefore = KFProjectManager::sharedManager().aspectRationType();
        KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        sharedBefore = shared.hVirualVideo() != nullptr;
        if (!shared.hVirualVideo())
            shared.setHVirualVideo(rdVEVirtualVideoCreate());
        ASSERT_TRUE(shared.hVirualVideo());
        shared.setVideoFrameSize(QSizeF(kW, kH));
        rdVESetFrameSize(shared.hVirualVideo(), kW, kH);
        window.resize(kW, kH);
        overlay = new KFVideoSubtitleView(&window);
        overlay->setGeometry(0, 0, kW, kH);
        ASSERT_TRUE(wt::showActive(window));
    }
    void TearDown() override
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        VEVirualVideo::virtualVideoDestory(shared.hVirualVideo());
        // The tests after these find the editor's state as it was: a shared preview
        // (a new, empty one) where there was one, and the project's shape.
        shared.setHVirualVideo(sharedBefore ? rdVEVirtualVideoCreate() : nullptr);
        KFProjectManager::sharedManager().setAspectRationType(shapeBefore);
    }
    // What the preview shows at `seconds`.
    rwtest::Picture previewPicture(double seconds)
    {
        return rwtest::compositionPicture(VEMediaManager::shareVirualVideo().hVirualVideo(), seconds, kW, kH);
    }

    static constexpr int kW = 640, kH = 360;
    QWidget window;
    KFVideoSubtitleView* overlay = nullptr;
    KFAspectRationType shapeBefore = KFAspectRationType16x9;
    bool sharedBefore = false;
};

} // namespace

// The title edited in the text panel and approved: the preview draws it at its own size,
// the export at 1920 × 1080. Scaled to the preview they show one shadow, and the project
// read back from its file exports the very picture the editor exported.
TEST_F(CaptionRecords, ThePreviewTheExportAndTheReopenedProjectDrawOneCaption)
{
    const struct {
        const char* name;
        std::function<void(KFSubtitleTextModel&)> edit;
    } cases[] = {
        {"the shadow as the template has it", [](KFSubtitleTextModel&) {}},
        {"a shadow colour of half opacity", [](KFSubtitleTextModel& l) { l.setShadowColor(QColor(0, 0, 0, 128)); }},
        {"a text colour of half opacity", [](KFSubtitleTextModel& l) { l.setTextColor(QColor(255, 255, 255, 128)); }},
    };
    // How much the bar (grey, 120) is darkened: the black shadow, the white text
    // and the blue outline (as light as the bar) add nothing.
    const auto shadowOn = [](const rwtest::Picture& p) {
        double sum = 0;
        for (int y = int(0.67 * kH); y < int(0.93 * kH); ++y)
            for (int x = 0; x < kW; ++x) {
                const size_t i = (size_t(y) * kW + size_t(x)) * 4;
                sum += std::max(0.0, 100.0 - (0.114 * p[i] + 0.587 * p[i + 1] + 0.299 * p[i + 2]));
            }
        return std::max(sum, 1.0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = rwtest::makeTemplatePackage(kShadowedTitle);
        ASSERT_FALSE(config.isEmpty());
        auto item = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 3);
        KFTextCaptionBuilder::shared().setUpText(config, item, 0, VEMediaManager::shareVirualVideo());
        ASSERT_EQ(item->subtitleArray().size(), 2);
        auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
        ASSERT_TRUE(title);

        // Edited as the text panel edits it, then 确定.
        item->setSelectedSubtitle(1);
        overlay->setMaterialModel(item);
        title->setTextContent(QStringLiteral("今天我们一起去海边看日出"));
        overlay->subtitleChangeTextInEdit(title);
        title->setFontSize(30);
        overlay->subtitleChangeTextInEdit(title);
        c.edit(*title);
        overlay->subtitleChangeTextInEdit(title);
        overlay->subtitleDoneClickedInEdit(title);
        const rwtest::Picture preview = previewPicture(1.5);
        ASSERT_FALSE(preview.empty());

        const KFProjectManager::MaterialDic rows{{QStringLiteral("1"), {item}}};
        const KFProjectManager::MaterialDic back{{QStringLiteral("1"), {reopened(*item)}}};
        const QSize full(1920, 1080);
        const auto exported = rwtest::exportPictures(rows, {1.5}, kW, kH, full).pictures;
        const auto atPreviewSize = rwtest::exportPictures(rows, {1.5}, kW, kH).pictures;
        const auto exportedFull = rwtest::exportPictures(rows, {1.5}, full.width(), full.height()).pictures;
        const auto reopenedFull = rwtest::exportPictures(back, {1.5}, full.width(), full.height()).pictures;
        ASSERT_FALSE(exported.front().empty() || atPreviewSize.front().empty() || exportedFull.front().empty()
                     || reopenedFull.front().empty());

        // Drawn at the preview's size, the export's caption is the preview's.
        EXPECT_GE(rwtest::lowestBlockPsnr(preview, atPreviewSize.front(), kW, kH), 45.0);
        // Drawn large and scaled down, it keeps the preview's shadow: as dark a fringe
        // on the bar, not a pale one. (Scaling alone already changes every glyph's
        // edge; how much the bar is darkened is what tells the shadow.)
        const double darker = shadowOn(exported.front()) / shadowOn(preview);
        EXPECT_GT(darker, 0.5) << "the export's shadow is paler than the preview's";
        EXPECT_LT(darker, 2.0) << "the export's shadow is darker than the preview's";
        EXPECT_GE(rwtest::lowestBlockPsnr(exportedFull.front(), reopenedFull.front(), full.width(), full.height()), 45.0)
            << "the project read back exports another caption";
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(item, VEMediaManager::shareVirualVideo());
    }
}

// An item read from its project file, with no preview having built its layers, exports
// its template's captions: those the editor exports for it after its preview built them.
TEST_F(CaptionRecords, AnItemNoWindowBuiltExportsTheCaptionsTheEditorExports)
{
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(config.isEmpty());
    auto shown = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 3);
    KFTextCaptionBuilder::shared().setUpText(config, shown, 0, VEMediaManager::shareVirualVideo());
    ASSERT_EQ(shown->subtitleArray().size(), 5);
    auto fresh = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 3);

    const int w = 960, h = 540;
    const auto editor = rwtest::exportPictures({{QStringLiteral("1"), {shown}}}, {1.5}, w, h).pictures;
    const auto fromFile = rwtest::exportPictures({{QStringLiteral("1"), {reopened(*shown)}}}, {1.5}, w, h).pictures;
    const auto unbuilt = rwtest::exportPictures({{QStringLiteral("1"), {fresh}}}, {1.5}, w, h).pictures;
    ASSERT_FALSE(editor.front().empty() || fromFile.front().empty() || unbuilt.front().empty());
    // The green colour block bottom left of the template's box.
    const auto green = [&](const rwtest::Picture& p) {
        const size_t i = (size_t(0.65 * h) * w + size_t(0.35 * w)) * 4;
        return p[i + 1] > 200 && p[i] < 60 && p[i + 2] < 60;
    };
    EXPECT_TRUE(green(editor.front()));
    EXPECT_TRUE(green(fromFile.front())) << "the item read back exports no caption";
    EXPECT_TRUE(green(unbuilt.front())) << "the item never shown exports no caption";
    EXPECT_GE(rwtest::lowestBlockPsnr(editor.front(), fromFile.front(), w, h), 45.0);
    EXPECT_GE(rwtest::lowestBlockPsnr(editor.front(), unbuilt.front(), w, h), 35.0);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(shown, VEMediaManager::shareVirualVideo());
}

// A caption typed long at the template's own size stays whole on the picture, in the
// box over the preview, in the preview's picture and in an exported frame, on a wide
// and a tall picture: it wraps within the width and keeps within the height (moved
// inside, or smaller when it is taller than the picture).
TEST_F(CaptionRecords, ALongCaptionStaysInsideThePictureInThePreviewAndTheExport)
{
    // A white title near the foot of the picture and a large one in the middle.
    const auto titleTemplate = [](int fontSize, const char* showRect) {
        return QStringLiteral(R"({"name": "Title", "width": 0, "text": [
            {"textContent": "标题", "fontName": "Noto Sans CJK SC", "fontSize": %1, "fontColor": [255, 255, 255],
             "alignment": "center", "showRect": [%2], "multiLine": 1}]})")
            .arg(fontSize)
            .arg(QLatin1String(showRect))
            .toUtf8();
    };
    const struct {
        const char* name;
        int fontSize;
        const char* showRect;
    } templates[] = {{"font 44 at the foot", 44, "0.1, 0.74, 0.1, 0.14"}, {"font 96 in the middle", 96, "0.1, 0.4, 0.1, 0.4"}};
    const QString sentence = QStringLiteral("今天我们一起去海边看日出然后在沙滩上散步直到傍晚才回家");
    const QString texts[] = {QStringLiteral("字幕"), sentence, sentence.repeated(4)};
    const struct {
        const char* name;
        KFAspectRationType shape;
        QSize size;
    } shapes[] = {{"16:9", KFAspectRationType16x9, QSize(kW, kH)}, {"9:16", KFAspectRationType9x16, QSize(kH, kW)}};
    // The white text's bounds in a picture: never on its edge, where a cut text would end.
    const auto whiteBounds = [](const rwtest::Picture& p, QSize size) {
        QRect out;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const size_t i = (size_t(y) * size_t(size.width()) + size_t(x)) * 4;
                if (p[i] > 200 && p[i + 1] > 200 && p[i + 2] > 200)
                    out |= QRect(x, y, 1, 1);
            }
        return out;
    };
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    for (const auto& shape : shapes) {
        KFProjectManager::sharedManager().setAspectRationType(shape.shape);
        shared.setVideoFrameSize(QSizeF(shape.size));
        rdVESetFrameSize(shared.hVirualVideo(), shape.size.width(), shape.size.height());
        window.resize(shape.size);
        overlay->setGeometry(QRect(QPoint(), shape.size));
        const QRect inside = QRect(QPoint(), shape.size).adjusted(1, 1, -1, -1);
        for (const auto& tpl : templates)
            for (const QString& text : texts) {
                SCOPED_TRACE(QStringLiteral("%1, %2, %3 characters")
                                 .arg(QLatin1String(shape.name), QLatin1String(tpl.name))
                                 .arg(text.size())
                                 .toStdString());
                const QString config = rwtest::makeTemplatePackage(titleTemplate(tpl.fontSize, tpl.showRect));
                ASSERT_FALSE(config.isEmpty());
                auto item = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 3);
                KFTextCaptionBuilder::shared().setUpText(config, item, 0, shared);
                ASSERT_EQ(item->subtitleArray().size(), 1);
                auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[0]);
                ASSERT_TRUE(title);
                item->setSelectedSubtitle(0);
                overlay->setMaterialModel(item);
                title->setTextContent(text);
                overlay->subtitleChangeTextInEdit(title);
                auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
                ASSERT_TRUE(box);
                const QRectF clip = box->clipRect();
                EXPECT_TRUE(QRectF(QPointF(), QSizeF(shape.size)).adjusted(-0.01, -0.01, 0.01, 0.01).contains(clip))
                    << "the box on the picture: " << clip.x() << ", " << clip.y() << ", " << clip.width() << " x "
                    << clip.height();
                overlay->subtitleDoneClickedInEdit(title);

                const rwtest::Picture preview =
                    rwtest::compositionPicture(shared.hVirualVideo(), 1.5, shape.size.width(), shape.size.height());
                const KFProjectManager::MaterialDic rows{{QStringLiteral("1"), {item}}};
                const auto exported =
                    rwtest::exportPictures(rows, {1.5}, shape.size.width(), shape.size.height()).pictures;
                ASSERT_FALSE(preview.empty() || exported.front().empty());
                for (const auto& [where, picture] :
                     {std::pair{"preview", &preview}, std::pair{"export", &exported.front()}}) {
                    const QRect drawn = whiteBounds(*picture, shape.size);
                    EXPECT_FALSE(drawn.isEmpty()) << where;
                    EXPECT_TRUE(inside.contains(drawn))
                        << where << ": " << drawn.x() << ", " << drawn.y() << ", " << drawn.width() << " x "
                        << drawn.height();
                }
                EXPECT_GE(rwtest::lowestBlockPsnr(preview, exported.front(), shape.size.width(), shape.size.height()),
                          40.0);
                KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(item, shared);
            }
    }
}

// A project saved with a long caption whose place runs past the foot of the picture
// keeps that place in its records, and its export draws the caption whole inside.
TEST_F(CaptionRecords, ACaptionSavedRunningOutOfThePictureExportsInsideIt)
{
    const QString config = rwtest::makeTemplatePackage(R"({"name": "Title", "width": 0, "text": [
        {"textContent": "标题", "fontName": "Noto Sans CJK SC", "fontSize": 44, "fontColor": [255, 255, 255],
         "alignment": "center", "showRect": [0.1, 0.74, 0.1, 0.14], "multiLine": 1}]})");
    ASSERT_FALSE(config.isEmpty());
    auto item = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 3);
    KFTextCaptionBuilder::shared().setUpText(config, item, 0, VEMediaManager::shareVirualVideo());
    ASSERT_EQ(item->subtitleArray().size(), 1);
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[0]);
    ASSERT_TRUE(title);
    // Wrapped lines, the box as wide as a wrapping caption, its foot past the picture's.
    title->textContent = QStringLiteral("今天我们一起去海边看日出然后在沙滩上散步直到傍晚才回家").repeated(2);
    const SLIDE_RECT saved{0.05f, 0.6f, 0.95f, 1.3f};
    title->rtShow = saved;
    const auto back = reopened(*item);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(item, VEMediaManager::shareVirualVideo());

    const auto layers = KFTextCaptionBuilder::recordLayers(*back, QSizeF(kW, kH));
    ASSERT_TRUE(layers && layers->size() == 1);
    EXPECT_TRUE(ve::rectEqual(layers->front()->rtShow, saved)) << "the records keep the place as saved";
    const auto exported =
        rwtest::exportPictures({{QStringLiteral("1"), {back}}}, {1.5}, kW, kH).pictures;
    ASSERT_FALSE(exported.front().empty());
    int top = kH, bottom = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const size_t i = (size_t(y) * kW + size_t(x)) * 4;
            if (exported.front()[i] > 200 && exported.front()[i + 1] > 200 && exported.front()[i + 2] > 200) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, kH - 1);
    // Moved up just enough, at its own size: it lies within the lowest 0.7 of the picture.
    EXPECT_GE(top, int(0.3 * kH) - 2);
}
