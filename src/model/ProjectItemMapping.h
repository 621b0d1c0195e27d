#pragma once
// The items of one timeline track as material records of the project file,
// and the records of one line back as timeline items.
//
// Writing (itemsToRecords) serves the project file, the draft and the archive:
// in archive mode each local media file and its cover, each reversed clip and
// each background picture are copied into the archive folder's "Material"
// folder and the records name the copies ("?Material\<base>_<hash>.<ext>").
// Network materials keep their network form ("*..."); the archive carries
// their packages in its "Library" folder, laid out as the library folder is
// (online music under the name its "*Music" form gives it).
//
// Reading (recordsToItems) resolves the path forms ("*" the network-material
// folder, "?" the folder of the project file being read), puts back into the
// library folder a missing package that the archive beside the project file
// carries, else fetches it, has a missing reversed copy made again, and
// rebuilds each item with a fresh VEMedia holding every stored setting. A
// library file (item, transition or animation) that can be neither restored
// nor fetched keeps its item and is named in the load's notes; records whose
// path would lead outside its root folder are skipped. Reading does not mark
// the project changed.
//
// What a file says is bounded before it reaches the timeline: a record whose
// out point lies before its in point is left out (and named in the load's
// notes); a speed, volume, fade or zoom-region time outside the range the
// editor offers (KFPVE::kMinSpeed and the rest) reads as the nearest in it,
// the item named in the notes, so that the next save writes it in range; a
// zoom region never ends before it starts. A reversed copy is only ever made inside the
// per-user reverse folder: a ReverseFile that is missing and lies elsewhere
// (a file from another machine, or one that names any path) is made again
// there under a name taken from the source, and the item plays that copy.
// A package that cannot be fetched keeps its item, read from its record, and
// is named in the load's notes. A path the editor does not follow (an item's,
// an animation's or a transition's file leading out of the library folder or
// the project's folder, a mask reference that is no mask of the editor's) is
// named in the notes too, with what it belongs to: the next save leaves it out.
//
// Record values are held decoded (one backslash per separator, real
// characters): the project-file writer and reader do the file's escaping.
//
// Music items (kind 12) keep their speed, volume, fades, voice effect and
// noise level in their VEAudio; those keys are written from and read into the
// audio for them.
#include "KFProjectModel.h"
#include "KFTrackMaterialModel.h"

#include <QColor>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The progress of one run that writes records (an archive): items done out of
// all. Each run has its own, so a draft written meanwhile never moves it.
class MappingProgress
{
public:
    explicit MappingProgress(int64_t total = 0) : m_total(total) {}
    int64_t total() const { return m_total.load(); }
    int64_t done() const { return m_done.load(); }
    // One more item done; answers done / total, between 0 and 1.
    double step();

private:
    std::atomic<int64_t> m_total{0};
    std::atomic<int64_t> m_done{0};
};

// What a load has to tell the user: items whose package could not be fetched
// and damaged records that were left out, each name once, in reading order.
struct MappingNotes {
    QStringList unfetched;
    QStringList damaged;
    QStringList missing;    // media files not found: their items are kept offline
    QStringList unreadable; // media files that cannot be read: kept offline too
    QStringList speeds;     // items whose stored speed the editor does not offer
    QStringList ranges;     // items with a volume, fade or zoom-region time beyond the editor's ranges
    QStringList unrestored; // library materials neither on this computer, in the archive nor known to the catalogue
    QStringList refused;    // paths that lead out of their folder (or no mask of the editor's): not used, not saved
    QStringList placed;     // picture items saved without a placement: fitted into the picture
    QString newerVersion;   // the ProjectVer of a file written by a newer version
    QStringList layers;     // text templates that now hold another number of layers than their items saved
    QStringList sequenced;  // main-row clips saved over the clip before them: placed after it
    QStringList undrawn;    // items with settings kept but drawn by nothing here
    bool isEmpty() const
    {
        return unfetched.isEmpty() && damaged.isEmpty() && missing.isEmpty() && unreadable.isEmpty()
            && speeds.isEmpty() && ranges.isEmpty() && unrestored.isEmpty() && refused.isEmpty()
            && placed.isEmpty() && newerVersion.isEmpty() && layers.isEmpty() && sequenced.isEmpty()
            && undrawn.isEmpty();
    }
};

class ProjectItemMapping
{
public:
    using ProgressBlock = std::function<void(double)>;
    using ItemList = QList<KFTrackMaterialModelPtr>;
    using RecordList = QList<KFPVEMaterialModelPtr>;
    using TextRecordList = QList<KFPVETextModelPtr>;
    using LayerList = KFTrackMaterialModel::SubtitleList;

