#pragma once
// Asks memory for an object ahead of its use: a walk over thousands of items, each
// reached through a pointer, otherwise waits for each in turn.
#include <cstddef>

namespace platform {

inline void prefetchObject(const void* p, std::size_t size)
{
    if (!p)
        return;
    const char* c = static_cast<const char*>(p);
    for (std::size_t at = 0; at < size; at += 64)
        __builtin_prefetch(c + at);
}

} // namespace platform
