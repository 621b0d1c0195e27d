#pragma once
// Shared helpers of the library's view tests: printing Qt texts, synthesized drags.
#include "../controls/WidgetEvents.h"
#include "CatalogueCache.h"
#include "ChineseMessages.h"
#include "SourceMaterialItem.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(", ").toStdString() << ']'; }

namespace libtest {

using rwtest::ChineseMessages;

// Waits until the catalogue files the grids asked to keep are on disk: they are written
// off the interface thread, and a test that reads or removes them must not meet one
// still on its way.
inline bool catalogueOnDisk()
{
    return CatalogueCache::waitForDone(10000);
}

// Sends one drag event of the kind to the widget, as a drag from a file manager or a
// tile would deliver it; answers the operation the widget chose (Ignore when refused).
template <class Event>
Qt::DropAction sendDrag(QWidget* w, const QMimeData* data, QPoint at = QPoint(20, 20))
{
    if constexpr (std::is_same_v<Event, QDropEvent>) {
        QDropEvent e(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    } else {
        Event e(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        return e.isAccepted() ? e.dropAction() : Qt::IgnoreAction;
    }
}

// The application routes a drag's leave to the widget that took its enter; this hands
// the leave to the widget itself, as the end of a drag it refused.
// A whole drag onto the widget: enter, move, drop; answers the drop's operation.
inline Qt::DropAction dropOn(QWidget* w, const QMimeData* data, QPoint at = QPoint(20, 20))
{
    if (sendDrag<QDragEnterEvent>(w, data, at) == Qt::IgnoreAction)
        return Qt::IgnoreAction;
    sendDrag<QDragMoveEvent>(w, data, at);
    return sendDrag<QDropEvent>(w, data, at);
}

inline void sendDragLeave(QWidget* w)
{
    QDragLeaveEvent e;
    static_cast<QObject*>(w)->event(&e);
}

// Drag data holding local file URLs (and any extra URLs after them).
inline QMimeData* fileDragData(const QStringList& paths, const QList<QUrl>& extra = {})
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    data->setUrls(urls + extra);
    return data;
}

// A tile for the record in a window of its own, clicked as a user clicks it to
// download; ended once the tile says how the download went.
struct TileDownload {
    explicit TileDownload(const MaterialItemModelPtr& record)
        : tile(new SourceMaterialItem(&window))
    {
        tile->setItemModel(record);
        QObject::connect(tile, &SourceMaterialItem::downloaded, &window, [this] { ended = true; });
        QObject::connect(tile, &SourceMaterialItem::downloadFailed, &window, [this](const QString& name, const QString& m) {
            failedName = name;
            failure = m;
            ended = true;
        });
    }
    bool start()
    {
        if (!wt::showActive(window))
            return false;
        wt::click(tile, QPoint(40, 30));
        return true;
    }
    QWidget window;
    SourceMaterialItem* tile;
    bool ended = false;
    QString failure, failedName;
};

} // namespace libtest
