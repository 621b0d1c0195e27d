#pragma once
// Remembered access to files and folders the user chose.
//
// This platform has no sandbox: an entry is the path itself, stored in the
// user defaults under "Access:" + the decimal path hash. Starting access
// answers whether an entry exists and the file or folder is readable;
// stopping access does nothing.

#include <QString>
#include <QStringList>

#include <cstdint>

class UserDefaults;

class EMBookmark {
public:
    // The shared instance over UserDefaults::standard(), created once.
    static EMBookmark& defaultShareBookmark();

    // A bookmark store over the given defaults (tools and tests).
    explicit EMBookmark(UserDefaults& defaults);

    // Stable 64-bit FNV-1a hash of the path's UTF-8 bytes; the same in every
    // run. Bookmark keys and thumbnail folders are named by it.
    static uint64_t pathHash(const QString& path);
    // "Access:" followed by the decimal path hash.
    static QString bookmarkKey(const QString& path);

    // Stores an entry for an existing file or folder (replacing an older one)
    // and writes the defaults to disk. False for an empty or missing path.
    bool saveOpenFileToBookmarkWithFilePath(const QString& path);
    // True when an entry is stored for the path and the file is readable.
    bool BookmarkStartAccessingSecurityScopedResourceWithFilePath(const QString& path);
    // Nothing to stop here; answers whether the entry is stale (never here).
    bool BookmarkStopAccessingSecurityScopedResourceWithFilePath(const QString& path);
    // Removes the entry; true when there was one.
    bool removeFileBookmarkInfoWithFilePath(const QString& path);

    // The same for a batch (one import, one change of the media bin): the
    // defaults are written to disk once, when anything changed. Answer how many
    // entries were stored or removed.
    int saveOpenFilesToBookmarks(const QStringList& paths);
    int removeFileBookmarks(const QStringList& paths);

private:
    UserDefaults& m_defaults;
};
