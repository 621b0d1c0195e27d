#include "RenderCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>

QString RenderCommand::helpText()
{
    return tr("Usage: reelwright-render [options] PROJECT.pve OUTPUT\n"
              "       reelwright-render --segment K/N [options] PROJECT.pve PART\n"
              "       reelwright-render --audio-only [options] PROJECT.pve AUDIO\n"
              "       reelwright-render --join OUTPUT PART... AUDIO\n"
              "\n"
              "Renders a saved project as the export dialog does, without a window. The\n"
              "container follows OUTPUT's extension: mp4, mkv, mov, avi, wmv, gif, mp3 or aac;\n"
              "the settings are the dialog's defaults for the project's picture shape.\n"
              "\n"
              "Options:\n"
              "  -s, --size WxH           picture size in pixels\n"
              "  -r, --fps N              frame rate\n"
              "  -b, --video-bitrate K    video bit rate in kbit/s\n"
              "  -a, --audio-bitrate K    audio bit rate in kbit/s\n"
              "      --from S --to T      only the frames whose times lie in [S, T) (seconds)\n"
              "      --segment K/N        the K-th of N equal spans of the picture (no sound)\n"
              "      --audio-only         the whole sound alone\n"
              "      --join OUTPUT PART... AUDIO\n"
              "                           puts segments and sound together without encoding again\n"
              "      --allow-missing      render even when sources are missing (they are named)\n"
              "      --progress STYLE     terminal, plain, json or none (default: terminal on a\n"
              "                           terminal, plain lines otherwise)\n"
              "  -h, --help               this text\n"
              "      --version            the version\n"
              "\n"
              "Exit status:\n"
              "  0    the file is written\n"
              "  1    the render failed (the encoder refused the settings, …)\n"
              "  2    bad usage\n"
              "  3    the project cannot be read or is refused\n"
              "  4    sources are missing or cannot be read (named)\n"
              "  5    the output cannot be written (no space, no permission); what was there is kept\n"
              "  130  stopped by SIGINT, 143 by SIGTERM; nothing is left behind\n");
}

QString RenderCommand::versionText()
{
    return QStringLiteral("reelwright-render %1\n").arg(QCoreApplication::applicationVersion());
}

namespace {
bool g_jsonMessages = false;
}

void setJsonMessages(bool on) { g_jsonMessages = on; }

void renderMessage(const QString& text, const QStringList& items)
{
    if (g_jsonMessages) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("message")}, {QStringLiteral("message"), text}};
        if (!items.isEmpty())
            o.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
        std::fprintf(stderr, "%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    } else {
        std::fprintf(stderr, "reelwright-render: %s\n", text.toLocal8Bit().constData());
        for (const QString& item : items)
            std::fprintf(stderr, "  %s\n", item.toLocal8Bit().constData());
    }
    std::fflush(stderr);
}

namespace {

// Seconds ("12.5") or [h:]m:s ("1:02.5") as microseconds.
std::optional<int64_t> timeValue(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const double v = p.toDouble(&ok);
        if (!ok || !std::isfinite(v) || v < 0)
            return std::nullopt;
        seconds = seconds * 60 + v;
    }
    if (seconds > 1e7)
        return std::nullopt;
    return int64_t(std::llround(seconds * 1e6));
}

bool positiveNumber(const QString& text, int high)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v > 0 && v <= high;
}

} // namespace

