#pragma once
// Pictures of the application's own windows, for checking the looks without
// a screen grabber. With REELWRIGHT_SCREENSHOT_DIR set, every visible window
// is saved there as "<window name>.png" once REELWRIGHT_SCREENSHOT_DELAY_MS
// (default 1500) have passed; with REELWRIGHT_SCREENSHOT_QUIT=1 the
// application then ends at once (as the Quit command does).

#include <QString>
#include <QStringList>

namespace KFScreenshots {
// Saves every visible top-level window into `folder`; answers the files written.
QStringList grabWindows(const QString& folder);
// Arms the environment's request, if any.
void armFromEnvironment();
}
