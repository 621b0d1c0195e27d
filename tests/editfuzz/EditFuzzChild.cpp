// The child's journal and its user-paced end, the start after a kill, and the
// parent's side: a sequence in a child process with its time limits, the
// recovery after a kill, shrinking.
#include "EditFuzzChild.h"
#include "../common/FuzzChildren.h"

#include "HomeViewController.h"
#include "KFAbnormalWindowController.h"
#include "KFProjectManager+Save.h"
#include "TestEnv.h"
#include "TestMedia.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <map>

namespace editfuzz {

namespace {

// Wall clock time in milliseconds, not a timer of the process, because the parent compares its own
// readings with the times the child wrote into the journal.
qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file that cannot be opened is passed over in silence. For a result file the parent then finds
// no result and reports a crash.
void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(data);
}

// A result file: "ok", or "fail", the invariant, the step and the detail on lines of their own.
QByteArray resultText(const std::optional<Failure>& f)
{
    if (!f)
        return "ok\n";
    return QStringLiteral("fail\n%1\n%2\n%3\n").arg(f->invariant).arg(f->step).arg(f->detail).toUtf8();
}

// No failure is returned both for "ok" and for a text that is no result, so present has to be
// looked at to tell them apart. For "fail", "undo-bytes", "7" and two more lines it gives that
// invariant, step 7 and both lines as the detail, which is last in the format because it may span
// lines.
std::optional<Failure> parseResult(const QByteArray& text, bool* present)
{
    const QList<QByteArray> lines = text.split('\n');
    *present = !lines.isEmpty() && (lines.first() == "ok" || lines.first() == "fail");
    if (!*present || lines.first() == "ok")
        return std::nullopt;
    Failure f;
    f.invariant = QString::fromUtf8(lines.value(1));
    f.step = lines.value(2).toInt();
    f.detail = QString::fromUtf8(lines.mid(3).join('\n')).trimmed();
    return f;
}

// One journal line: the time in milliseconds, a word for the event and one optional value,
// separated by spaces. "5000 step 12" reads as at 5000, what "step", value "12"; "tail" has an
// empty value.
struct JournalLine {
    qint64 at = 0;
    QByteArray what;
    QByteArray value;
};

// The journal's lines that are whole (a kill may leave the last one half written).
std::vector<JournalLine> readJournal(const QString& folder)
{
    std::vector<JournalLine> out;
    const QByteArray all = readAll(folder + QStringLiteral("/journal"));
    for (const QByteArray& line : all.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // A line counts once its newline is there. If "5000 step 12" was cut to "5000 step 1", the
        // text without a newline is not found and the line is dropped, rather than read as step 1.
        // The empty piece after the last newline falls out for having too few parts.
        if (parts.size() < 2 || !all.contains(line + '\n'))
            continue;
        out.push_back({parts[0].toLongLong(), parts[1], parts.value(2)});
    }
    return out;
}

int lastStepBegun(const std::vector<JournalLine>& journal)
{
    // Stays -1 when the child ended before it began any step.
    int step = -1;
    for (const auto& l : journal)
        if (l.what == "step")
            step = l.value.toInt();
    return step;
}

QString logTail(const QString& folder)
{
    const QByteArray log = readAll(folder + QStringLiteral("/log"));
    return QString::fromUtf8(log.right(1500));
}

struct Child {
    std::unique_ptr<QProcess> process;
    QString folder;
};

// Starts this same test program again, filtered down to one test, and tells it through the
// environment where to work. The sandbox home lies inside the folder, so a second start on the
// same folder sees the home that the first one left behind; the recovery check depends on this.
Child startChild(const QString& folder, const QString& test, const ChildOptions& o, const QString& logName)
{
    Child c;
    c.folder = folder;
    c.process = std::make_unique<QProcess>();
    QProcessEnvironment env = rwtest::childEnvironment();
    env.insert(QStringLiteral("RW_EDIT_FUZZ_CHILD"), folder);
    env.insert(QStringLiteral("RW_TEST_SANDBOX"), folder + QStringLiteral("/home"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + rwtest::largeScreenConfig());
    env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    if (!o.media.isEmpty())
        env.insert(QStringLiteral("RW_EDIT_FUZZ_MEDIA"), o.media);
    env.insert(QStringLiteral("RW_EDIT_FUZZ_SKIP"), o.skipped.join(QLatin1Char(',')));
    env.insert(QStringLiteral("RW_EDIT_FUZZ_PICTURES_FROM"), QString::number(o.picturesFrom));
    c.process->setProcessEnvironment(env);
    c.process->setProcessChannelMode(QProcess::MergedChannels);
    // A child ends with the run that started it, however that ends.
    c.process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // Appends, and each kind of start has its own log name, so the recovery's output does not mix
    // with that of the killed run.
    c.process->setStandardOutputFile(folder + QLatin1Char('/') + logName, QIODevice::Append);
    c.process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=EditFuzzChild.") + test});
    c.process->waitForStarted(30000);
    return c;
}

// SIGKILL cannot be caught, so the editor gets no chance to save or tidy up, which is what the
// recovery is tested against. The wait afterwards makes sure the process is gone before its files
// are read.
void killNow(QProcess* p)
{
    if (p->state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p->processId()), SIGKILL);
    p->waitForFinished(30000);
}

// Starts the editor again on the killed run's folder, takes the hash of what it recovered and
// looks it up among the states in the journal. The time between the first state missing from it
// and the kill is the work lost. Failures are put at the kill step, since the restarted child does
// not know which step that was and reports -1.
std::optional<Failure> checkRecovery(const Steps& steps, const ChildOptions& o, const QString& folder, qint64 killedAt)
{
    const int killStep = killIndex(steps);
    Child r = startChild(folder, QStringLiteral("RecoversTheDraft"), o, QStringLiteral("recovery-log"));
    if (!r.process->waitForFinished(180000)) {
        killNow(r.process.get());
        return Failure{QStringLiteral("hang"), killStep, QStringLiteral("the editor started again did not end within 3 min")};
    }
    bool present = false;
    const QByteArray result = readAll(folder + QStringLiteral("/recovered"));
    if (auto f = parseResult(result, &present))
        return Failure{f->invariant, killStep, f->detail};
    if (!present)
        return Failure{QStringLiteral("crash"), killStep,
                       QStringLiteral("the editor started again ended without a result (exit %1)\n%2")
                           .arg(r.process->exitCode())
                           .arg(QString::fromUtf8(readAll(folder + QStringLiteral("/recovery-log")).right(1500)))};
    const QByteArray recovered = readAll(folder + QStringLiteral("/recovered-state")).trimmed();
    // The states the editor was in, with the time each began.
    const auto journal = readJournal(folder);
    std::vector<std::pair<qint64, QByteArray>> states;
    for (const auto& l : journal)
        if (l.what == "state" && l.at <= killedAt)
            states.push_back({l.at, l.value});
    // The work lost may be as old as one draft interval plus some slack for writing.
    const qint64 allowed = KFDraftAutosaveIntervalMs + kDraftSlackMs;
    if (recovered == "none") {
        // No draft: the editor starts with nothing, which is the work only while the
        // timeline stood empty (at the start, or emptied since): no state after the
        // last empty one may be older than one interval.
        auto empty = [&](const QByteArray& hash) {
            const QByteArray text = readAll(folder + QStringLiteral("/states/") + QString::fromLatin1(hash) + QStringLiteral(".pve"));
            return !text.isEmpty() && !text.contains("\"MaterialType\"");
        };
        // Finds the first state after the last empty one. With states empty at 0, a clip at 4000,
        // empty at 9000 and a clip at 12000, after is 3, and a kill at 20000 gives 8000 ms without
        // a draft. If the last state is empty, after equals the size and nothing is missing.
        size_t after = 0;
        for (size_t i = 0; i < states.size(); ++i)
            if (empty(states[i].second))
                after = i + 1;
        if (after < states.size() && killedAt - states[after].first > allowed)
            return Failure{QStringLiteral("recovery"), killStep,
                           QStringLiteral("no draft to recover, though the project changed %1 ms before the kill")
                               .arg(killedAt - states[after].first)};
        return std::nullopt;
    }
    // The same text can occur more than once, for instance after an undo, so the last match
    // counts. If the states were A, B, A and A was recovered, nothing is lost.
    qsizetype last = -1;
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].second == recovered)
            last = qsizetype(i);
    if (last < 0)
        return Failure{QStringLiteral("recovery"), killStep,
                       QStringLiteral("the recovered project (%1) is no state the editor was in").arg(QString::fromLatin1(recovered))};
    if (size_t(last) + 1 < states.size()) {
        // The loss runs from the start of the first state that was not recovered, not from that of
        // the recovered one. If the next state began at 10000 and the kill came at 16000, 6000 ms
        // of work are gone, however long the recovered state had stood before.
        const qint64 lost = killedAt - states[size_t(last) + 1].first;
        if (lost > allowed)
            return Failure{QStringLiteral("recovery"), killStep,
                           QStringLiteral("the recovered project lacks the edits of the last %1 ms (the draft interval is %2 ms)")
                               .arg(lost)
                               .arg(KFDraftAutosaveIntervalMs)};
    }
    return std::nullopt;
}

} // namespace

