#include "MaterialThumbnail.h"

#include "Dispatch.h"
#include "KFFileManager.h"
#include "NetManager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace MaterialThumbnail {

bool isFetchable(const QString& address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

void fetch(const MaterialItemModelPtr& record, QObject* context, std::function<void(const QImage&)> done)
{
    QPointer<QObject> guard(context);
    auto finish = [guard, done](const QImage& image) {
        if (guard)
            done(image);
    };
    if (!record || !isFetchable(record->file_thumb)) {
        dispatch::mainAsync([finish] { finish(QImage()); }, context);
        return;
    }
    QNetworkRequest request(QUrl(record->file_thumb));
    request.setTransferTimeout(NetManager::requestTimeout());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("Accept-Language", "zh-CN");
    QNetworkReply* reply = NetManager::session()->get(request);
    const QString item = record->cacheName();
    const QString category = record->categoryName;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, item, category, finish] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            finish(QImage());
            return;
        }
        const QByteArray bytes = reply->readAll();
        dispatch::globalAsync(
            [bytes, item, category] {
                const QImage image = QImage::fromData(bytes);
                if (!image.isNull() && !item.isEmpty())
                    KFFileManager::sharedManager().saveMaterialItemImage(item, category, bytes);
                return image;
            },
            [finish](QImage image) { finish(image); });
    }, Qt::SingleShotConnection);
}

} // namespace MaterialThumbnail
