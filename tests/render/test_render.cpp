// The render command: its endings and their statuses, its progress, the file it leaves
// (or keeps) at OUTPUT, and its results against the export dialog's run and against
// itself in parts.
#include "ExportRuns.h"
#include "KFExportRender.h"
#include "KFFileManager.h"
#include "KFProjectManager+Open.h"
#include "KFTextCaptionBuilder.h"
#include "RenderTool.h"
#include "VEVirualVideo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace rendertest;

namespace {

QString folder() { return rwtest::makeTempDir(QStringLiteral("render")); }

QString writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(data);
    return path;
}

// A 3 s project shared by the tests that only need something to render.
const QString& smallProject()
{
    static const QString path = [] {
        const QString p = folder() + QStringLiteral("/small.pve");
        return saveProject(p, 3) ? p : QString();
    }();
    return path;
}

} // namespace

TEST(RenderCommand, EndingsHaveTheirOwnStatusAndSayWhy)
{
    ASSERT_FALSE(smallProject().isEmpty());
    const QString dir = folder();
    const QString damaged = writeFile(dir + "/damaged.pve", "{\"TimeLine\": [");
    // The reason the editor gives for the damaged file, word for word.
    const KFProjectOpenResult editor = KFProjectOpening::openFile(damaged);
    ASSERT_FALSE(editor.ok);
    ASSERT_FALSE(editor.errorMessage.isEmpty());

    // A project whose clip file is gone.
    const QString gone = dir + "/gone.mp4";
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1, 160, 90, 25, true), gone));
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, gone, 0, 0, 1);
    const QString missing = dir + "/missing.pve";
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(missing, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"), {clip}}})
                    .ok);
    ASSERT_TRUE(QFile::remove(gone));

    struct Case {
        const char* what;
        QStringList args;
        int status;
        QString says;
    } cases[] = {
        {"no arguments", {}, 2, "--help"},
        {"unknown option", {"--fast", smallProject(), dir + "/a.mp4"}, 2, "--fast"},
        {"unknown container", {smallProject(), dir + "/a.xyz"}, 2, ".mp4"},
        {"segment of sound", {"--segment", "1/2", smallProject(), dir + "/a.mp3"}, 2, "a.mp3"},
        {"no project", {dir + "/none.pve", dir + "/a.mp4"}, 3, "none.pve"},
        {"damaged project", {damaged, dir + "/a.mp4"}, 3, editor.errorMessage},
        {"missing source", {missing, dir + "/a.mp4"}, 4, "gone.mp4 (missing)"},
        {"folder not there", {smallProject(), dir + "/no/such/a.mp4"}, 5, dir + "/no/such"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = render(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir + "/a.mp4"));
    }

    // A full disk: the output cannot be written, and what was there stays, as it says.
    const QString small = dir + "/small";
    QDir().mkpath(small);
    rwtest::SmallDisk disk(small, QStringLiteral("64k"));
    if (disk.mounted) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(earlier ? "over an earlier file" : "no file there");
            const QString out = small + "/out.mp4";
            if (earlier)
                writeFile(out, "an earlier render");
            const Outcome full = render({smallProject(), out});
            EXPECT_EQ(full.status, 5) << full.err.toStdString();
            EXPECT_TRUE(full.err.contains(earlier ? "“" + out + "” is kept as it was" : "nothing was written to “" + out + "”"))
                << full.err.toStdString();
            EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), earlier ? QStringList{"out.mp4"} : QStringList());
            if (earlier) {
                QFile kept(out);
                ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
                EXPECT_EQ(kept.readAll(), QByteArray("an earlier render"));
                kept.close();
                QFile::remove(out);
            }
        }
    }

    // --allow-missing renders anyway and names what was left out.
    const Outcome allowed = render({"--allow-missing", missing, dir + "/allowed.mp4"});
    EXPECT_EQ(allowed.status, 0) << allowed.err.toStdString();
    EXPECT_TRUE(allowed.err.contains("gone.mp4"));
    EXPECT_GT(frameCount(dir + "/allowed.mp4"), 0);

    // Help and version on standard output; the statuses are listed.
    const Outcome help = render({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* status : {"0 ", "1 ", "2 ", "3 ", "4 ", "5 ", "130", "143"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(status))) << status;
    const Outcome version = render({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith("reelwright-render "));

    // Under a Chinese locale the command speaks Chinese.
    const Outcome chinese = render({dir + "/none.pve", dir + "/a.mp4"}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.status, 3);
    EXPECT_TRUE(chinese.err.contains(QStringLiteral("工程"))) << chinese.err.toStdString();
    const Outcome chineseHelp = render({"--help"}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_TRUE(chineseHelp.out.contains(QStringLiteral("退出状态"))) << chineseHelp.out.toStdString();
}

TEST(RenderCommand, ProgressComesAsJsonLinesOrPlainLines)
{
    ASSERT_FALSE(smallProject().isEmpty());
    const QString dir = folder();
    const Outcome json = render({"--progress", "json", smallProject(), dir + "/j.mp4"});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QStringList lines = json.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    double last = -1;
    for (const QString& line : lines) {
        QJsonParseError e;
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &e).object();
        ASSERT_EQ(e.error, QJsonParseError::NoError) << json.err.toStdString();
        if (o.value("event") == "progress") {
            EXPECT_GE(o.value("percent").toDouble(), last);
            last = o.value("percent").toDouble();
            EXPECT_EQ(o.value("frames").toInt(), 75);
        }
    }
    EXPECT_EQ(last, 100);
    const QJsonObject end = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(end.value("event"), "done");
    EXPECT_EQ(end.value("status").toInt(), 0);

    // Not a terminal: plain lines, none redrawn in place.
    const Outcome plain = render({smallProject(), dir + "/p.mp4"});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    EXPECT_FALSE(plain.err.contains('\r'));
    EXPECT_TRUE(plain.err.contains("progress 100.0% frame 75/75")) << plain.err.toStdString();
    // The terminal's line is redrawn in place.
    const Outcome terminal = render({"--progress", "terminal", smallProject(), dir + "/t.mp4"});
    ASSERT_EQ(terminal.status, 0);
    EXPECT_TRUE(terminal.err.contains("\r\033[K100.0%")) << terminal.err.toStdString();
}

TEST(RenderCommand, SigtermLeavesTheOutputAsItWas)
{
    // Ten minutes of picture: the render runs whatever the machine's speed.
    const QString dir = folder();
    const KFProjectManager::MaterialDic rows = exporttest::timeline(320, 180, 1, 600, 0);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString project = dir + "/long.pve";
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)}, rows).ok);
    const QString outDir = rwtest::makeTempDir(QStringLiteral("kept"));
    const QString output = writeFile(outDir + "/out.mp4", "the user's own file");

    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        QProcess p;
        p.setProcessEnvironment(commandEnvironment());
        p.start(QStringLiteral(RW_RENDER_BIN), {"--progress", "json", "--size", "320x180", project, output});
        ASSERT_TRUE(p.waitForStarted());
        // Until frames are being written.
        QByteArray err;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                p.waitForReadyRead(100);
                err += p.readAllStandardError();
                return QString::fromUtf8(err).contains(QRegularExpression(QStringLiteral("\"frame\":[1-9]")));
            },
            60000))
            << err.toStdString();
        ASSERT_GT(p.processId(), 0);  // a signal to pid 0 would reach the whole group
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 128 + sig);
        EXPECT_EQ(exporttest::folderEntries(outDir), QStringList{"out.mp4"});
        EXPECT_EQ(exporttest::contents(output), QByteArray("the user's own file"));
    }

    // A render that fails keeps it too.
    const Outcome failed = render({dir + "/none.pve", output});
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(exporttest::contents(output), QByteArray("the user's own file"));
}

