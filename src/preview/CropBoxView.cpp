/*
 * Paints a selection rectangle with eight grips and turns mouse input into new rectangles. A press
 * goes to the parent widget first; then the current rectangle and pointer position are stored and
 * the grab is classified. Later moves compute the rectangle from that stored pair, so clamping in
 * one step does not carry into the next. Hit test, cursor choice and resize arithmetic are static
 * and hold no state, so hovering and pressing share one test. The delegate hears of an event after
 * the box has updated itself.
 */
#include "CropBoxView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include <cmath>

CropBoxView::CropBoxView(QWidget* parent)
    : CropBoxView(QRect(), parent)
{
}

CropBoxView::CropBoxView(const QRect& frame, QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
    // The box starts as the whole view in local coordinates, without the frame's offset. The
    // parent-only constructor passes a null QRect and so starts with an empty box.
    m_clipRect = QRectF(0, 0, frame.width(), frame.height());
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is down, and the hover cursor would not
    // follow the pointer.
    setMouseTracking(true);
}

void CropBoxView::setClipRect(const QRectF& r)
{
    m_clipRect = r;
    update();
}

void CropBoxView::setTurn(double angle, double aspect)
{
    // Unusable values become 0, which paintEvent draws as an unturned box, so no NaN gets into its
    // geometry.
    m_turnAngle = std::isfinite(angle) ? angle : 0;
    m_turnAspect = std::isfinite(aspect) && aspect > 0 ? aspect : 0;
    update();
}

void CropBoxView::paintEvent(QPaintEvent*)
{
    const double x = m_clipRect.x(), y = m_clipRect.y();
    const double w = m_clipRect.width(), h = m_clipRect.height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The outline, inset by 1 so that its width of 2 lies inside the box:
    // 5 drawn, 5 left out. Qt counts dash lengths in pen widths.
    QPen pen(Qt::white, 2.0);
    pen.setDashPattern({2.5, 2.5});
    pen.setDashOffset(0);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath outline;
    const double rad = m_turnAngle * M_PI / 180.0;
    const double c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad)), k = m_turnAspect;
    // A rectangle w0 by h0 with w0 = k * h0 has turned bounds of w0 * c + h0 * s by w0 * s + h0 *
    // c; solving each for one side gives the divisors below. At 90 degrees with k = 2, a 100 by
    // 200 box yields w0 = 200 and h0 = 100.
    if (s > 1e-6 && k > 0) {
        // The layer's own rectangle about the box's centre, as the drags read it.
        const double w0 = w / (s / k + c), h0 = h / (k * s + c);
        QTransform turn;
        turn.translate(x + w / 2, y + h / 2);
        turn.rotate(m_turnAngle);
        outline.addPolygon(turn.map(QPolygonF(QRectF(-w0 / 2 + 1, -h0 / 2 + 1, w0 - 2, h0 - 2))));
        outline.closeSubpath();
    } else {
        outline.moveTo(x + 1, y + 1);
        outline.lineTo(x + 1, y + h - 1);
        outline.lineTo(x + w - 1, y + h - 1);
        outline.lineTo(x + w - 1, y + 1);
        outline.lineTo(x + 1, y + 1);
    }
    p.drawPath(outline);

    // The handles, counter-clockwise from the top left corner.
    const QColor handle(38, 135, 255);
    // Each entry is the top left of an 8 by 8 square: x - 3 centres it on x + 1, and x + w - 5 on
    // x + w - 1. touchPositionAt measures from these same centres, so change both together.
    const QPointF corners[8] = {
        {x - 3, y - 3},
        {x - 3, y + h / 2 - 4},
        {x - 3, y + h - 5},
        {x + w / 2 - 4, y + h - 5},
        {x + w - 5, y + h - 5},
        {x + w - 5, y + h / 2 - 4},
        {x + w - 5, y - 3},
        {x + w / 2 - 4, y - 3},
    };
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const QPointF& c : corners)
        p.fillRect(QRectF(c, QSizeF(8, 8)), handle);
}

