/*
 * Draws a scroll bar without arrows and handles the mouse on it, leaving value, range and page
 * step to QScrollBar. knobRect() maps the value to a place on the track; painting and hit testing
 * both start from it, and dragging applies the reverse mapping. Value changes restart a timer
 * whose fadeOut() does nothing, so the bar stays opaque.
 */
#include "KFScroller.h"

#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

double KFScroller::s_lineWidth = 10.0;

KFScroller::KFScroller(QWidget* parent)
    : QScrollBar(Qt::Vertical, parent)
{
    commonInitializer();
}

KFScroller::KFScroller(Qt::Orientation o, QWidget* parent)
    : QScrollBar(o, parent)
{
    commonInitializer();
}

void KFScroller::commonInitializer()
{
    setLayerBackgroundColor(QColor(25, 25, 25));
    m_color = QColor(90, 90, 90);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_fadeTimer.setSingleShot(true);
    m_fadeTimer.setInterval(1500);
    connect(&m_fadeTimer, &QTimer::timeout, this, [this] { fadeOut(); });
}

double KFScroller::lineWidth() { return s_lineWidth; }
void KFScroller::setLineWidth(double w) { s_lineWidth = w; }
double KFScroller::scrollerWidthForControlSize(int, int) { return s_lineWidth; }

bool KFScroller::isCompatibleWithOverlayScrollers() const
{
    return metaObject() == &KFScroller::staticMetaObject;
}

QSize KFScroller::sizeHint() const
{
    const int t = qCeil(s_lineWidth);
    return orientation() == Qt::Vertical ? QSize(t, 100) : QSize(100, t);
}

double KFScroller::trackLength() const
{
    return orientation() == Qt::Vertical ? height() : width();
}

double KFScroller::knobLength() const
{
    const double track = trackLength();
    // Converted to double before subtracting, so a range wider than an int holds does not
    // overflow.
    const double range = double(maximum()) - double(minimum());
    if (range <= 0)
        return track;
    // The knob takes the share of the track that one page takes of the whole content: track 200,
    // range 300 and page step 100 give 200 * 100 / 400 = 50. It is kept at 20 or more so that it
    // can be grabbed, or at the full length of a shorter track.
    const double len = track * double(pageStep()) / (range + double(pageStep()));
    return qBound(qMin(20.0, track), len, track);
}

QRectF KFScroller::knobRect() const
{
    const double track = trackLength();
    const double len = knobLength();
    const double range = double(maximum()) - double(minimum());
    const double f = range > 0 ? (double(value()) - minimum()) / range : 0.0;
    // The knob travels only over the track it does not cover. With track 200, knob 50 and value
    // 150 in 0..300, it starts at 150 * 0.5 = 75.
    const double pos = (track - len) * f;
    const double t = orientation() == Qt::Vertical ? width() : height();
    return orientation() == Qt::Vertical ? QRectF(0, pos, t, len) : QRectF(pos, 0, len, t);
}

QRectF KFScroller::knobRectForDrawing(QRectF k)
{
    if (k.y() < 0) {
        k.moveTop(0);
        k.setHeight(10);
    }
    if (k.x() < 0) {
        k.moveLeft(0);
        k.setWidth(10);
    }
    return k;
}

void KFScroller::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_alpha);
    paintLayerBackground(p, rect());
    if (maximum() > minimum()) {
        const QRectF k = knobRectForDrawing(knobRect());
        kf::fillRoundedRect(p, k, 5, m_color);
    }
    paintLayerBorder(p, rect());
}

void KFScroller::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || maximum() <= minimum())
        return;
    const QRectF k = knobRect();
    const double pos = orientation() == Qt::Vertical ? e->position().y() : e->position().x();
    const double kStart = orientation() == Qt::Vertical ? k.top() : k.left();
    const double kEnd = orientation() == Qt::Vertical ? k.bottom() : k.right();
    if (pos >= kStart && pos < kEnd) {
        m_dragging = true;
        // Remembers where in the knob the press fell, so the knob does not jump to the pointer
        // when the drag begins.
        m_dragOffset = pos - kStart;
        setSliderDown(true);
    } else {
        triggerAction(pos < kStart ? SliderPageStepSub : SliderPageStepAdd);
    }
    e->accept();
}

void KFScroller::mouseMoveEvent(QMouseEvent* e)
{
    m_alpha = 1.0; // moving over it shows it at once
    if (!m_dragging)
        return;
    const double pos = orientation() == Qt::Vertical ? e->position().y() : e->position().x();
    // The reverse of knobRect(): with a span of 150, a pointer at 95 and an offset of 20, f is 75
    // / 150 = 0.5, the middle of the range. A knob that fills the track has no span, and the
    // position then stays at the minimum. Pointers beyond the ends are held to 0..1.
    const double span = trackLength() - knobLength();
    const double f = span > 0 ? qBound(0.0, (pos - m_dragOffset) / span, 1.0) : 0.0;
    setSliderPosition(minimum() + qRound(f * (maximum() - minimum())));
    e->accept();
}

void KFScroller::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging) {
        m_dragging = false;
        setSliderDown(false);
    }
    e->accept();
}

void KFScroller::enterEvent(QEnterEvent* e)
{
    QScrollBar::enterEvent(e);
    m_alpha = 1.0;
    m_fadeTimer.stop();
    update();
}

void KFScroller::leaveEvent(QEvent* e)
{
    QScrollBar::leaveEvent(e);
    fadeOut();
}

void KFScroller::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    if (change == SliderValueChange) {
        m_alpha = 1.0;
        // Starting a running timer begins its interval again, so steady scrolling keeps pushing
        // the timeout back.
        m_fadeTimer.start(); // one fade-out pending, 1.5 s ahead
    }
    update();
}
