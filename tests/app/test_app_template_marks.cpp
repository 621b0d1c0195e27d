// A saved project with a caption bar, opened in the running main window: the
// title layer dragged on the preview marks the project changed, as a clip move
// does. The title shows the mark, and the work counts as unsaved (closing asks,
// and a quit keeps the draft for the next start).
#include "AppTestSupport.h"

#include "BlockCompare.h"
#include "CompositionFrames.h"

#include "../controls/FieldTyping.h"
#include "../controls/WidgetEvents.h"
#include "BaseVideoView.h"
#include "CropBoxView.h"
#include "KFMaterialType.h"
#include "KFProjectModel.h"
#include "KFEditMainView.h"
#include "KFSubtitleModels.h"
#include "KFTrackUndoManager.h"
#include "KFCropImageView.h"
#include "KFCropTextView.h"
#include "KFTextCaretView.h"
#include "KFTrackMainView.h"
#include "KFTrackRuler.h"
#include "KFVideoToolView.h"
#include "KFVideoSubtitleView.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoContentView.h"
#include "KFVideoMainView.h"
#include "MainWindowController.h"
#include "OrbitalTextView.h"
#include "TextStyleView.h"
#include "VerbalContentView.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include "TemplatePackage.h"
#include "VECompositionBuilder.h"
#include "VEMediaManager.h"
#include "rdve_testing.h"

using namespace apptest;

namespace {

class TemplateMarksShellTest : public TextShellTest {
protected:
    // A saved project of two pictures and the caption bar over them, opened in
    // the main window.
    // With `upper`, a second caption on a text row above, over the same time.
    void openSavedBar(const QByteArray& bar = rwtest::kCaptionBarTemplate, const QByteArray& upper = {})
    {
        const QString config = rwtest::makeTemplatePackage(bar);
        ASSERT_FALSE(config.isEmpty());
        const QString file = QDir(rwtest::makeTempDir(QStringLiteral("marks"))).filePath(QStringLiteral("p.pve"));
        {
            KFProjectManager::CategoryList rows;
            KFProjectManager::MaterialDic items;
            mainRowWithPictures(2, &rows, &items);
            rows.append(KFTrackCategoryModel::create(2));
            items.insert(QStringLiteral("1"), {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, 4)});
            if (!upper.isEmpty()) {
                const QString second = rwtest::makeTemplatePackage(upper);
                ASSERT_FALSE(second.isEmpty());
                rows.append(KFTrackCategoryModel::create(2));
                items.insert(QStringLiteral("2"), {rwtest::trackItem(KFMaterialTypeTextTemplate, second, 0, 0, 4)});
            }
            ASSERT_TRUE(KFProjectSaving::savePVEToFile(file, rows, items).ok);
        }
        openSavedProject(file);
        if (HasFatalFailure())
            return;
        window->resize(790, 790);  // within the test screen: the picture takes real presses
        QApplication::processEvents();
        auto& pm = KFProjectManager::sharedManager();
        ASSERT_FALSE(projectChanged());
    }

