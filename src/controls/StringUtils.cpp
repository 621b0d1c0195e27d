/*
 * Stateless helpers that hash, escape, search, shorten and measure text, format dates and make
 * random names. Positions and lengths count UTF-16 units, so a character outside the basic plane
 * takes two. Failure is told apart from an empty result by a null string, a null byte array,
 * kNotFoundRange or an empty optional, and callers rely on that difference. The QVariant tests
 * first check the type and then follow the same rules as the QString ones.
 */
#include "StringUtils.h"

#include <QCryptographicHash>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextLayout>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kf {

namespace {
QByteArray md5(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // Stops where a C string would end: "ab", a zero character and "cd" hash the same as "ab"
    // alone.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}
} // namespace

QString MD5ForLower32Bate(const QString& text)
{
    return QString::fromLatin1(md5(text).toHex());
}

QString MD5ForUpper32Bate(const QString& text)
{
    return QString::fromLatin1(md5(text).toHex().toUpper());
}

QString MD5ForLower16Bate(const QString& text)
{
    // Keeps the middle half of the digest text, dropping eight digits at each end.
    return MD5ForLower32Bate(text).mid(8, 16);
}

QString MD5ForUpper16Bate(const QString& text)
{
    return MD5ForUpper32Bate(text).mid(8, 16);
}

QByteArray charValue(const QString& text)
{
    const qsizetype n = text.size();
    const QChar* u = text.constData();
    // Looks for lone surrogates first, because toUtf8() would silently put a replacement character
    // in their place. A proper pair is stepped over as a whole, so a low surrogate met by the
    // later test has no high one before it.
    for (qsizetype i = 0; i < n; ++i) {
        if (u[i].isHighSurrogate()) {
            if (i + 1 < n && u[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            return {};
        }
        if (u[i].isLowSurrogate())
            return {};
    }
    QByteArray out = text.toUtf8();
    if (out.isNull())
        out = QByteArray("");  // an empty text is a valid, empty C string
    return out;
}

QString utf8ToUnicode(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Goes unit by unit. Both halves of a surrogate pair lie above the escaped range and are
    // copied unchanged.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x4E01 && u <= 0x9FFE) {
            out += QStringLiteral("\\u") + QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        } else if (u == 0x0A) {
            out += QStringLiteral("\\r\\n");
        } else {
            out += c;
        }
    }
    return out;
}

QString unicodeString(const QString& text)
{
    return utf8ToUnicode(text);
}

bool isValidRange(const QString& text, TextRange range)
{
    if (range.location < 0 || range.length < 0)
        return false;
    // Length and location are each compared with the text size, not their sum. Empty text has no
    // valid range, and kNotFoundRange fails through its huge location.
    return text.size() >= range.length && text.size() > range.location;
}

bool contains(const QString& text, const QString& part)
{
    // indexOf() finds an empty part at 0, so that case has to be answered before the search.
    if (part.isEmpty())
        return false;
    const qsizetype at = text.indexOf(part);
    if (at < 0)
        return false;
    return isValidRange(text, TextRange{at, part.size()});
}

TextRange rangeBetween(const QString& text, const QString& start, const QString& end,
                       TextRange within)
{
    // Written as a subtraction so that a huge location plus length cannot overflow. The location
    // is tested first, which keeps the difference from going negative.
    if (within.location < 0 || within.length < 0 || within.location > text.size()
        || within.length > text.size() - within.location)
        return kNotFoundRange;
    // Both ends go in unescaped, so special characters act as pattern syntax. By default the dot
    // does not match a line feed, so the text between the ends has to stay on one line.
    const QRegularExpression re(start + QStringLiteral(".*?") + end);
    if (!re.isValid())
        return kNotFoundRange;
    const QString scope = text.mid(within.location, within.length);
    const QRegularExpressionMatch m = re.match(scope);
    if (!m.hasMatch())
        return kNotFoundRange;
    // The match counts from the start of the scope, so the scope's offset is added back. In
    // "x<a>y" with "<" and ">", the match is {1, 3} and the result {2, 1}. The lengths taken off
    // are those of the patterns, which is exact when each is as long as the text it matches.
    const TextRange found{within.location + m.capturedStart(), m.capturedLength()};
    // Fails only for an empty match at the very end of the text, which has nothing to trim and is
    // returned as it is.
    if (!isValidRange(text, found))
        return found;
    // The text between the two ends: step over the start, stop before the end.
    TextRange r{found.location + start.size(), found.length - start.size() - end.size()};
    if (r.length < 0)  // start or end written as a pattern longer than what it matched
        r.length = 0;
    return r;
}

TextRange rangeBetween(const QString& text, const QString& start, const QString& end)
{
    return rangeBetween(text, start, end, TextRange{0, text.size()});
}

QString subStringFromString(const QString& text, const QString& part)
{
    if (part.isEmpty())
        return {};
    const qsizetype at = text.indexOf(part);
    if (at < 0)
        return {};
    QString rest = text.mid(at + part.size());
    // When the part ends the text, the answer must be empty but not null, since null means the
    // part was not found.
    if (rest.isNull())
        rest = QStringLiteral("");
    return rest;
}

QString shortenedForDisplay(const QString& text, qsizetype max)
{
    if (text.size() <= max || max < 3)
        return text.size() <= max ? text : text.left(max);
    // One unit is set aside for the ellipsis and two thirds of the rest go to the beginning. With
    // max 240 that is 159 + 1 + 80. Dropping half of a pair at a cut makes the result one unit
    // shorter.
    qsizetype head = (max - 1) * 2 / 3;
    qsizetype tail = max - 1 - head;
    // Never half of a surrogate pair at either cut.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + QChar(0x2026) + text.right(tail);
}

QSizeF textStringSize(const QString& text, int fontSize)
{
    if (text.isNull())
        return {0, 0};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (fontSize > 0)
        font.setPixelSize(fontSize);
    constexpr double boxWidth = 100.0;
    constexpr double boxHeight = 20.0;

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    double width = 0;
    bool first = true;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so it has to come before the height is read
        // and the next line is created.
        line.setLineWidth(boxWidth);
        const double lineHeight = line.height();
        if (!first && height + lineHeight > boxHeight)
            break;
        first = false;
        height += lineHeight;
        width = std::max(width, std::min(boxWidth, line.naturalTextWidth()));
    }
    layout.endLayout();
    return {std::ceil(width), std::ceil(height)};
}