TEST(RenderCommand, EqualsTheExportDialogsFile)
{
    ASSERT_FALSE(smallProject().isEmpty());
    const QString dir = folder();
    // The dialog's run over the project as the editor opens it, at the dialog's defaults
    // but for a small picture.
    ASSERT_TRUE(KFProjectOpening::openFile(smallProject()));
    ASSERT_TRUE(KFProjectOpening::finishLoad(KFProjectOpening::initProjectData()));
    KFExportParameterData& data = KFExportParameterData::shareParameterData();
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.exportModel = KFExportRender::dialogDefaults(KFExportFormatMp4);
    EXPECT_EQ(data.exportModel.b, QStringLiteral("5000"));
    data.exportModel.setS(QStringLiteral("320x180"));
    const QString dialogFile = dir + "/dialog.mp4";
    {
        exporttest::ExportRunFixture run(KFProjectManager::sharedManager().materialArrayDic(), dialogFile);
        ASSERT_TRUE(run.page->saveVideo());
        ASSERT_TRUE(run.finished());
        ASSERT_FALSE(run.page->failed()) << run.page->failureText().toStdString();
    }
    const QString commandFile = dir + "/command.mp4";
    const Outcome r = render({"--size", "320x180", smallProject(), commandFile});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    EXPECT_EQ(streams(commandFile), streams(dialogFile));
    EXPECT_EQ(streams(commandFile), QStringLiteral("h264,video;aac,audio"));
    EXPECT_EQ(frameCount(commandFile), frameCount(dialogFile));
    EXPECT_EQ(frameCount(commandFile), 75);
    EXPECT_NEAR(duration(commandFile), duration(dialogFile), 0.001);
    EXPECT_GE(lowestPsnr(commandFile, dialogFile), 45.0);
    EXPECT_EQ(soundDigest(commandFile), soundDigest(dialogFile));
}

