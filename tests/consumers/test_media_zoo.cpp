// Video as phones, cameras and other editors write it, each file placed in one project
// in the running editor: colour tags of each kind (BT.709, BT.601, BT.2020, limited and
// full range, none at HD and at SD sizes), turned by the display matrix, non-square
// pixels, several frame rates and a variable one, 10-bit HEVC, ProRes, DNxHR, MJPEG, DV,
// VP9, AV1, MPEG-2, sound of several layouts and rates beside the picture. Each is drawn
// by the preview, the export dialog's file and the render command's file, and set
// against FFmpeg's own conversion of the same file made with the right flags (its tags
// honoured, an untagged HD stream read as BT.709 as players read it, turned upright):
// blocks of 32 x 32 at least kLikeReference dB, the mean colour of each flat patch of the
// chart within kPatchColour levels (kPatchColourInFile for the files).
// The files are made at test time from one soft still chart, so that which frame of a
// file is drawn does not matter and what differs is the colour and the placement.
#include "ConsumerRuns.h"
#include "CorpusSession.h"
#include "FrameBlocks.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kLikeReference = 35.0;
// Measured over this zoo: the preview's patches up to 3.3 levels from the reference
// (10-bit HEVC), the files' up to 4.0 (full-range sources, which also go through the
// encoder's limited-range 4:2:0 conversion and H.264).
constexpr double kPatchColour = 3.5;
constexpr double kPatchColourInFile = 4.5;

struct Medium {
    const char* name;
    const char* before;     // what the editor did wrong with it before its colour stage
    QString size;           // coded size
    QStringList encode;     // the ffmpeg arguments after the chart's input and its scaling
    QString ext;
    QString extraFilter;    // after the scaling (before the encoder), e.g. the matrix it is written with
    int rotate = 0;         // display matrix, written by a remux
    QString referenceRead;  // how the reference reads the file where FFmpeg's defaults do not
    QString referenceBefore; // filters the reference applies first (the tone map)
    QString file;
};

QStringList x264(const QString& pixFmt = QStringLiteral("yuv420p"))
{
    return {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "16", "-pix_fmt", pixFmt};
}
QStringList tags(const QString& space, const QString& primaries, const QString& trc, const QString& range = "tv")
{
    return {"-colorspace", space, "-color_primaries", primaries, "-color_trc", trc, "-color_range", range};
}
QStringList tone(int channels, int rate)
{
    return {"-f", "lavfi", "-i", QStringLiteral("sine=f=440:r=%1:d=1.2").arg(rate), "-ac", QString::number(channels)};
}

// The soft chart every file is made from: gradients and flat patches of strong colours.
QString chart(const QString& dir)
{
    const QString out = dir + QStringLiteral("/chart.png");
    const QString graph = QStringLiteral(
        "gradients=s=1280x720:c0=0x2060c0:c1=0xe0b040:x0=0:y0=0:x1=1280:y1=720:nb_colors=2:speed=0.00001:d=1,"
        "drawbox=x=0:y=0:w=iw/6:h=ih/6:c=red:t=fill,drawbox=x=iw*5/6:y=0:w=iw/6:h=ih/6:c=0xc66230:t=fill,"
        "drawbox=x=0:y=ih*5/6:w=iw/6:h=ih/6:c=0x10b040:t=fill,drawbox=x=iw*5/6:y=ih*5/6:w=iw/6:h=ih/6:c=0x3040e0:t=fill,"
        "gblur=sigma=3");
    if (!rwtest::runFfmpeg({"-f", "lavfi", "-i", graph, "-frames:v", "1"}, out))
        return QString();
    return out;
}

