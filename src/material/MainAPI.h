#pragma once
// The material server's requests. The server's address is a setting of the editor;
// while the setting is empty the address in the environment variable
// REELWRIGHT_MATERIAL_SERVER serves (the start script sets it for the sample server);
// with neither, every request fails at once through the failure handler.
#include "NetManager.h"

class MainAPI : public NetManager {
public:
    // QSettings key of the server address ("http://host:port" or "host:port").
    static const char* const kServerAddressKey;
    // The environment variable read while the setting is empty.
    static const char* const kServerAddressVariable;
    // The configured address, normalised to "scheme://host[:port]" without a trailing
    // "/"; empty when none is set.
    static QString serverAddress();
    static void setServerAddress(const QString& address);
    // The absolute address of a server path, or empty when no server is set.
    static QString urlForPath(const QString& path);

    // How much of a catalogue the editor takes: a reply's list keeps its first
    // entries up to these bounds, and NetManager::listTotal tells how many it held.
    // Libraries list tens of categories and hundreds of items in one; the bounds are
    // far above that and far below what would hold up the editor.
    static constexpr qsizetype kMostCategories = 200;
    static constexpr qsizetype kMostItemsPerList = 5000;

    // "/api/v1/typedata": "type" = "cloud_music" or "audio"; "data" = music categories.
    static void musicClassifyRequest(const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);
    // "/api/v1/appdata": "type", "category"; "data" = music items.
    static void musicContentRequest(const QVariantMap& parameters, SuccessBlock success, FailureBlock failure);
    // "/api/v2/category": "type", "version"; "data" = categories.
    static void backImgAndOpeningContentRequest(const QVariantMap& parameters, SuccessBlock success,
                                                FailureBlock failure);
    // "/api/v2/material": "type", "category_id" (left out for a category without id),
    // "version"; "data" = items.
    static void backImgAndOpeningMaterialRequest(const QVariantMap& parameters, SuccessBlock success,
                                                 FailureBlock failure);

    // The parameters of the item request for a category id (empty id: no "category_id").
    static QVariantMap materialParameters(const QString& type, const QString& categoryId);

    static constexpr const char* kVersion = "2.14.0.0";

private:
    static void post(const char* path, const QVariantMap& parameters, SuccessBlock success, FailureBlock failure,
                     qsizetype listLimit);
};
