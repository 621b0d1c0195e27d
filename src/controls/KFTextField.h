#pragma once
// The text field our labels and number fields are made of: a self-painted view
// that draws its text through a cell and, while editing, lays a one-line field
// editor exactly over the cell's text rectangle.
//
// Defaults are those of a plain editable text field: editable, selectable, a
// bezel with a white background, black text, system font 13, one line clipped.
// Labels usually turn off editable, bezeled and drawsBackground.
//
// Editing starts when the field takes the keyboard focus (a click, Tab, or
// setFocus) and ends when its field editor loses it (a click elsewhere that ends
// editing, Tab, or clearFocus); the typed text then becomes stringValue() and
// editingEnded() is emitted. Return (or Enter) ends it the same way after
// emitting returnPressed() (the field's action); Esc ends it with the text it
// had before the typing. An editable field that
// is the first focusable widget of a window starts editing when the window shows;
// give another widget the focus first where that is not wanted.

#include "KFLayer.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <memory>

class KFTextFieldBase;
class KFFieldEditor;
#include <QValidator>

// Draws the field's text; the rectangle it answers is where the editor goes too.
class KFTextFieldCell {
public:
    virtual ~KFTextFieldCell() = default;

    // The base text rectangle: the bounds inset by the bezel or border.
    virtual QRectF drawingRectForBounds(const QRectF& bounds) const;
    // The size the text needs within the bounds' width, insets included.
    virtual QSizeF cellSizeForBounds(const QRectF& bounds) const;
    // Draws the text (or the placeholder) into drawingRectForBounds(frame).
    virtual void drawWithFrame(QPainter& p, const QRectF& frame) const;
    // One line of text in `r` as a cell draws it without wrapping: clipped to
    // r (1 pt of slack either side), cut short with an ellipsis by `elide`,
    // aligned by the horizontal part of `alignment`, the first line's top at r's.
    static void drawLine(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& color,
                         Qt::Alignment alignment, Qt::TextElideMode elide = Qt::ElideNone);
    // Where the field editor goes while editing / selecting.
    virtual QRectF editFrameForBounds(const QRectF& bounds) const { return drawingRectForBounds(bounds); }

    void setControlView(KFTextFieldBase* v) { m_view = v; }

protected:
    QSizeF insets() const; // horizontal, vertical
    // Height of the laid-out text for a given width.
    double textHeightForWidth(double width) const;

private:
    KFTextFieldBase* m_view = nullptr;
};

class KFTextFieldBase : public QWidget, public KFLayerHost {
    Q_OBJECT
public:
    enum LineBreakMode { Clipping, WordWrapping, CharWrapping, TruncatingHead, TruncatingTail, TruncatingMiddle };

    explicit KFTextFieldBase(QWidget* parent = nullptr);
    ~KFTextFieldBase() override;

    // While editing: the text typed so far (as the owner reads it when editing ends).
    QString stringValue() const;
    void setStringValue(const QString& s);
    int intValue() const;
    double doubleValue() const;
    float floatValue() const { return float(doubleValue()); }
    void setIntValue(int v) { setStringValue(QString::number(v)); }
    void setDoubleValue(double v) { setStringValue(QString::number(v, 'g', 10)); }
    QString placeholderString() const { return m_placeholder; }
    void setPlaceholderString(const QString& s) { m_placeholder = s; update(); }

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& c);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c) { m_backgroundColor = c; update(); }
    void setDrawsBackground(bool on) { m_drawsBackground = on; update(); }
    bool isBordered() const { return m_bordered; }
    void setBordered(bool on);
    bool isBezeled() const { return m_bezeled; }
    void setBezeled(bool on);
    bool isEditable() const { return m_editable; }
    void setEditable(bool on);
    void setSelectable(bool on);
    // Horizontal alignment of the text (Qt::AlignLeft, AlignHCenter, AlignRight).
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment a);
    LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode m) { m_lineBreak = m; update(); }
    // 0 = no limit (only matters when the text wraps).
    int maximumNumberOfLines() const { return m_maxLines; }
    void setMaximumNumberOfLines(int n) { m_maxLines = qMax(0, n); update(); }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }

    // A validator that refuses edits (see OnlyIntegerValueFormatter); not owned.
    QValidator* formatter() const { return m_formatter; }
    void setFormatter(QValidator* f);

    KFTextFieldCell* cell() const { return m_cell.get(); }
    void setCell(std::unique_ptr<KFTextFieldCell> cell);

    // The caret colour of the field editor.
    QColor insertionPointColor() const { return m_caretColor; }
    void customizeCursorColor(const QColor& c);

    bool isEditing() const;
    // The field editor while editing (null otherwise).
    QWidget* currentEditor() const;
    // Ends editing as a click elsewhere would (the text is kept).
    void abortEditing();
    // Return or Enter while editing: the typed text is kept and the editing ends.
    virtual void commitEditing();
    // Esc while editing: the typing is dropped, the text from before it shows
    // again and the editing ends.
    virtual void abandonEditing();

    QSize sizeHint() const override;

signals:
    void editingEnded();
    void returnPressed();
    void textDidChange(const QString& text);

protected:
    // Called when the field takes the focus, before its editing starts.
    virtual void becomeFirstResponder() {}
    // Tab or Back-tab took the focus on while editing: the typed text is kept and
    // the editing ends. A field that reports the end of its editing reports it
    // here as for Return, so that what it shows is what the document holds.
    virtual void tabbedOut();
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent*) override;
    void layerDidChange() override { update(); }

    // Starts editing; with a press position the caret goes there, else all is selected.
    void beginEditing(const QPointF* clickPos = nullptr);

private:
    friend class KFFieldEditor;
    void editorLostFocus();
    void updateFocusPolicy();
    void placeEditor();

    QString m_text;
    QString m_placeholder;
    QColor m_textColor = Qt::black;
    QColor m_backgroundColor = Qt::white;
    QColor m_caretColor = Qt::black;
    bool m_drawsBackground = true;
    bool m_bordered = false;
    bool m_bezeled = true;
    bool m_editable = true;
    bool m_selectable = true;
    bool m_refuses = false;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    LineBreakMode m_lineBreak = Clipping;
    int m_maxLines = 0;
    int m_tag = 0;
    QPointer<QValidator> m_formatter;
    std::unique_ptr<KFTextFieldCell> m_cell;
    KFFieldEditor* m_editor = nullptr;
    bool m_editing = false;
};

// The cell of KFLabel: the text rectangle centred vertically in the bounds.
class KFCenterYTextFieldCell : public KFTextFieldCell {
public:
    QRectF drawingRectForBounds(const QRectF& bounds) const override;
};
