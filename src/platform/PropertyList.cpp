/*
 * Parses an XML property list into nested QVariants. readDictionary() calls read(), which loads
 * the file for readData(); that checks the plist root and starts the recursion of readValue()
 * through readArray() and readDict(). Each of these begins on an opening tag and, on success,
 * leaves the reader on the matching closing tag, so that the container loops find the next
 * sibling. Failures are raised on the reader itself, which carries the message up from any depth.
 */
#include "PropertyList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

namespace PropertyList {

namespace {

// Compared with the file size before loading; readData() applies no limit of its own.
constexpr qint64 kMaxSize = 16ll * 1024 * 1024;
// Bounds the recursion: the top value has depth 0, so 65 nested levels pass and a value at depth
// 65 is refused.
constexpr int kMaxDepth = 64;

QString tr(const char* text) { return QCoreApplication::translate("PropertyList", text); }

bool readValue(QXmlStreamReader& xml, QVariant& out, int depth);

// Reads the elements up to the end of the current container element.
bool readArray(QXmlStreamReader& xml, QVariant& out, int depth)
{
    QVariantList list;
    while (xml.readNextStartElement()) {
        QVariant v;
        if (!readValue(xml, v, depth + 1))
            return false;
        list.append(v);
    }
    out = list;
    // The loop ends at the closing tag and on a parse error alike; only hasError() tells them
    // apart.
    return !xml.hasError();
}

bool readDict(QXmlStreamReader& xml, QVariant& out, int depth)
{
    QVariantMap map;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("key")) {
            xml.raiseError(tr("A dictionary entry has no key."));
            return false;
        }
        const QString key = xml.readElementText();
        if (!xml.readNextStartElement()) {
            xml.raiseError(tr("The key %1 has no value.").arg(key));
            return false;
        }
        QVariant v;
        if (!readValue(xml, v, depth + 1))
            return false;
        // A repeated key keeps its last value, and the map sorts by key, so the order in the file
        // is lost.
        map.insert(key, v);
    }
    out = map;
    return !xml.hasError();
}

bool readValue(QXmlStreamReader& xml, QVariant& out, int depth)
{
    if (depth > kMaxDepth) {
        xml.raiseError(tr("The property list is nested too deeply."));
        return false;
    }
    const auto name = xml.name();
    if (name == QLatin1String("dict"))
        return readDict(xml, out, depth);
    if (name == QLatin1String("array"))
        return readArray(xml, out, depth);
    if (name == QLatin1String("true") || name == QLatin1String("false")) {
        out = name == QLatin1String("true");
        // The value lies in the element's name, but the reader must still move on to its closing
        // tag.
        xml.skipCurrentElement();
        return true;
    }
    const QString text = xml.readElementText();
    if (xml.hasError())
        return false;
    if (name == QLatin1String("string")) {
        out = text;
    } else if (name == QLatin1String("integer")) {
        bool ok = false;
        // A text of 42 with spaces around it gives 42, while 4.5 or an empty element fails.
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok) {
            xml.raiseError(tr("%1 is not a whole number.").arg(text));
            return false;
        }
        out = v;
    } else if (name == QLatin1String("real")) {
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok) {
            xml.raiseError(tr("%1 is not a number.").arg(text));
            return false;
        }
        out = v;
    } else if (name == QLatin1String("data")) {
        // By default fromBase64() skips characters outside its alphabet, so line breaks and
        // indentation do not matter.
        out = QByteArray::fromBase64(text.toLatin1());
    } else if (name == QLatin1String("date")) {
        out = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    } else {
        xml.raiseError(tr("Unknown property list element %1.").arg(name.toString()));
        return false;
    }
    return true;
}

} // namespace

QVariant readData(const QByteArray& data, QString* errorMessage)
{
    QXmlStreamReader xml(data);
    QVariant out;
    bool ok = false;
    if (xml.readNextStartElement() && xml.name() == QLatin1String("plist") && xml.readNextStartElement())
        ok = readValue(xml, out, 0);
    // Well-formed XML with another root raises no reader error, hence the general message. A
    // partly read value is dropped.
    if (!ok || xml.hasError()) {
        if (errorMessage)
            *errorMessage = xml.hasError() ? xml.errorString() : tr("This is not a property list.");
        return QVariant();
    }
    return out;
}

QVariant read(const QString& path, QString* errorMessage)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (errorMessage)
            *errorMessage = file.errorString();
        return QVariant();
    }
    if (file.size() > kMaxSize) {
        if (errorMessage)
            *errorMessage = tr("The property list is too large.");
        return QVariant();
    }
    return readData(file.readAll(), errorMessage);
}

QVariantMap readDictionary(const QString& path, QString* errorMessage)
{
    const QVariant v = read(path, errorMessage);
    // An array at the top gives an empty map as well, but with errorMessage left as it was.
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

} // namespace PropertyList
