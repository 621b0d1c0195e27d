// The clip edit panel: its page lists and tab bars, reset, cancel and done,
// with the engine calls they cause.
#include "EditPanelFixture.h"

#include "KFButton.h"
#include "KFEditPage.h"
#include "KFEditSegmentView.h"
#include "KFEditTextPage.h"
#include "KFLabel.h"
#include "NotificationCenter.h"
#include "PaletteView.h"
#include "SetUpSegmentView.h"
#include "SkinMainView.h"
#include "VENotificationValues.h"
#include "YZButton.h"

#include <QStackedWidget>

using namespace edittest;

namespace {

// Reads the titles from the buttons themselves, in bar order, so comparing with an expected list
// checks wording and order together.
QStringList tabTitles(KFEditMainView* panel)
{
    QStringList out;
    for (KFButton* b : panel->segmentView()->buttons())
        out << b->title();
    return out;
}

// Records the names (and user info) of the notifications the panel posts.
struct Posted {
    // The observers are registered under this object, and their callbacks hold a pointer to the
    // surrounding struct, so a Posted must stay where it was built and not be copied.
    QObject owner;
    QStringList names;
    // Filled in step with names: infos[i] is the user info of names[i] as long as neither list is
    // cleared on its own.
    QList<QVariantMap> infos;
    Posted()
    {
        for (const char* n : {"EditVideoDoneNotification", "EditVideoCancelNotification",
                              "EditVideoRedrawPicturesNotification"}) {
            NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(n), [this](const Notification& note) {
                names << note.name;
                infos << note.userInfo;
            });
        }
    }
};

} // namespace

TEST(KFEditEnum, TitlesAndIdentifiers)
{
    struct Case {
        // A plain number, so the table can also hold values such as 2 and 15, which give an empty
        // title and an empty identifier. 13 and 14 have a title but no identifier.
        unsigned type;
        const char* title;
        const char* identifier;
    } cases[] = {
        {0, "视频", "video"},   {1, "视频", "photo"},     {2, "", ""},          {5, "视频", "pipSticker"},
        {6, "调色", "palette"}, {7, "美颜", "skin"},      {9, "蒙版", "mask"},   {11, "绿屏抠像", "greenScreen"},
        {12, "音频", "audio"},  {13, "样式", ""},         {14, "动效", ""},     {15, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KFEditEnum::stringFromTabItemType(c.type), QString::fromUtf8(c.title)) << c.type;
        EXPECT_EQ(KFEditEnum::identifierFromTabItemType(c.type), QString::fromLatin1(c.identifier)) << c.type;
    }
}

