/*
 * A text field that paints its own text and borrows a line edit only while it is being edited.
 * Focus leads through focusInEvent() to beginEditing(), which creates or reuses the child editor,
 * fills it from m_text and shows it. When the editor loses focus it calls back into the field,
 * which stores the text, hides the editor and emits editingEnded. m_editing tells which side holds
 * the current text, and a cell object works out the insets, the measuring and the drawing.
 */
#include "KFTextField.h"

#include "KFFont.h"
#include "StringUtils.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>
#include <QTextLayout>
#include <QTimer>
#include <QValidator>
#include <QtMath>

// ---------------------------------------------------------------- field editor

namespace {
// Hides Qt's own caret so the editor can draw one in its own colour.
class CaretlessStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* o = nullptr, const QWidget* w = nullptr) const override
    {
        if (m == PM_TextCursorWidth)
            return 0;
        return QProxyStyle::pixelMetric(m, o, w);
    }
};
}

// The line edit placed over a field during editing. It draws its own caret and sends Return, Esc
// and loss of focus to the field, which decides what happens to the text.
class KFFieldEditor : public QLineEdit {
public:
    explicit KFFieldEditor(KFTextFieldBase* field)
        : QLineEdit(field)
        , m_field(field)
    {
        auto* st = new CaretlessStyle;
        // setStyle() does not take ownership, so the editor is made the parent and deletes the
        // style with itself.
        st->setParent(this);
        setStyle(st);
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
        setContextMenuPolicy(Qt::DefaultContextMenu);
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        // The platform's flash time covers a full on and off cycle, and each tick switches the
        // caret once, so 1000 ms gives ticks of 500. Zero or a negative time also gives 500.
        m_blink.setInterval(flash > 0 ? flash / 2 : 500);
        connect(&m_blink, &QTimer::timeout, this, [this] {
            m_caretOn = !m_caretOn;
            update();
        });
        // Moving the caret turns it on again, so it does not vanish while the user types or steps
        // through the text.
        connect(this, &QLineEdit::cursorPositionChanged, this, [this] { restartBlink(); });
        // textEdited comes from the user's changes and not from setText(), so setStringValue()
        // during editing does not emit textDidChange.
        connect(this, &QLineEdit::textEdited, this, [this](const QString& t) { emit m_field->textDidChange(t); });
    }

