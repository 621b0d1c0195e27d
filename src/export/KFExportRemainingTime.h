#pragma once
// The remaining time of an export, from its progress readings (percent, on a steady
// clock). The pace is measured from the first reading that moved past the first
// non-zero one, so the set-up before the first frames (opening the sources, the
// encoder filling its look-ahead) does not count against it, and over the latest half
// of the time since then, at least the last half minute. The bursts and stalls of a
// busy machine come and go within seconds or tens of seconds: a window that grows with
// the run takes in more of them the longer it runs, so the estimate settles rather than
// swinging with the last burst, while a machine that has become busier (or freer) for
// good shows in it once that is the latest half of the run.
#include <QtGlobal>

#include <vector>

class KFExportRemainingTime
{
public:
    // The pace is read over at least this much of the latest readings.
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
    // The window's length at `now`: the latest half of the time since the progress moved.
    qint64 windowAt(qint64 now) const;
    double m_first = 0;
    bool m_moving = false;
    qint64 m_movedMs = 0;
    std::vector<Reading> m_readings; // since the progress moved: the window's and the one before
};
