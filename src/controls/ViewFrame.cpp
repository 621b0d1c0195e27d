/*
 * Reads and changes a widget's geometry one part at a time, and gives it a background colour. Each
 * frame setter copies the current geometry, alters one part and passes the whole rectangle to
 * setFrame(). A colour goes either to the widget's layer or to its palette and a property, and
 * layerBackgroundColor() reads it back from the same place.
 */
#include "ViewFrame.h"

#include "KFLayer.h"

#include <QWidget>

namespace ViewFrame {

double x(const QWidget* v) { return v->geometry().x(); }
double y(const QWidget* v) { return v->geometry().y(); }
double width(const QWidget* v) { return v->geometry().width(); }
double height(const QWidget* v) { return v->geometry().height(); }

static void setFrame(QWidget* v, const QRectF& r)
{
    // Qt geometry is whole pixels, so 10.6 is stored as 11 and read back as 11. The widget must
    // not be null.
    v->setGeometry(r.toRect());
}

void setX(QWidget* v, double nx)
{
    QRectF r = v->geometry();
    // Moving keeps the width; setLeft() would hold the right edge and resize instead.
    r.moveLeft(nx);
    setFrame(v, r);
}

void setY(QWidget* v, double ny)
{
    QRectF r = v->geometry();
    r.moveTop(ny);
    setFrame(v, r);
}

void setWidth(QWidget* v, double w)
{
    QRectF r = v->geometry();
    r.setWidth(w);
    setFrame(v, r);
}

void setHeight(QWidget* v, double h)
{
    QRectF r = v->geometry();
    r.setHeight(h);
    setFrame(v, r);
}

QSizeF size(const QWidget* v) { return v->geometry().size(); }

void setSize(QWidget* v, const QSizeF& s)
{
    QRectF r = v->geometry();
    r.setSize(s);
    setFrame(v, r);
}

QPointF origin(const QWidget* v) { return v->geometry().topLeft(); }

void setOrigin(QWidget* v, const QPointF& p)
{
    QRectF r = v->geometry();
    r.moveTopLeft(p);
    setFrame(v, r);
}

void setBackgroundColor(QWidget* v, const QColor& c)
{
    if (!v)
        return;
    // The layer host is a second base beside the widget class, so only a run-time cast can find
    // it.
    if (auto* host = dynamic_cast<KFLayerHost*>(v)) {
        host->setWantsLayer(true);
        host->setLayerBackgroundColor(c);
        return;
    }
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, c);
    v->setPalette(pal);
    // Without this flag Qt does not fill a child widget with its palette's Window colour.
    v->setAutoFillBackground(true);
    // Remembers the colour for layerBackgroundColor(), which answers an invalid colour for a
    // widget that never got one.
    v->setProperty("kfLayerBackground", c);
}

QColor backgroundColor(const QWidget*)
{
    return Qt::black;
}

QColor layerBackgroundColor(const QWidget* v)
{
    if (!v)
        return {};
    if (auto* host = dynamic_cast<const KFLayerHost*>(v))
        return host->layerStyle().backgroundColor;
    return v->property("kfLayerBackground").value<QColor>();
}

} // namespace ViewFrame
