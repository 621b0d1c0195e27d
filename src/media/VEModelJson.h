/*
 * Looks up one key per call in a JSON object and converts its value to a C++ or Qt type, or builds
 * the JSON for the opposite direction. Each reader checks the value in a local or in place,
 * assigns `out` as its last step and returns true only then, so a caller can preset a default and
 * ignore the result. Colours and sizes are built on the number readers and inherit their checks.
 */
#pragma once
// Reading and writing model fields as JSON by property name. Readers are
// forgiving: a missing key, a value of the wrong type or a number that does
// not fit leaves the field as it was, so a damaged record never puts NaN or a
// wrapped-around value into a model.
#include <QColor>
#include <QSizeF>
#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace ve::json {

using nlohmann::json;

inline void put(json& j, const char* key, const QString& s)
{
    // A null string writes no key, while an empty but non-null one is written as "".
    if (!s.isNull())
        j[key] = s.toStdString();
}

inline bool readDouble(const json& j, const char* key, double& out)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_number())
        return false;
    const double v = it->get<double>();
    if (!std::isfinite(v))
        return false;
    out = v;
    return true;
}

inline bool readFloat(const json& j, const char* key, float& out)
{
    double d = 0;
    // A finite double can still be too large for a float: 1e39 is refused here.
    if (!readDouble(j, key, d) || std::fabs(d) > std::numeric_limits<float>::max())
        return false;
    out = static_cast<float>(d);
    return true;
}

template <typename Int>
inline bool readInt(const json& j, const char* key, Int& out)
{
    auto it = j.find(key);
    if (it == j.end())
        return false;
    if (it->is_number_integer()) {
        // The parser stores non-negative integers as unsigned, so they are compared as uint64_t
        // before narrowing: 300 for a uint8_t exceeds 255 and is refused.
        if (it->is_number_unsigned()) {
            const auto u = it->get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
                return false;
            out = static_cast<Int>(u);
            return true;
        }
        const auto s = it->get<int64_t>();
        if constexpr (std::is_unsigned_v<Int>) {
            // Without this test, -1 read into a uint64_t would become its largest value and pass
            // the check below.
            if (s < 0)
                return false;
            if (static_cast<uint64_t>(s) > static_cast<uint64_t>(std::numeric_limits<Int>::max()))
                return false;
        } else {
            if (s < static_cast<int64_t>(std::numeric_limits<Int>::min())
                || s > static_cast<int64_t>(std::numeric_limits<Int>::max()))
                return false;
        }
        out = static_cast<Int>(s);
        return true;
    }
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Whole-valued floats are accepted, so 3.0 reads as 3 but 3.5 is refused.
        if (!std::isfinite(d) || d != std::trunc(d))
            return false;
        if (d < static_cast<double>(std::numeric_limits<Int>::min())
            || d > static_cast<double>(std::numeric_limits<Int>::max()))
            return false;
        out = static_cast<Int>(d);
        return true;
    }
    return false;
}

inline bool readBool(const json& j, const char* key, bool& out)
{
    auto it = j.find(key);
    if (it == j.end())
        return false;
    if (it->is_boolean()) {
        out = it->get<bool>();
        return true;
    }
    if (it->is_number_integer()) {  // mappers often write flags as 0 / 1
        out = it->get<int64_t>() != 0;
        return true;
    }
    return false;
}

inline bool readString(const json& j, const char* key, QString& out)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return false;
    out = QString::fromStdString(it->get_ref<const std::string&>());
    return true;
}

// Colour as a packed 0xAARRGGBB number.
inline json colorToJson(const QColor& c) { return static_cast<uint64_t>(c.rgba()); }

inline bool readColor(const json& j, const char* key, QColor& out)
{
    // Unsigned, because opaque colours exceed a signed 32-bit range: opaque red is 0xFFFF0000, or
    // 4294901760.
    uint32_t v = 0;
    if (!readInt(j, key, v))
        return false;
    out = QColor::fromRgba(v);
    return true;
}

inline json sizeToJson(const QSizeF& s) { return json{{"width", s.width()}, {"height", s.height()}}; }

inline bool readSize(const json& j, const char* key, QSizeF& out)
{
    auto it = j.find(key);
    if (it == j.end() || !it->is_object())
        return false;
    // Read into locals first, so a good width with a bad height leaves `out` whole.
    double w = 0, h = 0;
    if (!readDouble(*it, "width", w) || !readDouble(*it, "height", h))
        return false;
    out = QSizeF(w, h);
    return true;
}

} // namespace ve::json
