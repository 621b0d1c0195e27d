// Sound processing of one voice (a clip's sound or an audio track) as a libavfilter
// graph: noise reduction, speed with the pitch kept, and the voice effects.
//
// Voice effect codes: 0 none, 1 male (-4 semitones), 2 female (+4), 3 monster (-8 with
// a light room), 4 cartoon (+8), 5 reverb, 6-9 echo weak ... strong, 10-14 room, small
// stage, KTV, factory hall, arena (growing reverbs), 15 electronic (robot voice),
// 16 telephone (band-pass). Noise levels 1-4 remove about 6, 12, 18 and 24 dB of
// steady noise. Effect 0, level 0 and speed 1 need no graph at all: the samples pass
// through untouched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rdve {

class AudioChain {
public:
    // The filter description for these settings; empty when the sound passes through as is.
    static std::string describe(int effect, int nsLevel, double speed, int rate);
    // A graph for interleaved float samples at rate/channels in and out; null on failure.
    static std::unique_ptr<AudioChain> create(const std::string& description, int rate, int channels);
    ~AudioChain();
    AudioChain(const AudioChain&) = delete;
    AudioChain& operator=(const AudioChain&) = delete;

    // Feeds n input samples (interleaved). False on failure.
    bool push(const float* in, int n);
    // Marks the end of the input; the graph then flushes what it holds.
    void finish();
    // Moves every finished output sample to the end of out. The graph's own delay
    // (e.g. of the denoiser's analysis window) is removed: output sample k lines up
    // with input sample k (times the speed).
    void pull(std::vector<float>& out);
    // True once the input was finished and everything was pulled.
    bool ended() const { return ended_; }

private:
    AudioChain() = default;
    struct Impl;
    std::unique_ptr<Impl> d_;
    int channels_ = 0;
    int64_t inSamples_ = 0;
    int64_t toDrop_ = 0, padAtEnd_ = 0;
    bool finished_ = false, ended_ = false;
};

} // namespace rdve
