// The cores this process may run on (its CPU affinity, as FFmpeg counts them), not every
// core of the machine: thread counts chosen from it do not over-subscribe a process held
// to a few cores.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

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

// Runs fn(y0, y1) over row bands of a w x h picture: several threads for large pictures
// (threads 0 = the usable cores, 1 = the calling thread only). Bands start on multiples
// of align.
template <class F> void forRowBands(int w, int h, int threads, int align, F&& fn)
{
    int n = threads == 1 ? 1 : threads <= 0 ? usableCores() : threads;
    if (int64_t(w) * h < 256 * 1024)
        n = 1;
    n = std::min(n, std::max(1, h / std::max(32, 2 * align)));
    if (n <= 1) {
        fn(0, h);
        return;
    }
    const auto edge = [&](int i) { return i == n ? h : h * i / n / align * align; };
    std::vector<std::thread> band;
    for (int i = 1; i < n; ++i)
        band.emplace_back([&, i] { fn(edge(i), edge(i + 1)); });
    fn(0, edge(1));
    for (auto& b : band)
        b.join();
}

} // namespace rdve