// A live item that draws otherwise than its save: a 4:3 clip that no window placed (its
// save has no placement, which the reader fits into the picture, as for every file of
// another tool). The dialog's file is the command's file of the saved project, picture
// and sound: it was a black frame where the command drew the clip.
TEST(RenderCommand, TheDialogExportsWhatTheSavedProjectRenders)
{
    const QString dir = folder();
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString red = dir + QStringLiteral("/red.mp4");
    ASSERT_TRUE(rwtest::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x240:rate=25:duration=2", "-c:v",
                                   "libx264", "-pix_fmt", "yuv420p"},
                                  red));
    auto clip = rwtest::trackItem(KFMaterialTypeVideo, red, 0, 0, 2);
    clip->setWidth(320);
    clip->setHeight(240);
    auto music = rwtest::trackItem(KFMaterialTypeAudio, rwtest::makeTone(2), 0, 0, 2);
    const KFProjectManager::MaterialDic items{{QStringLiteral("0"), {clip}}, {QStringLiteral("1"), {music}}};
    const QString project = dir + QStringLiteral("/live.pve");
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(
                    project, {KFTrackCategoryModel::create(KFTrackTypeMain), KFTrackCategoryModel::create(KFTrackTypeMusic)},
                    items)
                    .ok);

    KFExportParameterData& data = KFExportParameterData::shareParameterData();
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.exportModel = KFExportRender::dialogDefaults(KFExportFormatMp4);
    data.exportModel.setS(QStringLiteral("320x180"));
    const QString dialogFile = dir + "/dialog.mp4";
    {
        exporttest::ExportRunFixture run(items, dialogFile);
        ASSERT_TRUE(run.page->saveVideo());
        ASSERT_TRUE(run.finished());
        ASSERT_FALSE(run.page->failed()) << run.page->failureText().toStdString();
    }
    EXPECT_EQ(clip->media()->showRect().right, 0.0) << "the export wrote nothing into the live item";
    const QString commandFile = dir + "/command.mp4";
    const Outcome r = render({"--progress", "none", "--size", "320x180", project, commandFile});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    const QImage frame = frameAt(dialogFile, 1.0);
    ASSERT_FALSE(frame.isNull());
    const QRgb middle = frame.pixel(frame.width() / 2, frame.height() / 2);
    EXPECT_GT(qRed(middle), 200) << "the clip, fitted";
    EXPECT_LT(qGreen(middle), 60);
    EXPECT_EQ(frameCount(dialogFile), frameCount(commandFile));
    EXPECT_GE(lowestPsnr(commandFile, dialogFile), 45.0);
    EXPECT_FALSE(soundDigest(dialogFile).isEmpty());
    EXPECT_EQ(soundDigest(commandFile), soundDigest(dialogFile));
}