    // The caption bar's clip (the first on the text rows) with its layers made
    // (the title the second).
    void findBar()
    {
        for (KFTrackMaterialView* v : timeline->allMaterialViews())
            if (v->materialModel()->materialType() == KFMaterialTypeTextTemplate && !bar)
                bar = v;
        ASSERT_TRUE(bar);
        item = bar->materialModel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return item->subtitleArray().size() >= 2; }, 8000));
    }

    // The bar's text panel opened as the user does (clip picked, edit tool) and
    // its title layer picked on the preview.
    void openTitleOnPanel()
    {
        ASSERT_NO_FATAL_FAILURE(findBar());
        wt::click(window, bar->mapTo(window, bar->rect().center()));
        tools = hub->bottomMainView()->toolView();
        wt::click(tools->editButton());
        ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeText);
        page = qobject_cast<OrbitalTextView*>(hub->editMainView()->textView());
        ASSERT_TRUE(page);
        QWidget* titleBox = hub->videoMainView()->contentView()->subtitleView()->textViewArray().value(1);
        ASSERT_TRUE(titleBox);
        wt::click(titleBox, titleBox->rect().center());
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }

    // The layer at `place` picked by a click on the picture itself, where it plays
    // on top; answers the point clicked, in the picture's own points.
    QPoint pickOnPicture(const SLIDE_RECT& place)
    {
        KFVideoContentView* canvas = hub->videoMainView()->contentView();
        // On a busy machine the picture may not be laid out yet.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !canvas->trackVideoView()->frameF().isEmpty(); }, 5000));
        const QRectF frame = canvas->trackVideoView()->frameF();
        const QPoint on(int(frame.x() + (place.left + place.right) / 2 * frame.width()),
                        int(frame.y() + (place.top + place.bottom) / 2 * frame.height()));
        QTest::mouseClick(canvas->trackVideoView(), Qt::LeftButton, {}, on);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        return on;
    }
    // The box over the picture pressed at `start`, moved by `steps` and let go at
    // the last.
    static void dragBox(QWidget* box, QPoint start, std::initializer_list<QPoint> steps)
    {
        QTest::mousePress(box, Qt::LeftButton, {}, start);
        for (const QPoint step : steps) {
            QMouseEvent move(QEvent::MouseMove, QPointF(start + step), box->mapToGlobal(QPointF(start + step)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &move);
        }
        QTest::mouseRelease(box, Qt::LeftButton, {}, start + *std::prev(steps.end()));
    }
    // The panel opened again on the title draws what the export draws, and 确定 on it
    // with nothing changed records no undo step.
    void reopenedPanelShowsExport(const char* when)
    {
        const qsizetype kept = KFTrackUndoManager::sharedManager().undoArray().size();
        ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
        expectPanelShowsExport(when);
        wt::click(hub->editMainView()->doneButton());
        QTest::qWait(300);
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), kept) << "opening the panel is no edit";
    }
    // 确定 on the text panel after `text` was typed into the title: one undo step, the
    // title holds the text, and the preview shows it as the export draws it.
    void doneKeepsTitle(const QString& text)
    {
        const qsizetype steps = KFTrackUndoManager::sharedManager().undoArray().size();
        wt::click(hub->editMainView()->doneButton());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return KFTrackUndoManager::sharedManager().undoArray().size() > steps; }, 5000));
        auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
        ASSERT_TRUE(title);
        ASSERT_EQ(title->textContent, text);
        QTest::qWait(300);
        expectShownAsExported("kept");
    }
    // The preview's picture at 1 s against the export of the timeline's items at
    // the preview's size, block by block.
    void expectShownAsExported(const char* when)
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        const QSize size = shared.videoFrameSize().toSize();
        ASSERT_FALSE(size.isEmpty()) << when;
        QApplication::processEvents();
        const QImage shown = rwtest::pictureOf(
            rwtest::compositionPicture(shared.hVirualVideo(), 1.0, size.width(), size.height()), size.width(),
            size.height());
        const auto e = rwtest::exportPictures(hub->bottomMainView()->trackMainView()->materialViewDic(), {1.0},
                                              size.width(), size.height());
        const rwtest::BlockDifference d =
            rwtest::compareBlocks(shown, rwtest::pictureOf(e.pictures.at(0), size.width(), size.height()));
        EXPECT_TRUE(d.comparable) << when;
        EXPECT_GE(d.worst, rwtest::kSameBlockDb) << when << " at " << size.width() << "x" << size.height() << ": "
                                                 << d.text().toStdString();
    }

    // What the preview shows while the text panel is open (the picture at 1 s
    // with the item's captions hidden, the layers' boxes drawn over it, their
    // grips left out) against the export of the timeline's items at that size,
    // block by block.
    void expectPanelShowsExport(const char* when, double alikeDb = kPanelAlikeDb)
    {
        KFVideoSubtitleView* overlay = hub->videoMainView()->contentView()->subtitleView();
        ASSERT_TRUE(overlay && overlay->isVisible()) << when;
        const QSize size = overlay->size();
        ASSERT_FALSE(size.isEmpty()) << when;
        QApplication::processEvents();
        QImage shown = rwtest::pictureOf(rwtest::compositionPicture(VEMediaManager::shareVirualVideo().hVirualVideo(),
                                                                    1.0, size.width(), size.height()),
                                         size.width(), size.height())
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The boxes' frames and a typing caret are no part of a picture.
        for (QWidget* box : overlay->textViewArray())
            if (auto* t = qobject_cast<KFCropTextView*>(box)) {
                t->setEditabled(false);
                t->richTextView()->caretView()->hide();
            } else if (auto* b = qobject_cast<KFCropImageView*>(box)) {
                b->setEditabled(false);
            }
        {
            QPainter p(&shown);
            overlay->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        const auto e = rwtest::exportPictures(hub->bottomMainView()->trackMainView()->materialViewDic(), {1.0},
                                              size.width(), size.height());
        const QImage exported = rwtest::pictureOf(e.pictures.at(0), size.width(), size.height());
        const rwtest::BlockDifference d =
            rwtest::compareBlocks(shown.convertToFormat(exported.format()), exported);
        if (const char* dir = std::getenv("RW_TEST_SHOTS")) {
            shown.save(QString::fromLocal8Bit(dir) + QStringLiteral("/panel-%1.png").arg(QLatin1String(when)));
            exported.save(QString::fromLocal8Bit(dir) + QStringLiteral("/export-%1.png").arg(QLatin1String(when)));
        }
        EXPECT_TRUE(d.comparable) << when;
        EXPECT_GE(d.worst, alikeDb) << when << " at " << size.width() << "x" << size.height() << ": "
                                          << d.text().toStdString();
    }
    // The box draws the caption's layout as the picture does; only their
    // rasterisation differs (about 35 dB in the worst block). A line broken
    // elsewhere or glyphs of another width fall below 28 dB.
    static constexpr double kPanelAlikeDb = 30.0;
    // Bold, outlined and shadowed small glyphs differ more in their rasterisation
    // (about 22 dB); lines broken elsewhere or drawn over each other fall far lower.
    static constexpr double kStyledPanelAlikeDb = 20.0;

    KFTrackMaterialView* bar = nullptr;
    KFTrackMaterialModelPtr item;
    BottomToolView* tools = nullptr;
    OrbitalTextView* page = nullptr;
};

} // namespace

