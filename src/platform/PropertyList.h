#pragma once
// Reading XML property lists (the bundled option lists and settings): a
// dictionary becomes a QVariantMap, an array a QVariantList, a string a
// QString, integer and real numbers qlonglong and double, true and false a
// bool, data a QByteArray and a date a QDateTime.
//
// A file that is missing, not well formed or not a property list gives an
// invalid QVariant and a message in `errorMessage` when asked for.
#include <QByteArray>
#include <QString>
#include <QVariant>

namespace PropertyList {

QVariant read(const QString& path, QString* errorMessage = nullptr);
QVariant readData(const QByteArray& xml, QString* errorMessage = nullptr);
// read() when the top value is a dictionary, else an empty map.
QVariantMap readDictionary(const QString& path, QString* errorMessage = nullptr);

} // namespace PropertyList
