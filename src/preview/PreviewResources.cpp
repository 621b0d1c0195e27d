/*
 * Registers the preview's embedded pictures with Qt, once per process, on request.
 */
#include "PreviewResources.h"

#include <QtGlobal>

static void initPreviewQrc()
{
    Q_INIT_RESOURCE(preview);
}

namespace preview {
void initResources()
{
    static const bool done = (initPreviewQrc(), true);
    (void)done;
}
} // namespace preview
