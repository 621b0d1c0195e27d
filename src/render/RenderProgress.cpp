/*
 * Turns a percentage into a progress report: frame number, speed and time left all derive from
 * that one figure, the totals given at construction and a clock started there. show() keeps the
 * highest percentage so far and reports it in the chosen style. Only the terminal style leaves a
 * line open between calls, which close() ends if no last call did.
 */
#include "RenderProgress.h"

#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Rounds to whole seconds, negatives counting as 0: 59.6 gives 1:00, 3725 gives 1:02:05.
QString timeText(double seconds)
{
    const auto s = int64_t(std::max(0.0, std::round(seconds)));
    return s >= 3600 ? QString::asprintf("%lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s / 60 % 60),
                                         (long long)(s % 60))
                     : QString::asprintf("%lld:%02lld", (long long)(s / 60), (long long)(s % 60));
}

} // namespace

RenderProgress::RenderProgress(ProgressStyle style, int64_t totalFrames, double spanSeconds)
    : m_style(style), m_total(totalFrames), m_span(spanSeconds)
{
    m_clock.start();
}

void RenderProgress::show(double percent, bool last)
{
    // std::clamp would let a NaN through, so a percentage that is not finite becomes 0 first.
    percent = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0);
    percent = m_reached = std::max(m_reached, percent);
    const double elapsed = m_clock.elapsed() / 1000.0;
    const auto frames = int64_t(std::llround(percent / 100.0 * double(m_total)));
    // Seconds of the span done per second of clock: half of 60 s after 10 s is 3.00x.
    const double speed = elapsed > 0 ? percent / 100.0 * m_span / elapsed : 0;
    // Assumes a steady pace: 25% after 10 s leaves 30 s. Up to 0.5% there is no estimate, marked
    // by -1, which also avoids dividing by zero.
    const double left = percent > 0.5 ? elapsed * (100.0 - percent) / percent : -1;
    switch (m_style) {
    case ProgressStyle::Terminal: {
        QString line = RenderCommand::tr("%1%  frame %2/%3  %4x  %5 left")
                           .arg(QString::number(percent, 'f', 1))
                           .arg(frames)
                           .arg(m_total)
                           .arg(QString::number(speed, 'f', 2))
                           .arg(left >= 0 ? timeText(left) : QStringLiteral("--:--"));
        // The return and the erase to the line's end keep a shorter text from leaving remains of a
        // longer one.
        std::fprintf(stderr, "\r\033[K%s%s", line.toLocal8Bit().constData(), last ? "\n" : "");
        std::fflush(stderr);
        m_open = !last;
        break;
    }
    case ProgressStyle::Plain: {
        // A line for each whole percent at most once a second, and the last one.
        const int whole = int(percent);
        // The initial m_lastWhole and m_lastLineMs let the first call print at once.
        if (!last && (whole == m_lastWhole || m_clock.elapsed() - m_lastLineMs < 1000))
            return;
        m_lastWhole = whole;
        m_lastLineMs = m_clock.elapsed();
        const QString line = RenderCommand::tr("progress %1% frame %2/%3 speed %4x left %5")
                                 .arg(QString::number(percent, 'f', 1))
                                 .arg(frames)
                                 .arg(m_total)
                                 .arg(QString::number(speed, 'f', 2))
                                 .arg(left >= 0 ? timeText(left) : QStringLiteral("--:--"));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
        break;
    }
    case ProgressStyle::Json: {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("progress")},
                      {QStringLiteral("percent"), std::round(percent * 10) / 10},
                      {QStringLiteral("frame"), qint64(frames)},
                      {QStringLiteral("frames"), qint64(m_total)},
                      {QStringLiteral("speed"), std::round(speed * 100) / 100},
                      {QStringLiteral("elapsed"), std::round(elapsed * 10) / 10}};
        if (left >= 0)
            o.insert(QStringLiteral("left"), std::round(left * 10) / 10);
        renderJsonLine(o);
        break;
    }
    case ProgressStyle::Auto:
    case ProgressStyle::None:
        break;
    }
}

void RenderProgress::close()
{
    // Set only by an unfinished terminal line, so other styles and repeated calls print nothing.
    if (m_open)
        std::fputs("\n", stderr);
    m_open = false;
}
