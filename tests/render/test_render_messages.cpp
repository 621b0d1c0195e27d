// What the render command tells, and in which language: the engine's reasons, spans the
// project does not hold, a missing source, a size the encoders cannot take, a stopped
// run's last progress line, its help; and what a killed run leaves for the next one.
#include "ChineseMessages.h"
#include "KFExportSuccessController.h"
#include "KFFileManager.h"
#include "RenderTool.h"
#include "rdve.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

using namespace rendertest;

namespace {

// The tests that list their folder and expect it to be empty rely on each call giving a fresh one.
// threeSeconds() keeps its project in a folder of its own for the same reason, so that file never
// shows up in such a list.
QString folder() { return rwtest::makeTempDir(QStringLiteral("told")); }

// A 3 s project (75 frames at 25 fps) with a caption and music.
const QString& threeSeconds()
{
    // The static is filled on the first call, so the project is saved once and shared by the tests
    // of this process. A failed save is remembered as an empty path, which is why tests assert
    // that the path is not empty before they use it.
    static const QString path = [] {
        const QString p = folder() + QStringLiteral("/three.pve");
        return saveProject(p, 3) ? p : QString();
    }();
    return path;
}

// A folder on a disk of `size` while this lives (where the machine lets us mount one).
struct SmallDisk {
    QString dir;
    bool mounted = false;
    SmallDisk(const QString& at, const QString& size) : dir(at)
    {
        // QProcess::execute gives the exit code, or a negative number if the program cannot start
        // or crashes. So a machine without mount, or without the right to use it, ends with
        // `mounted` false, as a refused mount does.
        mounted = QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", dir}) == 0;
    }
    // Runs on each way out of the test, also when an ASSERT or GTEST_SKIP returns early, so the
    // disk does not stay mounted. If the mount failed, `dir` is a plain folder and there is
    // nothing to undo.
    ~SmallDisk()
    {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {dir});
    }
};

} // namespace

