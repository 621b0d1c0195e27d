/*
 * Ties a rendered part to a record of what it is, kept as JSON text in the file's own metadata,
 * and judges from those records whether parts belong together. Sealing decodes a fresh part to its
 * end, digests its packets on the way, writes a stream copy that carries the record with that
 * digest, and renames the copy over the part once it reads back the same. Later checks only read
 * the packets again and compare digests, so the cost of decoding is paid once. The record's
 * project, source and settings fields are what the join compares, and its segment numbers give the
 * order. Functions that can refuse answer with a text for the user, empty when all is well.
 */
#include "RenderPart.h"

#include "AtomicFile.h"
#include "RenderCommand.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include <sys/stat.h>

namespace {

// Holds an input open for as long as the object lives. ctx stays null when the file cannot be
// opened, and users test it before reading.
struct Opened {
    AVFormatContext* ctx = nullptr;
    explicit Opened(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path);
        if (avformat_open_input(&ctx, p.constData(), nullptr, nullptr) < 0)
            ctx = nullptr;
    }
    ~Opened() { avformat_close_input(&ctx); }
};

} // namespace

// A span is named first, and a negative `to` stands for the end of the project. Times are for
// reading only: 1500000 µs becomes “1.5”, and QString::number keeps six significant digits, so
// 1234567890 µs becomes “1234.57”.
QString RenderPart::what() const
{
    const auto seconds = [](int64_t us) { return QString::number(double(us) / 1e6); };
    if (span && to >= 0)
        return RenderCommand::tr("the span from %1 s to %2 s").arg(seconds(from), seconds(to));
    if (span)
        return RenderCommand::tr("the span from %1 s to the end").arg(seconds(from));
    return isSound() ? RenderCommand::tr("the sound") : RenderCommand::tr("segment %1 of %2").arg(segment).arg(segments);
}

// Compares copies without their packet digests, so that a record made before rendering, which has
// no digest yet, can equal the sealed record of the same part.
bool RenderPart::samePartAs(const RenderPart& other) const
{
    RenderPart a = *this, b = other;
    a.packets.clear();
    b.packets.clear();
    return a == b;
}

