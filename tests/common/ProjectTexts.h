#pragma once
// Texts of project files built for tests: the sizes and shapes that a reader
// must turn away, or take long enough to read that it can be stopped.
#include <QByteArray>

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

// A valid project of about `megabytes` MB whose items have no file: it reads
// correctly, only slowly (a few hundred ms at the least on any machine).
inline QByteArray slowToReadProject(int megabytes)
{
    const QByteArray item = "{\"strDisplayText\":\"" + QByteArray(1000, 'x') + "\"}";
    return manyRecords(1, qsizetype(megabytes) * 1000, item);
}

} // namespace rwtest