// Checks the reasons twice: first each code's text inside this process, in both languages, then
// one real failure told by the command itself. The part that needs a mounted disk comes last, so
// skipping it still leaves the codes checked.
TEST(RenderMessages, TheEnginesReasonsAreInTheUsersLanguage)
{
    const int codes[] = {RDVE_E_NOSPACE, RDVE_E_DENIED, RDVE_E_UNSUPPORTED, RDVE_E_IO,
                         RDVE_E_ARGUMENT, RDVE_E_STATE, RDVE_E_WRITE};
    for (int code : codes) {
        SCOPED_TRACE(code);
        // The English text has to be fetched before `chinese` exists. That object lives until the
        // end of the loop's body, and the next code again expects English, so its scope must not
        // grow beyond one turn.
        const QString english = KFExportSuccessController::reasonText(code);
        EXPECT_FALSE(english.isEmpty());
        EXPECT_FALSE(hasChinese(english)) << english.toStdString();
        const rwtest::ChineseMessages chinese;
        ASSERT_TRUE(chinese.ok());
        EXPECT_TRUE(hasChinese(KFExportSuccessController::reasonText(code)));
    }

    // A full disk, told by the command under an English locale.
    const QString dir = folder();
    // Mounted over the folder the output goes to, so the listing at the end reads the small disk.
    // It stays mounted until the test returns.
    const SmallDisk disk(dir, QStringLiteral("256k"));
    if (!disk.mounted)
        GTEST_SKIP() << "no small disk can be mounted here";
    ASSERT_FALSE(threeSeconds().isEmpty());
    // At 8000 kbit/s, 3 s come to about 3000 kB, more than ten times the 256k the disk holds, so
    // the space runs out during the render and not at its start.
    const Outcome full = render({"--size", "320x180", "-b", "8000", threeSeconds(), dir + "/full.mp4"});
    EXPECT_EQ(full.status, 5) << full.err.toStdString();
    EXPECT_TRUE(full.err.contains("space")) << full.err.toStdString();
    EXPECT_FALSE(hasChinese(full.err)) << full.err.toStdString();
    // Hidden files are listed too, because an unfinished output has a name that starts with a dot.
    // Without that flag a partial file left on the full disk would go unnoticed.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST(RenderMessages, ASpanTheProjectDoesNotHoldIsAUsageErrorThatSaysItsLength)
{
    ASSERT_FALSE(threeSeconds().isEmpty());
    const QString dir = folder();
    // At 25 fps the 75 frames start at 0.00, 0.04 and so on up to 2.96. So --from 3 is already
    // past the last one, 1.01 to 1.02 falls between the frames at 1.00 and 1.04, and 100 segments
    // cannot each get one of 75 frames. The mp3 case shows that the length also binds a run that
    // draws no picture.
    const struct {
        const char* what;
        QStringList args;
        QStringList says;
    } cases[] = {
        {"from past the end", {"--from", "100", threeSeconds(), dir + "/a.mp4"}, {"--from 100", "3.00 s", "75 frames"}},
        {"from at the very end", {"--from", "3", threeSeconds(), dir + "/a.mp4"}, {"--from 3", "3.00 s"}},
        {"sound from past the end", {"--from", "4", threeSeconds(), dir + "/a.mp3"}, {"--from 4", "3.00 s"}},
        {"more segments than frames", {"--segment", "1/100", threeSeconds(), dir + "/a.mp4"}, {"1/100", "75 frames"}},
        {"far more segments", {"--segment", "1/99999", threeSeconds(), dir + "/a.mp4"}, {"1/99999", "75 frames"}},
        {"no frame in the span", {"--from", "1.01", "--to", "1.02", threeSeconds(), dir + "/a.mp4"}, {"1.01", "3.00 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome r = render(c.args);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        for (const QString& said : c.says)
            EXPECT_TRUE(r.err.contains(said)) << said.toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(hasChinese(r.err)) << r.err.toStdString();
        // The cases share one folder, so a file left by one of them would make the later ones fail
        // as well; the first case that fails is the one to look at.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
    // In Chinese under a Chinese locale.
    const Outcome chinese = render({"--from", "100", threeSeconds(), dir + "/a.mp4"}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_EQ(chinese.status, 2);
    EXPECT_TRUE(hasChinese(chinese.err) && chinese.err.contains("3.00")) << chinese.err.toStdString();
}

TEST(RenderMessages, AMissingSourceIsNamedOnceInTheCommandsWords)
{
    const QString dir = folder();
    const QString gone = dir + "/gone.mp4";
    // A copy, because the test removes the file below and must not take away the one makeTestVideo
    // handed out.
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(1, 160, 90, 25, true), gone));
    // The project manager is one object for the whole process and keeps the ratio an earlier test
    // set. Tests that save a project therefore set it themselves first and do not depend on the
    // order they run in.
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"), {rwtest::trackItem(KFMaterialTypeVideo, gone, 0, 0, 1)}}})
                    .ok);
    // Removed only after the project is saved, so the project names a file that was there when it
    // was written.
    ASSERT_TRUE(QFile::remove(gone));
    for (const QStringList& args : {QStringList{project, dir + "/a.mp4"},
                                    QStringList{"--allow-missing", "--size", "160x90", project, dir + "/b.mp4"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome r = render(args);
        // Exactly one: zero would mean the missing file is not named, two that it is told again by
        // another part of the program. The outputs are called a.mp4 and b.mp4, so their names add
        // nothing to the count.
        EXPECT_EQ(r.err.count("gone.mp4"), 1) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("until the files are back")) << r.err.toStdString();
    }
}

// A clip that names no file (FilePath "") is a source that cannot be found like any
// other: refused with status 4 and named by its place, never rendered as a silent gap.
TEST(RenderMessages, AClipWithoutAFileIsNamedAsAMissingSource)
{
    const QString dir = folder();
    const QString video = rwtest::makeTestVideo(1, 160, 90, 25, true);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString project = dir + "/p.pve";
    // Both clips use the same video and only the second loses its path below. The first stays
    // whole, so a single complaint is expected.
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"),
                                                 {rwtest::trackItem(KFMaterialTypeVideo, video, 0, 0, 1),
                                                  rwtest::trackItem(KFMaterialTypeVideo, video, 1, 0, 1)}}})
                    .ok);
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The second clip's path (the last one written) becomes "".
    static const QRegularExpression path(QStringLiteral("\"FilePath\":\"(?:[^\"\\\\]|\\\\.)*\""));
    QRegularExpressionMatch last;
    // The pattern takes a backslash and the character after it as a pair, so an escaped quote
    // inside a path does not end the match early. The loop keeps overwriting `last` and ends with
    // the match nearest the end of the file.
    for (auto it = path.globalMatch(QString::fromUtf8(text)); it.hasNext();)
        last = it.next();
    ASSERT_TRUE(last.hasMatch()) << text.toStdString();
    // The match positions count QString characters, not bytes. The replacement is therefore made
    // in the decoded text and encoded again; used on the raw bytes, the positions would be off
    // after any non-ASCII character.
    text = QString::fromUtf8(text).replace(last.capturedStart(), last.capturedLength(), QStringLiteral("\"FilePath\":\"\"")).toUtf8();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();

    const Outcome r = render({project, dir + "/a.mp4"});
    EXPECT_EQ(r.status, 4 /* sources missing or unreadable */) << r.err.toStdString();
    EXPECT_EQ(r.err.count("a clip without a file"), 1) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir + "/a.mp4"));
}

