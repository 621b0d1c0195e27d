// The text panel and its pages: binding by layer kind, the style page's
// controls (real clicks and typing), the content page, the caption animation
// page, and the round trip of free caption boxes through the edit panel.
#include "../controls/WidgetEvents.h"
#include "../engine/EngineTrace.h"
#include "../controls/FieldTyping.h"
#include "KFCaptionField.h"
#include "KFEditMainView.h"
#include "KFEditViewManager.h"
#include "KFMaterialType.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "KFStepper.h"
#include "YZButton.h"
#include "KFTextBgView.h"
#include "KFTextCaptionBuilder.h"
#include "NotificationCenter.h"
#include "OrbitalTextView.h"
#include "TextDynamicEffectView.h"
#include "TextStyleView.h"
#include "TrackItems.h"
#include "VECodeParam.h"
#include "VEMediaManager.h"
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
    QObject owner;
    QList<QVariantMap> infos;
    explicit Posts(const char* name)
    {
        NotificationCenter::defaultCenter().addObserver(&owner, QString::fromLatin1(name),
                                                        [this](const Notification& n) { infos << n.userInfo; });
    }
    int count() const { return int(infos.size()); }
};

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

class TextPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(620, 700);
        elsewhere = new QWidget(&window);
        elsewhere->setGeometry(600, 680, 20, 20);
        panel = new OrbitalTextView(QRect(0, 0, 560, 600), &window);
        ASSERT_TRUE(wt::showActive(window));
    }
    QWidget window;
    QWidget* elsewhere = nullptr;
    OrbitalTextView* panel = nullptr;
};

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
    const Case cases[] = {
        {"text layer", textLayer(), {QStringLiteral("样式"), QStringLiteral("动效")}, true, true, false},
        {"image layer", image, {QStringLiteral("动效")}, false, false, true},
        {"video layer", video, {QStringLiteral("动效")}, false, false, true},
        {"no layer (a free caption)", nullptr, {QStringLiteral("样式"), QStringLiteral("动效")}, true, true, false},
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
    wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(0)));
    EXPECT_TRUE(panel->effectView()->isVisible());
    EXPECT_FALSE(panel->styleView()->isVisible());
    // With two, the second tab shows the animation page.
    panel->setSubtitleModel(textLayer());
    wt::click(static_cast<QWidget*>(panel->segmentView()->buttons().at(1)));
    EXPECT_TRUE(panel->effectView()->isVisible());
    EXPECT_FALSE(panel->styleView()->isVisible());
    EXPECT_TRUE(panel->contentView()->isVisible());
}