    QColor caretColor = Qt::black;

protected:
    bool event(QEvent* e) override
    {
        // The field's own keys win over any shortcut bound to them elsewhere
        // (Esc also leaves the full-screen preview).
        if (e->type() == QEvent::ShortcutOverride && isFieldKey(static_cast<QKeyEvent*>(e))) {
            e->accept();
            return true;
        }
        return QLineEdit::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (!isFieldKey(e)) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        // Taken here, so that a dialog's default button does not get it too.
        e->accept();
        if (e->key() == Qt::Key_Escape)
            m_field->abandonEditing();
        else
            m_field->commitEditing();
    }
    bool focusNextPrevChild(bool next) override
    {
        if (next)
            return QLineEdit::focusNextPrevChild(true);
        // Back-tab skips the field itself (it would only start editing again).
        for (QWidget* w = m_field->previousInFocusChain(); w && w != m_field && w != this; w = w->previousInFocusChain()) {
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && w->window() == window()) {
                w->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QLineEdit::focusInEvent(e);
        restartBlink();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        m_blink.stop();
        m_caretOn = false;
        // Switching windows or opening a menu keeps the editing going.
        if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
            return;
        // Tab goes through the virtual tabbedOut(), so a subclass can act before the editing ends;
        // other losses of focus end it directly.
        if (e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason)
            m_field->tabbedOut();
        else
            m_field->editorLostFocus();
    }
    void paintEvent(QPaintEvent* e) override
    {
        QLineEdit::paintEvent(e);
        // Drawn after the base class so that it lies over the text, and left out while a selection
        // is showing.
        if (hasFocus() && m_caretOn && !hasSelectedText()) {
            QPainter p(this);
            const QRect r = cursorRect();
            p.fillRect(QRectF(r.center().x(), r.top(), 1.0, r.height()), caretColor);
        }
    }

private:
    static bool isFieldKey(const QKeyEvent* e)
    {
        return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape;
    }
    void restartBlink()
    {
        // The caret shows at once, and starting the timer again gives it a full interval before it
        // goes off. Without focus the timer is left alone, so nothing blinks in an idle editor.
        m_caretOn = true;
        if (hasFocus())
            m_blink.start();
        update();
    }
    KFTextFieldBase* m_field;
    QTimer m_blink;
    bool m_caretOn = false;
};

// ---------------------------------------------------------------- cell

QSizeF KFTextFieldCell::insets() const
{
    if (!m_view)
        return {2, 0};
    // A bezel takes precedence over a border when both are set, as it does in the field's
    // paintEvent().
    if (m_view->isBezeled())
        return {3, 3};
    if (m_view->isBordered())
        return {2, 1};
    return {2, 0};
}

QRectF KFTextFieldCell::drawingRectForBounds(const QRectF& bounds) const
{
    const QSizeF in = insets();
    return bounds.adjusted(in.width(), in.height(), -in.width(), -in.height());
}

double KFTextFieldCell::textHeightForWidth(double width) const
{
    if (!m_view)
        return 0;
    const QFontMetricsF fm(m_view->font());
    const auto mode = m_view->lineBreakMode();
    if (mode != KFTextFieldBase::WordWrapping && mode != KFTextFieldBase::CharWrapping)
        return fm.height();
    // An empty text is measured as a space, so it still has the height of one line.
    QTextLayout layout(m_view->stringValue().isEmpty() ? QStringLiteral(" ") : m_view->stringValue(),
                       m_view->font());
    QTextOption opt;
    opt.setWrapMode(mode == KFTextFieldBase::CharWrapping ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    layout.setTextOption(opt);
    layout.beginLayout();
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width can be zero or negative once the insets are taken off a narrow field; at least
        // 1 keeps the layout valid.
        line.setLineWidth(qMax(1.0, width));
        ++lines;
        // A maximum of 0 means no limit on the number of lines.
        if (m_view->maximumNumberOfLines() > 0 && lines >= m_view->maximumNumberOfLines())
            break;
    }
    layout.endLayout();
    // Leading counts between lines but not after the last. Three lines with a spacing of 17 and a
    // leading of 1 need 3 * 17 - 1 = 50, and a single line needs the plain font height, as in the
    // unwrapped modes.
    return qMax(1, lines) * fm.lineSpacing() - fm.leading();
}

QSizeF KFTextFieldCell::cellSizeForBounds(const QRectF& bounds) const
{
    const QSizeF in = insets();
    if (!m_view)
        return {2 * in.width(), 2 * in.height()};
    const QFontMetricsF fm(m_view->font());
    // The width is that of the text on one line even in the wrapping modes; only the height
    // depends on the bounds.
    const double w = fm.horizontalAdvance(m_view->stringValue()) + 2 * in.width();
    const double h = textHeightForWidth(bounds.width() - 2 * in.width()) + 2 * in.height();
    return {w, h};
}

void KFTextFieldCell::drawWithFrame(QPainter& p, const QRectF& frame) const
{
    if (!m_view)
        return;
    const QRectF r = drawingRectForBounds(frame);
    QString text = m_view->stringValue();
    QColor color = m_view->textColor();
    if (text.isEmpty()) {
        text = m_view->placeholderString();
        color = QColor(128, 128, 128);
    }
    if (text.isEmpty() || r.isEmpty())
        return;
    // Halves whatever opacity the colour already has, so a half-transparent text ends at a
    // quarter.
    if (!m_view->isEnabled())
        color.setAlphaF(color.alphaF() * 0.5);
    const Qt::Alignment h = m_view->alignment() & Qt::AlignHorizontal_Mask;
    const auto mode = m_view->lineBreakMode();
    // The modes that do not wrap use one line and differ only in where the ellipsis goes. A mode
    // that is neither wrapping nor truncating is simply clipped.
    if (mode != KFTextFieldBase::WordWrapping && mode != KFTextFieldBase::CharWrapping) {
        Qt::TextElideMode elide = Qt::ElideNone;
        if (mode == KFTextFieldBase::TruncatingHead)
            elide = Qt::ElideLeft;
        else if (mode == KFTextFieldBase::TruncatingTail)
            elide = Qt::ElideRight;
        else if (mode == KFTextFieldBase::TruncatingMiddle)
            elide = Qt::ElideMiddle;
        drawLine(p, r, text, m_view->font(), color, h, elide);
        return;
    }
    p.save();
    // The clip is one pixel wider on each side, so glyphs that reach slightly past their advance
    // are not shaved off.
    p.setClipRect(r.adjusted(-1, 0, 1, 0));
    p.setFont(m_view->font());
    p.setPen(color);
    const QFontMetricsF fm(m_view->font());
    QTextLayout layout(text, m_view->font());
    QTextOption opt;
    opt.setWrapMode(mode == KFTextFieldBase::CharWrapping ? QTextOption::WrapAnywhere : QTextOption::WordWrap);
    opt.setAlignment(h ? h : Qt::AlignLeft);
    layout.setTextOption(opt);
    layout.beginLayout();
    double y = 0;
    int lines = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(r.width());
        // Lines are placed relative to the layout's own origin; draw() below moves them all to the
        // top left of r.
        line.setPosition(QPointF(0, y));
        y += fm.lineSpacing();
        ++lines;
        if (m_view->maximumNumberOfLines() > 0 && lines >= m_view->maximumNumberOfLines())
            break;
    }
    layout.endLayout();
    layout.draw(&p, r.topLeft());
    p.restore();
}

