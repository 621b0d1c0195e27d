#pragma once
// Pictures by name, the way the panels ask for them ("popup_warning", "ico_an").
// A name is looked up, in this order, as ":/images/<name>.svg", ":/images/<name>.png",
// ":/images/<name>" and finally as a file path. SVGs are rendered at their own size
// (in points) with the screen's pixel ratio. Any folder may add pictures to the
// ":/images" prefix of its own .qrc (a static library must call Q_INIT_RESOURCE).
// The answer is cached; a missing picture gives a null QImage.

#include <QImage>
#include <QString>

namespace kf {

QImage imageNamed(const QString& name);
// The picture's size in points (its pixel size divided by its pixel ratio).
QSizeF imagePointSize(const QImage& image);

} // namespace kf
