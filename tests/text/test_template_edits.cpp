// A text template edited as the user does it: the text panel bound to a layer,
// its changes passed to the layer overlay on the preview as the preview area
// passes them, and done. What the panel set is what the rendered caption shows;
// a layer nobody touched keeps its size through any number of saves.
#include "../controls/FieldTyping.h"
#include "KFMaterialType.h"
#include "KFSubtitleModels.h"
#include "KFSubtitleToPicture.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoSubtitleView.h"
#include "NotificationCenter.h"
#include "OrbitalTextView.h"
#include "ProjectItemMapping.h"
#include "TemplatePackage.h"
#include "TextStyleView.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VerbalContentView.h"
#include "rdve_testing.h"

#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace t = rdve::testing;

namespace {

// A template of one white title in the middle of the picture, nothing else.
const QByteArray kTitleOnly = R"({
  "name": "Title", "width": 0, "text": [
    {"textContent": "Title", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
     "showRect": [0.35, 0.4, 0.35, 0.42], "multiLine": 1}]})";

// The bounds of the text's white pixels in a rendered frame, in pixels.
QRect whiteBounds(const std::vector<uint8_t>& bgra, int w, int h)
{
    QRect out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
            if (QColor(bgra[i + 2], bgra[i + 1], bgra[i]).lightness() > 230)
                out |= QRect(x, y, 1, 1);
        }
    return out;
}

struct TemplateEdits : ::testing::Test {
    void SetUp() override
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        if (!shared.hVirualVideo())
            shared.setHVirualVideo(rdVEVirtualVideoCreate());
        shared.setVideoFrameSize(QSizeF(kW, kH));
        comp = shared.hVirualVideo();
        ASSERT_TRUE(comp);
        rdVESetFrameSize(comp, kW, kH);
        window.resize(kW + 600, 700);
        overlay = new KFVideoSubtitleView(&window);
        overlay->setGeometry(0, 0, kW, kH);
        panel = new OrbitalTextView(QRect(kW, 0, 560, 600), &window);
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(kW + 580, 680, 20, 20);
        ASSERT_TRUE(wt::showActive(window));
        // The preview area hands the panel's changes to the overlay.
        NotificationCenter::defaultCenter().addObserver(
            &observer, QStringLiteral("SubtitleChangeTextInEditNotification"), [this](const Notification& n) {
                const auto layer = kfnote::value<KFSubtitleBaseModelPtr>(n.userInfo, QStringLiteral("textModel"));
                if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer))
                    overlay->subtitleChangeTextInEdit(text);
            });
    }
    void TearDown() override
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        VEVirualVideo::virtualVideoDestory(shared.hVirualVideo());
        shared.setHVirualVideo(nullptr);
    }
    // The template on the preview composition at 1 s.
    static KFTrackMaterialModelPtr build(const QString& config, const KFTrackMaterialModel::SubtitleList& saved = {})
    {
        auto m = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 1.0, 0, 3);
        m->setSubtitlePVEArray(saved);
        KFTextCaptionBuilder::shared().setUpText(config, m, 0, VEMediaManager::shareVirualVideo());
        return m;
    }
    // Opened in the overlay and the panel on layer `selected`.
    bool open(const KFTrackMaterialModelPtr& m, int selected)
    {
        if (selected >= m->subtitleArray().size())
            return false;
        m->setSelectedSubtitle(selected);
        overlay->setMaterialModel(m);
        panel->setSubtitleModel(m->subtitleArray()[selected]);
        return true;
    }
    void done(const KFTrackMaterialModelPtr& m)
    {
        overlay->subtitleDoneClickedInEdit(m->subtitleArray()[m->selectedSubtitle()]);
    }
    QRect renderedText()
    {
        std::vector<uint8_t> bgra(size_t(kW) * kH * 4);
        EXPECT_EQ(t::renderFrame(comp, 1500000, kW, kH, bgra.data()), 1);
        return whiteBounds(bgra, kW, kH);
    }

    static constexpr int kW = 640, kH = 360;
    QWidget window;
    QObject observer;
    KFVideoSubtitleView* overlay = nullptr;
    OrbitalTextView* panel = nullptr;
    QWidget* elsewhere = nullptr;
    VE_COMPOSITION comp = nullptr;
};

} // namespace

