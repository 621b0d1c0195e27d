/*
 * Lays out, draws and edits a caption's text in a widget. A change of the text or its style runs
 * textChanged, which rebuilds m_lines, fits the widget to them and stacks them from the top
 * margin. Painting, hit testing and caret placement use the layout from captionDrawing when a
 * caption box is set, and m_lines otherwise. Edits from keys and the input method pass through
 * storeText, after which m_selected and m_marked are set as ranges of the new text and
 * selectionChanged places the caret. Focus coming in installs a mouse monitor, so that a press
 * outside the view ends the edit.
 */
#include "KFRichTextView.h"

#include "CaptionTextBound.h"
#include "KFSubtitleTemplate.h"
#include "KFSubtitleToPicture.h"
#include "KFTextCaretView.h"
#include "LocalMouseMonitor.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {
// Unwrapped: one line per paragraph, as wide as it needs.
constexpr double kUnboundedWidth = 1.0e7;

// Text is laid out at 72 dots per inch, so that a point of font size is one
// unit of the view, as in the caption pictures.
QPaintDevice* layoutDevice()
{
    // Built once, on first use, and shared by the layouts. 72 dots per inch is 72 / 0.0254 =
    // 2834.6 dots per metre, hence 2835.
    static QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(2835);
        img.setDotsPerMeterY(2835);
        return img;
    }();
    return &device;
}

// A stack blur of the alpha and colour of a premultiplied image, three box
// passes each way (close to a Gaussian of the given radius).
void blurImage(QImage& img, double radius)
{
    // Half the radius goes to each pass, and at least 1, so a tiny radius still averages three
    // pixels. A radius of 6 gives r = 3 and a window of 7 pixels.
    const int r = std::max(1, int(std::lround(radius / 2)));
    const int w = img.width(), h = img.height();
    std::vector<int> acc(4);
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int outer = horizontal ? h : w, inner = horizontal ? w : h;
            std::vector<QRgb> line(static_cast<size_t>(inner));
            for (int o = 0; o < outer; ++o) {
                auto px = [&](int i) -> QRgb& {
                    return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(o))[i]
                                      : reinterpret_cast<QRgb*>(img.scanLine(i))[o];
                };
                // The row or column is copied first: results are written back in place while the
                // window still has to subtract the old values behind it.
                for (int i = 0; i < inner; ++i)
                    line[size_t(i)] = px(i);
                std::fill(acc.begin(), acc.end(), 0);
                const int span = 2 * r + 1;
                auto add = [&](int i, int sign) {
                    // Pixels beyond the edge count as transparent while the divisor stays the full
                    // span, so the picture fades out at its borders.
                    if (i < 0 || i >= inner)
                        return;
                    const QRgb c = line[size_t(i)];
                    acc[0] += sign * qAlpha(c);
                    acc[1] += sign * qRed(c);
                    acc[2] += sign * qGreen(c);
                    acc[3] += sign * qBlue(c);
                };
                for (int i = -r; i <= r; ++i)
                    add(i, 1);
                // The window's sums slide along instead of being added up again for each pixel.
                // With r = 1, pixel 0 is written from pixels 0 and 1; then pixel 2 is added, and
                // pixel 1 is written from 0 to 2.
                for (int i = 0; i < inner; ++i) {
                    px(i) = qRgba(acc[1] / span, acc[2] / span, acc[3] / span, acc[0] / span);
                    add(i - r, -1);
                    add(i + r + 1, 1);
                }
            }
        }
    }
}
} // namespace

KFRichTextView::KFRichTextView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::ClickFocus);
    // Set before the margins, which are shares of pointSize() and so come from this 30.
    m_font.setPixelSize(30);
    m_textMarginX = pointSize() * m_textMarginXPercentage;
    m_textMarginY = pointSize() * m_textMarginYPercentage;
    m_caretView = new KFTextCaretView(QRect(), nullptr);
    m_caretView->setParent(this);
    m_caretView->hide();
    textChanged();
}

KFRichTextView::~KFRichTextView()
{
    removeLocalMonitor();
    // selectionChanged takes the caret view out of the widget tree while no caret is shown. Qt
    // deletes it as a child when it has a parent; without one it has to be deleted here.
    if (m_caretView && !m_caretView->parent())
        delete m_caretView;
}

double KFRichTextView::pointSize() const
{
    // QFont reports -1 for the unit it was not set in, so whichever of the two is positive is
    // taken. They are interchangeable here because the layout device has 72 dots per inch, where a
    // point is a pixel.
    if (m_font.pixelSize() > 0)
        return m_font.pixelSize();
    return m_font.pointSizeF() > 0 ? m_font.pointSizeF() : 12.0;
}

double KFRichTextView::heightPercentage() const
{
    const double ps = pointSize();
    const int n = m_numberOfLines;
    // The text block's height in font sizes: n lines, the n - 1 gaps between them and the two
    // margins. With a line height of 36 at size 30, two lines give 2.4 plus one gap and both
    // margins. The line count and height are those left by the last updateCTFrame.
    return m_lineHeight / ps * n + (n - 1) * m_lineSpacePercentage + 2 * m_textMarginYPercentage;
}

// ---- setters --------------------------------------------------------------------------------

void KFRichTextView::setContentText(const QString& text)
{
    // An empty text is kept as one space, because textChanged does nothing for empty content and
    // there would be no line to hold a caret. Both forms are compared below, so clearing an
    // already cleared text does not call the delegate, which is otherwise given the stored form.
    const QString stored = text.isEmpty() ? QStringLiteral(" ") : text;
    if (text == m_contentText || stored == m_contentText)
        return;
    m_contentText = stored;
    textChanged();
    if (mDelegate)
        mDelegate->richTextViewContentTextChanged(this, m_contentText);
}

