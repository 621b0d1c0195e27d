/*
 * Drives the button classes with pointer events from the wt helpers and checks their state, their
 * signals and delegate calls, and in places the painted pixels. Tests that send pointer moves,
 * presses or releases show their window first, and several park the pointer on another view so
 * that a later move counts as an enter. The KFButton pointer tests share ButtonFixture; the others
 * build their own window. Heap-allocated buttons belong to their parent view and are deleted with
 * it.
 */
#include "WidgetEvents.h"

#include "ButtonExtension.h"
#include "CustomBtn.h"
#include "FlippedViews.h"
#include "KFButton.h"
#include "KFLabel.h"
#include "YZButton.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Colours are 0xRRGGBB without alpha, which is why expectLook masks the top byte off each pixel
// before comparing.
struct Look {
    QRgb background, title, border;
    int borderWidth;
};
const Look kNormal{0xF2F3FA, 0x616266, 0xC4C5CC, 1};
// Equal to kNormal, so pixels cannot tell hover from normal; the tests also ask for buttonState()
// to separate them.
const Look kHover{0xF2F3FA, 0x616266, 0xC4C5CC, 1};
const Look kHighlight{0xE8E9EB, 0x616266, 0xC4C5CC, 1};
const Look kSelected{0xE0E7FF, 0x5574F2, 0x6482FA, 2};

// Checks the painted look on the button's own pixels: border at the edge, the
// background inside it, the title colour inside the solid block glyphs.
void expectLook(KFButton* b, const Look& look, const char* where)
{
    SCOPED_TRACE(where);
    const QImage img = b->grab().toImage();
    const int midY = img.height() / 2;
    for (int i = 0; i < look.borderWidth; ++i)
        EXPECT_EQ(img.pixelColor(i, midY).rgb() & 0xFFFFFF, look.border) << "border pixel " << i;
    // One pixel inside the left border and close to the top, clear of the glyphs in the middle.
    // For a 2-pixel border this is (2, 5).
    EXPECT_EQ(img.pixelColor(look.borderWidth, 3 + look.borderWidth).rgb() & 0xFFFFFF, look.background);
    EXPECT_EQ(img.pixelColor(img.width() / 2, midY).rgb() & 0xFFFFFF, look.title);
}

struct ButtonFixture : ::testing::Test {
    KFView window;
    // Members are destroyed in reverse order, so `other` leaves its parent before `window` goes.
    // The button is on the heap and is deleted by `window`.
    KFView other{&window};
    KFButton* button = nullptr;
    void SetUp() override
    {
        window.resize(300, 120);
        // U+2588 fills its whole cell. With three of them centred, the middle of the button lies
        // inside a glyph and shows the plain title colour with no blended edge.
        button = new KFButton(QStringLiteral("\u2588\u2588\u2588"), &window);
        button->setFont([] { QFont f(QStringLiteral("DejaVu Sans")); f.setPixelSize(24); return f; }());
        button->setHasBorder(true);
        button->setGeometry(20, 20, 120, 40);
        other.setGeometry(200, 20, 60, 40);
        ASSERT_TRUE(wt::showActive(window));
        // Parks the pointer off the button, so the tests begin without hover and the first move
        // onto the button is a real enter.
        wt::moveTo(&other, {5, 5});
    }
};

TEST_F(ButtonFixture, PointerDrivesTheFourLooks)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    expectLook(button, kNormal, "new");
    EXPECT_FALSE(button->selected());

    wt::moveTo(button, {10, 10});
    EXPECT_EQ(button->buttonState(), KFButtonStateHover);
    EXPECT_TRUE(button->hover());
    expectLook(button, kHover, "hover");

    wt::press(button, {10, 10});
    EXPECT_EQ(button->buttonState(), KFButtonStateHighlight);
    EXPECT_FALSE(button->mouseUp());
    expectLook(button, kHighlight, "pressed");

    wt::release(button, {10, 10});
    // The release returns to Normal and not to Hover, although the pointer is still over the
    // button.
    EXPECT_EQ(button->buttonState(), KFButtonStateNormal);
    EXPECT_TRUE(button->mouseUp());
    EXPECT_EQ(clicked.count(), 1);

    wt::moveTo(&other, {5, 5});
    EXPECT_FALSE(button->hover());
    EXPECT_EQ(button->buttonState(), KFButtonStateNormal);
}

