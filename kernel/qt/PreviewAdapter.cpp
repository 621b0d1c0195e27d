// Qt side of the engine: the preview view.
#include "rdve.h"

extern "C" void* rdVEGetPreview(VE_COMPOSITION c)
{
    (void)c;
    return nullptr;
}
