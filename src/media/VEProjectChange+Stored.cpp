// What a save keeps of a clip's media and audio (apart from the changed-flag
// rule itself, so that a program with the rule alone needs no media).
#include "VEAudio.h"
#include "VEMedia.h"
#include "VEProjectChange.h"

#include <algorithm>

namespace ve {

nlohmann::json storedValues(const std::shared_ptr<VEMedia>& media)
{
    nlohmann::json j = media ? media->toJson() : nlohmann::json();
    if (j.is_object()) {
        j.erase("point_x");
        j.erase("point_y");
        // A file keeps the box alone; the scale is read back from it.
        j.erase("scale");
        j["mediaBlend"] = std::max<int64_t>(0, media->mediaBlend());
    }
    return j;
}

nlohmann::json storedValues(const std::shared_ptr<VEAudio>& audio)
{
    return audio ? audio->toJson() : nlohmann::json();
}

} // namespace ve
