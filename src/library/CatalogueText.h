#pragma once
// Small text helpers shared by the pages that keep a material catalogue in the cache.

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

} // namespace library
