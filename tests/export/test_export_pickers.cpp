// The export's pickers with real pointer events: format pages and tiles, the
// quality row, the picture-size pop-up menu and the advanced settings dialog.
#include "../controls/WidgetEvents.h"
#include "KFButton.h"
#include "KFExportImages.h"
#include "KFExportParameters.h"
#include "KFExportTabView.h"
#include "KFLabel.h"
#include "KFProjectManager.h"
#include "KFSettingPanes.h"
#include "KFSettingPopUpMenu.h"
#include "KFSettingViewController.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const QString kCustom = QStringLiteral("自定义");

// Gathers the formats a tab view reports, in order. The connection captures this object's address
// and has no receiver to end it, so the spy must not be copied or moved, and the view must report
// nothing once the spy is gone.
struct FormatSpy {
    QList<KFExportFormat> reported;
    explicit FormatSpy(KFExportTabView& v)
    {
        QObject::connect(&v, &KFExportTabView::exportTabViewSelectedFormat,
                         [this](KFExportTabView*, KFExportFormat f) { reported.append(f); });
    }
};

// Brings the shared settings to a format's defaults, undoing what an earlier Done wrote. The shape
// is set first because the size list is picked by it while the format loads. Call it before
// building a settings window, which shows these values.
void useFormat(KFExportFormat f, KFAspectRationType shape = KFAspectRationType16x9)
{
    KFProjectManager::sharedManager().setAspectRationType(shape);
    KFExportParameterData::shareParameterData().setParameterArrayWithFormat(f);
}

} // namespace

TEST(ExportFormatPages, PagesFollowTheSoundAndTilesReportTheirFormat)
{
    KFExportTabView tabs;
    tabs.resize(320, 320);
    ASSERT_TRUE(wt::showActive(tabs));
    EXPECT_EQ(tabs.pageCount(), 1);
    EXPECT_FALSE(tabs.audioButton()->isVisible());
    tabs.setIsContainsAudio(true);
    EXPECT_EQ(tabs.pageCount(), 2);
    EXPECT_TRUE(tabs.audioButton()->isVisible());
    tabs.setIsContainsAudio(true); // asked again: the tab stays
    EXPECT_TRUE(tabs.audioButton()->isVisible());

    // Connected only after the sound page has come and gone through its changes, so the list holds
    // nothing but what the presses below report.
    FormatSpy spy(tabs);
    KFExportFormatView* video = tabs.videoFormat();
    ASSERT_EQ(video->cells().size(), 6);
    wt::click(video->cells().at(4)); // mov
    // Changing the page counts as choosing a format: the sound page reports its mp3, code 6, and
    // going back reports 4 again, because the picture page still remembers mov.
    wt::click(tabs.audioButton());
    wt::click(tabs.videoButton());
    EXPECT_EQ(spy.reported, (QList<KFExportFormat>{4, 6, 4}));
    // The chosen tile again: reported again.
    wt::click(video->cells().at(4));
    EXPECT_EQ(spy.reported.last(), 4u);
    EXPECT_EQ(spy.reported.size(), 4);
    EXPECT_TRUE(video->cells().at(4)->selected());
    EXPECT_FALSE(video->cells().at(0)->selected());

    // Hovering: an unselected tile shows its hover picture, the selected one keeps its own.
    KFExportFormatCell* other = video->cells().at(1);
    // Tile 1 is avi. Moving on to the chosen tile afterwards also makes the pointer leave avi,
    // which must then drop its hover picture.
    wt::moveTo(other, other->rect().center());
    EXPECT_EQ(other->shownImage(), KFExportImages::imageNamed(QStringLiteral("avi_on")));
    KFExportFormatCell* chosen = video->cells().at(4);
    wt::moveTo(chosen, chosen->rect().center());
    EXPECT_EQ(other->shownImage(), KFExportImages::imageNamed(QStringLiteral("avi_normal")));
    EXPECT_EQ(chosen->shownImage(), KFExportImages::imageNamed(QStringLiteral("mov_selected")));

    tabs.setIsContainsAudio(false);
    EXPECT_EQ(tabs.pageCount(), 1);
    EXPECT_FALSE(tabs.audioButton()->isVisible());
}