TEST_F(TemplateEdits, WhatThePanelSetsIsWhatTheCaptionShowsAfterDone)
{
    // The title's rendered text before and after a change made in the panel
    // alone (no drag on the preview).
    struct Case {
        const char* name;
        std::function<void(TemplateEdits&)> edit;
        // The rendered text's width and height over what they were: the same
        // letters at twice the size, or the same size on two lines (from the
        // top of the first line to the foot of the second).
        double widthRatio, minHeightRatio, maxHeightRatio;
    };
    const Case cases[] = {
        {"the size typed twice as large",
         [](TemplateEdits& f) {
             const int size = f.panel->styleView()->sizeTextField()->stringValue().toInt();
             ASSERT_GT(size, 0);
             typeInto(f.panel->styleView()->sizeTextField(), f.elsewhere, QString::number(2 * size));
         },
         2.0, 1.7, 2.3},
        {"a second line typed in the content box",
         [](TemplateEdits& f) {
             QPlainTextEdit* box = f.panel->contentView()->contentTextView();
             box->setFocus();
             box->moveCursor(QTextCursor::End);
             QTest::keyClick(box, Qt::Key_Return);
             QTest::keyClicks(box, QStringLiteral("Title"));
         },
         1.0, 2.0, 3.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString config = rwtest::makeTemplatePackage(kTitleOnly);
        ASSERT_FALSE(config.isEmpty());
        auto m = build(config);
        const QRect before = renderedText();
        ASSERT_GT(before.height(), 5);
        ASSERT_TRUE(open(m, 0));
        c.edit(*this);
        done(m);
        const QRect after = renderedText();
        EXPECT_NEAR(double(after.width()) / before.width(), c.widthRatio, 0.15 * c.widthRatio);
        const double heightRatio = double(after.height()) / before.height();
        EXPECT_GE(heightRatio, c.minHeightRatio);
        EXPECT_LE(heightRatio, c.maxHeightRatio);
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
    }
}

TEST_F(TemplateEdits, TheRotationFieldTurnsTheRenderedCaption)
{
    const QString config = rwtest::makeTemplatePackage(kTitleOnly);
    ASSERT_FALSE(config.isEmpty());
    auto m = build(config);
    const QRect before = renderedText();
    ASSERT_GT(before.width(), before.height() * 2) << "a wide title";
    ASSERT_TRUE(open(m, 0));
    typeInto(panel->styleView()->rotateTextField(), elsewhere, QStringLiteral("90"));
    EXPECT_EQ(m->subtitleArray()[0]->angle, 90);
    done(m);
    // Turned upright on its end about its centre: as tall as it was wide.
    const QRect after = renderedText();
    EXPECT_GT(after.height(), after.width() * 2);
    EXPECT_NEAR(after.height(), before.width(), 0.2 * before.width());
    EXPECT_NEAR(after.center().x(), before.center().x(), 6);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}

TEST_F(TemplateEdits, AnUntouchedLayerKeepsItsSizeThroughReopenEditAndSave)
{
    // Two title layers of their own sizes; each round the project is opened
    // from the last save, the first layer is retyped and done, and saved.
    const QByteArray description = R"({
  "name": "Sizes", "width": 0, "text": [
    {"textContent": "Edited", "fontName": "DejaVu Sans", "fontSize": 48, "fontColor": [255, 255, 255],
     "showRect": [0.1, 0.1, 0.5, 0.75], "multiLine": 1},
    {"textContent": "Untouched", "fontName": "DejaVu Sans", "fontSize": 26, "fontColor": [255, 255, 255],
     "showRect": [0.1, 0.6, 0.5, 0.3], "multiLine": 1}]})";
    const QString config = rwtest::makeTemplatePackage(description);
    ASSERT_FALSE(config.isEmpty());
    KFTrackMaterialModel::SubtitleList saved;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto m = build(config, saved);
        ASSERT_TRUE(open(m, 0));
        ASSERT_EQ(m->subtitleArray().size(), 2);
        // The panel shows each layer's own size.
        EXPECT_EQ(panel->styleView()->sizeTextField()->stringValue(), QStringLiteral("48"));
        panel->setSubtitleModel(m->subtitleArray()[1]);
        EXPECT_EQ(panel->styleView()->sizeTextField()->stringValue(), QStringLiteral("26"));
        panel->setSubtitleModel(m->subtitleArray()[0]);
        QPlainTextEdit* box = panel->contentView()->contentTextView();
        box->setFocus();
        box->moveCursor(QTextCursor::End);
        QTest::keyClicks(box, QString::number(round));
        done(m);
        saved = ProjectItemMapping::recordsToLayers(ProjectItemMapping::layersToRecords(m->subtitleArray()));
        ASSERT_EQ(saved.size(), 2);
        const auto untouched = std::dynamic_pointer_cast<KFSubtitleTextModel>(saved[1]);
        ASSERT_TRUE(untouched);
        EXPECT_EQ(untouched->fontSize, 26);
        EXPECT_EQ(std::dynamic_pointer_cast<KFSubtitleTextModel>(saved[0])->fontSize, 48);
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
    }
}