TEST_F(TemplateMarksShellTest, ALayerDraggedOnThePreviewIsUnsavedWork)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    auto& pm = KFProjectManager::sharedManager();
    ASSERT_NO_FATAL_FAILURE(findBar());
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);

    // The title picked on the picture, where it plays on top, and dragged.
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    const SLIDE_RECT before = title->rtShow;
    const QPoint on = pickOnPicture(before);
    // A single click is taken once the double click's time is over, later on a busy machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->selectedSubtitle() == 1 && canvas->cropBoxVisible(); }, 10000))
        << "selected layer " << item->selectedSubtitle();
    ASSERT_FALSE(projectChanged()) << "picking is no edit";
    // The box over the picture takes the drag.
    QWidget* box = canvas->cropBoxView();
    dragBox(box, box->mapFromGlobal(canvas->trackVideoView()->mapToGlobal(on)), {QPoint(20, -30), QPoint(40, -60)});
    ASSERT_LT(title->rtShow.top, before.top) << "the title moved";

    EXPECT_TRUE(projectChanged());
    auto* mainWindow = qobject_cast<MainWindowController*>(window);
    ASSERT_TRUE(mainWindow);
    mainWindow->refreshTitle();
    EXPECT_TRUE(window->isWindowModified());
    EXPECT_TRUE(hub->hasUnsavedWork());
}

TEST_F(TemplateMarksShellTest, AnEditKeptWhenThePanelTakesAnotherClipIsOneUndoStep)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    KFTrackMaterialView* picture = rowClip("0");
    ASSERT_TRUE(picture);

    // The bar's text panel, its title made bold.
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    wt::click(page->styleView()->boldBtn());
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title && title->bold);

    // A click on the picture's clip hands the panel that clip; then 确定.
    const qsizetype undos = KFTrackUndoManager::sharedManager().undoArray().size();
    wt::click(window, picture->mapTo(window, picture->rect().center()));
    ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeEdit);
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return KFTrackUndoManager::sharedManager().undoArray().size() > undos; }, 5000));
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    EXPECT_TRUE(title->bold) << "the edit is kept";
    ASSERT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), undos + 1) << "as one undo step";

    wt::click(tools->undoButton());
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    EXPECT_FALSE(title->bold) << "which undo takes back";
    EXPECT_EQ(title->fontSize, 0) << "to the layer as the project held it";
}

TEST_F(TemplateMarksShellTest, UndoOfTypedTextGivesBackTheClipsName)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    // The title retyped on the text panel, then 确定: the clip takes the text as its name.
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    const QString nameBefore = item->strDisplayText();
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(content, QStringLiteral("Opening"));
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->strDisplayText() == QStringLiteral("Opening"); }, 5000))
        << item->strDisplayText().toStdString();

    wt::click(tools->undoButton());
    EXPECT_EQ(item->strDisplayText(), nameBefore) << "undo gives back the name with the text";
    wt::click(tools->redoButton());
    EXPECT_EQ(item->strDisplayText(), QStringLiteral("Opening"));
}

// An emptied title no longer names the clip: the name typed before goes with
// its text, and undo gives it back.
TEST_F(TemplateMarksShellTest, AnEmptiedTitleNoLongerNamesTheClip)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(content, QStringLiteral("Opening"));
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->strDisplayText() == QStringLiteral("Opening"); }, 5000));

    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(content, Qt::Key_Backspace);
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->strDisplayText() != QStringLiteral("Opening"); }, 5000))
        << "the emptied title's clip still shows the text it no longer has";
    EXPECT_TRUE(item->strDisplayText().isEmpty()) << item->strDisplayText().toStdString();
    EXPECT_EQ(bar->shownName(), item->name());

    wt::click(tools->undoButton());
    EXPECT_EQ(item->strDisplayText(), QStringLiteral("Opening"));
}

