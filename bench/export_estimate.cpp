// The export dialog's estimate of the file against the file written: a saved project
// (read as the render command reads it) or a film of the kind a new user makes (clips,
// photos shown for 11-12 s, music), made here from ffmpeg's test sources.
// For each format and size it prints the model's figure, the measured estimate, the
// file the export writes, their ratio and how long the estimate took.
//
//   export_estimate project.pve|new-user|phone [format:size ...]
//   (default: every format at 1920x1080 and 426x240, gif at 640x360 and 320x180)
#include "RenderProjects.h"
#include "KFExportParameters.h"
#include "KFExportRender.h"
#include "KFExportSample.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager.h"
#include "VEMedia.h"
#include "VEMediaHelper.h"
#include "rdve.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reads the file's own media info first, then overrides the kind, the place on the timeline, the
// trimmed stretch and the rectangle shown. All times are in seconds, and the stretch starts at 0
// in the file, so the files have to be written before this is called.
KFTrackMaterialModelPtr probed(uint64_t kind, const QString& path, double at, double seconds, SLIDE_RECT rect)
{
    auto m = VEMediaHelper::getLocalMediaInfo(path);
    m->setMaterialType(kind);
    m->setMediaOriginTime(at);
    m->setMediaLeftTime(0);
    m->setMediaRightTime(seconds);
    // The total is raised but not cut: a photo shown for 12 s gets a total of at least 12, while a
    // file longer than its stretch keeps its own length.
    if (m->mediaTotalTime() < seconds)
        m->setMediaTotalTime(seconds);
    m->media()->setShowRect(rect);
    return m;
}

// 50 s: a moving clip, a photo for 12 s, a grainy clip, a photo for 11 s, a clip of fine
// moving detail; music throughout.
bool newUserFilm(const QString& dir, KFProjectManager::MaterialDic* rows, double* seconds)
{
    const QString clip1 = dir + "/walk.mp4", clip2 = dir + "/street.mp4", clip3 = dir + "/end.mp4";
    const QString photo1 = dir + "/photo1.jpg", photo2 = dir + "/photo2.jpg", music = dir + "/music.m4a";
    // The chain stops at the first ffmpeg run that fails, so no film is put together from a
    // partial set of files.
    const bool made =
        bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=10", "-c:v", "libx264",
                          "-preset", "veryfast", "-b:v", "4000k", "-pix_fmt", "yuv420p", clip1}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=9,noise=alls=8:allf=t",
                          "-c:v", "libx264", "-preset", "veryfast", "-b:v", "8000k", "-pix_fmt", "yuv420p", clip2}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=1280x720:rate=25,trim=duration=8", "-c:v", "libx264",
                          "-preset", "veryfast", "-b:v", "3000k", "-pix_fmt", "yuv420p", clip3}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "cellauto=size=2048x1536:rule=110,trim=start_frame=400:end_frame=401,"
                          "gblur=sigma=0.6", "-frames:v", "1", "-q:v", "3", photo1}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "mandelbrot=size=1600x1200,trim=start_frame=30:end_frame=31",
                          "-frames:v", "1", "-q:v", "3", photo2}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=50", "-c:a", "aac", music});
    if (!made)
        return false;
    const SLIDE_RECT whole{0, 0, 1, 1};
    // Start and length are given by hand and have to abut: 0+10=10, 10+12=22, 22+9=31, 31+11=42,
    // 42+8=50. A changed length moves the start of what follows, and the music's 50 s and the
    // reported duration have to follow too.
    QList<KFTrackMaterialModelPtr> main{probed(KFMaterialTypeVideo, clip1, 0, 10, whole),
                                        probed(KFMaterialTypeImage, photo1, 10, 12, whole),
                                        probed(KFMaterialTypeVideo, clip2, 22, 9, whole),
                                        probed(KFMaterialTypeImage, photo2, 31, 11, whole),
                                        probed(KFMaterialTypeVideo, clip3, 42, 8, whole)};
    rows->insert(QStringLiteral("0"), main);
    rows->insert(QStringLiteral("4"), {probed(KFMaterialTypeAudio, music, 0, 50, SLIDE_RECT{0, 0, 0, 0})});
    *seconds = 50;
    return true;
}