void KFRichTextView::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    m_font = font;
    // The margins follow the font size and must be renewed before textChanged, which uses them to
    // decide on wrapping and to size the view.
    m_textMarginX = pointSize() * m_textMarginXPercentage;
    m_textMarginY = pointSize() * m_textMarginYPercentage;
    // Detached here, the caret is put back by selectionChanged at its new place and height, which
    // textChanged reaches through updateCTFrame while editing.
    m_caretView->setParent(nullptr);
    textChanged();
    if (mDelegate)
        mDelegate->richTextViewFontChanged(this, m_font);
}

void KFRichTextView::setFontColor(const QColor& c)
{
    if (c == m_fontColor)
        return;
    m_fontColor = c;
    textChanged();
}

// Defines a setter that lays the text out again only when the value differs, so writing the same
// value back costs no rebuild.
#define KF_REBUILD_ON_CHANGE(Setter, member, Type) \
    void KFRichTextView::Setter(Type v)            \
    {                                              \
        if (member == v)                           \
            return;                                \
        member = v;                                \
        textChanged();                             \
    }
KF_REBUILD_ON_CHANGE(setIsUnderLine, m_isUnderLine, bool)
KF_REBUILD_ON_CHANGE(setIsBold, m_isBold, bool)
KF_REBUILD_ON_CHANGE(setItalic, m_italic, double)
KF_REBUILD_ON_CHANGE(setBorderWidth, m_borderWidth, int)
KF_REBUILD_ON_CHANGE(setBorderColor, m_borderColor, const QColor&)
KF_REBUILD_ON_CHANGE(setHasShadow, m_hasShadow, bool)
KF_REBUILD_ON_CHANGE(setShadowBlurRadius, m_shadowBlurRadius, double)
KF_REBUILD_ON_CHANGE(setShadowColor, m_shadowColor, const QColor&)
#undef KF_REBUILD_ON_CHANGE

void KFRichTextView::setTextAlignment(unsigned alignment)
{
    // In alignmentOffset 0 is left, 1 centred and 2 right; other values start the lines at x = 0,
    // without the margin.
    m_textAlignment = alignment;
    m_caretView->setParent(nullptr);
    textChanged();
}

QSizeF KFRichTextView::shadowOffset() const
{
    // Until an offset is set, the shadow follows the font size, to the right only. A set offset is
    // in view units and stays the same when the font changes.
    return m_shadowOffset ? *m_shadowOffset : QSizeF(KFSubtitleToPicture::kShadowOffsetEm * pointSize(), 0);
}

void KFRichTextView::setShadowOffset(const QSizeF& offset)
{
    m_shadowOffset = offset;
    textChanged();
}

void KFRichTextView::setTextAlpha(double alpha)
{
    m_textAlpha = alpha;
    // At full opacity the effect is removed, so the view is painted directly instead of through an
    // offscreen picture.
    if (alpha >= 1) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, alpha));
}

void KFRichTextView::setWrapWidth(double width)
{
    // Zero stands for no wrapping; negative, infinite and NaN widths become zero. This comes
    // before the comparison because NaN differs even from itself and would cause a rebuild on each
    // call.
    width = std::isfinite(width) && width > 0 ? width : 0;
    if (width == m_wrapWidth)
        return;
    m_wrapWidth = width;
    textChanged();
}

void KFRichTextView::setCaptionBox(const QRectF& box, const QSizeF& picture, const QPointF& origin)
{
    if (box == m_captionBox && picture == m_captionPicture && origin == m_captionOrigin)
        return;
    m_captionBox = box;
    m_captionPicture = picture;
    m_captionOrigin = origin;
    // No layout is done here: captionDrawing finds the new box in its key and lays the text out
    // when it is next asked.
    update();
    // The caret stands in the caption's layout for the new box.
    if (m_editing)
        selectionChanged();
}

const KFRichTextView::CaptionDrawing* KFRichTextView::captionDrawing() const
{
    // Null means there is no usable caption box, and callers then fall back on m_lines. The
    // comparisons are written as !(x > 0) so that NaN is refused too.
    const double W = m_captionPicture.width(), H = m_captionPicture.height();
    if (m_captionBox.isEmpty() || !(W > 0) || !(H > 0))
        return nullptr;
    // A family that is not installed is drawn in the application's, as the pictures draw it.
    const QString family = QFontDatabase::hasFamily(m_font.family()) ? m_font.family()
                                                                      : QGuiApplication::font().family();
    // The box as shares of the picture: a left edge of 96 in a picture 1920 wide becomes 0.05.
    const SLIDE_RECT place{float(m_captionBox.left() / W), float(m_captionBox.top() / H),
                           float(m_captionBox.right() / W), float(m_captionBox.bottom() / H)};
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    // Holds what the cached drawing depends on; a new input to the layout or its glyphs must be
    // added here, or the old drawing is kept. Seventeen digits tell any two doubles apart, and the
    // separator keeps neighbouring fields from running together. Italic is bit 0 and underline bit
    // 1, as << binds tighter than |.
    const QString key = QStringList{m_contentText,
                                    family,
                                    number(place.left), number(place.top), number(place.right), number(place.bottom),
                                    number(W), number(H), number(m_captionOrigin.x()), number(m_captionOrigin.y()),
                                    QString::number(int(m_italic != 0) | int(m_isUnderLine) << 1),
                                    QString::number(m_textAlignment)}
                            .join(QChar(0x1f));
    if (key != m_caption.key) {
        m_caption = {};
        // Stored before the layout is tried, so a text that cannot be laid out is not tried again
        // at each paint, but only once an input changes.
        m_caption.key = key;
        m_caption.layout =
            KFSubtitleToPicture::layOut(m_contentText, family, place, KFSubtitleToPicture::pictureShape(m_captionPicture));
        if (m_caption.layout.ok()) {
            // Drawn where the picture draws it: the box kept inside the picture.
            const SLIDE_RECT shown = KFSubtitleTemplate::keepInPicture(place);
            m_caption.box = QRectF(double(shown.left) * W - m_captionOrigin.x(),
                                   double(shown.top) * H - m_captionOrigin.y(),
                                   (double(shown.right) - double(shown.left)) * W,
                                   (double(shown.bottom) - double(shown.top)) * H);
            m_caption.glyphs = KFSubtitleToPicture::layoutPath(m_caption.layout, m_italic != 0, m_isUnderLine,
                                                               int(m_textAlignment), m_caption.box);
            // Brings the font size from the layout's units to the view's. A size of 20 in a layout
            // box 100 high, shown in a box 50 high, is 10.
            m_caption.fontSize = m_caption.layout.fontSize * m_caption.box.height() / m_caption.layout.boxHeight;
            m_caption.ok = m_caption.fontSize > 0 && std::isfinite(m_caption.fontSize);
        }
    }
    return m_caption.ok ? &m_caption : nullptr;
}

