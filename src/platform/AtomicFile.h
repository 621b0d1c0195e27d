#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go
// to a temporary file beside the target, which replaces the target only when
// every byte reached the disk.

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace AtomicFile {

// Finishes a write through `file`: flushes it, checks that no write failed on
// the way (a full disk shows only at the flush), then renames it over the
// target. On any failure the temporary file is discarded, the target is left
// as it was, and the reason goes to `errorString` when given.
bool commit(QSaveFile& file, QString* errorString = nullptr);

// Writes `data` as the whole content of `path`, atomically.
bool write(const QString& path, const QByteArray& data, QString* errorString = nullptr);

// The same for files the application can make again (pictures in its cache): the
// target is replaced whole or not at all, but nothing waits for the disk.
bool writeCached(const QString& path, const QByteArray& data, QString* errorString = nullptr);

// Whether the disk that holds `path` (a file, or the folder it would go in) has
// less than `bytes` free, or next to nothing (a megabyte): asked after a write
// of that many bytes there failed, whether it failed for want of space.
bool lacksSpaceFor(const QString& path, qint64 bytes);

// Removes the temporary files that writes of `path` left beside it when the process
// was killed mid-write ("<name>.XXXXXX", on file systems where the temporary file
// needs a name). Call it only where no other write of `path` can be under way.
// Answers how many were removed.
int removeLeftovers(const QString& path);

} // namespace AtomicFile
