#pragma once
// Readable multi-line descriptions of maps and lists for debugging; text is
// printed as it is (non-ASCII stays readable, nothing is escaped).
//
// A map at indent level L (T = L tab characters) prints "{\n", then per key
// in key order "\t" + T + key + " = " + value + "," (no comma after the last)
// + "\n", then T + "}". A list prints the same with "[" and "]" and no keys.
// Nested maps and lists are described at level L + 1.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace kf {

QString dictionaryDescription(const QVariantMap& map, int level = 0);
QString arrayDescription(const QVariantList& list, int level = 0);
// Any value: maps and lists as above, other values as their plain text.
QString valueDescription(const QVariant& value, int level = 0);

} // namespace kf
