#pragma once
// Whole-file writes that never leave a half-written file behind: the bytes go
// to a temporary file beside the target, which replaces the target only when
// every byte reached the disk.
//
// Every temporary file is named ".<target's name>.reelwright-XXXXXX.tmp" (six random
// letters or digits): hidden, and marked as this program's own, so that the clean-up
// of leftovers can never take a file the user named for one of ours.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace AtomicFile {

// A file opened for writing under a temporary name beside `target`; commit() puts
// it in the target's place whole. Destroyed without a commit, it removes its
// temporary file and leaves the target as it was.
class Writer : public QFile
{
public:
    explicit Writer(const QString& target);
    ~Writer() override;

    // Makes the temporary file (only writing is offered; the mode is ignored).
    bool open(OpenMode mode = WriteOnly) override;
    // Drops what was written; the target stays as it was.
    void cancelWriting();
    const QString& target() const { return m_target; }

private:
    friend bool commit(Writer&, QString*);
    friend bool finish(Writer&, bool, QString*);
    QString m_target; // the file at the end of the links from the path asked for; "" when they loop
    QString m_asked;
    bool m_failed = false;
};

// A target that is a link is written through to the file at the end of its chain of
// links; every link stays. A target file that may not be written (read-only by its
// mode, or for this user) is not replaced: open() fails and says so.

// Finishes a write through `file`: flushes it, checks that no write failed on
// the way (a full disk shows only at the flush), waits until the bytes are on the
// disk, gives the file the permissions of the target it replaces, then renames it
// over the target. On any failure the temporary file is discarded, the target is
// left as it was, and the reason goes to `errorString` when given.
bool commit(Writer& file, QString* errorString = nullptr);

// Writes `data` as the whole content of `path`, atomically.
bool write(const QString& path, const QByteArray& data, QString* errorString = nullptr);

// The same for files the application can make again (pictures in its cache): the
// target is replaced whole or not at all, but nothing waits for the disk.
bool writeCached(const QString& path, const QByteArray& data, QString* errorString = nullptr);

// Whether the disk that holds `path` (a file, or the folder it would go in) has
// less than `bytes` free, or next to nothing (a megabyte): asked after a write
// of that many bytes there failed, whether it failed for want of space. Never
// where the folder cannot be written at all (a read-only disk, no permission):
// the write failed for that, and its own error says so.
bool lacksSpaceFor(const QString& path, qint64 bytes);

// The name of a temporary file for `path` with "XXXXXX" in the random places, for a
// writer that makes its own (a QTemporaryFile, which fills them in).
QString temporaryTemplate(const QString& path);

// Whether `name` (a name in the folder of `path`) is one of the temporary files
// the writes of `path` make.
bool isTemporaryOf(const QString& path, const QString& name);

// Removes the temporary files that writes of `path` left beside it when the process
// was killed mid-write. Only names of this program's pattern (above) are touched.
// Call it only where no other write of `path` can be under way. Answers how many
// were removed.
int removeLeftovers(const QString& path);

} // namespace AtomicFile
