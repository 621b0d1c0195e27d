#include "VEProjectChange.h"

#include "KFProjectManager.h"

namespace ve {

void markProjectChanged() { KFProjectManager::sharedManager().setIsProjectChanged(true); }

ProjectChangedKeeper::ProjectChangedKeeper()
    : m_saved(KFProjectManager::sharedManager().isProjectChanged())
{
}

ProjectChangedKeeper::~ProjectChangedKeeper()
{
    KFProjectManager::sharedManager().setIsProjectChanged(m_saved);
}

} // namespace ve
