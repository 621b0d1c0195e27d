/*
 * Registers the compiled-in Qt resources once, through a helper outside any namespace as
 * Q_INIT_RESOURCE requires.
 */
#include "TextResources.h"

#include <QtGlobal>

static void initTextQrc()
{
    Q_INIT_RESOURCE(text);
}

namespace textres {

void initResources()
{
    static const bool done = (initTextQrc(), true);
    (void)done;
}

} // namespace textres
