/*
 * Keeps a value within a range, has a cell paint it and changes it from the mouse. In the base
 * control a press or drag goes through trackTo(), which sets the value and emits valueChanged().
 * VideoSlider replaces those handlers with handleMouse(), which sets the value and calls its
 * delegate instead. Setters clamp and repaint without a signal, so code reacting to a change can
 * call them without setting off another.
 */
#include "Sliders.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

// ------------------------------------------------------------- base

KFSliderControl::KFSliderControl(QWidget* parent)
    : QWidget(parent)
{
    setCell(std::make_unique<KFSliderCell>());
    setFocusPolicy(Qt::NoFocus);
}

KFSliderControl::~KFSliderControl() = default;

void KFSliderControl::setCell(std::unique_ptr<KFSliderCell> cell)
{
    // A null cell is replaced by the plain one. The previous cell is destroyed here, so pointers
    // obtained earlier from cell() become invalid.
    if (!cell)
        cell = std::make_unique<KFSliderCell>();
    m_cell = std::move(cell);
    // Without this link the cell's fraction() is 0 and the bar stays empty.
    m_cell->setControlView(this);
    update();
}

void KFSliderControl::setMinValue(double v)
{
    m_min = v;
    // The other limit is dragged along so that min never exceeds max. From 0..1, setMinValue(5)
    // gives 5..5 and moves the value to 5; a following setMaxValue(10) gives 5..10.
    if (m_max < m_min)
        m_max = m_min;
    setDoubleValue(m_value);
}

void KFSliderControl::setMaxValue(double v)
{
    m_max = v;
    if (m_min > m_max)
        m_min = m_max;
    setDoubleValue(m_value);
}

void KFSliderControl::setDoubleValue(double v)
{
    // NaN compares false with every number, so it is replaced before the clamp.
    if (v != v) // NaN
        v = m_min;
    m_value = qBound(m_min, v, m_max);
    update();
}

void KFSliderControl::setHighlighted(bool on)
{
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    update();
}

bool KFSliderControl::isVertical() const
{
    return m_cell && m_cell->isVertical();
}

// Follows the same rule as the cell's fraction(), so that knobRect() and the painted bar agree.
double KFSliderControl::fraction() const
{
    const double range = m_max - m_min;
    if (!(range > 0))
        return 0;
    return qBound(0.0, (m_value - m_min) / range, 1.0);
}

QRectF KFSliderControl::trackRect() const
{
    const double t = m_cell ? m_cell->barThickness() : 4;
    if (isVertical())
        return QRectF((width() - t) / 2.0, 0, t, height());
    return QRectF(0, (height() - t) / 2.0, width(), t);
}

QRectF KFSliderControl::knobRect() const
{
    const QSizeF k = m_cell ? m_cell->knobSize() : QSizeF(16, 16);
    const double f = fraction();
    // Vertical sliders have their minimum at the bottom, hence 1 - f: at height 120, knob height
    // 20 and fraction 0.25 the knob's top is at 75.
    if (isVertical())
        return QRectF((width() - k.width()) / 2.0, qMax(0.0, height() - k.height()) * (1.0 - f), k.width(),
                      k.height());
    return QRectF(qMax(0.0, width() - k.width()) * f, (height() - k.height()) / 2.0, k.width(), k.height());
}

QSize KFSliderControl::sizeHint() const
{
    return isVertical() ? QSize(20, 120) : QSize(120, 20);
}

void KFSliderControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintLayerBackground(p, rect());
    if (m_cell) {
        // The bar goes before the knob because VideoSliderCell derives the knob's place from the
        // fill just computed.
        m_cell->drawBarInside(p, trackRect(), true);
        m_cell->drawKnob(p, knobRect());
    }
    paintLayerBorder(p, rect());
}

