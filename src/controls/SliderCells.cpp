/*
 * Paints slider bars and knobs from the value of the control a cell is attached to. The control
 * calls drawBarInside() and then drawKnob(); both work in the control's coordinates. The bar step
 * stores the filled part in m_leftBarRect, from which VideoSliderCell places its knob, so the
 * order matters there. Horizontal cells fill from the left, vertical ones from the bottom up.
 */
#include "SliderCells.h"

#include "ColorUtils.h"
#include "Sliders.h"

#include <QPainter>
#include <QPainterPath>

static void fillRounded(QPainter& p, const QRectF& r, double rx, double ry, const QColor& c)
{
    // At fraction 0 the filled part has no length, and nothing is painted.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Radii are limited to half the side, so a fill 1 wide with radius 2 is drawn with 0.5.
    p.drawRoundedRect(r, qMin(rx, r.width() / 2), qMin(ry, r.height() / 2));
    p.restore();
}

// ------------------------------------------------------------- plain cell

KFSliderCell::KFSliderCell()
    : sliderProgressColor(kf::colorWithRGB(0x167EFF))
    , sliderBackgroundColor(kf::colorWithRGB(0xBDBDBD))
    , sliderKnobColor(Qt::white)
{
}

double KFSliderCell::fraction() const
{
    if (!m_control)
        return 0;
    const double range = m_control->maxValue() - m_control->minValue();
    // Written as a negation so that a NaN range is turned away too.
    if (!(range > 0))
        return 0; // an empty range never divides by zero
    // With min 10, max 30 and value 15 this is 5 / 20 = 0.25.
    return qBound(0.0, (m_control->doubleValue() - m_control->minValue()) / range, 1.0);
}

void KFSliderCell::drawBarInside(QPainter& p, const QRectF& rect, bool)
{
    const double f = fraction();
    fillRounded(p, rect, sliderBarRadius, sliderBarRadius, sliderBackgroundColor);
    QRectF filled = rect;
    if (isVertical()) {
        const double len = rect.height() * f;
        // Moving the top keeps the bottom in place: at height 100 and fraction 0.25 the fill is
        // the lowest 25.
        filled.setTop(rect.bottom() - len);
    } else {
        filled.setWidth(rect.width() * f);
    }
    m_leftBarRect = filled;
    fillRounded(p, filled, sliderBarRadius, sliderBarRadius, sliderProgressColor);
}