bool KFRichTextView::captionGlyphs(QPainterPath* glyphs, double* fontSize) const
{
    // On false neither output is written, so the caller has to supply its own glyphs and size, as
    // paintEvent does.
    const CaptionDrawing* c = captionDrawing();
    if (!c)
        return false;
    *glyphs = c->glyphs;
    *fontSize = c->fontSize;
    return true;
}

void KFRichTextView::setEditing(bool on)
{
    const bool changed = m_editing != on;
    // Set before the input method is told, because its query for Qt::ImEnabled is answered from
    // m_editing.
    m_editing = on;
    if (changed && hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    // Runs even when the state is unchanged: mouseReleaseEvent writes m_selected directly and
    // relies on this call to move the caret during an edit.
    selectionChanged();
}

void KFRichTextView::setSelectedTextRange(KFTextRange r)
{
    m_selected = r;
    // The moving end of a selection is its end by default. handleTextKey sets the flag again after
    // this call when Shift extends the selection backwards, so the order of the two matters.
    m_caretAtStart = false;
    selectionChanged();
}

// ---- layout ---------------------------------------------------------------------------------

QFont KFRichTextView::layoutFont() const
{
    return m_font;
}

namespace {
// The size glyphs are shaped at before they are scaled to the view's: their
// advances are then not rounded at the view's size.
constexpr double kGlyphReferenceSize = 100;
} // namespace

void KFRichTextView::textChanged()
{
    // Without text or a valid colour the previous lines and their measures stay as they are.
    if (m_contentText.isEmpty() || !m_fontColor.isValid())
        return;
    ++m_rebuilds;
    m_lines.clear();
    const QStringList paragraphs = m_contentText.split(QLatin1Char('\n'));
    int start = 0;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Unrounded advances: the lines are as wide as the glyphs drawn for them.
    option.setUseDesignMetrics(true);
    // One line of text laid out unbounded, with its measures.
    auto layOutLine = [&](Line& l, const QString& text) {
        // Two layouts are kept per line. This one, at the view's size, converts between x
        // positions and text indexes; the one shaped at the reference size gives the measures and
        // the glyphs to draw.
        l.layout = std::make_unique<QTextLayout>(text, layoutFont(), layoutDevice());
        l.layout->setTextOption(option);
        l.layout->beginLayout();
        QTextLine tl = l.layout->createLine();
        if (tl.isValid()) {
            tl.setLineWidth(kUnboundedWidth);
            tl.setPosition(QPointF(0, 0));
        }
        l.layout->endLayout();
        QFont reference = layoutFont();
        reference.setPointSizeF(kGlyphReferenceSize);
        l.shaped = std::make_unique<QTextLayout>(text, reference, layoutDevice());
        l.shaped->setTextOption(option);
        l.shaped->beginLayout();
        QTextLine rl = l.shaped->createLine();
        if (rl.isValid()) {
            rl.setLineWidth(kUnboundedWidth);
            rl.setPosition(QPointF(0, 0));
        }
        l.shaped->endLayout();
        // Measured as shaped, scaled: the measures are the font size's share
        // at every size, as the caption picture's are (a text a pixel or two
        // high is not measured with its advances and heights rounded up).
        const double k = pointSize() / kGlyphReferenceSize;
        // At size 30, k is 0.3, so a reference ascent of 90 becomes 27. The layout at the view's
        // size is measured only if the reference one produced no line.
        if (rl.isValid()) {
            l.ascent = rl.ascent() * k;
            l.descent = rl.descent() * k;
            l.naturalWidth = rl.naturalTextWidth() * k;
        } else if (tl.isValid()) {
            l.ascent = tl.ascent();
            l.descent = tl.descent();
            l.naturalWidth = tl.naturalTextWidth();
        }
    };
    for (int i = 0; i < paragraphs.size(); ++i) {
        Line l;
        l.start = start;
        l.length = int(paragraphs.at(i).size());
        l.endsWithLineFeed = i + 1 < paragraphs.size();
        layOutLine(l, paragraphs.at(i));
        // The extra one steps over the line feed, which belongs to no line. For "ab\ncd" the lines
        // start at 0 and 3, each with length 2.
        start += l.length + 1;
        m_lines.push_back(std::move(l));
    }
    // Wider than the wrap width: the lines the caption picture draws, each laid
    // out on its own at this size.
    double widest = 0;
    for (const Line& l : m_lines)
        widest = std::max(widest, l.naturalWidth);
    // Both margins count towards the width, and a text that fits exactly stays unwrapped.
    m_wrapped = m_wrapWidth > 0 && widest + 2 * m_textMarginX > m_wrapWidth;
    // Lines are spaced by the family's own measures, as the caption picture spaces them.
    m_lineHeightEm = KFSubtitleToPicture::wrapLines(QStringLiteral(" "), m_font.family(), 0).lineHeightEm;
    if (m_wrapped) {
        // The width is passed in font sizes: 300 at size 30 is 10, less the two margins' shares.
        // The paragraph lines built above served to find the widest one and are replaced.
        const KFSubtitleToPicture::WrappedLines wl = KFSubtitleToPicture::wrapLines(
            m_contentText, m_font.family(), m_wrapWidth / pointSize() - 2 * m_textMarginXPercentage);
        m_lines.clear();
        for (int i = 0; i < wl.count(); ++i) {
            Line l;
            l.start = wl.starts[i];
            l.length = wl.lengths[i];
            // Tells a line closed by a line feed from one that was merely wrapped; lineForIndex
            // needs this to choose the line for a caret at the border between two.
            l.endsWithLineFeed = l.start + l.length < m_contentText.size() && m_contentText.at(l.start + l.length) == QLatin1Char('\n');
            layOutLine(l, m_contentText.mid(l.start, l.length));
            m_lines.push_back(std::move(l));
        }
    }
    autoRefreshFrame();
    // Needed besides the call inside autoRefreshFrame, which returns early when the view does not
    // size itself.
    updateCTFrame();
    update();
}

void KFRichTextView::autoRefreshFrame()
{
    if (!m_autoSetFrame || m_lines.empty())
        return;
    double w = 0;
    for (const Line& l : m_lines)
        w = std::max(w, l.naturalWidth);
    // The size the caption picture needs for the lines at this size, unrounded:
    // a box of whole pixels is too large for a text of a pixel or two by half
    // its size, and a caption's size is read back from its box. A wrapped text
    // fills the wrap width.
    const double h = pointSize() * KFSubtitleToPicture::wrappedHeightEm(int(m_lines.size()), m_lineHeightEm);
    // The exact size is kept next to the widget's, which has to be whole pixels: 120.2 by 36.4
    // becomes a widget of 121 by 37, so that nothing is cut off.
    m_fittedSize = QSizeF(m_wrapped ? m_wrapWidth : w + 2 * m_textMarginX, h);
    const QSize size(int(std::ceil(m_fittedSize.width())), int(std::ceil(m_fittedSize.height())));
    // The origin stays where it was.
    resize(size);
    // Resizing to the same size, or while hidden, sends no resize event at once. The lines are
    // therefore placed here, before the delegate hears of the new frame.
    updateCTFrame();
    if (mDelegate)
        mDelegate->richTextViewFrameChanged(this, geometry());
}

void KFRichTextView::updateCTFrame()
{
    if (m_lines.empty()) {
        m_numberOfLines = 0;
        return;
    }
    // Tops go down by line height plus gap, both in font sizes. With 1.2 and 0.1 at size 30, the
    // lines are 39 apart.
    double y = m_textMarginY;
    for (Line& l : m_lines) {
        l.top = y;
        y += (m_lineHeightEm + m_lineSpacePercentage) * pointSize();
    }
    // A text ending with a line feed counts its empty last line.
    m_numberOfLines = int(m_lines.size());
    m_lineHeight = m_lineHeightEm * pointSize();
    m_laidOut = true;
    // The caret is a widget of its own and does not move with the lines unless it is placed again.
    if (m_editing)
        selectionChanged();
}

void KFRichTextView::resizeEvent(QResizeEvent*)
{
    // The tops do not depend on the widget's size, but centred and right-aligned lines shift with
    // its width, so a caret being edited has to follow.
    if (m_laidOut)
        updateCTFrame();
}

double KFRichTextView::alignmentOffset(const Line& l) const
{
    // A wrapped text's lines stand in the wrap width, unrounded, as in its picture.
    const double avail = (m_wrapped ? m_wrapWidth : width()) - 2 * m_textMarginX;
    switch (m_textAlignment) {
    case 0:
        return m_textMarginX;
    case 1:
        return m_textMarginX + (avail - l.naturalWidth) / 2;
    case 2:
        return m_textMarginX + (avail - l.naturalWidth);
    default:
        return 0;
    }
}

const KFRichTextView::Line* KFRichTextView::lineForIndex(int index) const
{
    // The range test includes the line's end, so a caret can stand after its last character. For
    // "ab\ncd" index 2 is on the first line and 3 on the second; for wrapped lines {0, 6} and {6,
    // 5}, index 6 is on the second. The pointer returned is good until textChanged rebuilds
    // m_lines.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        // Where a line wraps, the caret stands at the start of the next one.
        const bool wrapsHere = !l.endsWithLineFeed && i + 1 < m_lines.size() && index == l.start + l.length;
        if (l.start <= index && index <= l.start + l.length && !wrapsHere)
            return &l;
    }
    return nullptr;
}