void KFSliderControl::trackTo(const QPointF& pos)
{
    const QSizeF k = m_cell ? m_cell->knobSize() : QSizeF(16, 16);
    double f = 0;
    if (isVertical()) {
        const double span = height() - k.height();
        // The inverse of knobRect(), with the pointer taken as the knob's centre and y running
        // downwards.
        f = span > 0 ? 1.0 - (pos.y() - k.height() / 2.0) / span : 0;
    } else {
        const double span = width() - k.width();
        // At width 120 and knob width 16, x = 60 gives (60 - 8) / 104 = 0.5; x = 4 is negative and
        // becomes 0 below.
        f = span > 0 ? (pos.x() - k.width() / 2.0) / span : 0;
    }
    f = qBound(0.0, f, 1.0);
    setDoubleValue(m_min + (m_max - m_min) * f);
    // Sent for each tracked press or move, even when the value stays the same.
    emit valueChanged(m_value);
}

void KFSliderControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !isEnabled())
        return;
    trackTo(e->position());
}

void KFSliderControl::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || !isEnabled())
        return;
    trackTo(e->position());
}

// ------------------------------------------------------------- VideoSlider

VideoSlider::VideoSlider(QWidget* parent)
    : KFSliderControl(parent)
{
    setAttribute(Qt::WA_Hover, true);
}

VideoSlider* VideoSlider::fromLayout(QWidget* parent)
{
    // With a null parent the caller owns the slider.
    auto* s = new VideoSlider(parent);
    s->setCell(std::make_unique<VideoSliderCell>());
    s->setSlideable(true);
    return s;
}

void VideoSlider::setPercentage(float p)
{
    m_percentage = p;
    setDoubleValue(minValue() + (maxValue() - minValue()) * double(p));
}

float VideoSlider::calculateLength(const QMouseEvent* e) const
{
    const double w = width();
    if (!(w > 0))
        return 0.0f;
    const double x = e->position().x();
    // Measured over the whole width, without trackTo()'s half-knob margin: at width 200, x = 50
    // gives 0.25, and a drag past an edge gives 0 or 1.
    return float(qMax(qMin(x, w), 0.0) / w);
}

bool VideoSlider::event(QEvent* e)
{
    // Entering and leaving both mark the slider highlighted (its knob shows).
    if ((e->type() == QEvent::Enter || e->type() == QEvent::Leave) && m_slideable)
        setHighlighted(true);
    return KFSliderControl::event(e);
}

void VideoSlider::handleMouse(QMouseEvent* e, Phase phase)
{
    // Accepted even when not slideable, so the event does not pass on to the parent widget.
    e->accept();
    if (!m_slideable)
        return;
    const float f = calculateLength(e);
    setPercentage(f);
    // Leaves the value rounded to float precision, before the delegate is called and can read it.
    setFloatValue(float(minValue() + (maxValue() - minValue()) * double(f)));
    if (!pDelegate)
        return;
    switch (phase) {
    case Phase::Down:
        pDelegate->actionMouseDownForProgressSliderBlock(e, this, f);
        break;
    case Phase::Drag:
        pDelegate->actionProgressForProgressSliderBlock(e, this, f);
        break;
    case Phase::Up:
        pDelegate->actionMouseUpForProgressSliderBlock(e, this, f);
        break;
    }
}

void VideoSlider::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    handleMouse(e, Phase::Down);
}

void VideoSlider::mouseMoveEvent(QMouseEvent* e)
{
    // A move event carries no button() of its own, so the held buttons are tested.
    if (!(e->buttons() & Qt::LeftButton)) {
        e->accept();
        return;
    }
    handleMouse(e, Phase::Drag);
}

void VideoSlider::mouseReleaseEvent(QMouseEvent* e)
{
    // On release the button is already gone from buttons(), so button() is tested here.
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    handleMouse(e, Phase::Up);
}

// ------------------------------------------------------------- others

RulerSlider::RulerSlider(QWidget* parent)
    : KFSliderControl(parent)
{
    // Replaces the plain cell that the base constructor installed.
    setCell(std::make_unique<RulerSliderCell>());
}

LADSlider::LADSlider(QWidget* parent)
    : KFSliderControl(parent)
{
    // The cell is what makes the slider vertical, since isVertical() asks it.
    setCell(std::make_unique<LADSliderCell>());
    setLayerBackgroundColor(QColor(53, 53, 53));
}