// 20 s as a phone user makes one: a 1280x720 BT.709 phone clip with grain and sound
// (8 s), crossfading into a clip of moving test pictures with a tone (6 s), then a
// JPEG photo (6 s); mp3 music throughout.
bool phoneFilm(const QString& dir, KFProjectManager::MaterialDic* rows, double* seconds)
{
    const QString phone = dir + "/phone.mp4", tone = dir + "/tone.mp4", photo = dir + "/photo.jpg",
                  music = dir + "/music.mp3", fade = dir + "/fade.frag";
    // The two clips are made a second longer than the stretch placed below (9 s for 8, 7 s for 6),
    // which leaves material past each cut; the crossfade lasts 1 s.
    const bool made =
        bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=9,noise=alls=12:allf=t", "-f",
                          "lavfi", "-i", "anoisesrc=d=9:c=pink:a=0.2", "-c:v", "libx264", "-preset", "veryfast", "-b:v",
                          "12M", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                          "-color_trc", "bt709", "-c:a", "aac", "-b:a", "128k", "-shortest", phone}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=7", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=7", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                          "yuv420p", "-c:a", "aac", "-shortest", tone}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i",
                          "color=c=black:s=480x360,format=rgb24,geq=r='30+200*X/W':g='230-200*Y/H':"
                          "b='128+90*sin(X/W*6+Y/H*4)',scale=1600:1200:flags=bicubic",
                          "-frames:v", "1", "-q:v", "2", photo}) &&
        bench::runFfmpeg({"-f", "lavfi", "-i", "sine=frequency=330:duration=20", "-c:a", "libmp3lame", music});
    QFile shader(fade);
    // The shader file is opened, and so created, once the ffmpeg runs have succeeded.
    if (!made || !shader.open(QIODevice::WriteOnly))
        return false;
    // With progress at 0 mix gives the outgoing picture, at 1 the incoming one, and at 0.5 an
    // equal blend of both.
    shader.write("vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n");
    // Closing flushes the text to disk before the path is handed on.
    shader.close();
    const SLIDE_RECT whole{0, 0, 1, 1};
    auto second = probed(KFMaterialTypeVideo, tone, 8, 6, whole);
    // Made empty instead of through probed(), because its file is a shader with no media info to
    // read; its times are therefore set by hand. It belongs to the incoming clip and has no entry
    // of its own in the rows.
    auto transition = KFTrackMaterialModel::create();
    transition->setMaterialType(KFMaterialTypeTransition);
    transition->setFilePath(fade);
    transition->setMediaRightTime(1);
    transition->setMediaTotalTime(1);
    second->setTransitionModel(transition);
    // The stretches abut here as well: 0+8=8, 8+6=14, 14+6=20, the length of the music and of the
    // film.
    rows->insert(QStringLiteral("0"), {probed(KFMaterialTypeVideo, phone, 0, 8, whole), second,
                                       probed(KFMaterialTypeImage, photo, 14, 6, whole)});
    rows->insert(QStringLiteral("2"), {probed(KFMaterialTypeAudio, music, 0, 20, SLIDE_RECT{0, 0, 0, 0})});
    *seconds = 20;
    return true;
}

// Besides filling rows and seconds, this puts the project into the shared project manager, which
// the two generated films leave alone. On failure it returns before touching either output or the
// manager.
bool loadProject(const QString& path, KFProjectManager::MaterialDic* rows, double* seconds)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const KFExportRender::Project project = KFExportRender::readText(f.readAll());
    if (!project.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(project.failure));
        return false;
    }
    KFProjectManager::sharedManager().setCategoryArray(project.rows);
    KFProjectManager::sharedManager().setMaterialArrayDic(project.items);
    *rows = project.items;
    *seconds = 0;
    // The film lasts until the latest end on any row: items ending at 8, 20 and 14 give 20. Null
    // items are skipped, and a project with no items leaves 0, which main turns away. as_const
    // keeps the loop from detaching the shared container.
    for (const auto& row : std::as_const(*rows))
        for (const auto& item : row)
            if (item)
                *seconds = std::max(*seconds, item->endTimeOnTimeline());
    return true;
}

// One line of the table. An empty size keeps the one from the format's defaults, as for the sound
// formats.
struct Case {
    KFExportFormat format;
    QString size;
};

} // namespace

