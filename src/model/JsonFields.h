#pragma once
// Lenient reading of fields from parsed JSON documents (project files, text
// layer descriptions): a missing field or one of the wrong kind leaves the
// caller's value alone; numbers out of range are clamped, never wrapped.
#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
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

// The shape of a JSON text, seen before it is parsed and fed in pieces as they
// are read: how deep its objects and arrays nest, how many objects open at each
// depth, whether it holds a NUL byte (never in a JSON text). Strings are
// stepped over, so that brackets in a text count for nothing. A reader can thus
// turn a file away for its nesting or its number of records while it is still
// being read, before any of it is built in memory.
class TextShape
{
public:
    // Depths whose objects are counted: the top-level object opens at 1, the
    // objects in its lists at 3, and so on.
    static constexpr int kCountedDepths = 8;

    void feed(const char* data, qsizetype size)
    {
        if (!m_nul && size > 0 && std::memchr(data, 0, size_t(size)))
            m_nul = true;
        qsizetype i = 0;
        while (i < size) {
            if (m_inString) {
                if (m_escape) {
                    m_escape = false;
                    ++i;
                    continue;
                }
                // Most of a project file's bytes are in its texts: jump to the
                // text's end, or to the escape before it.
                const auto* quote = static_cast<const char*>(std::memchr(data + i, '"', size_t(size - i)));
                const qsizetype end = quote ? quote - data : size;
                if (const auto* escape = static_cast<const char*>(std::memchr(data + i, '\\', size_t(end - i)))) {
                    i = escape - data + 1;
                    m_escape = true;
                } else {
                    i = end + (quote ? 1 : 0);
                    m_inString = !quote;
                }
                continue;
            }
            const char c = data[i++];
            if (c == '"') {
                m_inString = true;
            } else if (c == '{' || c == '[') {
                if (++m_depth > m_deepest)
                    m_deepest = m_depth;
                if (c == '{' && m_depth <= kCountedDepths)
                    ++m_objects[m_depth];
            } else if (c == '}' || c == ']') {
                // A closer with nothing open is no JSON (the parser refuses it);
                // the depth stays at the top so that what follows is still counted.
                if (m_depth > 0)
                    --m_depth;
            }
        }
    }
    void feed(const QByteArray& text) { feed(text.constData(), text.size()); }

    int deepest() const { return m_deepest; }
    // Objects opened so far at `depth` (1 to kCountedDepths).
    qsizetype objectsAt(int depth) const { return depth >= 1 && depth <= kCountedDepths ? m_objects[depth] : 0; }
    bool hasNul() const { return m_nul; }

private:
    qsizetype m_objects[kCountedDepths + 1] = {};
    int m_depth = 0;
    int m_deepest = 0;
    bool m_inString = false;
    bool m_escape = false;
    bool m_nul = false;
};

// False when objects and arrays in the JSON text nest deeper than `maxDepth`
// (checked before parsing, so a hostile file cannot exhaust the stack).
inline bool nestingWithinLimit(const QByteArray& text, int maxDepth)
{
    TextShape shape;
    shape.feed(text);
    return shape.deepest() <= maxDepth;
}

} // namespace JsonFields
