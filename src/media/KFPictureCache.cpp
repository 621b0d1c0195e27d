/*
 * Returns decoded pictures and first frames of media files, keeping them in one
 * least-recently-used cache. A request stamps the file into a key, looks it up, and on a miss
 * decodes and stores the image. One mutex guards the cache but is not held while decoding, so two
 * threads missing the same file may both decode it.
 */
#include "KFPictureCache.h"

#include "VEMediaHelper.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>

#include <atomic>
#include <mutex>

namespace {

constexpr int64_t kDefaultBudget = 64ll * 1024 * 1024;

// The key of a file as it is now, or empty when it does not exist.
QString stampedKey(char kind, const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {};
    // Size and modification time are part of the key, so a changed file misses and its old image
    // stays until evicted or cleared. The kind keeps a picture and a first frame of one path
    // apart.
    return QLatin1Char(kind) + QString::number(info.size()) + QLatin1Char(':')
           + QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char(':') + path;
}

// The cache counts in kilobytes (QCache's cost is an int).
int costOf(const QImage& image)
{
    return int(std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

struct KFPictureCache::Impl {
    mutable std::mutex lock;
    QCache<QString, QImage> cache{int(kDefaultBudget / 1024)};
    std::atomic<int64_t> decodes{0};

    QImage lookup(const QString& key)
    {
        std::lock_guard guard(lock);
        // object also updates the order of use, so even a lookup needs the lock. The copy is made
        // under it because a later insert may delete the entry.
        const QImage* hit = cache.object(key);
        return hit ? *hit : QImage();
    }
    void keep(const QString& key, const QImage& image)
    {
        // Failures are not kept, so an unreadable file is decoded anew on each request.
        if (image.isNull())
            return;
        std::lock_guard guard(lock);
        cache.insert(key, new QImage(image), costOf(image));
    }
};

KFPictureCache::KFPictureCache() : d(new Impl) {}

KFPictureCache::~KFPictureCache()
{
    delete d;
}

KFPictureCache& KFPictureCache::shared()
{
    static KFPictureCache instance;
    return instance;
}

QImage KFPictureCache::picture(const QString& file)
{
    const QString key = stampedKey('p', file);
    if (key.isEmpty())
        return QImage();
    QImage image = d->lookup(key);
    if (!image.isNull())
        return image;
    QImageReader reader(file);
    reader.setAutoTransform(true);
    image = reader.read();
    ++d->decodes;
    d->keep(key, image);
    return image;
}

QImage KFPictureCache::firstFrame(const QString& mediaPath)
{
    const QString key = stampedKey('f', mediaPath);
    if (key.isEmpty())
        return QImage();
    QImage image = d->lookup(key);
    if (!image.isNull())
        return image;
    image = VEMediaHelper::firstFrameOfFile(mediaPath);
    ++d->decodes;
    d->keep(key, image);
    return image;
}

void KFPictureCache::setBudget(int64_t bytes)
{
    std::lock_guard guard(d->lock);
    // Clamped to at least 1 KB and to what an int holds.
    d->cache.setMaxCost(int(std::clamp<int64_t>(bytes / 1024, 1, std::numeric_limits<int>::max())));
}

int64_t KFPictureCache::budget() const
{
    std::lock_guard guard(d->lock);
    return int64_t(d->cache.maxCost()) * 1024;
}

int64_t KFPictureCache::usedBytes() const
{
    std::lock_guard guard(d->lock);
    return int64_t(d->cache.totalCost()) * 1024;
}

int64_t KFPictureCache::decodeCount() const
{
    return d->decodes.load();
}

void KFPictureCache::clear()
{
    std::lock_guard guard(d->lock);
    d->cache.clear();
}