std::vector<Medium> zoo()
{
    const QString matrix709 = QStringLiteral("scale=out_color_matrix=bt709:out_range=tv");
    const QString full709 = QStringLiteral("scale=out_color_matrix=bt709:out_range=pc");
    const QString untaggedHd = QStringLiteral("in_color_matrix=bt709");
    std::vector<Medium> z;
    z.push_back({"h264-bt709", "BT.601 matrix", "1280x720", x264() + tags("bt709", "bt709", "bt709"), "mp4", matrix709});
    z.push_back({"h264-hd-untagged", "BT.601 matrix", "1280x720", x264(), "mp4", matrix709, 0, untaggedHd});
    z.push_back({"h264-sd-untagged", "", "640x360", x264(), "mp4"});
    z.push_back({"h264-bt601-at-hd", "", "1280x720", x264() + tags("smpte170m", "smpte170m", "smpte170m"), "mp4"});
    z.push_back({"h264-bt709-full", "BT.601 matrix", "1280x720", x264() + tags("bt709", "bt709", "bt709", "pc"), "mp4",
                 full709});
    z.push_back({"h264-yuvj420p", "", "640x360", x264("yuvj420p"), "mp4"});
    z.push_back({"h264-444", "", "640x360", x264("yuv444p"), "mp4"});
    z.push_back({"h264-23.976", "", "640x360", x264() + QStringList{"-r", "24000/1001"}, "mp4"});
    z.push_back({"h264-29.97", "", "640x360", x264() + QStringList{"-r", "30000/1001"}, "mp4"});
    z.push_back({"h264-60", "", "640x360", x264() + QStringList{"-r", "60"}, "mp4"});
    z.push_back({"h264-vfr", "", "640x360",
                 x264() + QStringList{"-vf", "select='not(eq(mod(n,3),1))'", "-fps_mode", "vfr"}, "mkv"});
    // Stored 640 lines high: BT.709 by its size, as players take it.
    z.push_back({"h264-rotate90", "", "360x640", x264(), "mp4", matrix709, 90, untaggedHd});
    z.push_back({"h264-rotate180", "", "640x360", x264(), "mp4", QString(), 180});
    z.push_back({"h264-rotate270", "", "360x640", x264(), "mp4", matrix709, 270, untaggedHd});
    z.push_back({"h264-anamorphic", "BT.601 matrix", "960x720", x264() + QStringList{"-aspect", "16:9"}, "mp4",
                 matrix709, 0, untaggedHd});
    z.push_back({"hevc-10bit-bt709", "BT.601 matrix", "1280x720",
                 QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:crf=16",
                             "-pix_fmt", "yuv420p10le", "-tag:v", "hvc1"} + tags("bt709", "bt709", "bt709"),
                 "mp4", matrix709});
    z.push_back({"hevc-10bit-bt2020", "BT.601 matrix", "1280x720",
                 QStringList{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error:crf=16",
                             "-pix_fmt", "yuv420p10le"} + tags("bt2020nc", "bt2020", "bt2020-10"),
                 "mp4", QStringLiteral("scale=out_color_matrix=bt2020:out_range=tv")});
    // HDR: the chart written with the PQ and the HLG transfer in BT.2020, 10 bits.
    const QString hevc10 = QStringLiteral("libx265");
    const QString toneMap = QStringLiteral("zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                                           "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p");
    for (const char* transfer : {"smpte2084", "arib-std-b67"}) {
        const bool pq = std::string(transfer) == "smpte2084";
        Medium m{pq ? "hevc-hdr-pq" : "hevc-hdr-hlg", "shown washed out", "1280x720",
                 QStringList{"-c:v", hevc10, "-preset", "ultrafast", "-x265-params", "log-level=error:crf=16", "-pix_fmt",
                             "yuv420p10le"} + tags("bt2020nc", "bt2020", QString::fromLatin1(transfer)),
                 "mp4",
                 QStringLiteral("zscale=tin=iec61966-2-1:pin=bt709:min=gbr:rin=full:t=%1:p=bt2020:m=bt2020nc:r=tv:"
                                "npl=100,format=yuv420p10le")
                     .arg(QLatin1String(transfer))};
        m.referenceBefore = toneMap;
        z.push_back(m);
    }
    z.push_back({"prores-422hq", "BT.601 matrix", "1280x720",
                 QStringList{"-c:v", "prores_ks", "-profile:v", "3", "-pix_fmt", "yuv422p10le"} +
                     tags("bt709", "bt709", "bt709"),
                 "mov", matrix709, 0, untaggedHd}); // the muxer leaves its tags out: HD, so BT.709
    z.push_back({"dnxhr-sq-bt709", "BT.601 matrix", "1280x720",
                 QStringList{"-c:v", "dnxhd", "-profile:v", "dnxhr_sq", "-pix_fmt", "yuv422p"} +
                     tags("bt709", "bt709", "bt709"),
                 "mov", matrix709});
    z.push_back({"mjpeg-avi", "", "640x360", QStringList{"-c:v", "mjpeg", "-q:v", "2", "-pix_fmt", "yuvj422p"}, "avi"});
    z.push_back({"dv-pal-16x9", "", "720x576",
                 QStringList{"-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-r", "25", "-aspect", "16:9"}, "dv"});
    z.push_back({"mpeg2-interlaced", "", "720x576",
                 QStringList{"-c:v", "mpeg2video", "-q:v", "2", "-flags", "+ilme+ildct", "-top", "1", "-aspect", "16:9"},
                 "mpg"});
    z.push_back({"vp9-alpha", "", "640x360",
                 QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-crf", "20", "-b:v", "0",
                             "-pix_fmt", "yuva420p"},
                 "webm"});
    z.push_back({"av1", "", "640x360",
                 QStringList{"-c:v", "libaom-av1", "-cpu-used", "8", "-crf", "20", "-usage", "realtime"}, "mkv"});
    z.push_back({"mpeg4-avi", "", "640x360", QStringList{"-c:v", "mpeg4", "-q:v", "2"}, "avi"});
    z.push_back({"h264-sound-5.1", "", "640x360", x264() + QStringList{"-c:a", "aac"}, "mp4"});
    z.push_back({"h264-sound-8k", "", "640x360", x264() + QStringList{"-c:a", "aac"}, "mp4"});
    z.push_back({"h264-sound-96k", "", "640x360", x264() + QStringList{"-c:a", "pcm_s24le"}, "mov"});
    z.push_back({"h264-sound-late", "", "640x360", x264() + QStringList{"-c:a", "aac", "-af", "adelay=400:all=1"},
                 "mp4"});
    z.push_back({"h264-bt709-rotate270", "BT.601 matrix", "720x1280", x264() + tags("bt709", "bt709", "bt709"), "mp4",
                 matrix709, 270});
    return z;
}

