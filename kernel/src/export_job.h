// The export of one composition to a file (rdVEEditMediaInit ... rdVEEditProgressEx).
//
// init() takes the output settings as they stand (quick, main thread); run() encodes
// on the caller's thread and returns 1 once the file is complete under its final name.
// Inside run(), the work overlaps on several threads: one reads the decoders in time
// order and takes each frame's decoded pictures (fetchFrames), a few workers compose
// frames at once (renderFetched, then conversion to the encoder's pixel format, one
// frame per worker; started when a frame first needs composing), one mixes and converts
// the sound (AudioMixer), and the caller takes the frames in order, encodes and writes
// both streams (for gif, a thread of its own passes the frames through a palette made
// for each). Queues between them are short, and decoders of scenes already passed are
// closed, so memory stays flat whatever the length. A frame that is one untouched
// full-frame picture at the output size (the common single-clip export) skips composing
// and goes to the encoder as decoded, or only graded on its planes, by the encoding
// thread just before it is sent, when contrast, saturation or brightness is all that is
// set (yuv_grade.h). A source that cannot be decoded any more, picture or sound, fails
// the export: no half-black file. So does one whose file ends before its picture or
// sound does (cut short while the export runs: no frozen picture, no silent tail);
// failedSource() names it.
//
// progress(): 0 before run(); a small non-zero value as soon as run() starts; the
// share of the timeline encoded (pictures the video encoder has given back, not those
// it holds), never decreasing and below 100 while encoding; 100
// only after the file was finished and renamed into place; back to 0 when the encode
// failed or was stopped. stop() is synchronous: when it returns the encode loop has
// ended, every thread is joined and the temporary file is closed and removed.
#pragma once

#include "compositor.h"
#include "export_output.h"
#include "model.h"
#include "yuv_grade.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace rdve {

class ExportJob {
public:
    explicit ExportJob(std::shared_ptr<Composition> comp);
    ~ExportJob();

    int init();
    int run();
    int stop();
    double progress() const { return progress_.load(); }
    bool running() const;
    // The file of the source that made the last run fail with RDVE_E_IO (a clip or sound
    // that could not be opened, decoded or read to its end); empty when none was named.
    std::string failedSource() const;

    // x264 preset of exports (benchmarks compare with the same preset).
    static constexpr const char* kPreset = "veryfast";
    // Video encoder threads; 0, the default, leaves the choice to the encoder, as the
    // ffmpeg tool does: x264 then takes one and a half threads per usable core (about
    // 20 MB of 1080p pictures each). Fewer threads left the encoder waiting on its own
    // frame hand-over: at 8 threads an export took 1.10x ffmpeg's wall time.
    static int encoderThreads();
    // For benchmarks: the encoder threads of exports started from now on (0 = the default).
    static void setEncoderThreads(int threads);

private:
    enum class State { Idle, Ready, Running, Done, Failed };
    int encode();
    void advance(double fraction);
    void releasePassed(int64_t t); // frees decoders and pictures of media that ended before t
    // comp_->mtx held; see export_job.cpp. grade: the colour grade the frame takes on its planes.
    bool directLocked(const RenderPlan& plan, YuvGrade& grade) const;
    FramePtr directFrame(const RenderPlan& plan, int W, int H, int format);

    std::shared_ptr<Composition> comp_;
    std::string path_, vcodec_, acodec_;
    const Container* container_ = nullptr;
    bool video_ = false, audio_ = false;
    VideoSettings vs_;                         // the written picture's size among them
    int frameWidth_ = 0, frameHeight_ = 0;     // the composed frame's (even), centred in vs_'s
    AudioSettings as_;
    int64_t rangeStart_ = 0, rangeEnd_ = -1; // ExportSettings::rangeStart, rangeEnd
    int segmentK_ = 0, segmentN_ = 0;        // ExportSettings::segmentK, segmentN

    std::atomic<double> progress_{0.0};
    std::atomic<bool> halt_{false};     // every pipeline thread gives up
    std::atomic<bool> stopAsked_{false};
    std::function<void()> wake_; // under m_: wakes the running pipeline's waiting threads
    std::string failedSource_;   // under m_
    mutable std::mutex m_;
    std::condition_variable cv_;
    State state_ = State::Idle;
};

} // namespace rdve
