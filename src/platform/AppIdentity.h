#pragma once
// The application's name and identifier, and the per-user cache folder.

#include <QString>

namespace AppIdentity {

// Sets the organisation and application names (and the desktop file name) so
// that QSettings and QStandardPaths use the places of this application. Call
// once, right after the QApplication is made.
void apply();

// "org.reelwright.Reelwright"
QString bundleIdentifier();

// "Reelwright"
QString applicationName();

// $XDG_CACHE_HOME/org.reelwright.Reelwright (falling back to
// ~/.cache/org.reelwright.Reelwright). Not created here.
QString appCacheDir();

// $XDG_DATA_HOME/org.reelwright.Reelwright (falling back to
// ~/.local/share/org.reelwright.Reelwright): files the user's projects rely
// on, which must outlive a cleared cache. Not created here.
QString appDataDir();

} // namespace AppIdentity
