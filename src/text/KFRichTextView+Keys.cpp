// The keys of the caption text editor: typing, deleting, and the usual text
// keys (caret moves, selection with Shift, select all and the clipboard).
// While a caret is in a caption, these keys belong to its text: the
// application's shortcuts on the same keys (select all clips, play head
// steps) must not see them.
#include "KFRichTextView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <iterator>

namespace {

enum Move { CharBack, CharForth, WordBack, WordForth, LineStart, LineEnd, TextStart, TextEnd, LineUp, LineDown };

struct MoveKey {
    QKeySequence::StandardKey plain;
    QKeySequence::StandardKey extend;
    Move move;
};

constexpr MoveKey kMoveKeys[] = {
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, CharBack},
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, CharForth},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordBack},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordForth},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, LineStart},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, LineEnd},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, TextStart},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, TextEnd},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, LineUp},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, LineDown},
};

constexpr QKeySequence::StandardKey kClipboardKeys[] = {QKeySequence::SelectAll, QKeySequence::Copy,
                                                        QKeySequence::Cut, QKeySequence::Paste};

bool isTyping(const QKeyEvent* k)
{
    return !k->text().isEmpty() && k->text().at(0).isPrint() && !(k->modifiers() & Qt::ControlModifier);
}

bool isDeleteOrNewline(const QKeyEvent* k)
{
    // Only as plain keys (Shift+Delete cuts).
    if (k->modifiers() & ~(Qt::KeypadModifier))
        return false;
    const int key = k->key();
    return key == Qt::Key_Backspace || key == Qt::Key_Delete || key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The next grapheme or word boundary from `at` in `text`, forwards or back.
int boundary(const QString& text, int at, QTextBoundaryFinder::BoundaryType type, bool forward)
{
    QTextBoundaryFinder finder(type, text);
    finder.setPosition(at);
    for (;;) {
        const qsizetype next = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
        if (next < 0)
            return forward ? int(text.size()) : 0;
        // A word move stops at the start of a word going back and at its end
        // going forth, never between two spaces.
        if (type != QTextBoundaryFinder::Word)
            return int(next);
        const auto reasons = finder.boundaryReasons();
        if (forward ? reasons.testFlag(QTextBoundaryFinder::EndOfItem)
                    : reasons.testFlag(QTextBoundaryFinder::StartOfItem))
            return int(next);
    }
}

} // namespace

bool KFRichTextView::isTextKey(const QKeyEvent* k) const
{
    if (isTyping(k) || isDeleteOrNewline(k))
        return true;
    for (const MoveKey& m : kMoveKeys) {
        if (k->matches(m.plain) || k->matches(m.extend))
            return true;
    }
    return std::any_of(std::begin(kClipboardKeys), std::end(kClipboardKeys),
                       [k](QKeySequence::StandardKey key) { return k->matches(key); });
}

bool KFRichTextView::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && m_editing && isTextKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void KFRichTextView::keyPressEvent(QKeyEvent* e)
{
    if (!m_editing) {
        e->accept();  // dropped
        return;
    }
    if (handleTextKey(e))
        return;
    // Undo and other commands are not the editor's.
    e->ignore();
}

