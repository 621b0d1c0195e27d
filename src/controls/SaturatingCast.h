#pragma once
// Doubles to integers without undefined behaviour: the fraction is dropped,
// NaN gives 0 and values beyond the type's range clamp at its limits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kf {

inline int64_t truncToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

// An int for an engine setting: values beyond int's range clamp at its limits.
inline int clampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace kf
