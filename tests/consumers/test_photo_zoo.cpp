// Photos as cameras and phones write them, each placed in one project in the running
// editor: a JPEG for each EXIF orientation, a HEIC, a 16-bit PNG, a PNG with alpha and
// a JPEG 12000 pixels wide. Each is drawn by the preview, the export dialog's file and
// the render command's file, and set against the reference conversion of the photo
// (the ffmpeg tool, which turns a JPEG upright by its EXIF orientation; libheif's own
// tool for the HEIC; a transparent picture over the black behind it): blocks of 32 x 32 at least
// kLikeReference dB, the mean colour of every block within kMeanColour levels
// (kMeanColourInFile for the files).
// Every photo is as wide as the project's shape, so it fills the picture.
#include "ConsumerRuns.h"
#include "CorpusSession.h"
#include "FrameBlocks.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kLikeReference = 35.0;
constexpr double kMeanColour = 3.0;
// A file's picture has also been through the encoder's 4:2:0 limited-range
// conversion and H.264: over this zoo its block means strayed up to 3.1 levels from
// the reference where the preview's strayed up to 2.2.
constexpr double kMeanColourInFile = 3.5;
// Each clip dragged to about this length (a drag lands within a few hundredths).
constexpr double kClipSeconds = 2.0;

struct Photo {
    const char* name;
    const char* kind; // rwtest::makePhoto's kind
    int orientation;
    int width, height; // upright
    QString file;
};

// The largest gap between the two pictures' mean colours over any block, in levels.
double meanColourGap(const QImage& a, const QImage& b, int block = 32)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage pa = a.convertToFormat(QImage::Format_RGB32), pb = b.convertToFormat(QImage::Format_RGB32);
    double worst = 0;
    for (int by = 0; by < pa.height(); by += block)
        for (int bx = 0; bx < pa.width(); bx += block) {
            double sum[2][3] = {};
            const int w = std::min(block, pa.width() - bx), h = std::min(block, pa.height() - by);
            for (int y = by; y < by + h; ++y)
                for (int x = bx; x < bx + w; ++x) {
                    const QRgb ca = pa.pixel(x, y), cb = pb.pixel(x, y);
                    sum[0][0] += qRed(ca), sum[0][1] += qGreen(ca), sum[0][2] += qBlue(ca);
                    sum[1][0] += qRed(cb), sum[1][1] += qGreen(cb), sum[1][2] += qBlue(cb);
                }
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / (double(w) * h));
        }
    return worst;
}

// The photo as its reference conversion draws it at `size`.
QImage reference(const Photo& p, QSize size)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("photo-reference"));
    QString source = p.file;
    if (QString::fromLatin1(p.kind) == QLatin1String("heic")) {
        source = dir + QStringLiteral("/%1.png").arg(QLatin1String(p.name));
        QProcess convert;
        convert.start(QStringLiteral("heif-convert"), {p.file, source});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
            return QImage();
    }
    const QString out = dir + QStringLiteral("/%1-reference.png").arg(QLatin1String(p.name));
    // The ffmpeg tool turns a photo upright by its EXIF orientation itself.
    const QString graph = QStringLiteral("color=c=black:s=%1x%2[bg];[0:v]scale=%1:%2:flags=area[p];"
                                         "[bg][p]overlay=format=auto:shortest=1,format=rgb24")
                              .arg(size.width()).arg(size.height());
    if (!rwtest::runFfmpeg({"-i", source, "-filter_complex", graph, "-frames:v", "1"}, out))
        return QImage();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

class PhotoZoo : public corpus::Session {};

