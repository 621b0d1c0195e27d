// Captions and text templates: their texts, styles, layers moved and resized on the
// preview, their animations.
#include "EditFuzz.h"

namespace editfuzz {

std::vector<KindInfo> textKinds()
{
    return {};
}

bool Session::applyText(const Step& s)
{
    (void)s;
    return false;
}

} // namespace editfuzz
