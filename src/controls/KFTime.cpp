#include "KFTime.h"

#include <cmath>
#include <limits>

namespace {
QString two(long long v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

QString KFTime::getMMSSFromSS(double seconds)
{
    float f = float(seconds);
    if (!(f > 0.0f))  // negative, zero or NaN
        f = 0.0f;
    constexpr float kMax = float(std::numeric_limits<int64_t>::max() / 2);
    if (f > kMax)
        f = kMax;
    const int64_t whole = int64_t(std::floor(f));
    const float frac = f - float(whole);
    const long long hundredths = (long long)(frac * 100.0f);
    const long long hours = whole / 3600;
    const long long minutes = (whole % 3600) / 60;
    const long long secs = whole % 60;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(two(hours), two(minutes), two(secs),
             hundredths == 0 ? QStringLiteral("00") : two(hundredths));
}

QString KFTime::formatTime(int64_t microseconds)
{
    if (microseconds < 0) {
        const uint64_t magnitude = uint64_t(0) - uint64_t(microseconds);
        const int64_t clamped = magnitude > uint64_t(std::numeric_limits<int64_t>::max())
                                    ? std::numeric_limits<int64_t>::max()
                                    : int64_t(magnitude);
        return QStringLiteral("-") + formatTime(clamped);
    }
    const double seconds = double(microseconds) / 1000000.0;
    // Whole seconds; beyond the 32-bit range the count is carried in 64 bits.
    const int64_t whole = int64_t(seconds);
    const long long hours = whole / 3600;
    const long long minutes = (long long)(seconds / 60.0) % 60;
    const long long secs = whole % 60;
    return QStringLiteral("%1:%2:%3").arg(two(hours), two(minutes), two(secs));
}
