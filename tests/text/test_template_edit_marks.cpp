// A saved text template edited as the user does it, with real presses and
// keys: every edit of what the project file keeps marks the project changed;
// selecting a layer (a click on its box over the preview) is no edit, and a
// done after it changes nothing: no undo step, no new picture, the same place.
#include "../controls/FieldTyping.h"
#include "KFButton.h"
#include "KFCropTextView.h"
#include "KFEditSegmentView.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "KFSubtitleModels.h"
#include "KFTextCaptionBuilder.h"
#include "KFVideoSubtitleView.h"
#include "NotificationCenter.h"
#include "OrbitalTextView.h"
#include "ProjectItemMapping.h"
#include "TemplatePackage.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "TrackItems.h"
#include "VEMediaManager.h"
#include "VENotificationValues.h"
#include "VerbalContentView.h"
#include "rdve_testing.h"

#include <QDateTime>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A caption bar: a coloured strip along the foot of the picture with a title on it.
const QByteArray kCaptionBar = R"({
  "name": "Bar", "width": 0,
  "colorRect": [{"color": [20, 60, 160], "showRect": [0.0, 0.72, 0.0, 0.08]}],
  "text": [{"textContent": "Reelwright", "fontName": "DejaVu Sans", "fontColor": [255, 255, 255],
            "showRect": [0.08, 0.74, 0.5, 0.1], "multiLine": 1}]})";

