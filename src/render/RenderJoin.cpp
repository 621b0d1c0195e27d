// Putting segment renders and the sound render together by stream copy: the picture
// parts one after another, each moved on by the length of those before it, and the
// sound beside them, interleaved by time into a temporary file beside the output that
// is renamed over it only when complete.
#include "AtomicFile.h"
#include "RenderCommand.h"
#include "RenderPart.h"
#include "RenderProgress.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using RC = RenderCommand;

std::atomic<int> g_signal{0};
void onSignal(int sig) { g_signal = sig; }

struct Input {
    AVFormatContext* ctx = nullptr;
    int stream = -1;
    ~Input() { avformat_close_input(&ctx); }
};

// Opens `path`; an empty text, or why not.
QString openInput(const QString& path, Input* in)
{
    const QByteArray p = QFile::encodeName(path);
    if (!QFileInfo(path).isFile())
        return RenderCommand::tr("the part “%1” does not exist").arg(path);
    // Its header says what the stream copy needs: nothing of it is decoded.
    if (avformat_open_input(&in->ctx, p.constData(), nullptr, nullptr) < 0)
        return RenderCommand::tr("the part “%1” cannot be read").arg(path);
    return {};
}

// Finds the opened part's stream of `type`; an empty text, or why not.
QString findStream(const QString& path, AVMediaType type, Input* in)
{
    in->stream = av_find_best_stream(in->ctx, type, -1, -1, nullptr, 0);
    if (in->stream < 0)
        return type == AVMEDIA_TYPE_VIDEO ? RenderCommand::tr("the part “%1” holds no picture").arg(path)
                                          : RenderCommand::tr("the part “%1” holds no sound").arg(path);
    return {};
}

// Opens `path` and finds its stream of `type`; an empty text, or why not.
QString openInput(const QString& path, AVMediaType type, Input* in)
{
    const QString why = openInput(path, in);
    return why.isEmpty() ? findStream(path, type, in) : why;
}

bool sameVideo(const AVCodecParameters* a, const AVCodecParameters* b)
{
    return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height && a->format == b->format;
}

} // namespace