// Exit codes: 2 for missing arguments or an unknown format, 1 when the film or a composition
// cannot be made. An export that fails gets its own line in the table and the run goes on, still
// ending with 0.
int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, since that is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: export_estimate project.pve|new-user|phone [format:size ...]\n");
        return 2;
    }
    // The folder and all in it go when main returns, including the generated media and the
    // exported films.
    QTemporaryDir dir;
    // Caption pictures go to this run's folder, as the render command's do.
    KFFileManager::sharedManager().setSubtitlesImagePath(dir.filePath(QStringLiteral("SubtitlesImage")));
    KFProjectManager::MaterialDic rows;
    double seconds = 0;
    const bool ok = args[0] == QLatin1String("new-user") ? newUserFilm(dir.path(), &rows, &seconds)
                    : args[0] == QLatin1String("phone")  ? phoneFilm(dir.path(), &rows, &seconds)
                                                         : loadProject(args[0], &rows, &seconds);
    // A zero duration is refused here because the estimates below are worked out from it.
    if (!ok || rows.isEmpty() || !(seconds > 0)) {
        std::fprintf(stderr, "cannot make or read %s\n", qPrintable(args[0]));
        return 1;
    }
    std::vector<Case> cases;
    for (const QString& a : args.mid(1)) {
        KFExportFormat f;
        const QStringList parts = a.split(':');
        // The lookup takes a path, so "mp4:1280x720" is split and asked about as "x.mp4". For a
        // bare "mp3", value(1) below yields an empty string instead of reading past the list.
        if (!KFExportRender::formatForPath(QStringLiteral("x.") + parts[0], &f))
            return 2;
        cases.push_back({f, parts.value(1)});
    }
    // Without a list there are 14 cases: five video formats at two sizes, gif at two, and two
    // sound formats with no size.
    if (cases.empty())
        for (const KFExportFormat f : {KFExportFormatMp4, KFExportFormatMov, KFExportFormatMkv, KFExportFormatAvi,
                                       KFExportFormatWmv, KFExportFormatGif, KFExportFormatMp3, KFExportFormatAac}) {
            if (f == KFExportFormatGif)
                cases.insert(cases.end(), {{f, "640x360"}, {f, "320x180"}});
            else if (f == KFExportFormatMp3 || f == KFExportFormatAac)
                cases.push_back({f, ""});
            else
                cases.insert(cases.end(), {{f, "1920x1080"}, {f, "426x240"}});
        }
    std::printf("%s, %.2f s\n", qPrintable(args[0]), seconds);
    std::printf("%-4s %-10s %10s %10s %10s %6s %6s %8s\n", "fmt", "size", "model kB", "estim. kB", "file kB",
                "ratio", "model", "est. ms");
    for (const Case& c : cases) {
        const QString ext = KFExportFormatEnum::stringFromFormat(c.format);
        // The parameter data is shared by the whole process, so format and model are set anew for
        // each case; otherwise the previous case's would linger.
        KFExportParameterData::shareParameterData().setParameterArrayWithFormat(c.format);
        KFExportModel m = KFExportRender::dialogDefaults(c.format);
        if (!c.size.isEmpty())
            m.setS(c.size);
        // Stored after the size is applied, so that the shared model matches the one measured and
        // exported.
        KFExportParameterData::shareParameterData().exportModel = m;
        const KFExportContent content = KFExportContent::of(rows, seconds, true);
        const double model = double(m.estimatedKilobytes(content));
        QElapsedTimer t;
        t.start();
        double estimate = model;
        // Just the picture is measured; the sound's share still comes from the model. A measured
        // picture of 5000 kB and 800 kB of sound give 5800. Where nothing is measured the estimate
        // stays equal to the model's figure, and both ratios come out the same.
        if (KFExportSample::measures(m))
            estimate = double(KFExportSample::pictureKilobytes(KFExportSample::measure(rows, seconds, m, ext), seconds,
                                                               m) +
                              m.estimatedSoundKilobytes(content));
        // Read before the export starts, so the time covers the estimate alone.
        const qint64 ms = t.elapsed();
        const QString out = dir.filePath(QStringLiteral("film.") + ext);
        // Two sizes of one format share a file name. Without the removal, a failed export could be
        // judged by the file of the case before.
        QFile::remove(out);
        KFExportRender::Composition built = KFExportRender::build(rows, m, m.hasVideo());
        if (!built.handle)
            return 1;
        KFExportRender::setOutput(built.handle, out, m, m.hasVideo(), m.hasAudio());
        // The export runs only if the init succeeded. The two calls report success differently,
        // RDVE_OK for the first and 1 for the second.
        const bool written = rdVEEditMediaInit(built.handle) == RDVE_OK && rdVEEditMedia(built.handle) == 1;
        // Released whether or not the export worked, and before the file's size is read.
        rdVEVirtualVideoDestory(built.handle);
        // EXPORT_ESTIMATE_KEEP names a folder the files written are copied to.
        if (const QString keep = qEnvironmentVariable("EXPORT_ESTIMATE_KEEP"); !keep.isEmpty())
            QFile::copy(out, keep + QStringLiteral("/film_%1_%2.%3").arg(ext, c.size, ext));
        // Thousands of bytes, to match the estimates: 5600000 bytes give 5600, and an estimate of
        // 5800 then shows a ratio of 1.04. A missing file has size 0 and is caught below, which
        // also keeps the divisions from a zero divisor.
        const double file = double(QFileInfo(out).size()) / 1000;
        if (!written || !(file > 0)) {
            std::printf("%-4s %-10s export failed\n", qPrintable(ext), qPrintable(c.size));
            continue;
        }
        std::printf("%-4s %-10s %10.0f %10.0f %10.0f %6.2f %6.2f %8lld\n", qPrintable(ext),
                    c.size.isEmpty() ? "-" : qPrintable(c.size), model, estimate, file, estimate / file, model / file,
                    (long long)ms);
        // Shows each finished line at once even when the output goes to a pipe or file, where
        // stdout is buffered in blocks.
        std::fflush(stdout);
    }
    return 0;
}