TEST_F(PhotoZoo, PhotosAreDrawnAsTheirReferenceConversions)
{
    std::vector<Photo> photos;
    for (int o = 1; o <= 8; ++o)
        photos.push_back({nullptr, "jpg", o, 320, 180, {}});
    const char* const names[] = {"jpeg-o1", "jpeg-o2", "jpeg-o3", "jpeg-o4",
                                 "jpeg-o5", "jpeg-o6", "jpeg-o7", "jpeg-o8"};
    for (int i = 0; i < 8; ++i)
        photos[size_t(i)].name = names[i];
    photos.push_back({"heic", "heic", 1, 320, 180, {}});
    photos.push_back({"png-16bit", "png16", 1, 320, 180, {}});
    photos.push_back({"png-alpha", "png-alpha", 1, 320, 180, {}});
    photos.push_back({"jpeg-12000px", "jpg", 1, 12000, 6750, {}});

    corpus::Recipe recipe;
    recipe.name = QStringLiteral("photo-zoo");
    for (Photo& p : photos) {
        p.file = rwtest::makePhoto(p.width, p.height, QString::fromLatin1(p.kind), p.orientation);
        ASSERT_FALSE(p.file.isEmpty()) << p.name << " was not made (heif-enc: scripts/install-deps)";
    }
    consumers::installExportOpener();
    start(recipe);
    // One photo at a time: one the editor refuses is told, and the others still go in.
    std::vector<Photo> placed;
    for (const Photo& p : photos) {
        corpus::Recipe one;
        one.name = recipe.name;
        one.steps.push_back({QStringLiteral("add"), {QStringLiteral("picture"), p.file}});
        one.steps.push_back({QStringLiteral("length"), {QString::number(placed.size()), QString::number(kClipSeconds)}});
        const QString built = build(one);
        EXPECT_TRUE(built.isEmpty()) << p.name << ": " << built.toStdString();
        if (built.isEmpty())
            placed.push_back(p);
    }
    photos = placed;
    ASSERT_FALSE(photos.empty());
    ASSERT_NEAR(length(), kClipSeconds * double(photos.size()), 0.05 * double(photos.size()));
    const QString dir = rwtest::makeTempDir(QStringLiteral("photo-zoo"));
    const QString project = dir + QStringLiteral("/photo-zoo.pve");
    ASSERT_TRUE(save(project));

    // Halfway through each clip, on the film's frame grid (25 a second).
    std::vector<double> times;
    std::vector<QImage> shown;
    for (size_t k = 0; k < photos.size(); ++k) {
        times.push_back(double(k) * kClipSeconds + 0.96);
        shown.push_back(consumers::previewPicture(hub, times.back()));
        ASSERT_FALSE(shown.back().isNull()) << "the preview showed no frame of " << photos[k].name;
    }
    const QSize view = shown.front().size();
    const QSize size = consumers::outputSize(view);
    const QString exported = dir + QStringLiteral("/editor.mp4"), rendered = dir + QStringLiteral("/command.mp4");
    const QString editorFailure = consumers::exportFromEditor(window, exported, size);
    ASSERT_TRUE(editorFailure.isEmpty()) << editorFailure.toStdString();
    const QString commandFailure = consumers::renderWithCommand(project, rendered, size);
    ASSERT_TRUE(commandFailure.isEmpty()) << commandFailure.toStdString();
    const QSize scaleTo = size == view ? QSize() : view;
    const std::vector<QImage> fromEditor = rwtest::decodeFramesAt(exported, times, scaleTo);
    const std::vector<QImage> fromCommand = rwtest::decodeFramesAt(rendered, times, scaleTo);

    std::printf("photo          preview  export  render (worst 32x32 block dB; mean colour gap, levels)\n");
    for (size_t k = 0; k < photos.size(); ++k) {
        const Photo& p = photos[k];
        SCOPED_TRACE(p.name);
        const QImage ref = reference(p, view);
        ASSERT_FALSE(ref.isNull()) << "no reference conversion";
        const QImage drawn[] = {shown[k], k < fromEditor.size() ? fromEditor[k] : QImage(),
                                k < fromCommand.size() ? fromCommand[k] : QImage()};
        const char* const by[] = {"preview", "export", "render"};
        QString row = QStringLiteral("%1").arg(QLatin1String(p.name), -14);
        for (int c = 0; c < 3; ++c) {
            ASSERT_FALSE(drawn[c].isNull()) << by[c] << " has no frame at " << times[k] << " s";
            const QImage picture = drawn[c].convertToFormat(QImage::Format_RGB32);
            // As a video file keeps them: brightness by pixel, colour by 2 x 2.
            const rwtest::BlockDifference d =
                rwtest::compareBlocks(rwtest::withColourOf2x2(picture), rwtest::withColourOf2x2(ref));
            const double gap = meanColourGap(picture, ref);
            row += QStringLiteral(" %1/%2").arg(d.worst, 5, 'f', 1).arg(gap, 0, 'f', 1);
            EXPECT_TRUE(d.comparable && d.worst >= kLikeReference) << by[c] << ": " << d.text().toStdString();
            EXPECT_LE(gap, c == 0 ? kMeanColour : kMeanColourInFile) << by[c];
            if (const QString dump = qEnvironmentVariable("RW_CONSUMERS_DUMP"); !dump.isEmpty()) {
                QDir().mkpath(dump);
                picture.save(QStringLiteral("%1/%2-%3.png").arg(dump, QLatin1String(p.name), QLatin1String(by[c])));
                ref.save(QStringLiteral("%1/%2-reference.png").arg(dump, QLatin1String(p.name)));
            }
        }
        std::printf("%s\n", qPrintable(row));
    }
}

} // namespace