// ---- geometry -------------------------------------------------------------------------------

int KFRichTextView::closestIndexToPoint(const QPointF& p) const
{
    if (!m_laidOut)
        return 0;
    if (const CaptionDrawing* c = captionDrawing())
        return KFSubtitleToPicture::layoutIndexAt(c->layout, int(m_textAlignment), c->box, p);
    for (const Line& l : m_lines) {
        // The first line whose baseline lies below the point.
        if (l.top + l.ascent > p.y()) {
            // xToCursor counts from the line's own left edge, so the alignment offset is taken off
            // first; the line's start then turns the result into an index of the whole text.
            const QTextLine tl = l.layout->lineAt(0);
            const int i = tl.isValid() ? tl.xToCursor(p.x() - alignmentOffset(l)) : 0;
            // A line's range ends before its line feed.
            return l.start + std::clamp(i, 0, l.length);
        }
    }
    // A point below the last baseline means the end of the text.
    return int(m_contentText.size());
}

QRectF KFRichTextView::caretRectForIndex(int index) const
{
    // In a caption box, where the caption's layout puts the glyphs.
    if (const CaptionDrawing* c = captionDrawing()) {
        const QRectF r = KFSubtitleToPicture::layoutCaret(c->layout, int(m_textAlignment), c->box,
                                                          KFSubtitleToPicture::layoutLineOf(c->layout, index), index);
        // A null rectangle is passed on unwidened, as movedCaret tests for it to leave the caret
        // where it is.
        return r.isNull() ? r : QRectF(r.x(), r.y(), 1.5, r.height());
    }
    const Line* l = lineForIndex(index);
    if (!l)
        return {};
    const QTextLine tl = l->layout->lineAt(0);
    // The line's layout holds just its own text, so the index is made relative to the line's
    // start.
    const double x = tl.isValid() ? tl.cursorToX(index - l->start) : 0;
    return QRectF(alignmentOffset(*l) + x, l->top, 1.5, l->ascent + l->descent);
}

