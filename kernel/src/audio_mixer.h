// The composition's sound: the one mixer of export and preview.
//
// mix(pos, n, out) renders the samples [pos, pos + n) of the composition timeline
// (sample 0 = time 0, at the mixer's rate) as interleaved floats: every audible clip
// of the main and picture-in-picture scenes (its own sound x rdVESetMediaFactor) and
// every audio track (x rdVESetAudioMediaVolFactor), each resampled to the mix format,
// with its fades, noise reduction, speed (pitch kept) and voice effect, summed and
// passed through a peak limiter so loud mixes never exceed full scale. Empty time is
// silence. A voice with effect 0, noise level 0 and speed 1 passes through sample for
// sample; the limiter leaves samples below its threshold untouched.
//
// A voice whose file cannot be opened is silent (the export asks for strictness).
//
// Each call reads the composition's current settings (under its lock, briefly), so
// edits are heard from the next block on. Consecutive calls (pos = previous pos + n)
// continue every voice's decoder and effect graph; any other pos starts them afresh
// at pos. One mixer per thread; several mixers may serve one composition.
#pragma once

#include "model.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rdve {

class AudioMixer {
public:
    AudioMixer(std::shared_ptr<Composition> comp, int rate, int channels);
    // A mixer for the composition behind handle c; null for a bad handle or format.
    static std::unique_ptr<AudioMixer> create(VE_COMPOSITION c, int rate, int channels);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }

    // Fills out (n * channels() floats). 1 on success; RDVE_E_HANDLE once the
    // composition was destroyed (out is then silence).
    int mix(int64_t pos, int n, float* out);
    // Forgets every voice's position: the next mix starts all of them afresh.
    void reset();
    // Strict (the export): mix() answers RDVE_E_IO when a voice due in the block cannot
    // be opened, or its file ends before the sound the block needs (cut short since it
    // was opened), instead of leaving it silent as the preview does.
    void setStrict(bool strict) { strict_ = strict; }
    // The file of the voice that made mix() answer RDVE_E_IO.
    const std::string& failedPath() const { return failedPath_; }

    // Peak level the limiter holds the sum to.
    static constexpr float kCeiling = 0.98f;

private:
    struct Voice;
    struct State;
    std::shared_ptr<Composition> comp_;
    int rate_, channels_;
    bool strict_ = false;
    std::string failedPath_;
    std::unique_ptr<State> s_;
};

} // namespace rdve