void KFSliderCell::drawKnob(QPainter& p, const QRectF& knobRect)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(sliderKnobColor);
    // The inset of half the pen width keeps the 1-wide outline inside knobRect.
    p.drawEllipse(knobRect.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

// ------------------------------------------------------------- flat cells

VideoSliderCell::VideoSliderCell()
{
    sliderProgressColor = kf::colorWithRGB(0x167eff);
    sliderBackgroundColor = kf::colorWithRGB(0x525252);
    sliderKnobColor = kf::colorWithRGB(0x167eff);
    sliderHeight = 3;
    sliderBarRadius = 2;
    sliderKnobWidth = 12;
    sliderKnobHeight = 12;
}

void VideoSliderCell::drawBarInside(QPainter& p, const QRectF& rect, bool)
{
    QRectF bar = rect;
    bar.setHeight(sliderHeight);
    const double f = fraction();
    const double controlWidth = m_control ? m_control->width() : rect.width();
    // The travel leaves room for the knob. A 212-wide control with a 12-wide knob at fraction 0.5
    // fills 100, and the knob covers 100 to 112.
    const double filled = qMax(0.0, (controlWidth - sliderKnobWidth) * f);
    m_leftBarRect = QRectF(bar.x(), bar.y(), filled, sliderHeight);
    fillRounded(p, bar, sliderBarRadius, sliderBarRadius, sliderBackgroundColor);
    fillRounded(p, m_leftBarRect, sliderBarRadius, sliderBarRadius, sliderProgressColor);
}

QRectF VideoSliderCell::knobDrawRect() const
{
    // The fill's length serves as the knob's x, which relies on a bar starting at x = 0, as
    // KFSliderControl::trackRect() gives for horizontal sliders.
    return QRectF(m_leftBarRect.width(),
                  m_leftBarRect.y() + m_leftBarRect.height() * 0.5 - sliderKnobHeight * 0.5, sliderKnobWidth,
                  sliderKnobHeight);
}

void VideoSliderCell::drawKnob(QPainter& p, const QRectF&)
{
    if (!m_control || !m_control->isHighlighted())
        return;
    fillRounded(p, knobDrawRect(), sliderKnobWidth * 0.5, sliderKnobHeight * 0.5, sliderKnobColor);
}

// VideoSliderCell's constructor runs first and sets the blue look, so the values that differ must
// be assigned again here.
RulerSliderCell::RulerSliderCell()
{
    sliderProgressColor = kf::colorWithRGB(0x9d9d9d);
    sliderBackgroundColor = kf::colorWithRGB(0x525252);
    sliderKnobColor = kf::colorWithRGB(0x9d9d9d);
    sliderHeight = 3;
    sliderBarRadius = 2;
    sliderKnobWidth = 10;
    sliderKnobHeight = 10;
}

LADSliderCell::LADSliderCell()
{
    sliderProgressColor = kf::colorWithRGB(0x9d9d9d);
    sliderBackgroundColor = kf::colorWithRGB(0x525252);
    sliderKnobColor = kf::colorWithRGB(0x9d9d9d);
    sliderHeight = 3;
    sliderBarRadius = 2;
    sliderKnobWidth = 10;
    sliderKnobHeight = 10;
}

void LADSliderCell::drawBarInside(QPainter& p, const QRectF& rect, bool)
{
    QRectF bar = rect;
    bar.setWidth(sliderWeight());
    const double f = fraction();
    const double controlHeight = m_control ? m_control->height() : rect.height();
    // The same travel as the control's knobRect(): at height 130, knob height 10 and fraction
    // 0.25, the fill is 30 long with its top at 100, and the knob spans 90 to 100, resting on it.
    const double len = qMax(0.0, (controlHeight - sliderKnobHeight) * f);
    // The filled part runs from the minimum end (the bottom) up to the knob.
    m_leftBarRect = QRectF(bar.x(), bar.bottom() - len, sliderWeight(), len);
    fillRounded(p, bar, sliderBarRadius, sliderBarRadius, sliderBackgroundColor);
    fillRounded(p, m_leftBarRect, sliderBarRadius, sliderBarRadius, sliderProgressColor);
}

void LADSliderCell::drawKnob(QPainter& p, const QRectF& k)
{
    // The height along the track comes from k; across it, the cell's own knob width is centred in
    // k.
    const QRectF r(k.x() + k.width() * 0.5 - sliderKnobWidth * 0.5, k.y(), sliderKnobWidth, sliderKnobHeight);
    fillRounded(p, r, sliderKnobWidth * 0.5, sliderKnobHeight * 0.5, sliderProgressColor);
}

void RSSliderCells::drawBarInside(QPainter& p, const QRectF& rect, bool flipped)
{
    // The base call also sets m_leftBarRect; the fixed bar is then painted over what it drew.
    KFSliderCell::drawBarInside(p, rect, flipped);
    QRectF bar = rect;
    bar.setHeight(110);
    const double f = fraction();
    const double controlHeight = m_control ? m_control->height() : rect.height();
    // At a control height of 114 a full value gives 110, the whole bar; half gives 55, drawn from
    // y = 55 to 110.
    const double len = qMax(0.0, f * (controlHeight - 4));
    fillRounded(p, bar, 2.5, 2.5, QColor(170, 170, 170));
    fillRounded(p, QRectF(bar.x(), 110 - len, bar.width(), len), 2.5, 2.5, QColor(40, 205, 65));
}
