// BGRA pictures -> an encoder's pixel format, into frames from a pool.
//
// The frames are in the colours an export of their height is written in (colour.h):
// BT.601 up to 576 lines, BT.709 above. SD 4:2:0 (the usual encoder format) goes through
// libyuv's SIMD conversion with the same matrix and range as swscale's (BT.601, limited);
// everything else goes through swscale with the export's matrix and range.
#pragma once

#include "ffmpeg.h"

extern "C" {
#include <libavutil/buffer.h>
}

#include <vector>

struct SwsContext;

namespace rdve {

// Frames of one size and format whose pictures come back to the pool when the last
// reference to them goes (the encoder's or ours), so a long export allocates none.
class FramePool {
public:
    FramePool() = default;
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;
    ~FramePool();
    bool init(int w, int h, AVPixelFormat fmt);
    FramePtr get(); // null when out of memory; thread-safe after init

private:
    AVBufferPool* pool_ = nullptr;
    int w_ = 0, h_ = 0;
    AVPixelFormat fmt_ = AV_PIX_FMT_NONE;
    int linesize_[4] = {};
    size_t offset_[4] = {};
};

class PictureConverter {
public:
    enum class Path { Auto, Swscale };
    PictureConverter() = default;
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;
    ~PictureConverter();
    // bands: 0 = several, each on its own thread; 1 = the calling thread only (swscale).
    // shared: a pool of frames of this size and format that several converters (on
    // several threads) take from, so that the frames kept for reuse are those of the
    // busiest moment of all of them rather than of each; it must outlive the converter.
    bool init(int w, int h, AVPixelFormat fmt, int bands = 0, Path path = Path::Auto, FramePool* shared = nullptr);
    FramePtr convert(const uint8_t* bgra, int bgraStride);
    bool simd() const { return simd_; }

private:
    struct Band {
        int y, h;
        SwsContext* sws;
    };
    std::vector<Band> bands_;
    FramePool pool_;
    FramePool* shared_ = nullptr;
    bool simd_ = false;
    int w_ = 0, h_ = 0;
    AVPixelFormat fmt_ = AV_PIX_FMT_NONE;
};

} // namespace rdve
