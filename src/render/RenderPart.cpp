#include "RenderPart.h"

#include "RenderCommand.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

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

QString RenderPart::what() const
{
    return isSound() ? RenderCommand::tr("the sound") : RenderCommand::tr("segment %1 of %2").arg(segment).arg(segments);
}

QString RenderPart::toText() const
{
    QJsonObject o{{QStringLiteral("project"), project},
                  {QStringLiteral("name"), projectName},
                  {QStringLiteral("container"), container},
                  {QStringLiteral("settings"), settings}};
    if (!isSound()) {
        o.insert(QStringLiteral("segment"), segment);
        o.insert(QStringLiteral("segments"), segments);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<RenderPart> RenderPart::fromText(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    RenderPart p;
    p.project = o.value(QStringLiteral("project")).toString();
    p.projectName = o.value(QStringLiteral("name")).toString();
    p.container = o.value(QStringLiteral("container")).toString();
    p.settings = o.value(QStringLiteral("settings")).toString();
    p.segment = o.value(QStringLiteral("segment")).toInt();
    p.segments = o.value(QStringLiteral("segments")).toInt();
    if (p.project.isEmpty() || p.container.isEmpty() || p.segments < 0 || p.segment < 0
        || (p.segments > 0 && (p.segment < 1 || p.segment > p.segments)) || (p.segments == 0 && p.segment != 0))
        return std::nullopt;
    return p;
}

std::optional<RenderPart> renderPartOf(const AVFormatContext* file)
{
    const AVDictionaryEntry* tag = file ? av_dict_get(file->metadata, kRenderPartTag, nullptr, 0) : nullptr;
    return tag && tag->value ? RenderPart::fromText(QString::fromUtf8(tag->value)) : std::nullopt;
}

std::optional<RenderPart> readRenderPart(const QString& path)
{
    const Opened file(path);
    return renderPartOf(file.ctx);
}

bool readsWhole(const QString& path)
{
    Opened file(path);
    if (!file.ctx || avformat_find_stream_info(file.ctx, nullptr) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    int packets = 0;
    int r = 0;
    bool damaged = false;
    while (pkt && (r = av_read_frame(file.ctx, pkt)) >= 0) {
        damaged = damaged || (pkt->flags & AV_PKT_FLAG_CORRUPT);
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return r == AVERROR_EOF && packets > 0 && !damaged;
}

QString projectDigest(const QString& path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

PartsRefusal checkRenderParts(const QList<GivenPart>& pictures, const GivenPart& sound, const QString& container)
{
    const auto name = [](const GivenPart& p) { return p.path; };
    QList<GivenPart> all = pictures;
    all.append(sound);

    QStringList unmarked;
    for (const GivenPart& p : all)
        if (!p.record)
            unmarked << name(p);
    if (!unmarked.isEmpty())
        return {RenderCommand::tr("these files are not parts of a render (rendered without --segment or --audio-only, or "
                       "by an earlier version):"),
                unmarked};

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

    QStringList otherSettings;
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
    for (int i = 0; i < pictures.size(); ++i)
        if (pictures[i].record->segment != i + 1)
            misplaced << RenderCommand::tr("%1 is %2, given in place %3").arg(name(pictures[i]), pictures[i].record->what()).arg(i + 1);
    if (!misplaced.isEmpty())
        return {RenderCommand::tr("the segments are out of order (give them as 1 to %1):").arg(n), misplaced};
    return {};
}
