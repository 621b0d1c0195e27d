#pragma once
// Pictures decoded when a view first shows them, kept in one bounded cache for the
// whole application: covers and thumbnails of clips and tiles, and the first frames
// of videos. A project of thousands of clips opens without decoding any of them;
// each distinct picture is decoded once while it stays in the cache.
//
// Entries are keyed by file path, size and modification time (a file changed on
// disk is decoded again) and weighed by their pixel bytes; the least recently used
// go first once the budget (64 MiB unless set) is exceeded. Safe from any thread.
#include <QImage>
#include <QString>

#include <cstdint>

class KFPictureCache
{
public:
    static KFPictureCache& shared();

    // The picture file decoded (orientation applied). Null when it cannot be read.
    QImage picture(const QString& file);
    // The first frame of a video (or the cover art of a sound file), at most 300
    // high, as the engine gives it. Null when the file has no picture.
    QImage firstFrame(const QString& mediaPath);

    void setBudget(int64_t bytes);
    int64_t budget() const;
    int64_t usedBytes() const;
    // Pictures decoded since the start (tests and benchmarks count the work).
    int64_t decodeCount() const;
    void clear();

private:
    KFPictureCache();
    ~KFPictureCache();
    struct Impl;
    Impl* d;
};