QString RenderPart::toText() const
{
    // Times and counts go in as text for the reason given in fromText(); segment numbers are small
    // and stay JSON numbers. A key added here must be read there too, or it is lost when a record
    // is read back.
    QJsonObject o{{QStringLiteral("project"), project},
                  {QStringLiteral("name"), projectName},
                  {QStringLiteral("container"), container},
                  {QStringLiteral("settings"), settings},
                  {QStringLiteral("sources"), sources},
                  {QStringLiteral("missing"), sourcesMissing},
                  {QStringLiteral("frames"), QString::number(frames)},
                  {QStringLiteral("samples"), QString::number(samples)}};
    // An unsealed record leaves the key out; fromText() then reads an empty digest, which
    // checkSealed() refuses.
    if (!packets.isEmpty())
        o.insert(QStringLiteral("packets"), packets);
    if (isSegment()) {
        o.insert(QStringLiteral("span"), QStringLiteral("segment"));
        o.insert(QStringLiteral("segment"), segment);
        o.insert(QStringLiteral("segments"), segments);
    } else if (span) {
        o.insert(QStringLiteral("span"), QStringLiteral("range"));
        o.insert(QStringLiteral("from"), QString::number(from));
        o.insert(QStringLiteral("to"), QString::number(to));
    } else {
        o.insert(QStringLiteral("span"), QStringLiteral("sound"));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Refuses the whole record rather than filling gaps with defaults. An empty name, settings text or
// packet digest is let through; the digest is judged later by checkSealed().
std::optional<RenderPart> RenderPart::fromText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Whole numbers as text: a double would round counts and times past 2^53.
    const auto number = [&](const char* key, int64_t* into) {
        // A missing key, or a value stored as a JSON number, gives an empty string from
        // toString(), so ok turns false and the record is refused.
        bool ok = false;
        *into = o.value(QLatin1String(key)).toString().toLongLong(&ok);
        return ok;
    };
    RenderPart p;
    p.project = o.value(QStringLiteral("project")).toString();
    p.projectName = o.value(QStringLiteral("name")).toString();
    p.container = o.value(QStringLiteral("container")).toString();
    p.settings = o.value(QStringLiteral("settings")).toString();
    p.sources = o.value(QStringLiteral("sources")).toString();
    p.sourcesMissing = o.value(QStringLiteral("missing")).toBool();
    p.packets = o.value(QStringLiteral("packets")).toString();
    const QString spanKind = o.value(QStringLiteral("span")).toString();
    // toBool() above reads a missing key as false, so the key is also asked for its type: a record
    // that says nothing of missing sources must not pass for one that had them all.
    if (p.project.isEmpty() || p.container.isEmpty() || p.sources.isEmpty() || !o.value(QStringLiteral("missing")).isBool()
        || !number("frames", &p.frames) || !number("samples", &p.samples) || p.frames < 0 || p.samples < 0)
        return std::nullopt; // not a record, or one of an earlier version that vouched for less
    if (spanKind == QLatin1String("segment")) {
        p.segment = o.value(QStringLiteral("segment")).toInt();
        p.segments = o.value(QStringLiteral("segments")).toInt();
        // toInt() gives 0 for a missing key, which fails here. checkRenderParts() uses the segment
        // number as a list index and relies on it lying between 1 and segments.
        if (p.segments < 1 || p.segment < 1 || p.segment > p.segments)
            return std::nullopt;
    } else if (spanKind == QLatin1String("range")) {
        p.span = true;
        // Only `from` has to be 0 or more; a negative `to` is valid and means the end, as what()
        // reads it.
        if (!number("from", &p.from) || !number("to", &p.to) || p.from < 0)
            return std::nullopt;
    } else if (spanKind != QLatin1String("sound")) {
        return std::nullopt;
    }
    return p;
}

// A null file, a file without the tag and a tag that does not parse all give the same answer: no
// record. Called without flags, av_dict_get ignores the key's case, so a container that writes its
// keys in capitals is read too.
std::optional<RenderPart> renderPartOf(const AVFormatContext* file)
{
    const AVDictionaryEntry* tag = file ? av_dict_get(file->metadata, kRenderPartTag, nullptr, 0) : nullptr;
    return tag && tag->value ? RenderPart::fromText(QString::fromUtf8(tag->value)) : std::nullopt;
}

// A file that cannot be opened looks the same as one without a record. The result owns its
// strings, so it outlives the file closed here.
std::optional<RenderPart> readRenderPart(const QString& path)
{
    const Opened file(path);
    return renderPartOf(file.ctx);
}

namespace {

// A decoder of one stream that fails on damage rather than hiding it.
struct Decoder {
    AVCodecContext* ctx = nullptr;
    // Totals over the whole stream, samples counted per channel. Video frames have no samples, so
    // that count stays 0 for a picture stream.
    int64_t frames = 0, samples = 0;
    // Once set it stays set; feed() may go on being called, and the caller looks at it after the
    // last packet.
    bool damaged = false;
    ~Decoder() { avcodec_free_context(&ctx); }
    // May return false with ctx already allocated; the destructor frees it.
    bool open(const AVStream* st)
    {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec || !(ctx = avcodec_alloc_context3(codec)) || avcodec_parameters_to_context(ctx, st->codecpar) < 0)
            return false;
        // Without these flags a decoder may patch over broken data and still return frames, and
        // the frame count alone would look right.
        ctx->err_recognition = AV_EF_EXPLODE | AV_EF_CRCCHECK;
        // 0 lets libavcodec choose the number of threads. Threaded decoding gives frames later
        // than their packets, which is one reason the decoder must be flushed at the end.
        ctx->thread_count = 0;
        ctx->pkt_timebase = st->time_base;
        return avcodec_open2(ctx, codec, nullptr) == 0;
    }
    // Sends a packet (null: the end) and takes every frame that comes of it.
    void feed(const AVPacket* pkt, AVFrame* frame)
    {
        // The loop below empties the decoder after each packet, so it has room for the next one,
        // and a negative answer here is a real failure rather than a request to take frames first.
        if (avcodec_send_packet(ctx, pkt) < 0) {
            damaged = true;
            return;
        }
        int r = 0;
        while ((r = avcodec_receive_frame(ctx, frame)) >= 0) {
            // A decoder can return a frame it had to repair; such a frame is still counted, but it
            // marks the stream as damaged.
            damaged = damaged || frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT);
            ++frames;
            samples += frame->nb_samples;
            av_frame_unref(frame);
        }
        // EAGAIN means the decoder wants another packet, and EOF that it has been flushed; both
        // are the normal ways out of the loop.
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            damaged = true;
    }
};

} // namespace