TEST_F(ButtonFixture, SelectedSticksThroughHoverAndClicks)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    // Selected is set by code and outranks the pointer: the enter, press, release and leave below
    // must not replace it.
    button->setButtonState(KFButtonStateSelected);
    EXPECT_TRUE(button->selected());
    expectLook(button, kSelected, "selected");

    wt::moveTo(button, {10, 10});
    wt::press(button, {10, 10});
    EXPECT_EQ(button->buttonState(), KFButtonStateSelected);
    wt::release(button, {10, 10});
    wt::moveTo(&other, {5, 5});
    EXPECT_EQ(button->buttonState(), KFButtonStateSelected);
    EXPECT_TRUE(button->selected());
    EXPECT_EQ(clicked.count(), 1); // still a working button
    expectLook(button, kSelected, "after hover and click");
}

TEST_F(ButtonFixture, DisabledHoversButNeverHighlights)
{
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setEnabled(false);
    wt::moveTo(button, {10, 10});
    // Qt still sends enter and leave to a disabled widget but withholds presses and releases, so
    // the button can reach Hover and no further, and no click is emitted.
    EXPECT_EQ(button->buttonState(), KFButtonStateHover);
    wt::press(button, {10, 10});
    EXPECT_EQ(button->buttonState(), KFButtonStateHover);
    EXPECT_FALSE(button->mouseUp());
    wt::release(button, {10, 10});
    EXPECT_EQ(button->buttonState(), KFButtonStateHover);
    EXPECT_EQ(clicked.count(), 0);
}

TEST_F(ButtonFixture, InactiveWindowDoesNotTrackTheHover)
{
    KFView second;
    second.resize(50, 50);
    // Showing a second window active takes the activation away from the button's window; the move
    // that follows must then leave the button untouched.
    ASSERT_TRUE(wt::showActive(second));
    wt::moveTo(button, {10, 10});
    EXPECT_EQ(button->buttonState(), KFButtonStateNormal);
    EXPECT_FALSE(button->hover());
}

TEST(KFButtonLook, PerStateValuesShowOnlyAtTheNextApply)
{
    KFButton b(QStringLiteral("x"));
    b.resize(80, 30);
    // The setter only stores the colour. It reaches layerStyle() when a look is applied, so
    // setting a colour for the current state is not visible by itself.
    b.setBackgroundNormalColor(Qt::red);
    // Same state again: nothing is re-applied.
    b.setButtonState(KFButtonStateNormal);
    EXPECT_NE(b.layerStyle().backgroundColor, QColor(Qt::red));
    // setHasBorder with the same value does re-apply.
    b.setHasBorder(false);
    EXPECT_EQ(b.layerStyle().backgroundColor, QColor(Qt::red));
}

TEST(KFButtonLook, TitleAndImagesFollowTheirRules)
{
    KFButton b;
    // The selected look has its own title colour, but setTitle puts the normal one back.
    b.setButtonState(KFButtonStateSelected);
    b.setTitle(QStringLiteral("新标题"));
    EXPECT_EQ(b.titleColor(), QColor(0x61, 0x62, 0x66)); // normalColor, whatever the state

    QImage normal(4, 4, QImage::Format_ARGB32), hover(4, 4, QImage::Format_ARGB32);
    normal.fill(Qt::red);
    hover.fill(Qt::green);
    KFButton c;
    c.setNormalImage(normal);
    c.setHoverImage(hover);
    c.setButtonState(KFButtonStateHover);
    // Highlight follows Hover on purpose: entering Hover puts the green image up, and Highlight,
    // having no image, leaves it in place. defaultImage() answers with that image too, not the
    // normal one.
    c.setButtonState(KFButtonStateHighlight);
    EXPECT_EQ(c.image(), hover); // the highlight look has none of its own
    EXPECT_EQ(c.defaultImage(), hover);
}

TEST(KFButtonLook, CheckBoxTicksOnClick)
{
    KFView w;
    w.resize(200, 60);
    // The check box is a child of `w`, so it is not deleted here.
    KFButton* cb = KFButton::checkBox(QStringLiteral("保持宽高比"), &w);
    cb->setGeometry(10, 10, 150, 30);
    ASSERT_TRUE(wt::showActive(w));
    EXPECT_EQ(cb->state(), 0);
    wt::click(cb);
    EXPECT_EQ(cb->state(), 1);
}

