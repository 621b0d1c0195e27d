// Helpers shared by the api_*.cpp files (the C entry points).
#pragma once

#include "model.h"
#include "trace.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace rdve::api {

template <class T> inline std::shared_ptr<T> get(VE_HANDLE h) { return Registry::instance().get<T>(h); }

inline std::string str(const char* p) { return p ? std::string(p) : std::string(); }

inline bool isFiniteNum(double v) { return std::isfinite(v); }
inline bool finiteRect(const SLIDE_RECT& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) && std::isfinite(r.bottom);
}

// Runs f(obj) with the object's model lock held; RDVE_E_HANDLE for a bad handle.
template <class T, class F> int withLocked(VE_HANDLE h, F&& f)
{
    auto o = get<T>(h);
    if (!o)
        return RDVE_E_HANDLE;
    ModelLock lk(*o);
    if (!lk.ok())
        return RDVE_E_HANDLE;
    return f(*o, lk);
}

// Runs f(comp) with the composition's mutex held.
template <class F> int withComposition(VE_COMPOSITION h, F&& f)
{
    auto c = get<Composition>(h);
    if (!c)
        return RDVE_E_HANDLE;
    std::lock_guard lk(c->mtx);
    if (!c->alive)
        return RDVE_E_HANDLE;
    return f(*c);
}

constexpr int64_t kMaxFade = 5000000;

} // namespace rdve::api