namespace {

// The digest of a file's packets: each stream's packets in their order (their kind, size,
// key flag, presentation time and bytes), the streams in their order. Kept per stream, so
// that a stream copy that interleaves the streams otherwise has the same digest; without
// the decoding times, which Matroska does not keep (its reader derives them).
struct PacketDigest {
    // Ordered by stream index, which result() relies on to take the streams in the same order
    // however their packets were interleaved.
    std::map<int, QCryptographicHash> streams;
    std::map<int, int64_t> counts;
    void add(const AVFormatContext* ctx, const AVPacket* pkt)
    {
        // Builds the hash in place at a stream's first packet and finds the existing one
        // afterwards.
        auto it = streams.try_emplace(pkt->stream_index, QCryptographicHash::Sha256).first;
        // The size goes in ahead of the bytes so that packet boundaries count: payloads of 3 and 5
        // bytes do not digest like the same 8 bytes split 5 and 3. The time is in the stream's own
        // time base, so a copy stored in another time base can digest differently.
        const int64_t fields[] = {int64_t(ctx->streams[pkt->stream_index]->codecpar->codec_type), int64_t(pkt->size),
                                  int64_t(pkt->flags & AV_PKT_FLAG_KEY), pkt->pts};
        it->second.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
        if (pkt->size > 0)
            it->second.addData(QByteArrayView(reinterpret_cast<const char*>(pkt->data), pkt->size));
        ++counts[pkt->stream_index];
    }
    // Hashes one line per stream, such as “0 250 ” followed by that stream's hash in hex. The
    // result is 64 hex digits even when no packet was added, which leaves the empty string free to
    // mean failure.
    QString result()
    {
        QCryptographicHash all(QCryptographicHash::Sha256);
        for (auto& [index, hash] : streams)
            all.addData(QStringLiteral("%1 %2 %3\n")
                            .arg(index)
                            .arg(counts[index])
                            .arg(QString::fromLatin1(hash.result().toHex()))
                            .toLatin1());
        return QString::fromLatin1(all.result().toHex());
    }
};

// Decodes the streams the record counts and compares what comes out with it; an empty text means
// they agree. When a digest is given, packets of streams that are not decoded are added as well,
// as packetsDigest() does, because checkSealed() later compares the two.
QString holds(const QString& path, const RenderPart& record, PacketDigest* digest)
{
    Opened file(path);
    // The decoders need stream parameters that some headers leave out. Packets read while probing
    // are kept and handed out again by av_read_frame, so none are lost to the counts.
    if (!file.ctx || avformat_find_stream_info(file.ctx, nullptr) < 0)
        return RenderCommand::tr("“%1” cannot be read").arg(path);
    const int video = av_find_best_stream(file.ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(file.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A count of 0 in the record means that kind of stream is not expected: with 250 frames and 0
    // samples only the picture is decoded. A record with both at 0 proves nothing and is refused
    // below.
    const bool wantVideo = record.frames > 0, wantAudio = record.samples > 0;
    if ((wantVideo && video < 0) || (wantAudio && audio < 0) || (!wantVideo && !wantAudio))
        return RenderCommand::tr("“%1” does not hold the streams its record states").arg(path);
    Decoder v, a;
    if ((wantVideo && !v.open(file.ctx->streams[video])) || (wantAudio && !a.open(file.ctx->streams[audio])))
        return RenderCommand::tr("“%1” cannot be decoded").arg(path);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int r = 0;
    bool damaged = !pkt || !frame;
    while (!damaged && (r = av_read_frame(file.ctx, pkt)) >= 0) {
        damaged = (pkt->flags & AV_PKT_FLAG_CORRUPT) != 0;
        if (digest)
            digest->add(file.ctx, pkt);
        if (wantVideo && pkt->stream_index == video)
            v.feed(pkt, frame);
        else if (wantAudio && pkt->stream_index == audio)
            a.feed(pkt, frame);
        av_packet_unref(pkt);
    }
    // Decoders hold back frames for reordering and threading. Without the null packet the last of
    // them would never come out and a whole file would count as short. After a read error there is
    // nothing worth flushing.
    if (!damaged && r == AVERROR_EOF) {
        if (wantVideo)
            v.feed(nullptr, frame);
        if (wantAudio)
            a.feed(nullptr, frame);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    // Anything but AVERROR_EOF means that reading stopped early, even if every packet so far
    // decoded well.
    if (damaged || r != AVERROR_EOF || v.damaged || a.damaged)
        return RenderCommand::tr("“%1” is damaged: it does not decode to its end").arg(path);
    if (wantVideo && v.frames != record.frames)
        return RenderCommand::tr("“%1” holds %2 of its %3 frames").arg(path).arg(v.frames).arg(record.frames);
    // The sound's codec pads its last block, and some containers keep its first (priming)
    // block too: up to two blocks more than the record, never fewer.
    const int64_t block = a.ctx && a.ctx->frame_size > 0 ? a.ctx->frame_size : 1024;
    // With blocks of 1024 samples and 48000 recorded, 48000 to 50048 decoded samples pass.
    if (wantAudio && (a.samples < record.samples || a.samples > record.samples + 2 * block))
        return RenderCommand::tr("“%1” holds %2 of its %3 sound samples").arg(path).arg(a.samples).arg(record.samples);
    return {};
}

} // namespace

// Looks at the counts only, not at the record's packet digest, so it also serves a part that is
// not sealed yet.
QString checkHolds(const QString& path, const RenderPart& record) { return holds(path, record, nullptr); }

// Reads each packet of each stream without decoding. An empty string means the file could not be
// opened or read to its end, so callers must test for that before comparing.
QString packetsDigest(const QString& path)
{
    Opened file(path);
    AVPacket* pkt = av_packet_alloc();
    if (!file.ctx || !pkt) {
        // Reached when either the file or the packet is lacking; av_packet_free accepts a null
        // packet.
        av_packet_free(&pkt);
        return {};
    }
    PacketDigest digest;
    int r = 0;
    bool damaged = false;
    while (!damaged && (r = av_read_frame(file.ctx, pkt)) >= 0) {
        damaged = (pkt->flags & AV_PKT_FLAG_CORRUPT) != 0;
        digest.add(file.ctx, pkt);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return damaged || r != AVERROR_EOF ? QString() : digest.result();
}

// Needs the whole file read but nothing decoded: sealPart() stores a digest only after decoding
// those same packets, so an equal digest carries that proof over.
QString checkSealed(const QString& path, const RenderPart& record)
{
    if (record.packets.isEmpty())
        return RenderCommand::tr("“%1” was not proven where it was made (rendered by an earlier version)").arg(path);
    const QString digest = packetsDigest(path);
    if (digest.isEmpty())
        return RenderCommand::tr("“%1” is damaged: it cannot be read to its end").arg(path);
    if (digest != record.packets)
        return RenderCommand::tr("“%1” was cut or changed after it was made").arg(path);
    return {};
}

namespace {

// A stream copy of `from` to `to` (the container of `like`'s name) with `record` as its
// record; an empty text, or why not.
QString copyWithRecord(const QString& from, const QString& to, const QString& like, const RenderPart& record)
{
    // Names `like`, the file the user knows, rather than the temporary file being written.
    const QString failed = RenderCommand::tr("“%1” cannot be written").arg(like);
    // Matroska keeps presentation times only, and leaves the decoding times of the first
    // packets unset; the muxer needs them: each stream's times in order, moved back by
    // its largest reordering (as the join gives them).
    std::map<int, std::vector<int64_t>> decodeTimes;
    std::map<int, int64_t> reorder;
    {
        // A separate pass, because the largest shift is known only after the last packet, while
        // the first packet already needs it. If the file cannot be opened, the second opening
        // below reports it.
        Opened first(from);
        AVPacket* pkt = first.ctx ? av_packet_alloc() : nullptr;
        while (pkt && av_read_frame(first.ctx, pkt) >= 0) {
            decodeTimes[pkt->stream_index].push_back(pkt->pts);
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        for (auto& [index, times] : decodeTimes) {
            std::vector<int64_t> sorted = times;
            std::sort(sorted.begin(), sorted.end());
            // For presentation times 0 3 1 2 the sorted list is 0 1 2 3 and the largest difference
            // is 1. The decoding times become -1 0 1 2: they rise, and none is later than its
            // packet's presentation time.
            int64_t most = 0;
            for (size_t i = 0; i < times.size(); ++i)
                if (times[i] != AV_NOPTS_VALUE)
                    most = std::max(most, sorted[i] - times[i]);
            reorder[index] = most;
            times = std::move(sorted);
        }
    }
    // Packets met so far in each stream, the index into its sorted times.
    std::map<int, size_t> seen;
    Opened in(from);
    if (!in.ctx)
        return RenderCommand::tr("“%1” cannot be read").arg(from);
    const QByteArray toName = QFile::encodeName(to), likeName = QFile::encodeName(like);
    // The container follows the name of the final file, so the copy is of the same kind whatever
    // the temporary file is called.
    const AVOutputFormat* fmt = av_guess_format(nullptr, likeName.constData(), nullptr);
    AVFormatContext* out = nullptr;
    if (!fmt || avformat_alloc_output_context2(&out, fmt, nullptr, toName.constData()) < 0)
        return failed;
    // Covers the early returns below. It refers to `out` itself, and avio_closep sets pb to null,
    // so the explicit close at the end is not done twice.
    struct Closer {
        AVFormatContext*& c;
        ~Closer()
        {
            if (c && !(c->oformat->flags & AVFMT_NOFILE))
                avio_closep(&c->pb);
            avformat_free_context(c);
        }
    } closer{out};
    // The record is set after the copy so that it replaces one already in the input's metadata.
    av_dict_copy(&out->metadata, in.ctx->metadata, 0);
    av_dict_set(&out->metadata, kRenderPartTag, record.toText().toUtf8().constData(), 0);
    // One output stream for each input stream, in the same order: the packet loop uses one index
    // for both files, and the digest includes that index.
    for (unsigned i = 0; i < in.ctx->nb_streams; ++i) {
        const AVStream* is = in.ctx->streams[i];
        AVStream* os = avformat_new_stream(out, nullptr);
        if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0)
            return failed;
        // Lets the muxer choose the codec tag, since one taken over from the input may be refused
        // by it.
        os->codecpar->codec_tag = 0;
        // Only a wish: avformat_write_header may settle on another time base, which is why each
        // packet is rescaled below.
        os->time_base = is->time_base;
        os->avg_frame_rate = is->avg_frame_rate;
        os->r_frame_rate = is->r_frame_rate;
        os->sample_aspect_ratio = is->sample_aspect_ratio;
        os->disposition = is->disposition;
        av_dict_copy(&os->metadata, is->metadata, 0);
    }
    if (!(out->oformat->flags & AVFMT_NOFILE) && avio_open(&out->pb, toName.constData(), AVIO_FLAG_WRITE) < 0)
        return failed;
    // MP4 and QuickTime files keep keys of their own only when asked to.
    AVDictionary* opts = nullptr;
    if (!std::strcmp(out->oformat->name, "mp4") || !std::strcmp(out->oformat->name, "mov"))
        av_dict_set(&opts, "movflags", "use_metadata_tags", 0);
    const int header = avformat_write_header(out, &opts);
    av_dict_free(&opts);
    if (header < 0)
        return failed;
    AVPacket* pkt = av_packet_alloc();
    int r = 0;
    while (pkt && (r = av_read_frame(in.ctx, pkt)) >= 0) {
        const int index = pkt->stream_index;
        // Counted for packets that have a decoding time of their own too, so that the n-th packet
        // of a stream always meets its n-th time.
        const size_t n = seen[index]++;
        // Fills only what the demuxer left unset. The derived times are in the input's time base,
        // so this has to come before the rescaling.
        if (pkt->dts == AV_NOPTS_VALUE && n < decodeTimes[index].size() && decodeTimes[index][n] != AV_NOPTS_VALUE)
            pkt->dts = decodeTimes[index][n] - reorder[index];
        av_packet_rescale_ts(pkt, in.ctx->streams[index]->time_base, out->streams[index]->time_base);
        // The byte position belongs to the input file and means nothing in the copy.
        pkt->pos = -1;
        // This call takes over the packet's data, also when it fails, so the loop needs no unref.
        if (av_interleaved_write_frame(out, pkt) < 0) {
            r = AVERROR(EIO);
            break;
        }
    }
    av_packet_free(&pkt);
    // r is AVERROR_EOF only after a complete read: a failed write sets EIO, and a packet that
    // could not be allocated leaves it at 0.
    if (r != AVERROR_EOF || av_write_trailer(out) < 0)
        return failed;
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here.
    if (!(out->oformat->flags & AVFMT_NOFILE) && avio_closep(&out->pb) < 0)
        return failed;
    return {};
}

} // namespace

// Proves the part by decoding it, then replaces it with a copy that carries its record. The order
// matters: the digest must come from the packets that were decoded, and the copy must match it
// before the rename. Until then the file at `path` is left as it was, and on a refusal the
// temporary copy is deleted with `temp`.
QString sealPart(const QString& path, const RenderPart& made)
{
    PacketDigest digest;
    if (const QString why = holds(path, made, &digest); !why.isEmpty())
        return why;
    RenderPart record = made;
    record.packets = digest.result();
    QTemporaryFile temp(AtomicFile::temporaryTemplate(path));
    if (!temp.open())
        return RenderCommand::tr("“%1” cannot be written").arg(path);
    // The name stays reserved after closing; libavformat opens the file again by that name.
    temp.close();
    if (const QString why = copyWithRecord(path, temp.fileName(), path, record); !why.isEmpty())
        return why;
    // The copy holds the very packets that were decoded, or it is not the part.
    if (packetsDigest(temp.fileName()) != record.packets)
        return RenderCommand::tr("“%1” cannot be written: its copy differs from it").arg(path);
    // A temporary file is open to its owner alone. The part's own permissions are given to it
    // before the rename, so the part never appears under its name with narrower ones.
    QFile::setPermissions(temp.fileName(), QFile::permissions(path));
    // Replaces the part in a single step, which works only within one file system.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return RenderCommand::tr("“%1” cannot be written").arg(path);
    // Only after the rename has succeeded; before that the copy must still be removed
    // automatically.
    temp.setAutoRemove(false);
    return {};
}

// Covers the file's bytes alone, not its path, so a moved project keeps its digest. Empty when the
// file cannot be opened or read; an empty file still has a digest.
QString projectDigest(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

// Describes the sources by path, size, modification time and some content. The order of `paths`
// and repeated entries make no difference, but absolute paths do. `missing` must not be null; it
// is set when a file is absent or cannot be used, and a digest is returned even then.
QString sourcesDigest(const QStringList& paths, bool* missing)
{
    constexpr qint64 kBlock = 1 << 16;
    QStringList sorted;
    for (const QString& p : paths)
        if (!p.isEmpty())
            sorted << QFileInfo(p).absoluteFilePath();
    sorted.sort();
    sorted.removeDuplicates();
    *missing = false;
    QCryptographicHash all(QCryptographicHash::Sha256);
    for (const QString& p : std::as_const(sorted)) {
        all.addData(QFile::encodeName(p));
        QFile f(p);
        struct stat st = {};
        const bool found = ::stat(QFile::encodeName(p).constData(), &st) == 0;
        if (found && S_ISDIR(st.st_mode)) { // a package of an effect: its own files are its library's
            all.addData(QStringLiteral("\tfolder\t%1\n").arg(qint64(st.st_mtim.tv_sec)).toLatin1());
            continue;
        }
        // Being a regular file is tested before opening, because opening a pipe could block. What
        // cannot be opened counts as missing.
        if (!found || !S_ISREG(st.st_mode) || !f.open(QIODevice::ReadOnly)) {
            *missing = true;
            // The mark goes into the digest, so a source that is put back later changes it.
            all.addData(QByteArrayView("\tmissing\n"));
            continue;
        }
        const qint64 size = f.size();
        // The time goes down to nanoseconds, so a file written again with the same bytes counts as
        // changed.
        all.addData(QStringLiteral("\t%1\t%2.%3\t").arg(size).arg(qint64(st.st_mtim.tv_sec)).arg(qint64(st.st_mtim.tv_nsec)).toLatin1());
        all.addData(f.read(kBlock));
        // Large media is not read whole: with 200000 bytes the second read starts at 134464, and a
        // change between the two blocks shows through size or time. std::max keeps the blocks from
        // overlapping: with 100000 bytes it starts at 65536 and reads the remaining 34464.
        if (size > kBlock && f.seek(std::max(kBlock, size - kBlock)))
            all.addData(f.read(kBlock));
        all.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(all.result().toHex());
}

// Each check relies on those before it, and the first that fails gives the refusal, with all the
// parts it concerns. `pictures` must hold at least one part, since the first is the measure for
// the others. An empty message means the parts may be joined.
PartsRefusal checkRenderParts(const QList<GivenPart>& pictures, const GivenPart& sound, const QString& container)
{
    const auto name = [](const GivenPart& p) { return p.path; };
    QList<GivenPart> all = pictures;
    all.append(sound);

    // Has to come first: the checks below use each part's record without testing it again.
    QStringList unmarked;
    for (const GivenPart& p : all)
        if (!p.record)
            unmarked << name(p);
    if (!unmarked.isEmpty())
        return {RenderCommand::tr("these files are not parts of a render (rendered without --segment or --audio-only, or "
                       "by an earlier version):"),
                unmarked};

    QStringList spans;
    for (const GivenPart& p : all)
        if (p.record->span)
            spans << RenderCommand::tr("%1 (%2)").arg(name(p), p.record->what());
    if (!spans.isEmpty())
        return {RenderCommand::tr("these parts are spans of a render (--from, --to), which the join does not take: it "
                                  "takes segments (--segment) and the whole sound (--audio-only):"),
                spans};
    // With spans ruled out, a part is either a segment or the sound, so these two checks settle
    // that every picture part is a segment.
    if (!sound.record->isSound())
        return {RenderCommand::tr("the last file, “%1”, is %2 of a render, not its sound (--audio-only)")
                    .arg(name(sound), sound.record->what()),
                {}};
    for (const GivenPart& p : pictures)
        if (p.record->isSound())
            return {RenderCommand::tr("“%1” is the sound of a render: it goes last").arg(name(p)), {}};

    QStringList otherContainer;
    for (const GivenPart& p : all)
        if (p.record->container != container)
            otherContainer << RenderCommand::tr("%1 (%2)").arg(name(p), p.record->container);
    if (!otherContainer.isEmpty())
        return {RenderCommand::tr("the join writes %1, and these parts are in another container:").arg(container), otherContainer};

    const GivenPart& first = pictures.first();
    // The other parts, and the sound too for project and sources, are measured against the first
    // one, so a wrong first file makes the others appear in the list.
    const RenderPart& ref = *first.record;
    QStringList otherProject;
    for (const GivenPart& p : all)
        if (p.record->project != ref.project)
            otherProject << (p.record->projectName == ref.projectName
                                 ? RenderCommand::tr("%1 (“%2” as saved at another time)").arg(name(p), p.record->projectName)
                                 : RenderCommand::tr("%1 (“%2”)").arg(name(p), p.record->projectName));
    if (!otherProject.isEmpty())
        return {RenderCommand::tr("these parts are of another project than “%1” (“%2”):").arg(name(first), ref.projectName),
                otherProject};

    QStringList otherSources;
    for (const GivenPart& p : all)
        if (p.record->sources != ref.sources || p.record->sourcesMissing != ref.sourcesMissing)
            otherSources << (p.record->sourcesMissing != ref.sourcesMissing && p.record->sourcesMissing
                                 ? RenderCommand::tr("%1 (rendered while sources were missing)").arg(name(p))
                             : p.record->sourcesMissing != ref.sourcesMissing
                                 ? RenderCommand::tr("%1 (rendered with all its sources)").arg(name(p))
                                 : name(p));
    if (!otherSources.isEmpty())
        return {RenderCommand::tr("these parts were rendered from other media files than “%1” (a source was changed, "
                                  "put back or missing between the renders):")
                    .arg(name(first)),
                otherSources};

    QStringList otherSettings;
    // The sound is left out, as its settings are not compared with the pictures'. With equal
    // settings the segment count decides: segment 2 of 5 does not fit beside segment 1 of 4.
    for (const GivenPart& p : pictures)
        if (p.record->settings != ref.settings)
            otherSettings << RenderCommand::tr("%1 (%2)").arg(name(p), p.record->settings);
        else if (p.record->segments != ref.segments)
            otherSettings << RenderCommand::tr("%1 (%2)").arg(name(p), p.record->what());
    if (!otherSettings.isEmpty())
        return {RenderCommand::tr("these segments are of a render at other settings than “%1” (%2, %3):")
                    .arg(name(first), ref.settings, ref.what()),
                otherSettings};

    // Now all are segments of one render: exactly 1 to N, in order.
    const int n = ref.segments;
    // One place more than n, so that segment k is at index k and index 0 stays unused. The index
    // is in range because fromText() keeps segment within segments, and the check above made
    // segments the same for all. For n = 3 and segments 1, 3, 3 the list tells that 2 is missing
    // and 3 is given twice.
    QList<QStringList> given(n + 1);
    for (const GivenPart& p : pictures)
        given[p.record->segment] << QStringLiteral("“%1”").arg(name(p));
    QStringList gaps;
    for (int k = 1; k <= n; ++k) {
        if (given[k].isEmpty())
            gaps << RenderCommand::tr("segment %1 of %2 is missing").arg(k).arg(n);
        else if (given[k].size() > 1)
            gaps << RenderCommand::tr("segment %1 of %2 is given %3 times: %4")
                        .arg(k)
                        .arg(n)
                        .arg(given[k].size())
                        .arg(given[k].join(QStringLiteral(", ")));
    }
    if (!gaps.isEmpty())
        return {RenderCommand::tr("the parts are not segments 1 to %1 of one render:").arg(n), gaps};
    QStringList misplaced;
    // Each number from 1 to n is now known to occur exactly once, so comparing it with the place
    // is enough. Segments given as 2, 1, 3 list the first two.
    for (int i = 0; i < pictures.size(); ++i)
        if (pictures[i].record->segment != i + 1)
            misplaced << RenderCommand::tr("%1 is %2, given in place %3").arg(name(pictures[i]), pictures[i].record->what()).arg(i + 1);
    if (!misplaced.isEmpty())
        return {RenderCommand::tr("the segments are out of order (give them as 1 to %1):").arg(n), misplaced};
    return {};
}
