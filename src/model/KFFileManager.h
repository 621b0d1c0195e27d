#pragma once
// The per-user folders and caches: the draft, caption pictures, freeze frames,
// reversed clips, the material cache and the local media bin, below
// $XDG_CACHE_HOME/org.reelwright.Reelwright:
//
//   Draft/                       draft.pve
//   SubtitlesImage/              rendered caption pictures
//   ReverseTmpDir/               reversed copies of clips (made again when missing)
//   NetMaterial/
//     local/                     category.json (the bin), tempCategory.json,
//                                audioBackground.jpg, <path hash>/thumb.jpg
//     <kind folder>/             category.json, category_updatetime.json,
//                                SaveList_<id>.json,
//                                <item>/updatetime.json, thumb.<type>,
//                                       <item>.zip, <item>/ (unpacked package)
//
// Freeze-frame pictures are items of saved projects that nothing could make
// again, so they live with the user's data, where clearing the cache leaves
// them, below $XDG_DATA_HOME/org.reelwright.Reelwright:
//
//   FreezeFrame/                 freeze-frame pictures
//
// (Earlier versions kept them in the cache's FreezeFrame folder; projects that
// name a picture there find it through keptFilePath.)
//
// Every file is read and written whole. JSON files are written atomically (a
// temporary file renamed over the old one), so an interrupted write leaves the
// old file as it was. Names that come from the material server or from files
// (category, item and file names) are used only when they name one entry
// inside their folder: empty names, ".", "..", and names with a path
// separator are refused through the method's failure result.
//
// Failure is reported only through results: false, an empty string, an empty
// JSON object or an empty list.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>

// The importable extensions (without dots, comma separated).
extern const char* const KFImportFileTypes;

// Library kinds (folder names as the library names them).
enum KFLibraryKind : int64_t {
    KFLibraryKindLocal = 0,         // "local"
    KFLibraryKindOpening = 1,       // "opening"
    KFLibraryKindBackdrop = 2,      // "backdrop"
    KFLibraryKindText = 3,          // "text"
    KFLibraryKindEffect = 6,        // "effect"
    KFLibraryKindTransition = 7,    // "transition"
    KFLibraryKindFilter = 8,        // "filter"
    KFLibraryKindOverlay = 9,       // "overlay"
    KFLibraryKindSticker = 10,      // "sticker"
    KFLibraryKindCloudMusic = 11,   // "cloud_music"
    KFLibraryKindAudio = 12,        // "audio"
    KFLibraryKindMediaAnimate = 13, // "mediaAnimate"
};

class KFFileManager
{
public:
    // The one instance, made on first use (safe against concurrent first calls);
    // making it computes the paths and creates the folders.
    static KFFileManager& sharedManager();

    KFFileManager(const KFFileManager&) = delete;
    KFFileManager& operator=(const KFFileManager&) = delete;

    // ---- folders (computed once) ------------------------------------------------
    QString cachesMainPath() const { return m_cachesMainPath; }
    QString draftPath() const { return m_draftPath; }
    QString subtitlesImagePath() const { return m_subtitlesImagePath; }
    // Another folder for the caption pictures of this process (made when missing): a
    // render beside the editor keeps its own, which the editor's start does not clear.
    void setSubtitlesImagePath(const QString& path);
    QString netMaterialPath() const { return m_netMaterialPath; }
    QString audioBGImagePath() const { return m_audioBGImagePath; }  // NetMaterial/local/audioBackground.jpg
    QString freezeFramePath() const { return m_freezeFramePath; }  // in the data folder
    // Where earlier versions kept freeze frames: the cache's FreezeFrame folder.
    QString cachedFreezeFramePath() const;
    // The file a project's item names at `path`, where it is kept now: a freeze
    // frame in the cache folder of earlier versions is copied into
    // freezeFramePath() when first read (and found there from then on, also
    // once the cache has been cleared); any other path is answered unchanged.
    QString keptFilePath(const QString& path) const;
    QString runBackwardVideoPath() const { return m_runBackwardVideoPath; }

    // The same paths computed afresh; each folder is created when missing (the
    // caches folder itself comes into being with its first subfolder).
    QString customCachesMainPath() const;
    QString customDraftPath() const;
    QString customSubtitlesImagePath() const;
    QString customNetMaterialPath() const;
    QString customAudioBGImagePath() const;
    QString customFreezeFramePath() const;
    QString customRunBackwardVideoPath() const;

    // True when a folder exists there already, else whether creating it (with
    // intermediate folders) worked.
    static bool createDirectoryAtPath(const QString& path);

    // True when `name` names exactly one entry inside a folder: not empty, not
    // "." or "..", no "/", "\" or NUL.
    static bool isSafeName(const QString& name);

    // A path whose name on disk is no valid UTF-8 text reaches the editor (from the
    // command line, a file dialog, a folder listing) with U+FFFD in place of the bytes
    // it cannot read, and no file can be reached by it again. The path up to and
    // including the first such name, when `path` holds one and names nothing; else empty.
    static QString undecodableNamePart(const QString& path);