unsigned long long CropBoxView::touchPositionAt(const QRectF& box, QPointF p)
{
    const double x = box.x(), y = box.y(), w = box.width(), h = box.height();
    auto near = [](double a, double b) { return std::abs(a - b) <= kGrabReach; };
    // The order of tests settles overlaps on small boxes: left column, bottom, right column, top,
    // then the inside. On a 10 by 10 box at the origin, a press at (5, 5) is within reach of
    // several grips and takes the top left one.
    if (near(p.x(), x + 1)) {
        if (near(p.y(), y + 1))
            return CropBoxTouchTopLeft;
        if (near(p.y(), y + h / 2))
            return CropBoxTouchLeft;
        if (near(p.y(), y + h - 1))
            return CropBoxTouchBottomLeft;
    }
    if (near(p.x(), x + w / 2) && near(p.y(), y + h - 1))
        return CropBoxTouchBottom;
    if (near(p.x(), x + w - 1)) {
        if (near(p.y(), y + h - 1))
            return CropBoxTouchBottomRight;
        if (near(p.y(), y + h / 2))
            return CropBoxTouchRight;
        if (near(p.y(), y + 1))
            return CropBoxTouchTopRight;
    }
    if (near(p.x(), x + w / 2) && near(p.y(), y + 1))
        return CropBoxTouchTop;
    // Inside, or just outside where the grips reach past the sides: the box moves.
    if (x - kGrabReach < p.x() && p.x() < x + w + kGrabReach && y - kGrabReach < p.y() && p.y() < y + h + kGrabReach)
        return CropBoxTouchInside;
    return CropBoxTouchNone;
}

Qt::CursorShape CropBoxView::cursorFor(unsigned long long touch)
{
    switch (touch) {
    case CropBoxTouchInside:
        return Qt::SizeAllCursor;
    case CropBoxTouchTopLeft:
    case CropBoxTouchBottomRight:
        return Qt::SizeFDiagCursor;
    case CropBoxTouchTopRight:
    case CropBoxTouchBottomLeft:
        return Qt::SizeBDiagCursor;
    case CropBoxTouchLeft:
    case CropBoxTouchRight:
        return Qt::SizeHorCursor;
    case CropBoxTouchTop:
    case CropBoxTouchBottom:
        return Qt::SizeVerCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// Without freedom the width-to-height ratio is kept: one side leads, the other follows, and H / W
// or W / H divides by the origin's size. Dragging the bottom right grip of a 200 by 100 box by dx
// = 20 gives b = 10 and a box of 220 by 110; dy is ignored.
QRectF CropBoxView::draggedRect(const QRectF& origin, unsigned long long touch, bool freedom,
                                double dx, double dy, QSizeF viewSize)
{
    const double X = origin.x(), Y = origin.y(), W = origin.width(), H = origin.height();
    double x = X, y = Y, w = W, h = H;
    // Side amounts that never make a size zero or negative.
    const double left = W - dx > 0 ? dx : W - 1;
    // A drag past the opposite side leaves a size of 1: with W = 100 and dx = -150, right is -99.
    const double right = W + dx > 0 ? dx : 1 - W;
    const double top = H - dy > 0 ? dy : H - 1;
    const double bottom = H + dy > 0 ? dy : 1 - H;
    double a = 0, b = 0;
    switch (touch) {
    case CropBoxTouchInside:
        x = X + dx;
        y = Y + dy;
        // In a view 300 wide, a box 100 wide may have x from -95 to 295.
        if (x + W < kMoveMargin)
            x = kMoveMargin - W;
        else if (x > viewSize.width() - kMoveMargin)
            x = viewSize.width() - kMoveMargin;
        if (y + H < kMoveMargin)
            y = kMoveMargin - H;
        else if (y > viewSize.height() - kMoveMargin)
            y = viewSize.height() - kMoveMargin;
        break;
    case CropBoxTouchTopLeft:
        a = left;
        b = freedom ? top : H * a / W;
        x = X + a;
        y = Y + b;
        w = W - a;
        h = H - b;
        break;
    case CropBoxTouchLeft:
        a = left;
        // A side grip shares the following change between both ends, so the box stays centred on
        // the other axis. For 200 by 100 and a = 20, b is 10: y moves down 5 and the height
        // becomes 90.
        b = freedom ? 0 : H * a / W;
        x = X + a;
        w = W - a;
        h = H - b;
        y = Y + b / 2;
        break;
    case CropBoxTouchBottomLeft:
        a = left;
        // Here a positive a narrows the box while b is added to the height, hence the minus sign:
        // both sides must shrink together.
        b = freedom ? bottom : -H * a / W;
        x = X + a;
        w = W - a;
        h = H + b;
        break;
    case CropBoxTouchBottom:
        b = bottom;
        a = freedom ? 0 : W * b / H;
        w = W + a;
        x = X - a / 2;
        h = H + b;
        break;
    case CropBoxTouchBottomRight:
        a = right;
        b = freedom ? bottom : H * a / W;
        w = W + a;
        h = H + b;
        break;
    case CropBoxTouchRight:
        a = right;
        b = freedom ? 0 : H * a / W;
        w = W + a;
        h = H + b;
        y = Y - b / 2;
        break;
    case CropBoxTouchTopRight:
        a = right;
        b = freedom ? top : -H * a / W;
        y = Y + b;
        w = W + a;
        h = H - b;
        break;
    case CropBoxTouchTop:
        b = top;
        a = freedom ? 0 : -W * b / H;
        w = W + a;
        x = X - a / 2;
        y = Y + b;
        h = H - b;
        break;
    default:
        break;
    }
    return QRectF(x, y, w, h);
}

void CropBoxView::passOnToParent(QMouseEvent* e)
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The parent chain sees the press as if the box were not there; a view
    // that ignores it hands it further up.
    const QPointF local = mapToParent(e->position());
    QMouseEvent copy(e->type(), local, e->scenePosition(), e->globalPosition(), e->button(),
                     e->buttons(), e->modifiers(), e->source(), e->pointingDevice());
    copy.setTimestamp(e->timestamp());
    // sendEvent returns only when the parent chain has finished, so pressed() can rely on its
    // effects.
    QApplication::sendEvent(parent, &copy);
}

void CropBoxView::pressed(QMouseEvent* e)
{
    m_passingOn = true;
    // Cleared for each press, since hideEvent only ever sets it.
    m_hiddenWhilePassingOn = false;
    passOnToParent(e);
    m_passingOn = false;
    // The views under the box may hide it and show it again while they take
    // the press (the press pauses playback, the pause hides the box of a text
    // layer, the layer's selection shows it again). A hidden widget loses the
    // pointer, and the drags of this press would reach no one: the box takes
    // the pointer back until the release.
    if (m_hiddenWhilePassingOn && isVisible() && !m_grabbing) {
        grabMouse();
        m_grabbing = true;
    }
    const QPointF p = e->position();
    m_touchPositon = CropBoxTouchNone;
    // Read after the hand-over, because the parent's handlers may have set a new clipRect. Each
    // drag of this press starts from this copy.
    m_originRect = m_clipRect;
    m_startPoint = p;
    m_dragStarted = false;
    m_touchPositon = touchPositionAt(m_originRect, p);
    e->accept();
    if (m_delegate)
        m_delegate->cropBoxViewMouseDown(this, e);
}

void CropBoxView::mousePressEvent(QMouseEvent* e)
{
    pressed(e);
}

void CropBoxView::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Qt delivers the second press of a double click as this event, so a drag begun with it needs
    // the same setup.
    pressed(e);
}

