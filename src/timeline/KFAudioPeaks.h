#pragma once
// The outlines of music files for their waveforms on the timeline: fetched from the
// engine (rdVEGetAudioPeaks) on the filmstrip pool, once a file, and kept by path for
// every view of it. A view asks on each paint; until its file's outline has come it is
// drawn without one, and it is repainted when the outline arrives.
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace KFAudioPeaks {

// Peaks a second of sound in an outline.
constexpr int kPerSecond = 50;

// The outline of `path` (each kPerSecond-th of a second's highest level, 0 ... 1) when it
// has been read; else null, the reading is started (once for the path) and `asker`, if
// still there, is repainted when it is done. A file without sound has an empty outline.
std::shared_ptr<const std::vector<float>> outline(const QString& path, QWidget* asker);

} // namespace KFAudioPeaks
