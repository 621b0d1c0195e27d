#pragma once
// The library's pictures (":/images/…" through kf::imageNamed) and the small helpers
// its views share.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

namespace library {

// Registers the library's pictures; cheap after the first call.
void initResources();
// kf::imageNamed after initResources().
QImage image(const QString& name);

// An opaque grey of one value for red, green and blue.
inline QColor grey(int v) { return QColor(v, v, v); }

// Delegates are weak and their methods optional: a view keeps its owner as a QObject
// and calls an interface only when the owner implements it.
template <class Interface>
Interface* answering(const QPointer<QObject>& owner)
{
    return dynamic_cast<Interface*>(owner.data());
}

} // namespace library