// Makes m's file in dir from the chart: 1.2 s of the still picture.
bool make(Medium& m, const QString& chartPng, const QString& dir)
{
    const QString name = QString::fromLatin1(m.name);
    QStringList args{"-loop", "1", "-framerate", "25", "-i", chartPng};
    if (name == QLatin1String("h264-sound-5.1"))
        args += tone(6, 48000);
    else if (name == QLatin1String("h264-sound-8k"))
        args += tone(1, 8000);
    else if (name.startsWith(QLatin1String("h264-sound-")))
        args += tone(2, name.endsWith(QLatin1String("96k")) ? 96000 : 44100);
    // A turned file stores its picture turned back, so that it shows upright.
    QString filters = QStringLiteral("scale=%1:flags=bicubic").arg(QString(m.size).replace('x', ':'));
    if (m.rotate == 90)
        filters = QStringLiteral("scale=640:360,transpose=2,scale=%1").arg(QString(m.size).replace('x', ':'));
    else if (m.rotate == 270)
        filters = QStringLiteral("scale=640:360,transpose=1,scale=%1").arg(QString(m.size).replace('x', ':'));
    else if (m.rotate == 180)
        filters += QStringLiteral(",hflip,vflip");
    if (!m.extraFilter.isEmpty())
        filters += QLatin1Char(',') + m.extraFilter;
    QStringList encode = m.encode;
    // An encoder's own -vf (the frames it drops) goes after the picture's making.
    const qsizetype vf = encode.indexOf(QStringLiteral("-vf"));
    if (vf >= 0) {
        filters += QLatin1Char(',') + encode.value(vf + 1);
        encode.remove(vf, 2);
    }
    args += QStringList{"-vf", filters, "-t", "1.2", "-shortest"} + encode;
    const QString plain = dir + QStringLiteral("/%1%2.%3").arg(name, m.rotate ? "-upright" : "", m.ext);
    if (!rwtest::runFfmpeg(args, plain))
        return false;
    m.file = plain;
    if (m.rotate) {
        m.file = dir + QStringLiteral("/%1.%2").arg(name, m.ext);
        // FFmpeg's rotate tag is counter-clockwise turned into the display matrix.
        if (!rwtest::runFfmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0",
                                QStringLiteral("rotate=%1").arg(m.rotate)},
                               m.file))
            return false;
    }
    return true;
}

