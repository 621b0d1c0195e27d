/*
 * Passes changed-state reads and writes to one installed pair of functions, with a per-thread
 * count that holds back marking and clearing.
 */
#include "VEProjectChange.h"

namespace ve {

namespace {
// A count, so that ending an inner suppressor leaves an outer one in force.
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

ProjectChangeSuppressor::ProjectChangeSuppressor() { ++t_suppressed; }
ProjectChangeSuppressor::~ProjectChangeSuppressor() { --t_suppressed; }

ProjectChangedKeeper::ProjectChangedKeeper()
    : m_saved(g_flag.get && g_flag.get())
{
}

ProjectChangedKeeper::~ProjectChangedKeeper()
{
    // Bypasses the suppression count, so the saved value is written back regardless.
    if (g_flag.set)
        g_flag.set(m_saved);
}

} // namespace ve