KFTextRange KFRichTextView::rangeIntersection(KFTextRange first, KFTextRange second)
{
    // Once the ranges are ordered by start, they overlap only if the later one begins before the
    // earlier one ends. {2, 5} and {4, 10} give {4, 3}. Ranges that merely touch give the default
    // range, which the selection drawing skips.
    const bool secondLater = second.location >= first.location;
    const KFTextRange& earlier = secondLater ? first : second;
    const KFTextRange& later = secondLater ? second : first;
    if (later.location < earlier.end())
        return {later.location, std::min(earlier.end(), later.end()) - later.location};
    return {};
}

KFTextRange KFRichTextView::clampedRange(KFTextRange range) const
{
    const int len = int(m_contentText.size());
    // No range is kept apart from a caret at 0, so that insertText can append to the text in that
    // case.
    if (range.isNone())
        return range;
    const int loc = std::clamp(range.location, 0, len);
    // Added in 64 bits, so a huge length cannot overflow, and bounded below by loc, so the length
    // is not negative. In a text of 5, {3, 10} becomes {3, 2} and {8, 2} becomes {5, 0}.
    const int end = std::clamp(qint64(range.location) + range.length, qint64(loc), qint64(len));
    return {loc, int(end - loc)};
}

QString KFRichTextView::attributedSubstringForProposedRange(KFTextRange proposed, KFTextRange* actual) const
{
    // Never read outside the text.
    const KFTextRange r = clampedRange(proposed.isNone() ? KFTextRange{0, 0} : proposed);
    if (actual)
        *actual = r;
    return m_contentText.mid(r.location, r.length);
}

// ---- editing --------------------------------------------------------------------------------

void KFRichTextView::storeText(const QString& text)
{
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImSurroundingText | Qt::ImCursorRectangle);
    setContentText(text);
}

void KFRichTextView::insertText(const QString& text, KFTextRange replacement)
{
    // An explicit range wins, then the text being composed, then the selection; with none of them
    // the text goes to the end.
    KFTextRange target = !replacement.isNone() ? replacement : !m_marked.isNone() ? m_marked : m_selected;
    target = clampedRange(target);
    if (target.isNone())
        target = {int(m_contentText.size()), 0};
    // Checked before anything changes, so a refused insertion leaves the text, the composition and
    // the selection as they were.
    if (!CaptionTextBound::takes(m_contentText.size(), target.length, text.size())) {
        CaptionTextBound::tellRefused(this);
        return;
    }
    const KFTextRange oldSelection = m_selected;
    QString s = m_contentText;
    s.replace(target.location, target.length, text);
    int location = oldSelection.location;
    // A selection starting at or after the replaced range keeps its place in the text. With the
    // caret at 4, replacing {1, 1} by two characters moves it to 4 + 2 - 1 = 5.
    if (target.end() <= location)
        location += int(text.size()) - target.length;
    unmarkText();
    storeText(s);
    // Set after the text is stored, because clampedRange measures against the current content.
    m_selected = clampedRange({location, oldSelection.length});
    selectionChanged();
}

void KFRichTextView::setMarkedText(const QString& text, KFTextRange selectedRange, KFTextRange replacement)
{
    KFTextRange target = !replacement.isNone() ? replacement : !m_marked.isNone() ? m_marked : m_selected;
    target = clampedRange(target);
    if (target.isNone())
        target = {int(m_contentText.size()), 0};
    QString s = m_contentText;
    KFTextRange marked;
    if (!text.isEmpty()) {
        s.replace(target.location, target.length, text);
        // The composed characters are really in the text, and this range marks them, so the next
        // composition step or the commit replaces them as a whole.
        marked = {target.location, int(text.size())};
    } else {
        s.remove(target.location, target.length);
        unmarkText();
    }
    storeText(s);
    m_marked = clampedRange(marked);
    // The input method counts its caret from the start of the composed text: with the target at 5
    // and a cursor of 2, the caret goes to 7.
    m_selected = clampedRange({target.location + std::max(0, selectedRange.location), std::max(0, selectedRange.length)});
    selectionChanged();
}

