/*
 * Remembers chosen paths in the user defaults, under a key made from a hash of the path and with
 * the path itself as the value. Saving, checking and removing all go through bookmarkKey(), so a
 * path must be spelled the same way each time to meet its entry. A batch writes the defaults to
 * disk once, after its loop.
 */
#include "EMBookmark.h"

#include "UserDefaults.h"

#include <QFileInfo>

EMBookmark& EMBookmark::defaultShareBookmark()
{
    static EMBookmark bookmark(UserDefaults::standard());
    return bookmark;
}

EMBookmark::EMBookmark(UserDefaults& defaults)
    : m_defaults(defaults)
{
}

uint64_t EMBookmark::pathHash(const QString& path)
{
    uint64_t h = 14695981039346656037ULL;
    const QByteArray bytes = path.toUtf8();
    for (const char c : bytes) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed: 0xC3 goes
        // in as 195, not as 0xFFFFFFFFFFFFFFC3, which would give other keys.
        h ^= uint64_t(uint8_t(c));
        h *= 1099511628211ULL;
    }
    return h;
}

QString EMBookmark::bookmarkKey(const QString& path)
{
    return QStringLiteral("Access:") + QString::number(pathHash(path));
}

bool EMBookmark::saveOpenFileToBookmarkWithFilePath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    m_defaults.setString(bookmarkKey(path), path);
    m_defaults.synchronize();
    return true;
}

int EMBookmark::saveOpenFilesToBookmarks(const QStringList& paths)
{
    int stored = 0;
    for (const QString& path : paths) {
        // A missing path is skipped without stopping the batch; an existing path listed twice
        // counts as two.
        if (path.isEmpty() || !QFileInfo::exists(path))
            continue;
        m_defaults.setString(bookmarkKey(path), path);
        ++stored;
    }
    if (stored > 0)
        m_defaults.synchronize();
    return stored;
}

int EMBookmark::removeFileBookmarks(const QStringList& paths)
{
    int removed = 0;
    for (const QString& path : paths) {
        const QString key = bookmarkKey(path);
        if (path.isEmpty() || !m_defaults.contains(key))
            continue;
        m_defaults.removeObjectForKey(key);
        ++removed;
    }
    if (removed > 0)
        m_defaults.synchronize();
    return removed;
}

bool EMBookmark::BookmarkStartAccessingSecurityScopedResourceWithFilePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString stored = m_defaults.stringForKey(bookmarkKey(path));
    if (stored.isEmpty())
        return false;
    // The stored path is what gets checked, so an entry whose file has gone answers false but is
    // not removed.
    const QFileInfo info(stored);
    return info.exists() && info.isReadable();
}

bool EMBookmark::BookmarkStopAccessingSecurityScopedResourceWithFilePath(const QString&)
{
    return false;
}

bool EMBookmark::removeFileBookmarkInfoWithFilePath(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString key = bookmarkKey(path);
    if (!m_defaults.contains(key))
        return false;
    m_defaults.removeObjectForKey(key);
    m_defaults.synchronize();
    return true;
}
