/*
 * Fetches thumbnails over HTTP, keeps their raw bytes in a size-limited memory cache and writes
 * them into an item's folder once that folder exists. fetch() answers from memory when it can and
 * downloads otherwise; both ways end in the same background decode. A thumbnail that arrives
 * before its package has no folder to go to, so keepInFolder() can write it later from memory.
 */
#include "MaterialThumbnail.h"

#include "Dispatch.h"
#include "KFFileManager.h"
#include "NetManager.h"

#include <QCache>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace MaterialThumbnail {
namespace {

// The bytes of the thumbnails fetched in this run, by address; a tab scrolled through
// thousands of items keeps the latest few megabytes.
constexpr qsizetype kKeptBytes = 32 << 20;

// Reached from background work as well as from the network callback, so the cache is touched only
// with the mutex held.
struct Kept {
    QMutex mutex;
    QCache<QString, QByteArray> bytes{kKeptBytes};
};

Kept& kept()
{
    static Kept k;
    return k;
}

QByteArray keptBytes(const QString& address)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    // The cache owns the array and another thread's insert may evict it, so the copy is taken
    // before the lock is released.
    const QByteArray* b = k.bytes.object(address);
    return b ? *b : QByteArray();
}

void keep(const QString& address, const QByteArray& bytes)
{
    Kept& k = kept();
    QMutexLocker lock(&k.mutex);
    // The cost is the byte count, at least 1. The cache takes ownership and drops at once an array
    // that costs more than its whole limit.
    k.bytes.insert(address, new QByteArray(bytes), std::max<qsizetype>(1, bytes.size()));
}

// Stores the picture in the item's folder when the item was fetched (the folder exists).
void storeIfFetched(const QString& item, const QString& category, const QByteArray& bytes)
{
    if (item.isEmpty())
        return;
    KFFileManager& fm = KFFileManager::sharedManager();
    const QString stored = fm.readMaterialItemImage(item, category);
    const QFileInfo folder(QFileInfo(stored).path());
    // A picture already stored is not overwritten.
    if (stored.isEmpty() || !folder.isDir() || QFileInfo(stored).isFile())
        return;
    fm.saveMaterialItemImage(item, category, bytes);
}

} // namespace

bool isFetchable(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

bool keepInFolder(const std::shared_ptr<const MaterialItemModel>& record)
{
    if (!record)
        return false;
    const QByteArray bytes = keptBytes(record->file_thumb);
    if (!bytes.isEmpty())
        storeIfFetched(record->cacheName(), record->categoryName, bytes);
    const QString stored =
        KFFileManager::sharedManager().readMaterialItemImage(record->cacheName(), record->categoryName);
    // The file itself is the answer: one stored earlier counts even if its bytes have left memory.
    return !stored.isEmpty() && QFileInfo(stored).isFile();
}

void fetch(const MaterialItemModelPtr& record, QObject* context, std::function<void(const QImage&)> done)
{
    QPointer<QObject> guard(context);
    // Once the context is destroyed the result is dropped and done is not called.
    auto finish = [guard, done](const QImage& image) {
        if (guard)
            done(image);
    };
    if (!record || !isFetchable(record->file_thumb)) {
        dispatch::mainAsync([finish] { finish(QImage()); }, context);
        return;
    }
    const QString address = record->file_thumb;
    const QString item = record->cacheName();
    const QString category = record->categoryName;
    auto decode = [item, category, finish](const QByteArray& bytes) {
        dispatch::globalAsync(
            [bytes, item, category] {
                const QImage image = QImage::fromData(bytes);
                // Bytes that do not decode are not written here; the caller gets a null image.
                if (!image.isNull())
                    storeIfFetched(item, category, bytes);
                return image;
            },
            [finish](QImage image) { finish(image); });
    };
    if (const QByteArray bytes = keptBytes(address); !bytes.isEmpty()) {
        decode(bytes);
        return;
    }
    QNetworkRequest request{QUrl(address)};
    request.setTransferTimeout(NetManager::requestTimeout());
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept-Language", "zh-CN");
    QNetworkReply* reply = NetManager::session()->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, address, finish, decode] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A failure still calls back, with a null image, so a package download waiting for its
        // thumbnail can finish.
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(QImage());
            return;
        }
        const QByteArray bytes = reply->readAll();
        keep(address, bytes);
        decode(bytes);
    }, Qt::SingleShotConnection);
}

} // namespace MaterialThumbnail