// A paste past the caption's bound is refused before it reaches the box, so
// Ctrl+Z after it takes back the typing before it, not the refusal.
TEST_F(TemplateMarksShellTest, CtrlZAfterARefusedPasteUndoesTheTypingBeforeIt)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    QPlainTextEdit* content = page->contentView()->contentTextView();
    const QString before = content->toPlainText();
    content->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(content, QStringLiteral("xy"));
    ASSERT_EQ(content->toPlainText(), before + QStringLiteral("xy"));
    QGuiApplication::clipboard()->setText(QString(KFPVE::kMaxCaptionTextLength, QLatin1Char('z')));
    QTest::keyClick(window->windowHandle(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(content->toPlainText(), before + QStringLiteral("xy")) << "the paste is refused";
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(content->toPlainText(), before) << "Ctrl+Z undoes the typing";
    QTest::keyClick(window->windowHandle(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(content->toPlainText(), before + QStringLiteral("xy"));
}

TEST_F(TemplateMarksShellTest, UndoOfALayerMoveKeepsTheCaptionOfTheRowAboveOnTop)
{
    // Two bars at one place: red on the lower text row, green on the row above,
    // which the export draws over the red one. The lower bar's title lies apart.
    const QByteArray lower = R"({
      "name": "Low", "width": 0,
      "colorRect": [{"color": [220, 20, 20], "showRect": [0.0, 0.72, 0.0, 0.08]}],
      "text": [{"textContent": "Lower", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
                "showRect": [0.3, 0.2, 0.4, 0.1], "multiLine": 1}]})";
    const QByteArray upper = R"({
      "name": "Up", "width": 0,
      "colorRect": [{"color": [20, 220, 20], "showRect": [0.0, 0.72, 0.0, 0.08]}],
      "text": [{"textContent": "Upper", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
                "showRect": [0.55, 0.73, 0.4, 0.06], "multiLine": 1}]})";
    ASSERT_NO_FATAL_FAILURE(openSavedBar(lower, upper));
    auto titleOf = [](const KFTrackMaterialModelPtr& m) {
        return m->subtitleArray().size() == 2 ? std::dynamic_pointer_cast<KFSubtitleTextModel>(m->subtitleArray()[1])
                                              : nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (KFTrackMaterialView* v : timeline->allMaterialViews())
                if (auto t = titleOf(v->materialModel()); t && t->textContent == QStringLiteral("Lower"))
                    item = v->materialModel();
            return bool(item);
        },
        8000));
    auto title = titleOf(item);

    // The preview's composition at 1 s, a point of the bars left of both titles.
    VE_COMPOSITION preview = VEMediaManager::shareVirualVideo().hVirualVideo();
    auto barColour = [&] {
        constexpr int W = 64, H = 36;
        std::vector<uint8_t> bgra(size_t(W * H * 4));
        EXPECT_GE(rdve::testing::renderFrame(preview, 1000000, W, H, bgra.data()), 0);
        const size_t i = size_t((int(0.76 * H) * W + 2) * 4);
        return QColor(bgra[i + 2], bgra[i + 1], bgra[i]);
    };
    ASSERT_GT(barColour().green(), 150) << "the upper row's bar on top";

    // The lower title picked on the picture and dragged.
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    const SLIDE_RECT before = title->rtShow;
    const QPoint on = pickOnPicture(before);
    ASSERT_TRUE(canvas->cropBoxVisible());
    QWidget* box = canvas->cropBoxView();
    dragBox(box, box->mapFromGlobal(canvas->trackVideoView()->mapToGlobal(on)), {QPoint(20, 10), QPoint(40, 20)});
    ASSERT_GT(item->subtitleArray()[1]->rtShow.top, before.top) << "the title moved";

    // Undo from the toolbar makes the lower bar's captions again: they stay
    // under the upper row's, as the export stacks them.
    tools = hub->bottomMainView()->toolView();
    ASSERT_TRUE(tools->undoButton()->isEnabled());
    wt::click(tools->undoButton());
    ASSERT_FLOAT_EQ(item->subtitleArray()[1]->rtShow.top, before.top);
    QColor c = barColour();
    EXPECT_GT(c.green(), 150) << "after undo";
    EXPECT_LT(c.red(), 100) << "after undo";
    wt::click(tools->redoButton());
    c = barColour();
    EXPECT_GT(c.green(), 150) << "after redo";
    EXPECT_LT(c.red(), 100) << "after redo";
}

// The caption bar resized by a corner of its box on the preview: once let go, the
// title's picture is drawn for its new size, as the export draws it, not the
// picture of the old size stretched; undo shows the bar as it was, redo as resized.
TEST_F(TemplateMarksShellTest, ALayerBoxResizedOnThePreviewShowsWhatTheExportDraws)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(findBar());
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);
    // The bar picked on the picture by its title, its box's top left corner
    // dragged in: every layer shrinks with the box.
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    const SLIDE_RECT before = title->rtShow;
    pickOnPicture(before);
    ASSERT_TRUE(canvas->cropBoxVisible());
    auto* box = qobject_cast<CropBoxView*>(canvas->cropBoxView());
    ASSERT_TRUE(box);
    dragBox(box, box->clipRect().topLeft().toPoint() + QPoint(1, 1), {QPoint(30, 10), QPoint(60, 20)});
    const SLIDE_RECT resized = item->subtitleArray()[1]->rtShow;
    ASSERT_LT(resized.bottom - resized.top, 0.95f * (before.bottom - before.top)) << "the title shrank";
    expectShownAsExported("resized");

    tools = hub->bottomMainView()->toolView();
    ASSERT_TRUE(tools->undoButton()->isEnabled());
    wt::click(tools->undoButton());
    ASSERT_FLOAT_EQ(item->subtitleArray()[1]->rtShow.top, before.top);
    expectShownAsExported("after undo");
    wt::click(tools->redoButton());
    ASSERT_FLOAT_EQ(item->subtitleArray()[1]->rtShow.top, resized.top);
    expectShownAsExported("after redo");
}

