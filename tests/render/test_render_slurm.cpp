// The cluster render through a real one-node Slurm cluster on this machine
// (scripts/slurm-test-cluster), started once for all the cases, against whole renders of
// the same projects. Skipped where the cluster cannot be started.
#include "RenderTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace rendertest;

namespace {

// RW_SOURCE_DIR has to be a quoted string macro: the compiler joins it with the literal after it,
// so the path is whole at compile time and does not depend on the working directory of the test.
QString script(const char* name) { return QStringLiteral(RW_SOURCE_DIR "/scripts/") + QLatin1String(name); }

// Whether nothing listens on the local port.
bool portFree(int port)
{
    // Tries the port by binding it on the loopback address. The socket is closed again before the
    // answer is returned, so that the cluster itself can bind the port afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // When no socket could be made, fd is -1 and bind is not called; the port then counts as
    // taken.
    const bool free = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    if (fd >= 0)
        ::close(fd);
    return free;
}

// Two free ports in a row for the controller and the node, away from another test
// cluster that may run on this machine at the same time.
int freePortPair()
{
    // The search starts at an even port derived from the process id, so that test processes
    // running side by side begin at different pairs. Process 12345 gives 20000 + 2345 * 2 = 24690
    // and tries 24690 with 24691, then 24692 with 24693, and so on below 60000.
    for (int port = 20000 + int(::getpid() % 10000) * 2; port < 60000; port += 2)
        if (portFree(port) && portFree(port + 1))
            return port;
    // Reached when no pair in the range was free; this port is returned without having been tried.
    return 16817;
}

// The first line of the first example under the README's heading `heading`.
QString readmeExample(const QString& heading)
{
    // Answers an empty string when the README cannot be read, or when the heading or a fence after
    // it is not found. The test that uses it then fails on its check of how the example begins.
    QFile f(QStringLiteral(RW_SOURCE_DIR "/README.md"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    const qsizetype section = text.indexOf(heading);
    // Looks for a fence with nothing after the backticks on its line, starting from the heading so
    // that examples of earlier sections are passed over. A missing heading is carried on as -1 and
    // caught by the test below.
    const qsizetype fence = section < 0 ? -1 : text.indexOf(QStringLiteral("```\n"), section);
    if (fence < 0)
        return {};
    // Skips the fence itself: three backticks and the line break, four characters.
    const qsizetype start = fence + 4;
    return text.mid(start, text.indexOf(QLatin1Char('\n'), start) - start);
}

// Runs Slurm's commands and the repository's scripts against one cluster that all the cases share.
// The suite's start-up fills the static members, clusterEnvironment() turns them into variables,
// and run() and the helpers built on it hand these to every process they start. Because the
// cluster is shared, a case has to leave its queue empty and its node and controller working for
// the next one.
class RenderOnSlurm : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The folder and the port have to be set before clusterEnvironment() is called, since it
        // reads both. The stop at the end finds the same cluster through the same two values.
        s_dir = rwtest::makeTempDir(QStringLiteral("slurm"));
        s_port = freePortPair();
        QProcess p;
        p.setProcessEnvironment(clusterEnvironment());
        p.start(script("slurm-test-cluster"), {"start"});
        // Up to 15 minutes for the start. The exit code means something only after a normal exit,
        // so a crash and a timeout are ruled out first.
        s_started = p.waitForFinished(900000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        s_log = QString::fromLocal8Bit(p.readAllStandardError());
    }
    static void TearDownTestSuite()
    {
        // The stop is sent without looking at s_started, so that a start which failed halfway is
        // followed by a stop as well.
        QProcess p;
        p.setProcessEnvironment(clusterEnvironment());
        p.start(script("slurm-test-cluster"), {"stop"});
        p.waitForFinished(120000);
    }
    void SetUp() override
    {
        // A skip in SetUp keeps the test's body from running, and the start script's error output
        // is given as the reason.
        if (!s_started)
            GTEST_SKIP() << "the test cluster could not be started: " << s_log.toStdString();
    }
    static QProcessEnvironment clusterEnvironment()
    {
        // SLURM_CONF points Slurm's own commands at the test cluster rather than at one configured
        // on the machine. RW_RENDER names the render program the jobs run; a case may replace it
        // with a script of its own. The system folders go first on the PATH, which an ordinary
        // user's PATH may lack.
        QProcessEnvironment env = commandEnvironment();
        env.insert(QStringLiteral("RW_SLURM_DIR"), s_dir);
        env.insert(QStringLiteral("RW_SLURM_PORT"), QString::number(s_port));
        env.insert(QStringLiteral("SLURM_CONF"), s_dir + QStringLiteral("/slurm.conf"));
        env.insert(QStringLiteral("RW_RENDER"), QStringLiteral(RW_RENDER_BIN));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/sbin:") + env.value(QStringLiteral("PATH")));
        return env;
    }
    // The default environment is evaluated anew at each call, so it holds the folder and port as
    // they are then, not as they were before the suite started.
    static Outcome run(const QString& program, const QStringList& args, const QString& dir = {},
                       const QProcessEnvironment& env = clusterEnvironment())
    {
        QProcess p;
        p.setProcessEnvironment(env);
        if (!dir.isEmpty())
            p.setWorkingDirectory(dir);
        p.start(program, args);
        Outcome r;
        // After 20 minutes, or when the program cannot be started, the Outcome goes back as it was
        // constructed, without output. A process still running is killed as the QProcess is
        // destroyed.
        if (!p.waitForFinished(1200000))
            return r;
        r.status = p.exitCode();
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }
    static Outcome onSlurm(const QStringList& args, const QProcessEnvironment& env = clusterEnvironment())
    {
        return run(script("render-on-slurm"), args, {}, env);
    }
    // The job id the script printed for `what` ("segments", "sound", "join").
    static QString jobId(const Outcome& r, const QString& what)
    {
        // Matches a whole line of the output: for "segments", the line "segments 41" gives "41".
        // Without such a line the capture is empty, which the cases use to tell that no job was
        // submitted.
        const auto m = QRegularExpression(QStringLiteral("^%1 (\\d+)$").arg(what), QRegularExpression::MultilineOption)
                           .match(r.out);
        return m.captured(1);
    }
    // Until none of the jobs is queued or running.
    static bool waitForJobs(const QStringList& ids)
    {
        // Asks squeue again and again for up to 10 minutes. The -h matters: with the header line
        // the output would never be empty.
        return QTest::qWaitFor(
            [&] { return run(QStringLiteral("squeue"), {"-h", "-o", "%i", "-j", ids.join(',')}).out.trimmed().isEmpty(); },
            600000);
    }
    // "Key=value" of a job as Slurm shows it.
    static QString jobField(const QString& id, const QString& key)
    {
        const QString shown = run(QStringLiteral("scontrol"), {"show", "job", id}).out;
        // A value may hold spaces, so it runs up to the next " Word=" or the end of the line:
        // "JobState=COMPLETED Reason=None" gives "COMPLETED", and a job name made from a file name
        // with spaces comes back whole. The word boundary keeps a key from matching the tail of a
        // longer one.
        const auto m = QRegularExpression(QStringLiteral("\\b%1=(.*?)(?:\\s+\\w+=|\\n|$)").arg(key)).match(shown);
        return m.captured(1);
    }
    static QStringList hiddenFolders(const QString& dir)
    {
        // QDir::Hidden adds the hidden folders to the visible ones, so the names are filtered for
        // a leading dot. The parts of a render lie in such a folder (.out.mp4.parts for out.mp4),
        // and an empty list tells that they were removed. The lock beside it is a file and is not
        // listed.
        return QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression("^\\."));
    }

    static inline QString s_dir;
    static inline QString s_log;
    static inline int s_port = 0;
    // Stays false until the start script has ended with 0, so that a start that never finished
    // skips the cases.
    static inline bool s_started = false;
};

} // namespace