// ---- the child's side ---------------------------------------------------------------------------

void Session::journal(const QByteArray& line)
{
    // An empty folder turns the journal off; recover() uses this for a while. The file is opened
    // and closed for every line, so a line written before the kill has already left the process
    // and survives it.
    if (folder.isEmpty())
        return;
    QFile f(folder + QStringLiteral("/journal"));
    if (f.open(QIODevice::Append))
        f.write(QByteArray::number(now()) + ' ' + line + '\n');
}

void Session::journalState(const QByteArray& text)
{
    // Only a text different from the last one noted makes a new state, so a state's time is when
    // it was first seen. Going back to an older text is journaled again, but its file, named by
    // the hash, is not written twice.
    if (folder.isEmpty() || text == m_lastJournaled)
        return;
    m_lastJournaled = text;
    const QByteArray hash = stateHash(text);
    const QString states = folder + QStringLiteral("/states");
    QDir().mkpath(states);
    const QString path = states + QLatin1Char('/') + QString::fromLatin1(hash) + QStringLiteral(".pve");
    if (!QFileInfo::exists(path))
        writeAll(path, text);
    // Written after the state's file, so that a hash in the journal has its text on disk for the
    // parent to read.
    journal("state " + hash);
}

// Plays the steps after the kill step while the parent counts down to the kill. It does not return
// to its caller: either the parent kills the process, or it writes a result and exits by itself.
void Session::runTail(const Steps& steps, int from)
{
    closePanels();
    stopPlaying();
    // The text is not used; the call is made so that the current state gets into the journal.
    projectText();
    // The edits after the kill step begin once the draft timer has written a draft
    // of the project as it stands: a loss is then measured from the timer's work,
    // not from the checks that held the event loop before.
    const QString draft = KFProjectSaving::draftFilePath();
    // Without a draft this is an invalid time, which differs from that of any file, so the first
    // draft to appear ends the wait below.
    const QDateTime before = draft.isEmpty() ? QDateTime() : QFileInfo(draft).lastModified();
    const bool wrote = QTest::qWaitFor(
        [&] {
            const QString path = KFProjectSaving::draftFilePath();
            return !path.isEmpty() && QFileInfo(path).lastModified() != before;
        },
        KFDraftAutosaveIntervalMs + kDraftSlackMs);
    // An empty timeline is no reason to expect a draft, so only a timeline with clips makes the
    // missing file a failure.
    if (!wrote && !timeline->allMaterialViews().isEmpty()) {
        writeAll(folder + QStringLiteral("/result"),
                 resultText(Failure{QStringLiteral("recovery"), from,
                                    QStringLiteral("the editor wrote no draft in %1 ms while it stood idle")
                                        .arg(KFDraftAutosaveIntervalMs + kDraftSlackMs)}));
        // _Exit runs no destructors and does not flush the output streams, so they are flushed by
        // hand first; otherwise the end of the log could be missing.
        std::fflush(nullptr);
        std::_Exit(0);
    }
    // The parent reads this line's time and sets the moment of the kill from it, so it must come
    // after the wait for the draft.
    journal("tail");
    for (int i = from + 1; i < int(steps.size()); ++i) {
        journal(QStringLiteral("step %1").arg(i).toUtf8());
        m_expectedWindows.clear();
        activateMainWindow();
        apply(steps[size_t(i)]);
        closePanels();
        stopPlaying();
        projectText();
        // A user's pace: about a second between edits.
        QTest::qWait(700 + (steps[size_t(i)].args.empty() ? 0 : steps[size_t(i)].args[0] % 600));
        // Taken a second time after the pause, so that a change which came in only while the
        // events ran is journaled too.
        projectText();
    }
    journal("tail-done");
    // The parent kills the process; should it not, the run ends here after a while.
    QTest::qWait(90000);
    writeAll(folder + QStringLiteral("/result"),
             resultText(Failure{QStringLiteral("hang"), from, QStringLiteral("the editor was not killed")}));
    std::fflush(nullptr);
    std::_Exit(0);
}

