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
// Closes an input opened by openMediaFile (and the state of its interrupt callback,
// which FFmpeg's file reader keeps asking for as long as the input is open).
struct AVFormatContextClose {
    void operator()(AVFormatContext* f) const;
};
using FramePtr = std::unique_ptr<AVFrame, AVFrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, AVPacketFree>;
using CodecCtxPtr = std::unique_ptr<AVCodecContext, AVCodecContextFree>;
using FormatCtxPtr = std::unique_ptr<AVFormatContext, AVFormatContextClose>;

// Failures of openMediaFile besides FFmpeg's own codes.
inline constexpr int kErrNotRegularFile = FFERRTAG('R', 'D', 'N', 'R'); // a FIFO, device or folder
inline constexpr int kErrPixelBudget = FFERRTAG('R', 'D', 'P', 'X');   // a picture beyond kMaxPixels

// The largest picture the engine decodes: one decoded frame of it costs up to
// 400 MB, and bigger ones only come from hostile or mistaken files.
inline constexpr int64_t kMaxPixels = 100'000'000;

// Opens a local file for demuxing: regular files only (a FIFO or a device would block
// or never end), the file protocol only (no network, no other protocols named inside
// playlists), no image-sequence patterns, stream info read. Refuses formats that are
// not media (text shown as ANSI art) and pictures beyond kMaxPixels. While it runs,
// the open gives up once openTimeout() has passed or cancelPendingOpens() is called.
// Returns 0 or an AVERROR code.
int openMediaFile(const std::string& path, FormatCtxPtr& out);

// Makes every openMediaFile() in progress give up; later opens are not affected.
void cancelPendingOpens();
// How long one open may take (µs); a stalled mount fails instead of hanging.
int64_t openTimeout();
void setOpenTimeout(int64_t us);

// True for demuxers that hold a single picture (jpg, png, bmp, tiff, webp ...).
bool isPictureFormat(const AVFormatContext* fc);

// Clockwise rotation in degrees (0, 90, 180, 270) from a stream's display matrix.
int streamRotation(const AVStream* st);

// Opens the decoder for a video stream: libvpx for VP8/VP9 with alpha, `threads`
// 0 = automatic, pictures beyond kMaxPixels refused. Returns null on failure.
CodecCtxPtr openVideoDecoder(const AVStream* st, int threads);

// Silences FFmpeg's log below errors once per process.
void quietFfmpegLog();

} // namespace rdve
