// The rich-text editor of template text layers and its caret: typing and
// deleting, the text keys, input-method composition, and the caret's timer.
#include "../controls/WidgetEvents.h"
#include "KFProjectModel.h"
#include "KFRichTextView.h"
#include "KFSubtitleModels.h"
#include "KFTextCaretView.h"
#include "VerbalContentView.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
// Keeps what the view reports to its delegate. The texts stay in order, so last() is the newest
// content and size() is the number of text changes; the other calls are just counted.
struct Recorder : KFRichTextViewDelegate {
    QStringList texts;
    int frames = 0, ends = 0, fonts = 0;
    void richTextViewContentTextChanged(KFRichTextView*, const QString& t) override { texts << t; }
    void richTextViewFontChanged(KFRichTextView*, const QFont&) override { ++fonts; }
    void richTextViewFrameChanged(KFRichTextView*, const QRect&) override { ++frames; }
    void richTextViewEndEdit(KFRichTextView*) override { ++ends; }
};

// A string cut inside a surrogate pair holds a lone half that UTF-8 cannot carry, so the round
// trip gives back something else. The second check catches a replacement character already in the
// text, which would survive the round trip unchanged.
bool encodesWell(const QString& s)
{
    return QString::fromUtf8(s.toUtf8()) == s && !s.contains(QChar::ReplacementCharacter);
}
} // namespace