// A text template as the editor shows and exports it: its layers built by the preview at
// the preview's size and saved with the project. The command draws them as the dialog's
// run does, and a template it cannot read is named, never left out in silence.
TEST(RenderCommand, DrawsTheTemplateCaptionsTheEditorShows)
{
    const QString dir = folder();
    const QString project = dir + "/caption.pve", plain = dir + "/plain.pve";
    ASSERT_TRUE(saveProject(project, 3));
    ASSERT_TRUE(saveProject(plain, 3, false));
    ASSERT_TRUE(KFProjectOpening::openFile(project));
    ASSERT_TRUE(KFProjectOpening::finishLoad(KFProjectOpening::initProjectData()));
    auto& pm = KFProjectManager::sharedManager();
    KFTrackMaterialModelPtr text;
    for (const auto& row : pm.materialArrayDic())
        for (const auto& item : row)
            if (item && item->materialType() == KFMaterialTypeTextTemplate)
                text = item;
    ASSERT_TRUE(text);
    VEVirualVideo preview;
    preview.setVideoFrameSize(QSizeF(640, 360));
    KFTextCaptionBuilder::shared().setUpText(text->filePath(), text, 0, preview);
    ASSERT_EQ(text->subtitleArray().size(), 5);
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, pm.categoryArray(), pm.materialArrayDic()).ok);

    KFExportParameterData& data = KFExportParameterData::shareParameterData();
    data.setParameterArrayWithFormat(KFExportFormatMp4);
    data.exportModel = KFExportRender::dialogDefaults(KFExportFormatMp4);
    data.exportModel.setS(QStringLiteral("320x180"));
    const QString dialogFile = dir + "/dialog.mp4";
    {
        exporttest::ExportRunFixture run(pm.materialArrayDic(), dialogFile);
        ASSERT_TRUE(run.page->saveVideo());
        ASSERT_TRUE(run.finished());
        ASSERT_FALSE(run.page->failed()) << run.page->failureText().toStdString();
    }
    KFTextCaptionBuilder::shared().removeTextMaterialOfVirualVideo(text, preview);
    const QString commandFile = dir + "/command.mp4", plainFile = dir + "/plain.mp4";
    // The command draws its caption pictures in a folder of its own: the user's caption
    // folder is the editor's, which an editor starting beside the render clears.
    const QDir userCaptions(KFFileManager::sharedManager().subtitlesImagePath());
    const QStringList captionsBefore = userCaptions.entryList(QDir::Files);
    const Outcome r = render({"--size", "320x180", project, commandFile});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(userCaptions.entryList(QDir::Files), captionsBefore) << "the command wrote into the editor's caption folder";
    ASSERT_EQ(render({"--size", "320x180", plain, plainFile}).status, 0);

    // Half a second in, the template's box (a fifth to four fifths of the picture) holds
    // its layers: its green colour block bottom left.
    const QImage fromDialog = frameAt(dialogFile, 0.5), fromCommand = frameAt(commandFile, 0.5),
                 without = frameAt(plainFile, 0.5);
    ASSERT_FALSE(fromDialog.isNull() || fromCommand.isNull() || without.isNull());
    const auto green = [](const QImage& img) {
        const QColor c = img.pixelColor(int(0.35 * img.width()), int(0.65 * img.height()));
        return c.green() > 180 && c.red() < 80 && c.blue() < 80;
    };
    EXPECT_TRUE(green(fromDialog));
    EXPECT_TRUE(green(fromCommand)) << "the command left out the caption";
    EXPECT_FALSE(green(without));
    // Over the template's box the command's picture is the dialog's, not the one without it.
    const auto boxDifference = [](const QImage& a, const QImage& b) {
        double sum = 0;
        int n = 0;
        for (int y = int(0.2 * a.height()); y < int(0.8 * a.height()); ++y)
            for (int x = int(0.2 * a.width()); x < int(0.8 * a.width()); ++x, ++n) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            }
        return sum / (3.0 * n);
    };
    EXPECT_LT(boxDifference(fromCommand, fromDialog), 3.0);
    EXPECT_GT(boxDifference(fromCommand, without), 30.0);
    EXPECT_GE(lowestPsnr(commandFile, dialogFile), 40.0);

    // The template gone, the command names it and writes nothing.
    ASSERT_TRUE(QFile::remove(text->filePath()));
    const QString lost = dir + "/lost.mp4";
    const Outcome missing = render({"--size", "320x180", project, lost});
    EXPECT_EQ(missing.status, 4) << missing.err.toStdString();
    EXPECT_TRUE(missing.err.contains(QDir::toNativeSeparators(text->filePath()))) << missing.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(lost));
}

