// The cores this process may run on (its CPU affinity, as FFmpeg counts them), not every
// core of the machine: thread counts chosen from it do not over-subscribe a process held
// to a few cores.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <type_traits>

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

// The number of row bands forRowBands makes of a w x h picture.
inline int rowBandCount(int w, int h, int threads, int align)
{
    int n = threads == 1 ? 1 : threads <= 0 ? usableCores() : threads;
    if (int64_t(w) * h < 256 * 1024)
        n = 1;
    return std::min(n, std::max(1, h / std::max(32, 2 * align)));
}

// Runs call(ctx, i) for every i in [0, n) and returns when all have run: the calling
// thread takes bands too, the others go to a few long-lived workers (as many as the
// usable cores less one), which several callers may share at once.
void runBands(int n, void (*call)(void*, int), void* ctx);

// Runs fn(y0, y1) (or fn(band, y0, y1), band counting from 0) over row bands of a w x h
// picture: several threads for large pictures (threads 0 = the usable cores, 1 = the
// calling thread only). Bands start on multiples of align.
template <class F> void forRowBands(int w, int h, int threads, int align, F&& fn)
{
    const int n = rowBandCount(w, h, threads, align);
    const auto edge = [&](int i) { return i == n ? h : h * i / n / align * align; };
    auto band = [&](int i) {
        if constexpr (std::is_invocable_v<F&, int, int, int>)
            fn(i, edge(i), edge(i + 1));
        else
            fn(edge(i), edge(i + 1));
    };
    if (n <= 1) {
        band(0);
        return;
    }
    runBands(n, [](void* c, int i) { (*static_cast<decltype(band)*>(c))(i); }, &band);
}

} // namespace rdve