// Reads the draft before the editor starts, as the killed process left it, then launches the
// editor, answers yes to its question and compares the opened project with that draft. It writes
// the hash, or "none", to recovered-state for the parent, which judges from the journal how much
// work was lost.
std::optional<Failure> Session::recover()
{
    const QString draftPath = KFProjectSaving::draftFilePath();
    QFile f(draftPath);
    // The draft names the project it is the work of, which the recovered project, once
    // opened, no longer carries.
    static const QRegularExpression owner(QStringLiteral(",\"DraftOf\":\"(?:[^\"\\\\]|\\\\.)*\""));
    const QByteArray draft = !draftPath.isEmpty() && f.open(QIODevice::ReadOnly)
                                 ? QString::fromUtf8(withoutPlayhead(f.readAll())).remove(owner).toUtf8()
                                 : QByteArray();
    f.close();
    m_materialServer = startMaterialServer();
    AppDelegate* d = delegate();
    d->launch({});
    // Without a draft the editor must not ask anything. Whether there should have been one is left
    // to the parent, which has the journal.
    if (draft.isEmpty()) {
        writeAll(folder + QStringLiteral("/recovered-state"), "none\n");
        if (d->abnormalWC() && d->abnormalWC()->isVisible())
            return Failure{QStringLiteral("recovery"), -1, QStringLiteral("the recovery question came without a draft")};
        return std::nullopt;
    }
    if (!d->abnormalWC() || !QTest::qWaitForWindowExposed(d->abnormalWC()))
        return Failure{QStringLiteral("recovery"), -1, QStringLiteral("a draft was left, but the editor did not ask to recover it")};
    QTest::mouseClick(d->abnormalWC()->contentViewController()->yesButton(), Qt::LeftButton);
    if (!d->mainWC() || !QTest::qWaitFor([d] { return d->homeVC() && d->homeVC()->isOpenedFile(); }, 30000))
        return Failure{QStringLiteral("recovery"), -1, QStringLiteral("the draft did not open")};
    window = d->mainWC();
    hub = d->homeVC();
    timeline = hub->bottomMainView()->trackMainView()->contentView();
    settle();
    m_folder = rwtest::makeTempDir(QStringLiteral("recovered"));
    const QString keep = folder;
    folder.clear();  // the recovered project is no state of the run's journal
    const QByteArray recovered = projectText();
    folder = keep;
    writeAll(folder + QStringLiteral("/recovered-state"), stateHash(recovered) + '\n');
    writeAll(folder + QStringLiteral("/recovered.pve"), recovered);
    if (recovered != draft)
        return Failure{QStringLiteral("recovery"), -1,
                       QStringLiteral("the recovered project is not the draft (%1)").arg(firstDifference(draft, recovered))};
    return std::nullopt;
}

