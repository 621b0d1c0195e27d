/*
 * Turns a QVariant into indented text by mutual recursion: valueDescription() sends maps and lists
 * to their own functions, and these call it back for each element one level deeper. Values that
 * hold no others end the recursion as a single piece of text. No state is kept between calls; the
 * level passed down is all that sets the indentation.
 */
#include "LogDescription.h"

#include <QStringList>

namespace kf {

namespace {
QString tabs(int level)
{
    return QString(std::max(0, level), QLatin1Char('\t'));
}

bool isMapLike(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

bool isListLike(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}
} // namespace

QString valueDescription(const QVariant& value, int level)
{
    // Containers are tested first, so an empty map prints as a pair of braces. A hash becomes a
    // QVariantMap here, which also puts its keys in order.
    if (isMapLike(value))
        return dictionaryDescription(value.toMap(), level);
    if (isListLike(value))
        return arrayDescription(value.toList(), level);
    if (!value.isValid() || value.isNull())
        return QStringLiteral("<null>");
    // Bool and QByteArray must come before the string conversion below, which would accept both:
    // true would read "true" instead of "1".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("{length = %1, bytes = 0x%2}")
            .arg(value.toByteArray().size())
            .arg(QString::fromLatin1(value.toByteArray().toHex()));
    if (value.canConvert<QString>())
        return value.toString();
    return QStringLiteral("<%1>").arg(QString::fromLatin1(value.typeName()));
}

QString dictionaryDescription(const QVariantMap& map, int level)
{
    const QString indent = tabs(level);
    QString out = QStringLiteral("{\n");
    qsizetype i = 0;
    for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
        // The nested text starts right after " = ", so its opening brace gets no indent of its
        // own; its closing brace gets level + 1 tabs, in line with this key.
        out += QLatin1Char('\t') + indent + it.key() + QStringLiteral(" = ")
               + valueDescription(it.value(), level + 1);
        if (i + 1 < map.size())
            out += QLatin1Char(',');
        out += QLatin1Char('\n');
    }
    out += indent + QLatin1Char('}');
    return out;
}

QString arrayDescription(const QVariantList& list, int level)
{
    const QString indent = tabs(level);
    QString out = QStringLiteral("[\n");
    for (qsizetype i = 0; i < list.size(); ++i) {
        out += QLatin1Char('\t') + indent + valueDescription(list[i], level + 1);
        if (i + 1 < list.size())
            out += QLatin1Char(',');
        out += QLatin1Char('\n');
    }
    out += indent + QLatin1Char(']');
    return out;
}

} // namespace kf
