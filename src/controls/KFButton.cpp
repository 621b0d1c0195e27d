/*
 * Draws a push button, or a check box, whose look follows a state number. Pointer events and
 * owners choose the state through setButtonState(), and updateButtonApperaceWithState() copies
 * that state's stored values into the live ones: title colour, image and layer style. paintEvent()
 * reads only the live values, so a newly stored value shows once a look is applied again. While
 * m_selected is set, pointer events record hover and mouse-up but leave the look alone.
 */
#include "KFButton.h"

#include "ColorUtils.h"
#include "KFFont.h"
#include "KFImageNamed.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

KFButton::KFButton(QWidget* parent)
    : QPushButton(parent)
{
    commonInitialize();
}

KFButton::KFButton(const QString& title, QWidget* parent)
    : QPushButton(parent)
{
    commonInitialize();
    // Must follow commonInitialize(), because setTitle() colours the text with m_normalColor,
    // which is invalid until the defaults are filled in.
    setTitle(title);
}

KFButton* KFButton::checkBox(const QString& title, QWidget* parent)
{
    auto* b = new KFButton(parent);
    b->m_checkBox = true;
    b->setCheckable(true);
    b->m_alignment = Qt::AlignLeft;
    // The box and its title stand on whatever panel holds them (mostly the
    // dark ones): no filled button face, no frame around it.
    for (auto setBackground : {&KFButton::setBackgroundNormalColor, &KFButton::setBackgroundHoverColor,
                               &KFButton::setBackgroundHighlightColor, &KFButton::setBackgroundSelectedColor})
        (b->*setBackground)(QColor(Qt::transparent));
    // Comes after the backgrounds are stored, because setHasBorder() also applies the current look
    // and so puts the transparent face into the layer style.
    b->setHasBorder(false);
    b->setTitle(title);
    return b;
}

void KFButton::commonInitialize()
{
    // Defaults for every look still unset.
    auto fillWidth = [](double& w, double d) { if (w == 0) w = d; };
    // An invalid QColor counts as unset. A transparent colour is valid and would be kept.
    auto fillColor = [](QColor& c, uint32_t d) { if (!c.isValid()) c = kf::colorWithRGB(d); };
    fillWidth(m_borderNormalWidth, 1);
    fillWidth(m_borderHoverWidth, 1);
    fillWidth(m_borderHighlightWidth, 1);
    fillWidth(m_borderSelectedWidth, 2);
    fillColor(m_borderNormalColor, 0xC4C5CC);
    fillColor(m_borderHoverColor, 0xC4C5CC);
    fillColor(m_borderHighlightColor, 0xC4C5CC);
    fillColor(m_borderSelectedColor, 0x6482FA);
    fillColor(m_normalColor, 0x616266);
    fillColor(m_hoverColor, 0x616266);
    fillColor(m_highlightColor, 0x616266);
    fillColor(m_selectedColor, 0x5574F2);
    fillColor(m_backgroundNormalColor, 0xF2F3FA);
    fillColor(m_backgroundHoverColor, 0xF2F3FA);
    fillColor(m_backgroundHighlightColor, 0xE8E9EB);
    fillColor(m_backgroundSelectedColor, 0xE0E7FF);
    m_canSelected = true;

    // initializeUI: layer-backed, momentary, no bezel; the title in normalColor.
    setWantsLayer(true);
    setAutoDefault(false);
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
    QPushButton::setFont(kf::systemFont(13));
    setFontColor(m_normalColor);
}

void KFButton::setKeyboardFocusable(bool on)
{
    m_keyboardFocusable = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    // In a dialog, Enter presses the focused button only if it is auto-default; otherwise the key
    // goes to the dialog's default button.
    setAutoDefault(on);
    update();
}

void KFButton::paintFocusRing(QPainter& p, const QRectF& bounds) const
{
    if (!m_keyboardFocusable || !hasFocus())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 220), 1.5, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // The inset of 3 keeps the ring inside the border, whose widest default is 2.
    p.drawRoundedRect(bounds.adjusted(3, 3, -3, -3), 2, 2);
    p.restore();
}

void KFButton::setHasBorder(bool on)
{
    m_hasBorder = on;
    updateButtonApperaceWithState(m_buttonState);
}