// The file's picture as FFmpeg draws it at `size`, upright (FFmpeg's own VP9 decoder
// leaves the alpha out, as the engine's does).
QImage reference(const Medium& m, QSize size, const QString& dir)
{
    const QString out = dir + QStringLiteral("/%1-reference.png").arg(QLatin1String(m.name));
    QString scale = QStringLiteral("scale=%1:%2:flags=area").arg(size.width()).arg(size.height());
    if (!m.referenceRead.isEmpty())
        scale += QLatin1Char(':') + m.referenceRead;
    if (!m.referenceBefore.isEmpty())
        scale = m.referenceBefore + QLatin1Char(',') + scale;
    if (!rwtest::runFfmpeg({"-ss", "0.5", "-i", m.file, "-vf", scale + QStringLiteral(",format=rgb24"), "-frames:v", "1"},
                           out))
        return QImage();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// The largest gap between the two pictures' mean colours over the insides of the
// chart's four flat patches (its corners, a sixth of the picture each way), in levels.
double patchGap(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage pa = a.convertToFormat(QImage::Format_RGB32), pb = b.convertToFormat(QImage::Format_RGB32);
    const int W = pa.width(), H = pa.height(), pw = W / 6, ph = H / 6;
    double worst = 0;
    for (const QPoint corner : {QPoint(0, 0), QPoint(W - pw, 0), QPoint(0, H - ph), QPoint(W - pw, H - ph)}) {
        double sum[2][3] = {};
        const QRect inside(corner.x() + pw / 4, corner.y() + ph / 4, pw / 2, ph / 2);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb ca = pa.pixel(x, y), cb = pb.pixel(x, y);
                sum[0][0] += qRed(ca), sum[0][1] += qGreen(ca), sum[0][2] += qBlue(ca);
                sum[1][0] += qRed(cb), sum[1][1] += qGreen(cb), sum[1][2] += qBlue(cb);
            }
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (double(inside.width()) * inside.height()));
    }
    return worst;
}

class MediaZoo : public corpus::Session {};