QString dateStringValue(const QDateTime& date)
{
    // 9 March 2024, 14:05:07 local time gives "20240309_140507".
    return date.toLocalTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString hhssStringValue(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace kf

QString HTCFStringUtil::stringWithUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool HTCFStringUtil::stringIsNull(const QString& value)
{
    return value.isEmpty();
}

bool HTCFStringUtil::stringIsNull(const QVariant& value)
{
    // The type is tested because toString() would turn the number 5 into "5"; a value that is not
    // a string has to count as null here.
    if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QString)
        return true;
    return stringIsNull(value.toString());
}

bool HTCFStringUtil::stringIsAllWhiteSpace(const QString& value)
{
    return stringIsNull(value) || value.trimmed().isEmpty();
}

bool HTCFStringUtil::stringIsAllWhiteSpace(const QVariant& value)
{
    return stringIsNull(value) || value.toString().trimmed().isEmpty();
}

std::optional<QFont> HTCFStringUtil::returnFont(float size)
{
    const QString family = QStringLiteral("Arial");
    // Checked first because Qt would quietly substitute another font for a missing family.
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive))
        return std::nullopt;
    QFont font(family);
    // Pixel sizes are whole and must be above zero: 12.5 becomes 13 and 0.3 becomes 1. A size of
    // zero or less keeps the default.
    if (size > 0)
        font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

QString HTCFStringUtil::randomStringWithLength(int64_t length)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (length <= 0)
        return QStringLiteral("");
    QString out;
    out.reserve(qsizetype(length));
    auto* rng = QRandomGenerator::system();
    // bounded(52) gives 0 to 51, one index per letter, and so never picks the array's closing
    // zero. Changing the alphabet means changing this number too.
    for (int64_t i = 0; i < length; ++i)
        out += QLatin1Char(letters[rng->bounded(52)]);
    return out;
}
