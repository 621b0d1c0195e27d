#include "VEMediaHelper.h"

#include "StringUtils.h"
#include "VEProxyStore.h"

#include <QBuffer>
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
    bool ok = false;
    VEMediaHelper::Facts facts;
};
std::mutex g_probeMutex;
QHash<QString, ProbeEntry> g_probeCache;
// Plenty for the largest projects; beyond it the cache starts afresh rather than grow.
constexpr qsizetype kProbeCacheLimit = 50000;

// The size and modification time of a regular file; false when there is none.
bool fileStamp(const QString& path, uintmax_t* size, std::filesystem::file_time_type* modified)
{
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

QSizeF videoSize(const VE_VIDEO_INFO& v)
{
    return QSizeF(v.width, v.height);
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
    const bool stamped = fileStamp(path, &size, &modified);
    if (stamped) {
        std::lock_guard lock(g_probeMutex);
        const auto it = g_probeCache.constFind(path);
        if (it != g_probeCache.cend() && it->size == size && it->modified == modified) {
            *facts = it->facts;
            return it->ok;
        }
    }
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

QImage VEMediaHelper::firstFrameOfFile(const QString& path)
{
    Facts f;
    if (!probe(path, &f) || f.video.width <= 0 || f.video.height <= 0)
        return QImage();
    return firstFrameOfMedia(path, videoSize(f.video), 300);
}

QImage VEMediaHelper::firstFrameOfMedia(const QString& path, const QSizeF& mediaSize, double thumbHeight)
{
    return snapshotFrameOfMedia(path, 1, mediaSize, thumbHeight);
}

QImage VEMediaHelper::snapshotFrameOfMedia(const QString& path, int64_t mediaTime, const QSizeF& mediaSize,
                                           double thumbHeight)
{
    // A heavy source's proxy, once made, shows the same picture at a fraction of the decoding.
    const QByteArray cpath = kf::charValue(VEProxyStore::shared().previewFile(path));
    if (cpath.isNull() || path.isEmpty())
        return QImage();
    VE_SNAPSHOT job = rdVEMediaSnapshotOpen(cpath.constData());
    if (!job)
        return QImage();

    double w = mediaSize.width();
    double h = mediaSize.height();
    if (std::isfinite(thumbHeight) && thumbHeight > 0 && thumbHeight < h && h > 0) {
        w = w / h * thumbHeight;
        h = thumbHeight;
    }
    // A frame larger than 16384 on a side is no thumbnail: refuse it rather
    // than allocate without bound.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 16384 || h > 16384) {
        rdVEMediaSnapshotClose(job);
        return QImage();
    }
    const int iw = static_cast<int>(w);
    const int ih = static_cast<int>(h);
    std::vector<uint8_t> buffer(static_cast<size_t>(iw) * ih * 4);
    if (rdVEMediaSnapshotBGRA(job, 1, mediaTime, iw, ih, buffer.data()) <= 0) {
        rdVEMediaSnapshotClose(job);
        return QImage();
    }
    // The engine's BGRA bytes are QImage's ARGB32 on a little-endian machine;
    // on others go through the PNG form.
    QImage image;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        image = QImage(buffer.data(), iw, ih, iw * 4, QImage::Format_ARGB32).copy();
    } else {
        image = QImage::fromData(GDIPlusBGRASaveImgFileA(iw, ih, buffer.data()), "PNG");
    }
    rdVEMediaSnapshotClose(job);
    return image;
}

QByteArray VEMediaHelper::GDIPlusBGRASaveImgFileA(int width, int height, uint8_t* buff)
{
    if (!buff || width <= 0 || height <= 0)
        return QByteArray();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < pixels; ++i)
        std::swap(buff[i * 4], buff[i * 4 + 2]);
    const QImage image(buff, width, height, width * 4, QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return png;
}
