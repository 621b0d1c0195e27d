/*
 * Both entry points open a local file with libavformat and return a QImage, null when a step
 * fails. videoFrameAtStart decodes packets until the first frame appears, converts it to RGB and
 * turns it by the stream's display matrix. audioArtwork runs no codec and hands Qt the encoded
 * picture that libavformat keeps with the stream. FFmpeg objects held across early returns sit in
 * unique_ptrs with the matching free call, and nothing is kept between calls.
 */
#include "KFLocalThumbnail.h"

#include <QTransform>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace kf::thumbnail {

namespace {

// FFmpeg's free calls take the address of a pointer so that they can null it; here that clears
// only the parameter's own copy.
struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;

struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

InputPtr openInput(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    AVFormatContext* ctx = nullptr;
    // A failed open leaves no context behind, so ownership starts only after success; from there a
    // failed probe closes the file on return.
    if (avformat_open_input(&ctx, utf8.constData(), nullptr, nullptr) < 0)
        return nullptr;
    InputPtr in(ctx);
    if (avformat_find_stream_info(ctx, nullptr) < 0)
        return nullptr;
    return in;
}

// Clockwise rotation in degrees (0, 90, 180, 270) from the stream's display matrix.
int streamRotation(const AVStream* st)
{
    const int32_t* matrix = nullptr;
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 100)
    const AVPacketSideData* sd = av_packet_side_data_get(st->codecpar->coded_side_data,
                                                         st->codecpar->nb_coded_side_data,
                                                         AV_PKT_DATA_DISPLAYMATRIX);
    if (sd && sd->size >= 9 * sizeof(int32_t))
        matrix = reinterpret_cast<const int32_t*>(sd->data);
#else
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data && size >= 9 * sizeof(int32_t))
        matrix = reinterpret_cast<const int32_t*>(data);
#endif
    if (!matrix)
        return 0;
    // The angle is NaN when the matrix cannot be inverted; such a stream counts as not turned.
    const double angle = av_display_rotation_get(matrix);  // counter-clockwise
    if (std::isnan(angle))
        return 0;
    // C++ keeps the sign in %, hence the correction below. An angle of 90 gives -90, then 270; an
    // angle of -90 gives 90.
    int cw = static_cast<int>(std::lround(-angle)) % 360;
    if (cw < 0)
        cw += 360;
    // Rounds to the nearest quarter turn, and % 4 folds a full turn back to 0: 80 gives 125 / 90 =
    // 1, so 90, while 350 gives 395 / 90 = 4, so 0.
    return ((cw + 45) / 90 % 4) * 90;
}

QImage frameToImage(const AVFrame* frame)
{
    if (frame->width <= 0 || frame->height <= 0)
        return {};
    SwsContext* sws = sws_getContext(frame->width, frame->height,
                                     static_cast<AVPixelFormat>(frame->format), frame->width,
                                     frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (!sws)
        return {};
    // RGBA means the same byte order in memory to swscale and to Qt, so the scaler writes straight
    // into the image. The format is packed, so only the first plane and stride are used.
    QImage image(frame->width, frame->height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        sws_freeContext(sws);
        return {};
    }
    uint8_t* dst[4] = {image.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    const int rows = sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    sws_freeContext(sws);
    if (rows <= 0)
        return {};
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

QImage videoFrameAtStart(const QString& path)
{
    InputPtr in = openInput(path);
    if (!in)
        return {};
    // The first video stream that is not a cover picture.
    int index = -1;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
            && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (index < 0)
        return {};
    AVStream* st = in->streams[index];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return {};
    std::unique_ptr<AVCodecContext, CodecCloser> dec(avcodec_alloc_context3(codec));
    if (!dec || avcodec_parameters_to_context(dec.get(), st->codecpar) < 0)
        return {};
    // Frame threading would hold back output until several packets are in; one thread gives the
    // first frame sooner.
    dec->thread_count = 1;
    if (avcodec_open2(dec.get(), codec, nullptr) < 0)
        return {};
    std::unique_ptr<AVPacket, PacketCloser> pkt(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!pkt || !frame)
        return {};

    QImage image;
    bool draining = false;
    // Bounded: a damaged file that never yields a frame ends after this many packets.
    for (int budget = 2000; budget > 0 && image.isNull(); --budget) {
        if (!draining) {
            const int rc = av_read_frame(in.get(), pkt.get());
            if (rc < 0) {
                draining = true;
                // A null packet starts the drain: frames the decoder still holds for reordering
                // come out only after it, which matters for very short files.
                avcodec_send_packet(dec.get(), nullptr);
            } else {
                if (pkt->stream_index == index)
                    avcodec_send_packet(dec.get(), pkt.get());
                // av_read_frame hands over a new reference each time, so packets of other streams
                // must be released too; they also use up the budget.
                av_packet_unref(pkt.get());
            }
        }
        const int rc = avcodec_receive_frame(dec.get(), frame.get());
        if (rc == 0) {
            image = frameToImage(frame.get());
            av_frame_unref(frame.get());
            break;
        }
        // Before the drain an error other than end of stream only costs that packet, and the next
        // one is tried. Once draining, one receive settles it, whatever it returns.
        if (rc == AVERROR_EOF || (draining && rc != AVERROR(EAGAIN)))
            break;
        if (draining && rc == AVERROR(EAGAIN))
            break;
    }
    if (image.isNull())
        return {};
    // The matrix lies in memory owned by the input, which is still open here. A quarter turn swaps
    // the sides: 1920x1080 becomes 1080x1920.
    const int rotation = streamRotation(st);
    if (rotation != 0)
        image = image.transformed(QTransform().rotate(rotation));
    return image;
}

QImage audioArtwork(const QString& path)
{
    InputPtr in = openInput(path);
    if (!in)
        return {};
    QImage picture;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const AVPacket& pic = st->attached_pic;
        if (!pic.data || pic.size <= 0)
            continue;
        // Loaded into a separate image so that a later picture Qt cannot read does not wipe out an
        // earlier good one.
        QImage candidate;
        if (candidate.loadFromData(pic.data, pic.size))
            picture = candidate;  // the last one wins
    }
    return picture;
}

} // namespace kf::thumbnail