// Takes the command out of the README and runs it unchanged, so an edit there can break this test.
// The film is looked at as soon as the command returns, so the example has to be one that waits
// for its jobs.
TEST_F(RenderOnSlurm, TheReadmesExampleRendersAsWritten)
{
    const QString example = readmeExample(QStringLiteral("### On a Slurm cluster"));
    ASSERT_TRUE(example.startsWith("scripts/render-on-slurm project.pve out.mp4 ")) << example.toStdString();
    // Run where "scripts" and "project.pve" are what the example names.
    const QString dir = rwtest::makeTempDir(QStringLiteral("readme"));
    // The example calls the script by a relative path; the link makes that path lead to the real
    // scripts from a folder where the film can be written freely.
    ASSERT_TRUE(QFile::link(QStringLiteral(RW_SOURCE_DIR "/scripts"), dir + "/scripts"));
    ASSERT_TRUE(saveProject(dir + "/project.pve", 2));
    const Outcome r = run(QStringLiteral("bash"), {"-c", example}, dir);
    ASSERT_EQ(r.status, 0) << example.toStdString() << "\n" << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(streams(dir + "/out.mp4"), QStringLiteral("h264,video;aac,audio"));
    // 2 s at the project's 25 frames a second.
    EXPECT_EQ(frameCount(dir + "/out.mp4"), 50);
    EXPECT_NEAR(duration(dir + "/out.mp4"), 2.0, 0.05);
    EXPECT_EQ(hiddenFolders(dir), QStringList());
    // The check before the jobs are queued names the film with its whole length, once,
    // not with the length of one of its segments.
    EXPECT_TRUE(r.err.contains("project.pve” renders: 2.00 s, 50 frames")) << r.err.toStdString();
    // The phrase is counted as well as looked for: a check that ran once per segment would print
    // it more than once.
    EXPECT_EQ(r.err.count("renders:"), 1) << r.err.toStdString();
}

