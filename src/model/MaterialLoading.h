#pragma once
// What the project loader needs of the material library while it reads items: the
// item type of a file record, the download of a package missing from the cache, and
// the reversed copy of a clip made again.
#include "KFMaterialType.h"

#include <QString>

#include <functional>

class KFPVEMaterialModel;

class MaterialLoading {
public:
    using CancelCheck = std::function<bool()>;

    // The item type of a file record whose MaterialType holds its row's track type:
    // by the extension of the FilePath's file name (and "/effect/" for effects rows).
    // On the main and picture-in-picture rows a file with moving pictures (as its
    // probe found them) is a video whatever its extension; a sticker is one of the
    // library's stickers.
    static KFMaterialType switchTrackTypeToMaterialType(const KFPVEMaterialModel& record);
    static KFMaterialType switchTrackTypeToMaterialType(uint64_t trackType, const QString& filePath,
                                                        bool movingPicture = false);

    // The longest the loader waits for one package (the transfer itself fails after
    // 15 s without data).
    static constexpr int kDefaultWaitMs = 120000;

    // Downloads the package at `url` into the folder of `filePath` (named after the
    // file's name up to its first ".") and unpacks it when it is a zip, then returns;
    // a zip that does not unpack is removed from the cache.
    // Meant for the loading thread: it waits for the download, which runs on the main
    // thread, at most waitMs, and returns early when `cancelled` answers true (by
    // default the open's cancel flag of KFProjectManager). On the main thread it keeps
    // the event loop running while it waits. True when the file at filePath exists
    // afterwards.
    static bool downPackage(const QString& url, const QString& filePath, int waitMs = kDefaultWaitMs,
                            CancelCheck cancelled = CancelCheck());

    // What the material server's catalogue says of a library item.
    struct CatalogueAnswer {
        bool asked = false; // the server answered (with or without the item)
        QString package;    // the address of the item's package; empty when it lists none
    };
    // Asks the material server's catalogue of `kind` ("text", "effect", ...; not the
    // music kinds) for the item named `itemName`: the categories, then their item
    // lists until one names it. For the loading thread, as downPackage is (the
    // requests run on the main thread). A kind's catalogue is asked once a run for
    // each server address; a failed asking is not kept.
    static CatalogueAnswer askCatalogue(const QString& kind, const QString& itemName, int waitMs = kDefaultWaitMs,
                                        CancelCheck cancelled = CancelCheck());

    // Has the engine write the reversed copy of `source` to `reversePath`. The engine
    // writes a temporary file beside the target that replaces it only when the job
    // succeeded, so a failed job leaves no partial clip behind. `cancelled` (by default
    // the open's cancel flag of KFProjectManager) is watched while the job runs and
    // stops it at once, leaving nothing behind. True on success.
    static bool reverseMaterialFile(const QString& source, const QString& reversePath,
                                    CancelCheck cancelled = CancelCheck());
};
