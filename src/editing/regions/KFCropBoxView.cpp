/*
 * Turns mouse presses and drags into a new rectangle over the parent widget, and paints it. A
 * press settles the grip and stores the pointer and the box as they are then; each move passes
 * these, with the pointer's whole travel since, to the drag rules, and the box they return is
 * placed by setClipRect. The rules keep no state, so the members written at the press are what
 * ties the events together. The delegate hears of presses, drag steps and releases, and a refit to
 * the ratio reports through the release method too.
 */
#include "KFCropBoxView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace KFCropBox {

namespace {

// The reach is inclusive and tested on each axis apart, so a handle's zone is a 24 by 24 square,
// wider than the 8 by 8 square painted.
bool near(double a, double b)
{
    return std::abs(a - b) <= kGripReach;
}

// The box at the press, its right and bottom edges (oR, oB) and the superview's size (SW, SH). The
// methods take the motion asked for and return the motion allowed, not a position.
struct Edges {
    double ox, oy, ow, oh, oR, oB, SW, SH;

    // Each moved edge stops at its side of the superview and keeps the box at
    // least kMinSide wide or high. Left and top: the side first; right and
    // bottom: the minimum first.
    double left(double dx) const
    {
        // With ox 30 and ow 100, a dx of -50 is cut to -30 (x 0, width 130), and a dx of 90 to 84
        // (x 114, width 16).
        double ex = ox + dx <= 0 ? -ox : dx;
        if (ow - ex <= kMinSide)
            ex = ow - kMinSide;
        return ex;
    }
    double right(double dx) const
    {
        // With ow 100, oR 130 and SW 200, a dx of 90 is cut to 70 and a dx of -90 to -84, which
        // leaves a width of 16.
        double ew = ow + dx <= kMinSide ? kMinSide - ow : dx;
        if (oR + ew >= SW)
            ew = SW - oR;
        return ew;
    }
    double top(double dy) const
    {
        double ey = oy + dy <= 0 ? -oy : dy;
        if (oh - ey <= kMinSide)
            ey = oh - kMinSide;
        return ey;
    }
    double bottom(double dy) const
    {
        double eh = oh + dy <= kMinSide ? kMinSide - oh : dy;
        if (oB + eh >= SH)
            eh = SH - oB;
        return eh;
    }
};

} // namespace

Grip grab(QPointF p, QSizeF view)
{
    const double px = p.x(), py = p.y(), w = view.width(), h = view.height();
    const double l = kMargin, t = kMargin, r = w - kMargin, b = h - kMargin;
    // The first match wins where zones overlap, so the order of these tests matters in small
    // boxes: in a 16 by 16 box the view is 24 wide, and its centre lies 8 from the left and bottom
    // edges, a bottom-left grab.
    if (near(px, l)) {
        if (near(py, b))
            return GripBottomLeft;
        if (near(py, h / 2))
            return GripLeft;
        if (near(py, t))
            return GripTopLeft;
    }
    if (near(px, w / 2) && near(py, t))
        return GripTop;
    if (near(px, r) && near(py, t))
        return GripTopRight;
    if (near(px, r) && near(py, h / 2))
        return GripRight;
    if (near(px, r) && near(py, b))
        return GripBottomRight;
    if (near(px, w / 2) && near(py, b))
        return GripBottom;
    if (l < px && px < r && t < py && py < b)
        return GripMove;
    return GripNone;
}

