#pragma once
// Written files compared as a viewer sees them: every frame of two videos
// decoded by FFmpeg and set side by side block by block (BlockCompare.h), and
// their sound as its loudness over short windows. What is reported is the
// worst block of any frame: its PSNR, its frame and its place, so a failure
// points at the picture.
//
// Header only; the decoding runs the ffmpeg and ffprobe tools.
#include "BlockCompare.h"
#include "TestEnv.h"
#include "TestMedia.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rwtest {

// Runs an FFmpeg tool and answers its standard output (empty when it failed).
inline QByteArray ffmpegToolOutput(const QString& tool, const QStringList& args, int timeoutMs = 300000)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The frames of a file's first video stream, each as it is timed in the file
// (none repeated or dropped to fit a rate), optionally scaled to `scaleTo` by
// area averaging, as a picture shown smaller is seen.
struct DecodedVideo {
    int width = 0;
    int height = 0;
    double fps = 0;
    std::vector<QImage> frames; // Format_RGB32
    QString error;
    bool ok() const { return error.isEmpty(); }
    // The frame shown at `seconds` (the last one that started by then).
    const QImage* frameAt(double seconds) const
    {
        if (fps <= 0 || frames.empty())
            return nullptr;
        const auto i = int64_t(std::floor(seconds * fps + 1e-6));
        return i >= 0 && i < int64_t(frames.size()) ? &frames[size_t(i)] : nullptr;
    }
};

namespace detail {
// What the ffmpeg tool writes with `args` (ending in an output format), through a
// file: tens of megabytes of frames come through a pipe many times slower.
inline QByteArray rawOutput(const QStringList& args)
{
    const QString file = makeTempDir(QStringLiteral("decoded")) + QStringLiteral("/raw");
    QFile f(file);
    const QByteArray raw = runFfmpeg(args, file) && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    QFile::remove(file);
    return raw;
}

// The first video stream's size and frame rate as ffprobe reads them.
inline DecodedVideo probeVideo(const QString& path)
{
    DecodedVideo v;
    const QJsonObject stream =
        QJsonDocument::fromJson(ffmpegToolOutput(QStringLiteral("ffprobe"),
                                                 {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                  "stream=width,height,avg_frame_rate", "-of", "json", path}))
            .object()
            .value(QStringLiteral("streams"))
            .toArray()
            .at(0)
            .toObject();
    v.width = stream.value(QStringLiteral("width")).toInt();
    v.height = stream.value(QStringLiteral("height")).toInt();
    const QStringList rate = stream.value(QStringLiteral("avg_frame_rate")).toString().split(QLatin1Char('/'));
    if (rate.size() == 2 && rate[1].toDouble() > 0)
        v.fps = rate[0].toDouble() / rate[1].toDouble();
    if (v.width <= 0 || v.height <= 0)
        v.error = QStringLiteral("%1 has no video stream").arg(path);
    return v;
}

// Decodes the frames that `select` (an FFmpeg select expression, or none for
// all) picks, scaled to `scaleTo` when it is given, into v.
inline void decodeInto(DecodedVideo& v, const QString& path, const QString& select, QSize scaleTo)
{
    QStringList filters;
    if (!select.isEmpty())
        filters << QStringLiteral("select='%1'").arg(select);
    if (scaleTo.isValid() && scaleTo != QSize(v.width, v.height)) {
        filters << QStringLiteral("scale=%1:%2:flags=area").arg(scaleTo.width()).arg(scaleTo.height());
        v.width = scaleTo.width();
        v.height = scaleTo.height();
    }
    QStringList args{"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough"};
    if (!filters.isEmpty())
        args << "-vf" << filters.join(QLatin1Char(','));
    // bgra is the byte order of QImage::Format_RGB32 on the little-endian machines we run on.
    args << "-f" << "rawvideo" << "-pix_fmt" << "bgra";
    const QByteArray raw = rawOutput(args);
    const size_t frameBytes = size_t(v.width) * size_t(v.height) * 4;
    if (raw.isEmpty() || size_t(raw.size()) % frameBytes != 0) {
        v.error = QStringLiteral("%1 could not be decoded").arg(path);
        return;
    }
    for (size_t at = 0; at < size_t(raw.size()); at += frameBytes) {
        v.frames.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData()) + at, v.width, v.height,
                                  v.width * 4, QImage::Format_RGB32)
                               .copy());
    }
}
} // namespace detail

