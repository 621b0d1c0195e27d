/*
 * Makes the media that tests feed to the engine, by running the ffmpeg command-line tool or, for a
 * few kinds, by writing the bytes directly. The cached makers share one pattern: a file name built
 * from the parameters, an early return when that file is already in the sandbox's media folder,
 * otherwise a run that answers the path, or an empty string on failure. Since the name is the
 * cache key, a parameter that changes the content must also appear in it. JPEG photos get a second
 * pass that inserts an orientation block, and the black PNG is assembled chunk by chunk.
 */
#include "TestMedia.h"
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rwtest {

// Spawned with posix_spawn rather than QProcess: under ThreadSanitizer, QProcess's
// way of starting a child leaves the sanitizer with a wrong view of later locking,
// which shows up as false reports in the engine's threading tests.
bool runFfmpeg(const QStringList& args, const QString& output)
{
    // Global options go ahead of the caller's. With -nostdin the child leaves the test's standard
    // input alone, and -y lets it replace an existing output instead of asking.
    QStringList all{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                    QStringLiteral("error"), QStringLiteral("-y")};
    all += args;
    all << output;
    std::vector<std::string> strs{"ffmpeg"};
    for (const QString& a : all)
        strs.push_back(a.toStdString());
    // The pointers refer into strs, so strs must be complete first: a later push_back could move
    // the strings and leave argv dangling. The closing null pointer marks the end of the list for
    // the child.
    std::vector<char*> argv;
    for (auto& s : strs)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // Polls every 10 ms, since waitpid has no timeout of its own. waited adds up the sleeps in
    // milliseconds, so the limit is about five minutes; an interrupted call is simply tried again.
    for (int waited = 0;; waited += 10) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            break;
        if (r < 0 && errno != EINTR)
            return false;
        if (waited > 300000) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped, so that no zombie stays behind.
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(10000);
    }
    // The exit code means something only after a normal exit, so WIFEXITED is asked first; a child
    // ended by a signal counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && QFileInfo::exists(output);
}

static QString mediaDir()
{
    QString d = sandboxDir() + QStringLiteral("/media");
    QDir().mkpath(d);
    return d;
}

QString makeTestVideo(double seconds, int width, int height, int fps, bool withAudio, const QString& ext)
{
    // For example 2 s, 160 x 90, 25 fps without sound gives "testsrc_2s_160x90_25fps_v.mp4".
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
    // 4:2:0 halves the colour planes both ways, so width and height must be even for these three
    // types. Other extensions leave the codec to ffmpeg's default for the container.
    if (ext == QLatin1String("mp4") || ext == QLatin1String("mkv") || ext == QLatin1String("mov"))
        a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
          << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (withAudio && (ext == QLatin1String("mp4") || ext == QLatin1String("mov")))
        a << QStringLiteral("-c:a") << QStringLiteral("aac");
    a << QStringLiteral("-shortest");
    return runFfmpeg(a, out) ? out : QString();
}

QString makeGradientVideo(double seconds, int width, int height, int fps, bool withAudio)
{
    const QString out = QStringLiteral("%1/gradients_%2s_%3x%4_%5fps_%6.mp4")
                            .arg(mediaDir()).arg(seconds).arg(width).arg(height).arg(fps)
                            .arg(withAudio ? QStringLiteral("av") : QStringLiteral("v"));
    if (QFileInfo::exists(out))
        return out;
    // The fixed seed gives the same gradients on each run. Grid cells are a quarter of the height
    // but at least 8 pixels, so the 3-pixel lines do not fill a small picture: height 360 gives
    // 90, height 20 gives 8.
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("gradients=size=%1x%2:rate=%3:duration=%4:speed=0.03:nb_colors=4:seed=7,"
                                 "drawgrid=width=%5:height=%5:thickness=3:color=white@0.6,boxblur=2")
                      .arg(width).arg(height).arg(fps).arg(seconds).arg(std::max(8, height / 4))};
    if (withAudio)
        a << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
          << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)
          << QStringLiteral("-ac") << QStringLiteral("2") << QStringLiteral("-c:a") << QStringLiteral("aac");
    a << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("ultrafast")
      << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << QStringLiteral("-shortest");
    return runFfmpeg(a, out) ? out : QString();
}