void KFTextFieldCell::drawLine(QPainter& p, const QRectF& r, const QString& text, const QFont& font,
                               const QColor& color, Qt::Alignment alignment, Qt::TextElideMode elide)
{
    p.save();
    p.setClipRect(r.adjusted(-1, 0, 1, 0));
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF fm(font);
    // One line shows a few hundred characters at most; measuring megabytes of them
    // (a name or a path from a hand-made file) would hold the window for minutes.
    const qsizetype shown = std::max<qsizetype>(kf::kShownTextLength, qsizetype(r.width()) * 2);
    QString line = text.size() <= shown                ? text
                   : elide == Qt::ElideLeft            ? text.right(shown)
                   : elide == Qt::ElideMiddle          ? kf::shortenedForDisplay(text, shown)
                                                       : text.left(shown);
    // Done after the cut, so this too handles a bounded number of characters. The text is drawn on
    // one line, so line breaks become spaces.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (elide != Qt::ElideNone)
        line = fm.elidedText(line, elide, r.width());
    const double tw = fm.horizontalAdvance(line);
    // Text of width 40 in a rectangle from 2 to 98 starts at 2 when left-aligned, at 30 when
    // centred and at 58 when right-aligned. Text that is too wide and not elided runs over the
    // edge and is cut by the clip.
    double x = r.left();
    if (alignment & Qt::AlignHCenter)
        x = r.left() + (r.width() - tw) / 2.0;
    else if (alignment & Qt::AlignRight)
        x = r.right() - tw;
    // drawText() takes the baseline, so the ascent is added to bring the top of the line to the
    // top of r.
    p.drawText(QPointF(x, r.top() + fm.ascent()), line);
    p.restore();
}

// Centres the text by moving its rectangle. If the base rectangle is taller than the cell needs,
// it shrinks to that height and moves down by half the difference: an unframed field 30 high with
// text 16 high has 14 to spare, so the top moves down by 7. If there is nothing to spare, the
// rectangle stays as it was and the text begins at its top.
QRectF KFCenterYTextFieldCell::drawingRectForBounds(const QRectF& bounds) const
{
    QRectF r = KFTextFieldCell::drawingRectForBounds(bounds);
    const double t = cellSizeForBounds(bounds).height();
    const double d = r.height() - t;
    if (d > 0) {
        r.setHeight(t);
        r.moveTop(bounds.top() + d * 0.5);
    }
    return r;
}

// ---------------------------------------------------------------- field

KFTextFieldBase::KFTextFieldBase(QWidget* parent)
    : QWidget(parent)
{
    setCell(std::make_unique<KFTextFieldCell>());
    QWidget::setFont(kf::systemFont(13));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    updateFocusPolicy();
}

KFTextFieldBase::~KFTextFieldBase() = default;

void KFTextFieldBase::setCell(std::unique_ptr<KFTextFieldCell> cell)
{
    // A null cell is replaced by the plain one, so a field always has a cell to draw with. The
    // previous cell is destroyed by the assignment below, and raw pointers to it must not be used
    // afterwards.
    if (!cell)
        cell = std::make_unique<KFTextFieldCell>();
    m_cell = std::move(cell);
    m_cell->setControlView(this);
    placeEditor();
    update();
}

QString KFTextFieldBase::stringValue() const
{
    // While an editable field is being edited, the live typing is the value. A field that is only
    // selectable cannot change in the editor, so m_text is right for it throughout.
    if (m_editing && m_editable && m_editor)
        return m_editor->text();
    return m_text;
}

void KFTextFieldBase::setStringValue(const QString& s)
{
    // Both copies are set: m_text is what Esc goes back to, and the editor holds what is on screen
    // during editing. The size hint depends on the text, hence updateGeometry().
    m_text = s;
    if (m_editor && m_editing)
        m_editor->setText(s);
    updateGeometry();
    update();
}

int KFTextFieldBase::intValue() const
{
    bool ok = false;
    const QString t = stringValue().trimmed();
    const int v = t.toInt(&ok);
    if (ok)
        return v;
    // Text that is not a whole int falls back to its leading number with the fraction dropped:
    // "3.9" gives 3, "12px" gives 12.
    return int(doubleValue());
}

