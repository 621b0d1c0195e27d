#pragma once
// Showing a file in the desktop's file manager: the file manager's ShowItems
// call on the session bus (through gdbus or dbus-send, whichever is
// installed), falling back to opening the file's folder.

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace KFWorkspace {

struct Command {
    QString program;
    QStringList arguments;
};

// The ShowItems calls to try for a file, in order (gdbus, then dbus-send),
// for the tools found on PATH.
std::vector<Command> showItemsCommands(const QString& filePath);

// Shows the file selected in the file manager; when no call works, opens the
// folder holding it (or the path itself when it is a folder). Returns at once;
// `done` (optional) learns whether the ShowItems call worked.
void selectFile(const QString& filePath, std::function<void(bool shownByCall)> done = {});

} // namespace KFWorkspace
