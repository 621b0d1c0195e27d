#pragma once
// The colours of a clip on the timeline: its box, its border and that of its
// transition badge and zoom segments (selected or not), the badge's ground and
// the hatching of a clip whose file is missing; and how a clip's border is
// filled.
#include <QColor>
#include <QPainter>
#include <QRectF>

namespace kftl::look {

inline const QColor kClipBackground(30, 60, 90);
inline const QColor kBorder(46, 54, 78);
inline const QColor kBorderSelected(255, 237, 209);
inline const QColor kBadgeBackground(64, 86, 151);
inline const QColor kOfflineBackground(70, 28, 28);
inline const QColor kOfflineHatch(150, 50, 50);
constexpr double kBorderWidth = 2.0;

// The square-cornered ring of `width` inside `r`, filled without
// antialiasing: the same pixels as filling the rectangle less its inside, as
// four bands (or the whole rectangle when the inside is empty). Filling a
// path costs a rasteriser pass per clip, and a zoom out paints thousands.
inline void fillBorder(QPainter& p, const QRectF& r, double width, const QColor& c)
{
    if (r.isEmpty() || width <= 0)
        return;
    const QRectF inner = r.adjusted(width, width, -width, -width);
    if (inner.isEmpty()) {
        p.fillRect(r, c);
        return;
    }
    p.fillRect(QRectF(r.left(), r.top(), r.width(), width), c);
    p.fillRect(QRectF(r.left(), inner.bottom(), r.width(), r.bottom() - inner.bottom()), c);
    p.fillRect(QRectF(r.left(), inner.top(), width, inner.height()), c);
    p.fillRect(QRectF(inner.right(), inner.top(), r.right() - inner.right(), inner.height()), c);
}

} // namespace kftl::look