TEST_F(TextPanel, DoneAnnouncesOnlyABoundLayerAndClosesTheColourPanel)
{
    Posts done("SubtitleDoneClickedInEditNotification");
    TextStyleView::sharedColorPanel()->show();
    panel->setSubtitleModel(nullptr);
    panel->doneButtonAction();
    EXPECT_EQ(done.count(), 0);
    EXPECT_FALSE(TextStyleView::sharedColorPanel()->isVisible());

    auto layer = textLayer();
    panel->setSubtitleModel(layer);
    panel->doneButtonAction();
    ASSERT_EQ(done.count(), 1);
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

    auto plain = rwtest::trackItem(KFMaterialTypeText, QString(), 0, 0, 3);
    plain->setSelectedSubtitle(2);
    panel->bindTextItem(plain);
    EXPECT_EQ(panel->subtitleModel(), nullptr);
    EXPECT_EQ(panel->styleView()->textModel(), nullptr);
    EXPECT_EQ(panel->contentView()->textModel(), nullptr);
    EXPECT_EQ(panel->param(), nullptr);
    EXPECT_EQ(panel->editField(), nullptr);

    Posts changed("SubtitleChangeTextInEditNotification");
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
    for (const Case& c : {Case{"500", 150, 1}, Case{"", 1, 1}, Case{"0", 1, 0}, Case{"37", 37, 1}}) {
        SCOPED_TRACE(c.typed);
        Posts changed("SubtitleChangeTextInEditNotification");
        typeInto(style->sizeTextField(), elsewhere, QString::fromLatin1(c.typed));
        EXPECT_EQ(style->sizeTextField()->stringValue(), QString::number(c.shown));
        EXPECT_DOUBLE_EQ(layer->fontSize, c.shown);
        EXPECT_EQ(changed.count(), c.notices);
    }

    // Rotation: written to the bound caption and the bound layer, as the
    // slider does, and shown on the slider; with nothing bound the slider goes to 0.
    auto caption = std::make_shared<SubtitleParam>();
    panel->setParam(caption);
    typeInto(style->rotateTextField(), elsewhere, QStringLiteral("400"));
    EXPECT_EQ(style->rotateTextField()->stringValue(), QStringLiteral("360"));
    EXPECT_DOUBLE_EQ(caption->angle, 360);
    EXPECT_DOUBLE_EQ(layer->angle, 360);
    EXPECT_DOUBLE_EQ(style->rotateSlider()->doubleValue(), 360);
    panel->setParam(nullptr);
    Posts turned("SubtitleChangeTextInEditNotification");
    typeInto(style->rotateTextField(), elsewhere, QStringLiteral("45"));
    EXPECT_DOUBLE_EQ(layer->angle, 45);
    EXPECT_DOUBLE_EQ(style->rotateSlider()->doubleValue(), 45);
    EXPECT_EQ(turned.count(), 1);
    panel->setSubtitleModel(nullptr);
    typeInto(style->rotateTextField(), elsewhere, QStringLiteral("30"));
    EXPECT_DOUBLE_EQ(style->rotateSlider()->doubleValue(), 0);
    EXPECT_DOUBLE_EQ(layer->angle, 45);
    panel->setSubtitleModel(layer);

    // The outline stepper stays within 0 … 30.
    struct Step {
        double start;
        bool up;
        int clicks;
        int expected;
    };
    for (const Step& s : {Step{29, true, 3, 30}, Step{1, false, 3, 0}}) {
        layer->strokeWidth = s.start;
        panel->setSubtitleModel(layer);
        KFStepper* stepper = style->strokeStepper();
        for (int i = 0; i < s.clicks; ++i)
            wt::click(stepper, QPoint(stepper->width() / 2, s.up ? 2 : stepper->height() - 2));
        EXPECT_EQ(int(layer->strokeWidth), s.expected);
        EXPECT_EQ(style->strokeTextField()->stringValue(), QString::number(s.expected));
    }
}

TEST_F(TextPanel, StyleButtonsWriteBothTargetsAndPostOnce)
{
    TextStyleView* style = panel->styleView();
    auto layer = textLayer();
    layer->bold = true;
    layer->textAlignment = 1;
    panel->setSubtitleModel(layer);
    auto caption = std::make_shared<SubtitleParam>();
    panel->setParam(caption);
    EXPECT_EQ(style->boldBtn()->imageName(), QStringLiteral("Bold_Selected"));
    EXPECT_EQ(style->alignmentButton(801)->imageName(), QStringLiteral("btnAlignment_Center_Down"));

    Posts changed("SubtitleChangeTextInEditNotification");
    wt::click(style->boldBtn());
    EXPECT_FALSE(layer->bold);
    EXPECT_FALSE(caption->bold);
    EXPECT_EQ(style->boldBtn()->imageName(), QStringLiteral("Bold_Normal"));
    EXPECT_EQ(changed.count(), 1);

    // The pressed alignment button clicked again does nothing.
    wt::click(style->alignmentButton(801));
    EXPECT_EQ(changed.count(), 1);
    wt::click(style->alignmentButton(800));
    EXPECT_EQ(layer->textAlignment, 0u);
    EXPECT_EQ(caption->alignmentType, 0);
    EXPECT_EQ(style->alignmentButton(800)->imageName(), QStringLiteral("btnAlignment_Left_Down"));
    EXPECT_EQ(style->alignmentButton(801)->imageName(), QStringLiteral("btnAlignment_Center_Normal"));
    EXPECT_EQ(changed.count(), 2);
    wt::click(style->alignmentButton(804));
    EXPECT_TRUE(caption->vertical);
    EXPECT_EQ(caption->alignmentType, 4);
    EXPECT_EQ(layer->textAlignment, 0u);

    // The shadow colour button is inert while shadow is off.
    TextStyleView::closeColorPanel();
    wt::click(style->shadowColorBtn());
    EXPECT_FALSE(TextStyleView::sharedColorPanel()->isVisible());
    wt::click(style->shadowBtn());
    EXPECT_TRUE(layer->shadow);
    EXPECT_TRUE(caption->shadow);
    wt::click(style->shadowColorBtn());
    EXPECT_TRUE(TextStyleView::sharedColorPanel()->isVisible());
    EXPECT_EQ(style->colorType(), 2);
    const int before = changed.count();
    TextStyleView::sharedColorPanel()->setCurrentColor(QColor(10, 200, 30));
    EXPECT_EQ(layer->shadowColor, QColor(10, 200, 30));
    EXPECT_EQ(caption->shadowColor, QColor(10, 200, 30));
    EXPECT_EQ(changed.count(), before + 1);
    TextStyleView::closeColorPanel();

    // Opacity and rotation resets are independent.
    layer->alpha = 0.4;
    layer->angle = 30;
    panel->setSubtitleModel(layer);
    ASSERT_TRUE(style->alphaRefreshBtn()->isVisible());
    ASSERT_TRUE(style->rotateRefreshBtn()->isVisible());
    wt::click(style->alphaRefreshBtn());
    EXPECT_DOUBLE_EQ(layer->alpha, 1.0);
    EXPECT_DOUBLE_EQ(layer->angle, 30);
    EXPECT_FALSE(style->alphaRefreshBtn()->isVisible());
    layer->alpha = 0.4;
    panel->setSubtitleModel(layer);
    wt::click(style->rotateRefreshBtn());
    EXPECT_DOUBLE_EQ(layer->angle, 0);
    EXPECT_DOUBLE_EQ(layer->alpha, 0.4);
}

