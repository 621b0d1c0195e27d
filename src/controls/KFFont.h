#pragma once
// The editor's user-interface font. Sizes are in points of the layout, which we
// draw one point to one device-independent pixel, so a "system font 12" is a font
// whose pixel size is 12 whatever the screen's DPI.

#include <QFont>

namespace kf {

// The system font of the given size (pixel size, rounded), regular or bold.
QFont systemFont(double size, bool bold = false);

} // namespace kf