TEST_F(TemplateEdits, ALongCaptionWrapsWithinThePictureAndThePictureShowsTheSameLines)
{
    const QString config = rwtest::makeTemplatePackage(kTitleOnly);
    ASSERT_FALSE(config.isEmpty());
    auto m = build(config);
    const QRect before = renderedText();
    ASSERT_TRUE(open(m, 0));
    auto layer = std::dynamic_pointer_cast<KFSubtitleTextModel>(m->subtitleArray()[0]);
    ASSERT_TRUE(layer);
    // 150 characters typed after the title, as the user types them.
    QString typed;
    while (typed.size() < 150)
        typed += QStringLiteral(" long words");
    typed.truncate(150);
    QPlainTextEdit* field = panel->contentView()->contentTextView();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QTest::keyClicks(field, typed);
    ASSERT_EQ(layer->textContent, QStringLiteral("Title") + typed);

    // The box stays within the picture and grows in height instead.
    EXPECT_GE(layer->rtShow.left, 0.f);
    EXPECT_LE(layer->rtShow.right, 1.f);
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
    ASSERT_TRUE(box);
    const int boxLines = box->richTextView()->numberOfLines();
    EXPECT_GT(boxLines, 1);

    done(m);
    // The caption picture has the box's lines and the box's shape.
    EXPECT_EQ(layer->numberOfLines, boxLines);
    const QImage picture(layer->filePath);
    ASSERT_FALSE(picture.isNull());
    const double boxAspect = (layer->rtShow.right - layer->rtShow.left) * kW / ((layer->rtShow.bottom - layer->rtShow.top) * kH);
    EXPECT_NEAR(double(picture.width()) / picture.height(), boxAspect, 0.02 * boxAspect);
    // The rendered caption: taller than the one line was, and all of it inside the frame.
    const QRect after = renderedText();
    EXPECT_GT(after.height(), 2 * before.height());
    EXPECT_GT(after.left(), 0);
    EXPECT_LT(after.right(), kW - 1);
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}

TEST_F(TemplateEdits, AWrappedCaptionDrawsTheBoxsLinesAtAnyPictureSize)
{
    // Chinese wraps between characters, Latin at word boundaries; the picture
    // for the preview and for an export three times as large has the box's lines.
    const QString chinese = QString(QStringLiteral("字幕换行在字与字之间，")).repeated(8);
    const QString latin = QStringLiteral("Captions wrap at word boundaries as editors do. ").repeated(3);
    for (const QString& text : {chinese, latin}) {
        SCOPED_TRACE(text.toStdString());
        const QString config = rwtest::makeTemplatePackage(kTitleOnly);
        ASSERT_FALSE(config.isEmpty());
        auto m = build(config);
        ASSERT_TRUE(open(m, 0));
        auto layer = std::dynamic_pointer_cast<KFSubtitleTextModel>(m->subtitleArray()[0]);
        // As the panel hands its layer on.
        layer->textContent = text;
        overlay->subtitleChangeTextInEdit(layer);
        auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
        ASSERT_TRUE(box);
        const int lines = box->richTextView()->numberOfLines();
        EXPECT_GT(lines, 2);
        EXPECT_GE(layer->rtShow.left, 0.f);
        EXPECT_LE(layer->rtShow.right, 1.f);
        // No line of the box is wider than the box's text area.
        EXPECT_LE(box->richTextView()->fittedSize().width(), kW * KFSubtitleToPicture::kWrapWidthFraction + 1e-9);
        const double boxAspect = box->clipRect().width() / box->clipRect().height();
        for (const QSizeF target : {QSizeF(kW, kH), QSizeF(3 * kW, 3 * kH)}) {
            KFSubtitleTextModel copy = *std::static_pointer_cast<KFSubtitleTextModel>(layer->clone());
            const QImage picture = KFSubtitleToPicture::renderSubtitleText(copy, target);
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(copy.numberOfLines, lines) << target.width();
            EXPECT_NEAR(double(picture.width()) / picture.height(), boxAspect, 0.02 * boxAspect);
        }
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
    }
}

