#pragma once
// Opening a project, in two stages.
//
// First the project file is read and checked: readFile() on a background
// thread (behind the loading window, whose Cancel stops it through
// cancelReads()), then adoptFile() on the main thread; openFile() does both at
// once. A file that cannot be read, is not JSON, is cut short, damaged or too
// large fails with a message for the user and changes nothing: the open
// project stays as it was and the caller posts no open notification. A file
// that reads becomes the project being opened (its path, record tree and
// picture shape); the project before it is remembered until the load ends.
//
// initProjectData() then builds the track rows and their items on a
// background thread (KFOpenProgressViewController runs it behind its dialog).
// It writes only the load's counters to KFProjectManager and answers the rows
// and items; finishLoad() on the main thread hands them over (categoryArray,
// materialArrayDic) for the timeline to take. A cancelled load hands nothing
// over: the partial project is discarded and the project from before
// openFile() is put back, so the file being opened is never left as the
// project's path with only part of its items.
#include "KFProjectManager.h"
#include "KFProjectModel.h"
#include "KFTrackCategoryModel.h"
#include "ProjectFileReader.h"
#include "ProjectItemMapping.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct KFProjectOpenResult {
    bool ok = false;
    QString errorMessage; // for the user; empty on success
    explicit operator bool() const { return ok; }
};

class KFProjectOpening
{
public:
    using CategoryList = KFProjectManager::CategoryList;
    using MaterialDic = KFProjectManager::MaterialDic;
    using LineList = QList<KFPVETimeLineModelPtr>;
    using ProgressBlock = std::function<void(double)>;

    // Reads the project file (see above). On success: projectFile = the
    // file's absolute path ("" when the file holds no line), projectModel =
    // its records with the lines renumbered and ordered, the picture shape
    // from its header.
    static KFProjectOpenResult openFile(const QString& path);
    // The first half of openFile(), for any thread: the file's records, or a
    // message. A read in progress ends soon after cancelReads() (its result
    // then says cancelled).
    static ProjectFileReader::Result readFile(const QString& path);
    // Stops every read that runs now (Cancel, quitting).
    static void cancelReads();
    // True while a readFile() runs (also a cancelled one that has not ended yet).
    static bool isReadRunning();
    // The second half, on the main thread: the read file becomes the project
    // being opened (see openFile). A failed or cancelled read changes nothing.
    static KFProjectOpenResult adoptFile(const QString& path, const ProjectFileReader::Result& read);
    // openFile() with the draft file; fails with an empty message when there
    // is no draft.
    static KFProjectOpenResult openDraftFile();

    // What a load built.
    struct LoadResult {
        CategoryList rows;  // top to bottom
        MaterialDic items;  // decimal row index → the row's items, rows with items only
        bool cancelled = false;
        uint64_t generation = 0; // the openFile() the load belongs to
        MappingNotes notes;      // what the user is to be told about the items
    };

    // The one message of a load that has something to tell (items whose package
    // could not be fetched, damaged records left out); empty when all is well.
    static QString notesMessage(const MappingNotes& notes);

    // Builds the rows and items of projectModel; meant for a background
    // thread. Resets isCancelOpen, materialCount (the number of item records)
    // and progressCount; progress gets the fraction of records read, one call
    // per record. A cancel (isCancelOpen) ends the reading of items; the
    // result then says cancelled. Loads never overlap: a second one waits for
    // the first to end.
    static LoadResult initProjectData(const ProgressBlock& progress = ProgressBlock());

    // The row layout of ordered lines: a main row first; after a group of
    // picture-in-picture, text or music rows an empty row of the same type
    // (at most ten rows of a type); an effects or overlay group of one row
    // gets a second, empty row; picture-in-picture, text and music rows
    // always exist. Each line's items are read into the items of its row.
    static LoadResult setupTrackData(const LineList& sortedLines, const ProgressBlock& progress = ProgressBlock());

    // Main thread, after initProjectData() returned: hands a finished load
    // over and answers true; a cancelled one is discarded (discardOpen) and
    // answers false. The result of a load that belongs to an earlier
    // openFile() than the latest changes nothing and answers false.
    static bool finishLoad(const LoadResult& result);
    // Puts back the project from before openFile() (path, records, shape) and
    // forgets the open. Nothing when no open is pending.
    static void discardOpen();
    // True between a successful openFile() and finishLoad()/discardOpen().
    static bool isOpenPending();
    // True while initProjectData() runs (also a cancelled load that has not
    // ended yet).
    static bool isLoadRunning();
};