void KFButton::setButtonState(KFButtonState state)
{
    // Setting the current state again does nothing, so changed per-look values need
    // updateButtonApperaceWithState() to show at once. m_selected is derived below from the new
    // state, so leaving Selected lets pointer events change the look again.
    if (state == m_buttonState)
        return;
    m_buttonState = state;
    m_selected = (state == KFButtonStateSelected);
    updateButtonApperaceWithState(state);
}

void KFButton::setImage(const QImage& img)
{
    // Lasts until the next look is applied: if m_defaultImage is set by then, it replaces this
    // image.
    m_image = img;
    updateGeometry();
    update();
}

void KFButton::setTitle(const QString& title)
{
    QPushButton::setText(title);
    setFontColor(m_normalColor);
    updateGeometry();
    update();
}

void KFButton::setFontColor(const QColor& c)
{
    if (text().isEmpty())
        return;
    if (m_titleColor != c) {
        m_titleColor = c;
        update();
    }
}

void KFButton::setAlignment(Qt::Alignment a)
{
    // Vertical flags are dropped, since paintEvent() centres image and text vertically in every
    // case.
    m_alignment = a & Qt::AlignHorizontal_Mask;
    update();
}

void KFButton::updateButtonApperaceWithState(KFButtonState state)
{
    double radius = 0, width = 0;
    QColor border, title, background;
    QImage img;
    switch (state) {
    case KFButtonStateHover:
        radius = m_cornerHoverRadius; width = m_borderHoverWidth; border = m_borderHoverColor;
        title = m_hoverColor; background = m_backgroundHoverColor; img = m_hoverImage;
        break;
    case KFButtonStateHighlight:
        radius = m_cornerHighlightRadius; width = m_borderHighlightWidth; border = m_borderHighlightColor;
        title = m_highlightColor; background = m_backgroundHighlightColor; img = m_highlightImage;
        break;
    case KFButtonStateSelected:
        radius = m_cornerSelectedRadius; width = m_borderSelectedWidth; border = m_borderSelectedColor;
        title = m_selectedColor; background = m_backgroundSelectedColor; img = m_selectedImage;
        break;
    // Numbers outside 0..3, possible through the unsigned overload, get the normal look, although
    // m_buttonState keeps the number given.
    case KFButtonStateNormal:
    default:
        radius = m_cornerNormalRadius; width = m_borderNormalWidth; border = m_borderNormalColor;
        title = m_normalColor; background = m_backgroundNormalColor; img = m_normalImage;
        break;
    }
    // A look without an image keeps the last one applied: with only m_normalImage set, hover and
    // highlight go on showing it.
    if (!img.isNull())
        m_defaultImage = img;
    if (!m_defaultImage.isNull())
        m_image = m_defaultImage;
    setFontColor(title);
    // Starts from the current style and replaces only radius, border and background, so anything
    // else held in it survives a state change.
    KFLayerStyle s = layerStyle();
    s.cornerRadius = radius;
    if (m_hasBorder) {
        s.borderWidth = width;
        s.borderColor = border;
    } else {
        s.borderWidth = 0;
        s.borderColor = Qt::transparent;
    }
    s.backgroundColor = background;
    setLayerStyle(s);
}

void KFButton::enterButton()
{
    // Recorded even when selected, so hover() stays true to the pointer while the look does not
    // move.
    m_hover = true;
    if (!m_selected)
        setButtonState(KFButtonStateHover);
}

void KFButton::leaveButton()
{
    m_hover = false;
    if (!m_selected)
        setButtonState(KFButtonStateNormal);
}

bool KFButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Enter:
        if (window()->isActiveWindow())
            enterButton();
        break;
    case QEvent::Leave:
        // m_hover is tested too, so a button entered while the window was active still drops its
        // hover look if the window has lost activation since.
        if (window()->isActiveWindow() || m_hover)
            leaveButton();
        break;
    case QEvent::MouseButtonPress:
    // The second press of a double click arrives as this event instead of a press, so both must
    // give the highlight.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_mouseUp = false;
            if (!m_selected && isEnabled())
                setButtonState(KFButtonStateHighlight);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            m_mouseUp = true;
            // Goes to Normal even with the pointer still inside: enter, press, release gives
            // states 1, 2, 0, and hover returns at the next enter.
            if (!m_selected && isEnabled())
                setButtonState(KFButtonStateNormal);
        }
        break;
    case QEvent::Polish:
    case QEvent::ParentChange:
        // Where a new button first shows its full look.
        updateButtonApperaceWithState(m_buttonState);
        break;
    default:
        break;
    }
    // The base class runs last and emits clicked() from here on release. The state is already back
    // to Normal by then, so a slot that selects the button has the final say.
    return QPushButton::event(e);
}