void KFRichTextView::unmarkText()
{
    m_marked = {};
}

void KFRichTextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

void KFRichTextView::deleteBackward()
{
    deleteCharacter(false);
}

void KFRichTextView::deleteForward()
{
    deleteCharacter(true);
}

void KFRichTextView::deleteCharacter(bool after)
{
    QString s = m_contentText;
    int caret = m_selected.location;
    const KFTextRange marked = clampedRange(m_marked);
    const KFTextRange selected = clampedRange(m_selected);
    // One press removes one thing: the composition if there is one, else the selection, else the
    // character beside the caret. At the text's edge nothing is removed and the caret is just kept
    // in range.
    if (!marked.isNone()) {
        s.remove(marked.location, marked.length);
        caret = marked.location;
    } else if (selected.length > 0) {
        s.remove(selected.location, selected.length);
        caret = selected.location;
    } else if (after ? selected.location >= 0 && selected.location < s.size() : selected.location > 0) {
        // One whole character: a surrogate pair or a base with its marks.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
        finder.setPosition(selected.location);
        int other = int(after ? finder.toNextBoundary() : finder.toPreviousBoundary());
        // With no boundary found, one code unit is taken. Otherwise the distance may be longer:
        // going back from 2 over a letter and its combining accent, the boundary is 0 and both
        // units go.
        if (other < 0)
            other = selected.location + (after ? 1 : -1);
        const int from = std::min(other, selected.location);
        s.remove(from, std::abs(other - selected.location));
        caret = from;
    } else {
        caret = std::max(0, selected.location);
    }
    storeText(s);
    // If the last character was deleted, setContentText has kept a space in its place, and the
    // caret at 0 stands in front of it.
    m_selected = clampedRange({caret, 0});
    m_marked = {};
    selectionChanged();
}

void KFRichTextView::selectionChanged()
{
    // The caret view is shown only for an empty selection during an edit. Detaching it also hides
    // it, and the missing parent is what tells the branch below to attach it again.
    if (!m_editing || m_selected.length > 0 || m_selected.isNone()) {
        m_caretView->setParent(nullptr);
        update();
    } else {
        const QRectF r = caretRectForIndex(m_selected.location);
        // Rounded outwards at the top left and in height, as a widget needs whole pixels.
        m_caretView->setGeometry(QRect(int(std::floor(r.x())), int(std::floor(r.y())), 2, int(std::ceil(r.height()))));
        if (!m_caretView->parentWidget()) {
            m_caretView->setParent(this);
            update();
        }
        m_caretView->delayBlink();
    }
    if (!m_marked.isNone())
        update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImCursorPosition | Qt::ImAnchorPosition);
}

// ---- input ----------------------------------------------------------------------------------

void KFRichTextView::inputMethodEvent(QInputMethodEvent* e)
{
    KFTextRange replacement;
    if (e->replacementLength() != 0 || e->replacementStart() != 0) {
        // The replacement's start is relative to the composition, or to the caret when there is
        // none. With the caret at 8, a start of -3 and a length of 3 give {5, 3}.
        const int caret = std::max(0, m_marked.isNone() ? m_selected.location : m_marked.location);
        replacement = clampedRange({caret + e->replacementStart(), std::max(0, e->replacementLength())});
    }
    // An event can carry both a commit and a new composition. The commit goes first and uses up
    // the replacement range, so the composition below gets that range only when nothing was
    // committed.
    if (!e->commitString().isEmpty())
        insertText(e->commitString(), replacement);
    if (!e->preeditString().isEmpty()) {
        // The caret stands after the composed text unless the event carries a cursor attribute.
        int cursor = int(e->preeditString().size());
        for (const QInputMethodEvent::Attribute& a : e->attributes()) {
            if (a.type == QInputMethodEvent::Cursor)
                cursor = std::clamp(a.start, 0, int(e->preeditString().size()));
        }
        setMarkedText(e->preeditString(), {cursor, 0}, e->commitString().isEmpty() ? replacement : KFTextRange{});
    } else if (e->commitString().isEmpty() && hasMarkedText()) {
        // The composition was emptied: its characters go.
        setMarkedText(QString(), {0, 0});
    }
    e->accept();
}

QVariant KFRichTextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return m_editing;
    case Qt::ImCursorRectangle: {
        // While composing, the start of the composition is reported, so the input method's window
        // does not wander with the caret.
        const int at = m_marked.isNone() ? m_selected.location : m_marked.location;
        return caretRectForIndex(std::clamp(at, 0, int(m_contentText.size()))).toAlignedRect();
    }
    case Qt::ImSurroundingText:
        return m_contentText;
    case Qt::ImCursorPosition:
        // Clamped because setSelectedTextRange stores its range as given, and no selection has to
        // read as a position too.
        return std::clamp(m_selected.location + m_selected.length, 0, int(m_contentText.size()));
    case Qt::ImAnchorPosition:
        return std::clamp(m_selected.location, 0, int(m_contentText.size()));
    case Qt::ImCurrentSelection: {
        const KFTextRange r = clampedRange(m_selected);
        return m_contentText.mid(r.location, r.length);
    }
    case Qt::ImFont:
        return m_font;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

