/*
 * Turns the renderer's command line into a RenderOptions and words what the program says back:
 * help, version, messages and the closing report. parseRenderOptions judges only the text of the
 * arguments and how the options combine; it opens no file. settleProgressStyle then fixes the
 * progress style and, with it, the flag that decides whether renderMessage writes text or JSON
 * lines, so messages sent before it come out as text. What is printed here goes to standard error,
 * while the help and version texts are returned to the caller.
 */
#include "RenderCommand.h"

#include "KFExportParameters.h"
#include "KFExportRender.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

// The defaults of the export dialog that the render starts from, read from its option
// lists: the picture size by the project's shape for each container (containers with
// the same sizes on one line), then each container's frame rate, bit rates and sound.
QString defaultsText()
{
    // Pointers to members let one loop read the same shape's list from a different data object for
    // each container. The order here is also the order of the names in the heading and of the
    // sizes in each row, so the two stay aligned.
    static const struct {
        const char* shape;
        QStringList KFExportParameterData::*sizes;
    } shapes[] = {{"16:9", &KFExportParameterData::s_169}, {"9:16", &KFExportParameterData::s_916},
                  {"4:3", &KFExportParameterData::s_43},   {"3:4", &KFExportParameterData::s_34},
                  {"1:1", &KFExportParameterData::s_11},   {"6:7", &KFExportParameterData::s_67}};
    const QVariantMap config = KFExportParameterData::shareParameterData().configDictionary();
    QStringList shapeNames;
    for (const auto& shape : shapes)
        shapeNames << QLatin1String(shape.shape);
    QList<QPair<QStringList, QString>> sizeRows; // containers, their sizes
    QStringList settingRows;
    // The bound relies on the formats being numbered 0 to 7 without gaps; a format added after
    // them is not listed until it is raised.
    for (KFExportFormat f = 0; f < 8; ++f) {
        const QString name = KFExportFormatEnum::stringFromFormat(f);
        KFExportParameterData data(config);
        // MP4's lists are loaded first, so a list that the call for f does not touch still holds
        // MP4's values.
        data.setParameterArrayWithFormat(KFExportFormatMp4);
        data.setParameterArrayWithFormat(f);
        const KFExportModel m = KFExportRender::dialogDefaults(f);
        QStringList parts;
        // An empty codec list marks a container without a picture, which gets a sound entry only
        // and no size row.
        if (!data.vcodec.isEmpty()) {
            QStringList sizes;
            // The first entry of a list counts as the default; value(0) gives an empty string when
            // the list is empty.
            for (const auto& shape : shapes)
                sizes << (data.*shape.sizes).value(0);
            const QString line = sizes.join(QStringLiteral(", "));
            // Rows are matched by their finished text: a container whose six sizes read the same
            // as an earlier one's adds its name to that row, otherwise it starts a new row. Rows
            // therefore stand in the order in which their sizes first appear.
            auto row = std::find_if(sizeRows.begin(), sizeRows.end(), [&](const auto& r) { return r.second == line; });
            if (row == sizeRows.end())
                sizeRows.append({{name}, line});
            else
                row->first.append(name);
            parts << RenderCommand::tr("%1 fps").arg(m.r);
            if (f != KFExportFormatGif)
                parts << RenderCommand::tr("%1 %2 kbit/s").arg(m.vcodec, m.b);
        }
        parts << (m.hasAudio() ? RenderCommand::tr("sound %1 %2 kbit/s, %3 Hz, %4 channels").arg(m.acodec, m.ab, m.ar, m.ac)
                               : RenderCommand::tr("no sound"));
        settingRows << QStringLiteral("    %1  %2").arg(name, -4).arg(parts.join(QStringLiteral(", ")));
    }
    QStringList lines;
    lines << RenderCommand::tr("  picture size by the project's shape (%1):").arg(shapeNames.join(QStringLiteral(", ")));
    for (const auto& row : std::as_const(sizeRows))
        lines << QStringLiteral("    %1  %2").arg(row.first.join(QStringLiteral(", ")), -22).arg(row.second);
    lines << RenderCommand::tr("  frame rate, video bit rate (the same for every picture shape) and sound:");
    lines << settingRows;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The defaults are worked out on each call and put in at %1, so they follow the dialog's lists.
// The limits and rules in the text are written by hand and must be changed together with
// parseRenderOptions, for example the 16 to 7680 of --size. Another percent sign followed by a
// digit would be taken as a place marker too.
QString RenderCommand::helpText()
{
    return tr("Usage: reelwright-render [options] PROJECT.pve OUTPUT\n"
              "       reelwright-render --segment K/N [options] PROJECT.pve PART\n"
              "       reelwright-render --audio-only [options] PROJECT.pve SOUND\n"
              "       reelwright-render --join OUTPUT PART1 ... PARTN SOUND\n"
              "\n"
              "Renders a saved project as the export dialog does, without a window. The\n"
              "container follows OUTPUT's extension: mp4, mkv, mov, avi, wmv, gif, mp3 or aac.\n"
              "Standard input is not read, and standard output carries only --help and\n"
              "--version: messages and progress go to standard error.\n"
              "\n"
              "Options:\n"
              "  -s, --size WxH           picture size in pixels, 16 to 7680; an odd side is\n"
              "                           rounded down to even (the encoders need it), and said\n"
              "  -r, --fps N              frame rate\n"
              "  -b, --video-bitrate K    video bit rate in kbit/s\n"
              "  -a, --audio-bitrate K    audio bit rate in kbit/s\n"
              "      --from S --to T      only the frames whose times lie in [S, T) (seconds)\n"
              "      --segment K/N        the K-th of N equal spans of the picture (no sound);\n"
              "                           N at most the project's frame count\n"
              "      --audio-only         the whole sound alone\n"
              "      --resume             with --segment or --audio-only: PART is kept when it\n"
              "                           already is this very part (same project, sources,\n"
              "                           settings and span) and decodes to its end with the\n"
              "                           frames and samples it records; rendered otherwise\n"
              "      --join OUTPUT PART1 ... PARTN SOUND\n"
              "                           puts segments and sound together without encoding again\n"
              "      --allow-missing      render even when sources are missing (they are named)\n"
              "      --check              read the project and check the settings, the span and\n"
              "                           the sources as a render would; write nothing\n"
              "      --progress STYLE     terminal, plain, json or none (default: terminal on a\n"
              "                           terminal, plain lines otherwise)\n"
              "  -h, --help               this text\n"
              "      --version            the version\n"
              "\n"
              "Defaults (the export dialog's; the options above change them):\n"
              "%1\n"
              "\n"
              "The join: each part records which segment of how many it is (or the whole sound,\n"
              "or a span, which the join does not take), of which project, at which settings,\n"
              "from which sources, and how many frames or samples it holds. The join takes\n"
              "segments 1 to N of one render, in order, then the sound of the same project, all\n"
              "in OUTPUT's container (mp4, mov or mkv). A segment missing, repeated or out of\n"
              "place, or a part of another project, other settings or sources or another\n"
              "container, is refused (status 2), by name; a part that does not decode to its\n"
              "end with what it records (cut, damaged) is refused with status 4 before\n"
              "anything is written.\n"
              "\n"
              "Exit status:\n"
              "  0    the file is written\n"
              "  1    the render failed (the encoder refused the settings, …)\n"
              "  2    bad usage (also --from past the end, more segments than frames)\n"
              "  3    the project cannot be read or is refused\n"
              "  4    sources are missing or cannot be read (named)\n"
              "  5    the output cannot be written (no space, no permission); what was there is kept\n"
              "  130  stopped by SIGINT, 143 by SIGTERM; nothing is left behind\n")
        .arg(defaultsText());
}

QString RenderCommand::versionText()
{
    return QStringLiteral("reelwright-render %1\n").arg(QCoreApplication::applicationVersion());
}

namespace {
// False until settleProgressStyle or a direct setJsonMessages call turns it on.
bool g_jsonMessages = false;
}

void setJsonMessages(bool on) { g_jsonMessages = on; }

void renderJsonLine(const QJsonObject& o)
{
    // The compact form holds no line breaks, and JSON escapes those inside strings, so a reader
    // can take one line as one object.
    std::fprintf(stderr, "%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stderr);
}

// Auto is resolved by asking whether standard error (descriptor 2) is a terminal, since that is
// where progress goes; with it sent to a file, Auto becomes Plain. The result is never Auto. The
// call also switches renderMessage to the matching form.
ProgressStyle settleProgressStyle(ProgressStyle asked)
{
    const ProgressStyle style =
        asked != ProgressStyle::Auto ? asked : ::isatty(2) ? ProgressStyle::Terminal : ProgressStyle::Plain;
    setJsonMessages(style == ProgressStyle::Json);
    return style;
}

int renderEnding(const RenderOptions& o, int status, const QString& message, const QStringList& items)
{
    if (o.progress == ProgressStyle::Json) {
        // The closing event is written even without a message, so a JSON reader gets an ending for
        // failures as well; only the status Done is called "done".
        QJsonObject end{{QStringLiteral("event"), status == RenderCommand::Done ? QStringLiteral("done") : QStringLiteral("end")},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("output"), o.output}};
        if (!message.isEmpty())
            end.insert(QStringLiteral("message"), message);
        if (!items.isEmpty())
            end.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
        renderJsonLine(end);
    } else if (!message.isEmpty()) {
        // The style None comes this way too: it does not silence the final message.
        renderMessage(message, items);
    }
    return status;
}

void renderMessage(const QString& text, const QStringList& items)
{
    if (g_jsonMessages) {
        QJsonObject o{{QStringLiteral("event"), QStringLiteral("message")}, {QStringLiteral("message"), text}};
        if (!items.isEmpty())
            o.insert(QStringLiteral("items"), QJsonArray::fromStringList(items));
        renderJsonLine(o);
        return;
    }
    // The text is passed as an argument, not as the format, so a percent sign in a file name
    // prints as it is. Plain text uses the local encoding, whereas the JSON form is UTF-8.
    std::fprintf(stderr, "reelwright-render: %s\n", text.toLocal8Bit().constData());
    for (const QString& item : items)
        std::fprintf(stderr, "  %s\n", item.toLocal8Bit().constData());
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
        // Each further part moves the earlier ones up by a factor of 60: "1:02.5" gives 1, then 1
        // × 60 + 2.5 = 62.5, returned as 62500000. Parts may exceed 59, so "90:00" is 5400
        // seconds.
        seconds = seconds * 60 + v;
    }
    // At this limit the result is 1e13 microseconds, which fits the 64-bit integer and is still
    // exact as a double.
    if (seconds > 1e7)
        return std::nullopt;
    return int64_t(std::llround(seconds * 1e6));
}