// Compares exactly, with no tolerance: a place turned into pixels and back that comes out a hair
// different counts as moved.
bool samePlace(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Each test gets its own window, overlay and panel, while the preview composition, the
// notification centre and the project's changed flag are shared by the whole process. So SetUp
// builds and connects, openSaved puts one template under edit, and TearDown puts the shared parts
// back. A test may call openSaved again once it has taken the previous item out of the
// composition.
struct TemplateEditMarks : ::testing::Test {
    void SetUp() override
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        if (!shared.hVirualVideo())
            shared.setHVirualVideo(rdVEVirtualVideoCreate());
        shared.setVideoFrameSize(QSizeF(kW, kH));
        rdVESetFrameSize(shared.hVirualVideo(), kW, kH);
        // The window is 1240 by 700: overlay from x 0 to 640, panel from 640 to 1200, and the
        // small spare widget at 1220, 680. None overlap, so a press at a window point reaches the
        // widget it was meant for.
        window.resize(kW + 600, 700);
        overlay = new KFVideoSubtitleView(&window);
        overlay->setGeometry(0, 0, kW, kH);
        panel = new OrbitalTextView(QRect(kW, 0, 560, 600), &window);
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(kW + 580, 680, 20, 20);
        // Presses sent through the window need it shown. A failed assertion in SetUp skips the
        // test body but still runs TearDown, which is why TearDown checks for a null item.
        ASSERT_TRUE(wt::showActive(window));
        // The preview area hands the panel's changes and its done to the overlay.
        auto& nc = NotificationCenter::defaultCenter();
        nc.addObserver(&observer, QStringLiteral("SubtitleChangeTextInEditNotification"), [this](const Notification& n) {
            const auto layer = kfnote::value<KFSubtitleBaseModelPtr>(n.userInfo, QStringLiteral("textModel"));
            // A layer of another kind, such as the bar, gives null in the cast and is not passed
            // on.
            if (auto text = std::dynamic_pointer_cast<KFSubtitleTextModel>(layer))
                overlay->subtitleChangeTextInEdit(text);
        });
        nc.addObserver(&observer, QStringLiteral("SubtitleDoneClickedInEditNotification"), [this](const Notification& n) {
            overlay->subtitleDoneClickedInEdit(kfnote::value<KFSubtitleBaseModelPtr>(n.userInfo, QStringLiteral("subtitleModel")));
        });
        // Counts from SetUp on and is not reset by openSaved, so a test that reads it opens the
        // template just once.
        nc.addObserver(&observer, QStringLiteral("SubtitleLayersChangedNotification"),
                       [this](const Notification&) { ++undoSteps; });
        config = rwtest::makeTemplatePackage(kCaptionBar);
        ASSERT_FALSE(config.isEmpty());
    }
    void TearDown() override
    {
        // The caption has to leave the composition before the composition is destroyed. The item
        // is null here when a test has already removed its own.
        if (item)
            KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(item, VEMediaManager::shareVirualVideo());
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        VEVirualVideo::virtualVideoDestory(shared.hVirualVideo());
        // With the handle cleared, the next SetUp sees none and creates a fresh composition.
        shared.setHVirualVideo(nullptr);
        // The flag lives in a singleton that outlasts the fixture, so a mark left by this test
        // would show up in the next.
        KFProjectManager::sharedManager().setIsProjectChanged(false);
    }
    // The template as a saved project gives it back: built once, its layers
    // through the project file's records, built again from them; then opened
    // for editing in the overlay and the panel on layer `selected`, with the
    // project as it was saved.
    void openSaved(int selected)
    {
        VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
        auto first = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 1.0, 0, 3);
        KFTextCaptionBuilder::shared().setUpText(config, first, 0, shared);
        // Passing through the records leaves the layers with only what a project file carries, not
        // whatever else the first build set on them.
        const auto saved = ProjectItemMapping::recordsToLayers(ProjectItemMapping::layersToRecords(first->subtitleArray()));
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(first, shared);
        item = rwtest::trackItem(KFMaterialTypeTextTemplate, config, 1.0, 0, 3);
        // The saved layers are given to the item before setUpText, so that the build starts from
        // them.
        item->setSubtitlePVEArray(saved);
        KFTextCaptionBuilder::shared().setUpText(config, item, 0, shared);
        // Layer 0 is the bar and layer 1 the title. The tests index the layers, the overlay's
        // boxes and `found` by these positions.
        ASSERT_EQ(item->subtitleArray().size(), 2);
        title = std::dynamic_pointer_cast<KFSubtitleTextModel>(item->subtitleArray()[1]);
        ASSERT_TRUE(title);
        ASSERT_EQ(title->textContent, QStringLiteral("Reelwright"));
        // Cleared after the build but before the overlay and the panel get the item, so a mark
        // made by opening alone is still caught by the tests.
        KFProjectManager::sharedManager().setIsProjectChanged(false);
        item->setSelectedSubtitle(selected);
        // Taken before the overlay and the panel see the layers, so it also shows up changes made
        // by opening. A plain copy of the list would share the layer objects and change along with
        // them.
        found = KFTextCaptionBuilder::snapshotLayers(item->subtitleArray());
        overlay->setMaterialModel(item);
        panel->setSubtitleModel(item->subtitleArray()[selected]);
        QApplication::processEvents();
    }
    // Null when there is no second box or it is of another type, so callers assert it before use.
    KFCropTextView* titleBox() const { return qobject_cast<KFCropTextView*>(overlay->textViewArray().value(1)); }
    static bool changed() { return KFProjectManager::sharedManager().isProjectChanged(); }

    static constexpr int kW = 640, kH = 360;
    QWidget window;
    QObject observer;
    // The window is the parent of these three widgets and deletes them.
    KFVideoSubtitleView* overlay = nullptr;
    OrbitalTextView* panel = nullptr;
    QWidget* elsewhere = nullptr;
    QString config;
    KFTrackMaterialModelPtr item;
    KFTrackMaterialModel::SubtitleList found;  // the layers as the project held them
    // The same object as the item's layer 1, so edits can be read from it directly. Each openSaved
    // points it at the new item's title.
    std::shared_ptr<KFSubtitleTextModel> title;
    int undoSteps = 0;
};

// A press at the centre of `box`, a drag by `travel` in two steps and a release,
// at window points (the box moves under the pointer).
void drag(QWidget* window, QWidget* box, QPoint travel)
{
    const QPoint start = wt::inWindow(box, box->rect().center());
    // Sent to the window rather than to the box, so Qt finds the widget under the pointer as it
    // does for a real press.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, start);
    // For a travel of (30, -40) the pointer goes to (15, -20) and then (30, -40) from the start.
    // Events run after each step so the box can follow before the next.
    for (const QPoint& step : {start + travel / 2, start + travel}) {
        QTest::mouseMove(window->windowHandle(), step);
        QApplication::processEvents();
    }
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, start + travel);
    QApplication::processEvents();
}

} // namespace

