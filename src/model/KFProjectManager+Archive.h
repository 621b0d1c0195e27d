#pragma once
// Archiving a project: a zip that carries the project file together with
// copies of its local media, so that the project can move to another machine.
//
// Inside the zip every entry begins with the archive name (the zip's file
// name without its extension):
//   <name>/<name>.pve     the project file, TimeZoom 360, media as "?Material\..."
//   <name>/Material/      one copy of each local media file and of its cover,
//                         of each reversed clip and each background picture
//   <name>/Library/       the library packages the items use (transitions,
//                         animations, text templates, effects, filters,
//                         overlays, stickers, music), laid out as the per-user
//                         library folder is; the project names them in their
//                         library form ("*..."), and opening the project puts
//                         back into that folder what is missing there
//
// No path in the archived project names a file outside the archive: media
// take the archive form ("?Material\..."), library items the library form,
// masks and the music cover the resource form.
//
// The folder that is zipped is built in a hidden staging folder beside the
// chosen zip and removed afterwards; the archive name is used only as the
// entries' prefix, so a folder of that name next to the zip is never read,
// zipped or deleted. The finished zip replaces the chosen path in one rename.
// A failed or cancelled archive leaves no zip and no staging folder behind,
// and leaves the changed flag alone.
#include "KFProjectManager.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

struct KFArchiveResult {
    bool ok = false;
    bool cancelled = false;
    QString errorMessage; // for the user when it failed (not after a cancel)
    QString zipFile;      // the chosen zip path
    // Files of items that were away when the archive was made: their records are in
    // it, their copies are not (the archive is whole but for them).
    QStringList leftOut;
    explicit operator bool() const { return ok; }
};

class KFProjectArchiving
{
public:
    using CategoryList = KFProjectManager::CategoryList;
    using MaterialDic = KFProjectManager::MaterialDic;
    using ProgressBlock = std::function<void(double)>;
    using CancelCheck = std::function<bool()>;

    // The archive name of a zip path: its file name without the extension.
    static QString archiveName(const QString& zipPath);

    // Stores the zip path the user chose (archiveZipFile) and the name of the
    // project file inside (archivePVEFile: the zip's folder joined with
    // "<name>.pve"; only its last component is used). Creates nothing on
    // disk: the archive step makes its own staging folder. Main thread.
    static void setArchiveZipFile(const QString& zipPath);

    // Builds and zips the archive; meant for a background thread. Uses
    // zipFile, or archiveZipFile() when empty. Progress runs from 0 to 0.5
    // while the items are copied (one step per item) and from 0.5 to 1 while
    // the zip is written (one step per entry). `cancelled`, and the archive's
    // cancel flag isCancelArchive (reset when the step starts), are asked
    // after the copying and before each zip entry. Only a finished archive
    // clears the changed flag. A local media file that cannot be copied fails
    // the archive (the zip would not open elsewhere). Archive steps never
    // overlap: a second one waits for the first to end. `screen` is the
    // primary screen's size for the file's header, read on the GUI thread by
    // the caller (ProjectFileWriter::primaryScreenSize()).
    static KFArchiveResult archivePVEToZipFile(const QString& zipFile, const CategoryList& rows,
                                               const MaterialDic& items, const ProgressBlock& progress,
                                               const CancelCheck& cancelled = CancelCheck(),
                                               const QSize& screen = QSize());
    // True while an archive step runs (also a cancelled one that has not
    // ended yet).
    static bool isRunning();
};