void KFButton::changeEvent(QEvent* e)
{
    QPushButton::changeEvent(e);
    if (e->type() == QEvent::FontChange) {
        setFontColor(m_normalColor);
        updateGeometry();
    }
}

QSize KFButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // Example: text 40 wide and 16 high with a 24 x 24 image gives width 40 + 16 + 24 + 4 = 84 and
    // height max(24, 28) = 28. A check box adds 20 for the square.
    int w = fm.horizontalAdvance(text()) + 16;
    int h = qMax(fm.height() + 8, 22);
    if (!m_image.isNull()) {
        const QSizeF is = kf::imagePointSize(m_image);
        w += qCeil(is.width()) + (text().isEmpty() ? 0 : 4);
        h = qMax(h, qCeil(is.height()) + 4);
    }
    if (m_checkBox)
        w += 20;
    return {w, h};
}

void KFButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF bounds = rect();
    paintLayerBackground(p, bounds);

    QRectF content = bounds;
    if (m_checkBox) {
        const double box = 14;
        QRectF boxRect(2, (bounds.height() - box) / 2.0, box, box);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // The tick follows isChecked(), not m_buttonState, so hovering or pressing changes the
        // title's look without touching the tick.
        const bool on = isChecked();
        p.setPen(QPen(on ? kf::colorWithRGB(0x167EFF) : kf::colorWithRGB(0x8C8C8C), 1));
        p.setBrush(on ? kf::colorWithRGB(0x167EFF) : QColor(Qt::transparent));
        p.drawRoundedRect(boxRect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (on) {
            QPainterPath tick;
            tick.moveTo(boxRect.left() + 3.5, boxRect.center().y());
            tick.lineTo(boxRect.left() + 6, boxRect.bottom() - 3.5);
            tick.lineTo(boxRect.right() - 3, boxRect.top() + 3.5);
            p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        }
        p.restore();
        // Image and title share what is left of the box: 2 + 14 + 6 puts their left edge at 22.
        content.setLeft(boxRect.right() + 6);
    }

    const QString t = text();
    const QFontMetricsF fm(font());
    const double textW = t.isEmpty() ? 0 : fm.horizontalAdvance(t);
    QSizeF imgSize = kf::imagePointSize(m_image);
    if (!imgSize.isEmpty()) {
        // Proportionally down when larger than the button.
        const double s = qMin(1.0, qMin(content.width() / imgSize.width(), content.height() / imgSize.height()));
        imgSize *= s;
    }
    const double gap = (!imgSize.isEmpty() && !t.isEmpty()) ? 4 : 0;
    const double groupW = imgSize.width() + gap + textW;
    // Image, gap and title are centred as one group. In a content 100 wide, an image of 20 and a
    // text of 36 make a group of 60, so the image starts at 20 and the text at 44.
    double x = content.left() + (content.width() - groupW) / 2.0;
    if (m_alignment & Qt::AlignLeft)
        x = content.left() + (m_checkBox ? 0 : 4);
    else if (m_alignment & Qt::AlignRight)
        x = content.right() - groupW - 4;
    if (!imgSize.isEmpty()) {
        QRectF ir(x, bounds.top() + (bounds.height() - imgSize.height()) / 2.0, imgSize.width(), imgSize.height());
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(ir, m_image);
        p.restore();
        x += imgSize.width() + gap;
    }
    if (!t.isEmpty()) {
        p.setFont(font());
        QColor c = m_titleColor;
        if (!isEnabled())
            c.setAlphaF(c.alphaF() * 0.5);
        p.setPen(c);
        // The width is held at 0 or more, for the case where the image and gap already reach past
        // the right edge.
        QRectF tr(x, bounds.top(), qMax(0.0, content.right() - x), bounds.height());
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, t);
    }
    // Drawn after the content so that an image filling the button cannot cover the border; the
    // focus ring goes on top of both.
    paintLayerBorder(p, bounds);
    paintFocusRing(p, bounds);
}
