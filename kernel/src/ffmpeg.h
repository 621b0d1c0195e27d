// FFmpeg includes and small RAII helpers shared by the decoder, probe and snapshots.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace rdve {

struct AVFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct AVPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct AVCodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct AVFormatContextClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, AVFrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFree>;
using CodecCtxPtr = std::unique_ptr<AVCodecContext, AVCodecContextFree>;
using FormatCtxPtr = std::unique_ptr<AVFormatContext, AVFormatContextClose>;

// Opens a local file for demuxing: the file protocol only (no network, no other
// protocols named inside playlists), no image-sequence patterns, stream info read.
// Refuses formats that are not media (text shown as ANSI art). Returns 0 or an
// AVERROR code.
int openMediaFile(const std::string& path, FormatCtxPtr& out);

// True for demuxers that hold a single picture (jpg, png, bmp, tiff, webp ...).
bool isPictureFormat(const AVFormatContext* fc);

// Clockwise rotation in degrees (0, 90, 180, 270) from a stream's display matrix.
int streamRotation(const AVStream* st);

// Opens the decoder for a video stream: libvpx for VP8/VP9 with alpha, `threads`
// 0 = automatic. Returns null on failure.
CodecCtxPtr openVideoDecoder(const AVStream* st, int threads);

// Silences FFmpeg's log below errors once per process.
void quietFfmpegLog();

} // namespace rdve