TEST(RenderMessages, AnOddSizeIsRoundedAndSaidSo)
{
    ASSERT_FALSE(threeSeconds().isEmpty());
    const QString out = folder() + "/odd.mp4";
    // Both sides are odd and each goes down by one, 161 to 160 and 91 to 90. Stopping at 0.2 s
    // leaves 5 frames, enough to read the size from.
    const Outcome r = render({"--size", "161x91", "--to", "0.2", threeSeconds(), out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("161x91") && r.err.contains("160x90")) << r.err.toStdString();
    // The size is read back from the file, so the message is held against what was really encoded
    // and not only against itself.
    EXPECT_EQ(tool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                               "stream=width,height", "-of", "csv=p=0", out})
                  .trimmed(),
              QStringLiteral("160,90"));
    // A size taken as given is not mentioned.
    const Outcome even = render({"--size", "160x90", "--to", "0.2", threeSeconds(), folder() + "/even.mp4"});
    ASSERT_EQ(even.status, 0);
    EXPECT_FALSE(even.err.contains("rounded")) << even.err.toStdString();
}

TEST(RenderMessages, AStoppedRenderKeepsTheProgressItReached)
{
    const QString dir = folder();
    ASSERT_TRUE(saveLongProject(dir + "/long.pve"));
    for (const char* style : {"terminal", "json"}) {
        SCOPED_TRACE(style);
        QProcess p;
        startRender(p, {"--progress", style, "--size", "320x180", dir + "/long.pve", dir + "/out.mp4"});
        QByteArray err;
        ASSERT_TRUE(waitForError(p, &err)) << err.toStdString();
        // kill() with process id 0 would signal the whole process group of the test, the test
        // included. processId() gives 0 for a process that is not running, hence the check before
        // each kill.
        ASSERT_GT(p.processId(), 0);
        ::kill(pid_t(p.processId()), SIGTERM);
        ASSERT_TRUE(p.waitForFinished(60000));
        // The error output comes in two parts: what waitForError has already taken from the
        // process, and the rest after its end. The last progress line can be in either, so both
        // are joined before the search.
        err += p.readAllStandardError();
        // 143 is 128 + 15, the usual exit code for a run ended by SIGTERM.
        EXPECT_EQ(p.exitCode(), 143);
        // The progress told last, before "stopped", is not back at 0.
        const QString told = QString::fromUtf8(err);
        // One pattern serves both styles: the terminal's line starts with a carriage return and
        // the erase sequence ESC [ K, the JSON line has a "percent" key. The number behind either
        // one is captured.
        const QRegularExpression percent(QStringLiteral("(?:\\r\\x1b\\[K|\"percent\":)([0-9.]+)"));
        // Starting at -1 makes a run that told no progress fail the first check. A run that told
        // 10, 25 and then 0 ends with last 0 and highest 25 and fails both.
        double last = -1, highest = -1;
        for (auto it = percent.globalMatch(told); it.hasNext();) {
            last = it.next().captured(1).toDouble();
            highest = std::max(highest, last);
        }
        EXPECT_GT(last, 0.0) << told.toStdString();
        EXPECT_EQ(last, highest) << told.toStdString();
        EXPECT_TRUE(told.contains("stopped")) << told.toStdString();
    }
}