// The window made larger, then smaller, with the caption bar on the picture: once the
// picture's size settles, its captions show what an export at that size draws, not
// the pictures of the old size stretched. A resize is no edit, also while the bar's
// text panel is open: 确定 after it makes no undo step.
TEST_F(TemplateMarksShellTest, CaptionsFollowThePreviewsNewSize)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(findBar());
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    auto& pm = KFProjectManager::sharedManager();
    auto& undo = KFTrackUndoManager::sharedManager();
    const qsizetype steps = undo.undoArray().size();
    auto settleAt = [&](const QSize& windowSize) {
        window->resize(windowSize);
        QApplication::processEvents();
        QTest::qWait(500);
    };

    settleAt(QSize(480, 460));
    const QSize small = shared.videoFrameSize().toSize();
    expectShownAsExported("small");
    settleAt(QSize(1400, 1000));
    ASSERT_GT(shared.videoFrameSize().width(), small.width() * 1.3) << "the picture grew";
    expectShownAsExported("grown");
    settleAt(QSize(560, 520));
    expectShownAsExported("shrunk");
    EXPECT_FALSE(projectChanged()) << "a resize is no edit";
    EXPECT_EQ(undo.undoArray().size(), steps);

    // The window resized while the text panel edits the bar: 确定 with nothing
    // changed is no edit, and the bar is drawn for the new size.
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    settleAt(QSize(790, 790));
    wt::click(hub->editMainView()->doneButton());
    QTest::qWait(300);
    EXPECT_FALSE(projectChanged()) << "done after a resize, nothing changed";
    EXPECT_EQ(undo.undoArray().size(), steps);
    expectShownAsExported("after the panel");
}

// A title whose text is deleted on the panel, then 确定: one undo step; the
// layer stays empty, so it draws nothing, and is saved so.
TEST_F(TemplateMarksShellTest, ATitleLeftEmptyStaysEmptyWhenSaved)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray().value(1));
    ASSERT_TRUE(title);
    const QString before = title->textContent;
    ASSERT_FALSE(before.isEmpty());
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(content, Qt::Key_Backspace);
    const qsizetype steps = KFTrackUndoManager::sharedManager().undoArray().size();
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return KFTrackUndoManager::sharedManager().undoArray().size() > steps; }, 5000));
    EXPECT_TRUE(title->textContent.isEmpty());
    EXPECT_TRUE(projectChanged());
    ASSERT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), steps + 1);

    // Saved (Ctrl+S): the layer is written empty, which reads back empty.
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([] { return !projectChanged(); }, 10000));
    QFile saved(KFProjectManager::sharedManager().projectFile());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"Text\":\"\"")) << "the emptied layer is saved empty";

    wt::click(tools->undoButton());
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray().value(1));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textContent, before);
}

// A caption bar whose title was made long (two hundred characters, wrapped by
// the export) and kept with 确定: the text panel opened on it again shows the
// title as the export draws it, wrapped in its box, not as one line running out
// of it; opening the panel changes nothing.
TEST_F(TemplateMarksShellTest, ThePanelShowsALongTitleAsTheExportWrapsIt)
{
    QString text;
    while (text.size() < 200)
        text += QStringLiteral("The quick brown fox jumps over the lazy dog, again and again, 1234567890 ");
    text = text.left(196) + QStringLiteral(" END");
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(content, text);
    const qsizetype steps = KFTrackUndoManager::sharedManager().undoArray().size();
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return KFTrackUndoManager::sharedManager().undoArray().size() > steps; }, 5000));
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title && title->textContent == text);
    QTest::qWait(300);
    ASSERT_GT(title->numberOfLines, 2) << "the export wraps the title";
    expectShownAsExported("kept");

    // The bar made smaller on the picture by a corner of its box: the title's box
    // is narrower than the width a typed text wraps at, and its picture wraps there.
    pickOnPicture(title->rtShow);
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    ASSERT_TRUE(canvas->cropBoxVisible());
    auto* crop = qobject_cast<CropBoxView*>(canvas->cropBoxView());
    ASSERT_TRUE(crop);
    const float wide = title->rtShow.right - title->rtShow.left;
    dragBox(crop, crop->clipRect().topLeft().toPoint() + QPoint(1, 1), {QPoint(60, 20), QPoint(120, 40)});
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_LT(title->rtShow.right - title->rtShow.left, 0.85f * wide) << "the title's box is narrower";
    expectShownAsExported("narrowed");
    ASSERT_NO_FATAL_FAILURE(reopenedPanelShowsExport("long-title"));
}