TEST(ButtonExtension, ColoursAnswerFixedValues)
{
    KFButton b(QStringLiteral("t"));
    // The background setter ignores the colour passed in and puts up a fixed dark grey. The title
    // setter does use its colour, but both getters answer constants, so they cannot be used to
    // read a colour back.
    kf::setButtonBackgroundColor(&b, Qt::red);
    EXPECT_EQ(b.layerStyle().backgroundColor, QColor(41, 41, 41));
    kf::setButtonTitleColor(&b, Qt::blue);
    EXPECT_EQ(b.titleColor(), QColor(Qt::blue));
    EXPECT_EQ(kf::buttonTitleColor(&b), QColor(Qt::white));
    EXPECT_EQ(kf::buttonBackgroundColor(&b), QColor(Qt::black));
}

// ------------------------------------------------------------------ YZButton

struct Hover : YZButtonDelegate {
    // Counted rather than flagged, so that a doubled enter or exit would be noticed.
    int enters = 0, exits = 0;
    void buttonMouseEnter(YZButton*) override { ++enters; }
    void buttonMouseExited(YZButton*) override { ++exits; }
};

TEST(YZButton, HoverSwapsImageAndShowsTheExplanationUnderneath)
{
    // Outlives the button: a hovered button that is hidden, also by its window going
    // away, still tells its delegate that the pointer left.
    Hover d;
    KFView w;
    w.resize(300, 200);
    KFView other(&w);
    other.setGeometry(250, 150, 40, 40);
    auto* b = new YZButton(&w);
    b->setGeometry(40, 30, 30, 30);
    QImage a(8, 8, QImage::Format_ARGB32), s(8, 8, QImage::Format_ARGB32);
    a.fill(Qt::gray);
    s.fill(Qt::white);
    b->setDefaultImage(a);
    b->setSelectedImage(s);
    // Puts the image for the current pointer state on the button, here the default one, once both
    // images are known.
    b->updateImage();
    b->setExplainString(QStringLiteral("分割"));
    b->mDelegate = &d;
    ASSERT_TRUE(wt::showActive(w));
    wt::moveTo(&other, {2, 2});

    wt::moveTo(b, {5, 5});
    EXPECT_TRUE(b->mouseIn());
    EXPECT_EQ(b->image(), s);
    KFLabel* label = b->warningLabel();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->stringValue(), QStringLiteral("分割"));
    const QSizeF text = YZButton::measureSinglelineStringSize(QStringLiteral("分割"), 12);
    // The label starts at the button's left edge, 5 below its bottom: y is 30 + 30 + 5 = 65. Its
    // width is the text plus 15, rounded up, and its height 20. The numbers match the button's own
    // because both are placed in the window's coordinates.
    EXPECT_EQ(label->geometry(), QRect(40, 30 + 30 + 5, qCeil(text.width() + 15), 20));

    wt::moveTo(&other, {2, 2});
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(b->image(), a);
    EXPECT_EQ(d.enters, 1);
    EXPECT_EQ(d.exits, 1);

    // Hidden while hovered, with no leave to come: a tile shows its add button under a
    // still pointer (the button gets the application's synthetic enter, while the pointer
    // still counts as the tile's), and hides it when the pointer leaves the tile. The
    // explanation, which lives in the window, must go with the button.
    QEnterEvent enter(QPointF(5, 5), QPointF(45, 35), QPointF(b->mapToGlobal(QPoint(5, 5))));
    // Sent straight to the button, so Qt itself does not count the pointer as being over it and
    // will send no leave when it is hidden.
    QCoreApplication::sendEvent(b, &enter);
    ASSERT_TRUE(label->isVisible());
    b->hide();
    EXPECT_FALSE(label->isVisible());
    EXPECT_FALSE(b->mouseIn());
    EXPECT_EQ(b->image(), a);
    b->show();

    // With no explanation text the hover must not bring up an empty label.
    b->setExplainString(QString());
    wt::moveTo(b, {5, 5});
    EXPECT_FALSE(label->isVisible());
}

TEST(YZButton, DimmedButtonStillClicks)
{
    KFView w;
    w.resize(100, 100);
    auto* b = new YZButton(&w);
    b->setGeometry(10, 10, 30, 30);
    ASSERT_TRUE(wt::showActive(w));
    QSignalSpy clicked(b, &QAbstractButton::clicked);
    // This is separate from Qt's enabled flag: it dims the button to 0.4 and remembers the value,
    // but clicks still come through. A caller that wants them ignored has to test customEnabel()
    // itself.
    b->setCustomEnabel(false);
    EXPECT_DOUBLE_EQ(b->alphaValue(), 0.4);
    wt::click(b);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(b->customEnabel());
}

