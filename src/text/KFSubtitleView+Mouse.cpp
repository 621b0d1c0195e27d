// The caption view's mouse editing: what a press grabs, the cursors, and how a
// drag moves or resizes the rectangle in each crop mode.
#include "KFSubtitleView.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {
// Rounds to single precision, as edgesRect() does with the rectangle the drag steps start from.
double f32(double v) { return double(float(v)); }
} // namespace

// drag() works only when this was true at the press, so the part of a handle's zone that lies
// outside the rectangle picks a grab but moves nothing. With the left edge at 100, a press at x 90
// selects a left handle and the drag is then ignored.
bool KFSubtitleView::inClipRect(const QPointF& p) const
{
    // Left and bottom edges in, right and top edges out.
    const QRectF& r = m_cliprect;
    return p.x() >= r.x() && p.x() < r.x() + r.width() && p.y() >= r.y() && p.y() < r.y() + r.height();
}

void KFSubtitleView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Remembered so that a move with the left button held counts as a drag only when the press
    // came to this view; otherwise mouseMoveEvent() treats it as hovering.
    m_pressed = true;
    press(toView(e->position()));
    e->accept();
}

void KFSubtitleView::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = toView(e->position());
    if (e->buttons() & Qt::LeftButton && m_pressed)
        drag(p);
    else if (isActiveWindow())
        hover(p);
    e->accept();
}

void KFSubtitleView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    releaseAt();
    e->accept();
}

void KFSubtitleView::press(const QPointF& p)
{
    if (!m_enabled)
        return;
    // Sent before the hit test, so a press outside the rectangle is announced too; releaseAt()
    // sends the matching end.
    if (m_delegate)
        m_delegate->actionMouseMoveBeginForViewBlock(this, QRectF());
    m_touchPoint = m_touchBeginPoint = p;
    m_isTouchPointInClipRect = inClipRect(p);
    const double px = p.x(), py = p.y();
    const double L = m_cliprect.x(), B = m_cliprect.y();
    const double w = m_cliprect.width(), h = m_cliprect.height();
    // Positions here count upward from the view's bottom, so the top edge T is the larger y.
    const double R = L + w, T = B + h;
    if (m_type == PictureCaption) {
        const bool midY = B + h / 2 - 10 < py && py < B + h / 2 + 10;
        const bool midX = L + w / 2 - 10 < px && px < L + w / 2 + 10;
        // The left zone is tested before the right one, and the sides before the top and bottom.
        // On a rectangle 30 wide, a press 18 from the left edge and 12 from the right one takes
        // the left zone. Beside an edge but away from its corners and middle, the grab stays as it
        // was, which is GrabNone after a release.
        if (std::abs(px - L) < 20) {
            if (std::abs(py - T) < 10)
                m_moveTouchPoint = GrabTopLeft;
            else if (std::abs(py - B) < 10)
                m_moveTouchPoint = GrabBottomLeft;
            else if (midY)
                m_moveTouchPoint = GrabLeft;
        } else if (std::abs(px - R) < 20) {
            if (std::abs(py - T) < 10)
                m_moveTouchPoint = GrabTopRight;
            else if (std::abs(py - B) < 10)
                m_moveTouchPoint = GrabBottomRight;
            else if (midY)
                m_moveTouchPoint = GrabRight;
        } else if (std::abs(py - B) < 10) {
            if (midX)
                m_moveTouchPoint = GrabBottom;
        } else if (std::abs(py - T) < 10) {
            if (midX)
                m_moveTouchPoint = GrabTop;
        } else if (L < px && px < R && B < py && py < T) {
            m_moveTouchPoint = GrabMove;
        } else {
            return;  // pressed in no zone: no cursor change
        }
    } else {
        m_moveTouchPoint = GrabMove;
    }
    if (m_moveTouchPoint == GrabMove) {
        // Where in the rectangle it was taken hold of; moveBy() subtracts this, so the rectangle
        // does not jump to put its corner under the pointer.
        m_left = float(px - L);
        m_bottom = float(py - B);
    }
    if (hasContent()) {
        if (!m_isTouchPointInClipRect) {
            setCursor(Qt::ArrowCursor);
        } else {
            switch (m_moveTouchPoint) {
            case GrabLeft:
            case GrabRight:
                setCursor(Qt::SizeHorCursor);
                break;
            case GrabTop:
            case GrabBottom:
                setCursor(Qt::SizeVerCursor);
                break;
            default:
                setCursor(Qt::ClosedHandCursor);
                break;
            }
        }
    }
}