// A caption bar whose title is a paragraph of many short lines, kept with 确定:
// the text panel opened on it again draws the lines the export draws, at the
// export's size, none cut at the box's edge.
TEST_F(TemplateMarksShellTest, ThePanelShowsAParagraphOfShortLinesAsTheExportDoes)
{
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QStringLiteral("Line%1 the quick brown fox").arg(i, 2, 10, QLatin1Char('0'));
    const QString text = lines.join(QLatin1Char('\n'));
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(content, Qt::Key_Return);
        QTest::keyClicks(content, lines.at(i));
    }
    ASSERT_NO_FATAL_FAILURE(doneKeepsTitle(text));
    ASSERT_NO_FATAL_FAILURE(reopenedPanelShowsExport("paragraph"));
}

// A paragraph of short Chinese lines at a set size and outline, kept with 确定,
// then the panel opened again by a double click on the caption's block on the
// timeline: the panel draws the export's lines in the export's box (none
// wrapped, none drawn over another), again and again.
TEST_F(TemplateMarksShellTest, ThePanelReopenedFromTheTimelineShowsAParagraphAsTheExportDoes)
{
    // A bar whose title is set large, outlined and centred, under a second title.
    const QByteArray captionBar = R"({
  "name": "Caption", "width": 0.8, "height": 0.5, "centerX": 0.5, "centerY": 0.5,
  "Image": [{"name": "blue.png", "showRect": [0.76, 0.08, 0.03, 0.52]}],
  "text": [{"textContent": "Title", "fontName": "Noto Sans CJK SC", "fontSize": 48,
            "fontColor": [255, 255, 255], "strokeColor": [0, 150, 255], "strokeWidth": 6,
            "bold": true, "shadow": true, "alignment": "center", "showRect": [0.3, 0.52, 0.03, 0.18],
            "multiLine": 2, "editable": true, "motion": 0, "motionTime": 0.5},
           {"textContent": "Reelwright", "fontName": "DejaVu Sans", "fontSize": 24,
            "fontColor": [250, 220, 90], "italic": true, "alignment": "left",
            "showRect": [0.03, 0.56, 0.72, 0.2], "multiLine": 1, "editable": true}]})";
    const QString text = QStringLiteral("春天来了\n花开了\n鸟儿在唱歌\n孩子们笑着\n跑过小桥\n风轻轻吹\n我们回家");
    ASSERT_NO_FATAL_FAILURE(openSavedBar(captionBar));
    window->resize(1200, 790);
    QApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(findBar());  // the image, then the two titles
    wt::doubleClick(bar, bar->rect().center());
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeText; }, 5000));
    page = qobject_cast<OrbitalTextView*>(hub->editMainView()->textView());
    ASSERT_TRUE(page);
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(content, Qt::Key_Return);
        // Chinese comes through the input method, a line at a time.
        QInputMethodEvent typed;
        typed.setCommitString(lines.at(i));
        QApplication::sendEvent(content, &typed);
    }
    ASSERT_NO_FATAL_FAILURE(doneKeepsTitle(text));
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    const qsizetype kept = KFTrackUndoManager::sharedManager().undoArray().size();
    // The caption's place wider than its lines, as a place grown with its text
    // (or saved so) is: the export centres the lines in it.
    title->rtShow = SLIDE_RECT{0.1f, 0.02f, 0.9f, 0.98f};

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const QPoint mid = bar->rect().center();
        wt::doubleClick(bar, mid);
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeText; }, 5000))
            << "a double click on the block opens the text panel";
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // The box is the place the export lays the caption out in.
        auto* box = qobject_cast<KFCropTextView*>(
            hub->videoMainView()->contentView()->subtitleView()->textViewArray().value(1));
        ASSERT_TRUE(box);
        const QSizeF picture(hub->videoMainView()->contentView()->subtitleView()->size());
        const SLIDE_RECT place = KFTextCaptionBuilder::shownPlace(*title);
        const QRectF exported(place.left * picture.width(), place.top * picture.height(),
                              (place.right - place.left) * picture.width(), (place.bottom - place.top) * picture.height());
        EXPECT_NEAR(box->clipRect().left(), exported.left(), 1.0);
        EXPECT_NEAR(box->clipRect().right(), exported.right(), 1.0);
        EXPECT_NEAR(box->clipRect().top(), exported.top(), 1.0);
        EXPECT_NEAR(box->clipRect().bottom(), exported.bottom(), 1.0);
        expectPanelShowsExport(round == 1 ? "reopened" : "reopened-again", kStyledPanelAlikeDb);
        wt::click(hub->editMainView()->doneButton());
        QTest::qWait(300);
        EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), kept) << "opening the panel is no edit";
    }
}

