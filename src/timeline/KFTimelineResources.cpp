/*
 * Loads the timeline's compiled-in resource collection, at most once per process, whichever thread
 * asks.
 */
#include "KFTimelineResources.h"

#include <QtGlobal>

#include <mutex>

// Stays outside every namespace, because Q_INIT_RESOURCE declares a function that must be global.
static void initTimelineQrc()
{
    Q_INIT_RESOURCE(timeline);
}

namespace kftl {

void initResources()
{
    static std::once_flag once;
    std::call_once(once, initTimelineQrc);
}

} // namespace kftl