TEST_F(EditPanel, EachItemTypeGetsItsTabs)
{
    // One item serves every row; only its material type changes before it is opened again. The
    // rows therefore also test the switch from one kind of panel to the next, and their order
    // matters.
    auto item = rwtest::trackItem(KFMaterialTypeVideo, QString(), 0, 0, 2);
    struct Case {
        unsigned type;
        QStringList tabs;       // empty: no tab bar
        bool notice;            // "无可设置参数"
        bool text;              // the text page
    };
    const QStringList mainVideo{"视频", "调色", "美颜", "动效", "音频"};
    const QStringList pip{"视频", "调色", "美颜", "混合", "蒙版", "动效"};
    const Case cases[] = {
        {0, mainVideo, false, false},
        {1, {"视频", "调色", "美颜", "动效"}, false, false},   // a main-track picture has no sound
        {2, mainVideo, false, false},
        {4, pip + QStringList{"音频"}, false, false},
        {7, {}, false, true},
        {5, pip, false, false},                                // after a text item: cancel again
        {6, pip + QStringList{"音频"}, false, false},
        {12, {}, false, false},
        {9, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        item->setMaterialType(c.type);
        // Only type 7 is opened as text. Type 9 is opened for editing like the rest and still has
        // to end up with nothing but the notice.
        open(item, c.type, c.type == 7 ? KFEditViewShowTypeText : KFEditViewShowTypeEdit);
        EXPECT_EQ(panel->noParameterLabel()->isVisible(), c.notice);
        EXPECT_TRUE(panel->doneButton()->isVisible());
        EXPECT_EQ(panel->cancelButton()->isVisible(), !c.text);
        EXPECT_EQ(panel->isTextPage(), c.text);
        // The pointer is tested first, so a panel that has no text view counts as not showing one.
        EXPECT_EQ(panel->textView() && panel->textView()->isVisible(), c.text);
        // The text page and the notice replace the whole tab area, reset button included. The
        // checks after this block expect those parts to be visible, so these rows stop here.
        if (c.text || c.notice) {
            EXPECT_FALSE(panel->segmentView()->isVisible());
            EXPECT_FALSE(panel->tabView()->isVisible());
            EXPECT_FALSE(panel->resetButton()->isVisible());
            continue;
        }
        EXPECT_TRUE(panel->resetButton()->isVisible());
        EXPECT_TRUE(panel->tabView()->isVisible());
        if (c.tabs.isEmpty()) {
            // A single page (audio): no tab bar, the page starts at the top.
            EXPECT_FALSE(panel->segmentView()->isVisible());
            EXPECT_EQ(panel->tabView()->geometry(), QRect(15, 20, 620 - 30, 760 - 95));
            // The page list is filled even when no tab bar is shown; a single entry is what leaves
            // the bar out.
            EXPECT_EQ(panel->editTypeArray(), QList<KFEditTabItemType>{KFEditTabItemTypeAudio});
        } else {
            EXPECT_TRUE(panel->segmentView()->isVisible());
            EXPECT_EQ(tabTitles(panel), c.tabs);
            // Compared with the single page, the top moves down by 42 and the height shrinks by
            // 42, so the bottom edge stays at 685: 20 + 665 there, 62 + 623 here.
            EXPECT_EQ(panel->tabView()->geometry(), QRect(15, 62, 620 - 30, 760 - 137));
            EXPECT_EQ(panel->tabView()->count(), c.tabs.size());
        }
    }
}

TEST_F(EditPanel, TabBarGeometryAndClicks)
{
    auto item = rwtest::trackItem(KFMaterialTypeImage, QString(), 0, 0, 2);
    open(item, KFMaterialTypeImage);
    KFEditSegmentView* bar = panel->segmentView();
    ASSERT_EQ(bar->buttons().size(), 4);
    EXPECT_DOUBLE_EQ(bar->stripFrame().width(), 380);
    EXPECT_DOUBLE_EQ(bar->stripFrame().x(), (bar->width() - 380) / 2.0);
    // Four buttons share the 380 strip with three gaps of 1: (380 − 3) / 4 = 94.25. The step is
    // then 95.25, so the last button starts at 285.75 and ends exactly at 380.
    EXPECT_DOUBLE_EQ(bar->buttonFrame(0).width(), 94.25);
    EXPECT_DOUBLE_EQ(bar->buttonFrame(3).x(), 3 * 95.25);
    EXPECT_DOUBLE_EQ(bar->buttonFrame(3).right(), 380);
    EXPECT_EQ(bar->buttons()[0]->buttonState(), KFButtonStateSelected);

    // One click has to reach the panel's index, the page stack, both button states and the bar's
    // title.
    clickTab(2);
    EXPECT_EQ(panel->currentIndex(), 2);
    EXPECT_EQ(panel->tabView()->currentWidget(), panel->page(KFEditTabItemTypeSkin));
    EXPECT_EQ(bar->buttons()[2]->buttonState(), KFButtonStateSelected);
    EXPECT_EQ(bar->buttons()[0]->buttonState(), KFButtonStateNormal);
    EXPECT_EQ(bar->title(), QStringLiteral("美颜"));

    // Clicking the selected tab does nothing: the panel hears nothing of it.
    struct Spy : KFEditSegmentViewDelegate {
        int calls = 0;
        void editSegmentView(KFEditSegmentView*, int64_t) override { ++calls; }
    } spy;
    // The spy takes the panel's place as listener, so the panel does not follow the next clicks.
    // The bar still stands on tab 2, which makes the first click a repeat and the second a real
    // change.
    bar->mDelegate = &spy;
    clickTab(2);
    EXPECT_EQ(spy.calls, 0);
    clickTab(1);
    EXPECT_EQ(spy.calls, 1);
    // The spy ends with this test body while the bar lives on, so the bar must not keep pointing
    // to it.
    bar->mDelegate = panel;
}

TEST(SetUpSegmentView, WidthsAndSelection)
{
    SetUpSegmentView row;
    row.resize(700, 30);
    row.init({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 20);
    // (700 − 40) / 3 − 1 − 1
    ASSERT_EQ(row.buttons().size(), 3);
    // Each share is 660 / 3 = 220. A button is 218 wide with a gap of 1 after it, so the second
    // starts 219 after the left margin of 20, at 239.
    EXPECT_EQ(row.buttons()[1]->x(), 20 + 219);
    EXPECT_EQ(row.buttons()[0]->buttonState(), KFButtonStateSelected);
    // An index past the end is clamped to the last button, here from 9 to 2, and the earlier
    // selection is cleared.
    row.setCurrentIndex(9);
    EXPECT_EQ(row.currentIndex(), 2);
    EXPECT_EQ(row.buttons()[2]->buttonState(), KFButtonStateSelected);
    EXPECT_EQ(row.buttons()[0]->buttonState(), KFButtonStateNormal);
}

TEST_F(EditPanel, ResetRestoresOnlyTheCurrentTab)
{
    auto item = engineClip();
    open(item, KFMaterialTypeVideo);
    // The casts are unchecked, so tab type and class must be paired correctly by hand; the
    // assertion below only catches a page that is null.
    auto* palette = static_cast<PaletteView*>(panel->page(KFEditTabItemTypePalette));
    auto* skin = static_cast<SkinMainView*>(panel->page(KFEditTabItemTypeSkin));
    ASSERT_TRUE(palette && skin);
    clickTab(1);
    typeInto(palette->field(PaletteView::Contrast), panel, QStringLiteral("40"));
    clickTab(2);
    typeInto(skin->field(SkinMainView::Blur), panel, QStringLiteral("30"));
    // Reset acts on the tab being shown, so the colour page has to be in front again while the
    // skin page also holds a change.
    clickTab(1);
    // Both edits must have arrived first; otherwise an untouched blur after the reset would prove
    // nothing.
    EXPECT_EQ(item->media()->contrast(), 40);
    EXPECT_EQ(item->media()->beautyBlurIntensity(), 30);

    // Let the refreshes the typing scheduled pass first.
    QTest::qWait(300);
    t::clearTrace();
    wt::click(static_cast<QWidget*>(panel->resetButton()));
    EXPECT_EQ(item->media()->contrast(), 0);
    EXPECT_EQ(item->media()->beautyBlurIntensity(), 30);
    EXPECT_EQ(count("rdVESetMediaContrast"), 1u);
    EXPECT_EQ(count("rdVESetMediaBeautyBlurIntensity"), 0u);
    // The panel's own refresh comes 100 ms later.
    const size_t before = count("rdVEPreviewRefresh");
    // The wait keeps the event loop running, which the delayed refresh needs in order to fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(count("rdVEPreviewRefresh") > before); }, 5000));
}

TEST_F(EditPanel, CancelRestoresEveryPageInListOrderAndRefreshesOnceLater)
{
    auto item = engineClip();
    // Set before opening, so it belongs to the state cancel returns to. Ending at −20 and not 0
    // shows that cancel restores the opening values, not the defaults.
    item->media()->setSaturability(-20);
    open(item, KFMaterialTypeVideo);
    auto* palette = static_cast<PaletteView*>(panel->page(KFEditTabItemTypePalette));
    auto* skin = static_cast<SkinMainView*>(panel->page(KFEditTabItemTypeSkin));
    // The skin page is edited before the colour page, the reverse of the list order, so the order
    // expected below cannot come from the order of the edits.
    clickTab(2);
    typeInto(skin->field(SkinMainView::ThinFace), panel, QStringLiteral("-30"));
    clickTab(1);
    typeInto(palette->field(PaletteView::Contrast), panel, QStringLiteral("55"));
    ASSERT_EQ(item->media()->beautyThinFaceIntensity(), -30);

    Posted posted;
    t::clearTrace();
    wt::click(static_cast<QWidget*>(panel->cancelButton()));
    // Only the rows that changed reach the engine, the colour page first (the
    // video page, first in the list, sends crop and background again).
    std::vector<std::string> rows;
    for (const std::string& c : calls())
        if (c.find("Contrast") != std::string::npos || c.find("Saturation") != std::string::npos
            || c.find("Intensity") != std::string::npos || c.find("Bright") != std::string::npos)
            rows.push_back(c);
    // Saturation passes the filter too, but it was not edited, so its absence here shows that
    // unchanged rows are not sent.
    const std::vector<std::string> expected{"rdVESetMediaContrast", "rdVESetMediaThinFaceIntensity"};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(calls().front(), "rdVESetMediaClip");
    EXPECT_EQ(lastArg("rdVESetMediaContrast"), "0");
    EXPECT_EQ(item->media()->contrast(), 0);
    EXPECT_EQ(item->media()->saturability(), -20);
    EXPECT_EQ(item->media()->beautyThinFaceIntensity(), 0);
    EXPECT_EQ(posted.names, QStringList{QStringLiteral("EditVideoCancelNotification")});
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);
    EXPECT_EQ(panel->parentWidget(), nullptr);
    EXPECT_TRUE(libraryView->isVisible());
    // Must be checked before the event loop runs again, since the refresh is only due later.
    EXPECT_EQ(count("rdVEPreviewRefresh"), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return count("rdVEPreviewRefresh") >= 1; }, 10000));
}