QRectF drag(const Drag& d)
{
    const QRectF& o = d.origin;
    const Edges e{o.x(), o.y(), o.width(), o.height(), o.x() + o.width(), o.y() + o.height(), d.bounds.width(),
                  d.bounds.height()};
    const double dx = d.delta.x(), dy = d.delta.y();
    const double a = d.ratio;
    // A ratio of 0, a negative one, an infinity or a NaN would spoil the divisions below, so such
    // a box is resized as a free one.
    const bool fixed = !d.freedom && a > 0 && std::isfinite(a);
    double x = e.ox, y = e.oy, w = e.ow, h = e.oh;

    switch (d.grip) {
    case GripNone:
        return o;
    case GripMove:
        x = e.ox + dx;
        y = e.oy + dy;
        if (x + e.ow > e.SW)
            x = e.SW - e.ow;
        // Checked after the right side, so a box wider than the superview ends at x 0.
        if (x < 0)
            x = 0;
        if (y < 0)
            y = 0;
        if (y + e.oh > e.SH)
            y = e.SH - e.oh;
        return QRectF(x, y, w, h);
    default:
        break;
    }

    if (!fixed) {
        const Grip g = d.grip;
        // A free corner is just two edges moved independently; an edge the grip doesn't touch
        // keeps its value from the press.
        if (g == GripBottomLeft || g == GripLeft || g == GripTopLeft) {
            const double ex = e.left(dx);
            x = e.ox + ex;
            w = e.ow - ex;
        }
        if (g == GripTopRight || g == GripRight || g == GripBottomRight)
            w = e.ow + e.right(dx);
        if (g == GripTopLeft || g == GripTop || g == GripTopRight) {
            const double ey = e.top(dy);
            y = e.oy + ey;
            h = e.oh - ey;
        }
        if (g == GripBottomLeft || g == GripBottomRight || g == GripBottom)
            h = e.oh + e.bottom(dy);
        return QRectF(x, y, w, h);
    }

    switch (d.grip) {
    // Corners follow the horizontal motion alone; the opposite corner stays.
    case GripBottomLeft: {
        // The width's motion is limited first, turned into a height, limited again, and the width
        // is then taken back from that height. Without the last step a stop at the bottom would
        // break the ratio: at ratio 2 a dx of -40 asks for 20 more in height, but with only 10
        // left below, the width grows by 20.
        const double eh = e.bottom(-e.left(dx) / a);
        const double ex = -eh * a;
        return QRectF(e.ox + ex, e.oy, e.ow - ex, e.oh + eh);
    }
    case GripTopLeft: {
        const double ey = e.top(e.left(dx) / a);
        const double ex = ey * a;
        return QRectF(e.ox + ex, e.oy + ey, e.ow - ex, e.oh - ey);
    }
    case GripTopRight: {
        const double ey = e.top(-e.right(dx) / a);
        const double ew = -ey * a;
        return QRectF(e.ox, e.oy + ey, e.ow + ew, e.oh - ey);
    }
    case GripBottomRight: {
        const double eh = e.bottom(e.right(dx) / a);
        const double ew = eh * a;
        return QRectF(e.ox, e.oy, e.ow + ew, e.oh + eh);
    }
    // Left and right middles: the height follows, equally on both sides.
    case GripLeft:
    case GripRight: {
        const bool left = d.grip == GripLeft;
        double ex = left ? e.left(dx) : 0, ew = left ? 0 : e.right(dx);
        // s is how much the height shrinks, negative when it grows; half of it goes to each side.
        double s = left ? ex / a : -ew / a;
        // Once the height is capped at the superview's, the horizontal motion must be worked out
        // anew from it to keep the ratio.
        auto deriveFromHeight = [&](double height) {
            if (left)
                ex = -(height - e.oh) * a;
            else
                ew = (height - e.oh) * a;
        };
        // A box that would pass the top is laid against it and keeps its full new height. At ratio
        // 2, a 100 by 50 box at y 10 pulled 60 to the right has s -30 and would start at -5; it
        // becomes 160 by 80 at y 0.
        if (e.oy + s / 2 <= 0) {
            y = 0;
            h = e.oh - s;
            if (h >= e.SH) {
                h = e.SH;
                deriveFromHeight(e.SH);
            }
        } else if (e.oB - s / 2 >= e.SH) {
            h = e.oh - s;
            if (h >= e.SH) {
                h = e.SH;
                deriveFromHeight(e.SH);
            }
            y = e.SH - h;
        } else {
            // The horizontal limit alone lets a wide box get too low: at ratio 2 a width of 16
            // means a height of 8. The height stops at 16 instead, and the width at 32.
            if (e.oh - s <= kMinSide) {
                s = e.oh - kMinSide;
                if (left)
                    ex = s * a;
                else
                    ew = -s * a;
            }
            y = e.oy + s / 2;
            h = e.oh - s;
        }
        return left ? QRectF(e.ox + ex, y, e.ow - ex, h) : QRectF(e.ox, y, e.ow + ew, h);
    }
    // Top and bottom middles: the width follows, equally on both sides.
    case GripTop:
    case GripBottom: {
        const bool top = d.grip == GripTop;
        double ey = top ? e.top(dy) : 0, eh = top ? 0 : e.bottom(dy);
        // The same scheme turned round: s is how much the width shrinks. At ratio 2, a 100 by 50
        // box at x 10 pulled down by 30 has s -60, would start at -20, and becomes 160 by 80 at x
        // 0.
        const double s = top ? ey * a : -eh * a;
        auto deriveFromWidth = [&] {
            if (top)
                ey = -(e.SW - e.ow) / a;
            else
                eh = (e.SW - e.ow) / a;
        };
        if (e.ox + s / 2 <= 0) {
            x = 0;
            w = e.ow - s;
            if (w >= e.SW) {
                w = e.SW;
                deriveFromWidth();
            }
        } else if (e.oR - s / 2 >= e.SW) {
            w = e.ow - s;
            if (w >= e.SW) {
                w = e.SW;
                deriveFromWidth();
            }
            x = e.SW - w;
        } else {
            x = e.ox + s / 2;
            w = e.ow - s;
        }
        return top ? QRectF(x, e.oy + ey, w, e.oh - ey) : QRectF(x, e.oy, w, e.oh + eh);
    }
    default:
        return o;
    }
}