inline DecodedVideo decodeVideo(const QString& path, QSize scaleTo = QSize())
{
    DecodedVideo v = detail::probeVideo(path);
    if (v.ok())
        detail::decodeInto(v, path, QString(), scaleTo);
    return v;
}

// The frames shown at each of `seconds` (as DecodedVideo::frameAt picks them), in
// that order, optionally scaled: a few pictures of a file without decoding all of
// it into memory. A time past the last frame gives a null picture.
inline std::vector<QImage> decodeFramesAt(const QString& path, const std::vector<double>& seconds,
                                              QSize scaleTo = QSize())
{
    DecodedVideo v = detail::probeVideo(path);
    std::vector<QImage> out(seconds.size());
    if (!v.ok() || v.fps <= 0)
        return out;
    std::vector<int64_t> wanted;
    for (double t : seconds)
        wanted.push_back(int64_t(std::floor(t * v.fps + 1e-6)));
    std::vector<int64_t> sorted = wanted;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QStringList terms;
    for (int64_t n : sorted)
        terms << QStringLiteral("eq(n,%1)").arg(n);
    detail::decodeInto(v, path, terms.join(QLatin1Char('+')), scaleTo);
    for (size_t i = 0; i < wanted.size(); ++i) {
        const auto at = size_t(std::lower_bound(sorted.begin(), sorted.end(), wanted[i]) - sorted.begin());
        if (at < v.frames.size())
            out[i] = v.frames[at];
    }
    return out;
}

// Where two videos differ most: the worst block of any frame, with its frame.
struct VideoDifference {
    BlockDifference block; // the worst block of that frame
    int frame = -1;        // the frame it lies in
    QString problem;       // set when the two cannot be compared at all
    bool comparable() const { return problem.isEmpty() && block.comparable; }
    double worst() const { return comparable() ? block.worst : 0; }
    QString text() const
    {
        if (!problem.isEmpty())
            return problem;
        if (block.worst >= 99)
            return QStringLiteral("alike");
        return block.text() + (frame >= 0 ? QStringLiteral(" of frame %1").arg(frame) : QString());
    }
};

// Frame for frame: frame i of a against frame i of b. Files with another
// number of frames or another size are not alike, whatever their pictures.
inline VideoDifference compareVideos(const DecodedVideo& a, const DecodedVideo& b, int block = 32)
{
    VideoDifference d;
    if (!a.ok() || !b.ok()) {
        d.problem = !a.ok() ? a.error : b.error;
        return d;
    }
    if (a.frames.size() != b.frames.size()) {
        d.problem = QStringLiteral("%1 frames and %2 frames").arg(a.frames.size()).arg(b.frames.size());
        return d;
    }
    if (a.width != b.width || a.height != b.height) {
        d.problem = QStringLiteral("sizes differ: %1x%2 and %3x%4").arg(a.width).arg(a.height).arg(b.width).arg(b.height);
        return d;
    }
    for (size_t i = 0; i < a.frames.size(); ++i) {
        const BlockDifference f = compareBlocks(a.frames[i], b.frames[i], block);
        if (i == 0 || f.worst < d.block.worst) {
            d.block = f;
            d.frame = int(i);
        }
    }
    return d;
}

// The picture with its colour as a 4:2:0 video file keeps it: brightness of
// every pixel, colour averaged over each 2 x 2 pixels (full-range BT.601). A
// picture drawn on the screen and the frame of a file differ then only in what
// was drawn, not in the colour edges the encoder softened; set both sides
// through it before they are compared.
inline QImage withColourOf2x2(const QImage& picture)
{
    QImage p = picture.convertToFormat(QImage::Format_RGB32);
    const int w = p.width(), h = p.height();
    auto yuv = [](QRgb c, double& Y, double& U, double& V) {
        const double r = qRed(c), g = qGreen(c), b = qBlue(c);
        Y = 0.299 * r + 0.587 * g + 0.114 * b;
        U = -0.168736 * r - 0.331264 * g + 0.5 * b;
        V = 0.5 * r - 0.418688 * g - 0.081312 * b;
    };
    auto byte = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < h; y += 2)
        for (int x = 0; x < w; x += 2) {
            double su = 0, sv = 0, Y, U, V;
            int n = 0;
            for (int dy = 0; dy < 2 && y + dy < h; ++dy)
                for (int dx = 0; dx < 2 && x + dx < w; ++dx, ++n) {
                    yuv(p.pixel(x + dx, y + dy), Y, U, V);
                    su += U, sv += V;
                }
            su /= n, sv /= n;
            for (int dy = 0; dy < 2 && y + dy < h; ++dy)
                for (int dx = 0; dx < 2 && x + dx < w; ++dx) {
                    yuv(p.pixel(x + dx, y + dy), Y, U, V);
                    p.setPixel(x + dx, y + dy,
                               qRgb(byte(Y + 1.402 * sv), byte(Y - 0.344136 * su - 0.714136 * sv), byte(Y + 1.772 * su)));
                }
        }
    return p;
}

