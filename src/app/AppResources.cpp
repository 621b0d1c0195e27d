/*
 * Registers the built-in Qt resources once, however often asked.
 */
#include "AppResources.h"

#include <QtGlobal>

// Stays global: Q_INIT_RESOURCE fails to link inside a namespace.
static void initShellResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace AppResources {
void init()
{
    static const bool done = [] {
        initShellResources();
        return true;
    }();
    (void)done;
}
} // namespace AppResources
