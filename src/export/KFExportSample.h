#pragma once
// The size of a gif export measured rather than modelled. A gif keeps no bit rate: what
// each frame takes depends on how much of the picture changes and how its colours
// dither, which no fact of the source files tells. So short spans of the film are
// encoded at the export's own settings: one frame alone (a whole picture and the file's
// header) and a second from the same point (the changes that follow), at up to three
// places through the film; the film's file is the first frame and its other frames at
// the measured cost of a later frame.
#include "KFExportParameters.h"
#include "KFProjectManager.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace KFExportSample {

// The measured spans: the first frame's bytes and a later frame's, on average.
struct GifCost {
    double firstFrameBytes = 0;
    double laterFrameBytes = 0;
    bool ok = false;
};

// The file of a film `seconds` long at `settings` frame rate, in kilobytes, from the cost.
int64_t gifKilobytes(const GifCost& cost, double seconds, const KFExportModel& settings);

// Measures the rows at the settings; main thread (compositions are built here, the
// encodes run on workers and are waited for). Not ok when a span could not be encoded.
GifCost measureGif(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings);

// The same without waiting: done (on the main thread, unless context is gone first)
// gets the cost once the spans are encoded.
void measureGifLater(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
                     QObject* context, std::function<void(const GifCost&)> done);

} // namespace KFExportSample
