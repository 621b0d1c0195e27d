// Test media with known content for the engine tests, made with the ffmpeg tool and
// cached in the test program's sandbox.
#pragma once

#include "TestEnv.h"
#include "TestMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <string>

namespace kmedia {

inline QString dir()
{
    const QString d = rwtest::sandboxDir() + QStringLiteral("/kmedia");
    QDir().mkpath(d);
    return d;
}

// Runs ffmpeg once for `name` (inputs/filters in args) and returns the path ("" on failure).
inline std::string make(const QString& name, const QStringList& args)
{
    const QString out = dir() + QLatin1Char('/') + name;
    if (QFileInfo::exists(out) || rwtest::runFfmpeg(args, out))
        return out.toStdString();
    return {};
}

inline QStringList x264(const QString& preset = QStringLiteral("ultrafast"))
{
    return {"-c:v", "libx264", "-preset", preset, "-pix_fmt", "yuv420p"};
}

// 640x360, 2 columns x 4 rows of colours (cells 320x90):
//   red  lime / yellow cyan / blue white / magenta gray
inline std::string grid(const QString& ext = QStringLiteral("mp4"), const QStringList& extra = {})
{
    QString f;
    const char* cols[] = {"red", "lime", "yellow", "cyan", "blue", "white", "magenta", "gray"};
    for (int i = 0; i < 8; ++i)
        f += QStringLiteral("color=c=%1:s=320x90:r=25:d=10[c%2];").arg(cols[i]).arg(i);
    f += QStringLiteral("[c0][c1]hstack[r0];[c2][c3]hstack[r1];[c4][c5]hstack[r2];[c6][c7]hstack[r3];"
                        "[r0][r1][r2][r3]vstack=inputs=4");
    QStringList a{"-filter_complex", f};
    a += extra.isEmpty() ? x264() : extra;
    return make(QStringLiteral("grid%1.%2").arg(extra.isEmpty() ? QString() : QString::number(qHash(extra.join(' '))), ext), a);
}

// 6 s at 25 fps, one colour per second: red lime blue yellow magenta cyan.
inline const char* kSecondColours[] = {"red", "lime", "blue", "yellow", "magenta", "cyan"};
inline std::string seconds(const QString& ext = QStringLiteral("mp4"), const QString& preset = QStringLiteral("ultrafast"))
{
    QString f;
    for (int i = 0; i < 6; ++i)
        f += QStringLiteral("color=c=%1:s=160x90:r=25:d=1[s%2];").arg(kSecondColours[i]).arg(i);
    f += QStringLiteral("[s0][s1][s2][s3][s4][s5]concat=n=6:v=1:a=0");
    QStringList a{"-filter_complex", f};
    if (ext == QLatin1String("avi"))
        a += QStringList{"-c:v", "mpeg4", "-q:v", "2", "-bf", "2", "-g", "250"};
    else
        a += x264(preset);
    return make(QStringLiteral("seconds_%1.%2").arg(preset, ext), a);
}

// The same with B-frames and one key frame only (no key frames at the colour cuts), so
// reaching a time means decoding forward from the start.
inline std::string secondsOneKeyFrame()
{
    QString f;
    for (int i = 0; i < 6; ++i)
        f += QStringLiteral("color=c=%1:s=160x90:r=25:d=1[s%2];").arg(kSecondColours[i]).arg(i);
    f += QStringLiteral("[s0][s1][s2][s3][s4][s5]concat=n=6:v=1:a=0");
    QStringList a{"-filter_complex", f};
    a += x264(QStringLiteral("medium"));
    a += QStringList{"-g", "1000", "-x264-params", "scenecut=0:bframes=3:b-pyramid=none"};
    return make(QStringLiteral("seconds_onekey.mp4"), a);
}

// 4 s of picture at 25 fps, 160x120 (black, its last second white) and 7 s of a 440 Hz
// tone (amplitude 0.5) beside it, as phones and other editors may write a file.
inline std::string soundOutlastsPicture()
{
    const QStringList a{"-f", "lavfi", "-i", "color=c=black:s=160x120:r=25:d=3,tpad=stop_duration=1:color=white", "-f",
                        "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=7,volume=0.5", "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"};
    return make(QStringLiteral("sound_outlasts_picture.mp4"), a);
}

// 2 s at 25 fps, 160x120: black with silence, then from frame `at` (its time to the
// sample) white with a 440 Hz tone of amplitude 0.35, in one file (pcm sound). Loud
// enough to be found at once; soft enough that a transform codec's pre-echo (WMA's
// block smears an onset up to 40 ms ahead) stays under the sound comparison's floor.
inline std::string flashAndBeep(int at = 15)
{
    const double t = at / 25.0;
    const QStringList a{"-f", "lavfi", "-i",
                        QStringLiteral("color=c=black:s=160x120:r=25:d=2[b];color=c=white:s=160x120:r=25:d=2[w];"
                                       "[b][w]overlay=enable='gte(n,%1)'").arg(at),
                        "-f", "lavfi", "-i",
                        QStringLiteral("aevalsrc='if(gte(n,%1),0.35*sin(2*PI*440*t),0)':s=44100:d=2").arg(qRound(t * 44100)),
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"};
    return make(QStringLiteral("flash_beep_%1.mkv").arg(at), a);
}

inline std::string picture(const QString& colour, int w, int h, const QString& ext = QStringLiteral("png"))
{
    return rwtest::makeColorPicture(colour, w, h, ext).toStdString();
}

} // namespace kmedia
