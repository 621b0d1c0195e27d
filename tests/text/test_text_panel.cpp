// The text panel and its pages: binding by layer kind, the style page's
// controls (real clicks and typing), the content page, the caption animation
// page.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "../controls/FieldTyping.h"
#include "KFEditMainView.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "KFStepper.h"
#include "YZButton.h"
#include "NotificationCenter.h"
#include "OrbitalTextView.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "TrackItems.h"
#include "VENotificationValues.h"
#include "VerbalContentView.h"
#include "rdve_testing.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetrics>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace t = rdve::testing;
using enginetest::argsOf;

namespace {

// Notifications of one name.
struct Posts {
    // Passed to the notification centre as the observer. A QObject member also makes Posts
    // impossible to copy, which matters because the callback captures this.
    QObject owner;
    // The userInfo maps in the order they were posted, so a test can pick out the first or second
    // one by index.
    QList<QVariantMap> infos;
    // Counting starts at construction. A test that wants to leave out the posts of its own setup
    // creates this object after that setup.
    explicit Posts(const char* name)
    {
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(name),
                                                        [this](const Notification& n) { infos << n.userInfo; });
    }
    int count() const { return int(infos.size()); }
};

// A visible text layer at size 40. Boldness, shadow, rotation, outline width and motion keep the
// model's defaults, so a test that depends on another value sets it itself. The shared pointer
// lets the test go on reading the layer after the panel has written to it, and compare identity.
std::shared_ptr<KFSubtitleTextModel> textLayer(const QString& text = QStringLiteral("标题 Title"))
{
    auto l = std::make_shared<KFSubtitleTextModel>();
    l->subtitleType = KFSubtitleTypeText;
    l->textContent = text;
    l->fontSize = 40;
    l->alpha = 1;
    l->textColor = Qt::white;
    l->borderColor = Qt::white;
    l->shadowColor = Qt::black;
    return l;
}

// Each test gets a new window and panel, but the colour panel is shared by the whole process, so
// its visibility can carry over from one test to the next.
class TextPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(620, 700);
        // A small widget in the corner of the window, outside the panel's 560 x 600 area. The
        // typing helper gets it as somewhere to go other than the field being edited.
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(600, 680, 20, 20);
        panel = new OrbitalTextView(QRect(0, 0, 560, 600), &window);
        // Clicks, typing and the isVisible checks need a window that is really shown. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(wt::showActive(window));
    }
    QWidget window;
    QWidget* elsewhere = nullptr;
    OrbitalTextView* panel = nullptr;
};

// Gives the tabs as titles in display order, so a comparison checks which tabs there are as well
// as their order, and a failure prints readable names.
QStringList tabs(OrbitalTextView* p)
{
    QStringList out;
    for (KFEditTabItemType t : p->segmentView()->titleTypeArray())
        out << KFEditEnum::stringFromTabItemType(t);
    return out;
}

} // namespace

TEST_F(TextPanel, BindingChoosesPagesByLayerKind)
{
    auto image = std::make_shared<KFSubtitleImageModel>();
    image->subtitleType = KFSubtitleTypeImage;
    auto video = std::make_shared<KFSubtitleVideoModel>();
    video->subtitleType = KFSubtitleTypeVideo;
    struct Case {
        const char* name;
        KFSubtitleBaseModelPtr layer;
        QStringList tabs;
        bool style, content, animation;
    };
    // The order matters because one panel goes through all four cases. The style and content pages
    // have to disappear for the image and come back for the missing layer, so state left from an
    // earlier binding makes a case fail.
    const Case cases[] = {
        {"text layer", textLayer(), {QStringLiteral("样式"), QStringLiteral("动效")}, true, true, false},
        {"image layer", image, {QStringLiteral("动效")}, false, false, true},
        {"video layer", video, {QStringLiteral("动效")}, false, false, true},
        {"no layer", nullptr, {QStringLiteral("样式"), QStringLiteral("动效")}, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->setSubtitleModel(c.layer);
        EXPECT_EQ(tabs(panel), c.tabs);
        EXPECT_EQ(panel->styleView()->isVisible(), c.style);
        EXPECT_EQ(panel->contentView()->isVisible(), c.content);
        EXPECT_EQ(panel->effectView()->isVisible(), c.animation);
    }

    // With one tab, clicking it changes nothing.
    panel->setSubtitleModel(image);
    // For an image the animation tab sits at index 0, where a text layer has the style tab. A
    // click handler that went by index alone would bring up the style page here.
    wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(0)));
    EXPECT_TRUE(panel->effectView()->isVisible());
    EXPECT_FALSE(panel->styleView()->isVisible());
    // With two, the second tab shows the animation page.
    panel->setSubtitleModel(textLayer());
    wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(1)));
    EXPECT_TRUE(panel->effectView()->isVisible());
    EXPECT_FALSE(panel->styleView()->isVisible());
    // The tabs swap the style and animation pages. The content page is not part of that swap and
    // stays for a text layer.
    EXPECT_TRUE(panel->contentView()->isVisible());
}