TEST(RenderCommand, SegmentsJoinedEqualTheWholeRender)
{
    const QString dir = folder();
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 4));
    const QString whole = dir + "/whole.mp4";
    ASSERT_EQ(render({"--size", "320x180", project, whole}).status, 0);

    // Three parts: 100 frames cut at 33 and 66, the transition at 2 s across the second.
    QStringList parts;
    for (int k = 1; k <= 3; ++k) {
        const QString part = dir + QStringLiteral("/part%1.mp4").arg(k);
        const Outcome r = render({"--size", "320x180", "--segment", QStringLiteral("%1/3").arg(k), project, part});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(streams(part), QStringLiteral("h264,video"));
        EXPECT_TRUE(pictureTypes(part).startsWith('I'));
        parts << part;
    }
    EXPECT_EQ(frameCount(parts[0]), 33);
    EXPECT_EQ(frameCount(parts[1]), 33);
    EXPECT_EQ(frameCount(parts[2]), 34);
    const QString sound = dir + "/sound.mp4";
    ASSERT_EQ(render({"--audio-only", project, sound}).status, 0);
    EXPECT_EQ(streams(sound), QStringLiteral("aac,audio"));

    const QString joined = dir + "/joined.mp4";
    const Outcome j = render(QStringList{"--join", joined} + parts + QStringList{sound});
    ASSERT_EQ(j.status, 0) << j.err.toStdString();
    EXPECT_EQ(exporttest::folderEntries(dir).filter(QStringLiteral(".joined")), QStringList());

    EXPECT_EQ(streams(joined), streams(whole));
    EXPECT_EQ(frameCount(joined), frameCount(whole));
    EXPECT_EQ(frameCount(joined), 100);
    EXPECT_NEAR(duration(joined), duration(whole), 0.001);
    EXPECT_GE(lowestPsnr(joined, whole), 40.0);
    EXPECT_EQ(soundDigest(joined), soundDigest(whole));
    EXPECT_FALSE(soundDigest(whole).isEmpty());

    // Matroska and QuickTime files are put together the same way.
    for (const QString ext : {QStringLiteral("mkv"), QStringLiteral("mov")}) {
        SCOPED_TRACE(ext.toStdString());
        const QString wholeOther = dir + "/whole." + ext;
        ASSERT_EQ(render({"--size", "320x180", project, wholeOther}).status, 0);
        QStringList args{"--join", dir + "/joined." + ext};
        for (int k = 1; k <= 2; ++k) {
            const QString part = dir + QStringLiteral("/half%1.").arg(k) + ext;
            ASSERT_EQ(render({"--size", "320x180", "--segment", QStringLiteral("%1/2").arg(k), project, part}).status, 0);
            args << part;
        }
        ASSERT_EQ(render({"--audio-only", project, dir + "/sound." + ext}).status, 0);
        const Outcome joinedOther = render(args << dir + "/sound." + ext);
        ASSERT_EQ(joinedOther.status, 0) << joinedOther.err.toStdString();
        EXPECT_EQ(frameCount(dir + "/joined." + ext), frameCount(wholeOther));
        EXPECT_NEAR(duration(dir + "/joined." + ext), duration(wholeOther), 0.05);
        EXPECT_GE(lowestPsnr(dir + "/joined." + ext, wholeOther), 40.0);
        EXPECT_EQ(soundDigest(dir + "/joined." + ext), soundDigest(wholeOther));
    }

    // A part that is gone fails the join by name and leaves nothing at the output.
    const Outcome broken = render({"--join", dir + "/broken.mp4", parts[0], dir + "/part9.mp4", parts[2], sound});
    EXPECT_EQ(broken.status, 4);
    EXPECT_TRUE(broken.err.contains("part9.mp4")) << broken.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/broken.mp4"));
}

TEST(RenderCommand, FromToHoldsExactlyTheFramesOfTheSpan)
{
    const QString dir = folder();
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 4, false));
    const QString whole = dir + "/whole.mp4";
    ASSERT_EQ(render({"--size", "320x180", project, whole}).status, 0);
    // [1.01 s, 2.5 s) at 25 frames a second: frames 26 … 62.
    const QString span = dir + "/span.mp4";
    const Outcome r = render({"--size", "320x180", "--from", "1.01", "--to", "2.5", project, span});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(frameCount(span), 37);
    EXPECT_TRUE(pictureTypes(span).startsWith('I'));
    EXPECT_EQ(streams(span), QStringLiteral("h264,video;aac,audio"));
    // The same pictures as those frames of the whole render.
    const QString cut = dir + "/cut.mkv";
    ASSERT_TRUE(rwtest::runFfmpeg({"-i", whole, "-vf", "select=between(n\\,26\\,62),setpts=N/25/TB", "-an", "-c:v",
                                   "ffv1"},
                                  cut));
    EXPECT_EQ(frameCount(cut), 37);
    EXPECT_GE(lowestPsnr(span, cut), 35.0);
}