    // The largest package files the engine reads (as its package reader bounds them):
    // a transition's or filter's shader, the config.json of a transition or effect, a
    // clip animation's config.
    static constexpr qint64 kMostShaderBytes = 256 * 1024;
    static constexpr qint64 kMostPackageConfigBytes = 64 * 1024;
    static constexpr qint64 kMostAnimationConfigBytes = 1024 * 1024;
    // The bound of a transition's file by its kind: a shader, a config.json, or 0 for a
    // picture (bounded by the engine's pixel budget instead).
    static qint64 mostTransitionFileBytes(const QString& path);
    // Why the engine does not read the package file at `path` (a shader, a config, a
    // transition's picture): it is no regular file (a FIFO, a device, a folder) or it
    // is larger than `most` bytes (0: any size). Empty when it may be read, and for a
    // missing file, which is told as missing.
    static QString packageFileProblem(const QString& path, qint64 most);

    // ---- JSON files ---------------------------------------------------------------
    // The JSON object in the file; an empty object when the file is missing,
    // unreadable, not JSON or holds anything but an object.
    static nlohmann::json readDictionaryFromJsonFile(const QString& path);
    // Writes `value` pretty-printed as folder/fileName, atomically, creating the
    // folder. True when the file was replaced with at least one byte; false when
    // the folder cannot be made, the name is refused or the write failed (then
    // the old file is kept).
    static bool saveJsonData(const nlohmann::json& value, const QString& fileName,
                             const QString& directory);
    // Removes every regular file directly in `directory` whose extension (after
    // the last ".", or the whole name) equals `extension` without its dots,
    // ignoring case. True when the folder exists.
    static bool removeFileWithType(const QString& extension, const QString& directory);

    // ---- catalogue cache (category = the kind's folder name) -------------------------
    bool saveMaterialCategory(const QString& category, const nlohmann::json& value,
                              const QString& fileName) const;
    bool saveMaterialCategory(const QString& category, const nlohmann::json& value) const;  // "category.json"
    nlohmann::json readCategoryUpdateTime(const QString& category, const QString& fileName) const;
    nlohmann::json readCategoryUpdateTime(const QString& category) const;  // "category_updatetime.json"
    bool saveCategoryUpdateTime(const QString& category, const nlohmann::json& value,
                                const QString& fileName) const;
    bool saveCategoryUpdateTime(const QString& category, const nlohmann::json& value) const;
    nlohmann::json readCategoryItems(const QString& category, const QString& fileName) const;

    // ---- material items (item = the material's name) ----------------------------------
    // Writes {"update_time": updateTime} as item/updatetime.json.
    bool saveMaterialItem(const QString& item, const QString& category,
                          const nlohmann::json& updateTime) const;
    // The "update_time" value of the item's updatetime.json; null when missing.
    nlohmann::json readMaterialItem(const QString& item, const QString& category) const;
    // Writes the picture data as item/<fileName>.<type> (the type from
    // typeForImageData, "img" when unknown), atomically.
    bool saveMaterialItemImage(const QString& item, const QString& category,
                               const QByteArray& imageData,
                               const QString& fileName = QStringLiteral("thumb")) const;
    // The first entry of the item folder whose name up to its first "." is
    // fileName, as a full path; the folder path with fileName appended when none.
    QString readMaterialItemImage(const QString& item, const QString& category,
                                  const QString& fileName = QStringLiteral("thumb")) const;
    // The thumbnail beside a material's main file (one folder further up when
    // a folder of the path is named "effect"): the first "thumb.*" file, or
    // folder/thumb when there is none.
    static QString readThumbImageOfMaterial(const QString& path);
    // True when the item folder holds (at any depth) a media, shader or
    // config.json entry other than its thumbnail.
    bool isExistMaterialItem(const QString& item, const QString& category) const;
    // The item's main file for the kind (by the kind's file kinds, in order);
    // "" when the folder is missing or nothing matches.
    QString getMaterialItemFilePath(const QString& item, const QString& category,
                                    int64_t kind) const;
    // Removes everything of the item's package from its folder (downloads, zips
    // and what was unpacked, links themselves but never what they point to);
    // the thumbnail and updatetime.json stay. True when the package is gone
    // (also when nothing was cached); false for a refused name or a removal
    // that failed.
    bool removeMaterialItem(const QString& item, const QString& category) const;
    // The main-file kinds of a library kind (empty for kinds without files).
    static QStringList materialFileKinds(int64_t kind);

    // ---- package and music lookups -----------------------------------------------------
    // The download address of the package whose main file is at `path`, from
    // the catalogue files of its kind folder (or `path` itself when
    // isReturnFilePath and the file exists); "" when not found.
    QString findFilePackagePath(const QString& path, bool isReturnFilePath) const;
    static QString findPackagePathFromFile(const QString& jsonFile, const QString& itemName);
    QString findMusicNameWithPath(const QString& path) const;
    static QString findMusicNameFromFile(const QString& jsonFile, const QString& fileName);
    QString findMuiscPackagePath(const QString& path) const;
    static QString findMuiscPackageFromFile(const QString& jsonFile, const QString& fileName);

