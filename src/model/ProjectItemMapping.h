#pragma once
// The items of one timeline track as material records of the project file,
// and the records of one line back as timeline items.
//
// Writing (itemsToRecords) serves the project file, the draft and the archive:
// in archive mode each local media file and its cover are copied into the
// archive folder's "Material" folder and the records name the copies
// ("?Material\<base>_<hash>.<ext>"). Network materials keep their network
// form ("*...") and are never copied.
//
// Reading (recordsToItems) resolves the path forms ("*" the network-material
// folder, "?" the folder of the project file being read), fetches a missing
// material package, has a missing reversed copy made again, and rebuilds each
// item with a fresh VEMedia holding every stored setting. Records whose file is
// missing, whose package the catalogue does not know, or whose path would lead
// outside its root folder are skipped. Reading does not mark the project changed.
//
// Record values are held decoded (one backslash per separator, real
// characters): the project-file writer and reader do the file's escaping.
//
// Music items (kind 12) keep their speed, volume, fades, voice effect and
// noise level in their VEAudio; those keys are written from and read into the
// audio for them.
#include "KFProjectModel.h"
#include "KFTrackMaterialModel.h"

#include <QList>

#include <cstdint>
#include <functional>
#include <memory>

class SubtitleParam;

class ProjectItemMapping
{
public:
    using ProgressBlock = std::function<void(double)>;
    using ItemList = QList<KFTrackMaterialModelPtr>;
    using RecordList = QList<KFPVEMaterialModelPtr>;
    using TextRecordList = QList<KFPVETextModelPtr>;
    using LayerList = KFTrackMaterialModel::SubtitleList;
    using CaptionList = QList<std::shared_ptr<SubtitleParam>>;

    // The records of a track's items (given in the clip views' order) for a
    // line of type lineType. Items are taken last to first; on the main video
    // line (0) the records come out ordered by start time. Each item adds one
    // to the project manager's progressCount; the block gets
    // progressCount / materialCount × 0.5 (the first half of an archive).
    static RecordList itemsToRecords(const ItemList& items, uint64_t lineType, bool isArchive,
                                     const ProgressBlock& progress = ProgressBlock());
    // One record per text layer, in order.
    static TextRecordList layersToRecords(const LayerList& layers);
    // One record per free caption, in order.
    static TextRecordList captionsToRecords(const CaptionList& captions);

    // The items of a line's records for the timeline track type trackType.
    // An open cancelled before or during the call gives an empty list. Each
    // record (read or skipped) adds one to progressCount; the block gets
    // progressCount / materialCount.
    static ItemList recordsToItems(const RecordList& records, uint64_t trackType,
                                   const ProgressBlock& progress = ProgressBlock());
    // Text layers of records: TextType 0 a text layer, 1 a colour layer, any
    // other a plain layer with place, angle and animation only.
    static LayerList recordsToLayers(const TextRecordList& records);
    static CaptionList recordsToCaptions(const TextRecordList& records);

    // ---- pieces, public for tests ---------------------------------------------
    // "<base>_<hash>.<ext>" for an archive copy of `path` (base: the file name up
    // to its first ".", ext: after its last "."; both the whole name without ".").
    static QString archiveCopyName(const QString& path);
    static QString archiveCoverName(const QString& path);  // "<base>_<hash>.png"
    // root + "/" + relative, cleaned; "" when the result would lie outside root.
    static QString resolveUnder(const QString& root, const QString& relative);
};