TEST(RichTextView, TypingAndDeletingKeepWholeCharactersAndASpace)
{
    // One deletion has to take a whole visible character: the emoji and the "e" with its accent
    // are both two UTF-16 units, yet each goes in one call. The space at the end of each expected
    // text is the one the view keeps after what was typed.
    struct Case {
        const char* name;
        QString typed;
        int deletes;
        QString left;
        bool forward = false;  // from the start with Delete, else from the end with BackSpace
    };
    const Case cases[] = {
        {"two letters", QStringLiteral("ab"), 2, QStringLiteral(" ")},
        {"emoji", QStringLiteral("a😀"), 1, QStringLiteral("a ")},
        {"combining accent", QStringLiteral("ae\u0301"), 1, QStringLiteral("a ")},
        {"emoji after the caret", QStringLiteral("😀a"), 1, QStringLiteral("a "), true},
        {"combining accent after the caret", QStringLiteral("e\u0301a"), 1, QStringLiteral("a "), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* v = new KFRichTextView(&window);
        Recorder r;
        v->mDelegate = &r;
        v->setEditing(true);
        // The caret goes in front of the kept space, so that what is typed lands before it.
        v->setSelectedTextRange({0, 0});
        v->insertText(c.typed);
        // Typing leaves the caret behind the new text, where a forward delete would meet the space
        // instead of the character under test.
        if (c.forward)
            v->setSelectedTextRange({0, 0});
        for (int i = 0; i < c.deletes; ++i)
            c.forward ? v->deleteForward() : v->deleteBackward();
        EXPECT_EQ(v->contentText(), c.left);
        EXPECT_TRUE(encodesWell(v->contentText()));
        // Deleting everything leaves one space with the caret in front of it.
        if (c.left == QStringLiteral(" ")) {
            // The delegate must hear of the space as well, not of an empty text, or its copy would
            // differ from the view's.
            EXPECT_EQ(r.texts.last(), QStringLiteral(" "));
            EXPECT_EQ(v->selectedTextRange(), (KFTextRange{0, 0}));
            v->insertText(QStringLiteral("x"));
            EXPECT_EQ(v->contentText(), QStringLiteral("x "));
        }
    }
}

TEST(RichTextView, CompositionReplacesItsMarkedRangeOnCommit)
{
    QWidget window;
    auto* v = new KFRichTextView(&window);
    Recorder r;
    v->mDelegate = &r;
    v->setEditing(true);
    v->setSelectedTextRange({0, 0});
    // An event with preedit text and no commit string only composes: the five letters stand in the
    // text as the marked range {0, 5}.
    QInputMethodEvent pre(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(v, &pre);
    EXPECT_EQ(v->markedTextRange(), (KFTextRange{0, 5}));
    // The commit event has no preedit text, so the composition ends with it. The committed
    // character takes the place of the five marked letters; were it inserted beside them, the text
    // would read "zhong" and the character together.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(v, &commit);
    EXPECT_EQ(v->contentText(), QStringLiteral("中 "));
    EXPECT_TRUE(v->markedTextRange().isNone());
    // One report for the composing text and one for the commit; starting the edit and placing the
    // caret report nothing.
    EXPECT_EQ(r.texts.size(), 2);
    KFTextRange actual;
    // The range asked for runs far past the two-character text. It is cut to what exists, and the
    // cut range {1, 1} comes back through the second argument.
    EXPECT_EQ(v->attributedSubstringForProposedRange({1, 100}, &actual), QStringLiteral(" "));
    EXPECT_EQ(actual, (KFTextRange{1, 1}));
}

// Keys typed over a selection (select all first) replace it once, each next key
// coming after the last, as in any text field.
TEST(RichTextView, KeysTypedOverASelectionReplaceItOnce)
{
    QWidget window;
    window.resize(420, 220);
    auto* v = new KFRichTextView(&window);
    v->setGeometry(10, 10, 400, 200);
    Recorder r;
    v->mDelegate = &r;
    v->setContentText(QStringLiteral("one two\nthree"));
    v->setEditing(true);
    v->setSelectedTextRange({0, 0});
    QTest::keyClick(v, Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(v->selectedTextRange(), (KFTextRange{0, 13}));
    // Each letter is a key event of its own. The first replaces all 13 characters and must leave a
    // bare caret behind it; if the selection survived, the next letter would replace the one
    // before. Nine letters put the caret at 9.
    QTest::keyClicks(v, QStringLiteral("New words"));
    EXPECT_EQ(v->contentText(), QStringLiteral("New words"));
    EXPECT_EQ(v->selectedTextRange(), (KFTextRange{9, 0}));
    // A part selected is replaced, the rest kept.
    v->setSelectedTextRange({4, 5});
    // {4, 5} covers "words", so four new letters from 4 leave the caret at 8.
    QTest::keyClicks(v, QStringLiteral("text"));
    EXPECT_EQ(v->contentText(), QStringLiteral("New text"));
    EXPECT_EQ(v->selectedTextRange(), (KFTextRange{8, 0}));
}

// While a caret is in the text, the usual text keys act on it, never on the
// application's shortcuts of the same keys (select all clips, the playhead).
TEST(RichTextView, TextKeysActOnTheTextAndNotOnTheShortcuts)
{
    QWidget window;
    window.resize(420, 220);
    auto* v = new KFRichTextView(&window);
    v->setGeometry(10, 10, 400, 200);
    Recorder r;
    v->mDelegate = &r;
    v->setContentText(QStringLiteral("one two\nthree"));
    int shortcuts = 0;
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_A), QKeySequence(Qt::CTRL | Qt::Key_C),
                                    QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::CTRL | Qt::Key_V),
                                    QKeySequence(Qt::CTRL | Qt::Key_End), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Home),
                                    QKeySequence(Qt::Key_Right), QKeySequence(Qt::SHIFT | Qt::Key_Left),
                                    QKeySequence(Qt::CTRL | Qt::Key_Right), QKeySequence(Qt::Key_Down),
                                    QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)}) {
        auto* a = new QAction(&window);
        a->setShortcut(key);
        // With this context the actions can fire whichever widget has the focus. Qt first offers
        // such a key to the focused widget as a shortcut override, and the key reaches the text if
        // the view accepts that.
        a->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(a);
        QObject::connect(a, &QAction::triggered, [&shortcuts] { ++shortcuts; });
    }
    // The window must be up before the steps: its windowHandle(), to which the keys are sent, is
    // null until the native window exists.
    ASSERT_TRUE(wt::showActive(window));
    // The edit starts on a double click, as on the picture.
    const QPoint start(2, 5);
    QTest::mousePress(v, Qt::LeftButton, {}, start);
    QTest::mouseRelease(v, Qt::LeftButton, {}, start);
    QTest::mouseDClick(v, Qt::LeftButton, {}, start);
    QTest::mouseRelease(v, Qt::LeftButton, {}, start);
    ASSERT_TRUE(v->editing());
    ASSERT_EQ(QApplication::focusWidget(), v);
    // The steps count from position 0, wherever the double click put the caret.
    v->setSelectedTextRange({0, 0});
    // As the platform delivers keys: to the focused widget, through the shortcuts.
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(window.windowHandle(), key, mods); };

    // What the view must hold after the key: the selection as start and length, and the whole
    // text. Each step starts from the state the one before it left, so a step added or moved
    // changes what the later ones must expect.
    struct Step {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        KFTextRange selection;
        const char* text;
    };
    // The line break is at 7, the second line starts at 8 and the text ends at 13. Ctrl+Right
    // stops at word ends (3, 7), Ctrl+Left at a word start (4). Shift+Left from 7 gives {6, 1} and
    // then {5, 2}: the start moves while the end stays. The cut takes "wo" from 5, and the paste
    // puts it back with the caret at 7. Backspace at 8 removes the line break and joins the lines.
    const Step steps[] = {
        {"ctrl+end", Qt::Key_End, Qt::ControlModifier, {13, 0}, "one two\nthree"},
        {"ctrl+shift+home", Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, {0, 13}, "one two\nthree"},
        {"right collapses to the end", Qt::Key_Right, {}, {13, 0}, "one two\nthree"},
        {"home", Qt::Key_Home, {}, {8, 0}, "one two\nthree"},
        {"up", Qt::Key_Up, {}, {0, 0}, "one two\nthree"},
        {"ctrl+right", Qt::Key_Right, Qt::ControlModifier, {3, 0}, "one two\nthree"},
        {"ctrl+right again", Qt::Key_Right, Qt::ControlModifier, {7, 0}, "one two\nthree"},
        {"ctrl+left", Qt::Key_Left, Qt::ControlModifier, {4, 0}, "one two\nthree"},
        {"end", Qt::Key_End, {}, {7, 0}, "one two\nthree"},
        {"shift+left", Qt::Key_Left, Qt::ShiftModifier, {6, 1}, "one two\nthree"},
        {"shift+left again", Qt::Key_Left, Qt::ShiftModifier, {5, 2}, "one two\nthree"},
        {"ctrl+x", Qt::Key_X, Qt::ControlModifier, {5, 0}, "one t\nthree"},
        {"ctrl+v", Qt::Key_V, Qt::ControlModifier, {7, 0}, "one two\nthree"},
        {"down", Qt::Key_Down, {}, {13, 0}, "one two\nthree"},
        {"delete at the end", Qt::Key_Delete, {}, {13, 0}, "one two\nthree"},
        {"home again", Qt::Key_Home, {}, {8, 0}, "one two\nthree"},
        {"delete takes the character after the caret", Qt::Key_Delete, {}, {8, 0}, "one two\nhree"},
        {"backspace takes the one before it", Qt::Key_Backspace, {}, {7, 0}, "one twohree"},
        {"delete again", Qt::Key_Delete, {}, {7, 0}, "one tworee"},
        {"ctrl+a", Qt::Key_A, Qt::ControlModifier, {0, 10}, "one tworee"},
        {"ctrl+v over all", Qt::Key_V, Qt::ControlModifier, {2, 0}, "wo"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        press(s.key, s.mods);
        EXPECT_EQ(v->selectedTextRange(), s.selection)
            << v->selectedTextRange().location << "+" << v->selectedTextRange().length;
        EXPECT_EQ(v->contentText(), QString::fromUtf8(s.text));
        // The two paste steps further down depend on this clipboard content.
        if (QString::fromLatin1(s.what) == QLatin1String("ctrl+x"))
            EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("wo"));
    }
    press(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("wo"));
    // Covers the steps above and the select all and copy after them.
    EXPECT_EQ(shortcuts, 0);
    EXPECT_EQ(r.texts.last(), QStringLiteral("wo"));
}