    // The records of a track's items (given in the clip views' order) for a
    // line of type lineType. Items are taken last to first; on the main video
    // line (0) the records come out ordered by start time (those of one start
    // time in the views' order). With a run's
    // progress, each item steps it and the block gets its fraction × 0.5 (the
    // first half of an archive); a save or draft passes none.
    static RecordList itemsToRecords(const ItemList& items, uint64_t lineType, bool isArchive,
                                     const ProgressBlock& progress = ProgressBlock(),
                                     MappingProgress* run = nullptr);

    // The same in two steps (no archive), so that a save can be made behind the
    // main thread: readItems takes what the records need from the items (main
    // thread; values and shared strings only, nothing formed), recordsOf forms the
    // records from them on any thread while the user goes on editing the items.
    struct ItemValues {
        KFPVEMaterialModelPtr rec; // every value stored as it is
        bool complete = false;     // an offline item's record: nothing left to form
        // What takes its file form, as the item had it.
        QString filePath, coverPath, archiveCover, maConfig, mask, transFile, transCover;
        QColor background;
    };
    struct TrackValues {
        uint64_t lineType = 0;
        QString root; // the network-material folder
        QList<ItemValues> items; // last to first
    };
    // Records made ahead for readItems to fill (the reserve is filled on any
    // thread): taking the values of a long project on the main thread then
    // allocates none of them, and touches no memory it has not used before.
    // When it runs out, readItems makes its records itself.
    class RecordReserve
    {
    public:
        // Makes records until `count` are in store.
        void fill(int count);
        // Up to `count` records from the store (fewer when it runs short).
        std::vector<KFPVEMaterialModelPtr> take(qsizetype count);

    private:
        QMutex m_mutex;
        std::vector<KFPVEMaterialModelPtr> m_records;
    };
    static TrackValues readItems(const ItemList& items, uint64_t lineType, RecordReserve* reserve = nullptr);
    static RecordList recordsOf(TrackValues values);
    // One record per text layer, in order.
    static TextRecordList layersToRecords(const LayerList& layers);

    // The items of a line's records for the timeline track type trackType.
    // An open cancelled before or during the call gives an empty list. Each
    // record (read or skipped) adds one to the open's progressCount; the block
    // gets progressCount / materialCount. `notes` (optional) collects what the
    // user is to be told.
    // Local media files are probed on the thread pool a batch of records ahead of
    // the (serial) reading, so the items come out in record order exactly as a
    // serial read makes them; their covers are made when a view first shows them.
    static ItemList recordsToItems(const RecordList& records, uint64_t trackType,
                                   const ProgressBlock& progress = ProgressBlock(), MappingNotes* notes = nullptr);
    // Whether the probes run on the pool (true unless set; tests compare both ways).
    static void setParallelProbing(bool parallel);
    // The item an offline item's record makes now that its local file is there again:
    // the record it was read from, at the times the timeline gave it since, read as an
    // opening (and so an export) reads it (recordsToItems), for track type trackType.
    // Null when the item keeps no record, names no local file, or its file is still
    // not there (nothing is read then: a cheap look); the item made may be offline
    // again (the file came back unreadable). The open's progress and cancel are left
    // as they were.
    static KFTrackMaterialModelPtr readAgain(const KFTrackMaterialModel& offline, uint64_t trackType);
    // Text layers of records: TextType 0 a text layer, 1 a colour layer, any
    // other a plain layer with place, angle and animation only.
    static LayerList recordsToLayers(const TextRecordList& records);

    // ---- pieces, public for tests ---------------------------------------------
    // "<base>_<hash>.<ext>" for an archive copy of `path` (base: the file name up
    // to its first ".", ext: after its last "."; both the whole name without ".").
    static QString archiveCopyName(const QString& path);
    static QString archiveCoverName(const QString& path);  // "<base>_<hash>.png"
    // root + "/" + relative, cleaned; "" when the result would lie outside root.
    static QString resolveUnder(const QString& root, const QString& relative);
    // The folder beside a saved project that keeps the library packages its items
    // use ("film.pve" → "film.assets"), laid out as the library folder is, so
    // that the project copied with it opens and renders where the library lacks them.
    static QString assetsFolder(const QString& projectFile);
    static void keepLibraryFilesBeside(const KFProjectModel& model, const QString& projectFile);
    // The reversed copy the item of `source` plays, given the record's
    // ReverseFile: the stored path when a file is there; else that path when
    // it lies directly in the per-user reverse folder; else
    // the place of a new copy of the source (KFFileManager::reversedCopyPath).
    // Empty for an empty ReverseFile.
    static QString reverseCopyPath(const QString& source, const QString& reverseFile);
};
