/*
 * Registers the compiled-in pictures once, before the first is looked up by name.
 */
#include "LibraryResources.h"

#include "KFImageNamed.h"

// Kept outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initLibraryQrc()
{
    Q_INIT_RESOURCE(library);
}

namespace library {

void initResources()
{
    static const bool done = [] {
        initLibraryQrc();
        return true;
    }();
    (void)done;
}

QImage image(const QString& name)
{
    initResources();
    return kf::imageNamed(name);
}

} // namespace library
