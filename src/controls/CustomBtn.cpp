/*
 * Draws a text button and turns a press and release into a call of `action`. Setters store a value
 * and ask for a repaint only if it changed; paintEvent() then picks the pressed or plain values,
 * fills the background and lays the title over it. The mouse handlers drive the look through
 * setMouseDown(), and the release handler relies on the flag the press left behind.
 */
#include "CustomBtn.h"

#include "KFFont.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

CustomBtn::CustomBtn(QWidget* parent)
    : QWidget(parent)
{
    // With this attribute Qt repaints the widget when the pointer enters or leaves.
    setAttribute(Qt::WA_Hover, true);
}

void CustomBtn::setNeedsDisplay()
{
    // Without a parent the new value is still stored and shows at the next paint.
    if (parentWidget())
        update();
}

// Shared setter body: an equal value causes no repaint. The do/while makes the macro one
// statement, so it takes a semicolon like a call.
#define CB_SET(member, value) \
    do { \
        if (member != value) { \
            member = value; \
            setNeedsDisplay(); \
        } \
    } while (0)

void CustomBtn::setTitle(const QString& t) { CB_SET(m_title, t); }
void CustomBtn::setSelectedTitle(const QString& t) { CB_SET(m_selectedTitle, t); }
void CustomBtn::setTitleColor(const QColor& c) { CB_SET(m_titleColor, c); }
// The font is wrapped to match the optional member. An unset member differs from any font, so the
// first call takes effect even with a default QFont.
void CustomBtn::setTitleFont(const QFont& f) { CB_SET(m_font, std::optional<QFont>(f)); }
void CustomBtn::setBackgroundColor(const QColor& c) { CB_SET(m_backgroundColor, c); }
void CustomBtn::setSelectedBackgroundColor(const QColor& c) { CB_SET(m_selectedBackgroundColor, c); }
void CustomBtn::setMouseDown(bool on) { CB_SET(m_mouseDown, on); }
void CustomBtn::setRadius(double r) { CB_SET(m_radius, r); }
void CustomBtn::setRectCorners(int64_t mask) { CB_SET(m_rectCorners, mask); }
void CustomBtn::setTextAlignment(int a) { CB_SET(m_textAlignment, a); }
void CustomBtn::setTextUnderLineStyle(int s) { CB_SET(m_underline, s); }
#undef CB_SET

// Overwrites both title colour and line style, and switching off sets grey and no line instead of
// restoring earlier values. Call setTitleColor() or setTextUnderLineStyle() after this to keep a
// custom look.
void CustomBtn::setIsHighlighted(bool on)
{
    m_isHighlighted = on;
    if (on) {
        setTitleColor(QColor(40, 135, 255));
        setTextUnderLineStyle(1);
    } else {
        setTitleColor(QColor(197, 197, 197));
        setTextUnderLineStyle(0);
    }
}

QPainterPath CustomBtn::backgroundPath(const QRectF& r) const
{
    QPainterPath path;
    if (m_rectCorners == 0) {
        path.addRect(r);
        return path;
    }
    // Only the exact AllCorners value comes here; a mask of 15 also rounds four corners but takes
    // the path built by hand below.
    if (m_rectCorners == -1) {
        path.addRoundedRect(r, m_radius, m_radius);
        return path;
    }
    const double maxR = qMin(r.width(), r.height()) / 2.0;
    // Half the shorter side is the limit, so neighbouring arcs cannot overlap: radius 20 on a 100
    // x 30 rectangle becomes 15. Corners not in the mask get 0 and stay square.
    auto rad = [&](int64_t bit) { return (m_rectCorners & bit) ? qMin(m_radius, maxR) : 0.0; };
    const double tl = rad(TopLeft), tr = rad(TopRight), bl = rad(BottomLeft), br = rad(BottomRight);
    // Top-right, top-left, bottom-left, bottom-right, going round counter-clockwise on screen.
    path.moveTo(r.right(), r.top() + tr);
    // Arc angles are degrees counter-clockwise from three o'clock, so 0 to 90 runs from the right
    // edge up to the top edge. Each following corner starts 90 degrees further on, which keeps the
    // outline in one direction.
    if (tr > 0)
        path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 0, 90);
    else
        path.lineTo(r.right(), r.top());
    path.lineTo(r.left() + tl, r.top());
    if (tl > 0)
        path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 90, 90);
    else
        path.lineTo(r.left(), r.top());
    path.lineTo(r.left(), r.bottom() - bl);
    if (bl > 0)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 180, 90);
    else
        path.lineTo(r.left(), r.bottom());
    path.lineTo(r.right() - br, r.bottom());
    if (br > 0)
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 270, 90);
    else
        path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