// Works on bytes without decoding: start marker, new APP1 segment, then the rest of the file as it
// was. An EXIF block already in the input is not removed; the new one merely comes before it.
// Input that does not begin with FF D8 is refused.
bool writeJpegOrientation(const QString& jpeg, int orientation, const QString& out)
{
    QFile in(jpeg);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = in.readAll();
    if (data.size() < 4 || uchar(data[0]) != 0xFF || uchar(data[1]) != 0xD8)
        return false;
    // "Exif", then a big-endian TIFF header and one directory of one entry:
    // Orientation (0x0112), SHORT, 1 value.
    const char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                         0, char(orientation), 0, 0, 0, 0, 0, 0};
    QByteArray app1("\xFF\xE1", 2);
    // The segment length is two bytes, high byte first, and counts itself but not the FF E1
    // marker: 32 bytes of EXIF give 34. The high byte can stay 0 only while the block is this
    // small.
    app1.append(char(0)).append(char(sizeof exif + 2));
    app1.append(exif, sizeof exif);
    QFile o(out);
    return o.open(QIODevice::WriteOnly) && o.write(data.left(2) + app1 + data.mid(2)) == data.size() + app1.size();
}

QString makePhoto(int width, int height, const QString& kind, int orientation)
{
    const QString ext = kind.startsWith(QLatin1String("png")) ? QStringLiteral("png") : kind;
    const QString out = QStringLiteral("%1/photo_%2x%3_%4_o%5.%6").arg(mediaDir()).arg(width).arg(height).arg(kind)
                            .arg(orientation).arg(ext);
    if (QFileInfo::exists(out))
        return out;
    // Drawn small and scaled up: a large photo is made at once, and stays soft.
    const int bw = std::min(width, 480), bh = std::max(2, int(std::lround(double(height) * bw / width)) / 2 * 2);
    const bool alpha = kind == QLatin1String("png-alpha");
    // The formulas are worked out per pixel at the small size: 4000 x 3000 is drawn as 480 x 360,
    // then scaled. Red climbs from 30 to nearly 230 from left to right; alpha, where asked for,
    // climbs from 40 at the top to nearly 240 at the foot.
    QString picture = QStringLiteral("color=c=black:s=%1x%2,format=%3,geq=r='30+200*X/W':g='230-200*Y/H':"
                                     "b='128+90*sin(X/W*6+Y/H*4)'%4,scale=%5:%6:flags=bicubic")
                          .arg(bw).arg(bh).arg(alpha ? QStringLiteral("rgba") : QStringLiteral("rgb24"))
                          .arg(alpha ? QStringLiteral(":a='40+200*Y/H'") : QString()).arg(width).arg(height);
    // Stored so that the orientation's turn makes it upright again.
    static const char* const stored[] = {"null", "null", "hflip", "hflip,vflip", "vflip",
                                         "transpose=cclock_flip", "transpose=cclock", "transpose=clock_flip",
                                         "transpose=clock"};
    // Orientations 5 to 8 swap the sides. A 40 x 30 photo with orientation 6 is stored as 30 x 40,
    // turned anticlockwise, and the viewer's clockwise turn restores it. Entry 0 only fills the
    // place so that the orientation can be the index.
    picture += QLatin1Char(',') + QLatin1String(stored[std::clamp(orientation, 1, 8)]);
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), picture,
                  QStringLiteral("-frames:v"), QStringLiteral("1")};
    if (kind == QLatin1String("png16"))
        a << QStringLiteral("-pix_fmt") << QStringLiteral("rgb48be");
    if (ext == QLatin1String("jpg")) {
        a << QStringLiteral("-q:v") << QStringLiteral("2") << QStringLiteral("-pix_fmt") << QStringLiteral("yuvj420p");
        // The intermediate keeps a .jpg ending because ffmpeg picks the format from the extension.
        // The final name appears only through writeJpegOrientation, so a cached photo carries its
        // tag.
        const QString plain = out + QStringLiteral(".plain.jpg");
        return runFfmpeg(a, plain) && writeJpegOrientation(plain, orientation, out) && QFile::remove(plain) ? out
                                                                                                             : QString();
    }
    // ffmpeg only draws a PNG here; heif-enc encodes it. Where that tool is not installed,
    // waitForFinished fails and the answer is an empty string. The PNG is removed either way.
    if (ext == QLatin1String("heic")) {
        const QString png = out + QStringLiteral(".png");
        if (!runFfmpeg(a, png))
            return QString();
        QProcess enc;
        enc.start(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("92"), png, QStringLiteral("-o"), out});
        const bool ok = enc.waitForFinished(120000) && enc.exitStatus() == QProcess::NormalExit && enc.exitCode() == 0;
        QFile::remove(png);
        return ok && QFileInfo::exists(out) ? out : QString();
    }
    return runFfmpeg(a, out) ? out : QString();
}

QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, so sorting is what makes two listings comparable.
    out.sort();
    return out;
}

QString makeColorPicture(const QString& color, int width, int height, const QString& ext)
{
    // A leading '#' is dropped from the name only: "#ff0000" at 64 x 64 gives
    // "color_ff0000_64x64.png", while ffmpeg still gets the colour as passed.
    QString out = QStringLiteral("%1/color_%2_%3x%4.%5").arg(mediaDir(), QString(color).remove('#'))
                      .arg(width).arg(height).arg(ext);
    if (QFileInfo::exists(out))
        return out;
    QStringList a{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=%1:size=%2x%3").arg(color).arg(width).arg(height),
                  QStringLiteral("-frames:v"), QStringLiteral("1")};
    return runFfmpeg(a, out) ? out : QString();
}

QString facePhoto()
{
    const QString p = QStringLiteral(RW_FACE_PHOTO);
    return QFileInfo::exists(p) ? p : QString();
}

QString headAndShouldersPhoto()
{
    const QString portrait = facePhoto();
    const QString out = mediaDir() + QStringLiteral("/head-and-shoulders.png");
    if (portrait.isEmpty() || QFileInfo::exists(out))
        return portrait.isEmpty() ? QString() : out;
    // At 410 pixels the portrait is centred sideways, (512 - 410) / 2 = 51, and stands on the
    // bottom edge, 102 + 410 = 512, so the body is not cut off above the frame's foot.
    const QStringList a{QStringLiteral("-i"), portrait, QStringLiteral("-vf"),
                        QStringLiteral("scale=410:410,pad=512:512:51:102:color=0xb4aca6"), QStringLiteral("-frames:v"),
                        QStringLiteral("1")};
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

namespace {
// The CRC-32 that PNG prescribes, bit by bit with the reflected polynomial. The uint8_t cast
// matters: a negative char would otherwise sign-extend and disturb the upper 24 bits.
uint32_t pngCrc(const QByteArray& bytes)
{
    uint32_t c = 0xffffffffu;
    for (const char ch : bytes) {
        c ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xffffffffu;
}

void putBigEndian(QByteArray& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((v >> shift) & 0xff));
}

// The length counts the data alone, whereas the checksum covers type and data. type must have at
// least four characters, as exactly four are read.
void pngChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    putBigEndian(out, uint32_t(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    out += body;
    putBigEndian(out, pngCrc(body));
}
} // namespace

QString makeCrossFadeShader(const QString& name)
{
    const QString path = makeTempDir(QStringLiteral("transitions")) + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // Defines transition only; getFromColor, getToColor and progress have to be supplied by
    // whatever compiles the shader.
    f.write("vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n");
    return path;
}

QString makeBlackPng(int width, int height)
{
    const QString path = mediaDir() + QStringLiteral("/black_%1x%2.png").arg(width).arg(height);
    if (QFileInfo::exists(path))
        return path;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    putBigEndian(header, uint32_t(width));
    putBigEndian(header, uint32_t(height));
    header.append(char(1)).append(char(0)).append(char(0)).append(char(0)).append(char(0));  // 1-bit grey
    pngChunk(png, "IHDR", header);
    // Every row: filter 0 and its bits, all zero.
    const QByteArray rows(qsizetype(height) * (1 + (width + 7) / 8), '\0');
    // Each row is one filter byte plus the bits rounded up to whole bytes, so width 10 takes 1 + 2
    // = 3. Zero bits are black in greyscale. PNG wants the bare zlib stream, hence the cut of Qt's
    // own length prefix.
    pngChunk(png, "IDAT", qCompress(rows, 9).mid(4));  // qCompress: a 4-byte length, then zlib data
    pngChunk(png, "IEND", QByteArray());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
        return QString();
    return path;
}

} // namespace rwtest
