#pragma once
// Thumbnails of online materials: fetched over http or https through the editor's one
// HTTP connection (with its time-out) and decoded on the thread pool; the picture is
// handed back on the main thread. Only an item the user fetched has a cache folder: its
// thumbnail is kept there (beside the package, where the timeline looks for it); the
// thumbnails of the others are kept in memory for the run, so that browsing a large
// catalogue leaves nothing on disk.
#include "MaterialModels.h"

#include <QImage>
#include <QObject>

#include <functional>

namespace MaterialThumbnail {

// Whether the address may be fetched: http or https with a host.
bool isFetchable(const QString& address);

// Calls done on the main thread with the record's file_thumb decoded (null when the
// address is not fetchable, the transfer failed or the bytes are no picture), from
// memory when fetched before in this run. The bytes are stored as the item's
// "thumb.<type>" when its cache folder exists. Nothing is called when context is gone
// by then.
void fetch(const MaterialItemModelPtr& record, QObject* context, std::function<void(const QImage&)> done);

// Stores the thumbnail fetched for the record in its cache folder, when the folder
// holds none yet and the picture was fetched in this run (any thread): a package that
// was just fetched gets its thumbnail beside it. True when the folder holds one now.
bool keepInFolder(const std::shared_ptr<const MaterialItemModel>& record);

} // namespace MaterialThumbnail