void CropBoxView::mouseMoveEvent(QMouseEvent* e)
{
    e->accept();
    if (!(e->buttons() & Qt::LeftButton)) {
        // The pointer tells what a press there would grab.
        const Qt::CursorShape shape = cursorFor(touchPositionAt(m_clipRect, e->position()));
        if (cursor().shape() != shape)
            setCursor(shape);
        return;
    }
    if (m_touchPositon == CropBoxTouchNone)
        return;
    const QPointF p = e->position();
    if (!m_dragStarted) {
        // The slop only delays the start: the first step past it uses the full distance, so a
        // pointer 4 points away moves the box by 4. After that, returning near the start still
        // drags.
        if (std::abs(p.x() - m_startPoint.x()) <= kClickSlop && std::abs(p.y() - m_startPoint.y()) <= kClickSlop)
            return;
        m_dragStarted = true;
    }
    const QRectF r = draggedRect(m_originRect, m_touchPositon, m_freedom, p.x() - m_startPoint.x(),
                                 p.y() - m_startPoint.y(), QSizeF(size()));
    setClipRect(r);
    if (m_delegate)
        m_delegate->cropBoxViewMouseDragged(this, e);
}

void CropBoxView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    // With several buttons down, the grab lasts until the last one is up.
    if (m_grabbing && !e->buttons()) {
        m_grabbing = false;
        releaseMouse();
    }
    if (m_delegate)
        m_delegate->cropBoxViewMouseUp(this, e);
}

void CropBoxView::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Tells pressed() that the hide came from the views handling its press. A grab still held ends
    // below, so it does not outlive the visible box.
    if (m_passingOn)
        m_hiddenWhilePassingOn = true;
    if (m_grabbing) {
        m_grabbing = false;
        releaseMouse();
    }
}
