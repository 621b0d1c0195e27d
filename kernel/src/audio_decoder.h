// Sound of one file, decoded and resampled (libswresample) to a fixed format:
// interleaved float samples at `rate` Hz with `channels` channels.
//
// Positions are sample indices at `rate` from the start of the file's picture when it
// has one (so sound stays in step with the frames of VideoDecoder), else from the
// start of the sound stream. Reading is sample accurate: forward reads continue the
// open decoder; a jump back, or far ahead, seeks and decodes up to the position.
// Outside the stream, read() gives silence. Not thread-safe: one user at a time.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rdve {

class AudioDecoder {
public:
    // Null when the file has no decodable sound. rate 8000 ... 384000, channels 1 ... 8.
    static std::unique_ptr<AudioDecoder> open(const std::string& path, int rate, int channels);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Length of the sound in samples at rate() (from the stream's facts; reads past it give silence).
    int64_t length() const { return length_; }

    // Fills out (n * channels() floats) with samples [pos, pos + n).
    void read(int64_t pos, int n, float* out);

    // The file ended before its sound did: a read error, or the end of the file more
    // than a second before the length its header gives (cut short after it was opened).
    // missing(end): then a read up to `end` went past the samples there are, and what
    // read() gave beyond them is silence that is no part of the file.
    bool cutShort() const { return cutShort_; }
    bool missing(int64_t end) const { return cutShort_ && end > decodedEnd_; }

    // Counters for tests: seeks done so far.
    uint64_t seeks() const { return seeks_; }

private:
    AudioDecoder() = default;
    struct Impl;
    bool decodeMore(); // appends decoded samples to buf_; false at the end of the stream
    void seek(int64_t pos);

    std::unique_ptr<Impl> d_;
    int rate_ = 0, channels_ = 0;
    int64_t length_ = 0;
    std::vector<float> buf_; // samples [bufPos_, bufPos_ + buf_.size() / channels_)
    int64_t bufPos_ = 0;
    bool synced_ = false; // bufPos_ known (first frame after open/seek read)
    bool eof_ = false;
    uint64_t seeks_ = 0;
    void noteInputEnd(int r); // the input's end was reached (av_read_frame answered r)
    bool cutShort_ = false;
    int64_t decodedEnd_ = 0; // samples: the furthest any decoded sound reached
    int64_t lengthUs_ = 0;   // the header's length (0 = unknown or guessed)
};

} // namespace rdve