void CustomBtn::paintEvent(QPaintEvent* e)
{
    const bool down = m_mouseDown;
    // Each pressed value is tested separately, so a button with only a selected title keeps its
    // plain font and colours while pressed.
    QString title = down && !m_selectedTitle.isNull() ? m_selectedTitle : m_title;
    std::optional<QFont> font = down && m_selectedFont ? m_selectedFont : m_font;
    QColor color = down && m_selectedTitleColor.isValid() ? m_selectedTitleColor : m_titleColor;
    QColor background = down && m_selectedBackgroundColor.isValid() ? m_selectedBackgroundColor : m_backgroundColor;
    QImage bgImage = down && !m_selectedBackgroundImage.isNull() ? m_selectedBackgroundImage : m_backgroundImage;

    if (title.isNull())
        title = QStringLiteral("按钮");
    const QFont f = font ? *font : kf::systemFont(17);
    if (!color.isValid())
        color = Qt::black;
    QBrush brush = background.isValid() ? QBrush(background) : QBrush(Qt::transparent);
    // An image takes the place of the colour and, as a texture brush, repeats when the area is
    // larger than the image.
    if (!bgImage.isNull())
        brush = QBrush(bgImage);

    QPainter p(this);
    // Straight edges are filled without smoothing; it is switched on again below for the text.
    p.setRenderHint(QPainter::Antialiasing, m_rectCorners != 0 && m_radius > 0);
    p.fillPath(backgroundPath(QRectF(e->rect())), brush);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Measure within the bounds' width, unlimited height, wrapping by word.
    QTextLayout layout(title, f);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(opt);
    const QFontMetricsF fm(f);
    layout.beginLayout();
    double y = 0, textW = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        textW = qMax(textW, line.naturalTextWidth());
        // Lines advance by the full line spacing, which includes the leading. The gap after the
        // last line is taken off below: with glyph height 20 and leading 2, two lines reach y = 44
        // but count as 42, so a control 60 high starts its text at 9.
        y += fm.lineSpacing();
    }
    layout.endLayout();
    const double textH = title.isEmpty() ? 0 : y - fm.leading();
    double x = 0;
    // The block is shifted as a whole by its widest line; shorter lines keep the same left edge
    // within it. For width 100 and text 40 wide, x is 30 centred and 60 on the right.
    if (m_textAlignment == 1)
        x = (width() - textW) * 0.5;
    else if (m_textAlignment != 0)
        x = width() - textW;
    const double top = (height() - textH) * 0.5;
    p.setPen(color);
    layout.draw(&p, QPointF(x, top));
    // Underline / strike-through lines, in the title colour.
    if (m_underline >= 1 && m_underline <= 4) {
        const double lw = qMax(1.0, fm.lineWidth());
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const double lx = x + line.x(), lwid = line.naturalTextWidth();
            // The baseline of this line: underlines are measured down from it and strike-through
            // lines up. The double styles put one line on each side of the single position, so
            // with lw 1 and an underline position of 2 they start at 1 and 4 below the baseline.
            const double base = top + line.y() + line.ascent();
            QList<double> ys;
            if (m_underline == 1)
                ys = {base + fm.underlinePos()};
            else if (m_underline == 2)
                ys = {base + fm.underlinePos() - lw, base + fm.underlinePos() + lw + 1};
            else if (m_underline == 3)
                ys = {base - fm.strikeOutPos()};
            else
                ys = {base - fm.strikeOutPos() - lw, base - fm.strikeOutPos() + lw + 1};
            for (double ly : ys)
                p.fillRect(QRectF(lx, ly, lwid, lw), color);
        }
    }
}

void CustomBtn::enterEvent(QEnterEvent*)
{
    if (m_isHandCursor)
        setCursor(Qt::PointingHandCursor);
}

void CustomBtn::leaveEvent(QEvent*)
{
    if (m_isHandCursor)
        setCursor(Qt::ArrowCursor);
}

void CustomBtn::mousePressEvent(QMouseEvent* e)
{
    // The button kind is not checked, so a right press counts as well. Qt then sends the release
    // to this widget even when the pointer has left it.
    if (rect().contains(e->position().toPoint()))
        setMouseDown(true);
    e->accept();
}

void CustomBtn::mouseReleaseEvent(QMouseEvent* e)
{
    // Without a recorded press there is no click; an owner calling setMouseDown(false) in between
    // cancels it.
    if (!m_mouseDown) {
        e->accept();
        return;
    }
    // Cleared before `action` runs, so the handler sees mouseDown() as false.
    setMouseDown(false);
    if (rect().contains(e->position().toPoint()) && action)
        action(this);
    e->accept();
}