TEST_F(TextPanel, AFreeCaptionAloneShowsItsValuesAndEveryTitleFits)
{
    TextStyleView* style = panel->styleView();
    auto caption = std::make_shared<SubtitleParam>();
    caption->fontName = style->fontNameArray().value(1);
    caption->fontSize = 42;
    caption->fontColor = QColor(250, 200, 10);
    caption->alpha = 0.6;
    caption->angle = 15;
    caption->strokeWidth = 3;
    caption->shadow = true;
    panel->setSubtitleModel(nullptr);
    panel->setParam(caption);
    EXPECT_EQ(style->fontComBox()->currentText(), caption->fontName);
    EXPECT_EQ(style->sizeTextField()->stringValue(), QStringLiteral("42"));
    EXPECT_EQ(style->alphaTextField()->stringValue(), QStringLiteral("60"));
    EXPECT_EQ(style->rotateTextField()->stringValue(), QStringLiteral("15"));
    EXPECT_EQ(style->strokeTextField()->stringValue(), QStringLiteral("3"));
    EXPECT_TRUE(style->shadowBtn()->isChecked());
    // Showing wrote nothing back and posted nothing.
    EXPECT_DOUBLE_EQ(caption->fontSize, 42);
    EXPECT_DOUBLE_EQ(caption->alpha, 0.6);

    // Every row title is as wide as its text and ends before the next control.
    for (KFLabel* label : style->findChildren<KFLabel*>()) {
        const QString text = label->stringValue();
        if (text.isEmpty() || label->parentWidget() != style->alphaSlider()->parentWidget())
            continue;
        SCOPED_TRACE(text.toStdString());
        EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(text));
        for (QWidget* other : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != label && other->isVisibleTo(style) && !qobject_cast<KFLabel*>(other))
                EXPECT_FALSE(other->geometry().intersects(label->geometry())) << other->metaObject()->className();
    }
}

