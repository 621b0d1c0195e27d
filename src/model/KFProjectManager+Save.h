#pragma once
// Saving the open project: the project file, the draft "draft.pve", and
// forgetting the project when its window closes.
//
// The timeline owns the live rows and items while the user edits and hands
// them to these operations (rows top to bottom; items by decimal row index,
// "0" = first row, each row's items in the order of its clip views). Clip
// views are turned into that form with KFTrackMaterialViews::items().
//
// Every write is atomic: the text goes to a temporary file beside the target,
// which then replaces it; a failed or interrupted write leaves the old file
// as it was. Failures come back with a message the caller shows the user
// (showSaveFailure). Main thread; the draft may also be written in the
// background, one draft write or deletion at a time.
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFTrackCategoryModel.h"
#include "ProjectFileWriter.h"
#include "ProjectItemMapping.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The outcome of a write: ok, or a message for the user.
struct KFProjectWriteResult {
    bool ok = false;
    QString errorMessage;
    explicit operator bool() const { return ok; }
    static KFProjectWriteResult success() { return {true, QString()}; }
    static KFProjectWriteResult failure(const QString& message) { return {false, message}; }
};

class KFProjectSaving
{
public:
    using CategoryList = KFProjectManager::CategoryList;
    using MaterialDic = KFProjectManager::MaterialDic;
    using ProgressBlock = std::function<void(double)>;

    // The file name of the draft in the draft folder.
    static QString draftFileName() { return QStringLiteral("draft.pve"); }

    // The record tree of the given rows and items: header from the open
    // project (shape, totalTime, seekTime), the screen and the machine, one
    // line per row that holds items. Main thread.
    static KFProjectModelPtr buildProjectModel(const CategoryList& rows, const MaterialDic& items);
    // The same with the header given (any thread). In archive mode TimeZoom is
    // 360 and the item mapping copies the media into the archive folder,
    // stepping `run` and reporting its progress.
    static KFProjectModelPtr buildProjectModel(const ProjectFileWriter::Header& header, const CategoryList& rows,
                                               const MaterialDic& items,
                                               const ProgressBlock& progress = ProgressBlock(),
                                               MappingProgress* run = nullptr);

    // buildProjectModel(rows, items) in two steps, so that the records can be
    // formed behind the main thread: readProject takes the values they need (main
    // thread), buildProjectModel(values) forms them on any thread.
    struct TrackValues {
        int64_t trackType = -1;
        ProjectItemMapping::TrackValues items;
        KFPVEUnknownKeys unknownKeys;
    };
    struct ProjectValues {
        ProjectFileWriter::Header header;
        QList<TrackValues> tracks;
    };
    static ProjectValues readProject(const CategoryList& rows, const MaterialDic& items,
                                     ProjectItemMapping::RecordReserve* reserve = nullptr);
    static KFProjectModelPtr buildProjectModel(ProjectValues values);

    // Writes the project file of the rows and items to `path`, atomically.
    // Leaves the changed flag alone; when asked, hands back the text the changed
    // mark compares (ProjectMark::markText) of what was written.
    static KFProjectWriteResult savePVEToFile(const QString& path, const CategoryList& rows,
                                              const MaterialDic& items, QByteArray* markText = nullptr);

    // The save of the menu and of closing: savePVEToFile to `path` (the open
    // project's file when empty). Only a save that worked clears the changed
    // flag; a failed one keeps it, so the caller keeps the window open and the
    // draft in place. An empty path with no project file fails.
    static KFProjectWriteResult saveProject(const CategoryList& rows, const MaterialDic& items,
                                            const QString& path = QString());

    // The draft's path when the draft file exists, else "".
    static QString draftFilePath();
    // Writes the draft from the rows and items: the new "draft.pve" replaces
    // the old one atomically, and only then are other ".pve" files (any case)
    // in the draft folder removed. A failed write keeps the old draft.
    static KFProjectWriteResult savePVEToDraftWithArray(const CategoryList& rows, const MaterialDic& items);
    // The same with only the values of the rows and items read here (a
    // snapshot, readProject); the records are formed, and their text made and
    // written, on the draft's own thread (dispatch::userFileAsync), and `done` gets
    // the outcome on the main thread (dropped when `context` has gone). A write
    // or deletion of the draft asked for after it wins: this one is then dropped
    // without calling `done`. Main thread.
    static void savePVEToDraftInBackground(const CategoryList& rows, const MaterialDic& items,
                                           std::function<void(const KFProjectWriteResult&)> done,
                                           QObject* context = nullptr);
    // The same from a project record already formed (the changed mark's, of the
    // timeline as it is now), with the open project's playhead and length: nothing
    // is read on the main thread. The record is only read, also when shared.
    static void savePVEToDraftInBackground(std::shared_ptr<const KFProjectModel> formed,
                                           std::function<void(const KFProjectWriteResult&)> done,
                                           QObject* context = nullptr);
    // Makes ahead, behind the main thread, the records a draft of `items` items
    // is formed in, so that the snapshot taken on the main thread allocates
    // none of them (the first draft of a project included); each background
    // write makes those of the next one after it has written. Any thread.
    static void prepareDraft(int items);
    // A draft names the project file it holds the work of (its header's "DraftOf",
    // the open project's file when the draft was asked for; none for an untitled
    // project). draftOwner reads it from a draft file ("" when none);
    // takeDraftOwner takes it out of the header members a file was read with (the
    // opening does, for every file), so that it never reaches a save of the project.
    static QString draftOwner(const QString& draftPath);
    static QString takeDraftOwner(KFPVEUnknownKeys& headerKeys);
    // Removes every ".pve" file (any case) directly in the draft folder; true
    // when the folder exists.
    static bool deleteDraftFile();
    // Removes what draft writes killed midway left in the draft folder (parts of a
    // draft under a temporary name). At start, once this process owns the folder.
    static void removeDraftLeftovers();

    // Forgets the open project: no file, no hand-over rows or items, no draft,
    // no kept header keys, the preview composition's scenes and captions
    // cleared and its display ratio 0. Shape, times, record tree and flags keep
    // their values.
    static void clearProjectData();

    // Tells the user that a save failed (a window-modal message over parent,
    // or an application-modal one without); does not wait for the answer. With
    // `saveAs`, the message offers 另存为…, which calls it once the box has gone.
    static QPointer<QMessageBox> showSaveFailure(QWidget* parent, const QString& message,
                                                 std::function<void()> saveAs = {});
};
