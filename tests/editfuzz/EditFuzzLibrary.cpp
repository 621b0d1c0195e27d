// Items from the library: filters, effects, overlays, stickers, music and its
// voice effects, picture-in-picture placement.
#include "EditFuzz.h"

namespace editfuzz {

std::vector<KindInfo> libraryKinds()
{
    return {};
}

bool Session::applyLibrary(const Step& s)
{
    (void)s;
    return false;
}

} // namespace editfuzz