TEST_F(TemplateEdits, TextTypedOnThePictureNamesTheItemAtOnceAndItsUndoStepFromTheOldName)
{
    // A draft written while the user types on the picture keeps the item's name
    // with its text: a project recovered after a kill shows the typed text on the
    // timeline too. The editing's undo step still renames from the old name.
    const QString config = rwtest::makeTemplatePackage(kTitleOnly);
    ASSERT_FALSE(config.isEmpty());
    auto m = build(config);
    m->setStrDisplayText(QStringLiteral("字幕条"));
    ASSERT_TRUE(open(m, 0));
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
    ASSERT_TRUE(box);
    QWidget* editor = box->richTextView();
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(box->richTextView()->editing());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("新字幕"));
    QCoreApplication::sendEvent(editor, &commit);
    auto layer = std::dynamic_pointer_cast<KFSubtitleTextModel>(m->subtitleArray()[0]);
    ASSERT_TRUE(layer->textContent.contains(QStringLiteral("新字幕")));
    EXPECT_EQ(m->strDisplayText(), layer->textContent.simplified());
    const auto records = ProjectItemMapping::itemsToRecords({m}, 1, false);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->strDisplayText, layer->textContent.simplified()) << "what a draft writes";

    QString nameWhenDone;
    QObject watcher;
    NotificationCenter::defaultCenter().addObserver(&watcher, QStringLiteral("SubtitleLayersChangedNotification"),
                                                    [&](const Notification&) { nameWhenDone = m->strDisplayText(); });
    done(m);
    EXPECT_EQ(nameWhenDone, QStringLiteral("字幕条")) << "the undo step names the item from its old name";
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}

TEST_F(TemplateEdits, ALongTextTypedOnThePictureIsKeptWholeThroughAResizeAndAMove)
{
    // 81 characters at a large size in the box, the box made smaller by its
    // corner and moved: the layer keeps every character, and its picture has text.
    const QString config = rwtest::makeTemplatePackage(kTitleOnly);
    ASSERT_FALSE(config.isEmpty());
    auto m = build(config);
    ASSERT_TRUE(open(m, 0));
    auto* box = qobject_cast<KFCropTextView*>(overlay->textViewArray().value(0));
    ASSERT_TRUE(box);
    QWidget* editor = box->richTextView();
    QTest::mousePress(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseDClick(editor, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(box->richTextView()->editing());
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    const QString typed = QString(QStringLiteral("这是一段很长很长的字幕文字，用来检查它在大字号时是否仍然留在画面之内不会跑出去")).repeated(3).left(81);
    QInputMethodEvent commit;
    commit.setCommitString(typed);
    QCoreApplication::sendEvent(editor, &commit);
    auto layer = std::dynamic_pointer_cast<KFSubtitleTextModel>(m->subtitleArray()[0]);
    ASSERT_EQ(layer->textContent, typed);
    // The corner dragged inwards, then the box moved by its middle.
    const double sizeBefore = layer->fontSize;
    const SLIDE_RECT placeBefore = layer->rtShow;
    const QPoint corner(box->width() - 5, box->height() - 5);
    QTest::mousePress(box, Qt::LeftButton, {}, corner);
    QTest::mouseMove(box, corner - QPoint(40, 20));
    QTest::mouseRelease(box, Qt::LeftButton, {}, corner - QPoint(40, 20));
    const QPoint middle = box->rect().center();
    QTest::mousePress(box, Qt::LeftButton, {}, middle);
    QTest::mouseMove(box, middle + QPoint(30, 40));
    QTest::mouseRelease(box, Qt::LeftButton, {}, middle + QPoint(30, 40));
    EXPECT_LT(layer->fontSize, sizeBefore) << "the corner made the text smaller";
    EXPECT_NE(layer->rtShow.left, placeBefore.left) << "the box moved";
    done(m);
    EXPECT_EQ(layer->textContent, typed);
    const auto saved = ProjectItemMapping::recordsToLayers(ProjectItemMapping::layersToRecords(m->subtitleArray()));
    EXPECT_EQ(std::dynamic_pointer_cast<KFSubtitleTextModel>(saved[0])->textContent.size(), 81);
    EXPECT_FALSE(layer->filePath.isEmpty());
    EXPECT_GT(renderedText().height(), 5) << "the caption shows its text";
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(m, VEMediaManager::shareVirualVideo());
}