double KFTextFieldBase::doubleValue() const
{
    // Reads a leading number as the platform's fields do ("12px" -> 12, "" -> 0).
    const QString t = stringValue().trimmed();
    int end = 0;
    // Collects the characters that could belong to a number, with a sign accepted only in first
    // place. This may take too many, so the loop below drops them from the end until the rest
    // converts: "1.5.2" fails, "1.5." fails, "1.5" is the result.
    while (end < t.size()) {
        const QChar c = t.at(end);
        if (c.isDigit() || c == QLatin1Char('.') || ((c == QLatin1Char('-') || c == QLatin1Char('+')) && end == 0)
            || ((c == QLatin1Char('e') || c == QLatin1Char('E')) && end > 0))
            ++end;
        else
            break;
    }
    for (int n = end; n > 0; --n) {
        bool ok = false;
        const double v = t.left(n).toDouble(&ok);
        if (ok)
            return v;
    }
    return 0.0;
}

void KFTextFieldBase::setTextColor(const QColor& c)
{
    m_textColor = c;
    if (m_editor) {
        QPalette pal = m_editor->palette();
        pal.setColor(QPalette::Text, c);
        m_editor->setPalette(pal);
    }
    update();
}

void KFTextFieldBase::setBordered(bool on)
{
    m_bordered = on;
    placeEditor();
    update();
}

void KFTextFieldBase::setBezeled(bool on)
{
    m_bezeled = on;
    placeEditor();
    update();
}

void KFTextFieldBase::setEditable(bool on)
{
    m_editable = on;
    // An editable field is also selectable, and setSelectable(false) clears editable in turn.
    // Turning editable off leaves selectable as it is, so a plain label has to turn both off.
    if (on)
        m_selectable = true;
    if (m_editor)
        m_editor->setReadOnly(!on);
    updateFocusPolicy();
}

void KFTextFieldBase::setSelectable(bool on)
{
    m_selectable = on;
    if (!on)
        m_editable = false;
    updateFocusPolicy();
}

void KFTextFieldBase::updateFocusPolicy()
{
    // An editable field takes focus by click and by Tab, a selectable one by click only, and one
    // that refuses focus or is neither of these not at all. Since taking focus starts the editing,
    // this also decides how editing can begin.
    if (m_refuses || (!m_editable && !m_selectable))
        setFocusPolicy(Qt::NoFocus);
    else if (m_editable)
        setFocusPolicy(Qt::StrongFocus);
    else
        setFocusPolicy(Qt::ClickFocus);
}

void KFTextFieldBase::setAlignment(Qt::Alignment a)
{
    // Only the horizontal part is kept; the editor is always centred vertically.
    m_alignment = a & Qt::AlignHorizontal_Mask;
    if (m_editor)
        m_editor->setAlignment(m_alignment | Qt::AlignVCenter);
    update();
}

void KFTextFieldBase::setFormatter(QValidator* f)
{
    m_formatter = f;
    if (m_editor)
        m_editor->setValidator(f);
}

void KFTextFieldBase::customizeCursorColor(const QColor& c)
{
    // Remembered even with no editor yet, because beginEditing() hands it over when one is
    // created.
    m_caretColor = c;
    if (m_editor) {
        m_editor->caretColor = c;
        m_editor->update();
    }
}

bool KFTextFieldBase::isEditing() const
{
    return m_editing;
}

QWidget* KFTextFieldBase::currentEditor() const
{
    return m_editing ? m_editor : nullptr;
}

// Ends the editing but keeps the typing: the editor's focusOutEvent() leads to editorLostFocus(),
// which stores its text. To drop the typing, use abandonEditing().
void KFTextFieldBase::abortEditing()
{
    if (m_editing && m_editor)
        m_editor->clearFocus();
}

void KFTextFieldBase::commitEditing()
{
    if (!m_editing)
        return;
    // A slot of returnPressed may delete this field, so it is touched again only if it still
    // exists. If the slot merely ended the editing, abortEditing() finds m_editing false and does
    // nothing.
    QPointer<KFTextFieldBase> self(this);
    m_text = m_editor->text();
    emit returnPressed();
    if (self)
        abortEditing();
}

void KFTextFieldBase::abandonEditing()
{
    if (!m_editing)
        return;
    // The old text has to go back into the editor before the focus is cleared, because
    // editorLostFocus() copies the editor's text into m_text and would otherwise store the typing.
    m_editor->setText(m_text);
    abortEditing();
}

