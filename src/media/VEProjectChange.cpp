#include "VEProjectChange.h"

#include "VEAudio.h"
#include "VEMedia.h"

#include <algorithm>

namespace ve {

namespace {
thread_local int t_suppressed = 0;
// Constant-initialised: installing it from another unit's static initialiser
// never meets it unset later.
ProjectChangedFlag g_flag;
}

bool useProjectChangedFlag(ProjectChangedFlag flag)
{
    g_flag = flag;
    return true;
}

void markProjectChanged()
{
    if (t_suppressed == 0 && g_flag.set)
        g_flag.set(true);
}

bool projectChanged()
{
    return g_flag.get && g_flag.get();
}

void clearProjectChanged()
{
    if (t_suppressed == 0 && g_flag.set)
        g_flag.set(false);
}

nlohmann::json storedValues(const std::shared_ptr<VEMedia>& media)
{
    nlohmann::json j = media ? media->toJson() : nlohmann::json();
    if (j.is_object()) {
        j.erase("point_x");
        j.erase("point_y");
        j["mediaBlend"] = std::max<int64_t>(0, media->mediaBlend());
    }
    return j;
}

nlohmann::json storedValues(const std::shared_ptr<VEAudio>& audio)
{
    return audio ? audio->toJson() : nlohmann::json();
}

ProjectChangeSuppressor::ProjectChangeSuppressor() { ++t_suppressed; }
ProjectChangeSuppressor::~ProjectChangeSuppressor() { --t_suppressed; }

ProjectChangedKeeper::ProjectChangedKeeper()
    : m_saved(g_flag.get && g_flag.get())
{
}

ProjectChangedKeeper::~ProjectChangedKeeper()
{
    if (g_flag.set)
        g_flag.set(m_saved);
}

} // namespace ve