// ---- the parent's side --------------------------------------------------------------------------

std::optional<Failure> runInChild(const Steps& steps, const ChildOptions& o)
{
    // The folder carries all that passes between the two processes: the steps going in, and the
    // journal, log, states and result coming out.
    const QString folder = rwtest::makeTempDir(QStringLiteral("sequence"));
    writeSteps(folder + QStringLiteral("/steps"), steps, QString());
    Child c = startChild(folder, QStringLiteral("RunsTheSequence"), o, QStringLiteral("log"));
    const int killStep = killIndex(steps);
    const qint64 started = now();
    qint64 killAt = -1, killedAt = -1, lastLine = started;
    size_t lines = 0;
    while (!c.process->waitForFinished(100)) {
        const auto journal = readJournal(folder);
        // Any new whole line counts as progress and restarts the quiet period, so a slow sequence
        // that still journals is stopped by the total limit only.
        if (journal.size() != lines) {
            lines = journal.size();
            lastLine = now();
        }
        // The delay runs from the time the child wrote its "tail" line, not from when the parent
        // saw it, so the polling adds nothing to it. A tail at 2000 and an argument of 3000 make
        // the kill due at 5000; without an argument the delay is 5000 ms.
        if (killStep >= 0 && killAt < 0)
            for (const auto& l : journal)
                if (l.what == "tail")
                    killAt = l.at + (steps[size_t(killStep)].args.empty() ? 5000 : steps[size_t(killStep)].args[0]);
        if (killAt > 0 && now() >= killAt) {
            killNow(c.process.get());
            // Taken after the process has ended, so no state the child managed to journal is later
            // than this time.
            killedAt = now();
            break;
        }
        const bool quiet = now() - lastLine > qint64(o.quietSeconds) * 1000;
        if (quiet || now() - started > qint64(o.limitSeconds) * 1000) {
            killNow(c.process.get());
            return Failure{QStringLiteral("hang"), lastStepBegun(readJournal(folder)),
                           QStringLiteral("%1; the log ends:\n%2")
                               .arg(quiet ? QStringLiteral("no progress for %1 s").arg(o.quietSeconds)
                                          : QStringLiteral("the sequence took over %1 s").arg(o.limitSeconds),
                                    logTail(folder))};
        }
    }
    if (o.tally) {
        for (const auto& l : readJournal(folder)) {
            // The value has the form kind:applied:changed. "trim:1:0" adds one to drawn and one to
            // applied for "trim" and leaves changed as it is. Sequences stopped as hanging have
            // returned above and are not counted.
            const QList<QByteArray> parts = l.value.split(':');
            if (l.what != "acted" || parts.size() != 3)
                continue;
            KindTally& t = (*o.tally)[QString::fromUtf8(parts[0])];
            ++t.drawn;
            t.applied += parts[1] == "1";
            t.changed += parts[2] == "1";
        }
    }
    if (killedAt > 0) {
        auto f = checkRecovery(steps, o, folder, killedAt);
        if (!f && !qEnvironmentVariableIsSet("RW_KEEP_SANDBOX"))
            QDir(folder).removeRecursively();
        return f;
    }
    bool present = false;
    auto f = parseResult(readAll(folder + QStringLiteral("/result")), &present);
    if (!present) {
        // Qt reports an end by a signal as CrashExit. An ordinary exit without a result file is
        // treated as a crash as well, but the message gives its exit code.
        const bool signalled = c.process->exitStatus() == QProcess::CrashExit;
        return Failure{QStringLiteral("crash"), lastStepBegun(readJournal(folder)),
                       QStringLiteral("the editor %1; the log ends:\n%2")
                           .arg(signalled ? QStringLiteral("crashed") : QStringLiteral("ended with %1 and no result").arg(c.process->exitCode()),
                                logTail(folder))};
    }
    // The folder is removed only after a clean run and when RW_KEEP_SANDBOX is not set; after a
    // failure its path is printed so that it can be looked into.
    if (!f && !qEnvironmentVariableIsSet("RW_KEEP_SANDBOX"))
        QDir(folder).removeRecursively();
    else if (f)
        std::fprintf(stderr, "the sequence's folder: %s\n", qPrintable(folder));
    return f;
}