TEST_F(TextPanel, ContentPageShowsAndPostsTheWholeText)
{
    VerbalContentView fresh;
    ASSERT_TRUE(wt::showActive(fresh));
    EXPECT_EQ(fresh.text(), QStringLiteral("请输入文字"));
    struct Size {
        int pageHeight, boxHeight;
    };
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

    panel->setSubtitleModel(layer);
    Posts changed("SubtitleChangeTextInEditNotification");
    content->contentTextView()->setFocus();
    content->contentTextView()->moveCursor(QTextCursor::End);
    QTest::keyClicks(content->contentTextView(), QStringLiteral("ab"));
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
    auto writeSetting = [&](int n) {
        QJsonArray d, nm;
        for (int i = 0; i < n; ++i) {
            d << data[i];
            nm << names[i];
        }
        QFile f(dir.filePath(QStringLiteral("Setting%1.txt").arg(n)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{QStringLiteral("Data"), d}, {QStringLiteral("Name"), nm}}).toJson());
        return f.fileName();
    };

    QWidget window;
    window.resize(320, 500);
    auto* five = new TextDynamicEffectView(&window, writeSetting(5));
    five->setGeometry(0, 0, 306, 500);
    ASSERT_TRUE(wt::showActive(window));
    const QList<QPoint> places{{30, 0}, {150, 0}, {30, 120}, {150, 120}, {30, 240}};
    ASSERT_EQ(five->tiles().size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(five->tiles()[i]->geometry(), QRect(places[i], QSize(100, 100))) << i;
    EXPECT_EQ(five->effectContentView()->height(), 340);

    auto layer = textLayer();
    five->setSubtitleModel(layer);
    QApplication::processEvents();
    Posts motion("SubtitleChangeMotionInEditNotification");
    auto press = [&](int i) { wt::click(five->tiles()[i], {50, 50}); };
    press(3);
    EXPECT_EQ(layer->motion, 3);
    EXPECT_EQ(five->tiles()[3]->borderWidth(), 2);
    EXPECT_EQ(motion.count(), 0);
    press(3);
    EXPECT_EQ(motion.count(), 1);
    press(3);  // a third press counts as a first again
    EXPECT_EQ(motion.count(), 1);
    press(4);
    press(3);
    press(4);
    EXPECT_EQ(motion.count(), 1);

    // Binding marks the layer's tile and writes nothing; a negative code is tile 0,
    // one past the tiles nothing.
    auto negative = textLayer();
    negative->motion = -2;
    five->setSubtitleModel(negative);
    EXPECT_EQ(negative->motion, -2);
    EXPECT_EQ(five->tiles()[0]->borderWidth(), 2);
    TextDynamicEffectView ten(nullptr, writeSetting(10));
    auto beyond = textLayer();
    beyond->motion = 12;
    ten.setSubtitleModel(beyond);
    EXPECT_EQ(beyond->motion, 12);
    for (EffectButton* tile : ten.tiles())
        EXPECT_EQ(tile->borderWidth(), 0);

    // A free caption takes the fade times, and an animation time where it had none.
    struct Case {
        int tile;
        double motionTime, expected;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{2, 0, 1.0}, Case{2, 0.4, 0.4}}) {
        auto p = std::make_shared<SubtitleParam>();
        p->setMotionTime(c.motionTime);
        five->setParam(p);
        press(c.tile);
        EXPECT_EQ(p->motion, c.tile);
        EXPECT_DOUBLE_EQ(p->fadeInTime, 1000000);
        EXPECT_DOUBLE_EQ(p->fadeOutTime, 1000000);
        EXPECT_DOUBLE_EQ(p->motionTime(), c.expected);
    }
}

