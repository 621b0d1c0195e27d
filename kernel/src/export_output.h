// Writing media files: the containers the editor offers, encoder choice by name, one
// encoder per stream, and an output file that appears under its final name only
// when complete (written to a hidden temporary file next to it, then renamed).
// The temporary name is unique to each OutputFile, so two writers of the same path
// never share one; whatever was at the final path stays untouched until the rename.
// Used by the export and by reversed copies. Not thread-safe: one writer thread.
#pragma once

#include "ffmpeg.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace rdve {

struct Container {
    const char* ext;    // "mp4"
    const char* muxer;  // FFmpeg muxer name
    const char* video;  // default video encoder; null = no picture
    const char* audio;  // default audio encoder; null = no sound
};
// The engine's reason (RDVE_E_NOSPACE, _DENIED or _WRITE) for a failed write of a file.
int writeFailure(int averror);

// The container for a path's extension (case-insensitive), or null.
const Container* containerFor(const std::string& path);

// The encoder for `name` in container c: FFmpeg encoder names, plus "h264" (any H.264
// encoder, libx264 first), "mp3" (libmp3lame) and "aac"; an unknown name, or one the
// container cannot hold, gives the container's default.
const AVCodec* chooseEncoder(const std::string& name, AVMediaType type, const Container& c);

struct VideoSettings {
    int width = 0, height = 0; // even, unless pixFmt has full-size colour planes
    // The picture format to encode in when the encoder offers it; none = 4:2:0.
    AVPixelFormat pixFmt = AV_PIX_FMT_NONE;
    AVRational rate{30, 1};    // frames per second
    AVRational sar{1, 1};      // pixel shape
    int kbps = 0;              // 0 = the encoder's default quality
    const char* x264Preset = "veryfast";
    int x264Crf = 0;           // used when kbps is 0 (0 = encoder default)
    int threads = 0;           // encoder threads (0 = the encoder's choice)
};
struct AudioSettings {
    int rate = 44100, channels = 2, kbps = 0;
};

// One encoded stream of an OutputFile.
struct StreamEncoder {
    CodecCtxPtr ctx;
    AVStream* st = nullptr;
    int64_t frameDuration = 0; // video: one frame in the codec's time base
    int64_t packets = 0;       // packets the encoder has given back and the file has taken
    bool flushed = false;
    // Raw AAC frames padded to a constant bit rate (see padAacFrame): the bytes a
    // frame takes on average with its 7-byte header, 0 = not padded; the bytes written.
    double paddedFrameBytes = 0;
    int64_t paddedBytes = 0;
    // Added to every packet's times (codec time base): the encoder's priming, in a
    // container that plays each stream from its first packet on (see addAudio).
    int64_t leadIn = 0;
    // Sound: how far into the film's sound the encoder's input starts (samples). A
    // reader of a container that keeps no trim of the priming plays the priming as
    // sound, so the sound is given to the encoder that much early (see addAudio).
    int64_t skipIn = 0;
};

// Pads one raw AAC frame (a raw_data_block, as the encoder gives it, ending with its
// END element and zero bits) to `bytes` with fill elements, which every decoder skips.
// False, and the frame untouched, when it is not one ending so, or `bytes` is not
// more than it takes. A frame a byte short of `bytes` is left so (a fill element
// takes at least 7 bits besides the alignment).
bool padAacFrame(AVPacket* pkt, int bytes);

class OutputFile {
public:
    ~OutputFile(); // abandons an unfinished file (see abandon())

    // Prepares `path` in container c (the file is created by start()). Temporary files of
    // that path whose writer has ended without removing them (killed) are removed here.
    bool open(const std::string& path, const Container& c);
    // Tags of the container (its metadata), written with the header.
    void setTags(const std::map<std::string, std::string>& tags);
    // Adds a stream; the encoder falls back to the container's default when the
    // chosen one cannot be opened. Null on failure.
    StreamEncoder* addVideo(const AVCodec* codec, const VideoSettings& s);
    StreamEncoder* addAudio(const AVCodec* codec, const AudioSettings& s);
    // Creates the temporary file and writes the header.
    bool start();
    // Encodes one frame (null = flush the encoder) and writes its packets.
    bool write(StreamEncoder& e, const AVFrame* frame);
    // Flushes every encoder, writes the trailer, closes and renames into place.
    bool finish();
    // Closes and deletes the temporary file; the final path is not touched.
    void abandon();

    StreamEncoder* video() { return video_.ctx ? &video_ : nullptr; }
    StreamEncoder* audio() { return audio_.ctx ? &audio_ : nullptr; }
    const std::string& tempPath() const { return temp_; }
    // Why the file could not be written (the first failure): RDVE_E_NOSPACE,
    // RDVE_E_DENIED, RDVE_E_WRITE, or RDVE_E_UNSUPPORTED when the muxer refused the
    // streams; 0 while nothing failed.
    int failure() const { return failure_; }

    // Tests: outputs behave as if their disk had `bytes` free (writes beyond fail as a
    // full disk would); 0 switches it off.
    static void setSpaceLimit(int64_t bytes);

private:
    bool openEncoder(StreamEncoder& e, const AVCodec* codec, const std::function<void(AVCodecContext*)>& setup,
                     AVDictionary** opts);
    bool failed(int code); // records the first failure; always false
    bool ioFailed(int averror);
    bool overSpaceLimit() const;
    void releaseLock();
    AVFormatContext* oc_ = nullptr;
    const Container* c_ = nullptr;
    std::string path_, temp_;
    StreamEncoder video_, audio_;
    PacketPtr pkt_{av_packet_alloc()};
    bool started_ = false, done_ = false;
    int failure_ = 0;
    // Held on the temporary file while it is written: a lock no other writer can take
    // tells that the file is not stale (it goes with the process, however that ends).
    int lockFd_ = -1;
};

// A small blocking queue between pipeline threads. push/pop give up (false) once
// closed or once `stop` is set; close() lets pop drain what is queued. Whoever sets
// `stop` calls wake(), so that no thread waits on a timer to notice it.
template <class T> class BoundedQueue {
public:
    BoundedQueue(size_t cap, const std::atomic<bool>& stop) : cap_(cap), stop_(stop) {}
    bool push(T v)
    {
        std::unique_lock lk(m_);
        notFull_.wait(lk, [&] { return q_.size() < cap_ || closed_ || stop_; });
        if (closed_ || stop_)
            return false;
        q_.push_back(std::move(v));
        lk.unlock();
        notEmpty_.notify_one();
        return true;
    }
    bool pop(T& v)
    {
        std::unique_lock lk(m_);
        notEmpty_.wait(lk, [&] { return !q_.empty() || closed_ || stop_; });
        if (stop_ || q_.empty())
            return false;
        v = std::move(q_.front());
        q_.pop_front();
        lk.unlock();
        notFull_.notify_one();
        return true;
    }
    void close()
    {
        std::lock_guard lk(m_);
        closed_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }
    // Every waiting thread looks at `stop` again.
    void wake()
    {
        std::lock_guard lk(m_);
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

private:
    size_t cap_;
    const std::atomic<bool>& stop_;
    std::mutex m_;
    std::condition_variable notFull_, notEmpty_;
    std::deque<T> q_;
    bool closed_ = false;
};

// Converts interleaved float samples to an encoder's sample format (n samples).
void toSampleFormat(const float* in, int n, int channels, AVFrame* out);

} // namespace rdve