bool KFRichTextView::handleTextKey(const QKeyEvent* e)
{
    // The clipboard keys first: Shift+Delete cuts.
    const KFTextRange selected = clampedRange(m_selected);
    const QString selectedText = selected.isNone() ? QString() : m_contentText.mid(selected.location, selected.length);
    if (e->matches(QKeySequence::SelectAll)) {
        unmarkText();
        setSelectedTextRange({0, int(m_contentText.size())});
        return true;
    }
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Cut)) {
        if (!selectedText.isEmpty())
            QGuiApplication::clipboard()->setText(selectedText);
        if (e->matches(QKeySequence::Cut) && !selectedText.isEmpty())
            replaceSelection(QString());
        return true;
    }
    if (e->matches(QKeySequence::Paste)) {
        QString pasted = QGuiApplication::clipboard()->text();
        pasted.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (!pasted.isEmpty())
            replaceSelection(pasted);
        return true;
    }
    if (isDeleteOrNewline(e)) {
        if (e->key() == Qt::Key_Backspace)
            deleteBackward();
        else if (e->key() == Qt::Key_Delete)
            deleteForward();
        else
            insertNewline();
        return true;
    }
    for (const MoveKey& m : kMoveKeys) {
        const bool extend = e->matches(m.extend);
        if (!extend && !e->matches(m.plain))
            continue;
        if (hasMarkedText())
            return true;  // the input method owns the caret while it composes
        const int start = std::max(0, selected.location);
        const int end = start + std::max(0, selected.length);
        const int caret = m_caretAtStart ? start : end;
        const int anchor = m_caretAtStart ? end : start;
        if (!extend && selected.length > 0 && (m.move == CharBack || m.move == CharForth)) {
            // A selection collapses to the side the arrow points to.
            setSelectedTextRange({m.move == CharBack ? start : end, 0});
            return true;
        }
        const int moved = movedCaret(caret, m.move);
        if (!extend) {
            setSelectedTextRange({moved, 0});
        } else {
            setSelectedTextRange({std::min(moved, anchor), std::abs(moved - anchor)});
            m_caretAtStart = moved < anchor;
        }
        return true;
    }
    if (isTyping(e)) {
        // What is typed takes the selection's place, the caret after it.
        replaceSelection(e->text());
        return true;
    }
    return false;
}

int KFRichTextView::movedCaret(int caret, int move) const
{
    const int length = int(m_contentText.size());
    caret = std::clamp(caret, 0, length);
    switch (Move(move)) {
    case CharBack:
    case CharForth:
        return boundary(m_contentText, caret, QTextBoundaryFinder::Grapheme, move == CharForth);
    case WordBack:
    case WordForth:
        return boundary(m_contentText, caret, QTextBoundaryFinder::Word, move == WordForth);
    case LineStart:
    case LineEnd: {
        if (const CaptionDrawing* c = captionDrawing()) {
            const int i = KFSubtitleToPicture::layoutLineOf(c->layout, caret);
            if (i < 0)
                return caret;
            const auto& l = c->layout.lines.at(i);
            return move == LineStart ? l.start : l.start + l.length;
        }
        const Line* l = lineForIndex(caret);
        if (!l)
            return caret;
        return move == LineStart ? l->start : l->start + l->length;
    }
    case TextStart:
        return 0;
    case TextEnd:
        return length;
    case LineUp:
    case LineDown: {
        const QRectF r = caretRectForIndex(caret);
        if (r.isNull())
            return caret;
        // The caret's x on the line above or below; past the first or last
        // line it goes to the text's start or end.
        const CaptionDrawing* c = captionDrawing();
        const Line* line = c ? nullptr : lineForIndex(caret);
        const int at = c ? KFSubtitleToPicture::layoutLineOf(c->layout, caret) : 0;
        const bool first = c ? at == 0 : line == &m_lines.front();
        const bool last = c ? at == c->layout.lines.size() - 1 : line == &m_lines.back();
        if (move == LineUp && first)
            return 0;
        if (move == LineDown && last)
            return length;
        const double y = move == LineUp ? r.top() - r.height() / 2 : r.bottom() + r.height() / 2;
        return std::clamp(closestIndexToPoint(QPointF(r.x(), y)), 0, length);
    }
    }
    return caret;
}

void KFRichTextView::replaceSelection(const QString& text)
{
    const KFTextRange target = clampedRange(m_marked.isNone() ? m_selected : m_marked);
    const int start = target.isNone() ? int(m_contentText.size()) : target.location;
    insertText(text);
    // The caret stands after what came in (an emptied text is kept as a
    // space, with the caret in front of it).
    setSelectedTextRange(clampedRange({start + int(text.size()), 0}));
}
