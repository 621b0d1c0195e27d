#pragma once
// Small helpers over the engine's SLIDE_RECT (fractions of the picture,
// left/top/right/bottom; the whole picture is 0, 0, 1, 1).
#include "rdve.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace ve {

inline SLIDE_RECT slideRect(float left, float top, float right, float bottom)
{
    SLIDE_RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

inline SLIDE_RECT wholeRect() { return slideRect(0.f, 0.f, 1.f, 1.f); }
inline SLIDE_RECT zeroRect() { return slideRect(0.f, 0.f, 0.f, 0.f); }

inline bool rectEqual(const SLIDE_RECT& a, const SLIDE_RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// All four zero: the picture has not been placed yet.
inline bool rectIsZero(const SLIDE_RECT& r) { return rectEqual(r, zeroRect()); }

inline bool rectIsFinite(const SLIDE_RECT& r)
{
    return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right)
        && std::isfinite(r.bottom);
}

// JSON form: {"left":…, "top":…, "right":…, "bottom":…}.
inline nlohmann::json rectToJson(const SLIDE_RECT& r)
{
    return nlohmann::json{{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}

// Reads a rectangle written by rectToJson; anything else (missing, wrong type,
// a non-finite number) gives `fallback`.
inline SLIDE_RECT rectFromJson(const nlohmann::json& j, const SLIDE_RECT& fallback)
{
    if (!j.is_object())
        return fallback;
    SLIDE_RECT r = fallback;
    float* fields[] = {&r.left, &r.top, &r.right, &r.bottom};
    const char* keys[] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        auto it = j.find(keys[i]);
        if (it == j.end() || !it->is_number())
            return fallback;
        const double v = it->get<double>();
        if (!std::isfinite(v))
            return fallback;
        *fields[i] = static_cast<float>(v);
    }
    return rectIsFinite(r) ? r : fallback;
}

} // namespace ve