// A double click on a caption's block on the timeline opens its text panel with
// the playhead at the caption's start: the line, the time shown and the picture
// all there.
TEST_F(TemplateMarksShellTest, ADoubleClickOnACaptionBlockMovesThePlayheadAndThePictureAlike)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(findBar());
    KFTrackMainView* track = hub->bottomMainView()->trackMainView();
    KFVideoToolView* transport = hub->videoMainView()->toolView();
    KFTrackRuler* ruler = track->rulerView();
    wt::click(ruler, QPoint(int(std::lround(2.5 * track->secondWidth())) - int(ruler->offsetX()), 10));
    ASSERT_NEAR(timeline->seekTime(), 2.5, 0.05);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(transport->seekTime() - timeline->seekTime()) < 1e-3; }, 3000));

    wt::doubleClick(bar, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeText; }, 5000));
    const double start = item->mediaOriginTime();
    EXPECT_NEAR(timeline->seekTime(), start, 0.1);
    EXPECT_NEAR(ruler->seekTime(), timeline->seekTime(), 1e-3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(transport->seekTime() - timeline->seekTime()) < 1e-3; }, 3000))
        << "time shown " << transport->seekTime() << ", playhead " << timeline->seekTime();
    EXPECT_NEAR(VEMediaManager::shareVirualVideo().seekTime(), timeline->seekTime(), 1e-3);
}

// The title picked on the picture and double-clicked there opens the text panel
// on it: what is then typed in its box shows as the export draws it, and the
// panel's 取消 puts the title back, leaving the project as it was.
TEST_F(TemplateMarksShellTest, TextTypedOnAPickedTitleShowsAsExportedAndCancelTakesItBack)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(findBar());
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);
    const QString before = title->textContent;
    const qsizetype steps = KFTrackUndoManager::sharedManager().undoArray().size();
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    const QPoint on = pickOnPicture(title->rtShow);
    ASSERT_EQ(item->selectedSubtitle(), 1);
    QTest::mouseDClick(canvas->trackVideoView(), Qt::LeftButton, {}, on);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeText; }, 5000))
        << "a double click on the picked title opens the text panel";
    auto* box = qobject_cast<KFCropTextView*>(canvas->subtitleView()->textViewArray().value(1));
    ASSERT_TRUE(box);
    KFRichTextView* typing = box->richTextView();
    if (!typing->editing()) {
        const QPoint mid = typing->rect().center();
        QTest::mouseDClick(typing, Qt::LeftButton, {}, mid);
        QTest::mouseRelease(typing, Qt::LeftButton, {}, mid);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing->editing() && typing->hasFocus(); }, 3000));
    QTest::keyClick(typing, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(typing, QStringLiteral("Words typed on the picture"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing->contentText() == QStringLiteral("Words typed on the picture"); }, 3000))
        << typing->contentText().toStdString();
    QTest::qWait(300);
    expectPanelShowsExport("typed-on-picture");

    // The text page hides 取消; what it does is the panel's cancel.
    hub->editMainView()->cancelButtonAction();
    QTest::qWait(300);
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), unsigned(KFEditViewShowTypeNone));
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textContent, before) << "取消 puts the title back";
    EXPECT_FALSE(projectChanged());
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), steps);
    expectShownAsExported("after cancel");

    // The text panel opened with the edit tool (its 取消 hidden), the title picked
    // on the picture and retyped on the panel's text field: shown as exported;
    // cancelled, the project is as it was.
    wt::click(window, bar->mapTo(window, bar->rect().center()));
    tools = hub->bottomMainView()->toolView();
    wt::click(tools->editButton());
    ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeText);
    page = qobject_cast<OrbitalTextView*>(hub->editMainView()->textView());
    ASSERT_TRUE(page);
    pickOnPicture(title->rtShow);
    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(content, QStringLiteral("Typed after a pick"));
    box = qobject_cast<KFCropTextView*>(canvas->subtitleView()->textViewArray().value(1));
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->richTextView()->contentText() == QStringLiteral("Typed after a pick"); }, 3000));
    QTest::qWait(300);
    expectPanelShowsExport("typed-after-pick");
    // The text page hides 取消; what it does is the panel's cancel.
    hub->editMainView()->cancelButtonAction();
    QTest::qWait(300);
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    EXPECT_EQ(title->textContent, before) << "取消 puts the title back";
    EXPECT_FALSE(projectChanged());
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), steps);
}

