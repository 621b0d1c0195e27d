#pragma once
// Text helpers shared by the whole editor: MD5 names, the UTF-8 C string for
// engine calls, escaping for the project file, ranges and text sizes, date
// texts, and small string tests.

#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <optional>

namespace kf {

// A range of UTF-16 code units; location kNotFound means "not found".
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;
    bool operator==(const TextRange&) const = default;
};
inline constexpr qsizetype kNotFound = std::numeric_limits<qsizetype>::max();
inline constexpr TextRange kNotFoundRange{kNotFound, 0};

// MD5 of the UTF-8 bytes (up to the first zero byte) as hexadecimal text.
QString MD5ForLower32Bate(const QString& text);  // 32 lower-case digits
QString MD5ForUpper32Bate(const QString& text);  // 32 upper-case digits
QString MD5ForLower16Bate(const QString& text);  // digits 8..23 of the lower-case form
QString MD5ForUpper16Bate(const QString& text);  // digits 8..23 of the upper-case form

// The text as UTF-8 for an engine call (NUL-terminated). A null QByteArray
// for text that cannot be encoded, such as a lone UTF-16 surrogate. Keep the
// result alive for the call and pass cString(result): a null pointer then.
QByteArray charValue(const QString& text);
// The C string of a charValue() result; nullptr for a null QByteArray.
inline const char* cString(const QByteArray& bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

// Escaping for the project file: UTF-16 units 0x4E01..0x9FFE become "\uXXXX"
// (lower-case hex), a line feed becomes the four characters \r\n; the rest is copied.
QString utf8ToUnicode(const QString& text);
QString unicodeString(const QString& text);

// True when the text's length is at least range.length and greater than range.location.
bool isValidRange(const QString& text, TextRange range);
// True when `part` occurs in `text` (an empty part never occurs).
bool contains(const QString& text, const QString& part);
// The text between the first, shortest "start.*?end" match (start and end are
// regular-expression patterns) inside `within`; kNotFoundRange when none.
TextRange rangeBetween(const QString& text, const QString& start, const QString& end,
                       TextRange within);
TextRange rangeBetween(const QString& text, const QString& start, const QString& end);
// The text after the first occurrence of `part`; a null QString when it does not occur.
QString subStringFromString(const QString& text, const QString& part);
// Size of `text` in the system font of `fontSize`, laid out in a 100 x 20 box
// (lines that do not fit are dropped, the first line always counts). Zero for null text.
QSizeF textStringSize(const QString& text, int fontSize);

// A text from a file (a path, a name, a caption) cut to at most `max` characters
// for a message or a label: its beginning and its end, joined by "…". A label
// holding megabytes of text takes minutes to lay out.
inline constexpr qsizetype kShownTextLength = 240;
QString shortenedForDisplay(const QString& text, qsizetype max = kShownTextLength);

// Date texts in local time: "yyyyMMdd_HHmmss" and "HH:mm".
QString dateStringValue(const QDateTime& date);
QString hhssStringValue(const QDateTime& date);

} // namespace kf

class HTCFStringUtil {
public:
    // A new random UUID: 36 characters, upper-case hex in groups 8-4-4-4-12.
    static QString stringWithUUID();
    // False only for a non-empty string value; true for anything else
    // (invalid, null, other types, the empty string).
    static bool stringIsNull(const QVariant& value);
    static bool stringIsNull(const QString& value);
    // True when stringIsNull, or nothing is left after trimming white space.
    static bool stringIsAllWhiteSpace(const QVariant& value);
    static bool stringIsAllWhiteSpace(const QString& value);
    // "Arial" at that size; no value when the font is not installed.
    static std::optional<QFont> returnFont(float size);
    // `length` letters drawn uniformly from a-z and A-Z; "" for length <= 0.
    static QString randomStringWithLength(int64_t length);
};
