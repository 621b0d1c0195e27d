#pragma once
// The file panels of the shell: the open panel for project files, the save
// panels for a project ("pve") and an archive ("zip"). Each runner can be
// replaced (tests answer for the user).

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace KFFilePanels {

// Modal open panel: "pve" files only, several may be chosen, no folders.
// The chosen paths in the panel's order; empty when cancelled.
QStringList runOpenPanel(QWidget* parent);
// Modal save panel with a proposed name, only files with `suffix` ("pve",
// "zip"), folder creation allowed, titled with the command it serves (the
// platform's "save as" without one). The chosen path (always ending in
// ".<suffix>"); empty when cancelled.
QString runSavePanel(QWidget* parent, const QString& name, const QString& suffix,
                     const QString& title = QString());
// The same as a sheet on `window` (window-modal): returns at once and calls
// `done` later with the chosen path, or an empty one when cancelled.
void beginSaveSheet(QWidget* window, const QString& name, const QString& suffix,
                    std::function<void(const QString&)> done);

// The folder a panel for files of `suffix` starts in: the last folder used
// for that kind of file (kept in the settings), else the user's Videos
// folder, else the home folder. Never the working folder.
QString startFolder(const QString& suffix);
// Keeps the folder of `path` as the last one used for files of `suffix`.
void rememberFolder(const QString& suffix, const QString& path);

// `path` with ".<suffix>" appended unless it ends with it (any case).
QString withSuffix(const QString& path, const QString& suffix);

using OpenRunner = std::function<QStringList(QWidget*)>;
using SaveRunner = std::function<QString(QWidget*, const QString& name, const QString& suffix)>;
void setOpenRunner(OpenRunner r);
// Also answers the sheets (at once, from the event loop).
void setSaveRunner(SaveRunner r);

} // namespace KFFilePanels
