#pragma once
// The backing "layer" of our self-painted views: a background colour, a border
// drawn inside the bounds over the content, and a corner radius, as the panels set
// them on their views. A widget that paints one derives from KFLayerHost; the view
// helpers (ViewFrame) and the button extension reach it through that interface.

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

struct KFLayerStyle {
    QColor backgroundColor;      // invalid or transparent: nothing painted
    double borderWidth = 0.0;
    QColor borderColor;          // invalid: clear
    double cornerRadius = 0.0;
};

class KFLayerHost {
public:
    virtual ~KFLayerHost() = default;

    const KFLayerStyle& layerStyle() const { return m_layer; }
    void setLayerBackgroundColor(const QColor& c);
    void setLayerBorderWidth(double w);
    void setLayerBorderColor(const QColor& c);
    void setLayerCornerRadius(double r);
    void setLayerStyle(const KFLayerStyle& s);

    // Whether the view is layer-backed (turned on by the first layer setting).
    bool wantsLayer() const { return m_wantsLayer; }
    void setWantsLayer(bool on) { m_wantsLayer = on; }

protected:
    // Called after a layer property changed; the widget repaints.
    virtual void layerDidChange() = 0;

    // Paint the background (before the content) and the border (after it).
    void paintLayerBackground(QPainter& p, const QRectF& bounds) const;
    void paintLayerBorder(QPainter& p, const QRectF& bounds) const;

private:
    KFLayerStyle m_layer;
    bool m_wantsLayer = false;
};

namespace kf {
// Fills (rounded when radius > 0) a rectangle; crisp edges for square corners.
void fillRoundedRect(QPainter& p, const QRectF& r, double radius, const QColor& c);
// A border of the given width inside r, following the corner radius.
void strokeInsideRect(QPainter& p, const QRectF& r, double radius, double width, const QColor& c);
}
