#pragma once
// Time texts for the ruler, the preview read-out and the export pages.

#include <QString>

#include <cstdint>

class KFTime {
public:
    // Seconds as "HH:MM:SS.hh" (hours not limited), computed in single
    // precision: 3725.5 -> "01:02:05.50". Negative or not-a-number values
    // count as 0.
    static QString getMMSSFromSS(double seconds);

    // Microseconds as "HH:MM:SS" (hours not limited):
    // 3,725,500,000 -> "01:02:05". A negative time gets a leading "-".
    static QString formatTime(int64_t microseconds);
};