// Renders one project twice, whole on this machine and in four segments on the cluster, and
// compares the two files. Both use the same size, since the comparison is picture by picture.
TEST_F(RenderOnSlurm, FourSegmentsEqualTheWholeRender)
{
    // 20 s with a transition, a caption and music.
    const QString dir = rwtest::makeTempDir(QStringLiteral("cluster"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 20));
    const QString whole = dir + "/whole.mp4";
    const Outcome w = render({"--size", "320x180", project, whole});
    ASSERT_EQ(w.status, 0) << w.err.toStdString();

    const QString output = dir + "/cluster.mp4";
    // What stands before the "--" is for the cluster script, what follows it for the render
    // command. With --wait the call returns after the join, so the output can be read at once.
    const Outcome r = onSlurm({project, output, "--segments", "4", "--wait", "--cpus", "1", "--", "--size", "320x180"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_FALSE(jobId(r, "segments").isEmpty() || jobId(r, "sound").isEmpty() || jobId(r, "join").isEmpty())
        << r.out.toStdString();
    EXPECT_EQ(streams(output), streams(whole));
    EXPECT_EQ(frameCount(output), frameCount(whole));
    // 20 s at 25 frames a second. The fixed number is checked beside the comparison, which would
    // also pass if both files were short by the same frames.
    EXPECT_EQ(frameCount(output), 500);
    EXPECT_NEAR(duration(output), duration(whole), 0.001);
    // The pictures are compared by likeness, not byte for byte, because segments encoded apart do
    // not come out identical to one encoding. The sound is made by a single job, so its digest has
    // to be equal.
    EXPECT_GE(lowestPsnr(output, whole), 40.0);
    EXPECT_EQ(soundDigest(output), soundDigest(whole));
    // The parts went with the join; the logs stay.
    EXPECT_EQ(hiddenFolders(dir), QStringList());
    EXPECT_TRUE(QFileInfo::exists(dir + "/cluster.mp4.logs/join.log"));
}

TEST_F(RenderOnSlurm, WithoutWaitingTheJoinTidiesUpAndTheJobsTakeTheSbatchOptions)
{
    // A name the shell would read as a variable and two words.
    const QString dir = rwtest::makeTempDir(QStringLiteral("nowait"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    const QString output = dir + "/my $film 1.mp4";
    // No --wait here: status 0 tells that the jobs were submitted, not that they ran. The film is
    // checked after waitForJobs(), and whatever was tidied by then was tidied by the jobs
    // themselves.
    const Outcome r = onSlurm({project, output, "--segments", "2", "--cpus", "1", "--time", "10", "--mem", "64M",
                               "--account", "farm", "--qos", "normal", "--sbatch", "--comment=made-by-the-test", "--",
                               "--size", "160x90"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    const QStringList jobs{jobId(r, "segments"), jobId(r, "sound"), jobId(r, "join")};
    for (const QString& id : jobs)
        ASSERT_FALSE(id.isEmpty()) << r.out.toStdString();
    ASSERT_TRUE(waitForJobs(jobs));

    EXPECT_EQ(frameCount(output), 50);
    EXPECT_EQ(streams(output), QStringLiteral("h264,video;aac,audio"));
    EXPECT_EQ(hiddenFolders(dir), QStringList());
    const QString logs = output + ".logs";
    for (const char* log : {"segment-1.log", "segment-2.log", "sound.log", "join.log"})
        EXPECT_TRUE(QFileInfo::exists(logs + "/" + log)) << log;
    // Slurm keeps a finished job's record for a limited time, so the fields are read soon after
    // the jobs end.
    for (const QString& id : jobs) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_TRUE(jobField(id, "JobName").startsWith("my $film 1.mp4:")) << jobField(id, "JobName").toStdString();
        EXPECT_EQ(jobField(id, "JobState"), QStringLiteral("COMPLETED"));
        // sbatch reads a bare number as minutes, so --time 10 is shown as 00:10:00.
        EXPECT_EQ(jobField(id, "TimeLimit"), QStringLiteral("00:10:00"));
        EXPECT_EQ(jobField(id, "MinMemoryNode"), QStringLiteral("64M"));
        EXPECT_EQ(jobField(id, "Account"), QStringLiteral("farm"));
        EXPECT_EQ(jobField(id, "Comment"), QStringLiteral("made-by-the-test"));
    }
}

TEST_F(RenderOnSlurm, AFailedSegmentIsNamedAndAResumeRendersOnlyWhatIsMissing)
{
    // Segment 2 of 2 fails as on a node that lost its storage (status 4); the first
    // segment and the sound are rendered.
    const QString dir = rwtest::makeTempDir(QStringLiteral("cluster"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    const QString failing = dir + "/render-failing-segment-2";
    {
        // The block closes the file before the script is used: its text has to be written out, and
        // Linux refuses to execute a file that is still open for writing.
        QFile f(failing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Stands in for the render program. The arguments are padded with spaces so that " 2/2 "
        // matches a whole argument. The --check arm comes first and lets the check before queueing
        // pass; without it the run would be refused before any job was submitted. Everything but
        // segment 2/2 goes on to the real program.
        f.write("#!/bin/sh\ncase \" $* \" in *\" --check \"*) ;; *\" 2/2 \"*) echo 'the sources cannot be read' >&2; exit 4 ;; "
                "esac\n"
                "exec '" RW_RENDER_BIN "' \"$@\"\n");
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
    QProcessEnvironment env = clusterEnvironment();
    env.insert(QStringLiteral("RW_RENDER"), failing);
    const QString output = dir + "/cluster.mp4";
    // Shared by the failing run and the two resumed ones, so that the parts left by the first are
    // parts of the very render that is resumed.
    const QStringList args{project, output, "--segments", "2", "--wait", "--cpus", "1", "--", "--size", "160x90"};
    const Outcome failed = onSlurm(args, env);
    // The status of the failed segment comes through as the status of the whole run.
    EXPECT_EQ(failed.status, 4) << failed.err.toStdString();
    EXPECT_TRUE(failed.err.contains("segment 2/2") && failed.err.contains("cluster.mp4.logs/segment-2.log"))
        << failed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));

    // Taken up again: the first segment and the sound are kept, the second is rendered,
    // and the parts are joined.
    const Outcome resumed = onSlurm(QStringList{"--resume"} + args);
    ASSERT_EQ(resumed.status, 0) << resumed.out.toStdString() << resumed.err.toStdString();
    EXPECT_EQ(frameCount(output), 50);
    // A log that cannot be read comes back empty, so the checks on its text fail instead of
    // passing unnoticed.
    const auto log = [&](const char* name) {
        QFile f(dir + "/cluster.mp4.logs/" + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_TRUE(log("segment-1.log").contains("kept")) << log("segment-1.log").toStdString();
    EXPECT_TRUE(log("sound.log").contains("kept")) << log("sound.log").toStdString();
    EXPECT_TRUE(log("segment-2.log").contains("progress 100.0%")) << log("segment-2.log").toStdString();
    EXPECT_EQ(hiddenFolders(dir), QStringList());

    // With nothing to go on with, --resume is refused.
    const Outcome nothing = onSlurm(QStringList{"--resume"} + args);
    // The successful join removed the parts, so there is nothing left to resume even though the
    // same command worked a moment ago.
    EXPECT_EQ(nothing.status, 2) << nothing.err.toStdString();
}

namespace {

// A script file made executable.
bool writeScript(const QString& path, const QByteArray& text)
{
    // The steps stop at the first that fails, and a short write counts as a failure. The file is
    // closed on return, which has to happen before it can be executed.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size()
        && f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

TEST_F(RenderOnSlurm, WhatTheClusterCannotRunIsRefusedAndNothingIsLeftQueued)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("refused"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false)); // 50 frames
    // An sbatch that takes the first job and refuses the next, as a controller that
    // goes away between two submissions. The job it takes is held, so that no log of a
    // job that ran is left to tell apart from what the refused run made.
    const QString fake = dir + "/bin";
    QDir().mkpath(fake);
    // Counts its calls in a file beside itself. The first call finds no file, reads 0 and hands
    // over to the real sbatch by its full path, since the bare name would find this script again.
    // Later calls fail. The count is not reset between cases, so a second case using this script
    // would have its first job refused too.
    ASSERT_TRUE(writeScript(fake + "/sbatch", "#!/bin/sh\nn=$(cat \"$0.calls\" 2>/dev/null || echo 0)\n"
                                              "echo $((n + 1)) >\"$0.calls\"\n"
                                              "[ \"$n\" -eq 0 ] && exec /usr/bin/sbatch --hold \"$@\"\n"
                                              "echo 'sbatch: error: Batch job submission failed: refused by the test' >&2\n"
                                              "exit 1\n"));
    QProcessEnvironment refusingSecond = clusterEnvironment();
    refusingSecond.insert("PATH", fake + ":" + refusingSecond.value("PATH"));

    const QString out = dir + "/out.mp4";
    // A refused run leaves the folder as it found it; the lock, an empty file, stays.
    const auto entries = [&] {
        // Lists the names at the top of the folder, not what lies deeper. The fake sbatch's
        // counter in bin therefore makes no difference, while a new folder left behind by --logs
        // would show. The lock's name is taken out, as it is absent before the first run.
        QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral(".out.mp4.lock"));
        names.sort();
        return names.join(' ').toStdString();
    };
    // Taken once the project and the bin folder exist, so that they belong to the state each
    // refused run has to restore.
    const std::string left = entries();
    // A case without an environment gets the cluster's own; one passes the fake sbatch's. The
    // limits are chosen to be crossed plainly: partition short allows 5 minutes and 256 MB,
    // against 10 minutes, 1-0 (one day and no hours) and 1G.
    const struct {
        const char* what;
        QStringList args; // after PROJECT OUTPUT
        int status;
        QStringList says;
        QProcessEnvironment env = clusterEnvironment();
    } cases[] = {
        {"no such partition", {"--segments", "2", "--partition", "nosuch"}, 1, {"nosuch"}},
        {"a time sbatch refuses", {"--segments", "2", "--time", "banana"}, 1, {"sbatch refused", "time"}},
        {"refused, with logs in new folders", {"--segments", "2", "--time", "banana", "--logs", dir + "/new/logs"}, 1,
         {"sbatch refused"}},
        {"the second job refused", {"--segments", "2"}, 1, {"refused by the test", "cancelled the jobs already submitted"},
         refusingSecond},
        {"more segments than frames", {"--segments", "51"}, 2, {"at most 50 segments"}},
        {"more CPUs than a node has", {"--segments", "2", "--cpus", "8"}, 2, {"--cpus 8", "at most 4 CPUs"}},
        // Jobs the partition would keep pending for ever, told before any is queued.
        {"a time over the partition's limit", {"--segments", "2", "--partition", "short", "--time", "10"}, 2,
         {"--time 10", "time limit of partition short (00:05:00)"}},
        {"a time in days over the limit", {"--segments", "2", "--partition", "short", "--sbatch", "--time=1-0"}, 2,
         {"--time 1-0", "time limit of partition short"}},
        {"memory over the partition's limit", {"--segments", "2", "--partition", "short", "--mem", "1G"}, 2,
         {"--mem 1G", "memory limit of partition short (256 MB"}},
        {"more memory than a node has", {"--segments", "2", "--mem", "100T"}, 2, {"--mem 100T", "at most"}},
        {"a job name of its own", {"--segments", "2", "--sbatch", "--job-name=mine"}, 2, {"--job-name=mine", "sets that itself"}},
        {"a span of the project", {"--segments", "2", "--", "--from", "0.5"}, 2, {"--from"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's own arguments come last because one of them holds the "--", after which
        // everything goes to the render command.
        const QStringList args = QStringList{project, out, "--wait"} + c.args;
        const Outcome r = onSlurm(args, c.env);
        EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
        for (const QString& said : c.says)
            EXPECT_TRUE(r.err.contains(said)) << said.toStdString() << ": " << r.err.toStdString();
        // Looks for a job's name printed with no id after it. A line with an id is allowed, since
        // a run may have submitted one job before the next was refused.
        EXPECT_FALSE(r.out.contains(QRegularExpression("^(segments|sound|join) *$", QRegularExpression::MultilineOption)))
            << r.out.toStdString();
        // The cluster belongs to this suite, so whatever squeue lists was left by this run. A
        // cancelled job may stay listed for a moment while it ends, hence the wait of up to 30 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return run("squeue", {"-h", "-o", "%i %T"}).out.trimmed().isEmpty(); }, 30000))
            << run("squeue", {"-h", "-o", "%i %T"}).out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(entries(), left);
    }
    // What an earlier render left (its parts and logs) stays when sbatch refuses.
    ASSERT_TRUE(QDir().mkpath(dir + "/.out.mp4.parts") && QDir().mkpath(dir + "/out.mp4.logs"));
    // Plants a part and a log where a render to out.mp4 keeps them. The refused run may remove
    // what it made itself, but not these.
    for (const QString& earlier : {dir + "/.out.mp4.parts/part-1.mp4", dir + "/out.mp4.logs/segment-1.log"}) {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("earlier") == 7);
    }
    const Outcome refused = onSlurm({project, out, "--segments", "2", "--time", "banana"});
    EXPECT_EQ(refused.status, 1) << refused.err.toStdString();
    for (const QString& earlier : {dir + "/.out.mp4.parts/part-1.mp4", dir + "/out.mp4.logs/segment-1.log"})
        EXPECT_TRUE(QFileInfo::exists(earlier)) << earlier.toStdString();
    const Outcome backslash = onSlurm({project, dir + "/a\\b.mp4", "--segments", "2"});
    EXPECT_EQ(backslash.status, 2) << backslash.err.toStdString();
    EXPECT_TRUE(backslash.err.contains("backslash")) << backslash.err.toStdString();
}

// Two jobs that Slurm would leave pending, one for its partition's limit and one for its drained
// node. The waiting script has to notice, cancel the jobs and end with status 1 and the reason.
TEST_F(RenderOnSlurm, AJobThatCannotStartIsCancelledByTheWaiterWithItsReason)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("stuck"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    // A site that hides its partitions from scontrol: the check before queueing cannot
    // see the limit, and the job stays pending for it.
    const QString hidden = dir + "/bin";
    QDir().mkpath(hidden);
    // Only "show" fails; other uses of scontrol reach the real command by its full path.
    ASSERT_TRUE(writeScript(hidden + "/scontrol",
                            "#!/bin/sh\n[ \"$1\" = show ] && { echo 'scontrol: partitions are hidden' >&2; exit 1; }\n"
                            "exec /usr/bin/scontrol \"$@\"\n"));
    QProcessEnvironment hiding = clusterEnvironment();
    hiding.insert("PATH", hidden + ":" + hiding.value("PATH"));
    // Uses the default environment and so the real scontrol, not the one that hides partitions.
    // Slurm asks for a reason when a node is drained, so one is given for both states.
    const auto node = [&](const char* state) {
        return run("scontrol", {"update", "NodeName=rwnode", QStringLiteral("State=%1").arg(state), "Reason=test"}).status == 0;
    };
    const struct {
        const char* what;
        QStringList args;
        const char* drain; // the node's state while the run waits ("" to leave it)
        const char* says;
    } cases[] = {
        // Slurm gives PartitionTimeLimit or PartitionConfig as the reason.
        {"over the partition's time", {"--partition", "short", "--time", "10"}, "", "the partition"},
        {"its node drained", {"--pending-wait", "2"}, "DRAIN", "not available (for 2 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Tests the first character: an empty string leaves the node as it is.
        if (*c.drain) {
            ASSERT_TRUE(node(c.drain));
        }
        QElapsedTimer took;
        took.start();
        const Outcome r = onSlurm(QStringList{project, dir + "/out.mp4", "--segments", "2", "--cpus", "1", "--wait"} + c.args
                                      + QStringList{"--", "--size", "160x90"},
                                  hiding);
        const qint64 seconds = took.elapsed() / 1000;
        // The node is put back before the results are checked and whatever they are, as the next
        // runs need it to take jobs.
        if (*c.drain) {
            EXPECT_TRUE(node("RESUME"));
        }
        EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("cannot start") && r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("cancelled the render's jobs")) << r.err.toStdString();
        // A run that did not notice the stuck jobs would wait on far longer; the bound covers the
        // pending wait of 2 s and the cancelling with room to spare.
        EXPECT_LT(seconds, 60);
        // Nothing is left queued, and a run at once is not refused for the jobs it had.
        EXPECT_EQ(run("squeue", {"-h", "-o", "%i %T %r"}).out.trimmed(), QString());
        EXPECT_FALSE(QFileInfo::exists(dir + "/out.mp4"));
    }
    // The node takes jobs again, and the same render goes on where it stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return run("sinfo", {"-h", "-N", "-o", "%t"}).out.startsWith("idle"); }, 60000));
    // Success also shows that the cancelled runs left no lock or queued job that stands in the way
    // of a new run to the same output.
    const Outcome again = onSlurm({project, dir + "/out.mp4", "--segments", "2", "--cpus", "1", "--wait", "--", "--size", "160x90"});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(frameCount(dir + "/out.mp4"), 50);
}

TEST_F(RenderOnSlurm, ASilentControllerIsWaitedOutAndTheLastStepTidiesUp)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("silent"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    const auto controller = [&](const char* what) { return run(script("slurm-test-cluster"), {what}).status == 0; };

    // sbatch with no controller: refused, with its reason.
    ASSERT_TRUE(controller("stop-controller"));
    const Outcome unreachable = onSlurm({project, dir + "/none.mp4", "--segments", "2", "--cpus", "1"});
    // The controller is started again before the results are checked, because the waiting runs
    // below need it.
    ASSERT_TRUE(controller("start-controller"));
    EXPECT_NE(unreachable.status, 0) << unreachable.out.toStdString();
    EXPECT_FALSE(unreachable.err.isEmpty());
    EXPECT_FALSE(jobId(unreachable, "segments").size()) << unreachable.out.toStdString();

    // Waiting runs: one through a silence shorter than its limit, one whose limit runs out
    // (it gives up with status 1; the join, which ends last, writes the film and removes
    // the parts), one whose waiter is hung up on.
    const struct {
        // The last status follows the shell's convention of 128 plus the signal's number: SIGHUP
        // is 1, so 129. To end with it the waiter has to catch the signal, say so and exit by
        // itself.
        const char* what;
        QString output;
        QStringList more;
        bool silence;
        int hangUp; // the signal sent to the waiter, 0 for none
        int status;
        const char* says;
    } cases[] = {
        {"a short silence", dir + "/short.mp4", {"--controller-wait", "300"}, true, 0, 0, "written to"},
        {"a silence past the limit", dir + "/long.mp4", {"--controller-wait", "2"}, true, 0, 1, "has not answered for 2 s"},
        {"a waiter hung up on", dir + "/hup.mp4", {}, false, SIGHUP, 128 + SIGHUP, "SIGHUP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Started directly rather than through run(), which returns only at the end: the
        // controller has to be stopped, or the signal sent, while the waiter is running.
        QProcess waiter;
        waiter.setProcessEnvironment(clusterEnvironment());
        waiter.start(script("render-on-slurm"), QStringList{project, c.output, "--segments", "2", "--cpus", "1", "--wait"}
                                                    + c.more + QStringList{"--", "--size", "160x90"});
        QByteArray out, err;
        // Waits for the "logs " line and reads the job ids from what has arrived by then, so the
        // script has to print the ids before that line. The end of the process stops the wait too,
        // and the next check then reports it with its error output.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            waiter.waitForReadyRead(100);
            out += waiter.readAllStandardOutput();
            return out.contains("logs ") || waiter.state() == QProcess::NotRunning;
        }, 120000));
        ASSERT_EQ(waiter.state(), QProcess::Running) << out.toStdString() << waiter.readAllStandardError().toStdString();
        // Wraps the text in an Outcome so that jobId() can read it.
        const Outcome printed{0, QString::fromUtf8(out), {}};
        const QStringList jobs{jobId(printed, "segments"), jobId(printed, "sound"), jobId(printed, "join")};
        if (c.silence) {
            ASSERT_TRUE(controller("stop-controller"));
            // The controller stays down until the waiter says it has noticed; started sooner, the
            // silence could pass unseen and the case would prove nothing.
            const bool noticed = QTest::qWaitFor([&] {
                waiter.waitForReadyRead(100);
                err += waiter.readAllStandardError();
                return err.contains("does not answer") || waiter.state() == QProcess::NotRunning;
            }, 60000);
            // For the limit of 2 s the controller is kept away until the waiter has ended. For the
            // limit of 300 s it comes back at once, well inside the limit.
            if (c.status != 0) // until it gives up
                waiter.waitForFinished(60000);
            ASSERT_TRUE(controller("start-controller"));
            EXPECT_TRUE(noticed) << err.toStdString();
        }
        if (c.hangUp)
            ::kill(pid_t(waiter.processId()), c.hangUp);
        // waitForFinished() answers false for a process that has already ended, as after giving up
        // above, so the state is asked first.
        ASSERT_TRUE(waiter.state() == QProcess::NotRunning || waiter.waitForFinished(600000));
        err += waiter.readAllStandardError();
        EXPECT_EQ(waiter.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(err.contains(c.says)) << err.toStdString();
        // The jobs do not depend on the waiter: in all three cases the film has to be complete and
        // the parts gone, even where the waiter gave up or was hung up on.
        ASSERT_TRUE(waitForJobs(jobs));
        EXPECT_EQ(frameCount(c.output), 50);
        EXPECT_TRUE(QTest::qWaitFor([&] { return hiddenFolders(dir).isEmpty(); }, 30000)) << hiddenFolders(dir).join(' ').toStdString();
    }
}

TEST_F(RenderOnSlurm, ASecondRunToTheSameOutputIsRefusedWhileTheFirstRuns)
{
    const QString dir = rwtest::makeTempDir(QStringLiteral("twice"));
    const QString project = dir + "/p.pve";
    ASSERT_TRUE(saveProject(project, 2, false));
    const QStringList args{project, dir + "/out.mp4", "--segments", "2", "--cpus", "1", "--", "--size", "160x90"};
    QProcess first, second;
    // Both are started before either is waited for, so that they compete for the same output.
    for (QProcess* p : {&first, &second}) {
        p->setProcessEnvironment(clusterEnvironment());
        p->start(script("render-on-slurm"), args);
    }
    ASSERT_TRUE(first.waitForFinished(300000) && second.waitForFinished(300000));
    const QList<int> statuses{first.exitCode(), second.exitCode()};
    // Which of the two comes first is left open; what counts is that one is accepted with 0 and
    // the other refused with 1.
    EXPECT_TRUE(statuses.contains(0) && statuses.contains(1)) << first.readAllStandardError().toStdString()
                                                              << second.readAllStandardError().toStdString();
    // The job ids are in the output of the accepted run. Neither run waits for its jobs, so the
    // film is checked after they have left the queue; its full 50 frames show that the refused run
    // did not disturb them.
    const QString submitted = QString::fromLocal8Bit((first.exitCode() == 0 ? first : second).readAllStandardOutput());
    const Outcome printed{0, submitted, {}};
    ASSERT_TRUE(waitForJobs({jobId(printed, "segments"), jobId(printed, "sound"), jobId(printed, "join")}));
    EXPECT_EQ(frameCount(dir + "/out.mp4"), 50);
    EXPECT_EQ(hiddenFolders(dir), QStringList());
}