// Fits the editor to the cell's edit frame, enlarged to whole pixels. Whatever moves that frame
// has to call this: a new cell, border, bezel, size or font. Before the first editing there is no
// editor and nothing happens.
void KFTextFieldBase::placeEditor()
{
    if (m_editor && m_cell)
        m_editor->setGeometry(m_cell->editFrameForBounds(QRectF(rect())).toAlignedRect());
}

void KFTextFieldBase::beginEditing(const QPointF* clickPos)
{
    if (!m_editable && !m_selectable)
        return;
    if (!m_editor) {
        m_editor = new KFFieldEditor(this);
        m_editor->hide();
        // Tab from the editor goes on to what follows the field.
        QWidget::setTabOrder(this, m_editor);
    }
    // The field's settings are applied on each start, so changes made before the editor existed
    // take effect now.
    m_editor->setFont(font());
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Text, m_textColor);
    // The editor's own background is clear, so the one painted by the field shows through.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Window, Qt::transparent);
    m_editor->setPalette(pal);
    m_editor->setAlignment(m_alignment | Qt::AlignVCenter);
    m_editor->setReadOnly(!m_editable);
    m_editor->setValidator(m_formatter);
    m_editor->caretColor = m_caretColor;
    // A second call during editing must not replace the typing with the stored text.
    if (!m_editing)
        m_editor->setText(m_text);
    placeEditor();
    m_editing = true;
    // Shown before it is given focus, since a hidden widget cannot take the focus right away.
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    // With a click position the caret goes there; without one, as when focus arrives by Tab, the
    // whole text is selected and typing replaces it.
    if (clickPos) {
        const QPoint local = m_editor->mapFrom(this, clickPos->toPoint());
        m_editor->setCursorPosition(m_editor->cursorPositionAt(local));
    } else {
        m_editor->selectAll();
    }
    update();
}

void KFTextFieldBase::editorLostFocus()
{
    if (!m_editing)
        return;
    // Cleared before anything else, so a further call during the steps below returns at once and
    // editingEnded is emitted once for each editing.
    m_editing = false;
    // Stored before the signal, because stringValue() reads m_text from here on.
    if (m_editable)
        m_text = m_editor->text();
    m_editor->hide();
    update();
    emit editingEnded();
}

void KFTextFieldBase::tabbedOut()
{
    editorLostFocus();
}

void KFTextFieldBase::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (m_editing)
        return;
    // Runs before the editor exists or has focus, so a subclass can prepare for the editing, as
    // KFLabel does with its monitor.
    becomeFirstResponder();
    beginEditing();
}

void KFTextFieldBase::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && (m_editable || m_selectable) && !m_refuses) {
        const QPointF pos = e->position();
        if (!m_editing) {
            if (!hasFocus())
                setFocus(Qt::MouseFocusReason);
        }
        // Not an else branch: setFocus() above normally runs focusInEvent() at once, which starts
        // the editing with all the text selected. Placing the caret at the click then replaces
        // that selection.
        if (m_editing && m_editor)
            m_editor->setCursorPosition(m_editor->cursorPositionAt(m_editor->mapFrom(this, pos.toPoint())));
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void KFTextFieldBase::resizeEvent(QResizeEvent*)
{
    placeEditor();
}

void KFTextFieldBase::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        if (m_editor)
            m_editor->setFont(font());
        // The font changes the cell's text height, and with it the edit frame and the size hint.
        placeEditor();
        updateGeometry();
    }
}

QSize KFTextFieldBase::sizeHint() const
{
    // The huge bounds keep wrapping text on one line, so the hint is the size of the unwrapped
    // text. It is at least 40 wide, and fractions are rounded up so that the last glyph is not
    // cut.
    const QSizeF s = m_cell ? m_cell->cellSizeForBounds(QRectF(0, 0, 1e6, 1e6)) : QSizeF(40, 20);
    return QSize(qCeil(qMax(40.0, s.width())), qCeil(s.height()));
}

void KFTextFieldBase::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF b = rect();
    // The order matters: the layer background lies under the field's own background, frame and
    // text, and the layer border is drawn last so that nothing covers it.
    paintLayerBackground(p, b);
    if (m_drawsBackground && m_backgroundColor.isValid())
        p.fillRect(m_bezeled || m_bordered ? b.adjusted(1, 1, -1, -1) : b, m_backgroundColor);
    if (m_bezeled || m_bordered) {
        p.setPen(QPen(m_bezeled ? QColor(0x9F, 0x9F, 0x9F) : QColor(Qt::black), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // During editing the editor draws the text; drawing it here too would show it twice through
    // the editor's clear background.
    if (!m_editing && m_cell)
        m_cell->drawWithFrame(p, b);
    paintLayerBorder(p, b);
}