QRectF fit(const QRectF& r, double a)
{
    const double w = r.width(), h = r.height();
    if (!(a > 0) || !std::isfinite(a) || w == 0 || h == 0)
        return r;
    // At most one side shrinks: at ratio 2 a 100 by 100 box becomes 100 by 50, at ratio 1 a 200 by
    // 100 box becomes 100 by 100.
    const double h2 = w / h < a ? w / a : h;
    const double w2 = a < w / h2 ? a * h2 : w;
    return QRectF(r.x(), r.y(), w2, h2);
}

} // namespace KFCropBox

// ---- the view -----------------------------------------------------------------------------------

using namespace KFCropBox;

KFCropBoxView::KFCropBoxView(const QRectF& frame, QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(false);
    setAttribute(Qt::WA_NoSystemBackground);
    // Shrinking an empty frame by the margin would give a box of negative size.
    if (frame.isEmpty())
        setClipRect(QRectF());
    else
        setFrame(frame);
}

void KFCropBoxView::setFrame(const QRectF& frame)
{
    setClipRect(frame.adjusted(kMargin, kMargin, -kMargin, -kMargin));
}

void KFCropBoxView::setClipRect(const QRectF& r)
{
    m_clipRect = r;
    const QRectF frame = r.adjusted(-kMargin, -kMargin, kMargin, kMargin);
    // A widget sits on whole points, so its geometry is rounded outwards while m_clipRect keeps
    // the fractions: a box from 10.3 to 30.3 has a frame from 6.3 to 34.3 and a widget from 6 to
    // 35.
    const QPoint topLeft(int(std::floor(frame.left())), int(std::floor(frame.top())));
    const QPoint bottomRight(int(std::ceil(frame.right())), int(std::ceil(frame.bottom())));
    setGeometry(QRect(topLeft, QSize(std::max(0, bottomRight.x() - topLeft.x()),
                                     std::max(0, bottomRight.y() - topLeft.y()))));
    update();
}

void KFCropBoxView::setFreedom(bool freedom)
{
    m_freedom = freedom;
    refreshNoFreedomClipRect();
}

void KFCropBoxView::setIsSeleted(bool v)
{
    m_isSeleted = v;
    update();
}

