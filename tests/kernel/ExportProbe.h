#pragma once
// Helpers of the sound, export and reverse tests: what a written file holds (probed
// with libavformat), its decoded sound, and simple measures of a signal.
#include <string>
#include <vector>

namespace exporttest {

struct StreamFacts {
    bool present = false;
    std::string codec;
    int width = 0, height = 0;
    double fps = 0;
    int channels = 0, rate = 0;
};
struct FileFacts {
    bool ok = false;
    double duration = 0; // seconds
    StreamFacts video, audio;
};

FileFacts probe(const std::string& path);

// A file decoded as FFmpeg plays it, each stream at the times the file gives it: every
// picture's time and mean brightness (0-255), and the sound's first channel from
// soundStart on. ok is false when the file or a stream of it cannot be decoded.
struct PlayedFile {
    bool ok = false;
    std::vector<double> frameTimes; // seconds
    std::vector<double> frameLuma;
    double soundStart = 0;          // seconds
    int rate = 0;
    std::vector<float> sound;
};
PlayedFile play(const std::string& path);
std::vector<float> sound(const std::string& path, double t0, double seconds, int rate = 44100);
double toneLevel(const std::vector<float>& x, double freq, int rate = 44100);
double rms(const std::vector<float>& x);
// Integrated loudness of a mono signal in LUFS, as FFmpeg's EBU R128 meter reads it
// (gated: silence does not count); -70 or less for silence, NaN when it cannot be read.
double loudness(const std::vector<float>& x, int rate = 44100);
double dominantFrequency(const std::vector<float>& x, int rate, double lo, double hi);
int openDescriptorsUnder(const std::string& dir);

} // namespace exporttest