TEST(ExportFormatPages, TilesStandThreeToARow)
{
    // For a page 320 wide: margins of 10 and gaps of 20 leave 260, so a tile is 86.667 wide and
    // the next starts at 10 + 86.667 + 20 = 116.667. The second row starts at 25 + 87.674 + 25 =
    // 137.674.
    const double xs[] = {10, 116.667, 223.333};
    const double ys[] = {25, 137.674};
    for (int i = 0; i < 6; ++i) {
        const QRectF f = KFExportFormatView::tileFrame(i, 320);
        EXPECT_NEAR(f.width(), 86.667, 1e-3);
        EXPECT_NEAR(f.height(), 87.674, 1e-3);
        EXPECT_NEAR(f.x(), xs[i % 3], 1e-3);
        EXPECT_NEAR(f.y(), ys[i / 3], 1e-3);
    }
    KFExportFormatView page;
    page.resize(320, 300);
    page.setDataSourceArray({0, 1, 2, 3, 4, 5});
    // A widget's geometry is in whole pixels, so the computed frame is rounded before comparing.
    // The page must be as wide as the 320 given to tileFrame.
    EXPECT_EQ(page.cells().at(5)->geometry(), KFExportFormatView::tileFrame(5, 320).toRect());
    // Made after the tiles, so it counts only what the selection below sends. Six tiles end at
    // index 5, and 9 must be ignored without a report.
    QSignalSpy none(&page, &KFExportFormatView::formatViewSelectedFormat);
    page.setSelectedIndex(9); // no such tile
    EXPECT_EQ(none.count(), 0);
}

TEST(ExportQuality, SettingTheIndexIsSilentAndPressingReports)
{
    KFExportQualityView q;
    q.resize(300, 35);
    ASSERT_TRUE(wt::showActive(q));
    QSignalSpy spy(&q, &KFExportQualityView::qualityViewSelectedIndex);
    // Setting the index from code must not report, so an owner can show a stored quality without
    // being told of it as a user's choice.
    q.setSelectedIndex(1);
    EXPECT_TRUE(q.button(1)->isChecked());
    EXPECT_FALSE(q.button(0)->isChecked());
    EXPECT_EQ(spy.count(), 0);
    // The press lands near the left edge and not in the middle: Qt's radio button takes presses
    // only on its indicator and text, and the rest of a wide button does nothing.
    wt::click(q.button(0), QPoint(8, q.button(0)->height() / 2));
    ASSERT_EQ(spy.count(), 1);
    // Argument 0 of the signal is the view, argument 1 the index.
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
    EXPECT_TRUE(q.button(0)->isChecked());
    EXPECT_FALSE(q.button(1)->isChecked());
    // An index without a button clears the row instead of keeping the last choice.
    q.setSelectedIndex(7);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(q.button(i)->isChecked());
    // 150 − 27.5 is 122.5, rounded down to 122. The last button stands at 300 − 55 = 245, where 55
    // is twice that 27.5.
    EXPECT_EQ(q.button(1)->x(), 122); // floor(300 / 2 − 27.5)
    EXPECT_EQ(q.button(2)->x(), 245);
}