// The flag is read once after the edit and again after done: the first shows that the edit itself
// marks the project, the second that done does not take the mark away.
TEST_F(TemplateEditMarks, EveryEditOfALayerMarksTheProjectChanged)
{
    struct Case {
        const char* name;
        std::function<void(TemplateEditMarks&)> edit;
        // Tells an edit that missed its widget apart from one that arrived but left no mark.
        std::function<bool(TemplateEditMarks&)> done;  // the edit reached the layer
    };
    const Case cases[] = {
        {"字号 typed 60 and Return",
         [](TemplateEditMarks& f) {
             RDTextField* size = f.panel->styleView()->sizeTextField();
             wt::click(size, {5, 5});
             QWidget* editor = size->currentEditor();
             // A failed assertion in an edit ends only that function; the loop then stops at its
             // own check that the edit reached the layer.
             ASSERT_NE(editor, nullptr);
             // Selects the old number so that 60 replaces it instead of being added to it.
             QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(editor, QStringLiteral("60"));
             QTest::keyClick(editor, Qt::Key_Return);
             wt::click(f.elsewhere, {3, 3});
         },
         [](TemplateEditMarks& f) { return f.title->fontSize == 60; }},
        {"bold clicked", [](TemplateEditMarks& f) { wt::click(f.panel->styleView()->boldBtn()); },
         [](TemplateEditMarks& f) { return f.title->bold; }},
        {"a word typed in the content box",
         [](TemplateEditMarks& f) {
             QPlainTextEdit* box = f.panel->contentView()->contentTextView();
             box->setFocus();
             // The cursor goes to the end so that the typed text, with its leading space, makes
             // "Reelwright film".
             box->moveCursor(QTextCursor::End);
             QTest::keyClicks(box, QStringLiteral(" film"));
         },
         [](TemplateEditMarks& f) { return f.title->textContent == QStringLiteral("Reelwright film"); }},
        {"an animation picked on 动效",
         [](TemplateEditMarks& f) {
             wt::click(static_cast<QWidget*>(f.panel->segmentView()->buttons().at(1)));
             ASSERT_TRUE(f.panel->effectView()->isVisible());
             EffectButton* tile = f.panel->effectView()->tiles().value(3);
             ASSERT_TRUE(tile);
             // The tile may lie outside the visible part of the scroll area, where a click would
             // miss it.
             f.panel->effectView()->dynamicScrollView()->ensureWidgetVisible(tile);
             wt::click(tile, {50, 50});
         },
         [](TemplateEditMarks& f) { return f.title->motion == 3; }},
        {"the title's box dragged on the preview",
         [](TemplateEditMarks& f) {
             ASSERT_TRUE(f.titleBox());
             // 40 of the 360 pixels is about 0.11 of the height: a top near 0.74 goes to about
             // 0.63, clear of the 0.7 limit checked below.
             drag(&f.window, f.titleBox(), QPoint(30, -40));
         },
         [](TemplateEditMarks& f) { return f.title->rtShow.top < 0.7f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSaved(1);
        ASSERT_FALSE(changed()) << "opened for editing";
        c.edit(*this);
        ASSERT_TRUE(c.done(*this)) << "the edit reached the layer";
        EXPECT_TRUE(changed()) << "the edit";
        panel->doneButtonAction();
        EXPECT_TRUE(changed()) << "done";
        // Removal needs the item, so it comes before the reset; the reset then keeps TearDown from
        // removing it a second time.
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(item, VEMediaManager::shareVirualVideo());
        item.reset();
        QTest::qWait(150);  // the overlay lets its boxes go
    }
}

TEST_F(TemplateEditMarks, AnUndoOrRedoOfTheLayersMarksTheProjectChanged)
{
    openSaved(1);
    const auto before = KFTextCaptionBuilder::snapshotLayers(item->subtitleArray());
    wt::click(panel->styleView()->boldBtn());
    panel->doneButtonAction();
    const auto after = KFTextCaptionBuilder::snapshotLayers(item->subtitleArray());
    // The order matters: undo goes from the bold title back to the plain one, and redo from there
    // to bold again, so each restore has something to change.
    for (const auto& [name, layers] : {std::pair{"undo", before}, std::pair{"redo", after}}) {
        SCOPED_TRACE(name);
        // The bold click, and then the undo, have already marked the project; without this the
        // check below would pass on the old mark.
        KFProjectManager::sharedManager().setIsProjectChanged(false);
        ASSERT_TRUE(KFTextCaptionBuilder::shared().restoreLayers(item, layers, VEMediaManager::shareVirualVideo()));
        EXPECT_TRUE(changed());
    }
}

TEST_F(TemplateEditMarks, ClickingALayerAndDoneChangesNothing)
{
    // Opened on the bar; the user clicks the bar, then the title's box, changes
    // nothing, and is done.
    openSaved(0);
    const auto layers = KFTextCaptionBuilder::snapshotLayers(item->subtitleArray());
    const QDir captions(KFFileManager::sharedManager().subtitlesImagePath());
    // Lists each file's name with its modification time, so a picture written again under the same
    // name is noticed as well as a new one.
    const auto pictures = [&captions] {
        QStringList out;
        for (const QFileInfo& f : captions.entryInfoList(QDir::Files))
            out << f.fileName() + QLatin1Char(' ') + QString::number(f.lastModified().toMSecsSinceEpoch());
        return out;
    };
    const QStringList picturesBefore = pictures();
    QWidget* bar = overlay->textViewArray().value(0);
    ASSERT_TRUE(bar);
    wt::click(bar, bar->rect().center());
    // Waits out the double-click interval so that the two clicks stay two single clicks.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    KFCropTextView* box = titleBox();
    ASSERT_TRUE(box);
    wt::click(box, box->rect().center());
    // Shows that the click did select the title; otherwise the checks for no change would pass
    // because nothing had happened.
    ASSERT_EQ(panel->subtitleModel(), item->subtitleArray()[1]) << "the panel follows the click";
    EXPECT_FALSE(changed()) << "a click";
    panel->doneButtonAction();
    // Gives work that done may have put off time to run before the checks.
    QTest::qWait(150);

    EXPECT_FALSE(changed()) << "done";
    EXPECT_EQ(undoSteps, 0);
    EXPECT_EQ(pictures(), picturesBefore) << "no picture written";
    ASSERT_EQ(item->subtitleArray().size(), layers.size());
    for (qsizetype i = 0; i < layers.size(); ++i) {
        SCOPED_TRACE(i);
        const KFSubtitleBaseModelPtr& now = item->subtitleArray()[i];
        EXPECT_TRUE(samePlace(now->rtShow, layers[i]->rtShow))
            << now->rtShow.left << "," << now->rtShow.top << "," << now->rtShow.right << "," << now->rtShow.bottom
            << " was " << layers[i]->rtShow.left << "," << layers[i]->rtShow.top << "," << layers[i]->rtShow.right
            << "," << layers[i]->rtShow.bottom;
        EXPECT_EQ(now->filePath, layers[i]->filePath);
    }
    // Compared with `found`, taken before opening, where `layers` was taken after it: opening must
    // not give the title a size either.
    EXPECT_EQ(title->fontSize, std::dynamic_pointer_cast<KFSubtitleTextModel>(found[1])->fontSize);
}

TEST_F(TemplateEditMarks, ACommitOfTheValuesTheFieldsShowChangesNothing)
{
    // A title sized and turned by drags holds finer values than its fields show.
    openSaved(1);
    // Set on the layer directly, past the panel, so these values make no edit; binding the layer
    // to the panel again fills the fields from them.
    title->fontSize = 52.7;
    title->angle = 12.4;
    title->alpha = 0.555;
    title->strokeWidth = 2.5;
    panel->setSubtitleModel(title);
    TextStyleView* style = panel->styleView();
    for (RDTextField* field : {style->sizeTextField(), style->rotateTextField(), style->alphaTextField(),
                               style->strokeTextField()}) {
        wt::click(field, {5, 5});
        // With no editor open, the click elsewhere would commit nothing and the test would prove
        // nothing.
        ASSERT_NE(field->currentEditor(), nullptr);
        wt::click(elsewhere, {3, 3});
    }
    // Exact on purpose: a rounded size such as 53 written back from the field would fail.
    EXPECT_EQ(title->fontSize, 52.7);
    EXPECT_EQ(title->angle, 12.4);
    EXPECT_EQ(title->alpha, 0.555);
    EXPECT_EQ(title->strokeWidth, 2.5);
    EXPECT_FALSE(changed());
}

TEST_F(TemplateEditMarks, AnEditsUndoStepGivesBackTheLayersAsTheProjectHeldThem)
{
    // The title has no size of its own (it fits its place); its box takes one
    // while the layers are edited.
    struct Case {
        const char* name;
        int selected;
        std::function<void(TemplateEditMarks&)> edit;
        bool titleTouched;
    };
    const Case cases[] = {
        {"the bar dragged", 0,
         [](TemplateEditMarks& f) {
             QWidget* bar = f.overlay->textViewArray().value(0);
             ASSERT_TRUE(bar);
             drag(&f.window, bar, QPoint(20, -30));
         },
         false},
        {"the title made bold", 1, [](TemplateEditMarks& f) { wt::click(f.panel->styleView()->boldBtn()); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openSaved(c.selected);
        const auto foundTitle = std::dynamic_pointer_cast<KFSubtitleTextModel>(found.value(1));
        ASSERT_TRUE(foundTitle);
        ASSERT_EQ(foundTitle->fontSize, 0);
        // Stays empty if no notification comes, so the size check after done fails on 0 against 2.
        KFTrackMaterialModel::SubtitleList origin;
        QObject listener;
        NotificationCenter::defaultCenter().addObserver(
            &listener, QStringLiteral("SubtitleLayersChangedNotification"), [&origin](const Notification& n) {
                origin = n.userInfo.value(QStringLiteral("originSubtitleArray")).value<KFTrackMaterialModel::SubtitleList>();
            });
        c.edit(*this);
        panel->doneButtonAction();
        // The handler holds a reference to `origin`, so it is taken off before `origin` and the
        // listener go out of scope at the end of the round.
        NotificationCenter::defaultCenter().removeObserver(&listener);
        ASSERT_EQ(origin.size(), found.size()) << "one undo step";
        EXPECT_TRUE(KFTextCaptionBuilder::sameLayers(origin, found)) << "its undo gives back the layers as they were";
        const auto before = std::dynamic_pointer_cast<KFSubtitleTextModel>(origin.value(1));
        ASSERT_TRUE(before);
        EXPECT_EQ(before->fontSize, 0);
        // Only for the bar's case: a title that was itself edited takes on a size.
        if (!c.titleTouched)
            EXPECT_EQ(title->fontSize, 0) << "a layer left alone keeps what it had";
        KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(item, VEMediaManager::shareVirualVideo());
        item.reset();
        QTest::qWait(150);
    }
}

TEST_F(TemplateEditMarks, ATitleWithoutASizeOfItsOwnTakesOneOnlyWithAnEdit)
{
    // The title fits its place: its box and the panel show the size that fills
    // it, while the layer, as a save would write it, stays as the project held
    // it until the user edits it.
    openSaved(1);
    ASSERT_EQ(std::dynamic_pointer_cast<KFSubtitleTextModel>(found.value(1))->fontSize, 0);
    EXPECT_EQ(title->fontSize, 0) << "opened for editing";
    EXPECT_TRUE(KFTextCaptionBuilder::sameLayers(KFTextCaptionBuilder::snapshotLayers(item->subtitleArray()), found));
    // The record is what a save writes, so the size on show must not have reached it.
    EXPECT_EQ(ProjectItemMapping::layersToRecords(item->subtitleArray()).at(1)->FontSize, 0);
    // Kept from before the edit, to be compared with the size the title holds after done.
    const int shown = panel->styleView()->sizeTextField()->intValue();
    EXPECT_GT(shown, 1) << "the panel shows the size the box draws at";
    ASSERT_TRUE(titleBox());
    EXPECT_GT(titleBox()->font().pointSizeF(), 1);

    wt::click(panel->styleView()->boldBtn());
    ASSERT_TRUE(title->bold);
    panel->doneButtonAction();
    EXPECT_EQ(undoSteps, 1);
    EXPECT_EQ(title->fontSize, shown) << "the edited title keeps the size it was shown at";
}
