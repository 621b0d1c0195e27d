#pragma once
// The remaining time of an export, from its progress readings (percent, on a steady
// clock). The pace is measured from the first reading that moved past the first
// non-zero one, so the set-up before the first frames (opening the sources, the
// encoder filling its look-ahead) does not count against it, and over the last half
// minute at most: a machine that has become busier (or freer) for good shows in the
// estimate within that time, while the short bursts and stalls of a shared machine,
// which come again, are averaged in as they will be in the rest of the run.
#include <QtGlobal>

#include <vector>

class KFExportRemainingTime
{
public:
    // The pace is read over this much of the latest readings.
    static constexpr qint64 kWindowMs = 30000;

    // A reading: the progress in percent at ms. Readings come in time order.
    void add(qint64 ms, double percent);
    // True once the progress has moved past its first non-zero value.
    bool moving() const { return m_moving; }
    // The seconds left, or < 0 while the readings show no pace yet.
    double seconds() const;

private:
    struct Reading {
        qint64 ms;
        double percent;
    };
    double m_first = 0;
    bool m_moving = false;
    std::vector<Reading> m_readings; // since the progress moved: the window's and the one before
};