// Puts the rectangle's lower left corner at the pointer less the offset kept by press(), then
// holds it inside the view. In a view 400 wide, a rectangle 100 wide held 30 from its left edge
// and dragged to x 390 would start at 360 and is stopped at 300. The upper limit is applied last,
// so it wins when the rectangle is larger than the view.
void KFSubtitleView::moveBy(const QPointF& p)
{
    double x = p.x() - m_left, y = p.y() - m_bottom;
    const double w = m_cliprect.width(), h = m_cliprect.height();
    x = std::max(0.0, x);
    y = std::max(0.0, y);
    x = std::min(x, width() - w);
    y = std::min(y, height() - h);
    m_cliprect = QRectF(x, y, w, h);
    layoutEdges(m_cliprect);
}

void KFSubtitleView::drag(const QPointF& pointer)
{
    if (!m_enabled || !m_isTouchPointInClipRect)
        return;
    // A pointer dragged out of the view counts as being on its border, which bounds the edges that
    // follow it directly.
    const QPointF p(std::clamp(pointer.x(), 0.0, double(width())), std::clamp(pointer.y(), 0.0, double(height())));
    // Mode 2 has its own step for every grab, with its own redraw and notice to the delegate,
    // hence the early return.
    if (m_scaleType == 2) {
        mouseMove(p);
        return;
    }
    if (m_type == PictureCaption && m_moveTouchPoint != GrabMove && m_moveTouchPoint != GrabNone) {
        if (m_scaleType == 3 && !m_subtitle.isNull()) {
            // The picture's shape can only be kept from a corner; a refused step ends here without
            // a redraw or a notice.
            if (!aspectStep(p.x(), p.y()))
                return;  // the edge middles are inert here
        } else {
            freeStep(p.x(), p.y());
        }
    }
    if (m_moveTouchPoint == GrabMove)
        moveBy(p);
    m_touchPoint = p;
    update();
    if (m_delegate)
        m_delegate->actionMouseMovedForViewBlock(this, m_cliprect);
}

// Moves the grabbed edge or corner to the pointer while the opposite one stays put. The pointer's
// position is used outright, not its change since the last move, so rounding does not add up over
// a drag. The limits keep edges from crossing: with the right edge at 200, a left corner dragged
// to 195 stops at 190.
void KFSubtitleView::freeStep(double px, double py)
{
    const QRectF r = edgesRect();
    double L = r.x(), B = r.y(), R = r.x() + r.width(), T = r.y() + r.height();
    switch (m_moveTouchPoint) {
    case GrabTopLeft:
        L = std::min(px, R - 10);
        T = std::max(py, B + 10);
        break;
    case GrabTopRight:
        R = std::max(px, L + 10);
        T = std::max(py, B + 10);
        break;
    case GrabBottomLeft:
        L = std::min(px, R - 10);
        B = std::min(py, T - 10);
        break;
    case GrabBottomRight:
        R = std::max(px, L + 10);
        B = std::min(py, T - 10);
        break;
    case GrabLeft:
        // The left handle keeps the rectangle 40 wide; the others keep 10.
        L = std::min(px, R - 40);
        break;
    case GrabRight:
        R = std::max(px, L + 10);
        break;
    case GrabTop:
        T = std::max(py, B + 10);
        break;
    case GrabBottom:
        B = std::min(py, T - 10);
        break;
    default:
        return;
    }
    // Only the edge strips change here; m_cliprect follows when paintEvent() reads them back.
    layoutEdges(L, B, R, T);
}

// Resizes from a corner in the picture's shape, led by the pointer's x alone. Answers false for
// the edge middles. The picture must not be null, since its width divides; drag() checks that.
bool KFSubtitleView::aspectStep(double px, double py)
{
    Q_UNUSED(py);
    const double k = double(m_subtitle.height()) / m_subtitle.width();
    const double H = height();
    const QRectF r = edgesRect();
    double L = r.x(), B = r.y(), R = r.x() + r.width(), T = r.y() + r.height();
    double w = 0, h = 0;
    switch (m_moveTouchPoint) {
    case GrabTopLeft:
        L = std::min(px, R - 10);
        w = f32(R - L);
        T = std::min(B + k * w, H);
        break;
    case GrabTopRight:
        w = f32(std::max(px, L + 10) - L);
        // The height is capped at the room above, then the width is worked out again from it so
        // that the shape holds. For a picture of 200 × 100 (k 0.5), with L 100, B 250, H 300 and
        // the pointer at 300: width 200, height 100 cut to 50, width 100, so R is 200 and T 300.
        h = f32(std::min(k * w, H - B));
        w = f32(h / k);
        R = L + w;
        T = B + h;
        break;
    case GrabBottomLeft:
        w = f32(R - std::min(px, R - 10));
        // Here the top edge is fixed and the cap is T, so the bottom edge cannot go below 0. With
        // k 0.5, R 400, T 60 and the pointer at 200, the height 100 becomes 60 and the width 120:
        // L is 280 and B 0.
        h = f32(std::min(k * w, T));
        w = f32(h / k);
        L = R - w;
        B = T - h;
        break;
    case GrabBottomRight:
        w = f32(std::max(px, L + 10) - L);
        h = f32(std::min(k * w, T));
        w = f32(h / k);
        R = L + w;
        B = T - h;
        break;
    default:
        return false;
    }
    layoutEdges(L, B, R, T);
    return true;
}