TEST(TextAnimationPage, TheBundledListHasOneTileForEachEngineAnimation)
{
    TextDynamicEffectView page;
    QFile f(QStringLiteral(":/text/Setting.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    const QJsonArray data = o.value(QStringLiteral("Data")).toArray();
    const QJsonArray names = o.value(QStringLiteral("Name")).toArray();
    EXPECT_EQ(data.size(), names.size());
    // The engine knows the entry animations 0 (none) to 10.
    EXPECT_EQ(data.size(), 11);
    ASSERT_EQ(page.tiles().size(), 11);
    for (EffectButton* tile : page.tiles())
        EXPECT_FALSE(tile->picture().isNull()) << tile->tag();
}

namespace {

// Pixels of a rendered frame of the shared composition that are mostly red.
int redPixels(VE_COMPOSITION c, int64_t at, int w, int h)
{
    std::vector<uint8_t> bgra(size_t(w) * size_t(h) * 4);
    if (t::renderFrame(c, at, w, h, bgra.data()) <= 0)
        return -1;
    int n = 0;
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
        if (bgra[i + 2] > 150 && bgra[i + 1] < 80 && bgra[i] < 80)
            ++n;
    return n;
}

} // namespace

TEST(TextPanelRoundTrip, FreeCaptionBoxesThroughTheEditPanel)
{
    VEVirualVideo& shared = VEMediaManager::shareVirualVideo();
    if (!shared.hVirualVideo())
        shared.setHVirualVideo(rdVEVirtualVideoCreate());
    VE_COMPOSITION comp = shared.hVirualVideo();
    QWidget window;
    window.resize(1000, 600);
    auto* layer = new KFTextBgView(&window);
    layer->setGeometry(0, 0, 400, 300);
    shared.setTextBGView(layer);
    VECodeParam::sharedSingleton().setTextBgSize(QSizeF(400, 300));
    OrbitalTextView::install();
    // The panel lies over a library area of its own.
    auto* library = new QWidget(&window);
    library->setGeometry(400, 0, 600, 600);
    auto* panel = new KFEditMainView(QRect(0, 0, 600, 600));
    panel->setParent(library);
    panel->setGeometry(0, 0, 600, 600);
    ASSERT_TRUE(wt::showActive(window));
    t::setTraceEnabled(true);

    auto record = [](double l, double t, double r, double b, const QString& text) {
        auto p = std::make_shared<SubtitleParam>();
        p->left = l;
        p->top = t;
        p->right = r;
        p->bottom = b;
        p->textContent = text;
        p->fontSize = 40;
        return p;
    };
    auto item = rwtest::trackItem(KFMaterialTypeText, QString(), 0, 0, 3);
    item->setSubtitleParamArray({record(0.05, 0.1, 0.45, 0.3, QStringLiteral("第一 One")),
                                 record(0.5, 0.6, 0.95, 0.8, QStringLiteral("第二 Two"))});
    KFTextCaptionBuilder::shared().addTextField(item, shared);
    ASSERT_EQ(item->textParamFields().size(), 2);
    KFTextField* first = item->textParamFields()[0];
    KFTextField* second = item->textParamFields()[1];
    const VE_CAPTION firstHandle = first->param()->caption;
    ASSERT_TRUE(firstHandle);

    panel->show();
    panel->setMaterialType(7);
    panel->configText(item);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeText);
    QApplication::processEvents();
    auto* page = qobject_cast<OrbitalTextView*>(panel->textView());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisible());
    // The last box is the edited one; both are in their editing face.
    EXPECT_EQ(layer->editTextField(), second);
    EXPECT_EQ(page->editField(), second);
    EXPECT_EQ(page->param(), second->param());
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_TRUE(second->isShowBorder());
    EXPECT_FALSE(first->isShowBorder());

    // A press on the other box switches to it.
    wt::click(first, first->rect().center());
    EXPECT_EQ(layer->editTextField(), first);
    EXPECT_EQ(page->editField(), first);
    EXPECT_TRUE(first->isShowBorder());
    EXPECT_FALSE(second->isShowBorder());

    // Edits write the pressed box's record; cancel gives both records back with their handles.
    wt::click(page->styleView()->boldBtn());
    EXPECT_TRUE(first->param()->bold);
    t::clearTrace();
    panel->cancelButtonAction();  // the panel's cancel (its button is hidden on the text page)
    EXPECT_FALSE(first->param()->bold);
    EXPECT_EQ(first->param()->textContent, QStringLiteral("第一 One"));
    ASSERT_EQ(argsOf("rdVEDeleteCaption").size(), 2u);
    EXPECT_EQ(argsOf("rdVEDeleteCaption")[0].back(), t::handleText(firstHandle));
    EXPECT_EQ(argsOf("rdVECreateCaption").size(), 2u);
    EXPECT_TRUE(first->param()->caption && second->param()->caption);

    // Done: the captions are made again from the edited records and the frame shows them.
    panel->setParent(library);
    panel->setGeometry(0, 0, 600, 600);
    panel->show();
    panel->setMaterialType(7);
    panel->configText(item);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeText);
    QApplication::processEvents();
    second->param()->fontColor = QColor(255, 0, 0);
    second->changeAndDisplay(second->param()->textContent);
    t::clearTrace();
    wt::click(static_cast<QWidget*>(panel->doneButton()));
    EXPECT_EQ(argsOf("rdVECreateCaption").size(), 2u);
    EXPECT_TRUE(first->isHidden() && second->isHidden());
    EXPECT_GT(redPixels(comp, 1000000, 400, 300), 50);

    // Undo and redo swap the records back and forth.
    const SubtitleParamPtr edited = second->param()->mutableCopy();
    const SubtitleParamPtr before = second->orignparam();
    ASSERT_TRUE(before);
    second->restoreParam(before);
    EXPECT_EQ(redPixels(comp, 1000000, 400, 300), 0);
    second->restoreParam(edited);
    EXPECT_GT(redPixels(comp, 1000000, 400, 300), 50);

    t::setTraceEnabled(false);
    delete panel;
    KFEditTextPage::setFactory(nullptr);
    KFEditViewManager::sharedManager().setEditViewShowType(KFEditViewShowTypeNone);
    shared.setTextBGView(nullptr);
    VEVirualVideo::virtualVideoDestory(shared.hVirualVideo());
    shared.setHVirualVideo(nullptr);
}
