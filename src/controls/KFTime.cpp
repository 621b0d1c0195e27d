#include "KFTime.h"

#include "SaturatingCast.h"

#include <cmath>
#include <limits>

namespace {
QString two(long long v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// Whole `unit`s in a non-negative count, rounded half up (no overflow at the
// type's limit).
int64_t roundedUnits(int64_t count, int64_t unit)
{
    return count / unit + (count % unit >= unit / 2 ? 1 : 0);
}

QString clockText(int64_t wholeSeconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(two(wholeSeconds / 3600), two(wholeSeconds / 60 % 60), two(wholeSeconds % 60));
}
} // namespace

QString KFTime::getMMSSFromSS(double seconds)
{
    // Through whole microseconds as the project holds its times: 36.8 s is
    // 36.799999… in binary, and its hundredths are counted from 36,800,000 µs.
    return hundredthsText(kf::truncToInt64(std::round(seconds * 1000000.0)));
}

QString KFTime::hundredthsText(int64_t microseconds)
{
    const int64_t hundredths = microseconds > 0 ? roundedUnits(microseconds, 10000) : 0;
    return clockText(hundredths / 100) + QLatin1Char('.') + two(hundredths % 100);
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
    return clockText(roundedUnits(microseconds, 1000000));
}