// The panel opened with Ctrl+E on the clip picked on the timeline (no box picked
// on the picture): what is typed on it and the size set on it show on the preview
// at once, as the export would draw them, before 确定; no undo step is made
// until then. 确定 keeps them as one undo step, which undo takes back.
TEST_F(TemplateMarksShellTest, ThePanelsPendingValuesShowOnThePreviewBeforeDone)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(findBar());
    wt::click(window, bar->mapTo(window, bar->rect().center()));
    tools = hub->bottomMainView()->toolView();
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(KFEditViewManager::sharedManager().editViewShowType(), KFEditViewShowTypeText);
    page = qobject_cast<OrbitalTextView*>(hub->editMainView()->textView());
    ASSERT_TRUE(page);
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);
    const QString before = title->textContent;
    const qsizetype steps = KFTrackUndoManager::sharedManager().undoArray().size();
    auto* box = qobject_cast<KFCropTextView*>(hub->videoMainView()->contentView()->subtitleView()->textViewArray().value(1));
    ASSERT_TRUE(box);

    QPlainTextEdit* content = page->contentView()->contentTextView();
    content->setFocus();
    QTest::keyClick(content, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(content, QStringLiteral("Opening words"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->richTextView()->contentText() == QStringLiteral("Opening words"); }, 3000))
        << box->richTextView()->contentText().toStdString();
    expectPanelShowsExport("typed");
    // A larger size from the panel's field grows the title on the preview.
    const double shownBefore = box->richTextView()->pointSize();
    typeInto(page->styleView()->sizeTextField(), page, QStringLiteral("96"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->richTextView()->pointSize() > shownBefore * 1.2; }, 3000))
        << box->richTextView()->pointSize() << " was " << shownBefore;
    expectPanelShowsExport("sized");
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), steps) << "nothing is kept before 确定";

    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return KFTrackUndoManager::sharedManager().undoArray().size() > steps; }, 5000));
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), steps + 1) << "确定 keeps them as one step";
    QTest::qWait(300);
    expectShownAsExported("kept");
    wt::click(tools->undoButton());
    title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    EXPECT_EQ(title->textContent, before) << "undo gives back the text";
    expectShownAsExported("after undo");
}

// A title whose place runs past the picture's edge (where a drag left it) is
// drawn kept inside the picture. A double click on that text opens the text
// panel on it, and the panel's box shows the text where the export draws it.
TEST_F(TemplateMarksShellTest, ATitlePlacedPastThePicturesEdgeIsEditedWhereItIsDrawn)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(findBar());
    KFVideoContentView* canvas = hub->videoMainView()->contentView();
    struct Case {
        const char* name;
        float top, bottom;
    };
    for (const Case& c : {Case{"bottom-past-edge", 0.747f, 1.226f}, Case{"wholly-below", 1.0f, 1.48f}}) {
        SCOPED_TRACE(c.name);
        auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
        ASSERT_TRUE(title);
        SLIDE_RECT place = title->rtShow;
        place.top = c.top;
        place.bottom = c.bottom;
        title->setRtShow(place);
        const QPoint on = pickOnPicture(KFTextCaptionBuilder::shownPlace(*title));
        ASSERT_EQ(item->selectedSubtitle(), 1) << "a click on the drawn title picks it";
        const QSizeF picture = canvas->trackVideoView()->frameF().size();
        EXPECT_TRUE(QRectF(QPointF(-1, -1), picture + QSizeF(2, 2)).contains(canvas->cropBoxView()->clipRect()))
            << "its box stands where it is drawn";
        QTest::mouseDClick(canvas->trackVideoView(), Qt::LeftButton, {}, on);
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeText; }, 5000))
            << "a double click on the drawn title opens the text panel";
        KFVideoSubtitleView* overlay = canvas->subtitleView();
        QWidget* box = overlay->textViewArray().value(1);
        ASSERT_TRUE(box);
        EXPECT_TRUE(overlay->rect().adjusted(-4, -4, 4, 4).contains(box->geometry()))
            << "the box stands on the picture";
        expectPanelShowsExport(c.name);
        wt::click(hub->editMainView()->doneButton());
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeNone; }, 5000));
    }
}

// Bold switched on and off again, twice over, on the text panel leaves the
// title's place as it was to the bit: 确定 then makes no undo step and the
// project is as saved.
TEST_F(TemplateMarksShellTest, BoldSwitchedOnAndOffAgainLeavesTheTitleAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(openSavedBar());
    ASSERT_NO_FATAL_FAILURE(openTitleOnPanel());
    auto title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
    ASSERT_TRUE(title);
    const SLIDE_RECT before = title->rtShow;
    const qsizetype steps = KFTrackUndoManager::sharedManager().undoArray().size();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        wt::click(page->styleView()->boldBtn());
        QApplication::processEvents();
        title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->bold, i % 2 == 0);
        // The text's size is the same in bold: the box is where it was.
        EXPECT_EQ(title->rtShow.left, before.left);
        EXPECT_EQ(title->rtShow.top, before.top);
        EXPECT_EQ(title->rtShow.right, before.right);
        EXPECT_EQ(title->rtShow.bottom, before.bottom);
    }
    wt::click(hub->editMainView()->doneButton());
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return KFEditViewManager::sharedManager().editViewShowType() == KFEditViewShowTypeNone; }, 5000));
    EXPECT_EQ(KFTrackUndoManager::sharedManager().undoArray().size(), steps) << "no edit in the end";
    EXPECT_FALSE(projectChanged());
}
