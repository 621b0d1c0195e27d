#pragma once
// The preview's sound against a file's, as a listener hears them: the preview's
// mixed sound pulled offline from the very mixer the player reads (at the rate the
// player opens its device at), a file's sound decoded by FFmpeg on the film's
// timeline (a stream that starts late starts late here too). Each is cut into
// windows of 100 ms and described by
//   - its level (dBFS) in each window and channel,
//   - its pitch in each window where it has one (the strongest repeat of the sound
//     between 50 Hz and 2 kHz, as a tuner hears a note),
//   - its items: the stretches of sound between silences, each with its start and
//     end to the sample.
// Two descriptions agree when every window's level is within a decibel (windows an
// item starts or ends in are left to the items' check), every item starts and ends
// at the same time within a few milliseconds, and the pitch of every window where
// both have a clear one is the same within a few cents.
//
// Header only; needs the engine (the preview's mixer) and the ffmpeg tool.
#include "FrameBlocks.h"

#include "../../kernel/src/playback_audio.h"
#include "../../kernel/src/registry.h"
#include "rdve.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace rwtest {

// Interleaved float samples.
struct Sound {
    int rate = 48000;
    int channels = 2;
    std::vector<float> samples;
    QString error;
    bool ok() const { return error.isEmpty(); }
    size_t frames() const { return channels > 0 ? samples.size() / size_t(channels) : 0; }
    double seconds() const { return rate > 0 ? double(frames()) / rate : 0; }
    // Every channel's mean at frame i.
    double mono(size_t i) const
    {
        double s = 0;
        for (int c = 0; c < channels; ++c)
            s += samples[i * size_t(channels) + size_t(c)];
        return s / channels;
    }
};

// The rate the player asks its sound device for.
constexpr int kPlayerRate = 48000;

// The first `seconds` of composition c's sound as the preview plays it: read block
// after block from the sound source the player's feeder reads, at the player's rate.
inline Sound previewSound(VE_COMPOSITION c, double seconds, int rate = kPlayerRate, int channels = 2)
{
    Sound s;
    s.rate = rate;
    s.channels = channels;
    const auto comp = rdve::Registry::instance().get<rdve::Composition>(c);
    const auto source = comp ? rdve::playback::openSound(comp, rate, channels) : nullptr;
    if (!source) {
        s.error = QStringLiteral("the composition's sound cannot be opened");
        return s;
    }
    const auto n = int64_t(std::llround(seconds * rate));
    s.samples.resize(size_t(n) * size_t(channels));
    constexpr int kBlock = 1024; // as the feeder reads it
    for (int64_t p = 0; p < n; p += kBlock)
        source->read(p, s.samples.data() + size_t(p) * size_t(channels), int(std::min<int64_t>(kBlock, n - p)));
    return s;
}

// A file's first sound stream, on the film's timeline as a player shows it: from the
// first picture on (from the file's start in a file of sound alone); a sound that
// starts later is preceded by silence.
inline Sound fileSound(const QString& path, int rate = kPlayerRate)
{
    Sound s;
    s.rate = rate;
    const QByteArray raw = detail::rawOutput({"-i", path, "-map", "0:a:0", "-af", "aresample=async=1:first_pts=0", "-ac",
                                              "2", "-ar", QString::number(rate), "-f", "f32le"});
    if (raw.isEmpty()) {
        s.error = QStringLiteral("%1 has no sound that could be decoded").arg(path);
        return s;
    }
    s.samples.resize(size_t(raw.size()) / sizeof(float));
    std::memcpy(s.samples.data(), raw.constData(), s.samples.size() * sizeof(float));
    // The sound above starts at the file's start; the film at its first picture.
    const QJsonObject facts = QJsonDocument::fromJson(ffmpegToolOutput(QStringLiteral("ffprobe"),
                                                      {"-v", "error", "-show_entries", "format=start_time:stream=codec_type,start_time",
                                                       "-of", "json", path}))
                                  .object();
    const double fileStart = facts.value(QStringLiteral("format")).toObject().value(QStringLiteral("start_time")).toString().toDouble();
    for (const QJsonValue v : facts.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject st = v.toObject();
        if (st.value(QStringLiteral("codec_type")).toString() != QLatin1String("video"))
            continue;
        const double late = st.value(QStringLiteral("start_time")).toString().toDouble() - fileStart;
        const auto drop = std::min(s.samples.size(), size_t(std::max<int64_t>(0, std::llround(late * rate))) * 2);
        s.samples.erase(s.samples.begin(), s.samples.begin() + std::ptrdiff_t(drop));
        break;
    }
    return s;
}

