// The rich-text editor of template text layers and its caret: typing and
// deleting, input-method composition, and the caret's timer.
#include "KFRichTextView.h"
#include "KFTextCaretView.h"

#include <QInputMethodEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
struct Recorder : KFRichTextViewDelegate {
    QStringList texts;
    int frames = 0, ends = 0, fonts = 0;
    void richTextViewContentTextChanged(KFRichTextView*, const QString& t) override { texts << t; }
    void richTextViewFontChanged(KFRichTextView*, const QFont&) override { ++fonts; }
    void richTextViewFrameChanged(KFRichTextView*, const QRect&) override { ++frames; }
    void richTextViewEndEdit(KFRichTextView*) override { ++ends; }
};

bool encodesWell(const QString& s)
{
    return QString::fromUtf8(s.toUtf8()) == s && !s.contains(QChar::ReplacementCharacter);
}
} // namespace

TEST(RichTextView, TypingAndDeletingKeepWholeCharactersAndASpace)
{
    struct Case {
        const char* name;
        QString typed;
        int backspaces;
        QString left;
    };
    const Case cases[] = {
        {"two letters", QStringLiteral("ab"), 2, QStringLiteral(" ")},
        {"emoji", QStringLiteral("a😀"), 1, QStringLiteral("a ")},
        {"combining accent", QStringLiteral("ae\u0301"), 1, QStringLiteral("a ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* v = new KFRichTextView(&window);
        Recorder r;
        v->mDelegate = &r;
        v->setEditing(true);
        v->setSelectedTextRange({0, 0});
        v->insertText(c.typed);
        for (int i = 0; i < c.backspaces; ++i)
            v->deleteBackward();
        EXPECT_EQ(v->contentText(), c.left);
        EXPECT_TRUE(encodesWell(v->contentText()));
        // Deleting everything leaves one space with the caret in front of it.
        if (c.left == QStringLiteral(" ")) {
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
    QInputMethodEvent pre(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(v, &pre);
    EXPECT_EQ(v->markedTextRange(), (KFTextRange{0, 5}));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(v, &commit);
    EXPECT_EQ(v->contentText(), QStringLiteral("中 "));
    EXPECT_TRUE(v->markedTextRange().isNone());
    EXPECT_EQ(r.texts.size(), 2);
    KFTextRange actual;
    EXPECT_EQ(v->attributedSubstringForProposedRange({1, 100}, &actual), QStringLiteral(" "));
    EXPECT_EQ(actual, (KFTextRange{1, 1}));
}

TEST(TextCaretView, HoldsThenBlinksAndRunsOneTimerPerView)
{
    QWidget host;
    KFTextCaretView caret(QRect(0, 0, 2, 20));
    EXPECT_EQ(caret.blinkTimer(), nullptr);
    caret.setParent(&host);
    ASSERT_TRUE(caret.blinkTimer());
    EXPECT_EQ(caret.blinkTimer()->interval(), KFTextCaretView::kHoldMs);
    EXPECT_FALSE(caret.isBlinkedOff());
    QPointer<QTimer> first = caret.blinkTimer();
    caret.setParent(nullptr);
    EXPECT_FALSE(first);
    caret.setParent(&host);
    EXPECT_TRUE(caret.blinkTimer());
    EXPECT_EQ(caret.findChildren<QTimer*>().size(), 1);
    caret.setParent(nullptr);
}
