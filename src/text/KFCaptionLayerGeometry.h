#pragma once
// The geometry of the caption layer over the preview: which grip of the edited
// free-caption box a press takes, the box's frame after a drag step, and the
// caption's place as fractions of the picture. Coordinates grow upward from
// the layer's bottom-left corner (a box's top edge is its largest y).

#include "rdve.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace KFCaptionLayerGeometry {

// Grips: 0 body (move), 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left,
// 5 left middle, 6 top middle, 7 right middle, 8 bottom middle.
enum Grip : unsigned { Body = 0, TopLeft, TopRight, BottomRight, BottomLeft, Left, Top, Right, Bottom };

// A box never gets smaller than this on either axis by a resize.
constexpr double kMinBoxSide = 10;

// The grip whose 20 × 20 zone (lower bounds in, upper bounds out) holds p,
// tried in the order 1, 4, 2, 3, 6, 8, 5, 7; the body when none does.
unsigned gripAt(const QRectF& box, const QPointF& p);

struct Press {
    QRectF rect;        // the box's frame at the press
    QPointF point;      // the press point
    QPointF grabOffset; // box origin minus the press point (single precision)
};
Press press(const QRectF& box, const QPointF& p);

// The box's frame for the pointer at m: a move keeps the grab offset; a resize
// moves only the touched edges (freeResize, the caption's isBack) or keeps the
// current box's aspect with the grip under the pointer. A resize that would pass
// the opposite edge stops at kMinBoxSide.
QRectF dragFrame(unsigned grip, bool freeResize, const Press& at, const QRectF& current, const QPointF& m);

// The caption's place in fractions of a layer of `layer` size, measured from
// the picture's top-left corner: {left, top, right, bottom}.
SLIDE_RECT fractions(const QRectF& box, const QSizeF& layer);

} // namespace KFCaptionLayerGeometry
