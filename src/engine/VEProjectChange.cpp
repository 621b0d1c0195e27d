/*
 * Marking goes through a per-thread suppression count, while the keeper bypasses that count and
 * reads and writes the manager's flag directly.
 */
#include "VEProjectChange.h"

#include "KFProjectManager.h"

namespace ve {

namespace {
// A count rather than a bool, so suppressors can nest: two alive make 2, and marking resumes at 0.
thread_local int t_suppressed = 0;
}

void markProjectChanged()
{
    if (t_suppressed == 0)
        KFProjectManager::sharedManager().setIsProjectChanged(true);
}

ProjectChangeSuppressor::ProjectChangeSuppressor() { ++t_suppressed; }
ProjectChangeSuppressor::~ProjectChangeSuppressor() { --t_suppressed; }

ProjectChangedKeeper::ProjectChangedKeeper()
    : m_saved(KFProjectManager::sharedManager().isProjectChanged())
{
}

ProjectChangedKeeper::~ProjectChangedKeeper()
{
    KFProjectManager::sharedManager().setIsProjectChanged(m_saved);
}

} // namespace ve