TEST(ExportSizeMenu, RowsAfterTheFirstTextWithTheirIndexAndOneHighlight)
{
    KFSettingPopUpMenu menu;
    // The first title never becomes a row, so an empty list and a list of one both leave the menu
    // without rows.
    menu.setTitleArray({});
    menu.setTitleArray({QStringLiteral("only")});
    EXPECT_TRUE(menu.items().isEmpty());
    menu.setTitleArray({QStringLiteral("1920x1080"), QStringLiteral("1280x720"), kCustom});
    auto items = menu.items();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->contentView()->titleString(), QStringLiteral("1280x720"));
    // The tag is the title's place in the whole list, not the row's: the first row has tag 1. The
    // index reported can therefore be used on the title list directly.
    EXPECT_EQ(items[0]->viewTag, 1);
    EXPECT_EQ(items[1]->contentView()->titleString(), kCustom);
    EXPECT_EQ(items[1]->viewTag, 2);

    QSignalSpy spy(&menu, &KFSettingPopUpMenu::settingPopUpMenuSelectedAtIndex);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // The pointer crosses both rows, so the second must take the highlight away from the first for
    // the count below to be 1.
    wt::moveTo(items[0]->contentView(), QPoint(20, 10));
    wt::moveTo(items[1]->contentView(), QPoint(20, 10));
    int highlighted = 0;
    for (auto* it : menu.items())
        highlighted += it->contentView()->isSelected();
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(items[1]->isSelected());
    wt::click(items[1]->contentView(), QPoint(20, 10));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 2);
    EXPECT_FALSE(menu.isVisible());
    // Opened again after a choice, the menu must not still show the row chosen last time as
    // highlighted.
    menu.popup(QPoint(100, 100));
    for (auto* it : menu.items())
        EXPECT_FALSE(it->contentView()->isSelected());
    menu.close();

    // The rows' text follows the menu's palette (the editor's menus are dark), white on
    // the highlight.
    QPalette dark = menu.palette();
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    menu.setPalette(dark);
    menu.popup(QPoint(100, 100));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(items[0]->contentView()->titleLabel()->textColor(), QColor(220, 220, 220));
    // The highlight's white must give way to the palette's colour again afterwards, not to a fixed
    // default.
    items[0]->setIsSelected(true);
    EXPECT_EQ(items[0]->contentView()->titleLabel()->textColor(), QColor(255, 255, 255));
    items[0]->setIsSelected(false);
    EXPECT_EQ(items[0]->contentView()->titleLabel()->textColor(), QColor(220, 220, 220));
    menu.close();

    // The first title is skipped in this list too: two rows are there already and only "b" joins
    // them, which makes 3.
    menu.setTitleArray({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(menu.items().size(), 3) << "a second list appends its rows";
}

TEST(AdvancedSettings, PanesHeightsAndTheBoundsDoneApplies)
{
    useFormat(KFExportFormatMp4);
    // Turning the first flag off takes 192 from the full 560, and turning the second off takes
    // 177.
    EXPECT_EQ(KFSettingViewController::contentHeight(true, true), 560);
    EXPECT_EQ(KFSettingViewController::contentHeight(false, true), 368);
    EXPECT_EQ(KFSettingViewController::contentHeight(true, false), 383);

    // A size the encoder cannot take becomes the nearest one it can, of the same
    // shape as far as the bounds allow, and Done says so and why; so does a frame
    // rate above the most an export takes.
    const struct {
        // What is typed, then what Done must store. For 101 x 57 the short side goes up to 240 and
        // the long one follows: 101 x 240 / 57 = 425.3, taken to the even 426. 100 x 5000 cannot
        // keep its shape, as each side meets a bound of its own. 3840 x 2160 is simply halved.
        const char *w, *h, *fps, *rate;
        const char *size, *r, *b;
        // Whether Done has something to tell. Raising a frame rate of 0 or a bit rate of −5 to its
        // minimum is done silently, while a changed size or a lowered frame rate is announced.
        bool told;
        const char* why;  // in what Done says
    } cases[] = {
        {"100", "5000", "30", "6000", "240x1920", "30", "6000", true, "at least 240 pixels"},
        {"", "", "", "", "240x240", "1", "100", true, "a side left empty counts as 240 pixels"},
        {"1280", "720", "0", "-5", "1280x720", "1", "100", false, ""}, // mended: 0 and −5 are bounded too
        {"101", "57", "25", "5000", "426x240", "25", "5000", true, "101 x 57 became 426 x 240: the editor exports pictures at least 240 pixels on each side"},
        {"57", "101", "25", "5000", "240x426", "25", "5000", true, "at least 240 pixels"},
        {"3840", "2160", "25", "5000", "1920x1080", "25", "5000", true, "at most 1920 pixels"},
        {"641", "361", "25", "5000", "640x360", "25", "5000", true, "even number of pixels"},
        {"480", "480", "25", "5000", "480x480", "25", "5000", false, ""},
        {"480", "480", "1000", "5000", "480x480", "60", "5000", true, "1000 fps is more than an export takes: 60 fps is used"},
    };
    for (const auto& c : cases) {
        // Done wrote the previous row's values into the shared settings, so every row starts again
        // from the defaults.
        useFormat(KFExportFormatMp4);
        KFSettingWindowController window(1, true, true);
        KFSettingViewController* vc = window.contentViewController();
        EXPECT_NE(vc->videoView(), nullptr);
        EXPECT_NE(vc->audioView(), nullptr);
        KFSettingVideoView* v = vc->videoView();
        ASSERT_TRUE(v->fpsButton->selectItemWithTitle(kCustom));
        ASSERT_TRUE(v->bitRateButton->selectItemWithTitle(kCustom));
        // The window is never shown in this test, so isVisible would be false for everything.
        // isVisibleTo asks whether the field would appear along with its pane.
        EXPECT_TRUE(v->fpsCustomLabel->isVisibleTo(v));
        EXPECT_TRUE(v->bitRateCustomLabel->isVisibleTo(v));
        v->popUpMenu->items().last()->popUpMenuItemMouseDown(v->popUpMenu->items().last()); // "自定义"
        EXPECT_EQ(v->resolutionButton->title(), kCustom);
        // The fields are filled only after the custom size is chosen, because that choice writes
        // the previous size into them. Set before it, these values would be overwritten.
        v->resolutionWCustomLabel->setStringValue(QString::fromLatin1(c.w));
        v->resolutionHCustomLabel->setStringValue(QString::fromLatin1(c.h));
        v->fpsCustomLabel->setStringValue(QString::fromLatin1(c.fps));
        v->bitRateCustomLabel->setStringValue(QString::fromLatin1(c.rate));
        int done = 0;
        QObject::connect(vc, &KFSettingViewController::doneButtonClicked,
                         [&](KFSettingViewController*, KFExportModel&, int) { ++done; });
        // The fields were set from code and never left, so no bound has been applied yet: Done has
        // to apply them itself.
        vc->doneButtonAction();
        ASSERT_EQ(done, 1);
        const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        EXPECT_EQ(m.s(), QString::fromLatin1(c.size)) << c.w << "x" << c.h;
        EXPECT_EQ(m.r, QString::fromLatin1(c.r));
        EXPECT_EQ(m.b, QString::fromLatin1(c.b));
        EXPECT_EQ(!vc->sizeNotice().isEmpty(), c.told) << vc->sizeNotice().toStdString();
        // The notice writes a size with blanks round the x, as in 426 x 240, while the setting has
        // none. The text is copied first because replace changes the string it is called on. The
        // row told only of its frame rate, the one ending at 60, is left out.
        if (c.told && QString::fromLatin1(c.r) != QLatin1String("60"))
            EXPECT_TRUE(vc->sizeNotice().contains(QString(m.s()).replace(QLatin1Char('x'), QStringLiteral(" x "))));
        EXPECT_TRUE(vc->sizeNotice().contains(QString::fromLatin1(c.why))) << vc->sizeNotice().toStdString();
    }
}

// Return in a custom field bounds it as leaving the field does, and Done takes
// that value; Esc shows the stored value again. Neither key closes the window.
TEST(AdvancedSettings, ReturnInACustomFieldBoundsItAndEscRestoresIt)
{
    useFormat(KFExportFormatMp4);
    KFSettingWindowController window(1, true, true);
    ASSERT_TRUE(wt::showActive(window));
    KFSettingViewController* vc = window.contentViewController();
    KFSettingVideoView* v = vc->videoView();
    ASSERT_TRUE(v->fpsButton->selectItemWithTitle(kCustom));
    KFLabel* fps = v->fpsCustomLabel;
    // Counts Done's signal, to show that Return in a field does not set off the window's Done
    // button.
    int done = 0;
    QObject::connect(vc, &KFSettingViewController::doneButtonClicked,
                     [&](KFSettingViewController*, KFExportModel&, int) { ++done; });
    // Opens the field's editor with a click, selects all so that the typing replaces the old
    // value, and ends with the given key. A failed ASSERT inside leaves only this lambda, not the
    // test.
    auto typeThenPress = [&](const char* text, Qt::Key key) {
        wt::click(fps, {5, 5});
        QWidget* editor = fps->currentEditor();
        ASSERT_NE(editor, nullptr);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::fromLatin1(text));
        QTest::keyClick(editor, key);
    };
    // 90 is over the limit and becomes 60. That is then the stored value Esc goes back to, so the
    // 45 typed next leaves no trace.
    typeThenPress("90", Qt::Key_Return);
    EXPECT_FALSE(fps->isEditing());
    EXPECT_EQ(fps->stringValue(), QStringLiteral("60"));
    typeThenPress("45", Qt::Key_Escape);
    EXPECT_FALSE(fps->isEditing());
    EXPECT_EQ(fps->stringValue(), QStringLiteral("60"));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(done, 0);
    vc->doneButtonAction();
    ASSERT_EQ(done, 1);
    EXPECT_EQ(KFExportParameterData::shareParameterData().exportModel.r, QStringLiteral("60"));
    // The rate typed is not lost without a word.
    EXPECT_TRUE(vc->sizeNotice().contains(QStringLiteral("90 fps"))) << vc->sizeNotice().toStdString();
}

