// HDR pictures (BT.2020 primaries with the PQ or HLG transfer) brought into the SDR
// BT.709 space every other picture is composed in, by libavfilter: zscale to linear
// light, the hable tone map, zscale to BT.709 (limited range, 4:2:0), as FFmpeg's own
// tone-mapping chain does. Without it such a picture would be shown with its PQ or HLG
// values read as BT.709 ones: grey and washed out.
#pragma once

#include "ffmpeg.h"

struct AVFilterGraph;
struct AVFilterContext;

namespace rdve {

class ToneMap {
public:
    ToneMap() = default;
    ToneMap(const ToneMap&) = delete;
    ToneMap& operator=(const ToneMap&) = delete;
    ~ToneMap();
    // Whether f's transfer is PQ or HLG.
    static bool isHdr(const AVFrame& f);
    // f tone mapped: a new frame with f's times and BT.709 tags; null when the filters
    // fail (then f is shown as it is).
    FramePtr apply(const AVFrame& f);

private:
    bool setUp(const AVFrame& f);
    void reset();
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext *src_ = nullptr, *sink_ = nullptr;
    int w_ = 0, h_ = 0, fmt_ = -1, trc_ = -1;
    bool failed_ = false;
};

} // namespace rdve
