#pragma once
// Unpacking of downloaded material packages and zipping of a folder (project archives).
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class UnpackUtil {
public:
    using ProgressBlock = std::function<void(double fraction)>;
    using CancelCheck = std::function<bool()>;

    // Unpacks a downloaded package: into the archive's own folder when that folder lies
    // in a "transition", "effect" or "mediaAnimate" category folder (any letter case),
    // otherwise into the folder above it; there every entry must lie in the folder named
    // like the archive's own folder (the item), or the package is refused as a whole.
    // Returns the archive's path on success and the empty text on failure (with *error,
    // when given, saying why). The archive is kept.
    static QString unzipArchiveWithFilePath(const QString& path, QString* error = nullptr);
    // The folder unzipArchiveWithFilePath unpacks the archive at path into.
    static QString unpackFolderFor(const QString& path);

    // Unpacks every entry of the archive into the folder. The package is refused as a
    // whole, with nothing written, when any entry is absolute, climbs with "..", is a
    // link, is encrypted, or when the archive is damaged or empty. Entries are unpacked
    // into a hidden folder inside the target first and moved into place only when all of
    // them were read completely. With onlyBelow, an entry whose first path component is
    // not that name refuses the package too. A package may unpack to at most 2 GiB and at
    // most 100 times its archive (256 MiB for small archives); a larger one is refused
    // before anything is written. The move into place is all or nothing: a package with a
    // file where the target has a folder is refused before anything moves, and a move
    // that fails halfway puts back every file it replaced.
    static bool unzipArchive(const QString& archivePath, const QString& targetFolder, QString* error = nullptr,
                             const QString& onlyBelow = QString());

    // Writes "<folder>.zip" beside the folder: every file under the folder's own name, and
    // empty folders as folder entries (an empty folder gives one entry for itself). Progress
    // runs from 0 to 1 while the archive is written, ending at exactly 1.0 on success.
    // cancelled (when given) is asked before each entry and while the archive is written;
    // a cancel removes the zip file and gives false. Links inside the folder are not followed.
    // Project and text files (".pve", ".json", ".txt") are deflated; every other
    // file (video, sound, pictures) is stored as it is, so archiving media costs a copy.
    static bool createZipFileWithDirectory(const QString& folder, ProgressBlock progress,
                                           CancelCheck cancelled = CancelCheck());
    // Whether createZipFileWithDirectory deflates the entry of that file name.
    static bool isDeflatedInZip(const QString& name);

    // The paths of the names directly in a package folder, without thumbnails, and
    // without pictures while two or more names are left; nullopt when the folder cannot
    // be listed.
    static std::optional<QStringList> obtainZipSubsetWithFilePath(const QString& folder);
};
