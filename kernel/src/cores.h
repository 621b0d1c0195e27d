// The cores this process may run on (its CPU affinity, as FFmpeg counts them), not every
// core of the machine: thread counts chosen from it do not over-subscribe a process held
// to a few cores.
#pragma once

#include <sched.h>

#include <algorithm>
#include <thread>

namespace rdve {

inline int usableCores()
{
    static const int n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return CPU_COUNT(&set);
        return int(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return n;
}

} // namespace rdve
