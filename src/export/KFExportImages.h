#pragma once
// The export windows' pictures, drawn here: the format tiles "<ext>_normal",
// "<ext>_on" (under the pointer) and "<ext>_selected" for the eight
// containers, the warning icons "export_warning" and "export_warning_blue",
// and "btnSmallBrowser_On". A null image for any other name.
#include <QImage>
#include <QString>

namespace KFExportImages {
QImage imageNamed(const QString& name);
}