TEST(AdvancedSettings, FieldsBoundWhenLeftAndTheCustomSizeTakesThePreviousOne)
{
    useFormat(KFExportFormatMp4);
    KFSettingWindowController window(1, true, true);
    ASSERT_TRUE(wt::showActive(window));
    KFSettingVideoView* v = window.contentViewController()->videoView();

    // The size before the custom choice fills the fields.
    v->popUpMenu->items().at(1)->popUpMenuItemMouseDown(v->popUpMenu->items().at(1)); // 1280x720
    EXPECT_EQ(v->resolutionButton->title(), QStringLiteral("1280x720"));
    EXPECT_FALSE(v->resolutionWCustomLabel->isVisibleTo(v));
    v->popUpMenu->items().last()->popUpMenuItemMouseDown(v->popUpMenu->items().last());
    EXPECT_TRUE(v->resolutionWCustomLabel->isVisibleTo(v));
    EXPECT_EQ(v->resolutionWCustomLabel->stringValue(), QStringLiteral("1280"));
    EXPECT_EQ(v->resolutionHCustomLabel->stringValue(), QStringLiteral("720"));

    // Leaving a field applies its upper bound alone: 4000 becomes 1920, and a height of 1000 stays
    // as typed. Each field is bounded by itself, without regard to the other side.
    const struct {
        KFLabel* field;
        const char *typed, *left;
    } cases[] = {{v->fpsCustomLabel, "90", "60"},
                 {v->bitRateCustomLabel, "123456", "99999"},
                 {v->resolutionWCustomLabel, "4000", "1920"},
                 {v->resolutionHCustomLabel, "1000", "1000"},
                 {v->fpsCustomLabel, "0", "0"}}; // lower bounds wait for Done
    for (const auto& c : cases) {
        c.field->setStringValue(QString::fromLatin1(c.typed));
        // Stands for a press outside the field, by calling the handler directly. Nothing here
        // needs the second argument, so it is null.
        v->labelMouseDownOutView(c.field, nullptr);
        EXPECT_EQ(c.field->stringValue(), QString::fromLatin1(c.left)) << c.typed;
    }

    // Qualities put the container's default rates on the bit-rate button.
    KFSettingViewController* vc = window.contentViewController();
    const char* rates[] = {"7000", "5000", "4000"};
    // The loop ends on quality 2, so the press on quality 0 further down is a real change.
    for (int q : {0, 1, 2}) {
        wt::click(vc->qualityView()->qualityView()->button(q), QPoint(8, 10));
        EXPECT_EQ(v->bitRateButton->title(), QString::fromLatin1(rates[q]));
    }
    // With the bit rate on "自定义", a quality changes only what Done returns.
    ASSERT_TRUE(v->bitRateButton->selectItemWithTitle(kCustom));
    v->bitRateCustomLabel->setStringValue(QStringLiteral("2500"));
    wt::click(vc->qualityView()->qualityView()->button(0), QPoint(8, 10));
    // A bit rate typed by hand outranks the quality's: neither the button nor the 2500 in the
    // field may change.
    EXPECT_EQ(v->bitRateButton->title(), kCustom);
    EXPECT_EQ(v->bitRateCustomLabel->stringValue(), QStringLiteral("2500"));
    // No quality has the index −1, so the 0 checked below can only have come from the signal.
    int returned = -1;
    QObject::connect(vc, &KFSettingViewController::doneButtonClicked,
                     [&](KFSettingViewController*, KFExportModel&, int q) { returned = q; });
    wt::click(vc->doneButton());
    EXPECT_EQ(returned, 0);
    EXPECT_FALSE(window.isVisible());

    // The warning icon shows its hint while the pointer is over it.
    KFSettingWindowController again(1, true, true);
    ASSERT_TRUE(wt::showActive(again));
    KFSettingVideoView* v2 = again.contentViewController()->videoView();
    // The pointer enters the icon here and leaves it for the pane's corner below. The hint follows
    // these moves alone, with no press.
    wt::moveTo(v2->warningButton, QPoint(7, 7));
    EXPECT_TRUE(v2->warningValView->isVisible());
    EXPECT_EQ(v2->warningValLabel->maximumNumberOfLines(), 4);
    wt::moveTo(v2, QPoint(5, 5));
    EXPECT_FALSE(v2->warningValView->isVisible());
}