void KFRichTextView::forwardToOwner(QMouseEvent* e)
{
    // The owner box drags itself with the same presses.
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // The copy keeps the press's device and time: a copy stamped 0 would
    // reset the pointer's last press, and no double click would follow.
    QMouseEvent copy(e->type(), owner->mapFromGlobal(e->globalPosition()), e->scenePosition(), e->globalPosition(),
                     e->button(), e->buttons(), e->modifiers(), e->pointingDevice());
    copy.setTimestamp(e->timestamp());
    // Delivered before the call returns, so the copy can live on the stack.
    QApplication::sendEvent(owner, &copy);
}

void KFRichTextView::mousePressEvent(QMouseEvent* e)
{
    m_clickCount = 1;
    forwardToOwner(e);
    e->accept();
}

void KFRichTextView::mouseDoubleClickEvent(QMouseEvent* e)
{
    m_clickCount = 2;
    forwardToOwner(e);
    e->accept();
}

void KFRichTextView::mouseMoveEvent(QMouseEvent* e)
{
    forwardToOwner(e);
    e->accept();
}

void KFRichTextView::mouseReleaseEvent(QMouseEvent* e)
{
    forwardToOwner(e);
    // A single click outside an edit is left to the owner alone. The release after a double click
    // starts the edit at the pointer, and during an edit a plain click moves the caret there.
    if (m_clickCount >= 2 || m_editing) {
        const int index = closestIndexToPoint(e->position());
        // Composition and selection are replaced before setEditing, whose selectionChanged then
        // places the caret from them.
        m_marked = {};
        m_selected = {index, 0};
        setEditing(true);
    }
    m_clickCount = 0;
    e->accept();
}

void KFRichTextView::focusInEvent(QFocusEvent* e)
{
    addLocalMonitor();
    QWidget::focusInEvent(e);
}

void KFRichTextView::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // Another window becoming active does not end the edit.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    endEditing();
}

void KFRichTextView::endEditing()
{
    // Switched off first, so the delegate is told when the view is already out of editing and the
    // caret is gone.
    setEditing(false);
    if (mDelegate)
        mDelegate->richTextViewEndEdit(this);
}

void KFRichTextView::addLocalMonitor()
{
    // Focus can return while the monitor is still installed, as after another window was active; a
    // second one would handle the same press twice.
    if (m_eventMonitor)
        return;
    // The callback checks this pointer before use, so a press arriving after the view is gone does
    // nothing.
    QPointer<KFRichTextView> self(this);
    m_eventMonitor = new LocalMouseMonitor(this, [self](QMouseEvent* e, bool) {
        if (!self)
            return;
        const QPoint local = self->mapFromGlobal(e->globalPosition().toPoint());
        if (self->rect().contains(local))
            return;
        // A press anywhere else ends the edit once.
        self->removeLocalMonitor();
        if (self->hasFocus()) {
            self->clearFocus();  // the focus-out ends the edit
        } else if (self->window()->focusWidget() == self.data()) {
            // Its window is not the active one (the press is in another
            // window): no focus-out comes, so the edit ends here.
            self->clearFocus();
            self->endEditing();
        }
    });
}

void KFRichTextView::removeLocalMonitor()
{
    if (m_eventMonitor) {
        // Deleted later because this also runs inside the monitor's own callback. Clearing the
        // pointer at once lets the next focus-in install a new one.
        m_eventMonitor->deleteLater();
        m_eventMonitor = nullptr;
    }
}

// ---- drawing --------------------------------------------------------------------------------

QPainterPath KFRichTextView::glyphPath() const
{
    QPainterPath all;
    // Italic as a shear about each baseline: x' = x + italic · (height above it).
    const QTransform shear(1, 0, -m_italic, 1, 0, 0);
    for (const Line& l : m_lines) {
        const double ox = alignmentOffset(l);
        const QTextLine tl = l.layout->lineAt(0);
        if (!tl.isValid())
            continue;
        // The glyphs as shaped at the reference size, scaled: as the caption
        // pictures draw them.
        const QTextLine rl = l.shaped->lineAt(0);
        const double k = pointSize() / kGlyphReferenceSize;
        const double baseline = l.top + (rl.isValid() ? k * rl.ascent() : tl.ascent());
        for (const QGlyphRun& run : l.shaped->glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                QPainterPath g = raw.pathForGlyph(glyphs.at(i));
                // Sheared before it is moved, while its origin is still on the baseline, so the
                // feet of the letters stay in place. Since y grows downwards, a point 10 above the
                // baseline is at -10 and an italic of 0.2 moves it 2 to the right.
                g = QTransform(k, 0, 0, k, 0, 0).map(shear.map(g));
                // Run positions are on the baseline of a line placed at (0, 0).
                g.translate(ox + k * positions.at(i).x(), l.top + k * positions.at(i).y());
                all.addPath(g);
            }
        }
        if (m_isUnderLine && l.length > 0) {
            const QFontMetricsF fm(layoutFont(), layoutDevice());
            // As wide as the line's measured text and at least one unit thick, so it stays visible
            // at small sizes.
            all.addRect(QRectF(ox, baseline + fm.underlinePos(), l.naturalWidth, std::max(1.0, fm.lineWidth())));
        }
    }
    // Glyphs and the underline can overlap in the one path; an odd-even fill would leave holes
    // where they cross.
    all.setFillRule(Qt::WindingFill);
    return all;
}

void KFRichTextView::drawLayer(QPainter& p, const QPainterPath& glyphs, double strokeWidth, const QColor& stroke,
                               bool fill, bool asPicture) const
{
    // The colour serves for both kinds of layer; a fill ignores the stroke width.
    if (fill) {
        p.fillPath(glyphs, stroke);
        return;
    }
    // A caption's strokes end and join as its pictures' do.
    QPen pen(stroke, strokeWidth, Qt::SolidLine, asPicture ? Qt::FlatCap : Qt::RoundCap,
             asPicture ? Qt::MiterJoin : Qt::RoundJoin);
    p.strokePath(glyphs, pen);
}

