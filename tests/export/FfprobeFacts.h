#pragma once
// What ffprobe reads in a written file: its length and its streams.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <cmath>

namespace exporttest {

struct Stream {
    QString type, codec;
    int width = 0, height = 0;
    double fps = 0;
    int bitRate = 0; // bit/s, where the file tells it
};
struct Facts {
    bool ok = false;
    double duration = 0;
    QList<Stream> streams;
    int count(const QString& type) const
    {
        int n = 0;
        for (const auto& s : streams)
            n += s.type == type;
        return n;
    }
    Stream first(const QString& type) const
    {
        for (const auto& s : streams)
            if (s.type == type)
                return s;
        return {};
    }
};

inline Facts ffprobe(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_format", "-show_streams", "-of", "json", path});
    Facts f;
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return f;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    f.duration = root.value("format").toObject().value("duration").toString().toDouble();
    for (const auto& v : root.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        Stream st;
        st.type = s.value("codec_type").toString();
        st.codec = s.value("codec_name").toString();
        st.width = s.value("width").toInt();
        st.height = s.value("height").toInt();
        st.bitRate = s.value("bit_rate").toString().toInt();
        const QStringList rate = s.value("avg_frame_rate").toString().split('/');
        if (rate.size() == 2 && rate[1].toDouble() > 0)
            st.fps = rate[0].toDouble() / rate[1].toDouble();
        f.streams.append(st);
    }
    f.ok = true;
    return f;
}

// The length of a raw ADTS file from its frames (1024 samples each): its
// container has no index, so the estimated format duration is unreliable.
inline double adtsSeconds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_packets", "-select_streams", "a:0", "-show_entries",
                                        "stream=nb_read_packets,sample_rate", "-of", "json", path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return 0;
    const QJsonObject s =
        QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("streams").toArray().at(0).toObject();
    const double rate = s.value("sample_rate").toString().toDouble();
    return rate > 0 ? s.value("nb_read_packets").toString().toDouble() * 1024 / rate : 0;
}


// The strongest frequency between lo and hi Hz (1 Hz steps, Goertzel) of the file's
// sound from `from` for `seconds`, decoded to mono 44.1 kHz by the ffmpeg tool; 0 when
// the file has no sound there.
inline double dominantFrequency(const QString& path, double from, double seconds, double lo = 200, double hi = 1000)
{
    constexpr int rate = 44100;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-ss", QString::number(from), "-t", QString::number(seconds),
                                       "-i", path, "-vn", "-ac", "1", "-ar", QString::number(rate), "-f", "f32le", "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return 0;
    const QByteArray raw = p.readAllStandardOutput();
    const auto* x = reinterpret_cast<const float*>(raw.constData());
    const qsizetype n = raw.size() / qsizetype(sizeof(float));
    if (n < rate / 10)
        return 0;
    double best = 0, bestLevel = 0;
    for (double f = lo; f <= hi; f += 1.0) {
        const double k = 2 * std::cos(2 * M_PI * f / rate);
        double s1 = 0, s2 = 0;
        for (qsizetype i = 0; i < n; ++i) {
            const double s0 = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double level = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (level > bestLevel) {
            bestLevel = level;
            best = f;
        }
    }
    return best;
}

} // namespace exporttest
