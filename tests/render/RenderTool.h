#pragma once
// The render command run as a program, the projects it renders, and what ffmpeg's tools
// read in the files it writes.
#include "KFMaterialType.h"
#include "KFProjectManager+Save.h"
#include "KFProjectManager.h"
#include "KFTrackCategoryModel.h"
#include "TemplatePackage.h"
#include "TestEnv.h"
#include "TestMedia.h"
#include "TrackItems.h"
#include "VEMedia.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <limits>

namespace rendertest {

struct Outcome {
    int status = -1;
    QString out, err;
};

inline QProcessEnvironment commandEnvironment(const QString& lang = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The command needs no display: none is given.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), lang);
    return env;
}

inline Outcome render(const QStringList& args, const QString& lang = QStringLiteral("C.UTF-8"), int seconds = 300)
{
    QProcess p;
    p.setProcessEnvironment(commandEnvironment(lang));
    p.start(QStringLiteral(RW_RENDER_BIN), args);
    Outcome r;
    if (!p.waitForStarted(30000)) {
        // Not a hang: the program never ran (missing, being written by a build, refused).
        r.err = QStringLiteral("the command could not start: %1").arg(p.errorString());
        return r;
    }
    if (!p.waitForFinished(seconds * 1000)) {
        rwtest::printStacks(p.processId());
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("the command did not end within %1 s; its last words: %2")
                    .arg(seconds)
                    .arg(QString::fromLocal8Bit(p.readAllStandardError().right(1500)));
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit)
        r.err = QStringLiteral("the command crashed (%1); its last words: %2").arg(p.errorString(), r.err);
    return r;
}

// A project of `seconds` (at least 2) at 16:9 saved to `path`: two clips on the main
// track with a transition between them, a text template over the first half and music
// under the whole. Answers false when it could not be made.
inline bool saveProject(const QString& path, double seconds, bool caption = true)
{
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(KFAspectRationType16x9);
    const double half = std::floor(seconds / 2);
    auto a = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(half, 320, 180, 25, true), 0, 0, half);
    auto b = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(seconds - half, 320, 180, 25, false), half, 0,
                               seconds - half);
    for (const auto& clip : {a, b})
        clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    b->setTransitionModel(rwtest::trackItem(KFMaterialTypeTransition,
                                            rwtest::makeColorPicture(QStringLiteral("gray"), 64, 36), 0, 0, 1));
    KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(KFTrackTypeMain)};
    KFProjectManager::MaterialDic items{{QStringLiteral("0"), {a, b}}};
    if (caption) {
        const QString config = rwtest::makeTemplatePackage();
        if (config.isEmpty())
            return false;
        rows.append(KFTrackCategoryModel::create(KFTrackTypeText));
        items.insert(QString::number(rows.size() - 1),
                     {rwtest::trackItem(KFMaterialTypeTextTemplate, config, 0, 0, half)});
    }
    rows.append(KFTrackCategoryModel::create(KFTrackTypeMusic));
    items.insert(QString::number(rows.size() - 1),
                 {rwtest::trackItem(KFMaterialTypeAudio, rwtest::makeTone(seconds, 330), 0, 0, seconds)});
    return KFProjectSaving::savePVEToFile(path, rows, items).ok;
}

// Starts the command without waiting for it.
inline void startRender(QProcess& p, const QStringList& args, const QProcessEnvironment& env = commandEnvironment())
{
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RW_RENDER_BIN), args);
}

// Reads the running command's standard error into `err` until it matches `pattern` (by
// default: a frame has been written, told as json or on the terminal's line).
inline bool waitForError(QProcess& p, QByteArray* err,
                         const QString& pattern = QStringLiteral("\"frame\":[1-9]|frame [1-9]"), int ms = 60000)
{
    const QRegularExpression wanted(pattern);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        *err += p.readAllStandardError();
        if (QString::fromUtf8(*err).contains(wanted))
            return true;
    }
    return false;
}