TEST_F(MediaZoo, FilesAreDrawnAsTheirReferenceConversions)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("media-zoo"));
    const QString chartPng = chart(dir);
    ASSERT_FALSE(chartPng.isEmpty());
    std::vector<Medium> media = zoo();
    for (Medium& m : media)
        ASSERT_TRUE(make(m, chartPng, dir)) << m.name << " was not made";

    corpus::Recipe recipe;
    recipe.name = QStringLiteral("media-zoo");
    consumers::installExportOpener();
    start(recipe);
    // One file at a time, each after the last; its clip's start is the timeline's length
    // before it.
    std::vector<Medium> placed;
    std::vector<double> times;
    for (const Medium& m : media) {
        const double start = length();
        corpus::Recipe one;
        one.name = recipe.name;
        one.steps.push_back({QStringLiteral("add"), {QStringLiteral("video"), m.file}});
        const QString built = build(one);
        EXPECT_TRUE(built.isEmpty()) << m.name << ": " << built.toStdString();
        if (!built.isEmpty())
            continue;
        EXPECT_NEAR(length() - start, 1.2, 0.1) << m.name;
        placed.push_back(m);
        // Within the clip, on the film's frame grid (25 a second).
        times.push_back(std::round((start + 0.6) * 25) / 25);
    }
    media = placed;
    ASSERT_FALSE(media.empty());
    const QString project = dir + QStringLiteral("/media-zoo.pve");
    ASSERT_TRUE(save(project));

    std::vector<QImage> shown;
    for (size_t k = 0; k < media.size(); ++k) {
        shown.push_back(consumers::previewPicture(hub, times[k]));
        ASSERT_FALSE(shown.back().isNull()) << "the preview showed no frame of " << media[k].name;
    }
    const QSize view = shown.front().size();
    const QSize size = consumers::outputSize(view);
    // The command renders at the dialog's standard size (HD, so BT.709) and is shrunk to
    // the view's; the dialog at the view's own (SD, BT.601).
    const QSize full = consumers::fullSize(view);
    const QString exported = dir + QStringLiteral("/editor.mp4"), rendered = dir + QStringLiteral("/command.mp4");
    const QString editorFailure = consumers::exportFromEditor(window, exported, size);
    ASSERT_TRUE(editorFailure.isEmpty()) << editorFailure.toStdString();
    const QString commandFailure = consumers::renderWithCommand(project, rendered, full);
    ASSERT_TRUE(commandFailure.isEmpty()) << commandFailure.toStdString();
    const std::vector<QImage> fromEditor = rwtest::decodeFramesAt(exported, times, size == view ? QSize() : view);
    const std::vector<QImage> fromCommand = rwtest::decodeFramesAt(rendered, times, view);

    std::printf("file                 was wrong         preview  export  render (worst 32x32 block dB / mean colour gap)\n");
    for (size_t k = 0; k < media.size(); ++k) {
        const Medium& m = media[k];
        SCOPED_TRACE(m.name);
        const QImage ref = reference(m, view, dir);
        ASSERT_FALSE(ref.isNull()) << "no reference conversion";
        const QImage drawn[] = {shown[k], k < fromEditor.size() ? fromEditor[k] : QImage(),
                                k < fromCommand.size() ? fromCommand[k] : QImage()};
        const char* const by[] = {"preview", "export", "render"};
        QString row = QStringLiteral("%1 %2").arg(QLatin1String(m.name), -20).arg(QLatin1String(m.before), -17);
        for (int c = 0; c < 3; ++c) {
            ASSERT_FALSE(drawn[c].isNull()) << by[c] << " has no frame at " << times[k] << " s";
            const QImage picture = drawn[c].convertToFormat(QImage::Format_RGB32);
            // As a video file keeps them: brightness by pixel, colour by 2 x 2.
            const rwtest::BlockDifference d =
                rwtest::compareBlocks(rwtest::withColourOf2x2(picture), rwtest::withColourOf2x2(ref));
            const double gap = patchGap(picture, ref);
            row += QStringLiteral(" %1/%2").arg(d.worst, 5, 'f', 1).arg(gap, 0, 'f', 1);
            EXPECT_TRUE(d.comparable && d.worst >= kLikeReference) << by[c] << ": " << d.text().toStdString();
            EXPECT_LE(gap, c == 0 ? kPatchColour : kPatchColourInFile) << by[c];
            if (const QString dump = qEnvironmentVariable("RW_CONSUMERS_DUMP"); !dump.isEmpty()) {
                QDir().mkpath(dump);
                picture.save(QStringLiteral("%1/%2-%3.png").arg(dump, QLatin1String(m.name), QLatin1String(by[c])));
                ref.save(QStringLiteral("%1/%2-reference.png").arg(dump, QLatin1String(m.name)));
            }
        }
        std::printf("%s\n", qPrintable(row));
    }
}

} // namespace
