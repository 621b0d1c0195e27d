#pragma once
// Small text helpers shared by the pages that keep a material catalogue in the cache.

#include "MainAPI.h"

#include <QString>
#include <nlohmann/json.hpp>

namespace library {

// A cached update time read back as text (numbers in decimal).
inline QString timeText(const nlohmann::json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_integer())
        return QString::number(value.get<int64_t>());
    if (value.is_number())
        return QString::fromStdString(value.dump());
    return QString();
}

// The cache file that holds one category's item list.
inline QString saveListName(const QString& id)
{
    return QStringLiteral("SaveList_%1.json").arg(id);
}

// The member of a cached item list that names the server the list came from.
inline constexpr const char* kListServerKey = "rw_server";

// The reply of an item request as the cache keeps it: with the address of the server
// that answered (`server`, the one configured now unless given), since its file
// addresses point at that server.
inline nlohmann::json listToCache(nlohmann::json reply, const QString& server = MainAPI::serverAddress())
{
    if (reply.is_object())
        reply[kListServerKey] = server.toStdString();
    return reply;
}

// Whether a cached item list came from the server configured now: the start script
// runs the sample server on a new port each time, and a list from another address
// would send every download there.
inline bool listFromCurrentServer(const nlohmann::json& cached)
{
    if (!cached.is_object())
        return false;
    auto it = cached.find(kListServerKey);
    return it != cached.end() && it->is_string()
           && QString::fromStdString(it->get<std::string>()) == MainAPI::serverAddress();
}

} // namespace library
