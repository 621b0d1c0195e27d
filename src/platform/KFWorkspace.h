#pragma once
// Showing a file in the desktop's file manager: the file manager's ShowItems
// call on the session bus, falling back to opening the file's folder.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <functional>

namespace KFWorkspace {

// The ShowItems call for a file: the file's URL as the one item, no startup id.
// The path travels as a typed D-Bus argument, so no character of a file name
// needs quoting.
QDBusMessage showItemsMessage(const QString& filePath);

// Shows the file selected in the file manager; when the call fails (no session
// bus, no file manager answering), opens the folder holding it (or the path
// itself when it is a folder) through QDesktopServices. Returns at once; `done`
// (optional) learns on the main thread whether the ShowItems call worked.
void selectFile(const QString& filePath, std::function<void(bool shownByCall)> done = {});
// The same on a given bus connection.
void selectFile(const QString& filePath, const QDBusConnection& bus, std::function<void(bool shownByCall)> done);

} // namespace KFWorkspace