TEST(AdvancedSettings, AudioOnlyShapesAndClosingWithoutDone)
{
    // mp3: no video pane; Done writes only the audio values.
    useFormat(KFExportFormatMp3);
    {
        // Each part has a block of its own, so its window is gone before the next useFormat
        // changes the shared settings.
        KFSettingWindowController window(1, false, true);
        KFSettingViewController* vc = window.contentViewController();
        EXPECT_EQ(vc->videoView(), nullptr);
        ASSERT_TRUE(vc->audioView()->bitRateButton->selectItemWithTitle(QStringLiteral("320")));
        vc->doneButtonAction();
        const KFExportModel& m = KFExportParameterData::shareParameterData().exportModel;
        EXPECT_EQ(m.ab, QStringLiteral("320"));
        // With no picture pane, the size and the picture encoder must stay as unset as the mp3
        // format left them.
        EXPECT_EQ(m.s(), QString());
        EXPECT_EQ(m.vcodec, QString());
        // In the order of the quality buttons, so index 0 stands for the highest rate.
        EXPECT_EQ(vc->currentBitRateArray(), (QStringList{"320", "192", "128"})) << "qualities name sound rates";
    }
    // A 1:1 project offers its sizes and "自定义".
    useFormat(KFExportFormatMp4, KFAspectRationType1x1);
    {
        KFSettingWindowController window(1, true, true);
        KFSettingVideoView* v = window.contentViewController()->videoView();
        EXPECT_EQ(v->resolutionButton->title(), QStringLiteral("1080x1080"));
        QStringList rows;
        // Unlike the bare menu above, the pane's menu has a row for every size, so row 0 is the
        // first size and row 1 is 720x720.
        for (auto* it : v->popUpMenu->items())
            rows.append(it->contentView()->titleString());
        // Every size has its row, the first too (mended: it could not be chosen again).
        EXPECT_EQ(rows, (QStringList{"1080x1080", "720x720", "480x480", kCustom}));
        v->popUpMenu->items().at(1)->popUpMenuItemMouseDown(v->popUpMenu->items().at(1));
        EXPECT_EQ(v->resolutionButton->title(), QStringLiteral("720x720"));
        // Going back to the first size after another has been chosen must work like any other
        // choice.
        v->popUpMenu->items().at(0)->popUpMenuItemMouseDown(v->popUpMenu->items().at(0));
        EXPECT_EQ(v->resolutionButton->title(), QStringLiteral("1080x1080"));
    }
    // The title bar's close writes nothing.
    useFormat(KFExportFormatMp4);
    {
        KFSettingWindowController window(1, true, true);
        ASSERT_TRUE(wt::showActive(window));
        KFSettingVideoView* v = window.contentViewController()->videoView();
        // The choice reaches only the window's own button. Until Done is pressed, the shared
        // settings keep the 25 that useFormat loaded.
        ASSERT_TRUE(v->fpsButton->selectItemWithTitle(QStringLiteral("60")));
        window.close();
        EXPECT_EQ(KFExportParameterData::shareParameterData().exportModel.r, QStringLiteral("25"));
    }
    // The shape is shared with later tests, and the 1:1 part above changed it. Setting it here
    // keeps the end state the same whichever part comes last.
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
}