// The loudness of a file's sound, window by window, channel by channel.
struct SoundLevels {
    double window = 0.1; // seconds
    int channels = 2;
    std::vector<double> dbfs; // window-major: [window * channels + channel]
    QString error;
    bool ok() const { return error.isEmpty(); }
    size_t windows() const { return channels > 0 ? dbfs.size() / size_t(channels) : 0; }
    // The mean loudness (dBFS) of [from, to) over every channel.
    double levelOver(double from, double to) const
    {
        double energy = 0;
        int n = 0;
        for (size_t w = 0; w < windows(); ++w) {
            const double t = double(w) * window;
            if (t < from - 1e-9 || t + window > to + 1e-9)
                continue;
            for (int c = 0; c < channels; ++c, ++n)
                energy += std::pow(10.0, dbfs[w * size_t(channels) + size_t(c)] / 10.0);
        }
        return n ? 10 * std::log10(std::max(energy / n, 1e-12)) : -120;
    }
};

inline SoundLevels soundLevels(const QString& path, double window = 0.1)
{
    SoundLevels s;
    s.window = window;
    constexpr int rate = 48000;
    const QByteArray raw =
        detail::rawOutput({"-i", path, "-map", "0:a:0", "-ac", "2", "-ar", QString::number(rate), "-f", "f32le"});
    if (raw.isEmpty()) {
        s.error = QStringLiteral("%1 has no sound that could be decoded").arg(path);
        return s;
    }
    const auto* x = reinterpret_cast<const float*>(raw.constData());
    const size_t frames = size_t(raw.size()) / sizeof(float) / 2;
    const auto per = size_t(std::llround(window * rate));
    for (size_t at = 0; at + per <= frames; at += per)
        for (int c = 0; c < 2; ++c) {
            double sum = 0;
            for (size_t i = at; i < at + per; ++i)
                sum += double(x[i * 2 + size_t(c)]) * double(x[i * 2 + size_t(c)]);
            s.dbfs.push_back(10 * std::log10(std::max(sum / double(per), 1e-12)));
        }
    return s;
}

// The largest loudness difference of any window and channel, windows quieter
// than `floorDb` on both sides left out (and a quieter side counted at the
// floor, so that silence against sound shows as the sound's level above it).
struct SoundDifference {
    double worstDb = 0;
    double at = -1; // the start of that window, seconds
    QString problem;
    QString text() const
    {
        if (!problem.isEmpty())
            return problem;
        return at < 0 ? QStringLiteral("alike") : QStringLiteral("%1 dB at %2 s").arg(worstDb, 0, 'f', 2).arg(at, 0, 'f', 1);
    }
};

inline SoundDifference compareSound(const SoundLevels& a, const SoundLevels& b, double floorDb = -60)
{
    SoundDifference d;
    if (!a.ok() || !b.ok()) {
        d.problem = !a.ok() ? a.error : b.error;
        return d;
    }
    // Encoders end the sound on their own frame boundaries: the shorter length counts,
    // a difference of more than a window is one of its own.
    const size_t n = std::min(a.windows(), b.windows());
    if (std::max(a.windows(), b.windows()) > n + 1) {
        d.problem = QStringLiteral("sound of %1 s and %2 s").arg(a.windows() * a.window).arg(b.windows() * b.window);
        return d;
    }
    for (size_t w = 0; w < n; ++w)
        for (int c = 0; c < a.channels; ++c) {
            const double la = a.dbfs[w * size_t(a.channels) + size_t(c)], lb = b.dbfs[w * size_t(b.channels) + size_t(c)];
            if (la < floorDb && lb < floorDb)
                continue;
            const double diff = std::abs(std::max(la, floorDb) - std::max(lb, floorDb));
            if (diff > d.worstDb || d.at < 0) {
                d.worstDb = diff;
                d.at = double(w) * a.window;
            }
        }
    return d;
}

} // namespace rwtest