TEST_F(TextPanel, DoneAnnouncesOnlyABoundLayerAndClosesTheColourPanel)
{
    Posts done("SubtitleDoneClickedInEditNotification");
    // Opened first, so that the later check for a hidden panel proves that Done closed it. Closing
    // must work even with no layer bound.
    TextStyleView::sharedColorPanel()->show();
    panel->setSubtitleModel(nullptr);
    panel->doneButtonAction();
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(TextStyleView::sharedColorPanel()->isVisible());

    auto layer = textLayer();
    panel->setSubtitleModel(layer);
    panel->doneButtonAction();
    // Fatal on a wrong count, because the next line indexes the first post.
    ASSERT_EQ(done.count(), 1);
    // The post carries the bound layer itself, compared by pointer, not a copy of it.
    EXPECT_EQ(done.infos[0].value(QStringLiteral("subtitleModel")).value<KFSubtitleBaseModelPtr>(), layer);
}

TEST_F(TextPanel, AnItemWithoutALayerThereLeavesTheEarlierItemAlone)
{
    auto layer = textLayer();
    auto templ = rwtest::trackItem(KFMaterialTypeTextTemplate, QString(), 0, 0, 3);
    templ->setSubtitleArray({layer});
    templ->setSelectedSubtitle(0);
    panel->bindTextItem(templ);
    EXPECT_EQ(panel->subtitleModel(), layer);

    // This item is given no layers, yet its selection points at index 2, so the lookup finds
    // nothing. Binding must then clear the panel and both pages instead of keeping the template's
    // layer.
    auto plain = rwtest::trackItem(KFMaterialTypeText, QString(), 0, 0, 3);
    plain->setSelectedSubtitle(2);
    panel->bindTextItem(plain);
    EXPECT_EQ(panel->subtitleModel(), nullptr);
    EXPECT_EQ(panel->styleView()->textModel(), nullptr);
    EXPECT_EQ(panel->contentView()->textModel(), nullptr);

    Posts changed("SubtitleChangeTextInEditNotification");
    // The controls still accept input with nothing bound. If a page had kept the earlier pointer,
    // this click would turn bold on and the typed x would end up in the template's text.
    wt::click(panel->styleView()->boldBtn());
    QTest::keyClicks(panel->contentView()->contentTextView(), QStringLiteral("x"));
    EXPECT_FALSE(layer->bold);
    EXPECT_EQ(layer->textContent, QStringLiteral("标题 Title"));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(TextPanel, AnItemOpenedFromTheTimelineOpensOnItsTextLayer)
{
    // A template's first layer is its background: opened from the timeline (no
    // layer chosen on the picture), the panel shows the text layer with its
    // styles, not the background's animations alone.
    auto background = std::make_shared<KFSubtitleVideoModel>();
    background->subtitleType = KFSubtitleTypeVideo;
    auto layer = textLayer();
    auto templ = rwtest::trackItem(KFMaterialTypeTextTemplate, QString(), 0, 0, 3);
    templ->setSubtitleArray({background, layer});
    templ->setSelectedSubtitle(0);
    panel->bindTextItem(templ);
    EXPECT_EQ(panel->subtitleModel(), layer);
    // The panel moves the item's own selection from 0 to 1 as well, so item and panel agree on
    // which layer is being edited.
    EXPECT_EQ(templ->selectedSubtitle(), 1);
    EXPECT_EQ(tabs(panel), (QStringList{QStringLiteral("样式"), QStringLiteral("动效")}));
    EXPECT_TRUE(panel->styleView()->isVisible());
    EXPECT_TRUE(panel->contentView()->isVisible());
    // A template without a text layer keeps the layer it has.
    auto still = rwtest::trackItem(KFMaterialTypeTextTemplate, QString(), 0, 0, 3);
    still->setSubtitleArray({background});
    still->setSelectedSubtitle(0);
    panel->bindTextItem(still);
    EXPECT_EQ(panel->subtitleModel(), background);
}

TEST_F(TextPanel, StyleFieldsAreClampedAsTyped)
{
    TextStyleView* style = panel->styleView();
    auto layer = textLayer();
    panel->setSubtitleModel(layer);
    struct Case {
        const char* typed;
        int shown;
        int notices;  // a size left as it was tells nobody
    };
    // The cases build on each other through one layer. From 40, typing 500 gives 150 and one post;
    // clearing the field gives 1 and one post; 0 is raised to 1, which the layer already holds, so
    // nothing is posted; 37 is in range and is posted. Reordering them changes the expected
    // notices.
    for (const Case& c : {Case{"500", 150, 1}, Case{"", 1, 1}, Case{"0", 1, 0}, Case{"37", 37, 1}}) {
        SCOPED_TRACE(c.typed);
        // Created inside the loop, so each case counts from zero.
        Posts changed("SubtitleChangeTextInEditNotification");
        typeInto(style->sizeTextField(), elsewhere, QString::fromLatin1(c.typed));
        EXPECT_EQ(style->sizeTextField()->stringValue(), QString::number(c.shown));
        EXPECT_DOUBLE_EQ(layer->fontSize, c.shown);
        EXPECT_EQ(changed.count(), c.notices);
    }

    // Left by Tab, the typed size is taken as by a click outside: the field
    // shows what the layer holds.
    wt::click(style->sizeTextField(), {5, 5});
    // The click must have opened an editor, since the following keys are sent to it directly.
    ASSERT_NE(style->sizeTextField()->currentEditor(), nullptr);
    // Selects the 37 left by the last case, so that 999 replaces it instead of being added to it.
    QTest::keyClick(style->sizeTextField()->currentEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(style->sizeTextField()->currentEditor(), QStringLiteral("999"));
    QTest::keyClick(style->sizeTextField()->currentEditor(), Qt::Key_Tab);
    EXPECT_EQ(style->sizeTextField()->stringValue(), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(layer->fontSize, 150);

    // Rotation: written to the bound layer, as the slider does, and shown on
    // the slider; with nothing bound the slider goes to 0.
    typeInto(style->rotateTextField(), elsewhere, QStringLiteral("400"));
    EXPECT_EQ(style->rotateTextField()->stringValue(), QStringLiteral("360"));
    EXPECT_DOUBLE_EQ(layer->angle, 360);
    EXPECT_DOUBLE_EQ(style->rotateSlider()->doubleValue(), 360);
    // Created after the 400 entry, so the single post expected below belongs to the 45.
    Posts turned("SubtitleChangeTextInEditNotification");
    typeInto(style->rotateTextField(), elsewhere, QStringLiteral("45"));
    EXPECT_DOUBLE_EQ(layer->angle, 45);
    EXPECT_DOUBLE_EQ(style->rotateSlider()->doubleValue(), 45);
    EXPECT_EQ(turned.count(), 1);
    panel->setSubtitleModel(nullptr);
    typeInto(style->rotateTextField(), elsewhere, QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(style->rotateSlider()->doubleValue(), 0);
    // Typing 30 with nothing bound must not reach the layer that was bound before, which keeps its
    // 45.
    EXPECT_DOUBLE_EQ(layer->angle, 45);
    panel->setSubtitleModel(layer);

    // The outline stepper stays within 0 … 30.
    struct Step {
        double start;
        bool up;
        int clicks;
        int expected;
    };
    // Both runs start one unit from a limit and click three times towards it, so the clicks push
    // against the limit: 29 must stop at 30, and 1 must stop at 0.
    for (const Step& s : {Step{29, true, 3, 30}, Step{1, false, 3, 0}}) {
        layer->strokeWidth = s.start;
        // The start value was written straight to the layer. Binding again makes the page take it
        // up before the clicks.
        panel->setSubtitleModel(layer);
        KFStepper* stepper = style->strokeStepper();
        // The stepper is one widget whose halves act differently: a click 2 pixels from the top
        // steps up, one 2 pixels from the bottom steps down.
        for (int i = 0; i < s.clicks; ++i)
            wt::click(stepper, QPoint(stepper->width() / 2, s.up ? 2 : stepper->height() - 2));
        EXPECT_EQ(int(layer->strokeWidth), s.expected);
        EXPECT_EQ(style->strokeTextField()->stringValue(), QString::number(s.expected));
    }
}

TEST_F(TextPanel, StyleButtonsWriteTheLayerAndPostOnce)
{
    TextStyleView* style = panel->styleView();
    auto layer = textLayer();
    // Set before binding, so the two image checks below show that binding alone brings the buttons
    // in line with the layer.
    layer->bold = true;
    layer->textAlignment = 1;
    panel->setSubtitleModel(layer);
    EXPECT_EQ(style->boldBtn()->imageName(), QStringLiteral("Bold_Selected"));
    // Button numbers are the alignment value plus 800 here: 801 stands for alignment 1, and 800,
    // clicked below, for 0.
    EXPECT_EQ(style->alignmentButton(801)->imageName(), QStringLiteral("btnAlignment_Center_Down"));

    Posts changed("SubtitleChangeTextInEditNotification");
    wt::click(style->boldBtn());
    EXPECT_FALSE(layer->bold);
    EXPECT_EQ(style->boldBtn()->imageName(), QStringLiteral("Bold_Normal"));
    EXPECT_EQ(changed.count(), 1);

    // The pressed alignment button clicked again does nothing.
    wt::click(style->alignmentButton(801));
    EXPECT_EQ(changed.count(), 1);
    wt::click(style->alignmentButton(800));
    EXPECT_EQ(layer->textAlignment, 0u);
    EXPECT_EQ(style->alignmentButton(800)->imageName(), QStringLiteral("btnAlignment_Left_Down"));
    EXPECT_EQ(style->alignmentButton(801)->imageName(), QStringLiteral("btnAlignment_Center_Normal"));
    EXPECT_EQ(changed.count(), 2);
    // A click on 804 must leave the alignment at 0. Its posts are not checked, which is one reason
    // the count is read afresh before the colour change.
    wt::click(style->alignmentButton(804));
    EXPECT_EQ(layer->textAlignment, 0u);

    // The shadow colour button is inert while shadow is off.
    TextStyleView::closeColorPanel();
    wt::click(style->shadowColorBtn());
    EXPECT_FALSE(TextStyleView::sharedColorPanel()->isVisible());
    wt::click(style->shadowBtn());
    EXPECT_TRUE(layer->shadow);
    wt::click(style->shadowColorBtn());
    EXPECT_TRUE(TextStyleView::sharedColorPanel()->isVisible());
    // The colour panel serves more than one button, and this value records whose colour is being
    // chosen. With 2, the colour set below goes to the layer's shadow colour.
    EXPECT_EQ(style->colorType(), 2);
    // The shadow clicks above may have posted too, so the colour change is measured as a
    // difference.
    const int before = changed.count();
    TextStyleView::sharedColorPanel()->setCurrentColor(QColor(10, 200, 30));
    EXPECT_EQ(layer->shadowColor, QColor(10, 200, 30));
    EXPECT_EQ(changed.count(), before + 1);
    // Closed again so that the shared panel is not left open for the next test.
    TextStyleView::closeColorPanel();

    // Opacity and rotation resets are independent.
    layer->alpha = 0.4;
    layer->angle = 30;
    panel->setSubtitleModel(layer);
    // Fatal, because clicking a hidden button would prove nothing about the reset.
    ASSERT_TRUE(style->alphaRefreshBtn()->isVisible());
    ASSERT_TRUE(style->rotateRefreshBtn()->isVisible());
    wt::click(style->alphaRefreshBtn());
    EXPECT_DOUBLE_EQ(layer->alpha, 1.0);
    EXPECT_DOUBLE_EQ(layer->angle, 30);
    EXPECT_FALSE(style->alphaRefreshBtn()->isVisible());
    // The first reset put opacity back to 1, so it is lowered again. The angle is still 30, ready
    // for the rotation reset.
    layer->alpha = 0.4;
    panel->setSubtitleModel(layer);
    wt::click(style->rotateRefreshBtn());
    EXPECT_DOUBLE_EQ(layer->angle, 0);
    EXPECT_DOUBLE_EQ(layer->alpha, 0.4);
}

TEST_F(TextPanel, EveryStyleRowTitleFits)
{
    TextStyleView* style = panel->styleView();
    panel->setSubtitleModel(textLayer());

    // Every row title is as wide as its text and ends before the next control.
    for (KFLabel* label : style->findChildren<KFLabel*>()) {
        // The search for labels goes through all levels. Empty labels, and those with a different
        // parent from the opacity slider, are not row titles and are skipped.
        const QString text = label->stringValue();
        if (text.isEmpty() || label->parentWidget() != style->alphaSlider()->parentWidget())
            continue;
        SCOPED_TRACE(text.toStdString());
        EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(text));
        // Direct children of one parent share its coordinates, so their rectangles can be compared
        // as they are. Hidden widgets may overlap a title, and other labels are left out of this
        // check.
        for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != label && other->isVisibleTo(style) && !qobject_cast<KFLabel*>(other))
                EXPECT_FALSE(other->geometry().intersects(label->geometry())) << other->metaObject()->className();
    }
}

TEST_F(TextPanel, ContentPageShowsAndPostsTheWholeText)
{
    // A page on its own with no layer ever bound, so its text is the prompt.
    VerbalContentView fresh;
    ASSERT_TRUE(wt::showActive(fresh));
    EXPECT_EQ(fresh.text(), QStringLiteral("请输入文字"));
    struct Size {
        int pageHeight, boxHeight;
    };
    // A page of 300 leaves 110 around the box. The same 110 taken from 120 would leave a box of
    // 10, but it stays at 90, so the box does not shrink in step with a low page.
    for (const Size& s : {Size{300, 190}, Size{120, 90}}) {
        fresh.resize(200, s.pageHeight);
        EXPECT_EQ(fresh.contentBorderView()->height(), s.boxHeight) << s.pageHeight;
    }

    VerbalContentView* content = panel->contentView();
    auto layer = textLayer(QStringLiteral("旧"));
    panel->setSubtitleModel(layer);
    EXPECT_EQ(content->text(), QStringLiteral("旧"));
    panel->setSubtitleModel(textLayer(QString()));
    EXPECT_EQ(content->text(), QStringLiteral("旧"));  // an empty text keeps what was shown

    // Binds the first layer again, since the layer with the empty text is the current one and
    // would otherwise receive the typing.
    panel->setSubtitleModel(layer);
    Posts changed("SubtitleChangeTextInEditNotification");
    content->contentTextView()->setFocus();
    // Puts the cursor behind the existing character, so the result is the old text followed by ab.
    content->contentTextView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(content->contentTextView(), QStringLiteral("ab"));
    // Each key posts once, so two letters give two posts. Fatal because the second post is indexed
    // below.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(layer->textContent, QStringLiteral("旧ab"));
    EXPECT_EQ(changed.infos[1].value(QStringLiteral("textModel")).value<KFSubtitleBaseModelPtr>(), layer);
}

TEST(TextAnimationPage, TilesChoosingAndSecondPresses)
{
    QTemporaryDir dir;
    QJsonArray data, names;
    for (int i = 0; i < 10; ++i) {
        data << QStringLiteral("tile%1").arg(i);
        names << QStringLiteral("动画%1").arg(i);
    }
    // Writes the first n of the ten entries to a file of its own and returns the path. The count
    // in the name lets the lists of five and ten exist side by side. The file is closed when the
    // lambda returns, so its content is complete before a page reads it.
    auto writeSetting = [&](int n) {
        QJsonArray d, nm;
        for (int i = 0; i < n; ++i) {
            d << data[i];
            nm << names[i];
        }
        QFile f(dir.filePath(QStringLiteral("Setting%1.txt").arg(n)));
        // A non-fatal check, because a fatal one cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("Data"), d}, {QStringLiteral("Name"), nm}}).toJson());
        return f.fileName();
    };

    QWidget window;
    window.resize(320, 500);
    auto* five = new TextDynamicEffectView(&window, writeSetting(5));
    five->setGeometry(0, 0, 306, 500);
    ASSERT_TRUE(wt::showActive(window));
    // Two columns of 100 x 100 tiles with gaps of 20, so columns and rows are 120 apart. The fifth
    // tile opens a third row at 240 and ends at 340, which is the content height checked below.
    const QList<QPoint> places{{30, 0}, {150, 0}, {30, 120}, {150, 120}, {30, 240}};
    ASSERT_EQ(five->tiles().size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(five->tiles()[i]->geometry(), QRect(places[i], QSize(100, 100))) << i;
    EXPECT_EQ(five->effectContentView()->height(), 340);

    auto layer = textLayer();
    five->setSubtitleModel(layer);
    // Delivers whatever the binding queued before posts are counted and tiles are clicked.
    QApplication::processEvents();
    Posts motion("SubtitleChangeMotionInEditNotification");
    auto press = [&](int i) { wt::click(five->tiles()[i], {50, 50}); };
    // The first press on a tile writes the layer's motion and marks the tile without posting.
    // Pressing the same tile again is what posts.
    press(3);
    EXPECT_EQ(layer->motion, 3);
    EXPECT_EQ(five->tiles()[3]->borderWidth(), 2);
    EXPECT_EQ(motion.count(), 0);
    press(3);
    EXPECT_EQ(motion.count(), 1);
    press(3);  // a third press counts as a first again
    EXPECT_EQ(motion.count(), 1);
    // Tile 3 has just had a first press. Going 4, 3, 4 changes tile every time, so each press is a
    // first one and the count stays at 1, although both tiles are pressed repeatedly.
    press(4);
    press(3);
    press(4);
    EXPECT_EQ(motion.count(), 1);

    // Binding marks the layer's tile and writes nothing; a negative code is tile 0,
    // one past the tiles nothing.
    auto negative = textLayer();
    negative->motion = -2;
    five->setSubtitleModel(negative);
    // The mark falls on tile 0, but the layer keeps its -2: looking at a layer must not change it.
    EXPECT_EQ(negative->motion, -2);
    EXPECT_EQ(five->tiles()[0]->borderWidth(), 2);
    TextDynamicEffectView ten(nullptr, writeSetting(10));
    auto beyond = textLayer();
    // Ten tiles have the indexes 0 to 9, so 12 matches none and no tile gets a border.
    beyond->motion = 12;
    ten.setSubtitleModel(beyond);
    EXPECT_EQ(beyond->motion, 12);
    for (EffectButton* tile : ten.tiles())
        EXPECT_EQ(tile->borderWidth(), 0);
}

TEST(TextAnimationPage, TheBundledListHasOneTileForEachEngineAnimation)
{
    TextDynamicEffectView page;
    QFile f(QStringLiteral(":/text/Setting.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonArray data = o.value(QStringLiteral("Data")).toArray();
    const QJsonArray names = o.value(QStringLiteral("Name")).toArray();
    // Pictures and names are separate lists matched by position, so they must have the same
    // length.
    EXPECT_EQ(data.size(), names.size());
    // The engine knows the entry animations 0 (none) to 10.
    EXPECT_EQ(data.size(), 11);
    ASSERT_EQ(page.tiles().size(), 11);
    // Every entry in the list must lead to a picture that loads. The tag in the message tells
    // which tile has none.
    for (EffectButton* tile : page.tiles())
        EXPECT_FALSE(tile->picture().isNull()) << tile->tag();
}
