#pragma once
// Texts of project files built for tests: the sizes and shapes that a reader
// must turn away, or take long enough to read that it can be stopped.
#include "KFProjectModel.h"

#include <QByteArray>

#include <algorithm>

namespace rwtest {

// A project file of `lines` main lines, each holding `perLine` copies of the
// item record `item` (an object's text): the shape of the files that held the
// editor for minutes.
inline QByteArray manyRecords(qsizetype lines, qsizetype perLine, const QByteArray& item = "{}")
{
    QByteArray items;
    items.reserve(perLine * (item.size() + 1));
    for (qsizetype i = 0; i < perLine; ++i) {
        if (i)
            items += ',';
        items += item;
    }
    const QByteArray line = "{\"LineType\":0,\"MaterialList\":[" + items + "]}";
    QByteArray text = "{\"TimeLine\":[";
    text.reserve(lines * (line.size() + 1) + 16);
    for (qsizetype l = 0; l < lines; ++l) {
        if (l)
            text += ',';
        text += line;
    }
    return text + "]}";
}

// A valid project of about `megabytes` MB (no more than a project file may be)
// whose items have no file, half as many as a project may hold: it reads
// correctly, only slowly (a few hundred ms at the least on any machine).
inline QByteArray slowToReadProject(int megabytes)
{
    const qsizetype items = KFPVE::kMaxProjectItems / 2;
    const qsizetype bytes = std::min<qsizetype>(qsizetype(megabytes) * 1000000, KFPVE::kMaxProjectFileSize - 4096);
    const QByteArray item = "{\"strDisplayText\":\"" + QByteArray(bytes / items - 24, 'x') + "\"}";
    return manyRecords(1, items, item);
}

} // namespace rwtest
