#pragma once
// KFRichTextView: the in-place editor of one text layer of a text template.
// It lays its text out with QTextLayout, one line per paragraph, and with a
// wrap width set, a text wider than it wraps as the caption pictures wrap it
// (the view is then the wrap width wide and grows in height). It draws up to three layers: the outline, a bold stroke in the fill
// colour, and the fill; a shadow falls from the bold and fill layers only.
// It takes typing and input-method composition (the preedit is the marked
// range), shows a blinking caret and a translucent selection while editing,
// can size itself to its text, and reports changes to its delegate.
//
// Editing starts on the release of a double click (or of any click while
// editing) at the clicked character and ends when the view loses the focus;
// a press anywhere else in the application takes it away. Backspace and
// forward delete both remove the whole character before the caret. While
// editing, the usual text keys act on the text: caret moves by character,
// word, line and text (with Shift they extend the selection), select all,
// copy, cut and paste; they never reach the application's shortcuts. An empty
// text is kept as one space.
//
// Lengths are in the view's units; the margins, the line spacing and the
// outline widths are fractions of the font's size.

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class KFRichTextView;
class KFTextCaretView;
#include "KFSubtitleToPicture.h"
#include "LocalMouseMonitor.h"

class KFRichTextViewDelegate {
public:
    virtual ~KFRichTextViewDelegate() = default;
    virtual void richTextViewContentTextChanged(KFRichTextView* view, const QString& text) = 0;
    virtual void richTextViewFontChanged(KFRichTextView* view, const QFont& font) = 0;
    virtual void richTextViewFrameChanged(KFRichTextView* view, const QRect& frame) = 0;
    virtual void richTextViewEndEdit(KFRichTextView* view) = 0;
};

// A range of UTF-16 positions; location kNotFound means none.
struct KFTextRange {
    static constexpr int kNotFound = -1;
    int location = kNotFound;
    int length = 0;
    bool isNone() const { return location == kNotFound; }
    int end() const { return location + length; }
    bool operator==(const KFTextRange& o) const { return location == o.location && length == o.length; }
};

class KFRichTextView : public QWidget {
    Q_OBJECT
public:
    explicit KFRichTextView(QWidget* parent = nullptr);
    ~KFRichTextView() override;

    KFRichTextViewDelegate* mDelegate = nullptr;

    void setAutoSetFrame(bool on) { m_autoSetFrame = on; }
    bool editing() const { return m_editing; }
    void setEditing(bool on);
    KFTextRange markedTextRange() const { return m_marked; }
    KFTextRange selectedTextRange() const { return m_selected; }
    void setSelectedTextRange(KFTextRange r);

