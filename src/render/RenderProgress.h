#pragma once
// The progress of a render or a join on standard error: a line redrawn in place, plain
// lines, or one JSON object a line.
#include "RenderCommand.h"

#include <QElapsedTimer>

#include <cstdint>

class RenderProgress
{
public:
    RenderProgress(ProgressStyle style, int64_t totalFrames, double spanSeconds);
    // Shows `percent` (the last line when `last`). The progress never goes back: a stopped
    // or failed run whose engine reads 0 again keeps the value it had reached.
    void show(double percent, bool last = false);
    // Ends the terminal's line where it stands (a run that did not reach its end).
    void close();

private:
    ProgressStyle m_style;
    int64_t m_total;
    double m_span;
    QElapsedTimer m_clock;
    double m_reached = 0;
    int m_lastWhole = -1;
    qint64 m_lastLineMs = -1000000;
    bool m_open = false;
};
