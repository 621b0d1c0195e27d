#pragma once
// The size of an export's picture measured rather than modelled. What an encoder spends
// on a frame depends on how much of the picture changes and how fine its detail is, up
// to the bit rate where there is one; no fact of the source files tells that (a source
// coded at a low quality holds detail it spent few bits on, a gif has no rate at all).
// So short spans of the film are encoded at the export's own settings, picture only:
// one frame alone (a whole picture and the file's header) and a second from the same
// point (the frames that follow), in the middles of the film's longest stretches of the
// same items (up to four); the film's picture is the first frame and, in each stretch,
// its other frames at the measured cost of a later one there (or in the stretch most
// like it), as the film's encoder spends them after the stretches before.
#include "KFExportParameters.h"
#include "KFProjectManager.h"

#include <QObject>

#include <cstdint>
#include <functional>

namespace KFExportSample {

// Whether the settings' picture is measured: every picture format. H.264's rate control
// (an average rate over the whole film) starts a file low and spends more as it learns
// what the picture takes, so a one-second span of it at the export's rate falls short of
// what the same second costs in the film; its spans are encoded at twice the rate (the
// quantiser falls to where the film's would settle). A span of an encoder with a rate
// counts at most at that rate, but for the rate that stills before it left unspent.
// H.264's stills in a film that moves are measured at the encoder's own quality as well,
// which is what they cost where the film's clips take the whole rate.
bool measures(const KFExportModel& settings);

// The measured spans: the first frame's bytes and a later frame's, on average over the film.
struct SampleCost {
    double firstFrameBytes = 0;
    double laterFrameBytes = 0;
    bool ok = false;
};

// The file of a film `seconds` long at `settings` frame rate, in kilobytes, from the cost.
int64_t pictureKilobytes(const SampleCost& cost, double seconds, const KFExportModel& settings);

// Measures the rows at the settings, in the container of `extension` ("avi", "gif"…);
// main thread (compositions are built here, the encodes run on workers and are waited
// for). Not ok when a span could not be encoded.
SampleCost measure(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
                   const QString& extension);

// The same without waiting: done (on the main thread, unless context is gone first)
// gets the cost once the spans are encoded. The answer stops the measurement (main
// thread): encodes under way end at once, those not begun never start, and done gets a
// cost that is not ok. A measurement replaced by another is stopped, so that a user
// going through formats and sizes leaves one measurement running, not one per choice.
using Stop = std::function<void()>;
Stop measureLater(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
                  const QString& extension, QObject* context, std::function<void(const SampleCost&)> done);

} // namespace KFExportSample