// A sound file lasts as long as the film, silent where nothing sounds, when what ends
// the film is a picture only: the sound of a 1 s clip, then 2 s more of a title clip on
// the main track, a caption, a filter or an overlay. The sound export leaves those items
// out, and stopped where the last sound did (a film of 3 s gave 1 s). From the render
// command (mp3, aac and the sound part of a split render) and from the dialog's run.
TEST(RenderCommand, ASoundFileLastsAsLongAsTheFilmItsPicturesEnd)
{
    const QString dir = folder();
    auto& pm = KFProjectManager::sharedManager();
    pm.setAspectRationType(KFAspectRationType16x9);
    const QString clipFile = rwtest::makeTestVideo(1, 160, 90, 25, true);
    const QString shader = writeFile(dir + "/tint.frag", "void main() { gl_FragColor = vec4(0.5); }\n");
    const QString config = rwtest::makeTemplatePackage();
    ASSERT_FALSE(shader.isEmpty());
    ASSERT_FALSE(config.isEmpty());
    // A title clip on the main track is a template of the library's text folder.
    const QString templateDir = QFileInfo(config).absolutePath();
    const QString title = KFFileManager::sharedManager().netMaterialPath() + "/text/" + QFileInfo(templateDir).fileName();
    ASSERT_TRUE(QDir().mkpath(title));
    for (const QString& name : QDir(templateDir).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(templateDir + '/' + name, title + '/' + name));
    constexpr double kFilm = 3.0, kFrame = 1.0 / 25;
    // A raw AAC stream cannot tell a player to skip its encoder's priming (1024 samples).
    const double aacPriming = 1024.0 / 44100;

    const struct {
        const char* what;
        uint64_t kind;
        int64_t row; // 0 = after the clip on the main track
        QString file;
    } endings[] = {
        {"title clip on the main track", KFMaterialTypeText, KFTrackTypeMain, title + "/config.json"},
        {"picture on the main track", KFMaterialTypeImage, KFTrackTypeMain,
         rwtest::makeColorPicture(QStringLiteral("blue"), 160, 90)},
        {"caption", KFMaterialTypeTextTemplate, KFTrackTypeText, config},
        {"filter", KFMaterialTypeFilter, KFTrackTypeEffect, shader},
        {"overlay", KFMaterialTypeOverlay, KFTrackTypeOverlay, rwtest::makeTestVideo(2, 160, 90, 25, false)},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.what);
        auto clip = rwtest::trackItem(KFMaterialTypeVideo, clipFile, 0, 0, 1);
        clip->media()->setShowRect(SLIDE_RECT{0, 0, 1, 1});
        KFProjectManager::CategoryList rows{KFTrackCategoryModel::create(KFTrackTypeMain)};
        KFProjectManager::MaterialDic items{{QStringLiteral("0"), {clip}}};
        if (e.row == KFTrackTypeMain) {
            items[QStringLiteral("0")].append(rwtest::trackItem(e.kind, e.file, 1, 0, kFilm - 1));
        } else {
            rows.append(KFTrackCategoryModel::create(e.row));
            items.insert(QStringLiteral("1"), {rwtest::trackItem(e.kind, e.file, 0.5, 0, kFilm - 0.5)});
        }
        const QString project = dir + "/film.pve";
        ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, rows, items).ok);
        // The length the dialog shows.
        EXPECT_EQ(KFExportRender::filmEnd(items), int64_t(kFilm * 1e6));

        for (const QStringList& args : {QStringList{project, dir + "/film.mp3"}, QStringList{project, dir + "/film.aac"},
                                        QStringList{"--audio-only", project, dir + "/sound.mp4"}}) {
            const QString out = args.last();
            const Outcome r = render(args);
            ASSERT_EQ(r.status, 0) << out.toStdString() << ": " << r.err.toStdString();
            const double priming = out.endsWith(QLatin1String(".aac")) ? aacPriming : 0;
            EXPECT_NEAR(soundSeconds(out) - priming, kFilm, kFrame) << out.toStdString();
        }
        for (const KFExportFormat format : {KFExportFormatMp3, KFExportFormatAac}) {
            exporttest::useFormat(format);
            const QString out = dir + (format == KFExportFormatMp3 ? "/dialog.mp3" : "/dialog.aac");
            exporttest::ExportRunFixture run(items, out);
            ASSERT_TRUE(run.page->saveVideo());
            ASSERT_TRUE(run.finished());
            ASSERT_FALSE(run.page->failed()) << run.page->failureText().toStdString();
            const double priming = format == KFExportFormatAac ? aacPriming : 0;
            EXPECT_NEAR(soundSeconds(out) - priming, kFilm, kFrame) << out.toStdString();
        }
    }
}
