// The rich-text editor's geometry, drawing and editing with real events:
// line feeds by alignment, clicks beside a line feed, the three drawn layers
// and the shadow, self-sizing, setters that change nothing, the click monitor
// and the caret's blink.
#include "../controls/WidgetEvents.h"
#include "KFRichTextView.h"
#include "KFTextCaretView.h"
#include "LocalMouseMonitor.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {
// Notes the view's reports without acting on them. Texts and frames are kept in order of arrival,
// so a test can check a single report as well as their number.
struct Recorder : KFRichTextViewDelegate {
    QStringList texts;
    QList<QRect> frames;
    int ends = 0, fonts = 0;
    void richTextViewContentTextChanged(KFRichTextView*, const QString& t) override { texts << t; }
    void richTextViewFontChanged(KFRichTextView*, const QFont&) override { ++fonts; }
    void richTextViewFrameChanged(KFRichTextView*, const QRect& f) override { frames << f; }
    void richTextViewEndEdit(KFRichTextView*) override { ++ends; }
};

// Horizontal extent [first, last] of the pixels close to `c` in row y (or in
// the whole picture when y < 0); (-1, -1) when there are none.
std::pair<int, int> extentOf(const QImage& img, const QColor& c, int y = -1)
{
    int first = -1, last = -1;
    // The rows form a half-open range: y = 80 scans only [80, 81), and a negative y scans the full
    // height.
    const int y0 = y < 0 ? 0 : y, y1 = y < 0 ? img.height() : y + 1;
    for (int yy = y0; yy < y1; ++yy) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, yy);
            // The tolerance accepts slightly blended edge pixels. It stays far below the distance
            // between the colours used here, such as green 200 against red 220, so one layer is
            // not taken for another.
            if (std::abs(p.red() - c.red()) < 40 && std::abs(p.green() - c.green()) < 40
                && std::abs(p.blue() - c.blue()) < 40 && p.alpha() > 200) {
                if (first < 0 || x < first)
                    first = x;
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

QImage render(KFRichTextView& v)
{
    // Grabbing paints the widget into a picture even when its window was never shown. The fixed
    // format makes pixel and alpha reads independent of the platform's own.
    return v.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

KFRichTextView* bigEditor(QWidget* parent, const QString& text)
{
    auto* v = new KFRichTextView(parent);
    QFont f;
    // At 100 px, a width given in percent of the font size is the same number in pixels, which
    // keeps the expected values easy to read.
    f.setPixelSize(100);
    v->setFont(f);
    v->setFontColor(QColor(0, 200, 0));
    v->setContentText(text);
    // Self-sizing is not switched on, so the view keeps this size whatever the text or stroke
    // widths, and a pixel row means the same place in every picture.
    v->setGeometry(0, 0, 400, 160);
    return v;
}
} // namespace

TEST(RichTextGeometry, TrailingLineFeedAddsALineAndPlacesTheCaretByAlignment)
{
    struct Case {
        unsigned alignment;
        const char* where;
    };
    const Case cases[] = {{0, "left margin"}, {1, "centre"}, {2, "right margin"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QWidget window;
        auto* v = new KFRichTextView(&window);
        // With self-sizing on, the view's height follows the text, so the added line can be
        // measured as a difference in height.
        v->setAutoSetFrame(true);
        v->setTextAlignment(c.alignment);
        v->setContentText(QStringLiteral("abc"));
        const int oneLine = v->height();
        EXPECT_EQ(v->numberOfLines(), 1);
        v->setContentText(QStringLiteral("abc\n"));
        EXPECT_EQ(v->numberOfLines(), 2);
        // A further line costs its own height plus one gap, and the gap is a share of the font
        // size. The margins appear in both heights and cancel out.
        const double step = v->lineHeight() + v->pointSize() * v->lineSpacePercentage();
        EXPECT_NEAR(v->height() - oneLine, step, 1.0);

        // In "abc\n" the line feed has index 3, so index 4 is the place after it, on a line
        // without any glyph.
        const QRectF caret = v->caretRectForIndex(4);
        ASSERT_FALSE(caret.isNull());
        // On the empty last line: its bottom is the bottom margin.
        EXPECT_NEAR(caret.bottom(), v->height() - v->textMarginY(), 1.0);
        // No glyph gives the caret a position there, so it comes from the alignment alone: the
        // left margin, half the width, or the width less the right margin.
        const double expectedX = c.alignment == 0 ? v->textMarginX()
                                 : c.alignment == 1 ? v->width() / 2.0
                                                    : v->width() - v->textMarginX();
        EXPECT_NEAR(caret.x(), expectedX, 0.6);
    }
}

TEST(RichTextGeometry, HeightPercentageIsTheBoxHeightInFontSizes)
{
    // One line has no gap and three lines have two, so together they catch a formula that counts
    // one gap for each line.
    for (const QString& text : {QStringLiteral("one"), QStringLiteral("one\ntwo\nthree")}) {
        SCOPED_TRACE(text.toStdString());
        QWidget window;
        auto* v = new KFRichTextView(&window);
        v->setAutoSetFrame(true);
        v->setContentText(text);
        EXPECT_NEAR(v->heightPercentage() * v->pointSize(), v->height(), 1.0);
        const int n = v->numberOfLines();
        // For three lines this is three line heights, two gaps and the upper and lower margins,
        // all in font sizes. Multiplied by the font size it gives the pixel height checked above.
        EXPECT_DOUBLE_EQ(v->heightPercentage(), v->lineHeight() / v->pointSize() * n
                                                    + (n - 1) * v->lineSpacePercentage()
                                                    + 2 * v->textMarginYPercentage());
    }
}

TEST(RichTextGeometry, AutoSetFrameGrowsFromTheOldOriginAndReportsEachFrame)
{
    QWidget window;
    window.resize(800, 400);
    auto* v = new KFRichTextView(&window);
    Recorder r;
    v->mDelegate = &r;
    // Too small for any text, so the view has to grow, and placed away from zero so that a lost
    // origin would show.
    v->setGeometry(20, 30, 10, 10);
    v->setAutoSetFrame(true);
    v->setContentText(QStringLiteral("a"));
    // Only the text produced a report. Neither setting the geometry nor switching self-sizing on
    // added one.
    ASSERT_EQ(r.frames.size(), 1);
    const QRect small = r.frames.last();
    v->setContentText(QStringLiteral("abcdef"));
    QFont f = v->font();
    f.setPixelSize(60);
    v->setFont(f);
    // One more report each for the longer text and the larger font. Entry 1 belongs to the text
    // and entry 2 to the font, which the comparisons below rely on.
    ASSERT_EQ(r.frames.size(), 3);
    for (const QRect& fr : r.frames)
        EXPECT_EQ(fr.topLeft(), QPoint(20, 30));
    EXPECT_EQ(r.frames.last(), v->geometry());
    EXPECT_GT(r.frames[1].width(), small.width());
    EXPECT_GT(r.frames[2].height(), r.frames[1].height());
}

TEST(RichTextGeometry, SettersActOnlyOnAChangeButAlignmentAndShadowOffsetAlwaysRebuild)
{
    QWidget window;
    auto* v = new KFRichTextView(&window);
    Recorder r;
    v->mDelegate = &r;
    // Each property first gets a known value, so that the cases below can repeat exactly that
    // value.
    v->setContentText(QStringLiteral("abc"));
    QFont f = v->font();
    f.setPixelSize(40);
    v->setFont(f);
    v->setFontColor(Qt::red);
    v->setIsBold(true);
    v->setIsUnderLine(true);
    v->setBorderWidth(5);
    v->setBorderColor(Qt::blue);
    v->setHasShadow(true);
    v->setShadowColor(Qt::gray);
    v->setShadowBlurRadius(3);
    v->setItalic(0.3);
    // Taken after the preparation, whose own reports must not count against the cases.
    const int texts = int(r.texts.size()), fonts = r.fonts;

    struct Case {
        const char* name;
        std::function<void()> set;
        int rebuilds;
    };
    // Two setters rebuild even for an equal value, so callers cannot treat them as free. The last
    // case is a real change and shows that the counter does move, without which all the zeros
    // would prove nothing.
    const Case cases[] = {
        {"same text", [&] { v->setContentText(QStringLiteral("abc")); }, 0},
        {"same font", [&] { v->setFont(f); }, 0},
        {"same colour", [&] { v->setFontColor(QColor(Qt::red)); }, 0},
        {"same bold", [&] { v->setIsBold(true); }, 0},
        {"same underline", [&] { v->setIsUnderLine(true); }, 0},
        {"same border", [&] { v->setBorderWidth(5); }, 0},
        {"same border colour", [&] { v->setBorderColor(QColor(Qt::blue)); }, 0},
        {"same shadow", [&] { v->setHasShadow(true); }, 0},
        {"same shadow colour", [&] { v->setShadowColor(QColor(Qt::gray)); }, 0},
        {"same blur", [&] { v->setShadowBlurRadius(3); }, 0},
        {"same italic", [&] { v->setItalic(0.3); }, 0},
        {"same alignment", [&] { v->setTextAlignment(v->textAlignment()); }, 1},
        {"same shadow offset", [&] { v->setShadowOffset(v->shadowOffset()); }, 1},
        {"new border", [&] { v->setBorderWidth(6); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = v->rebuildCount();
        c.set();
        EXPECT_EQ(v->rebuildCount() - before, c.rebuilds);
    }
    // Repeating a text or font must not reach the delegate either, or a delegate that writes the
    // value back could start a loop.
    EXPECT_EQ(r.texts.size(), texts);
    EXPECT_EQ(r.fonts, fonts);
}

TEST(RichTextDrawing, OutlineBoldAndShadowWidthsFollowThePointSize)
{
    // "I" at 100 px: the bare glyph, then bold (4 % = 4 px stroke, 2 px each
    // side), an outline of 10 % (5 px each side), 10 % with bold (14 %, 7 px).
    const QColor fill(0, 200, 0), border(220, 0, 0);
    QWidget window;
    auto* v = bigEditor(&window, QStringLiteral("I"));
    v->setBorderColor(border);
    // Half the view's height, where the row crosses the upright stem of the letter.
    const int row = 80;
    const auto bare = extentOf(render(*v), fill, row);
    // Everything below is measured against this extent. If no glyph were found, its -1 would turn
    // the differences into meaningless numbers.
    ASSERT_GE(bare.first, 0);

    struct Case {
        const char* name;
        bool bold;
        int borderWidth;
        QColor measured;
        double grows;  // per side, in pixels
    };
    const Case cases[] = {
        {"bold alone", true, 0, fill, 2},
        {"outline alone", false, 10, border, 5},
        {"outline with bold", true, 10, border, 7},
    };
    // Every case sets both bold and border, so none inherits a value from the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v->setIsBold(c.bold);
        v->setBorderWidth(c.borderWidth);
        const auto e = extentOf(render(*v), c.measured, row);
        // Growth to the left lowers the first column and growth to the right raises the last, so
        // both differences are positive. Checking each side also catches a stroke that is shifted
        // instead of centred.
        EXPECT_NEAR(bare.first - e.first, c.grows, 1.0);
        EXPECT_NEAR(e.second - bare.second, c.grows, 1.0);
    }
    // Bold with an outline: the fill colour's stroke lies inside the outline.
    const auto fillExtent = extentOf(render(*v), fill, row);
    // Uses the state left by the last case, bold with a 10 % border, so that case has to stay
    // last.
    EXPECT_NEAR(bare.first - fillExtent.first, 2, 1.0);
}

TEST(RichTextDrawing, TheShadowFallsFromBoldAndFillOnly)
{
    const QColor fill(0, 200, 0), border(220, 0, 0), shadow(0, 0, 230);
    QWidget window;
    auto* v = bigEditor(&window, QStringLiteral("I"));
    v->setBorderColor(border);
    v->setIsBold(true);
    v->setBorderWidth(20);  // 24 % of 100 px: 12 px each side
    const int row = 80;
    // Outline and glyph are measured before the shadow is switched on, so its pixels cannot affect
    // them.
    const auto outline = extentOf(render(*v), border, row);
    const auto glyph = extentOf(render(*v), fill, row);
    v->setHasShadow(true);
    v->setShadowColor(shadow);
    // Moved far enough sideways to stand clear of the letter, since an overlapped shadow would be
    // partly hidden and measure too narrow.
    v->setShadowOffset(QSizeF(150, 0));
    const auto s = extentOf(render(*v), shadow, row);
    ASSERT_GE(s.first, 0);
    // As wide as bold and fill together, shifted; the outline casts nothing.
    EXPECT_NEAR(s.second - s.first, glyph.second - glyph.first, 1.0);
    EXPECT_NEAR(s.first - glyph.first, 150, 1.0);
    // The outline reaches 12 px out on each side and the bold fill 2 px, so they differ by about
    // 20 px in width. Asking for more than 10 separates them clearly and still allows for
    // rounding.
    EXPECT_LT(s.second - s.first, outline.second - outline.first - 10);
    // A positive height lifts it.
    v->setShadowOffset(QSizeF(150, 30));
    // Picture rows count downwards, so a shadow lifted by 30 px is looked for 30 rows higher. Its
    // column must not change.
    const auto lifted = extentOf(render(*v), shadow, row - 30);
    EXPECT_NEAR(lifted.first, s.first, 1.0);
}

TEST(RichTextEditing, DoubleClickStartsAtTheCharacterAndAPressOutsideEndsOnce)
{
    QWidget window;
    window.resize(600, 300);
    auto* v = new KFRichTextView(&window);
    Recorder r;
    v->mDelegate = &r;
    v->setContentText(QStringLiteral("ab\ncd"));
    v->setGeometry(10, 10, 300, 120);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::ClickFocus);
    other->setGeometry(400, 10, 100, 100);
    ASSERT_TRUE(wt::showActive(window));
    // Monitors are counted for the whole application, so later checks compare with this starting
    // number instead of zero.
    const int installed = LocalMouseMonitor::installedCount();

    // One click does not edit.
    const QRectF first = v->caretRectForIndex(1);
    // One pixel right of the caret place between "a" and "b", so index 1 is the nearest place for
    // a press here.
    const QPoint inFirstLine(int(first.x()) + 1, int(first.center().y()));
    wt::click(v, inFirstLine);
    EXPECT_FALSE(v->editing());

    // A double click right of the first line's end stops before its line feed.
    const QPoint rightOfLine(v->width() - 5, inFirstLine.y());
    // The sequence a platform delivers (the offscreen one makes no double
    // clicks out of window events): press, release, double click, release.
    QTest::mousePress(v, Qt::LeftButton, {}, rightOfLine);
    QTest::mouseRelease(v, Qt::LeftButton, {}, rightOfLine);
    QTest::mouseDClick(v, Qt::LeftButton, {}, rightOfLine);
    QTest::mouseRelease(v, Qt::LeftButton, {}, rightOfLine);
    QApplication::processEvents();
    EXPECT_TRUE(v->editing());
    // Index 2 lies after "b" and before the line feed. Index 3 would already be the start of "cd",
    // and typing would go into the wrong line.
    EXPECT_EQ(v->selectedTextRange(), (KFTextRange{2, 0}));
    ASSERT_TRUE(v->eventMonitor());
    // Starting an edit installs exactly one monitor, which must be gone again when the edit ends.
    EXPECT_EQ(LocalMouseMonitor::installedCount(), installed + 1);

    // A press inside keeps the edit and its monitor, moving the caret.
    wt::click(v, inFirstLine);
    EXPECT_TRUE(v->editing());
    EXPECT_EQ(v->selectedTextRange(), (KFTextRange{1, 0}));
    EXPECT_TRUE(v->eventMonitor());
    QTest::keyClicks(v, QStringLiteral("x"));
    EXPECT_EQ(v->contentText(), QStringLiteral("axb\ncd"));

    // A press in another window of the application ends it, once.
    QWidget second;
    // A separate top-level window: a press in it is never delivered to the editor, so only the
    // application-wide monitor can notice it.
    second.resize(200, 200);
    second.move(700, 0);
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    wt::click(&second, QPoint(50, 50));
    // The edit has already ended by now. This further press outside checks that the end is not
    // reported again.
    wt::click(other, QPoint(50, 50));
    QApplication::processEvents();
    EXPECT_FALSE(v->editing());
    EXPECT_EQ(r.ends, 1);
    EXPECT_FALSE(v->eventMonitor());
    // An object released with deleteLater goes only when its delete event is delivered. It is
    // delivered by hand here, so that the count below does not still include the old monitor.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LocalMouseMonitor::installedCount(), installed);
    // Keys no longer reach the text.
    v->setFocus();
    // The view was given the focus again just before, so the unchanged text comes from the
    // finished edit and not from keys that went elsewhere.
    QTest::keyClicks(v, QStringLiteral("y"));
    EXPECT_EQ(v->contentText(), QStringLiteral("axb\ncd"));

    // Again, ended by a press beside it in its own window.
    ASSERT_TRUE(wt::showActive(window));
    QTest::mousePress(v, Qt::LeftButton, {}, inFirstLine);
    QTest::mouseRelease(v, Qt::LeftButton, {}, inFirstLine);
    QTest::mouseDClick(v, Qt::LeftButton, {}, inFirstLine);
    QTest::mouseRelease(v, Qt::LeftButton, {}, inFirstLine);
    ASSERT_TRUE(v->editing());
    ASSERT_TRUE(v->eventMonitor());
    wt::click(other, QPoint(50, 50));
    EXPECT_FALSE(v->editing());
    // The total over both edits, one end for each. It also shows that a second edit gets a working
    // monitor after the first was removed.
    EXPECT_EQ(r.ends, 2);
    EXPECT_FALSE(v->eventMonitor());
}

TEST(TextCaretView, HoldsSevenTenthsThenTogglesEveryHalfSecond)
{
    QWidget host;
    auto* v = new KFRichTextView(&host);
    v->setContentText(QStringLiteral("abc"));
    v->setEditing(true);
    // An empty range is a caret place. Together with editing it puts the caret view inside the
    // editor and starts its timer.
    v->setSelectedTextRange({1, 0});
    KFTextCaretView* caret = v->caretView();
    ASSERT_EQ(caret->parentWidget(), v);
    QTimer* timer = caret->blinkTimer();
    ASSERT_TRUE(timer);
    // Raises the timer's signal directly, so the steps run at once and do not depend on real time
    // or on the machine's load.
    auto fire = [&] { QMetaObject::invokeMethod(timer, "timeout"); };

    struct Step {
        const char* name;
        std::function<void()> act;
        bool off;
        int interval;
    };
    // The steps build on each other, so their order matters. Each timeout flips the caret, while
    // moving it makes it visible again and returns to the longer hold, so it does not vanish while
    // the user is moving it.
    const Step steps[] = {
        {"entered", [] {}, false, KFTextCaretView::kHoldMs},
        {"first toggle", fire, true, KFTextCaretView::kBlinkIntervalMs},
        {"second toggle", fire, false, KFTextCaretView::kBlinkIntervalMs},
        {"third toggle", fire, true, KFTextCaretView::kBlinkIntervalMs},
        {"caret moved", [&] { v->setSelectedTextRange({2, 0}); }, false, KFTextCaretView::kHoldMs},
        {"after the hold", fire, true, KFTextCaretView::kBlinkIntervalMs},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(caret->isBlinkedOff(), s.off);
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), s.interval);
    }
    // A selection takes the caret out; a caret place puts it back with a fresh timer.
    v->setSelectedTextRange({0, 2});
    // The caret view is taken out but not deleted, so this pointer stays good and the same object
    // returns below. Its timer is gone, so the pointer taken earlier must not be used any more.
    EXPECT_EQ(caret->parentWidget(), nullptr);
    EXPECT_EQ(caret->blinkTimer(), nullptr);
    v->setSelectedTextRange({0, 0});
    EXPECT_EQ(caret->parentWidget(), v);
    ASSERT_TRUE(caret->blinkTimer());
    // Exactly one timer may remain. An old one still running beside the new one would toggle the
    // caret at irregular moments.
    EXPECT_EQ(caret->findChildren<QTimer*>().size(), 1);
}
