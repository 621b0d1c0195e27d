/*
 * Asks the engine what a media file holds, and makes timeline items and still pictures from the
 * answer. probe is the base: it keeps answers in a cache shared by all threads under one mutex.
 * getLocalMediaInfo and getNetworkMediaInfo each start access to the file, probe it, and then let
 * the file's extension decide the item's kind, length and cover. Stills all come from
 * snapshotFrameOfMedia, which the two first-frame methods lead to.
 */
#include "VEMediaHelper.h"

#include "EMBookmark.h"
#include "KFFileManager.h"
#include "KFProjectManager.h"
#include "SourceMaterialType.h"
#include "StringUtils.h"
#include "VEProjectChange.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

// The engine's answers by path, for the run. An entry holds only while the
// file keeps its size and modification time.
struct ProbeEntry {
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    // Failures are kept too, so an unreadable file is not put to the engine again until its size
    // or time changes.
    bool ok = false;
    VEMediaHelper::Facts facts;
};
// Guards g_probeCache. It is held for a lookup or an insert, not while the engine reads a file.
std::mutex g_probeMutex;
QHash<QString, ProbeEntry> g_probeCache;
// Plenty for the largest projects; beyond it the cache starts afresh rather than grow.
constexpr qsizetype kProbeCacheLimit = 50000;

// The size and modification time of a regular file; false when there is none.
bool fileStamp(const QString& path, uintmax_t* size, std::filesystem::file_time_type* modified)
{
    // With an error code the filesystem calls report a missing or forbidden file here instead of
    // throwing. The file may also vanish between two calls, hence a test after each; the outputs
    // count only when the result is true.
    std::error_code ec;
    const std::filesystem::path p(path.toStdString());
    if (!std::filesystem::is_regular_file(p, ec) || ec)
        return false;
    *size = std::filesystem::file_size(p, ec);
    if (ec)
        return false;
    *modified = std::filesystem::last_write_time(p, ec);
    return !ec;
}

void startAccess(const QString& path)
{
    EMBookmark::defaultShareBookmark().BookmarkStartAccessingSecurityScopedResourceWithFilePath(path);
}

// A new item for the file at `path` (access to it started): zoom 0, volume 100.
KFTrackMaterialModelPtr newItem(const QString& path)
{
    // Access has to start before anything reads the file, which is why both item makers call
    // newItem ahead of their probe.
    startAccess(path);
    auto item = KFTrackMaterialModel::create();
    item->setFilePath(path);
    item->setZoom(0);
    item->setVolume(100);
    return item;
}

QString codecName(const char* field)
{
    // Reading stops at the first zero byte or after 128 bytes, so a name without a closing zero
    // does not run on.
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, 128)));
}

void setTimes(KFTrackMaterialModel& item, double seconds)
{
    // A new item is uncut: it starts at 0 and its right edge equals its total length.
    item.setMediaLeftTime(0);
    item.setMediaRightTime(seconds);
    item.setMediaTotalTime(seconds);
}

double durationSeconds(int64_t us)
{
    // 2500000 microseconds give 2.5 seconds; zero or a negative duration gives 0.0.
    return us > 0 ? static_cast<double>(us) / 1000000.0 : 0.0;
}

bool inList(const QString& ext, const char* list)
{
    // An extension that is empty or one character long matches no list.
    return ext.size() >= 2 && kf::extensionInList(ext, list);
}

QSizeF videoSize(const VE_VIDEO_INFO& v)
{
    return QSizeF(v.width, v.height);
}

void setLastFacts(KFTrackMaterialModel& item, const VEMediaHelper::Facts& f)
{
    item.setHasAudioTrack(f.audio.channels > 0);
    item.setFrameRate(static_cast<float>(f.video.frameRate));
    item.setVideoAspect(static_cast<float>(f.video.aspect));
    item.setWidth(f.video.width);
    item.setHeight(f.video.height);
}

} // namespace

bool VEMediaHelper::probe(const QString& path, Facts* facts)
{
    *facts = Facts{};
    const QByteArray cpath = kf::charValue(path);
    if (cpath.isNull() || path.isEmpty())
        return false;
    uintmax_t size = 0;
    std::filesystem::file_time_type modified;
    // The stamp is taken before the engine reads. If the file changes meanwhile, the answer is
    // stored under the old stamp and the next lookup misses it, rather than trusting a stale
    // answer.
    const bool stamped = fileStamp(path, &size, &modified);
    if (stamped) {
        std::lock_guard lock(g_probeMutex);
        const auto it = g_probeCache.constFind(path);
        if (it != g_probeCache.cend() && it->size == size && it->modified == modified) {
            *facts = it->facts;
            return it->ok;
        }
    }
    // Runs without the lock, so a slow file does not hold up other threads. Two threads may ask
    // about one path at once; the later insert then replaces the earlier. A path without a stamp
    // is asked anew each time.
    const bool ok = rdVEGetMediaInfoLite(cpath.constData(), &facts->duration, &facts->audio, &facts->video) > 0;
    if (stamped) {
        std::lock_guard lock(g_probeMutex);
        if (g_probeCache.size() >= kProbeCacheLimit)
            g_probeCache.clear();
        g_probeCache.insert(path, ProbeEntry{size, modified, ok, *facts});
    }
    return ok;
}

