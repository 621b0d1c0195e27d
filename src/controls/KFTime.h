#pragma once
// Time texts for the ruler, the preview read-out, the export pages and the
// material's attributes. Every text shows its time rounded to the nearest
// unit it shows (a hundredth, a second): a time stored a microsecond under a
// frame's (50.799999 s) reads as the frame's (50.80), and the playhead at the
// end reads as the total beside it.

#include <QString>

#include <cstdint>

class KFTime {
public:
    // Seconds as "HH:MM:SS.hh" (hours not limited): 3725.5 -> "01:02:05.50".
    // Negative or not-a-number values count as 0.
    static QString getMMSSFromSS(double seconds);

    // Microseconds as "HH:MM:SS.hh" (hours not limited), as getMMSSFromSS:
    // 50,799,999 -> "00:00:50.80".
    static QString hundredthsText(int64_t microseconds);

    // Microseconds as "HH:MM:SS" (hours not limited):
    // 3,725,500,000 -> "01:02:06". A negative time gets a leading "-".
    static QString formatTime(int64_t microseconds);
};
