// The clip page's own editors: crop, masks, chroma key, mosaic, zoom and logo
// regions, beauty, colour, speed, reverse, animations.
#include "EditFuzz.h"

namespace editfuzz {

std::vector<KindInfo> clipPageKinds()
{
    return {};
}

bool Session::applyClipPage(const Step& s)
{
    (void)s;
    return false;
}

} // namespace editfuzz