void VEMediaHelper::clearProbeCache()
{
    std::lock_guard lock(g_probeMutex);
    g_probeCache.clear();
}

// Returns an item even for a file that cannot be read, with just its path, name, size and
// newItem's defaults. `readable` may be null.
KFTrackMaterialModelPtr VEMediaHelper::getLocalMediaInfo(const QString& path, bool* readable, Covers covers)
{
    ve::ProjectChangeSuppressor noChange;  // a new item: nothing in the project changed
    auto item = newItem(path);
    const QFileInfo info(path);
    item->setName(info.fileName());
    item->setFileSize(info.exists() ? static_cast<uint64_t>(info.size()) : 0);

    Facts f;
    const bool read = probe(path, &f);
    if (readable)
        *readable = read;
    if (!read)
        return item;

    const QString ext = kf::extensionOfPath(item->name());
    const auto& fm = KFFileManager::sharedManager();
    // With WhenShown no thumbnail is made here: makeLater notes which kind is due, and the item is
    // given the planned path near the end. Otherwise the thumbnail is made at once.
    const bool later = covers == Covers::WhenShown;
    QString cover = fm.readThumbFromLocal(path);
    // The thumbnail kind to make when there is none yet (-1: none to make).
    int makeLater = -1;
    const double seconds = durationSeconds(f.duration);

    // The three kind tests are separate, not else branches: for an extension in more than one
    // list, each matching block runs and the last one sets the times.
    if (inList(ext, kf::KFImageExtensions)) {
        item->setIsImage(true);
        if (cover.isEmpty()) {
            if (later)
                makeLater = KFFileManager::kThumbOfPicture;
            else
                cover = fm.readThumbFromLocal(path, KFFileManager::kThumbOfPicture);
        }
        // A picture has no length of its own, so it gets 5 seconds.
        setTimes(*item, 5.0);
    }
    if (inList(ext, kf::KFAudioExtensions)) {
        item->setIsAudio(true);
        // A sound file may carry a picture, seen as a video width above 0. Without one there is no
        // frame to take, and the cover stays as it was found.
        if (cover.isEmpty() && f.video.width > 0) {
            if (later) {
                makeLater = KFFileManager::kThumbOfSound;
            } else {
                const QImage thumb = firstFrameOfMedia(path, videoSize(f.video), 300);
                item->setThumImage(thumb);
                if (!thumb.isNull())
                    cover = fm.saveThumbImageToLocal(thumb, path);
            }
        }
        item->setFrameWhenShown(f.video.width > 0);
        setTimes(*item, seconds);
    }
    item->setAudioEncoder(codecName(f.audio.codecName));
    item->setVideoEncoder(codecName(f.video.codecName));
    item->setNChannels(f.audio.channels);
    item->setAudioBitRate(static_cast<float>(f.audio.bitRate));
    item->setVideoBitRate(f.video.bitRate);
    item->setFrameRate(static_cast<float>(f.video.frameRate));
    if (inList(ext, kf::KFVideoExtensions)) {
        item->setIsVideo(true);
        if (later) {
            if (cover.isEmpty())
                makeLater = KFFileManager::kThumbOfVideo;
        } else {
            if (cover.isEmpty()) {
                const QImage thumb = firstFrameOfMedia(path, videoSize(f.video), 300);
                item->setThumImage(thumb);
                if (!thumb.isNull())
                    fm.saveThumbImageToLocal(thumb, path);
            }
            // Read back even when the cover was found earlier, so the cover of a video made at
            // once is what this call returns and not the result of saving.
            cover = fm.readThumbFromLocal(path, KFFileManager::kThumbOfVideo);
        }
        item->setFrameWhenShown(true);
        setTimes(*item, seconds);
    }
    item->setCover(cover);
    if (makeLater >= 0)
        item->setCoverWhenShown(fm.plannedThumbPath(path), makeLater);
    setLastFacts(*item, f);
    return item;
}

QImage VEMediaHelper::firstFrameOfFile(const QString& path)
{
    Facts f;
    // The probe supplies the frame size. A sound without a picture has none and gives a null
    // image.
    if (!probe(path, &f) || f.video.width <= 0 || f.video.height <= 0)
        return QImage();
    return firstFrameOfMedia(path, videoSize(f.video), 300);
}

