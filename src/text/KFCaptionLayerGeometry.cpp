/*
 * Works out, without keeping any state, which grip of a box a press takes, where the box lies
 * after a drag step, and which fractions of the layer it covers. A drag starts with gripAt and
 * press. Each pointer step then passes that same Press to dragFrame, so resized edges are measured
 * from the frame at the press and rounding does not build up from step to step. QRectF counts y
 * downward by convention but y grows upward here, so top() is the box's lower edge and top() +
 * height() its upper one.
 */
#include "KFCaptionLayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace KFCaptionLayerGeometry {

namespace {
bool inZone(const QPointF& centre, const QPointF& p)
{
    // Half-open on both axes: with a centre at 0, -10 is inside and 10 is not.
    return p.x() >= centre.x() - 10 && p.x() < centre.x() + 10 && p.y() >= centre.y() - 10 && p.y() < centre.y() + 10;
}

bool touchesLeft(unsigned g) { return g == TopLeft || g == BottomLeft || g == Left; }
bool touchesTop(unsigned g) { return g == TopLeft || g == TopRight || g == Top; }
} // namespace

// The first matching zone wins, and corners stand before edge middles so that they win where zones
// overlap. On a 10 × 10 box at the origin, (5, 5) already gives TopLeft. Zones also reach 10
// outside the box.
unsigned gripAt(const QRectF& b, const QPointF& p)
{
    const double minX = b.left(), maxX = b.left() + b.width(), minY = b.top(), maxY = b.top() + b.height();
    const double midX = (minX + maxX) / 2, midY = (minY + maxY) / 2;
    const struct {
        unsigned grip;
        QPointF centre;
    } zones[] = {
        {TopLeft, {minX, maxY}},   {BottomLeft, {minX, minY}}, {TopRight, {maxX, maxY}}, {BottomRight, {maxX, minY}},
        {Top, {midX, maxY}},       {Bottom, {midX, minY}},     {Left, {minX, midY}},     {Right, {maxX, midY}},
    };
    for (const auto& z : zones)
        if (inZone(z.centre, p))
            return z.grip;
    return Body;
}

Press press(const QRectF& box, const QPointF& p)
{
    Press at;
    at.rect = box;
    at.point = p;
    // Origin minus pointer, so that adding a later pointer position gives the new origin directly.
    at.grabOffset = QPointF(double(float(box.left() - p.x())), double(float(box.top() - p.y())));
    return at;
}

QRectF dragFrame(unsigned grip, bool freeResize, const Press& at, const QRectF& current, const QPointF& m)
{
    const double x0 = at.rect.left(), y0 = at.rect.top(), w0 = at.rect.width(), h0 = at.rect.height();
    // The size comes from the current frame and only the origin follows the pointer.
    if (grip == Body)
        return QRectF(m + at.grabOffset, current.size());
    if (grip > Bottom)
        return current;

    if (freeResize) {
        // Each grip moves only the edges it touches.
        double L = x0, R = x0 + w0, B = y0, T = y0 + h0;
        // A corner passes both tests and moves two edges; an edge middle moves one.
        const bool horizontal = grip != Top && grip != Bottom;
        const bool vertical = grip != Left && grip != Right;
        if (horizontal)
            (touchesLeft(grip) ? L : R) = m.x();
        if (vertical)
            (touchesTop(grip) ? T : B) = m.y();
        // Never past the opposite edge.
        if (R - L < kMinBoxSide) {
            // The dragged edge gives way and the opposite one stays. With edges at 0 and 100,
            // dragging the left one to 95 leaves 5, so it is put back to 90.
            if (touchesLeft(grip))
                L = R - kMinBoxSide;
            else
                R = L + kMinBoxSide;
        }
        if (T - B < kMinBoxSide) {
            if (touchesTop(grip))
                T = B + kMinBoxSide;
            else
                B = T - kMinBoxSide;
        }
        return QRectF(L, B, R - L, T - B);
    }

    // The aspect of the box as it is now; the grip stays under the pointer.
    const double a = current.height() > 0 ? current.width() / current.height() : 1.0;
    // Relies on the enum order: corners are 1 to 4, and Body has already returned above.
    const bool corner = grip <= BottomLeft;
    // A corner follows the axis on which the pointer has gone further since the press; a tie goes
    // to the height. Edge middles have a fixed axis.
    const bool widthDriven = corner ? std::abs(m.x() - at.point.x()) > std::abs(m.y() - at.point.y())
                                    : (grip == Left || grip == Right);
    double W = 0, H = 0;
    if (widthDriven) {
        W = touchesLeft(grip) ? x0 + w0 - m.x() : m.x() - x0;
        H = W / a;
    } else {
        H = touchesTop(grip) ? m.y() - y0 : y0 + h0 - m.y();
        W = H * a;
    }
    // On the driving axis the opposite edge stays; on the other the grip is set under the pointer,
    // so the opposite edge may shift. A 200 × 100 box at (0, 0), its TopRight dragged from (200,
    // 100) to (260, 110), is driven by width: 260 × 130 at (0, -20).
    auto place = [&](double W, double H) -> QRectF {
        switch (grip) {
        case TopLeft: return widthDriven ? QRectF(m.x(), m.y() - H, W, H) : QRectF(m.x(), y0, W, H);
        case TopRight: return widthDriven ? QRectF(x0, m.y() - H, W, H) : QRectF(m.x() - W, y0, W, H);
        case BottomRight: return widthDriven ? QRectF(x0, m.y(), W, H) : QRectF(m.x() - W, m.y(), W, H);
        case BottomLeft: return QRectF(m.x(), m.y(), W, H);
        case Left: return QRectF(m.x(), m.y() - H / 2, W, H);
        case Top: return QRectF(m.x() - W / 2, y0, W, H);
        case Right: return QRectF(x0, m.y() - H / 2, W, H);
        default: return QRectF(m.x() - W / 2, m.y(), W, H);  // Bottom
        }
    };
    if (W >= kMinBoxSide && H >= kMinBoxSide)
        return place(W, H);
    // Past the opposite edge: the smallest box of this aspect.
    W = kMinBoxSide * std::max(1.0, a);
    // The shorter side becomes kMinBoxSide: aspect 2 gives 20 × 10, aspect 0.5 gives 10 × 20.
    H = W / a;
    QRectF r = place(W, H);
    // A corner is held against the opposite corner, an edge grip against the
    // opposite edge (still centred on the pointer along the other axis).
    if (corner || widthDriven)
        r.moveLeft(touchesLeft(grip) ? x0 + w0 - W : x0);
    if (corner || !widthDriven)
        r.moveTop(touchesTop(grip) ? y0 : y0 + h0 - H);
    return r;
}

// Flips y, so the upper edge becomes the smaller fraction. In a 1000 × 500 layer, a 200 × 100 box
// at (100, 50) gives 0.1, 0.7, 0.3, 0.9. Both layer sides are divisors and must not be zero.
SLIDE_RECT fractions(const QRectF& box, const QSizeF& layer)
{
    const double W = double(float(layer.width())), H = double(float(layer.height()));
    const double minX = box.left(), maxX = box.left() + box.width();
    const double minY = box.top(), maxY = box.top() + box.height();
    return SLIDE_RECT{float(minX / W), float((H - maxY) / H), float(maxX / W), float((H - minY) / H)};
}

} // namespace KFCaptionLayerGeometry