Steps shrinkInChildren(const Steps& steps, const Failure& failure, const ChildOptions& o, qint64 deadlineMs)
{
    // The steps up to the failing one, then smaller and smaller chunks left out
    // while the same invariant still breaks. The shape line and a kill step stay.
    auto stillFails = [&](const Steps& candidate) {
        // Once the time is up every candidate counts as not failing, so the shortest sequence
        // confirmed so far is what comes back.
        if (now() > deadlineMs)
            return false;
        const auto f = runInChild(candidate, o);
        return f && f->invariant == failure.invariant;
    };
    Steps best = steps;
    // With a failure at step 7 of 20, the first 8 steps are tried. A sequence with a kill step is
    // not cut this way, because its failures are put at the kill step while the edits behind them
    // come after it.
    if (failure.step >= 0 && size_t(failure.step) + 1 < steps.size() && killIndex(steps) < 0) {
        Steps prefix(steps.begin(), steps.begin() + failure.step + 1);
        if (stillFails(prefix))
            best = prefix;
    }
    auto fixed = [](const Step& s) { return s.is("shape") || s.is("kill"); };
    // The chunk halves each round: for 10 steps it is 5, 2, then 1. The break at 1 ends the loop
    // after the single steps have been tried.
    for (size_t chunk = std::max<size_t>(1, best.size() / 2); chunk >= 1 && now() < deadlineMs; chunk /= 2) {
        for (size_t at = 0; at < best.size() && now() < deadlineMs;) {
            Steps candidate;
            bool removed = false;
            for (size_t i = 0; i < best.size(); ++i) {
                if (i >= at && i < at + chunk && !fixed(best[i]))
                    removed = true;
                else
                    candidate.push_back(best[i]);
            }
            // After a successful cut, at stays where it is, because the steps behind the gap have
            // moved up into it. A chunk of nothing but fixed steps removes nothing, and no child
            // is started for it.
            if (removed && stillFails(candidate))
                best = candidate;
            else
                at += chunk;
        }
        if (chunk == 1)
            break;
    }
    return best;
}

QString makeSharedMedia()
{
    const QString folder = rwtest::makeTempDir(QStringLiteral("media"));
    const std::pair<QString, QString> made[] = {
        {QStringLiteral("red.png"), rwtest::makeColorPicture(QStringLiteral("red"), 320, 180)},
        {QStringLiteral("blue.png"), rwtest::makeColorPicture(QStringLiteral("0x2060c0"), 320, 180)},
        {QStringLiteral("clip.mp4"), rwtest::makeTestVideo(3, 320, 180)},
        {QStringLiteral("green.png"), rwtest::makeColorPicture(QStringLiteral("0x20c040"), 160, 120)},
        {QStringLiteral("small.mp4"), rwtest::makeTestVideo(2, 160, 120, 25, false)},
        {QStringLiteral("tone.mp3"), rwtest::makeTone(3)},
        {QStringLiteral("wipe.png"), rwtest::makeColorPicture(QStringLiteral("gray"), 320, 180)},
    };
    // The copies get fixed names in one new folder, whatever the makers called their files, so the
    // same name means the same kind of media in each run.
    for (const auto& [name, path] : made)
        QFile::copy(path, folder + QLatin1Char('/') + name);
    return folder;
}

} // namespace editfuzz