KFTrackMaterialModelPtr VEMediaHelper::getNetworkMediaInfo(const QString& path)
{
    ve::ProjectChangeSuppressor noChange;  // a new item: nothing in the project changed
    auto item = newItem(path);
    const QString thumb = KFFileManager::readThumbImageOfMaterial(path);

    const QString fileName = QFileInfo(path).fileName();
    // The name ends at the first dot: "clip.v2.mp4" becomes "clip".
    item->setName(fileName.section(QLatin1Char('.'), 0, 0));
    const QString ext = kf::extensionOfPath(fileName);

    QString probePath = path;
    // The extension is looked for inside the list text, so "frag" and "json" both match. The
    // length test matters because an empty string is contained in every string.
    if (ext.size() >= 2 && QStringLiteral(".frag,config.json,").contains(ext, Qt::CaseInsensitive)) {
        item->setIsImage(false);
        item->setIsAudio(false);
        item->setCover(thumb);
        setTimes(*item, 5.0);
        // Without a thumbnail there is nothing to probe, and the item goes back with its 5
        // seconds. With one, the thumbnail is probed in place of the package, so the item's width
        // and height are the thumbnail's.
        if (thumb.isEmpty())
            return item;
        probePath = thumb;
    }

    Facts f;
    if (!probe(probePath, &f))
        return item;
    const double seconds = durationSeconds(f.duration);
    if (inList(ext, kf::KFImageExtensions)) {
        item->setIsImage(true);
        item->setCover(probePath);
        setTimes(*item, 5.0);
    }
    if (inList(ext, kf::KFAudioExtensions)) {
        item->setIsAudio(true);
        item->setCover(thumb);
        item->setFrameWhenShown(f.video.width > 0);  // taken when a view first shows it
        setTimes(*item, seconds);
    }
    if (inList(ext, kf::KFVideoExtensions)) {
        item->setIsVideo(true);
        item->setCover(thumb);
        item->setFrameWhenShown(true);  // taken when a view first shows it
        setTimes(*item, seconds);
    }
    setLastFacts(*item, f);
    return item;
}

QImage VEMediaHelper::firstFrameOfMedia(const QString& path, const QSizeF& mediaSize, double thumbHeight)
{
    return snapshotFrameOfMedia(path, 1, mediaSize, thumbHeight);
}

QImage VEMediaHelper::snapshotFrameOfMedia(const QString& path, int64_t mediaTime, const QSizeF& mediaSize,
                                           double thumbHeight)
{
    const QByteArray cpath = kf::charValue(path);
    if (cpath.isNull() || path.isEmpty())
        return QImage();
    VE_SNAPSHOT job = rdVEMediaSnapshotOpen(cpath.constData());
    if (!job)
        return QImage();

    double w = mediaSize.width();
    double h = mediaSize.height();
    // The frame is only ever made smaller: 1920x1080 at height 300 becomes 533.33x300, cut to
    // 533x300 below. A height that is zero, negative, not finite or no less than the media's keeps
    // the full size.
    if (std::isfinite(thumbHeight) && thumbHeight > 0 && thumbHeight < h && h > 0) {
        w = w / h * thumbHeight;
        h = thumbHeight;
    }
    // A frame larger than 16384 on a side is no thumbnail: refuse it rather
    // than allocate without bound.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
        // Once the job is open, each way out has to close it, here as after a failed snapshot and
        // at the end.
        rdVEMediaSnapshotClose(job);
        return QImage();
    }
    const int iw = static_cast<int>(w);
    const int ih = static_cast<int>(h);
    // Four bytes a pixel, multiplied as size_t; the largest size let through, 16384x16384, needs
    // 1073741824 bytes.
    std::vector<uint8_t> buffer(static_cast<size_t>(iw) * ih * 4);
    if (rdVEMediaSnapshotBGRA(job, 1, mediaTime, iw, ih, buffer.data()) <= 0) {
        rdVEMediaSnapshotClose(job);
        return QImage();
    }
    // The engine's BGRA bytes are QImage's ARGB32 on a little-endian machine;
    // on others go through the PNG form.
    QImage image;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // This QImage only borrows the buffer's bytes. The copy gives the result its own, as the
        // vector is freed on return.
        image = QImage(buffer.data(), iw, ih, iw * 4, QImage::Format_ARGB32).copy();
    } else {
        image = QImage::fromData(GDIPlusBGRASaveImgFileA(iw, ih, buffer.data()), "PNG");
    }
    rdVEMediaSnapshotClose(job);
    return image;
}

// Changes the caller's bytes in place: red and blue trade places, so a pixel 10, 20, 30, 255 is
// left as 30, 20, 10, 255. A second call on the same buffer would swap them back. A null buffer or
// a size of zero or less gives an empty array.
QByteArray VEMediaHelper::GDIPlusBGRASaveImgFileA(int width, int height, uint8_t* buff)
{
    if (!buff || width <= 0 || height <= 0)
        return QByteArray();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; ++i)
        std::swap(buff[i * 4], buff[i * 4 + 2]);
    // RGBA8888 is defined by byte order, so it reads the swapped bytes alike on little-endian and
    // big-endian machines. The image borrows `buff`, which must live until the save is done.
    const QImage image(buff, width, height, width * 4, QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return png;
}
