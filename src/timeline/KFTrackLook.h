#pragma once
// The colours of a clip on the timeline: its box, its border and that of its
// transition badge and zoom segments (selected or not), the badge's ground and
// the hatching of a clip whose file is missing.
#include <QColor>

namespace kftl::look {

inline const QColor kClipBackground(30, 60, 90);
inline const QColor kBorder(46, 54, 78);
inline const QColor kBorderSelected(255, 237, 209);
inline const QColor kBadgeBackground(64, 86, 151);
inline const QColor kOfflineBackground(70, 28, 28);
inline const QColor kOfflineHatch(150, 50, 50);
constexpr double kBorderWidth = 2.0;

} // namespace kftl::look
