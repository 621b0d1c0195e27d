/*
 * Keeps a view's layer settings and paints them. Each setter marks the view as layer-backed,
 * stores its value and calls layerDidChange(), through which the widget repaints. The widget's
 * paint code calls the two paint methods around its own content, and they hand the shapes to the
 * kf helpers below.
 */
#include "KFLayer.h"

#include <QPainter>
#include <QPainterPath>

void KFLayerHost::setLayerBackgroundColor(const QColor& c)
{
    m_wantsLayer = true;
    m_layer.backgroundColor = c;
    layerDidChange();
}

void KFLayerHost::setLayerBorderWidth(double w)
{
    m_wantsLayer = true;
    m_layer.borderWidth = qMax(0.0, w);
    layerDidChange();
}

void KFLayerHost::setLayerBorderColor(const QColor& c)
{
    m_wantsLayer = true;
    m_layer.borderColor = c;
    layerDidChange();
}

void KFLayerHost::setLayerCornerRadius(double r)
{
    m_wantsLayer = true;
    m_layer.cornerRadius = qMax(0.0, r);
    layerDidChange();
}

void KFLayerHost::setLayerStyle(const KFLayerStyle& s)
{
    m_wantsLayer = true;
    m_layer = s;
    layerDidChange();
}

void KFLayerHost::paintLayerBackground(QPainter& p, const QRectF& bounds) const
{
    if (m_layer.backgroundColor.isValid() && m_layer.backgroundColor.alpha() > 0)
        kf::fillRoundedRect(p, bounds, m_layer.cornerRadius, m_layer.backgroundColor);
}

void KFLayerHost::paintLayerBorder(QPainter& p, const QRectF& bounds) const
{
    if (m_layer.borderWidth > 0 && m_layer.borderColor.isValid() && m_layer.borderColor.alpha() > 0)
        kf::strokeInsideRect(p, bounds, m_layer.cornerRadius, m_layer.borderWidth, m_layer.borderColor);
}

namespace kf {

static QPainterPath roundedPath(const QRectF& r, double radius)
{
    QPainterPath path;
    // The radius is held to half the shorter side, so the corners cannot overlap: a 20 x 10
    // rectangle with radius 8 gets 5.
    const double rr = qMin(radius, qMin(r.width(), r.height()) / 2.0);
    if (rr > 0)
        path.addRoundedRect(r, rr, rr);
    else
        path.addRect(r);
    return path;
}

void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& c)
{
    if (r.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(roundedPath(r, radius));
    p.restore();
}

void strokeInsideRect(QPainter& p, const QRectF& r, double radius, double width, const QColor& c)
{
    if (r.isEmpty() || width <= 0)
        return;
    // The border is a filled ring, the outer shape minus an inner one, so none of it falls outside
    // r. The inner radius shrinks by the width to keep the band even: radius 5 and width 2 give 3.
    // When the width leaves no inner area, the whole shape is filled.
    const QRectF inner = r.adjusted(width, width, -width, -width);
    QPainterPath ring = roundedPath(r, radius);
    if (!inner.isEmpty())
        ring = ring.subtracted(roundedPath(inner, qMax(0.0, radius - width)));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(ring);
    p.restore();
}

} // namespace kf
