#include "KFExportRemainingTime.h"

#include <algorithm>
#include <cmath>

qint64 KFExportRemainingTime::windowAt(qint64 now) const
{
    return std::max(kWindowMs, (now - m_movedMs) / 2);
}

void KFExportRemainingTime::add(qint64 ms, double percent)
{
    if (!std::isfinite(percent) || percent <= 0)
        return;
    if (m_first == 0) {
        m_first = percent;
        return;
    }
    if (!m_moving) {
        if (percent > m_first) {
            m_moving = true;
            m_movedMs = ms;
            m_readings.push_back({ms, percent});
        }
        return;
    }
    const Reading& last = m_readings.back();
    if (ms <= last.ms)
        return;
    m_readings.push_back({ms, std::max(percent, last.percent)});
    // The reading before the window stays: the window starts inside its stretch.
    const qint64 from = ms - windowAt(ms);
    while (m_readings.size() > 2 && m_readings[1].ms <= from)
        m_readings.erase(m_readings.begin());
}

double KFExportRemainingTime::seconds() const
{
    if (!m_moving || m_readings.size() < 2)
        return -1;
    const Reading& last = m_readings.back();
    if (last.percent >= 100)
        return 0;
    // The progress where the window starts, at the pace of the stretch it falls in.
    const Reading& a = m_readings[0];
    const Reading& b = m_readings[1];
    const double from = std::max(double(a.ms), double(last.ms - windowAt(last.ms)));
    const double fromPercent = a.percent + (b.percent - a.percent) * (from - double(a.ms)) / double(b.ms - a.ms);
    const double rate = (last.percent - fromPercent) / (double(last.ms) - from); // percent per ms
    return rate > 0 ? (100 - last.percent) / rate / 1000.0 : -1;
}