// The upper limit is included. Fractions such as "29.97", empty text and numbers too large for an
// int fail the conversion and are refused.
bool positiveNumber(const QString& text, int high)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok && v > 0 && v <= high;
}

} // namespace

// Returns an empty string on success and otherwise the message to show; after a failure *o may be
// partly filled. help and version are only ever set to true, so the caller must start them at
// false. Either one ends the reading at once, leaving later arguments unchecked and the file names
// unset. When an option with a value is repeated, the last one counts.
QString parseRenderOptions(const QStringList& args, RenderOptions* o, bool* help, bool* version)
{
    // Arguments that are not options gather here and get their meaning after the loop, so options,
    // --join included, may stand before, between or after the file names.
    QStringList plain;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        // Takes the next argument and moves i past it, so the loop does not read it again as an
        // option. Whatever follows is taken: in "--fps --check" the second word becomes the frame
        // rate and is refused as a number.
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
            // At most five digits a side keeps toInt from overflowing before the range is tested.
            // Odd sides pass here and are stored as typed.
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
            // The assignment is tested for holding a value, not for being nonzero, so "--from 0"
            // is accepted.
            if (!value(&v) || !(t = timeValue(v)))
                return RenderCommand::tr("%1 needs a time in seconds").arg(a);
            (a == QLatin1String("--from") ? o->from : o->to) = t;
        } else if (a == QLatin1String("--segment")) {
            static const QRegularExpression seg(QStringLiteral("^(\\d{1,9})/(\\d{1,9})$"));
            // A missing value becomes an empty match and so gets the same message as a malformed
            // one. Nine digits always fit an int. "3/3" passes, "0/3" and "4/3" do not; since 1 ≤
            // K ≤ N, an accepted N is at least 1, which lets the checks below read a nonzero
            // segmentN as "a segment was asked for".
            const auto m = value(&v) ? seg.match(v) : QRegularExpressionMatch();
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(1).toInt() > m.captured(2).toInt())
                return RenderCommand::tr("--segment needs K/N with 1 ≤ K ≤ N");
            o->segmentK = m.captured(1).toInt();
            o->segmentN = m.captured(2).toInt();
        } else if (a == QLatin1String("--audio-only")) {
            o->audioOnly = true;
        } else if (a == QLatin1String("--check")) {
            o->check = true;
        } else if (a == QLatin1String("--resume")) {
            o->resume = true;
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
            // After "--" the rest are file names, even those that begin with a dash.
            plain += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // Must stay behind the tests for the known options. A lone "-" is not caught and
            // counts as a file name.
            return RenderCommand::tr("unknown option “%1”").arg(a);
        } else {
            plain.append(a);
        }
    }
    // The join reads its file names differently and returns before the checks for a render, which
    // expect exactly two names.
    if (o->join) {
        if (plain.size() < 3)
            return RenderCommand::tr("--join needs OUTPUT, at least one part and the sound");
        if (o->segmentN || o->audioOnly || o->resume || o->check || o->from || o->to || !o->size.isEmpty() || !o->fps.isEmpty()
            || !o->videoKbps.isEmpty() || !o->audioKbps.isEmpty())
            return RenderCommand::tr("--join takes no render settings");
        o->output = plain.first();
        // The sound stays in the list as its last entry: "out.mp4 a.mp4 b.mp4 s.mp4" gives the
        // output out.mp4 and three parts, s.mp4 at the end.
        o->parts = plain.mid(1);
        return {};
    }
    if (plain.size() != 2)
        return RenderCommand::tr("give one project and one output file");
    o->project = plain.at(0);
    o->output = plain.at(1);
    if (o->segmentN && (o->audioOnly || o->from || o->to))
        return RenderCommand::tr("--segment cannot be used with --audio-only, --from or --to");
    if (o->resume && !o->segmentN && !o->audioOnly)
        return RenderCommand::tr("--resume goes with --segment or --audio-only");
    // Equal times are refused as well, because the span leaves out its end and would be empty.
    // With only one of the two given there is nothing to compare.
    if (o->from && o->to && *o->to <= *o->from)
        return RenderCommand::tr("--to must come after --from");
    return {};
}

// The wording depends on whether the file exists at the moment of the call, so call it once the
// output path is back in its final state. Both values go in with one arg call, which keeps a "%2"
// inside the reason or the file name from being replaced in turn.
QString RenderCommand::outputNotWritten(const QString& reason, const QString& output)
{
    return QFileInfo::exists(output) ? tr("%1; “%2” is kept as it was").arg(reason, output)
                                     : tr("%1; nothing was written to “%2”").arg(reason, output);
}
