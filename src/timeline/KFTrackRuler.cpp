/*
 * Turns a scale, a playhead time and a scroll offset into a painted time scale, and mouse
 * positions back into times. The three setters each update their own value, then pass through
 * settle(), which makes offset and marker position agree and reports the offset. Painting asks
 * ticks() for the marks, which it counts outward from the playhead. Presses and drags go through
 * setSeekTime(), so the delegate hears the offset first and the new time after it.
 */
#include "KFTrackRuler.h"

#include "KFFont.h"
#include "KFTime.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
const QColor kBackground(31, 31, 31);
const QColor kLine(102, 102, 102);
const QColor kMarker(39, 135, 255);
const QColor kLabel(170, 170, 170);  // the system's light grey
} // namespace

KFTrackRuler::KFTrackRuler(QWidget* parent)
    : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent must fill the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSecondWidth(120);
    setOffsetX(0);
    setSeekTime(0);
}

void KFTrackRuler::setSecondWidth(double s)
{
    // Written as a negation so that NaN also ends up as 1.
    if (!(s >= 1))
        s = 1;
    m_secondWidth = std::min(s, 240.0);
    // The marker position is left alone here, so settle() absorbs the new scale in the offset.
    settle();
    update();
}

void KFTrackRuler::setOffsetX(double x)
{
    m_offsetX = x;
    m_seekShowX = m_seekTime * m_secondWidth - x;
    settle();
    update();
}

void KFTrackRuler::setSeekTime(double t)
{
    m_seekTime = t;
    m_seekShowX = t * m_secondWidth - m_offsetX;
    settle();
    update();
}

void KFTrackRuler::settle()
{
    // A marker right of its own time's distance from 0 means a negative offset. At scale 120, time
    // 2 and offset -50, the marker would be at 290 > 240, so it becomes 240 and the offset 0.
    if (m_seekShowX > m_seekTime * m_secondWidth) {
        m_offsetX = 0;
        m_seekShowX = m_seekTime * m_secondWidth;
    }
    m_offsetX = m_seekTime * m_secondWidth - m_seekShowX;
    if (m_delegate)
        m_delegate->trackRulerOffsetXChanged(this, m_offsetX);
}

void KFTrackRuler::tickStep(double secondWidth, double& step, double& p)
{
    step = 0.1;
    p = secondWidth / 10;
    // Doubling zero would never reach 10.
    if (!(p > 0))
        return;
    if (p >= 10) {
        while (p >= 10) {
            step /= 2;
            p /= 2;
        }
        // The loop stops one halving too far, below 10; this takes it back. Scale 240 gives p 24,
        // 12, 6, then 12 with step 0.05.
        step *= 2;
        p *= 2;
    } else {
        while (p < 10) {
            step *= 2;
            p *= 2;
        }
    }
}

std::vector<KFTrackRuler::Tick> KFTrackRuler::ticks(double w) const
{
    std::vector<Tick> out;
    double step = 0, p = 0;
    tickStep(m_secondWidth, step, p);
    if (!(p > 0))
        return out;
    const long long n = (long long)std::floor(m_seekTime / step);
    const double f = (m_seekTime - n * step) / step;
    // Position of the last tick at or before the playhead: time 1.25 at scale 120 gives n = 12, f
    // = 0.5, so 6 px left of the marker.
    const double xn = m_seekShowX - f * p;
    auto make = [&](long long i, double x) {
        Tick t{x, i, i % 10 == 0, {}};
        if (t.major)
            t.label = KFTime::getMMSSFromSS(QString::number(i * step, 'f', 2).toDouble());
        return t;
    };
    // Left of the anchor (five tick distances beyond the edge), then right.
    const long long left = std::max(0LL, (long long)std::floor((xn + 5 * p) / p));
    // Counts down so that ticks come out left to right.
    for (long long k = left; k >= 0; --k) {
        const double x = xn - k * p;
        if (x >= -5 * p && x < w)
            out.push_back(make(n - k, x));
    }
    const long long right = (long long)std::ceil((w - xn) / p);
    for (long long k = 1; k <= right; ++k) {
        const double x = xn + k * p;
        if (x < w)
            out.push_back(make(n + k, x));
    }
    return out;
}

void KFTrackRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), kBackground);
    // y up from the bottom edge: y' = h − y.
    auto Y = [h](double y) { return h - y; };
    painter.setPen(QPen(kLine, 1));
    painter.drawLine(QPointF(0, Y(0) - 0.5), QPointF(w, Y(0) - 0.5));
    painter.setFont(kf::systemFont(12));
    for (const Tick& t : ticks(w)) {
        painter.setPen(QPen(kLine, 1));
        painter.drawLine(QPointF(t.x + 0.5, Y(0)), QPointF(t.x + 0.5, Y(t.major ? 10 : 5)));
        if (t.major) {
            painter.setPen(kLabel);
            painter.drawText(QPointF(t.x, Y(13)), t.label);
        }
    }
    const double x = m_seekShowX;
    QPainterPath marker;
    marker.moveTo(x, Y(0));
    marker.lineTo(x - 6, Y(6));
    marker.lineTo(x - 6, Y(12));
    marker.lineTo(x + 6, Y(12));
    marker.lineTo(x + 6, Y(6));
    marker.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(marker, kMarker);
}

void KFTrackRuler::mousePressEvent(QMouseEvent* e)
{
    const double t = (e->position().x() + m_offsetX) / m_secondWidth;
    // A press past the end is ignored, whereas a drag is clamped to it.
    if (t > m_maxSeekTime)
        return;
    setSeekTime(t);
    if (m_delegate)
        m_delegate->trackRulerSeekTimeChanged(this, t);
}

void KFTrackRuler::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const double t = std::clamp((e->position().x() + m_offsetX) / m_secondWidth, 0.0, std::max(0.0, m_maxSeekTime));
    setSeekTime(t);
    if (m_delegate)
        m_delegate->trackRulerSeekTimeChanged(this, t);
}