TEST_F(EditPanel, DoneReportsTheLiveObjectsAndTheCopies)
{
    auto item = engineClip();
    item->setIndexValue(3);
    open(item, KFMaterialTypeVideo);
    EXPECT_FALSE(libraryView->isVisible());
    // Changed after opening, so the live media and the copy taken at opening now differ in this
    // flag; that difference brings the redraw notification ahead of done.
    item->media()->setIsReverse(true);  // as the video page would

    Posted posted;
    wt::click(static_cast<QWidget*>(panel->doneButton()));
    EXPECT_EQ(posted.names, (QStringList{QStringLiteral("EditVideoRedrawPicturesNotification"),
                                         QStringLiteral("EditVideoDoneNotification")}));
    // Compares pointers, not contents: the notification must carry the very object on the track.
    // The origin further down must be a different object that still has the old flag.
    EXPECT_EQ(kfnote::value<VEMediaPtr>(posted.infos[0], QStringLiteral("media")), item->media());
    EXPECT_EQ(posted.infos[0].value(QStringLiteral("indexValue")).toLongLong(), 3);
    const QVariantMap& done = posted.infos[1];
    EXPECT_EQ(kfnote::value<VEMediaPtr>(done, QStringLiteral("trackMedia")), item->media());
    const VEMediaPtr origin = kfnote::value<VEMediaPtr>(done, QStringLiteral("originMedia"));
    ASSERT_TRUE(origin);
    EXPECT_NE(origin, item->media());
    EXPECT_FALSE(origin->isReverse());
    EXPECT_EQ(kfnote::value<VEAudioPtr>(done, QStringLiteral("changedAudio")), item->audio());
    EXPECT_TRUE(kfnote::value<VEAudioPtr>(done, QStringLiteral("originAudio")));
    EXPECT_EQ(done.size(), 4);
    EXPECT_TRUE(libraryView->isVisible());
    EXPECT_EQ(KFEditViewManager::sharedManager().editViewShowType(), 0u);

    // Leaving the slot acts exactly as done (without a reverse change: done alone).
    open(item, KFMaterialTypeVideo);
    // Only the names are cleared; infos keeps its earlier entries, so the two lists no longer
    // match by index from here on.
    posted.names.clear();
    // The item was already reversed when it was opened again, so there is no reverse change left
    // to report.
    panel->leaveFor();
    EXPECT_EQ(posted.names, QStringList{QStringLiteral("EditVideoDoneNotification")});
    EXPECT_EQ(panel->parentWidget(), nullptr);

    // A panel that never held an item reports nothing.
    KFEditMainView empty(QRect(0, 0, 400, 500));
    posted.names.clear();
    empty.leaveFor();
    EXPECT_TRUE(posted.names.isEmpty());
}