// A project whose picture lasts ten minutes: its render runs whatever the machine's speed.
inline bool saveLongProject(const QString& path)
{
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(1, 320, 180, 25, true), 0, 0, 1);
    auto picture = rwtest::trackItem(KFMaterialTypeImage, rwtest::makeColorPicture(QStringLiteral("blue"), 320, 180),
                                     1, 0, 600);
    for (const auto& item : {clip, picture})
        item->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
    return KFProjectSaving::savePVEToFile(path, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                          {{QStringLiteral("0"), {clip, picture}}})
        .ok;
}

// Whether a text holds Chinese characters.
inline bool hasChinese(const QString& text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

inline QString tool(const QString& name, const QStringList& args, int* status = nullptr)
{
    QProcess p;
    p.start(name, args);
    p.waitForFinished(300000);
    if (status)
        *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::fromLocal8Bit(p.readAllStandardError());
}

// The frames of the first video stream, counted by decoding them.
inline int frameCount(const QString& path)
{
    const QString out = tool(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                         "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    return out.trimmed().toInt();
}

// The container's duration in seconds.
inline double duration(const QString& path)
{
    return tool(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path})
        .trimmed()
        .toDouble();
}

// The length of the first audio stream as a player hears it: its decoded samples
// (encoder priming the file marks is left out) over its rate.
inline double soundSeconds(const QString& path)
{
    constexpr int rate = 44100;
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a:0", "-ac", "1", "-ar",
                                       QString::number(rate), "-f", "s16le", "-"});
    p.waitForFinished(300000);
    return double(p.readAllStandardOutput().size()) / 2 / rate;
}

// "video:h264,audio:aac": the streams in order.
inline QString streams(const QString& path)
{
    return tool(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of",
                                            "csv=p=0", path})
        .trimmed()
        .split(QLatin1Char('\n'))
        .join(QLatin1Char(';'));
}

// The lowest PSNR of any frame of a against the same frame of b (infinity when every
// frame is identical; 0 when they cannot be compared).
inline double lowestPsnr(const QString& a, const QString& b)
{
    const QString stats = rwtest::makeTempDir(QStringLiteral("psnr")) + QStringLiteral("/stats.log");
    int status = 0;
    tool(QStringLiteral("ffmpeg"), {"-v", "error", "-i", a, "-i", b, "-lavfi",
                                    "[0:v][1:v]psnr=stats_file=" + stats, "-f", "null", "-"},
         &status);
    QFile f(stats);
    if (status != 0 || !f.open(QIODevice::ReadOnly))
        return 0;
    double lowest = std::numeric_limits<double>::infinity();
    int lines = 0;
    static const QRegularExpression avg(QStringLiteral("psnr_avg:(\\S+)"));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const auto m = avg.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        ++lines;
        if (m.captured(1) != QLatin1String("inf"))
            lowest = std::min(lowest, m.captured(1).toDouble());
    }
    return lines ? lowest : 0;
}

// A digest of the decoded sound of the first audio stream.
inline QByteArray soundDigest(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-"});
    p.waitForFinished(300000);
    const QByteArray pcm = p.readAllStandardOutput();
    return pcm.isEmpty() ? QByteArray() : QCryptographicHash::hash(pcm, QCryptographicHash::Sha1).toHex();
}

// The picture types of the first video stream ("IPBB…").
inline QString pictureTypes(const QString& path)
{
    return tool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "frame=pict_type", "-of", "csv=p=0", path})
        .simplified()
        .remove(QLatin1Char(' '));
}

// The frame of the file at `seconds`, as ffmpeg decodes it; null when it cannot be read.
inline QImage frameAt(const QString& path, double seconds)
{
    const QString png = rwtest::makeTempDir(QStringLiteral("frame")) + QStringLiteral("/frame.png");
    int status = 0;
    tool(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-ss", QString::number(seconds), "-i", path, "-frames:v", "1",
                                    png},
         &status);
    return status == 0 ? QImage(png).convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace rendertest