void KFCropBoxView::refreshNoFreedomClipRect()
{
    if (m_freedom || m_aspectRatio == 0 || !parentWidget() || m_clipRect.width() == 0 || m_clipRect.height() == 0)
        return;
    setClipRect(fit(m_clipRect, m_aspectRatio));
    // Reported even if the fit changed nothing. During a press this comes before the delegate's
    // mouse-down call.
    if (mDelegate)
        mDelegate->kf_cropBoxViewMouseUp(this, m_clipRect);
}

void KFCropBoxView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The box in this view's coordinates (the frame is rounded outwards).
    const QRectF box = m_clipRect.translated(-QPointF(geometry().topLeft()));
    const double l = box.left(), t = box.top(), r = box.right(), b = box.bottom();
    const QColor blue(38, 135, 255);
    if (!m_isCenterTransparent) {
        QColor tint = m_isSeleted ? blue : QColor(190, 190, 190);
        tint.setAlphaF(0.15);
        p.fillRect(box, tint);
    }
    QPen pen(Qt::white, 2);
    pen.setDashPattern({5.0 / 2, 2.0 / 2});  // Qt dash units are pen widths
    p.setPen(pen);
    QPainterPath outline(QPointF(l, b));
    outline.lineTo(l, t);
    outline.lineTo(r, t);
    outline.lineTo(r, b);
    // Runs on by half the pen's width, so that the corner where the path began is filled.
    outline.lineTo(l - 1, b);
    p.drawPath(outline);
    if (m_isSeleted) {
        const double mx = (l + r) / 2, my = (t + b) / 2;
        // Half of each handle, 4 points, lies outside the box; kMargin leaves just that much room.
        for (const QPointF c : {QPointF(l, b), QPointF(l, my), QPointF(l, t), QPointF(mx, t), QPointF(r, t),
                                QPointF(r, my), QPointF(r, b), QPointF(mx, b)})
            p.fillRect(QRectF(c.x() - 4, c.y() - 4, 8, 8), blue);
    }
}

void KFCropBoxView::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    if (!parentWidget())
        return;
    m_touchPositon = GripNone;
    // Kept in the parent's coordinates, because this widget itself moves during the drag and its
    // own would shift under the pointer.
    m_startPoint = mapToParent(e->position());
    // A first press finds no earlier box to take a ratio from: the box stays free.
    if (m_aspectRatio == 0 && m_originRect.width() > 0 && m_originRect.height() > 0)
        m_aspectRatio = m_originRect.width() / m_originRect.height();
    refreshNoFreedomClipRect();
    // Taken after the refit, since the fixed-ratio drag rules presume a starting box that already
    // has the ratio.
    m_originRect = m_clipRect;
    // Grab zones are measured from the box grown by the margin.
    const QPointF inFrame = e->position() + QPointF(geometry().topLeft()) - (m_clipRect.topLeft() - QPointF(kMargin, kMargin));
    // The refit left the top-left corner in place, so the event's position still fits the geometry
    // read after it.
    m_touchPositon = KFCropBox::grab(inFrame, m_clipRect.size() + QSizeF(2 * kMargin, 2 * kMargin));
    if (mDelegate)
        mDelegate->kf_cropBoxViewMouseDown(this, m_clipRect);
}

void KFCropBoxView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!parentWidget() || !m_isSeleted || !(e->buttons() & Qt::LeftButton) || m_touchPositon == GripNone)
        return;
    Drag d;
    d.grip = Grip(m_touchPositon);
    // The travel is counted from the press and applied to the box of the press, not to the last
    // step. A box stopped at a side therefore stays there until the pointer has come back by the
    // overshoot.
    d.delta = mapToParent(e->position()) - m_startPoint;
    d.origin = m_originRect;
    d.bounds = parentWidget()->size();
    d.freedom = m_freedom;
    d.ratio = m_aspectRatio;
    setClipRect(drag(d));
    if (mDelegate)
        mDelegate->kf_cropBoxViewMouseDragged(this, m_clipRect);
}

void KFCropBoxView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // Sent also when the press grabbed nothing or the pointer never moved.
    if (m_isSeleted && mDelegate)
        mDelegate->kf_cropBoxViewMouseUp(this, m_clipRect);
}