    // ---- local files and thumbnails ------------------------------------------------------
    // All importable files below each path, in order; a bookmark is stored for
    // every file found, with one write of the settings for the whole call. The files
    // met on the way whose names the import does not take are added to leftOut, so
    // that the import can name them.
    QStringList findFilesInDirectorys(const QStringList& paths, QStringList* leftOut = nullptr) const;
    // The importable files at or below `path` (folders walked in name order at
    // any depth, links followed while they stay inside `path`, each real folder
    // visited once so a link loop ends); a bookmark is stored for every file found,
    // as above.
    QStringList findFilesInPath(const QString& path) const;
    // The importable files at or below `path`, as findFilesInPath finds them but
    // without storing bookmarks (for an import that asks first); the other files met
    // are added to leftOut when it is given. Below a folder, a link whose target lies
    // outside that folder is not followed: it goes to leftOut (as the link itself).
    static QStringList importableFilesBelow(const QString& path, QStringList* leftOut = nullptr);
    // Whether a file name has an importable extension.
    static bool isImportableFileName(const QString& fileName);

    // The folder of a local file's cached thumbnail: NetMaterial/local/<path hash>.
    QString localThumbDirectory(const QString& path) const;
    // The cached thumbnail of a local file; "" when there is none.
    QString readThumbFromLocal(const QString& path) const;
    // Where a local file's thumbnail is written when it is made (thumb.jpg in its folder).
    QString plannedThumbPath(const QString& path) const;
    // The cached thumbnail, or a new one for type 0 (picture), 1 (audio
    // artwork) or 2 (video frame at 0 s); "" for other types or when none can
    // be made.
    static constexpr int64_t kThumbOfPicture = 0;
    static constexpr int64_t kThumbOfSound = 1;
    static constexpr int64_t kThumbOfVideo = 2;
    QString readThumbFromLocal(const QString& path, int64_t type) const;
    QString saveThumbForLocalImage(const QString& path) const;
    QString saveThumbForLocalAudio(const QString& path) const;
    QString saveThumbForLocalVideo(const QString& path) const;
    QString saveThumbImageToLocal(const QImage& image, const QString& path) const;
    QString saveThumbImageDataToLocal(const QByteArray& data, const QString& path,
                                      const QString& imageType) const;
    // Writes the image as directory/<fileName>.jpg; the path, or "".
    static QString saveThumbImage(const QImage& image, const QString& directory,
                                  const QString& fileName);
    bool isExistAudioBGImage() const;
    // Writes the picture once; an existing file is never replaced. True when
    // the picture is in place afterwards.
    bool saveAudioBGImage(const QImage& image) const;
    static bool isExistRunBackwardVideo(const QString& path);
    // Where the reversed copy of `source` lives: "<reverse folder>/<n>.mp4",
    // n a hash of the source's path, size and modification time, so that a
    // file replaced at the same path gets a copy of its own.
    QString reversedCopyPath(const QString& source) const;
    // "<name>_<n>.<ext>" with the first n from 1 not used in the folder;
    // "<name>_1" when the folder does not exist.
    static QString autoNamingFile(const QString& name, const QString& directory,
                                  const QString& fileType);

    // ---- local media bin ------------------------------------------------------------------
    // local/category.json. The bookmark of a file whose last item left the bin
    // is removed (one write of the settings).
    bool saveLocalMaterial(const nlohmann::json& value) const;
    nlohmann::json readLocalMaterial() const;
    bool saveTempLocalMaterial(const nlohmann::json& value) const;  // local/tempCategory.json
    nlohmann::json readTempLocalMaterial() const;

    // ---- images ---------------------------------------------------------------------------
    // "png", "jpeg", "gif", "tiff" or "webp" by the data's first bytes; null otherwise.
    static QString typeForImageData(const QByteArray& data);
    // The image itself when both sides are below 100 pixels, else a new image
    // whose longer side is 100 and whose other side keeps the proportion.
    static QImage compressOriginalImage(const QImage& image);
    // JPEG data at kJpegQuality: thumbnails and freeze frames keep their
    // detail (a freeze frame is shown full size in the picture).
    static constexpr int kJpegQuality = 90;
    static QByteArray imageToJpegData(const QImage& image);

private:
    KFFileManager();

    QString categoryDirectory(const QString& category) const;
    QString itemDirectory(const QString& item, const QString& category) const;
    QString musicLookup(const QString& path, bool wantName) const;

    QString m_cachesMainPath;
    QString m_draftPath;
    QString m_subtitlesImagePath;
    QString m_netMaterialPath;
    QString m_audioBGImagePath;
    QString m_freezeFramePath;
    QString m_runBackwardVideoPath;
};

// A folder under the user's documents folder.
class DirectoriesFile
{
public:
    // The documents folder with `name` appended directly (no separator is
    // added), created when missing.
    static QString filePath(const QString& name);
};
