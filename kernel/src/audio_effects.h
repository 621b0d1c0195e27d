// Sound processing of one voice (a clip's sound or an audio track) as a libavfilter
// graph: noise reduction, speed with the pitch kept, and the voice effects.
//
// Voice effect codes: 0 none, 1 male (-4 semitones), 2 female (+4), 3 monster (-8 with
// a light room), 4 cartoon (+8), 5 reverb, 6-9 echo weak ... strong, 10-14 room, small
// stage, KTV, factory hall, arena (growing reverbs), 15 electronic (robot voice),
// 16 telephone (band-pass). Noise levels 1-4 remove about 6, 12, 18 and 24 dB of
// steady noise. Effect 0, level 0 and speed 1 need no graph at all: the samples pass
// through untouched.
//
// A voice effect keeps the voice about as loud as it was. Pitch, echoes and rooms do so
// by their own gains; the robot voice and the telephone take away a share of the sound
// that depends on the sound itself (its low notes, how its phases line up), so their
// output is brought back to the loudness of their input as it goes (LoudnessKeeper).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rdve {

// Follows the loudness of a chain's input and of its output (K-weighted, as loudness
// meters weigh it, over about 0.4 s) and scales the output so that it keeps the input's.
// Silence leaves the gain where it was.
class LoudnessKeeper {
public:
    LoudnessKeeper(int rate, int channels, double speed);
    // Input samples (interleaved), in order.
    void feed(const float* in, int n);
    // Scales n output samples in place; output sample k follows input sample k * speed.
    void apply(float* out, int n);

private:
    struct Weighting {
        double b[2][3], a[2][2];
        std::vector<double> z; // per channel and stage: two delays
        double power(const float* frame, int channels);
    };
    int channels_;
    double speed_;
    Weighting inW_, outW_;
    std::vector<float> inPowers_; // K-weighted power of each input sample not yet matched
    size_t inHead_ = 0;
    double due_ = 0; // input samples owed to the output samples applied so far
    double inPower_ = 0, outPower_ = 0, follow_, settle_;
    double gain_ = 1;
    bool gainSet_ = false;
};

class AudioChain {
public:
    struct Recipe {
        std::string graph;         // the filter description; empty: the sound passes as is
        bool keepLoudness = false; // the output is held to the input's loudness
        double speed = 1;          // input samples per output sample
    };
    // What these settings need.
    static Recipe describe(int effect, int nsLevel, double speed, int rate);
    // A graph for interleaved float samples at rate/channels in and out; null on failure
    // and for a recipe without a graph.
    static std::unique_ptr<AudioChain> create(const Recipe& recipe, int rate, int channels);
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
    // Input samples that, fed before the first one wanted, take the place of the
    // silence the graph's lead is made up with (a time stretch gives its output ahead
    // of its input). Tells the chain that `n` of them come first.
    int64_t prerollWanted() const { return int64_t(std::llround(double(padAtStart_) * speed_)); }
    void prerollGiven(int64_t n)
    {
        padAtStart_ -= int64_t(std::llround(double(n) / speed_));
        if (padAtStart_ < 0) {
            toDrop_ -= padAtStart_;
            padAtStart_ = 0;
        }
    }
    // True once the input was finished and everything was pulled.
    bool ended() const { return ended_; }

private:
    AudioChain() = default;
    static std::unique_ptr<AudioChain> build(const Recipe& recipe, int rate, int channels);
    // How far the output of a graph so described runs ahead of its input (output
    // samples; negative: behind it).
    static int64_t measureLead(const Recipe& recipe, int rate, int channels);
    bool pushFrame(const float* in, int n);
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::unique_ptr<LoudnessKeeper> keeper_;
    int channels_ = 0;
    int64_t inSamples_ = 0;
    int64_t toDrop_ = 0, padAtEnd_ = 0, padAtStart_ = 0;
    double speed_ = 1;
    bool finished_ = false, ended_ = false;
};

} // namespace rdve
