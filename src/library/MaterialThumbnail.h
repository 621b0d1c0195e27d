#pragma once
// Thumbnails of online materials: fetched over http or https through the editor's one
// HTTP connection (with its time-out), stored in the item's cache folder and decoded on
// the thread pool; the picture is handed back on the main thread.
#include "MaterialModels.h"

#include <QImage>
#include <QObject>

#include <functional>

namespace MaterialThumbnail {

// Whether the address may be fetched: http or https with a host.
bool isFetchable(const QString& address);

// Fetches the record's file_thumb, stores the bytes as the item's "thumb.<type>" and
// calls done on the main thread with the decoded picture (null when the address is not
// fetchable, the transfer failed or the bytes are no picture). Nothing is called when
// context is gone by then.
void fetch(const MaterialItemModelPtr& record, QObject* context, std::function<void(const QImage&)> done);

} // namespace MaterialThumbnail