TEST(YZMouseDownButton, ShowsItsDefaultImageAfterAClick)
{
    KFView w;
    w.resize(100, 100);
    auto* b = new YZMouseDownButton(&w);
    b->setGeometry(10, 10, 30, 30);
    QImage a(8, 8, QImage::Format_ARGB32), s(8, 8, QImage::Format_ARGB32);
    a.fill(Qt::gray);
    s.fill(Qt::white);
    b->setDefaultImage(a);
    b->setSelectedImage(s);
    ASSERT_TRUE(wt::showActive(w));
    wt::moveTo(b, {5, 5});
    EXPECT_EQ(b->image(), s);
    wt::click(b, {5, 5});
    // The click ends the hover although the pointer has not left, so the default image returns
    // without waiting for a leave event.
    EXPECT_FALSE(b->mouseIn());
    EXPECT_EQ(b->image(), a);
}

// ------------------------------------------------------------------ CustomBtn

TEST(CustomBtn, ReleaseOutsideSendsNothing)
{
    KFView w;
    w.resize(200, 100);
    auto* c = new CustomBtn(&w);
    c->setGeometry(10, 10, 80, 30);
    int sent = 0;
    // The action receives the button that sent it; comparing it with `c` shows that one handler
    // could serve several buttons.
    c->action = [&](CustomBtn* who) { EXPECT_EQ(who, c); ++sent; };
    ASSERT_TRUE(wt::showActive(w));

    wt::press(c, {10, 10});
    EXPECT_TRUE(c->mouseDown());
    // The button is 80 wide, so x = 150 is outside. It still gets this release because Qt sends
    // the release to the widget that took the press; mouseDown() must clear even though no action
    // is sent.
    wt::release(c, {150, 10}); // outside its bounds
    EXPECT_FALSE(c->mouseDown());
    EXPECT_EQ(sent, 0);

    wt::click(c, {10, 10});
    EXPECT_EQ(sent, 1);
}

TEST(CustomBtn, LinkLookAndCorners)
{
    CustomBtn c;
    c.setTitleColor(Qt::red);
    c.setIsHighlighted(true);
    EXPECT_EQ(c.titleColor(), QColor(40, 135, 255));
    EXPECT_EQ(c.textUnderLineStyle(), 1);
    // Switching the highlight off sets a fixed grey and does not bring back the red set earlier. A
    // caller with its own title colour has to set it again.
    c.setIsHighlighted(false);
    EXPECT_EQ(c.titleColor(), QColor(197, 197, 197));
    EXPECT_EQ(c.textUnderLineStyle(), 0);

    // Corners are a bit mask; 3 sets the two lowest bits, which round the two top corners.
    c.setRectCorners(3);
    c.setRadius(6);
    const QPainterPath path = c.backgroundPath(QRectF(0, 0, 60, 30));
    // With radius 6 the arc is centred on (6, 6). The point (0.5, 0.5) is about 7.8 away from it
    // and so lies outside the shape.
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));   // rounded top-left
    EXPECT_FALSE(path.contains(QPointF(59.5, 0.5)));  // rounded top-right
    EXPECT_TRUE(path.contains(QPointF(0.5, 29.5)));   // square bottom-left
    EXPECT_TRUE(path.contains(QPointF(59.5, 29.5)));  // square bottom-right
}

TEST(CustomBtn, DefaultsDrawTheButtonWordInBlackOnClear)
{
    KFView w;
    w.resize(120, 60);
    auto* c = new CustomBtn(&w);
    c->setGeometry(0, 0, 120, 60);
    QImage img(c->size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps Qt from filling the image with the widget's
    // background, so pixels the button does not paint stay transparent.
    c->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    bool black = false;
    for (int y = 0; y < img.height() && !black; ++y)
        for (int x = 0; x < img.width() && !black; ++x)
            black = img.pixelColor(x, y).alpha() == 255 && img.pixelColor(x, y).rgb() == qRgb(0, 0, 0);
    EXPECT_TRUE(black);
    EXPECT_EQ(img.pixelColor(1, 1).alpha(), 0); // clear background
}

} // namespace
