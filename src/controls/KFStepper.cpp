/*
 * Turns mouse presses into value changes and paints the two arrows. A press sets m_pressed to +1
 * or -1, takes one step at once and starts m_repeat, whose ticks take further steps until the
 * release stops it and clears m_pressed. step() emits valueChanged, while setDoubleValue() changes
 * the value silently.
 */
#include "KFStepper.h"

#include "ColorUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

KFStepper::KFStepper(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_repeat.setInterval(80);
    connect(&m_repeat, &QTimer::timeout, this, [this] {
        // The first tick comes after the 400 ms set by the press; from then on the steps are 80 ms
        // apart.
        m_repeat.setInterval(80);
        step();
    });
}

void KFStepper::setMinValue(double v)
{
    m_min = v;
    setDoubleValue(m_value);
}

void KFStepper::setMaxValue(double v)
{
    m_max = v;
    setDoubleValue(m_value);
}

void KFStepper::setDoubleValue(double v)
{
    // The upper bound is raised to m_min when the limits are crossed, as they can be between
    // setting one and the other; the value is then m_min.
    m_value = qBound(m_min, v, qMax(m_min, m_max));
    update();
}

void KFStepper::step()
{
    // m_pressed gives the direction. In 0..59 with increment 1, a step up from 59 gives 60, which
    // becomes 59, or 0 when wrapping.
    double v = m_value + m_pressed * m_increment;
    if (v > m_max)
        v = m_wraps ? m_min : m_max;
    else if (v < m_min)
        v = m_wraps ? m_max : m_min;
    m_value = v;
    update();
    emit valueChanged(m_value);
}

void KFStepper::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = e->position().y() < height() / 2.0 ? 1 : -1;
    step();
    m_repeat.setInterval(400);
    m_repeat.start();
}

void KFStepper::mouseReleaseEvent(QMouseEvent*)
{
    m_repeat.stop();
    m_pressed = 0;
    update();
}

void KFStepper::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF b = rect();
    paintLayerBackground(p, b);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so that the one-pixel outline falls on whole pixels and is not cut off at
    // the widget's edge.
    const QRectF body = b.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(kf::colorWithRGB(0x5A5A5A), 1));
    p.setBrush(kf::colorWithRGB(0x3A3A3A));
    p.drawRoundedRect(body, 3, 3);
    const double mid = b.height() / 2.0;
    p.drawLine(QPointF(body.left(), mid), QPointF(body.right(), mid));
    auto arrow = [&](bool up, bool pressed) {
        const double cx = b.width() / 2.0;
        const double cy = up ? mid / 2.0 : mid + mid / 2.0;
        const double w = qMin(6.0, b.width() - 5), h = w / 2.0;
        QPainterPath path;
        if (up) {
            path.moveTo(cx - w / 2, cy + h / 2);
            path.lineTo(cx + w / 2, cy + h / 2);
            path.lineTo(cx, cy - h / 2);
        } else {
            path.moveTo(cx - w / 2, cy - h / 2);
            path.lineTo(cx + w / 2, cy - h / 2);
            path.lineTo(cx, cy + h / 2);
        }
        path.closeSubpath();
        p.fillPath(path, pressed ? kf::colorWithRGB(0x167EFF) : kf::colorWithRGB(0xCCCCCC));
    };
    arrow(true, m_pressed > 0);
    arrow(false, m_pressed < 0);
    paintLayerBorder(p, b);
}