int runJoin(const RenderOptions& optionsIn)
{
    RenderOptions o = optionsIn;
    o.progress = settleProgressStyle(o.progress);
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    const QString output = QFileInfo(o.output).absoluteFilePath();
    const QStringList pictureParts = o.parts.mid(0, o.parts.size() - 1);
    const QString soundPart = o.parts.last();
    const QFileInfo outInfo(output);

    // The containers whose start the join keeps as the whole render's (the others shift
    // sound against picture by the encoder's priming, which their files do not record).
    const QString ext = outInfo.suffix().toLower();
    if (ext != QLatin1String("mp4") && ext != QLatin1String("mov") && ext != QLatin1String("mkv"))
        return renderEnding(o, RC::Usage, RenderCommand::tr("--join writes mp4, mov or mkv"));

    std::vector<std::unique_ptr<Input>> parts;
    QList<GivenPart> given;
    for (const QString& path : pictureParts) {
        auto in = std::make_unique<Input>();
        if (const QString why = openInput(path, in.get()); !why.isEmpty())
            return renderEnding(o, RC::SourcesMissing, why);
        given.append({path, renderPartOf(in->ctx)});
        parts.push_back(std::move(in));
    }
    Input sound;
    if (const QString why = openInput(soundPart, &sound); !why.isEmpty())
        return renderEnding(o, RC::SourcesMissing, why);
    // Only the parts of one render, whole and in order, make its file (told before a
    // stream is looked for: the sound among the pictures is a part out of place).
    if (const PartsRefusal refused = checkRenderParts(given, {soundPart, renderPartOf(sound.ctx)}, ext);
        !refused.message.isEmpty())
        return renderEnding(o, RC::Usage, refused.message, refused.items);
    // Each part holds the very packets its render decoded to their end and recorded,
    // before anything is written: read again, never decoded.
    QStringList damaged;
    for (const GivenPart& p : std::as_const(given))
        if (const QString why = checkSealed(p.path, *p.record); !why.isEmpty())
            damaged << why;
    if (const QString why = checkSealed(soundPart, *renderPartOf(sound.ctx)); !why.isEmpty())
        damaged << why;
    if (!damaged.isEmpty())
        return renderEnding(o, RC::SourcesMissing,
                            RenderCommand::tr("these parts are damaged or cut short; render them again (--resume "
                                              "renders only these):"),
                            damaged);
    for (size_t k = 0; k < parts.size(); ++k)
        if (const QString why = findStream(pictureParts.at(int(k)), AVMEDIA_TYPE_VIDEO, parts[k].get()); !why.isEmpty())
            return renderEnding(o, RC::SourcesMissing, why);
    if (const QString why = findStream(soundPart, AVMEDIA_TYPE_AUDIO, &sound); !why.isEmpty())
        return renderEnding(o, RC::SourcesMissing, why);
    for (size_t k = 1; k < parts.size(); ++k)
        if (!sameVideo(parts.front()->ctx->streams[parts.front()->stream]->codecpar,
                       parts[k]->ctx->streams[parts[k]->stream]->codecpar))
            return renderEnding(o, RC::Usage,
                                RenderCommand::tr("the part “%1” was not rendered with the settings of the first")
                                    .arg(pictureParts.at(int(k))));
    // Containers that keep only presentation times (Matroska) leave the decoding times of
    // the first packets unset; the join then gives every picture its own, in the same way
    // for all parts: the part's times in order, moved back by the largest reordering of
    // any part, so that they rise across the cuts and never pass a picture's time.
    bool ownDecodeTimes = false;
    int64_t reorder = 0;
    int64_t totalFrames = 0;
    std::vector<std::vector<int64_t>> decodeTimes(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        Input& in = *parts[k];
        std::vector<int64_t> times;
        AVPacket* pkt = av_packet_alloc();
        while (pkt && av_read_frame(in.ctx, pkt) >= 0) {
            if (pkt->stream_index == in.stream) {
                ownDecodeTimes = ownDecodeTimes || pkt->dts == AV_NOPTS_VALUE;
                times.push_back(pkt->pts);
            }
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        if (std::find(times.begin(), times.end(), AV_NOPTS_VALUE) != times.end() || times.empty())
            return renderEnding(o, RC::SourcesMissing,
                                RenderCommand::tr("the part “%1” cannot be read").arg(pictureParts.at(int(k))));
        totalFrames += int64_t(times.size());
        std::vector<int64_t> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        for (size_t i = 0; i < times.size(); ++i)
            reorder = std::max(reorder, sorted[i] - times[i]);
        decodeTimes[k] = std::move(sorted);
        // From the start again for the join itself.
        auto again = std::make_unique<Input>();
        if (const QString why = openInput(pictureParts.at(int(k)), AVMEDIA_TYPE_VIDEO, again.get()); !why.isEmpty())
            return renderEnding(o, RC::SourcesMissing, why);
        parts[k] = std::move(again);
    }

    const QString folder = outInfo.absolutePath();
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        return renderEnding(o, RC::OutputFailed, RenderCommand::tr("the folder “%1” cannot be written").arg(folder));
    for (const QString& p : o.parts)
        if (QFileInfo(p).absoluteFilePath() == output)
            return renderEnding(o, RC::Usage,
                                RenderCommand::tr("“%1” is one of the parts; choose another output").arg(o.output));
    // The file is written under a hidden name of its own and renamed into place whole.
    QTemporaryFile temp(AtomicFile::temporaryTemplate(output));
    if (!temp.open())
        return renderEnding(o, RC::OutputFailed, RenderCommand::tr("the folder “%1” cannot be written").arg(folder));
    temp.close();
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    const QByteArray outName = QFile::encodeName(output);

    AVFormatContext* out = nullptr;
    const AVOutputFormat* fmt = av_guess_format(nullptr, outName.constData(), nullptr);
    if (!fmt || avformat_alloc_output_context2(&out, fmt, nullptr, tempName.constData()) < 0)
        return renderEnding(o, RC::Failed, RenderCommand::tr("the parts cannot be put together"));
    struct Closer {
        AVFormatContext*& c;
        ~Closer()
        {
            if (c && !(c->oformat->flags & AVFMT_NOFILE))
                avio_closep(&c->pb);
            avformat_free_context(c);
        }
    } closer{out};
    AVStream* const firstVideo = parts.front()->ctx->streams[parts.front()->stream];
    AVStream* const soundIn = sound.ctx->streams[sound.stream];
    AVStream* vs = avformat_new_stream(out, nullptr);
    AVStream* as = avformat_new_stream(out, nullptr);
    if (!vs || !as || avcodec_parameters_copy(vs->codecpar, firstVideo->codecpar) < 0
        || avcodec_parameters_copy(as->codecpar, soundIn->codecpar) < 0)
        return renderEnding(o, RC::Failed, RenderCommand::tr("the parts cannot be put together"));
    vs->codecpar->codec_tag = 0;
    as->codecpar->codec_tag = 0;
    vs->time_base = firstVideo->time_base;
    vs->avg_frame_rate = firstVideo->avg_frame_rate;
    vs->r_frame_rate = firstVideo->r_frame_rate;
    as->time_base = soundIn->time_base;
    QString failure; // why the run ended before its end, told with its status
    const auto writeFailure = [&](int err) {
        failure = err == AVERROR(ENOSPC)
                      ? RenderCommand::outputNotWritten(RenderCommand::tr("no space left for “%1”").arg(o.output), o.output)
                  : err == AVERROR(EACCES) ? RenderCommand::tr("the folder “%1” cannot be written").arg(folder)
                                           : RenderCommand::tr("“%1” cannot be written").arg(o.output);
        return int(RC::OutputFailed);
    };
    if (!(out->oformat->flags & AVFMT_NOFILE)) {
        if (const int r = avio_open(&out->pb, tempName.constData(), AVIO_FLAG_WRITE); r < 0)
            return renderEnding(o, writeFailure(r), failure);
    }
    if (const int r = avformat_write_header(out, nullptr); r < 0)
        return renderEnding(o, writeFailure(r), failure);

    // Reads the next packet of the picture parts, moved on by the parts before it.
    size_t part = 0;
    size_t inPart = 0;      // packets of the current part read so far
    int64_t offset = 0;     // in the output stream's time base
    int64_t partEnd = 0;    // the end of the current part's last packet, same base
    const auto nextPicture = [&](AVPacket* pkt) -> int {
        while (part < parts.size()) {
            Input& in = *parts[part];
            const int r = av_read_frame(in.ctx, pkt);
            if (r == AVERROR_EOF) {
                offset = std::max(offset, partEnd);
                ++part;
                inPart = 0;
                continue;
            }
            if (r < 0)
                return r;
            if (pkt->stream_index != in.stream) {
                av_packet_unref(pkt);
                continue;
            }
            if (ownDecodeTimes) {
                const std::vector<int64_t>& times = decodeTimes[part];
                if (inPart >= times.size())
                    return AVERROR_INVALIDDATA; // the part changed while it was read
                pkt->dts = times[inPart] - reorder;
            }
            ++inPart;
            av_packet_rescale_ts(pkt, in.ctx->streams[in.stream]->time_base, vs->time_base);
            if (pkt->pts != AV_NOPTS_VALUE) {
                pkt->pts += offset;
                partEnd = std::max(partEnd, pkt->pts + std::max<int64_t>(pkt->duration, 0));
            }
            if (pkt->dts != AV_NOPTS_VALUE)
                pkt->dts += offset;
            pkt->stream_index = vs->index;
            return 0;
        }
        return AVERROR_EOF;
    };
    const auto nextSound = [&](AVPacket* pkt) -> int {
        for (;;) {
            const int r = av_read_frame(sound.ctx, pkt);
            if (r < 0)
                return r;
            if (pkt->stream_index != sound.stream) {
                av_packet_unref(pkt);
                continue;
            }
            if (pkt->dts == AV_NOPTS_VALUE)
                pkt->dts = pkt->pts; // sound is not reordered
            av_packet_rescale_ts(pkt, soundIn->time_base, as->time_base);
            pkt->stream_index = as->index;
            return 0;
        }
    };

    AVPacket* vp = av_packet_alloc();
    AVPacket* ap = av_packet_alloc();
    struct Packets {
        AVPacket*& a;
        AVPacket*& b;
        ~Packets()
        {
            av_packet_free(&a);
            av_packet_free(&b);
        }
    } packets{vp, ap};
    int ra = nextSound(ap);
    // Matroska keeps no time before 0: the whole render's file has its sound's encoder
    // priming (AAC: 1024 samples) moved to 0 and the picture moved on by as much, while the
    // sound part, alone in its file, starts at 0 with nothing moved. The picture is moved
    // on here the same way, so that sound and picture keep the whole render's distance.
    if (ra == 0 && !std::strcmp(out->oformat->name, "matroska") && as->codecpar->codec_id == AV_CODEC_ID_AAC
        && ap->pts != AV_NOPTS_VALUE && ap->pts >= 0 && as->codecpar->sample_rate > 0)
        offset = av_rescale_q(1024, AVRational{1, as->codecpar->sample_rate}, vs->time_base);
    int rv = nextPicture(vp);
    int status = RC::Done;
    RenderProgress report(o.progress, totalFrames,
                          sound.ctx->duration > 0 ? double(sound.ctx->duration) / AV_TIME_BASE : 0.0);
    report.show(0);
    QElapsedTimer shown;
    shown.start();
    int64_t framesWritten = 0;
    while ((rv == 0 || ra == 0) && status == RC::Done) {
        if (g_signal) {
            status = 128 + g_signal;
            break;
        }
        if (shown.elapsed() >= (o.progress == ProgressStyle::Terminal ? 250 : 1000)) {
            report.show(100.0 * double(framesWritten) / double(std::max<int64_t>(1, totalFrames)));
            shown.restart();
        }
        const bool takeVideo = rv == 0
            && (ra != 0 || av_compare_ts(vp->dts != AV_NOPTS_VALUE ? vp->dts : vp->pts, vs->time_base,
                                         ap->dts != AV_NOPTS_VALUE ? ap->dts : ap->pts, as->time_base) <= 0);
        AVPacket* pkt = takeVideo ? vp : ap;
        if (const int w = av_interleaved_write_frame(out, pkt); w < 0) {
            status = writeFailure(w);
            break;
        }
        if (takeVideo) {
            ++framesWritten;
            rv = nextPicture(vp);
        } else
            ra = nextSound(ap);
    }
    if (status == RC::Done && ((rv != 0 && rv != AVERROR_EOF) || (ra != 0 && ra != AVERROR_EOF))) {
        failure = RenderCommand::tr("the part “%1” cannot be read")
                      .arg(rv != 0 && rv != AVERROR_EOF ? pictureParts.value(int(part)) : soundPart);
        status = RC::SourcesMissing;
    }
    if (status == RC::Done) {
        if (const int r = av_write_trailer(out); r < 0)
            status = writeFailure(r);
    }
    if (!(out->oformat->flags & AVFMT_NOFILE) && out->pb) {
        if (avio_closep(&out->pb) < 0 && status == RC::Done)
            status = writeFailure(AVERROR(EIO));
    }
    if (status == RC::Done) {
        // A temporary file is the owner's alone; the joined file reads like any other output.
        QFile::setPermissions(temp.fileName(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (std::rename(tempName.constData(), outName.constData()) == 0)
            temp.setAutoRemove(false);
        else
            status = writeFailure(AVERROR(errno));
    }
    if (status != RC::Done) {
        report.close();
        if (g_signal)
            failure = RenderCommand::tr("stopped; nothing was written to “%1”").arg(o.output);
        return renderEnding(o, status, failure); // the temporary file goes with `temp`
    }
    report.show(100, true);
    return renderEnding(o, RC::Done, QString());
}