    QString contentText() const { return m_contentText; }
    void setContentText(const QString& text);
    QFont font() const { return m_font; }
    void setFont(const QFont& font);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor& c);
    void setIsBold(bool on);
    double italic() const { return m_italic; }
    void setItalic(double shear);
    void setIsUnderLine(bool on);
    unsigned textAlignment() const { return m_textAlignment; }
    void setTextAlignment(unsigned alignment);
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int percent);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& c);
    void setHasShadow(bool on);
    // Offset as the layer stores it: height grows upwards. Until one is set, the
    // caption pictures' own: a share of the font size to the right.
    QSizeF shadowOffset() const;
    void setShadowOffset(const QSizeF& offset);
    void setShadowBlurRadius(double r);
    QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& c);
    double textAlpha() const { return m_textAlpha; }
    void setTextAlpha(double alpha);
    // The widest the view may grow, margins included, before its text wraps
    // (0: it never wraps).
    double wrapWidth() const { return m_wrapWidth; }
    void setWrapWidth(double width);
    // The caption box the view shows, `box` in the coordinates of the picture it
    // lies on (of `picture` size), whose origin is at `origin` in the view. Set,
    // the view draws the caption's layout for that box as the caption's pictures
    // draw it (KFSubtitleToPicture::layOut): the same lines, glyph advances and
    // size, scaled; the caret, a click's place, the selection and the line keys
    // follow that layout. An empty box goes back to the view's own lines.
    void setCaptionBox(const QRectF& box, const QSizeF& picture, const QPointF& origin);
    // True while the text is wrapped; the view's size to its text, unrounded:
    // the size the caption's picture needs for the text at the font's size.
    bool isWrapped() const { return m_wrapped; }
    QSizeF fittedSize() const { return m_fittedSize; }

    double textMarginXPercentage() const { return m_textMarginXPercentage; }
    double textMarginYPercentage() const { return m_textMarginYPercentage; }
    double lineSpacePercentage() const { return m_lineSpacePercentage; }
    int numberOfLines() const { return m_numberOfLines; }
    // The box height in units of the font size.
    double heightPercentage() const;

    // The font's size in the view's units.
    double pointSize() const;
    double textMarginX() const { return m_textMarginX; }
    double textMarginY() const { return m_textMarginY; }
    double lineHeight() const { return m_lineHeight; }
    // Text rebuilds so far (setters that change nothing do not rebuild).
    int rebuildCount() const { return m_rebuilds; }

    // Text input.
    void insertText(const QString& text, KFTextRange replacement = {});
    void setMarkedText(const QString& text, KFTextRange selectedRange, KFTextRange replacement = {});
    void unmarkText();
    bool hasMarkedText() const { return !m_marked.isNone(); }
    void insertNewline();
    void deleteBackward();
    void deleteForward();
    // `range` clamped to the text (location and end within 0..length).
    KFTextRange clampedRange(KFTextRange range) const;
    QString attributedSubstringForProposedRange(KFTextRange proposed, KFTextRange* actual) const;

    // Geometry, in the view's coordinates.
    int closestIndexToPoint(const QPointF& p) const;
    QRectF caretRectForIndex(int index) const;
    // The first line's part of the range, from the text rectangle's origin
    // (no margins, no alignment offset).
    static KFTextRange rangeIntersection(KFTextRange first, KFTextRange second);

    KFTextCaretView* caretView() const { return m_caretView; }
    // The click monitor of the current edit (null when none).
    LocalMouseMonitor* eventMonitor() const { return m_eventMonitor; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Removes the marked text, else the selection, else the character before the
    // caret or after it.
    void deleteCharacter(bool after);
    struct Line {
        int start = 0;   // in contentText
        int length = 0;  // without its line feed
        bool endsWithLineFeed = false;
        std::unique_ptr<QTextLayout> layout;
        // The same text shaped at the glyphs' reference size, as the caption
        // pictures shape it; its glyphs are drawn scaled to this size.
        std::unique_ptr<QTextLayout> shaped;
        double top = 0;  // in the view
        double ascent = 0, descent = 0;
        double naturalWidth = 0;
    };

    void textChanged();
    void autoRefreshFrame();
    void updateCTFrame();
    void selectionChanged();
    void addLocalMonitor();
    void removeLocalMonitor();
    void endEditing();
    void forwardToOwner(QMouseEvent* e);
    void storeText(const QString& text);  // contentText from the edit, with a rebuild and a report
    // The text keys (KFRichTextView+Keys.cpp): true when the key was one.
    bool isTextKey(const QKeyEvent* e) const;
    bool handleTextKey(const QKeyEvent* e);
    int movedCaret(int caret, int move) const;
    void replaceSelection(const QString& text);
    QFont layoutFont() const;
    double alignmentOffset(const Line& l) const;
    const Line* lineForIndex(int index) const;
    void drawLayer(QPainter& p, const QPainterPath& glyphs, double strokeWidth, const QColor& stroke, bool fill,
                   bool asPicture = false) const;
    QPainterPath glyphPath() const;
    // The caption's layout for the caption box, drawn in the view; cached until
    // its text, font, traits or box change. False when no box is set or the box
    // cannot hold its text.
    bool captionGlyphs(QPainterPath* glyphs, double* fontSize) const;
    // The caption's layout and its box in the view, as drawn; null as for captionGlyphs.
    struct CaptionDrawing;
    const CaptionDrawing* captionDrawing() const;
    void drawRangeAsSelection(QPainter& p, KFTextRange range) const;

    bool m_autoSetFrame = false;
    bool m_editing = false;
    KFTextRange m_marked;
    KFTextRange m_selected{0, 0};
    // With a selection made by Shift moves leftwards, the caret stands at its
    // start and the anchor at its end.
    bool m_caretAtStart = false;
    QString m_contentText = QStringLiteral(" ");
    QFont m_font;
    QColor m_fontColor = Qt::black;
    bool m_isBold = false;
    double m_italic = 0;
    bool m_isUnderLine = false;
    unsigned m_textAlignment = 0;
    int m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    bool m_hasShadow = false;
    std::optional<QSizeF> m_shadowOffset;
    double m_shadowBlurRadius = 0;
    QColor m_shadowColor = Qt::black;
    double m_textAlpha = 1;
    double m_wrapWidth = 0;
    bool m_wrapped = false;
    double m_lineHeightEm = 0;  // the family's ascent and descent, in font sizes
    QSizeF m_fittedSize;
    double m_textMarginXPercentage = 0.25;
    double m_textMarginYPercentage = double(0.1f);
    double m_lineSpacePercentage = double(0.05f);
    int m_numberOfLines = 0;
    double m_textMarginX = 0, m_textMarginY = 0, m_lineHeight = 0;
    int m_rebuilds = 0;
    bool m_laidOut = false;

    QRectF m_captionBox;
    QSizeF m_captionPicture;
    QPointF m_captionOrigin;
    struct CaptionDrawing {
        QString key;
        KFSubtitleToPicture::CaptionLayout layout;
        QRectF box; // the layout's box in the view
        QPainterPath glyphs;
        double fontSize = 0;
        bool ok = false;
    };
    mutable CaptionDrawing m_caption;

    std::vector<Line> m_lines;
    KFTextCaretView* m_caretView = nullptr;
    QPointer<LocalMouseMonitor> m_eventMonitor;
    int m_clickCount = 0;
};