TEST(TextCaretView, HoldsThenBlinksAndRunsOneTimerPerView)
{
    QWidget host;
    // Without a parent the caret has no timer; being put into a view starts one, first with the
    // hold interval and with the caret visible.
    KFTextCaretView caret(QRect(0, 0, 2, 20));
    EXPECT_EQ(caret.blinkTimer(), nullptr);
    caret.setParent(&host);
    ASSERT_TRUE(caret.blinkTimer());
    EXPECT_EQ(caret.blinkTimer()->interval(), KFTextCaretView::kHoldMs);
    EXPECT_FALSE(caret.isBlinkedOff());
    // A QPointer turns null when its object is deleted, so it tells a timer that is gone from one
    // that is merely stopped.
    QPointer<QTimer> first = caret.blinkTimer();
    caret.setParent(nullptr);
    EXPECT_FALSE(first);
    caret.setParent(&host);
    EXPECT_TRUE(caret.blinkTimer());
    // Coming back to a view makes a new timer and leaves no second one among the children.
    EXPECT_EQ(caret.findChildren<QTimer*>().size(), 1);
    caret.setParent(nullptr);
}

// A caption takes text up to its bound: typed on the picture or into the panel's
// box, an input that would pass it is refused whole and the refusal is said; the
// text already there stays as it was, and what fits is taken.
TEST(RichTextView, AnInputPastTheCaptionsBoundIsRefusedWholeAndSaid)
{
    const qsizetype most = KFPVE::kMaxCaptionTextLength;
    // Five characters of room are left, and the refused input has seven. In the view the kept
    // space takes one of the five, so four remain there.
    const QString nearlyFull(most - 5, QLatin1Char('a'));
    const QString tooMuch = QStringLiteral("字幕文字多出来");
    {
        QWidget window;
        auto* v = new KFRichTextView(&window);
        Recorder r;
        v->mDelegate = &r;
        v->setEditing(true);
        v->setSelectedTextRange({0, 0});
        v->insertText(nearlyFull);
        const QString before = v->contentText(); // with the trailing space the view keeps
        v->setSelectedTextRange({10, 0});
        v->insertText(tooMuch);
        EXPECT_EQ(v->contentText(), before) << "pasted in the middle, nothing of it taken, nothing lost";
        EXPECT_FALSE(v->toolTip().isEmpty());
        // Filling the room exactly is accepted: the bound itself is an allowed length, and the
        // refusal before it does not block later input.
        v->insertText(QString(most - before.size(), QLatin1Char('b')));
        EXPECT_EQ(v->contentText().size(), most);
    }
    {
        VerbalContentView box;
        auto layer = std::make_shared<KFSubtitleTextModel>();
        layer->textContent = nearlyFull;
        box.setTextModel(layer);
        QPlainTextEdit* field = box.contentTextView();
        QGuiApplication::clipboard()->setText(tooMuch);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box.text(), nearlyFull);
        EXPECT_FALSE(field->toolTip().isEmpty());
        // The panel's field adds no space, so all five characters fit; the single key after them
        // is one too many and changes nothing.
        QTest::keyClicks(field, QStringLiteral("12345"));
        EXPECT_EQ(box.text().size(), most);
        QTest::keyClick(field, Qt::Key_B);
        EXPECT_EQ(box.text().size(), most);
        EXPECT_EQ(layer->textContent, box.text()) << "the layer holds what the box shows";
    }
}