namespace detail {
inline void fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = 2 * M_PI / double(len) * (inverse ? 1 : -1);
        const std::complex<double> w(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk(1);
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// The pitch of x (Hz) by its autocorrelation: the first lag between 2 kHz and 50 Hz
// whose repeat comes near the strongest one; 0 when no lag repeats the sound at least
// `clarity` (0-1) of its power.
inline double pitchOf(const std::vector<double>& x, int rate, double clarity = 0.6)
{
    size_t n = 1;
    while (n < 2 * x.size())
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    fft(a, false);
    for (auto& v : a)
        v = std::norm(v);
    fft(a, true);
    const double r0 = a[0].real();
    if (r0 <= 1e-12)
        return 0;
    const auto lo = size_t(rate / 2000), hi = std::min(x.size() / 2, size_t(rate / 50));
    // Each lag's correlation, scaled for the fewer samples that overlap at it.
    auto r = [&](size_t l) { return a[l].real() / r0 * double(x.size()) / double(x.size() - l); };
    double best = 0;
    for (size_t l = lo; l <= hi; ++l)
        best = std::max(best, r(l));
    if (best < clarity)
        return 0;
    for (size_t l = lo + 1; l < hi; ++l) {
        const double v = r(l);
        if (v >= 0.8 * best && v >= r(l - 1) && v >= r(l + 1)) {
            // The peak between samples, on a parabola through its neighbours.
            const double y0 = r(l - 1), y2 = r(l + 1), d = y0 - 2 * v + y2;
            const double shift = d < 0 ? 0.5 * (y0 - y2) / d : 0;
            return rate / (double(l) + shift);
        }
    }
    return 0;
}
} // namespace detail

// A stretch of sound between silences (seconds).
struct SoundItem {
    double start = 0, end = 0;
};

struct SoundProfile {
    double window = 0.1;        // seconds
    int channels = 2;
    std::vector<double> dbfs;   // window-major: [window * channels + channel]
    std::vector<double> pitch;  // per window, Hz; 0 where it has none
    std::vector<SoundItem> items;
    QString error;
    bool ok() const { return error.isEmpty(); }
    size_t windows() const { return pitch.size(); }
    // The mean level (dBFS) of [from, to) over every channel.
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

// Below this a sample is silence (-50 dBFS: what a lossy encoder smears around an
// edge, or a pitch stage around a syllable, stays below it); a silence is one when it
// lasts kSilentGap, so that the zero crossings of a sound split nothing.
constexpr double kSilentSample = 0.00316;
constexpr double kSilentGap = 0.02;

inline SoundProfile profileOf(const Sound& s, double window = 0.1)
{
    SoundProfile p;
    p.window = window;
    p.channels = s.channels;
    if (!s.ok()) {
        p.error = s.error;
        return p;
    }
    const auto per = size_t(std::llround(window * s.rate));
    const size_t frames = s.frames();
    std::vector<double> mono;
    for (size_t at = 0; at + per <= frames; at += per) {
        for (int c = 0; c < s.channels; ++c) {
            double sum = 0;
            for (size_t i = at; i < at + per; ++i) {
                const double v = s.samples[i * size_t(s.channels) + size_t(c)];
                sum += v * v;
            }
            p.dbfs.push_back(10 * std::log10(std::max(sum / double(per), 1e-12)));
        }
        mono.resize(per);
        for (size_t i = 0; i < per; ++i)
            mono[i] = s.mono(at + i);
        p.pitch.push_back(detail::pitchOf(mono, s.rate));
    }
    // Items: from the first sound after a silence to the last sound before the next.
    const auto gap = size_t(std::llround(kSilentGap * s.rate));
    auto loud = [&](size_t i) {
        for (int c = 0; c < s.channels; ++c)
            if (std::fabs(s.samples[i * size_t(s.channels) + size_t(c)]) > kSilentSample)
                return true;
        return false;
    };
    int64_t start = -1, last = -1;
    for (size_t i = 0; i < frames; ++i) {
        if (!loud(i))
            continue;
        if (start >= 0 && i - size_t(last) > gap) {
            p.items.push_back({double(start) / s.rate, double(last + 1) / s.rate});
            start = -1;
        }
        if (start < 0)
            start = int64_t(i);
        last = int64_t(i);
    }
    if (start >= 0)
        p.items.push_back({double(start) / s.rate, double(last + 1) / s.rate});
    return p;
}

struct SoundTolerance {
    double levelDb = 1.0;    // per window and channel
    double floorDb = -50;    // windows quieter on both sides are not compared
    double edgeMs = 5.0;     // an item's start and end
    double pitchCents = 25;  // where both windows have a pitch
    // Spans (seconds) left out: their windows, and the items that reach into them.
    std::vector<SoundItem> unsure;
};

// Where two sounds disagree: every fault found, the worst figure of each measure.
struct SoundComparison {
    QStringList faults;
    double worstLevelDb = 0, worstEdgeMs = 0, worstPitchCents = 0;
    bool alike() const { return faults.isEmpty(); }
    QString text() const
    {
        const QString figures = QStringLiteral("level %1 dB, edges %2 ms, pitch %3 cents")
                                    .arg(worstLevelDb, 0, 'f', 2)
                                    .arg(worstEdgeMs, 0, 'f', 1)
                                    .arg(worstPitchCents, 0, 'f', 0);
        if (faults.isEmpty())
            return figures;
        QStringList shown = faults.mid(0, 6);
        if (faults.size() > shown.size())
            shown << QStringLiteral("… %1 more").arg(faults.size() - shown.size());
        return figures + QStringLiteral(": ") + shown.join(QStringLiteral("; "));
    }
};

// `a` (e.g. the preview) against `b` (e.g. a file), over the shorter of the two (a file
// ends its sound on its encoder's frames; lengths more than a window apart are a fault).
inline SoundComparison compareProfiles(const SoundProfile& a, const SoundProfile& b, const SoundTolerance& tol = {})
{
    SoundComparison d;
    if (!a.ok() || !b.ok()) {
        d.faults << (!a.ok() ? a.error : b.error);
        return d;
    }
    const size_t n = std::min(a.windows(), b.windows());
    if (std::max(a.windows(), b.windows()) > n + 1)
        d.faults << QStringLiteral("sound of %1 s against %2 s").arg(double(a.windows()) * a.window).arg(double(b.windows()) * b.window);
    const double end = double(n) * a.window;

    auto edgeIn = [&](const SoundProfile& p, double from, double to) {
        for (const SoundItem& it : p.items)
            if ((it.start >= from && it.start < to) || (it.end > from && it.end <= to))
                return true;
        return false;
    };
    auto unsure = [&](double from, double to) {
        for (const SoundItem& u : tol.unsure)
            if (from < u.end && to > u.start)
                return true;
        return false;
    };
    const int channels = std::min(a.channels, b.channels);
    for (size_t w = 0; w < n; ++w) {
        const double t = double(w) * a.window;
        if (edgeIn(a, t, t + a.window) || edgeIn(b, t, t + a.window) || unsure(t, t + a.window))
            continue;
        for (int c = 0; c < channels; ++c) {
            const double la = a.dbfs[w * size_t(a.channels) + size_t(c)], lb = b.dbfs[w * size_t(b.channels) + size_t(c)];
            if (la < tol.floorDb && lb < tol.floorDb)
                continue;
            const double diff = std::abs(std::max(la, tol.floorDb) - std::max(lb, tol.floorDb));
            d.worstLevelDb = std::max(d.worstLevelDb, diff);
            if (diff > tol.levelDb)
                d.faults << QStringLiteral("level %1 against %2 dBFS at %3 s (channel %4)")
                                .arg(la, 0, 'f', 1).arg(lb, 0, 'f', 1).arg(t, 0, 'f', 1).arg(c);
        }
        const double pa = a.pitch[w], pb = b.pitch[w];
        if (pa > 0 && pb > 0) {
            const double cents = std::abs(1200 * std::log2(pa / pb));
            d.worstPitchCents = std::max(d.worstPitchCents, cents);
            if (cents > tol.pitchCents)
                d.faults << QStringLiteral("pitch %1 against %2 Hz at %3 s").arg(pa, 0, 'f', 1).arg(pb, 0, 'f', 1).arg(t, 0, 'f', 1);
        }
    }

    // The items within the compared span, in order.
    auto within = [&](const SoundProfile& p) {
        std::vector<SoundItem> out;
        for (SoundItem it : p.items)
            if (it.start < end - tol.edgeMs / 1000 && !unsure(it.start, it.end)) {
                it.end = std::min(it.end, end);
                out.push_back(it);
            }
        return out;
    };
    const std::vector<SoundItem> ia = within(a), ib = within(b);
    if (ia.size() != ib.size()) {
        QStringList sa, sb;
        for (const SoundItem& it : ia)
            sa << QStringLiteral("%1-%2").arg(it.start, 0, 'f', 3).arg(it.end, 0, 'f', 3);
        for (const SoundItem& it : ib)
            sb << QStringLiteral("%1-%2").arg(it.start, 0, 'f', 3).arg(it.end, 0, 'f', 3);
        d.faults << QStringLiteral("items %1 against %2 s").arg(sa.join(QLatin1Char(' ')), sb.join(QLatin1Char(' ')));
        return d;
    }
    for (size_t i = 0; i < ia.size(); ++i) {
        const double ds = 1000 * std::abs(ia[i].start - ib[i].start);
        // An item cut by the end of the compared span ends there on both sides.
        const bool cut = ia[i].end >= end - 1e-9 || ib[i].end >= end - 1e-9;
        const double de = cut ? 0 : 1000 * std::abs(ia[i].end - ib[i].end);
        d.worstEdgeMs = std::max({d.worstEdgeMs, ds, de});
        if (ds > tol.edgeMs)
            d.faults << QStringLiteral("item %1 starts at %2 against %3 s").arg(i).arg(ia[i].start, 0, 'f', 4).arg(ib[i].start, 0, 'f', 4);
        if (de > tol.edgeMs)
            d.faults << QStringLiteral("item %1 ends at %2 against %3 s").arg(i).arg(ia[i].end, 0, 'f', 4).arg(ib[i].end, 0, 'f', 4);
    }
    return d;
}

inline SoundComparison compareSounds(const Sound& a, const Sound& b, const SoundTolerance& tol = {})
{
    return compareProfiles(profileOf(a), profileOf(b), tol);
}

// The preview of composition c against the file at `path`, over the file's length.
inline SoundComparison comparePreviewWithFile(VE_COMPOSITION c, const QString& path, const SoundTolerance& tol = {})
{
    const Sound file = fileSound(path);
    if (!file.ok()) {
        SoundComparison d;
        d.faults << file.error;
        return d;
    }
    return compareSounds(previewSound(c, file.seconds()), file, tol);
}

} // namespace rwtest
