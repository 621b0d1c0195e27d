#pragma once
// Lenient reading of fields from parsed JSON documents (project files, text
// layer descriptions): a missing field or one of the wrong kind leaves the
// caller's value alone; numbers out of range are clamped, never wrapped.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace JsonFields {

using json = nlohmann::json;

// The value under `key`, or null when `obj` is not an object or has no such key.
inline const json* member(const json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// `d` clamped to T's range; NaN gives 0.
template <typename T> T clampTo(double d)
{
    if (std::isnan(d))
        return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
    if (d <= lo)
        return std::numeric_limits<T>::lowest();
    if (d >= hi)
        return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}

// An integer field of type T: integers clamped to T's range, fractions
// dropped, true/false as 1/0; any other kind of value leaves the default.
template <typename T> void readInt(const json& obj, const char* key, T& field)
{
    const json* v = member(obj, key);
    if (!v)
        return;
    if (v->is_number_unsigned()) {
        const uint64_t u = v->get<uint64_t>();
        field = u > static_cast<uint64_t>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : static_cast<T>(u);
    } else if (v->is_number_integer()) {
        const int64_t s = v->get<int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            field = s < 0 ? 0 : static_cast<T>(s);
        } else {
            field = s < std::numeric_limits<T>::lowest() ? std::numeric_limits<T>::lowest()
                  : s > std::numeric_limits<T>::max()    ? std::numeric_limits<T>::max()
                                                         : static_cast<T>(s);
        }
    } else if (v->is_number_float()) {
        field = clampTo<T>(v->get<double>());
    } else if (v->is_boolean()) {
        field = v->get<bool>() ? 1 : 0;
    }
}

// A text field; false (and `out` untouched) when absent or not a string. A
// present empty text is kept non-null.
inline bool readString(const json& obj, const char* key, QString& out)
{
    const json* v = member(obj, key);
    if (!v || !v->is_string())
        return false;
    const std::string& s = v->get_ref<const std::string&>();
    out = QString::fromUtf8(s.data(), qsizetype(s.size()));
    if (out.isNull())
        out = QString(QLatin1String(""));
    return true;
}

// False when objects and arrays in the JSON text nest deeper than `maxDepth`
// (checked before parsing, so a hostile file cannot exhaust the stack).
inline bool nestingWithinLimit(const QByteArray& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth)
                return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

} // namespace JsonFields
