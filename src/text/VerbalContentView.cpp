/*
 * Builds the text box and carries its edits into the bound layer. Typed and pasted input is first
 * checked by a subclass of the plain text edit; a change that does reach the document arrives in
 * textDidChange, which checks it again, stores it in the layer and announces it. Text set by the
 * code itself is kept off that path by m_showing. m_shownText holds the last accepted text,
 * against which the next change is measured.
 */
#include "VerbalContentView.h"

#include "CaptionTextBound.h"
#include "KFFont.h"
#include "KFLabel.h"
#include "KFScroller.h"
#include "NotificationCenter.h"
#include "VENotificationValues.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace {
const QColor kBoxGrey(33, 30, 30);
const QColor kTextGrey(147, 147, 147);

// Sets two palette roles, because a plain widget paints its background from Window and a text view
// from Base.
void fill(QWidget* w, const QColor& c)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    pal.setColor(QPalette::Base, c);
    w->setPalette(pal);
}

// The box refuses an input past the caption's bound before it reaches the
// text, so the refused input is no step of the box's undo: Ctrl+Z after it
// takes back the input before.
class BoundTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    // The selection is counted apart because the input replaces it: pasting 3 characters over 5
    // selected ones in a text of 20 asks takes(20, 5, 3).
    bool refuses(qsizetype inserted)
    {
        const QTextCursor c = textCursor();
        if (CaptionTextBound::takes(toPlainText().size(), c.selectionEnd() - c.selectionStart(), inserted))
            return false;
        CaptionTextBound::tellRefused(this);
        return true;
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (source && source->hasText() && refuses(source->text().size()))
            return;
        QPlainTextEdit::insertFromMimeData(source);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        // Return carries a control character, not a printable one, so it is tested by key and
        // counted as 1. Ctrl combinations go on to the base class, which keeps copy, paste and
        // undo working.
        const bool newline = (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
                             && !(e->modifiers() & Qt::ControlModifier);
        const bool typed = !e->text().isEmpty() && e->text().at(0).isPrint() && !(e->modifiers() & Qt::ControlModifier);
        if ((newline || typed) && refuses(newline ? 1 : e->text().size())) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
};
} // namespace

VerbalContentView::VerbalContentView(QWidget* parent)
    : QWidget(parent)
{
    m_titleLabel = KFLabel::labelWithString(QStringLiteral("文字内容:"), this);
    m_titleLabel->setFont(kf::systemFont(12));
    m_titleLabel->setTextColor(kTextGrey);
    m_titleLabel->setGeometry(0, 0, 200, 15);

    m_border = new QWidget(this);
    fill(m_border, kBoxGrey);
    // The rule is bound to the object name, so the widgets inside the box don't get a border too.
    m_border->setStyleSheet(QStringLiteral("QWidget#contentBorder { border: 1px solid rgb(147,147,147); }"));
    m_border->setObjectName(QStringLiteral("contentBorder"));
    m_border->setAttribute(Qt::WA_StyledBackground);
    m_border->setGeometry(0, 30, 190, 190);

    m_lineView = new QWidget(m_border);
    fill(m_lineView, kBoxGrey);

    m_textView = new BoundTextEdit(m_border);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBar(new KFScroller(Qt::Vertical));
    m_textView->setFont(kf::systemFont(14));
    m_textView->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: rgb(33,30,30); color: rgb(147,147,147); border: none; }"));
    fill(m_textView->viewport(), kBoxGrey);
    // The prompt is real text, so text() returns it until other text is shown or typed.
    showText(QStringLiteral("请输入文字"));
    connect(m_textView, &QPlainTextEdit::textChanged, this, &VerbalContentView::textDidChange);
    resizeEvent(nullptr);
}

QString VerbalContentView::text() const
{
    return m_textView->toPlainText();
}

void VerbalContentView::showText(const QString& s)
{
    m_showing = true;
    // setPlainText emits textChanged before it returns; without the flag this text would be
    // written to the layer and announced as an edit.
    m_textView->setPlainText(s);
    m_shownText = s;
    m_textView->moveCursor(QTextCursor::End);
    m_textView->ensureCursorVisible();
    m_showing = false;
}

void VerbalContentView::resizeEvent(QResizeEvent*)
{
    // The title takes the top 30 and the box grows to 190 at most: a height of 150 gives a border
    // of 120 and a text area of 110.
    const int H = std::min(height() - 30, 190);
    m_border->setGeometry(0, 30, 190, std::max(0, H));
    m_textView->setGeometry(5, 5, 180, std::max(0, H - 10));
    m_lineView->setGeometry(5, 5, 3, std::max(0, H - 10));
}

void VerbalContentView::setTextModel(const KFSubtitleTextModelPtr& layer)
{
    m_textModel = layer;
    if (layer && !layer->textContent.isEmpty())
        showText(layer->textContent);
}

// Also catches changes that pass neither check of BoundTextEdit, such as input method text. Just
// the net growth is known here, so the selection is given as 0, and a deletion gives a negative
// count.
void VerbalContentView::textDidChange()
{
    if (m_showing)
        return;
    const QString whole = m_textView->toPlainText();
    // An input past the caption's bound is taken back whole: the text goes back to
    // what it was, the caret to where the input began.
    if (!CaptionTextBound::takes(m_shownText.size(), 0, whole.size() - m_shownText.size())) {
        // With "abcd" shown and 3 characters put in at 2, the caret stands at 5 and the growth is
        // 3, which gives 2 again.
        const int at = m_textView->textCursor().position() - int(whole.size() - m_shownText.size());
        m_showing = true;
        // Replacing through a cursor keeps the undo history, which setPlainText would clear.
        QTextCursor all(m_textView->document());
        all.select(QTextCursor::Document);
        all.insertText(m_shownText);
        QTextCursor caret = m_textView->textCursor();
        caret.setPosition(std::clamp(at, 0, int(m_shownText.size())));
        m_textView->setTextCursor(caret);
        m_showing = false;
        CaptionTextBound::tellRefused(m_textView);
        return;
    }
    // Kept up to date even with no layer bound, or the next growth would be measured from an old
    // length.
    m_shownText = whole;
    if (m_textModel) {
        m_textModel->setTextContent(whole);
        postSubtitleChangeTextInEditNotification(m_textModel);
    }
}

void VerbalContentView::postSubtitleChangeTextInEditNotification(const KFSubtitleTextModelPtr& layer)
{
    if (!layer)
        return;
    // The layer travels as its base pointer type, and a receiver has to take it out of the
    // QVariant as that type.
    NotificationCenter::defaultCenter().post(
        QStringLiteral("SubtitleChangeTextInEditNotification"), nullptr,
        {{QStringLiteral("textModel"), QVariant::fromValue(KFSubtitleBaseModelPtr(layer))}});
}
