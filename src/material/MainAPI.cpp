/*
 * Builds the material server's requests and hands them to NetManager's POST path. Each request
 * method passes its server path and a list bound to post(), which resolves the address through
 * urlForPath() and serverAddress(). The address is read anew for each request, so a changed
 * setting takes effect with the next one and no copy has to be kept in step.
 */
#include "MainAPI.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QUrl>

const char* const MainAPI::kServerAddressKey = "materialLibrary/serverAddress";
const char* const MainAPI::kServerAddressVariable = "REELWRIGHT_MATERIAL_SERVER";

QString MainAPI::serverAddress()
{
    // A configured address always wins over the one the start script hands over.
    QString address = QSettings().value(QLatin1String(kServerAddressKey)).toString().trimmed();
    if (address.isEmpty())
        address = qEnvironmentVariable(kServerAddressVariable).trimmed();
    if (address.isEmpty())
        return QString();
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("http://"));
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    const QUrl url(address);
    // An unusable address counts as none, so post() answers NetErrorNoServer instead of sending a
    // request.
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return address;
}

void MainAPI::setServerAddress(const QString& address)
{
    QSettings settings;
    // Blank text removes the key, which lets the environment variable serve again.
    if (address.trimmed().isEmpty())
        settings.remove(QLatin1String(kServerAddressKey));
    else
        settings.setValue(QLatin1String(kServerAddressKey), address.trimmed());
}

QString MainAPI::urlForPath(const QString& path)
{
    const QString base = serverAddress();
    return base.isEmpty() ? QString() : base + path;
}

QVariantMap MainAPI::materialParameters(const QString& type, const QString& categoryId)
{
    QVariantMap p{{QStringLiteral("type"), type}, {QStringLiteral("version"), QString::fromLatin1(kVersion)}};
    if (!categoryId.isEmpty())
        p.insert(QStringLiteral("category_id"), categoryId);
    return p;
}

void MainAPI::post(const char* path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure,
                   qsizetype listLimit)
{
    const QString url = urlForPath(QString::fromLatin1(path));
    if (url.isEmpty()) {
        // Queued, so that the failure handler runs after the caller has returned, as it does for a
        // request that went out.
        QMetaObject::invokeMethod(
            session(),
            [failure] {
                if (failure)
                    failure(NetErrorNoServer, QStringLiteral("No material server is set."));
            },
            Qt::QueuedConnection);
        return;
    }
    httpWithMethod(MethodPOST, url, parameters, std::move(success), std::move(failure), listLimit);
}

void MainAPI::musicClassifyRequest(const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    // The bound is for "data": 200 categories here, 5000 entries for the item lists.
    post("/api/v1/typedata", parameters, std::move(success), std::move(failure), kMostCategories);
}

void MainAPI::musicContentRequest(const QVariantMap& parameters, SuccessBlock success, FailureBlock failure)
{
    post("/api/v1/appdata", parameters, std::move(success), std::move(failure), kMostItemsPerList);
}

void MainAPI::backImgAndOpeningContentRequest(const QVariantMap& parameters, SuccessBlock success,
                                              FailureBlock failure)
{
    post("/api/v2/category", parameters, std::move(success), std::move(failure), kMostCategories);
}

void MainAPI::backImgAndOpeningMaterialRequest(const QVariantMap& parameters, SuccessBlock success,
                                               FailureBlock failure)
{
    post("/api/v2/material", parameters, std::move(success), std::move(failure), kMostItemsPerList);
}