TEST(RenderMessages, WhatAKilledRenderLeftGoesWithTheNextRenderToItsOutput)
{
    const QString dir = folder();
    ASSERT_TRUE(saveLongProject(dir + "/long.pve"));
    ASSERT_FALSE(threeSeconds().isEmpty());
    const QString temp = rwtest::makeTempDir(QStringLiteral("tmpdir"));
    QProcessEnvironment env = commandEnvironment();
    // A temporary folder of this test's own, so the settings folders counted below come from these
    // runs alone.
    env.insert(QStringLiteral("TMPDIR"), temp);
    const QString outDir = rwtest::makeTempDir(QStringLiteral("killed"));
    const QString output = outDir + "/out.mp4";

    QProcess p;
    startRender(p, {"--progress", "json", "--size", "320x180", dir + "/long.pve", output}, env);
    QByteArray err;
    ASSERT_TRUE(waitForError(p, &err)) << err.toStdString();
    ASSERT_GT(p.processId(), 0);
    ::kill(pid_t(p.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the command has no chance to tidy up. What lies in the two
    // folders now is what a crash would leave behind.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QStringList left = QDir(outDir).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left.first().startsWith(".out.mp4.reelwright-") && left.first().endsWith(".tmp")) << left.first().toStdString();
    // The runs' settings folders (beside Qt's own runtime folder).
    const auto settingsFolders = [&] {
        return QDir(temp).entryList({QStringLiteral("reelwright-render-settings-*")}, QDir::Dirs | QDir::Hidden);
    };
    ASSERT_EQ(settingsFolders().size(), 1);

    // The next render to that output removes them; one still running to it keeps its own.
    QProcess running;
    startRender(running, {"--progress", "json", "--size", "320x180", dir + "/long.pve", output}, env);
    QByteArray runningErr;
    // `next` may start only once this run is under way. Started sooner, it could finish before
    // there was a live temporary file to spare, and the counts below would prove nothing.
    ASSERT_TRUE(waitForError(running, &runningErr)) << runningErr.toStdString();
    QProcess next;
    // Same output as the two long runs but another project. The 75 frames checked below can
    // therefore only be those of this run.
    startRender(next, {"--size", "160x90", threeSeconds(), output}, env);
    ASSERT_TRUE(next.waitForFinished(120000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    const QStringList after = QDir(outDir).entryList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(after.contains(left.first())) << after.join(' ').toStdString();
    // The dead run's file is gone by name, so the one .tmp left belongs to the render still
    // running. Zero here would mean that its file was taken away under it.
    EXPECT_EQ(after.filter(QStringLiteral(".tmp")).size(), 1) << after.join(' ').toStdString();
    EXPECT_EQ(frameCount(output), 75);
    // Of the settings folders only the running render's is left.
    const QStringList settings = settingsFolders();
    EXPECT_EQ(settings.size(), 1) << settings.join(' ').toStdString();
    // Only after the checks, since the run has to be alive while its files are counted. Waiting
    // for its end keeps the QProcess from being destroyed with its program still running.
    running.kill();
    running.waitForFinished();
}

TEST(RenderMessages, HelpSaysTheDefaultsTheRoundingTheJoinsRulesAndTheStreams)
{
    const Outcome help = render({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const char* said : {"16:9", "1920x1080", "9:16", "1080x1920", "4:3", "1440x1080", "1:1", "1080x1080",
                             "25 fps", "5000 kbit/s", "aac 128 kbit/s", "every picture shape", "rounded",
                             "Standard input is not read", "standard output", "in order", "status 2"})
        EXPECT_TRUE(help.out.contains(QLatin1String(said))) << said << "\n" << help.out.toStdString();
    // Help that was asked for is a result: it goes to standard output, and standard error stays
    // empty.
    EXPECT_TRUE(help.err.isEmpty());
    const Outcome chinese = render({"--help"}, QStringLiteral("zh_CN.UTF-8"));
    EXPECT_TRUE(chinese.out.contains("1920x1080") && hasChinese(chinese.out)) << chinese.out.toStdString();

    // The cluster script's help: its options, and nothing of its code.
    int status = -1;
    const QString slurm = tool(QStringLiteral(RW_SOURCE_DIR "/scripts/render-on-slurm"), {"--help"}, &status);
    EXPECT_EQ(status, 0);
    for (const char* said : {"--segments N", "--resume", "--sbatch OPTION", "--time T", "RW_RENDER"})
        EXPECT_TRUE(slurm.contains(QLatin1String(said))) << said << "\n" << slurm.toStdString();
    EXPECT_FALSE(slurm.contains("set -e")) << slurm.toStdString();
}

TEST(RenderMessages, AskedForJsonAUsageErrorIsJsonToo)
{
    // Neither p.pve nor a.mp4 is created here. Status 2 thus also shows that the options are
    // judged before the project is opened.
    const Outcome r = render({"--progress", "json", "--size", "banana", "p.pve", "a.mp4"});
    EXPECT_EQ(r.status, 2);
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
    // Empty parts are dropped because the line ends in a newline. A plain text message beside the
    // JSON would make two lines and fail here. Text that is no JSON gives an empty object, so the
    // event check below fails.
    ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
    const QJsonObject end = QJsonDocument::fromJson(lines.first().toUtf8()).object();
    EXPECT_EQ(end.value("event").toString(), "end");
    EXPECT_EQ(end.value("status").toInt(), 2);
    EXPECT_TRUE(end.value("message").toString().contains("banana")) << r.err.toStdString();
}

TEST(RenderMessages, ARunLeavesNothingInTheTemporaryFolder)
{
    ASSERT_FALSE(threeSeconds().isEmpty());
    const QString dir = folder();
    const QString temp = rwtest::makeTempDir(QStringLiteral("clean-tmp"));
    QProcessEnvironment env = commandEnvironment();
    env.insert(QStringLiteral("TMPDIR"), temp);
    // Without this variable Qt makes its runtime folder inside the temporary folder. Removing it
    // puts that folder under the same check as the command's own files.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // One run that renders and one refused for its span, because the two leave the program by
    // different ways and both have to clean up.
    for (const QStringList& args : {QStringList{"--size", "160x90", threeSeconds(), dir + "/a.mp4"},
                                    QStringList{"--from", "100", threeSeconds(), dir + "/b.mp4"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess p;
        startRender(p, args, env);
        ASSERT_TRUE(p.waitForFinished(120000));
        // Folders count here as well as files, unlike in the listings of the output folders, since
        // the settings are kept in a folder.
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    EXPECT_EQ(frameCount(dir + "/a.mp4"), 75);
}

TEST(RenderMessages, ASourceCutShortWhileItIsReadIsNamed)
{
    // A long clip of the project's own, cut to a tenth once the render has begun.
    const QString dir = folder();
    const QString clip = dir + "/clip.mp4";
    ASSERT_TRUE(QFile::copy(rwtest::makeTestVideo(60, 320, 180, 25, true), clip));
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"), {rwtest::trackItem(KFMaterialTypeVideo, clip, 0, 0, 60)}}})
                    .ok);
    QProcess p;
    startRender(p, {"--progress", "json", "--size", "160x90", project, dir + "/a.mp4"});
    QByteArray err;
    // The cut has to fall inside the render, so the test first waits for signs of progress. The
    // clip is 60 s long so that most of it is still unread when it shrinks.
    ASSERT_TRUE(waitForError(p, &err)) << err.toStdString();
    ASSERT_TRUE(QFile::resize(clip, QFileInfo(clip).size() / 10));
    ASSERT_TRUE(p.waitForFinished(120000));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 4) << err.toStdString();
    EXPECT_TRUE(err.contains(clip.toUtf8())) << err.toStdString();
    // The frames drawn before the cut must not be left under the output's name, where they would
    // pass for a finished film.
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.mp4"));
}

TEST(RenderMessages, ALibraryMaterialNotOnThisComputerIsNamedAsTheRenderRefusesIt)
{
    // A transition of the library that is neither on this computer nor known to it.
    const QString dir = folder();
    const QString transition = KFFileManager::sharedManager().netMaterialPath() + "/transition/nosuch/config.json";
    ASSERT_FALSE(QFileInfo::exists(transition));
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    auto a = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(1, 160, 90, 25, true), 0, 0, 1);
    auto b = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(1, 160, 90, 25, false), 1, 0, 1);
    b->setTransitionModel(rwtest::trackItem(KFMaterialTypeTransition, transition, 0, 0, 1));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"), {a, b}}})
                    .ok);
    const Outcome r = render({"--size", "160x90", project, dir + "/a.mp4"});
    EXPECT_EQ(r.status, 4) << r.err.toStdString();
    // "nosuch" occurs only in the transition's path, so finding it shows that this material is the
    // one named.
    EXPECT_TRUE(r.err.contains("nosuch")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("do not show")) << r.err.toStdString();
}

TEST(RenderMessages, SpecialFilesAsTransitionOrAnimationAreNamedAsTheEditorNamesThem)
{
    const QString dir = folder();
    const QString pipe = dir + "/pipe.frag";
    // Opening a pipe for reading waits until someone writes to it, and nobody does here;
    // /dev/zero, used below, never ends. Both have to be refused for the kind of file they are,
    // before anything reads them. Mode 0600 lets the owner read the pipe, so access rights are not
    // the reason.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    KFProjectManager::sharedManager().setAspectRationType(KFAspectRationType16x9);
    auto a = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(1, 160, 90, 25, true), 0, 0, 1);
    auto b = rwtest::trackItem(KFMaterialTypeVideo, rwtest::makeTestVideo(1, 160, 90, 25, false), 1, 0, 1);
    b->setTransitionModel(rwtest::trackItem(KFMaterialTypeTransition, pipe, 0, 0, 1));
    a->media()->setMaConfig(QStringLiteral("/dev/zero"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(KFProjectSaving::savePVEToFile(project, {KFTrackCategoryModel::create(KFTrackTypeMain)},
                                               {{QStringLiteral("0"), {a, b}}})
                    .ok);
    const Outcome r = render({project, dir + "/a.mp4"});
    EXPECT_EQ(r.status, 4 /* sources missing or unreadable */) << r.err.toStdString();
    for (const QString& named : {pipe, QStringLiteral("/dev/zero")})
        EXPECT_TRUE(r.err.contains(named + " (not a regular file)")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.mp4"));
}

TEST(RenderMessages, AFolderWhoseNameIsNoUtf8TextIsNamedAsSuch)
{
    const QString dir = folder();
    ASSERT_TRUE(QFile::copy(threeSeconds(), dir + "/three.pve"));
    // The names reach the command as bytes no UTF-8 text holds; a shell gives them.
    ASSERT_EQ(QProcess::execute("/bin/sh", {"-c", "mkdir \"$(printf '%s/bad\\377name' \"$0\")\" && "
                                                  "cp \"$0/three.pve\" \"$(printf '%s/bad\\377name/p.pve' \"$0\")\"",
                                            dir}),
              0);
    // `args` is shell text, not a list: it is pasted into the script, where printf turns \377 into
    // the byte 0xFF, which never occurs in UTF-8. A QString could not carry that byte to the
    // command.
    struct Case {
        const char* what;
        const char* args;  // $0 is the folder
        int status;
    };
    const Case cases[] = {
        {"the project's folder", "\"$(printf '%s/bad\\377name/p.pve' \"$0\")\" \"$0/out.mp4\"", 3},
        {"the output's folder", "\"$0/three.pve\" \"$(printf '%s/bad\\377name/out.mp4' \"$0\")\"",
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcess p;
        p.setProcessEnvironment(commandEnvironment());
        // After -c and the script, the shell takes `dir` as $0 and the command's path as $1. exec
        // replaces the shell with the command, so the exit code and the error output read below
        // are the command's own.
        p.start("/bin/sh", {"-c", QStringLiteral("exec \"$1\" %1").arg(QLatin1String(c.args)), dir, QStringLiteral(RW_RENDER_BIN)});
        ASSERT_TRUE(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(err.contains("is not valid UTF-8 text")) << err.toStdString();
        // These two would be the wrong reasons: the folder was made above, so the fault lies in
        // its name and not in a missing or locked place.
        EXPECT_FALSE(err.contains("does not exist") || err.contains("cannot be written")) << err.toStdString();
    }
}
