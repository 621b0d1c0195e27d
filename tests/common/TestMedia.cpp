#include "TestMedia.h"
#include "TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace rwtest {

bool runFfmpeg(const QStringList& args, const QString& output)
{
    QProcess p;
    QStringList all{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                    QStringLiteral("-y")};
    all += args;
    all << output;
    p.start(QStringLiteral("ffmpeg"), all);
    if (!p.waitForFinished(300000))
        return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && QFileInfo::exists(output);
}

static QString mediaDir()
{
    QString d = sandboxDir() + QStringLiteral("/media");
    QDir().mkpath(d);
    return d;
}

QString makeTestVideo(double seconds, int width, int height, int fps, bool withAudio, const QString& ext)
{
    QString out = QStringLiteral("%1/testsrc_%2s_%3x%4_%5fps_%6.%7")
                      .arg(mediaDir()).arg(seconds).arg(width).arg(height).arg(fps)
                      .arg(withAudio ? QStringLiteral("av") : QStringLiteral("v")).arg(ext);
    if (QFileInfo::exists(out))
        return out;
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4").arg(width).arg(height).arg(fps).arg(seconds)};
    if (withAudio)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)
          << QStringLiteral("-ac") << QStringLiteral("2");
    if (ext == QLatin1String("mp4") || ext == QLatin1String("mkv") || ext == QLatin1String("mov"))
        a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
          << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withAudio && (ext == QLatin1String("mp4") || ext == QLatin1String("mov")))
        a << QStringLiteral("-c:a") << QStringLiteral("aac");
    a << QStringLiteral("-shortest");
    return runFfmpeg(a, out) ? out : QString();
}

QString makeColorPicture(const QString& color, int width, int height, const QString& ext)
{
    QString out = QStringLiteral("%1/color_%2_%3x%4.%5").arg(mediaDir(), QString(color).remove('#'))
                      .arg(width).arg(height).arg(ext);
    if (QFileInfo::exists(out))
        return out;
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:size=%2x%3").arg(color).arg(width).arg(height),
                  QStringLiteral("-frames:v"), QStringLiteral("1")};
    return runFfmpeg(a, out) ? out : QString();
}

QString makeTone(double seconds, double frequency, const QString& ext)
{
    QString out = QStringLiteral("%1/tone_%2hz_%3s.%4").arg(mediaDir()).arg(frequency).arg(seconds).arg(ext);
    if (QFileInfo::exists(out))
        return out;
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(frequency).arg(seconds),
                  QStringLiteral("-ac"), QStringLiteral("2")};
    return runFfmpeg(a, out) ? out : QString();
}

} // namespace rwtest