QString parseRenderOptions(const QStringList& args, RenderOptions* o, bool* help, bool* version)
{
    using RC = RenderCommand;
    QStringList plain;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        auto value = [&](QString* into) -> bool {
            if (i + 1 >= args.size())
                return false;
            *into = args.at(++i);
            return true;
        };
        QString v;
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            *help = true;
            return {};
        } else if (a == QLatin1String("--version")) {
            *version = true;
            return {};
        } else if (a == QLatin1String("-s") || a == QLatin1String("--size")) {
            if (!value(&v))
                return RenderCommand::tr("%1 needs a value").arg(a);
            static const QRegularExpression size(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
            const auto m = size.match(v);
            if (!m.hasMatch() || m.captured(1).toInt() < 16 || m.captured(2).toInt() < 16
                || m.captured(1).toInt() > 7680 || m.captured(2).toInt() > 7680)
                return RenderCommand::tr("the size “%1” is not WIDTHxHEIGHT between 16 and 7680").arg(v);
            o->size = v;
        } else if (a == QLatin1String("-r") || a == QLatin1String("--fps")) {
            if (!value(&v) || !positiveNumber(v, 240))
                return RenderCommand::tr("the frame rate must be a whole number from 1 to 240");
            o->fps = v;
        } else if (a == QLatin1String("-b") || a == QLatin1String("--video-bitrate")) {
            if (!value(&v) || !positiveNumber(v, 500000))
                return RenderCommand::tr("the video bit rate must be a whole number of kbit/s from 1 to 500000");
            o->videoKbps = v;
        } else if (a == QLatin1String("-a") || a == QLatin1String("--audio-bitrate")) {
            if (!value(&v) || !positiveNumber(v, 2000))
                return RenderCommand::tr("the audio bit rate must be a whole number of kbit/s from 1 to 2000");
            o->audioKbps = v;
        } else if (a == QLatin1String("--from") || a == QLatin1String("--to")) {
            std::optional<int64_t> t;
            if (!value(&v) || !(t = timeValue(v)))
                return RenderCommand::tr("%1 needs a time in seconds").arg(a);
            (a == QLatin1String("--from") ? o->from : o->to) = t;
        } else if (a == QLatin1String("--segment")) {
            static const QRegularExpression seg(QStringLiteral("^(\\d{1,4})/(\\d{1,4})$"));
            const auto m = value(&v) ? seg.match(v) : QRegularExpressionMatch();
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(1).toInt() > m.captured(2).toInt())
                return RenderCommand::tr("--segment needs K/N with 1 ≤ K ≤ N");
            o->segmentK = m.captured(1).toInt();
            o->segmentN = m.captured(2).toInt();
        } else if (a == QLatin1String("--audio-only")) {
            o->audioOnly = true;
        } else if (a == QLatin1String("--allow-missing")) {
            o->allowMissing = true;
        } else if (a == QLatin1String("--join")) {
            o->join = true;
        } else if (a == QLatin1String("--progress")) {
            if (!value(&v))
                return RenderCommand::tr("%1 needs a value").arg(a);
            if (v == QLatin1String("terminal"))
                o->progress = ProgressStyle::Terminal;
            else if (v == QLatin1String("plain"))
                o->progress = ProgressStyle::Plain;
            else if (v == QLatin1String("json"))
                o->progress = ProgressStyle::Json;
            else if (v == QLatin1String("none"))
                o->progress = ProgressStyle::None;
            else
                return RenderCommand::tr("--progress takes terminal, plain, json or none");
        } else if (a == QLatin1String("--")) {
            plain += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return RenderCommand::tr("unknown option “%1”").arg(a);
        } else {
            plain.append(a);
        }
    }
    if (o->join) {
        if (plain.size() < 3)
            return RenderCommand::tr("--join needs OUTPUT, at least one part and the sound");
        if (o->segmentN || o->audioOnly || o->from || o->to || !o->size.isEmpty() || !o->fps.isEmpty()
            || !o->videoKbps.isEmpty() || !o->audioKbps.isEmpty())
            return RenderCommand::tr("--join takes no render settings");
        o->output = plain.first();
        o->parts = plain.mid(1);
        return {};
    }
    if (plain.size() != 2)
        return RenderCommand::tr("give one project and one output file");
    o->project = plain.at(0);
    o->output = plain.at(1);
    if (o->segmentN && (o->audioOnly || o->from || o->to))
        return RenderCommand::tr("--segment cannot be used with --audio-only, --from or --to");
    if (o->from && o->to && *o->to <= *o->from)
        return RenderCommand::tr("--to must come after --from");
    return {};
}

QString RenderCommand::outputNotWritten(const QString& reason, const QString& output)
{
    return QFileInfo::exists(output) ? tr("%1; “%2” is kept as it was").arg(reason, output)
                                     : tr("%1; nothing was written to “%2”").arg(reason, output);
}
