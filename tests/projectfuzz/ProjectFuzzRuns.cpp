// The parent's side: the media of the runs, a case in a child process with its
// time limit, and shrinking a failing case to the least that still fails.
#include "ProjectFuzz.h"
#include "../common/FuzzChildren.h"

#include "TestEnv.h"
#include "TestMedia.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace projectfuzz {

namespace {

// Wall-clock milliseconds since the epoch, the same clock the tests build their shrink deadlines
// from, so the two compare directly.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A file that can't be opened reads as empty, which is how runInChild notices a child that left no
// result.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

} // namespace

// Gathers the media under fixed names in one folder and returns its path. childOptions holds that
// path in a static, so the cases of one test process share the folder.
QString makeMedia()
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("media"));
    const std::pair<QString, QString> made[] = {
        {QStringLiteral("clip.mp4"), rwtest::makeGradientVideo(3, 320, 180)},
        {QStringLiteral("square.mp4"), rwtest::makeGradientVideo(2, 240, 180)},
        {QStringLiteral("small.mp4"), rwtest::makeGradientVideo(2, 160, 120, 25, false)},
        {QStringLiteral("red.png"), rwtest::makeColorPicture(QStringLiteral("red"), 320, 180)},
        {QStringLiteral("tall.png"), rwtest::makeColorPicture(QStringLiteral("0xd0a040"), 180, 320)},
        {QStringLiteral("blue.png"), rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180)},
        {QStringLiteral("green.png"), rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120)},
        {QStringLiteral("wipe.png"), rwtest::makeColorPicture(QStringLiteral("gray"), 320, 180)},
        {QStringLiteral("tone.mp3"), rwtest::makeTone(3, 330)},
    };
    for (const auto& [name, path] : made)
        QFile::copy(path, folder + QLatin1Char('/') + name);
    // A plain cross-fade: progress 0 gives the outgoing picture, 1 the incoming one.
    writeAll(folder + QStringLiteral("/fade.frag"),
             "vec4 transition(vec2 uv) { return mix(getFromColor(uv), getToColor(uv), progress); }\n");
    return folder;
}

// Hands the project over as case.json and reads the verdict back from the result file, both in a
// folder made for this case. No value means the case passed; otherwise the check is "hang",
// "crash" or the name the child wrote.
std::optional<Failure> runInChild(const QJsonObject& project, const ChildOptions& o)
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("case"));
    writeAll(folder + QStringLiteral("/case.json"), projectText(project));
    QProcess child;
    QProcessEnvironment env = rwtest::childEnvironment();
    // Serves as both switch and address: without it the ProjectFuzzChild test skips itself, and
    // with it the test knows where to write its result.
    env.insert(QStringLiteral("RW_PROJECT_FUZZ_CHILD"), folder);
    env.insert(QStringLiteral("RW_PROJECT_FUZZ_MEDIA"), o.media);
    env.insert(QStringLiteral("RW_TEST_SANDBOX"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + rwtest::largeScreenConfig());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    env.insert(QStringLiteral("RW_PROJECT_FUZZ_SKIP"), o.skipped.join(QLatin1Char(',')));
    if (!o.dump.isEmpty())
        env.insert(QStringLiteral("RW_PROJECT_FUZZ_DUMP"), o.dump);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardOutputFile(folder + QStringLiteral("/log"));
    // A child ends with the run that started it, however that ends.
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The child is this same test program, filtered down to the one fixture that plays the child's
    // part.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ProjectFuzzChild.*")});
    // The time limit counts from the start of the child, which has 30 seconds of its own to come
    // up.
    const bool ended = child.waitForStarted(30000) && child.waitForFinished(o.limitSeconds * 1000);
    const QString log = QString::fromUtf8(readAll(folder + QStringLiteral("/log")).right(1500));
    if (!ended) {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(30000);
        return Failure{QStringLiteral("hang"), QStringLiteral("the case took over %1 s; the log ends:\n%2").arg(o.limitSeconds).arg(log)};
    }
    // The first line is the verdict, the second the check, the rest the detail. An empty file
    // still splits into one empty entry, so it falls through to the crash report below.
    const QList<QByteArray> result = readAll(folder + QStringLiteral("/result")).split('\n');
    if (result.value(0) == "ok") {
        if (!qEnvironmentVariableIsSet("RW_KEEP_SANDBOX"))
            QDir(folder).removeRecursively();
        return std::nullopt;
    }
    std::fprintf(stderr, "the case's folder: %s\n", qPrintable(folder));
    if (result.value(0) != "fail")
        return Failure{QStringLiteral("crash"),
                       QStringLiteral("the editor %1; the log ends:\n%2")
                           .arg(child.exitStatus() == QProcess::CrashExit
                                    ? QStringLiteral("crashed")
                                    : QStringLiteral("ended with %1 and no result").arg(child.exitCode()),
                                log)};
    // A detail may span lines, so they are joined again: "fail\nX\na\nb\n" gives check X and
    // detail "a\nb".
    return Failure{QString::fromUtf8(result.value(1)), QString::fromUtf8(result.mid(2).join('\n')).trimmed()};
}

// Returns the project unchanged if no candidate breaks the same check. The deadline is looked at
// only between runs, so the last child may run past it.
QJsonObject shrinkInChildren(const QJsonObject& project, const Failure& failure, const ChildOptions& o, qint64 deadlineMs)
{
    // Whatever is left out while the same check still breaks stays out; the
    // candidates are made again from the smaller project until none breaks it.
    QJsonObject best = project;
    bool smaller = true;
    while (smaller && now() < deadlineMs) {
        smaller = false;
        for (const QJsonObject& candidate : smallerProjects(best)) {
            if (now() >= deadlineMs)
                break;
            const auto f = runInChild(candidate, o);
            // Only the check must match, not the detail: while shrinking a "crash", a candidate
            // that hangs is passed over.
            if (f && f->check == failure.check) {
                best = candidate;
                smaller = true;
                // The remaining candidates came from the larger project, so the list is made
                // afresh from the new best.
                break;
            }
        }
    }
    return best;
}

} // namespace projectfuzz