void KFRichTextView::drawRangeAsSelection(QPainter& p, KFTextRange range) const
{
    if (!m_editing || range.isNone() || range.length == 0)
        return;
    if (const CaptionDrawing* c = captionDrawing()) {
        for (int i = 0; i < c->layout.lines.size(); ++i) {
            const auto& l = c->layout.lines.at(i);
            const KFTextRange part = rangeIntersection({l.start, l.length}, range);
            if (part.isNone() || part.length == 0)
                continue;
            // The line is given explicitly: at a wrap the range's end is also the next line's
            // start, and has to be measured on this line.
            const QRectF from = KFSubtitleToPicture::layoutCaret(c->layout, int(m_textAlignment), c->box, i, part.location);
            const QRectF to = KFSubtitleToPicture::layoutCaret(c->layout, int(m_textAlignment), c->box, i, part.end());
            p.fillRect(QRectF(from.topLeft(), to.bottomRight()), QColor(0, 0, 0, 128));
        }
        return;
    }
    // One rectangle per line touched. For lines {0, 5} and {6, 4}, the range {3, 5} paints {3, 2}
    // and {6, 2}, leaving out the line feed at 5.
    for (const Line& l : m_lines) {
        const KFTextRange part = rangeIntersection({l.start, l.length}, range);
        if (part.isNone() || part.length == 0)
            continue;
        const QTextLine tl = l.layout->lineAt(0);
        const double x1 = tl.cursorToX(part.location - l.start);
        const double x2 = tl.cursorToX(part.end() - l.start);
        p.fillRect(QRectF(alignmentOffset(l) + x1, l.top, x2 - x1, l.ascent + l.descent), QColor(0, 0, 0, 128));
    }
}

void KFRichTextView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Painted first, so the highlights lie beneath the glyphs.
    drawRangeAsSelection(p, m_selected);
    drawRangeAsSelection(p, m_marked);
    if (m_lines.empty())
        return;
    // In a caption box, the caption's layout as its pictures draw it.
    QPainterPath glyphs;
    double ps = 0;
    const bool caption = captionGlyphs(&glyphs, &ps);
    if (!caption) {
        glyphs = glyphPath();
        ps = pointSize();
    }
    if (m_borderWidth > 0) {
        // A stroke is centred on the glyph's edge and the bold stroke covers its inner part, so
        // the bold's 4 percent is added to keep the visible border equal. At size 50 a border of 6
        // is 3 wide and shows 1.5 outside; with bold it is 5 wide, reaches 2.5 out, and the bold
        // covers 1 of that.
        const double percent = m_isBold ? m_borderWidth + 4 : m_borderWidth;
        drawLayer(p, glyphs, ps * percent / 100.0, m_borderColor, false, caption);
    }
    if (m_hasShadow && caption) {
        // As the caption's pictures lay them: each of the bold and fill layers
        // over its own shadow, the fill's shadow over the bold layer.
        const QSizeF offset = m_shadowOffset ? shadowOffset() : QSizeF(KFSubtitleToPicture::kShadowOffsetEm * ps, 0);
        const auto withShadow = [&](double width, bool fill) {
            // The shift is undone before the layer itself is drawn, so only its shadow is
            // displaced.
            p.save();
            // The height is negated because the offset grows upwards and the painter's y
            // downwards: (3, 2) goes 3 right and 2 up.
            p.translate(offset.width(), -offset.height());
            drawLayer(p, glyphs, width, m_shadowColor, fill, caption);
            p.restore();
            drawLayer(p, glyphs, width, m_fontColor, fill, caption);
        };
        if (m_isBold)
            withShadow(ps * 4 / 100.0, false);
        withShadow(0, true);
        return;
    }
    if (m_hasShadow) {
        // The shadow falls from the bold and fill layers, never from the outline.
        const qreal dpr = devicePixelRatioF();
        // Made in device pixels, so the shadow is not coarse on a dense screen: a view of 100 by
        // 40 at a ratio of 2 gets 200 by 80, still painted in view units.
        QImage shadow((size() * dpr), QImage::Format_ARGB32_Premultiplied);
        shadow.setDevicePixelRatio(dpr);
        shadow.fill(Qt::transparent);
        {
            // The inner scope ends this painter before blurImage writes to the image's pixels.
            QPainter sp(&shadow);
            sp.setRenderHint(QPainter::Antialiasing);
            // The stored offset grows upwards.
            const QSizeF offset = m_shadowOffset || !caption ? shadowOffset()
                                                             : QSizeF(KFSubtitleToPicture::kShadowOffsetEm * ps, 0);
            sp.translate(offset.width(), -offset.height());
            if (m_isBold)
                drawLayer(sp, glyphs, ps * 4 / 100.0, m_shadowColor, false, caption);
            drawLayer(sp, glyphs, 0, m_shadowColor, true, caption);
        }
        if (m_shadowBlurRadius > 0)
            blurImage(shadow, m_shadowBlurRadius * dpr);
        p.drawImage(QPointF(0, 0), shadow);
    }
    if (m_isBold)
        drawLayer(p, glyphs, ps * 4 / 100.0, m_fontColor, false, caption);
    // The fill comes last, over the inner halves of the border and bold strokes.
    drawLayer(p, glyphs, 0, m_fontColor, true, caption);
}