// The drag step of mode 2: the pointer's y sets the height and the video's shape the width, while
// the pointer's x counts only for a move. For a 1280 × 720 video with B at 100, a top corner
// dragged to y 280 gives a height of 180 and a width of 320. Width and height each stop at 10 on
// their own, so the smallest rectangle is a square. The video's height must not be 0.
void KFSubtitleView::mouseMove(const QPointF& p)
{
    if (!m_enabled)
        return;
    const double py = p.y();
    const double r = double(float(m_videoSize.width() / m_videoSize.height()));
    const QRectF e = edgesRect();
    double L = e.x(), B = e.y(), R = e.x() + e.width(), T = e.y() + e.height();
    double w = 0, h = 0;
    switch (m_moveTouchPoint) {
    case GrabTopLeft:
        h = py - B;
        w = r * h;
        L = std::min(R - 10, R - w);
        T = std::max(py, B + 10);
        layoutEdges(L, B, R, T);
        break;
    case GrabTopRight:
        h = py - B;
        w = r * h;
        R = std::max(L + w, L + 10);
        T = std::max(py, B + 10);
        layoutEdges(L, B, R, T);
        break;
    case GrabBottomLeft:
        h = T - py;
        w = r * h;
        L = std::min(R - 10, R - w);
        B = std::min(py, T - 10);
        layoutEdges(L, B, R, T);
        break;
    case GrabBottomRight:
        h = T - py;
        w = r * h;
        R = std::max(L + w, L + 10);
        B = std::min(py, T - 10);
        layoutEdges(L, B, R, T);
        break;
    case GrabMove:
        moveBy(p);
        break;
    default:
        break;  // edges do nothing here
    }
    update();
    if (m_delegate)
        m_delegate->actionMouseMovedForViewBlock(this, m_cliprect);
}

void KFSubtitleView::hover(const QPointF& p)
{
    m_isTouchPointInClipRect = inClipRect(p);
    // During a grab the cursor chosen by press() stays; releaseAt() clears the grab and lets
    // hovering choose again.
    if (!hasContent() || m_moveTouchPoint != GrabNone)
        return;
    if (!m_isTouchPointInClipRect) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (m_type != PictureCaption) {
        setCursor(Qt::OpenHandCursor);
        return;
    }
    const double px = p.x(), py = p.y();
    const double L = m_cliprect.x(), B = m_cliprect.y();
    const double w = m_cliprect.width(), h = m_cliprect.height();
    const double R = L + w, T = B + h;
    const bool nearSide = std::abs(px - L) < 20 || std::abs(px - R) < 20;
    const bool nearRow = std::abs(py - B) < 10 || std::abs(py - T) < 10;
    if (nearSide) {
        // Corners and side middles share the horizontal cursor. Mode 3 leaves the middles out, as
        // aspectStep() refuses them. Between the handles the cursor is left as it was.
        if (nearRow || (std::abs(py - (B + h / 2)) < 10 && m_scaleType != 3))
            setCursor(Qt::SizeHorCursor);
        return;
    }
    if (nearRow) {
        if (std::abs(px - (L + w / 2)) < 10 && m_scaleType != 3)
            setCursor(Qt::SizeVerCursor);
        return;
    }
    if (L < px && px < R && B < py && py < T)
        setCursor(Qt::OpenHandCursor);
}

void KFSubtitleView::releaseAt()
{
    if (!m_enabled)
        return;
    if (hasContent())
        setCursor(m_isTouchPointInClipRect ? Qt::OpenHandCursor : Qt::ArrowCursor);
    m_moveTouchPoint = GrabNone;
    // The end is reported in shares of the view, whereas the moves report the rectangle in view
    // units.
    if (m_delegate)
        m_delegate->actionMouseMoveEndForViewBlock(this, getPercentImageClipRect());
}
