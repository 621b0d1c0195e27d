#pragma once
// Frame shortcuts and the layer background colour of any view.
// Coordinates are the widget's geometry in its parent (top-left origin).
// setBackgroundColor() paints the view's layer (views deriving from KFLayerHost)
// or, for other widgets, fills their background with the colour;
// backgroundColor() answers black whatever was set (read the layer instead).

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QWidget;

namespace ViewFrame {

double x(const QWidget* v);
double y(const QWidget* v);
double width(const QWidget* v);
double height(const QWidget* v);
void setX(QWidget* v, double x);
void setY(QWidget* v, double y);
void setWidth(QWidget* v, double w);
void setHeight(QWidget* v, double h);
QSizeF size(const QWidget* v);
void setSize(QWidget* v, const QSizeF& s);
QPointF origin(const QWidget* v);
void setOrigin(QWidget* v, const QPointF& p);

void setBackgroundColor(QWidget* v, const QColor& c);
QColor backgroundColor(const QWidget* v);
// The colour the view's layer shows now (invalid when none was set).
QColor layerBackgroundColor(const QWidget* v);

} // namespace ViewFrame
