// Rendering a project: read as the editor reads it, built and encoded as the export
// dialog builds and encodes it (KFExportRender), the progress on standard error.
#include "RenderCommand.h"
#include "RenderPart.h"
#include "RenderProgress.h"

#include "KFExportRender.h"
#include "KFExportSuccessController.h"
#include "KFFileManager.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "SignalWatcher.h"
#include "VEMedia.h"
#include "rdve_output.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <optional>
#include <thread>

namespace {

using RC = RenderCommand;

// The items of the project as the editor loads them, and the load's notes to tell.
bool loadProject(const RenderOptions& o, KFProjectManager::MaterialDic* items, QString* notesText, QString* why)
{
    const QString path = QFileInfo(o.project).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        const QString undecodable = KFFileManager::undecodableNamePart(path);
        *why = undecodable.isEmpty() ? RenderCommand::tr("the project “%1” does not exist").arg(o.project)
                                     : RenderCommand::tr("the name “%1” is not valid UTF-8 text, which the editor "
                                                         "cannot use: rename it")
                                           .arg(undecodable);
        return false;
    }
    const KFProjectOpenResult opened = KFProjectOpening::openFile(path);
    if (!opened) {
        *why = opened.errorMessage.isEmpty() ? RenderCommand::tr("the project “%1” cannot be read").arg(o.project)
                                             : opened.errorMessage;
        return false;
    }
    // The records as the export dialog reads those of the open project: the text of the
    // file through the same reader, on a thread of its own, as behind the editor's
    // loading window.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = RenderCommand::tr("the project “%1” cannot be read").arg(o.project);
        return false;
    }
    const QByteArray text = file.readAll();
    file.close();
    QFuture<KFExportRender::Project> load = QtConcurrent::run([text] { return KFExportRender::readText(text); });
    while (!load.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const KFExportRender::Project project = load.result();
    if (!project.ok()) {
        *why = project.failure;
        return false;
    }
    KFProjectManager& pm = KFProjectManager::sharedManager();
    pm.setCategoryArray(project.rows);
    pm.setMaterialArrayDic(project.items);
    // Missing and unreadable files are the render's to name, in its own words, once the
    // composition tells which of them it needs; the editor's words of them would not hold.
    MappingNotes notes = project.notes;
    notes.missing.clear();
    notes.unreadable.clear();
    *notesText = KFProjectOpening::notesMessage(notes);
    *items = project.items;
    bool any = false;
    for (const auto& row : std::as_const(*items))
        any = any || !row.isEmpty();
    if (!any) {
        *why = RenderCommand::tr("the project “%1” holds nothing to render").arg(o.project);
        return false;
    }
    return true;
}

bool usesFile(const KFProjectManager::MaterialDic& items, const QString& path)
{
    const QString out = QFileInfo(path).absoluteFilePath();
    for (const auto& row : items)
        for (const auto& item : row)
            if (item)
                for (const QString& p : QStringList{item->filePath(), item->media()->reversePath()})
                    if (!p.isEmpty() && QFileInfo(p).absoluteFilePath() == out)
                        return true;
    return false;
}

// Every file the render reads: the clips (a reversed one's reversed copy), their
// transitions, the text templates, the effects.
QStringList sourcesOf(const KFProjectManager::MaterialDic& items)
{
    QStringList files;
    for (const auto& row : items)
        for (const auto& item : row) {
            if (!item)
                continue;
            const VEMediaPtr& media = item->media();
            files << (media && media->isReverse() && !media->reversePath().isEmpty() ? media->reversePath()
                                                                                     : item->filePath());
            if (item->transitionModel())
                files << item->transitionModel()->filePath();
        }
    return files;
}

// The span of the project a render writes is empty: --from past the end, or more
// segments than frames. Said with the project's length, as a usage error.
QString emptySpanText(const RenderOptions& o, double seconds, int64_t frames, double fps, bool hasVideo)
{
    const QString length = hasVideo ? RenderCommand::tr("%1 s long, %2 frames at %3 fps")
                                          .arg(QString::number(seconds, 'f', 2))
                                          .arg(frames)
                                          .arg(fps)
                                    : RenderCommand::tr("%1 s long").arg(QString::number(seconds, 'f', 2));
    if (o.segmentN)
        return RenderCommand::tr("--segment %1/%2: the project is %3, so it has at most %4 segments")
            .arg(o.segmentK)
            .arg(o.segmentN)
            .arg(length)
            .arg(frames);
    if (o.from && (!o.to || *o.from / 1e6 >= seconds))
        return RenderCommand::tr("--from %1 lies past the end: the project is %2")
            .arg(QString::number(*o.from / 1e6))
            .arg(length);
    return RenderCommand::tr("no frame lies between --from %1 and --to %2: the project is %3")
        .arg(QString::number(o.from.value_or(0) / 1e6))
        .arg(QString::number(o.to.value_or(0) / 1e6))
        .arg(length);
}

// The engine's reason for a failed encode as an ending of the command.
int encodeFailure(const RenderOptions& o, int code, const QString& emptySpan, const QString& source = {})
{
    switch (code) {
    case RDVE_E_NOSPACE:
    case RDVE_E_DENIED:
    case RDVE_E_WRITE:
        return renderEnding(o, RC::OutputFailed,
                            RenderCommand::outputNotWritten(KFExportSuccessController::reasonText(code), o.output));
    case RDVE_E_IO:
        if (!source.isEmpty())
            return renderEnding(o, RC::SourcesMissing, RenderCommand::tr("this source cannot be read to its end:"),
                                {QDir::toNativeSeparators(source)});
        return renderEnding(o, RC::SourcesMissing, KFExportSuccessController::reasonText(code));
    case RDVE_E_STATE: // nothing of the timeline lies in the span asked for
        return renderEnding(o, RC::Usage, emptySpan);
    default:
        return renderEnding(o, RC::Failed, KFExportSuccessController::reasonText(code));
    }
}

// The encode's own thread, and the signals that stop it.
std::atomic<int> g_result{0};

} // namespace

int runRender(const RenderOptions& optionsIn)
{
    RenderOptions o = optionsIn;
    o.progress = settleProgressStyle(o.progress);
    // SIGINT and SIGTERM end the run from the start: while the project is read and built
    // they stop it where it stands (nothing is written yet), while encoding they stop the
    // encode, which removes its temporary file.
    int signalled = 0;
    SignalWatcher watcher({SIGINT, SIGTERM});
    QObject::connect(&watcher, &SignalWatcher::signalled, &watcher, [&](int sig) {
        if (!signalled)
            signalled = sig;
    });
    const auto stopped = [&] {
        return renderEnding(o, 128 + signalled, RenderCommand::tr("stopped; nothing was written to “%1”").arg(o.output));
    };

    KFExportFormat format = KFExportFormatMp4;
    if (!KFExportRender::formatForPath(o.output, &format))
        return renderEnding(o, RC::Usage,
                            RenderCommand::tr("the output “%1” must end in .mp4, .mkv, .mov, .avi, .wmv, .gif, .mp3 or .aac")
                                .arg(o.output));
    const bool audioFormat = format == KFExportFormatMp3 || format == KFExportFormatAac;
    if (audioFormat && (!o.size.isEmpty() || !o.fps.isEmpty() || !o.videoKbps.isEmpty() || o.segmentN))
        return renderEnding(o, RC::Usage,
                            RenderCommand::tr("“%1” holds sound only: no size, frame rate, video bit rate or segment")
                                .arg(QFileInfo(o.output).fileName()));
    if (format == KFExportFormatGif && (o.audioOnly || !o.audioKbps.isEmpty()))
        return renderEnding(o, RC::Usage, RenderCommand::tr("a gif holds no sound"));

    // The output's folder first: a render of an hour must not end in "cannot write".
    const QFileInfo outInfo(o.output);
    const QString folder = outInfo.absolutePath();
    if (const QString undecodable = KFFileManager::undecodableNamePart(folder); !undecodable.isEmpty())
        return renderEnding(o, RC::OutputFailed,
                            RenderCommand::tr("the name “%1” is not valid UTF-8 text, which the editor cannot use: "
                                              "rename it")
                                .arg(undecodable));
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        return renderEnding(o, RC::OutputFailed, RenderCommand::tr("the folder “%1” cannot be written").arg(folder));
    if (outInfo.isDir())
        return renderEnding(o, RC::OutputFailed, RenderCommand::tr("“%1” is a folder").arg(o.output));

    KFProjectManager::MaterialDic items;
    QString why;
    QString loadNotes;
    const bool loaded = loadProject(o, &items, &loadNotes, &why);
    if (signalled)
        return stopped();
    if (!loaded)
        return renderEnding(o, RC::ProjectRefused, why);
    if (usesFile(items, o.output) || QFileInfo(o.output).absoluteFilePath() == QFileInfo(o.project).absoluteFilePath())
        return renderEnding(o, RC::Usage,
                            RenderCommand::tr("“%1” is a file of the project; choose another output").arg(o.output));

    KFExportModel m = KFExportRender::dialogDefaults(format);
    if (!o.size.isEmpty())
        m.setS(o.size);
    if (!o.fps.isEmpty())
        m.r = o.fps;
    if (!o.videoKbps.isEmpty())
        m.b = o.videoKbps;
    if (!o.audioKbps.isEmpty())
        m.ab = o.audioKbps;
    const bool hasVideo = m.hasVideo() && !o.audioOnly;
    const bool hasAudio = m.hasAudio() && !o.segmentN;
    if (o.audioOnly && !m.hasAudio())
        return renderEnding(o, RC::Usage, RenderCommand::tr("“%1” holds no sound").arg(QFileInfo(o.output).fileName()));
    // Encoders of 4:2:0 pictures take even sides only; the engine would round down unsaid.
    if (hasVideo && ((m.width | m.height) & 1)) {
        const QString asked = m.s();
        m.setS(QStringLiteral("%1x%2").arg(m.width & ~int64_t(1)).arg(m.height & ~int64_t(1)));
        renderMessage(RenderCommand::tr("the size %1 is rounded to %2: the encoders take even sides only").arg(asked, m.s()));
    }

    // The span written, and whether the project holds it.
    const double fps = double(std::max<int64_t>(1, KFExportModel::intValue(m.r)));
    const double whole = double(KFExportRender::filmEnd(items)) / 1e6;
    const int64_t allFrames = std::max<int64_t>(1, std::llround(whole * fps));
    const QString emptySpan = emptySpanText(o, whole, allFrames, fps, hasVideo);
    double span = whole;
    if (o.segmentN) {
        if (o.segmentN > allFrames)
            return renderEnding(o, RC::Usage, emptySpan);
        span = whole / o.segmentN;
    } else if (o.from || o.to) {
        const int64_t from = o.from.value_or(0);
        if (from / 1e6 >= whole || (hasVideo && int64_t(std::ceil(from / 1e6 * fps - 1e-9)) >= allFrames))
            return renderEnding(o, RC::Usage, emptySpan);
        span = std::max(0.0, std::min(whole, o.to ? *o.to / 1e6 : whole) - from / 1e6);
    }

    KFExportRender::Composition built = KFExportRender::build(items, m, hasVideo);
    if (!built.handle)
        return renderEnding(o, RC::Failed, built.failure);
    VE_COMPOSITION c = built.handle;
    QCoreApplication::processEvents(); // a signal that came while the composition was built
    if (signalled) {
        rdVEVirtualVideoDestory(c);
        return stopped();
    }
    QStringList missing;
    for (const auto& u : std::as_const(built.unavailable)) {
        using Unavailable = KFExportCompositionBuilder::Unavailable;
        // A FIFO or a device is named as the editor's loading note names it.
        const QString special =
            u.why == Unavailable::Unreadable ? KFFileManager::packageFileProblem(u.path, 0) : QString();
        const QString why = !special.isEmpty()                 ? special
                            : u.why == Unavailable::Missing    ? RenderCommand::tr("missing")
                            : u.why == Unavailable::Unreadable ? RenderCommand::tr("cannot be read")
                                                               : RenderCommand::tr("cannot be added");
        const QString name = !u.path.isEmpty() ? QDir::toNativeSeparators(u.path)
                             : u.item          ? u.item->name()
                                               : QString();
        const QString line = RenderCommand::tr("%1 (%2)").arg(name, why);
        if (!missing.contains(line))
            missing.append(line);
    }
    if (!missing.isEmpty() && !o.allowMissing) {
        rdVEVirtualVideoDestory(c);
        return renderEnding(o, RC::SourcesMissing, RenderCommand::tr("these sources are missing or cannot be read:"),
                            missing);
    }
    // The load's notes are told of a render that goes on: one refused for its sources has
    // named them in its own words (the editor's "do not show" would not hold).
    if (!loadNotes.isEmpty())
        renderMessage(loadNotes);
    if (!missing.isEmpty())
        renderMessage(RenderCommand::tr("rendering without these sources (their place is black or silent):"), missing);
    if (o.check) {
        rdVEVirtualVideoDestory(c);
        return renderEnding(o, RC::Done, RenderCommand::tr("“%1” renders: %2 s%3")
                                             .arg(o.project, QString::number(span, 'f', 2),
                                                  hasVideo ? RenderCommand::tr(", %1 frames").arg(std::llround(span * fps))
                                                           : QString()));
    }

    // A part records which part of which render it is, from which sources, and what it
    // holds; one already there is kept on --resume when it is this very part, whole.
    std::optional<RenderPart> part;
    if (o.segmentN || o.audioOnly) {
        part.emplace();
        part->project = projectDigest(o.project);
        part->projectName = QFileInfo(o.project).fileName();
        part->container = outInfo.suffix().toLower();
        part->settings = o.segmentN ? QStringLiteral("%1 %2 %3 fps %4 kbit/s").arg(m.vcodec, m.s(), m.r, m.b)
                                    : QStringLiteral("%1 %2 kbit/s %3 Hz %4 ch").arg(m.acodec, m.ab, m.ar, m.ac);
        part->segment = o.segmentK;
        part->segments = o.segmentN;
        part->span = !o.segmentN && (o.from || o.to);
        if (part->span) {
            part->from = o.from.value_or(0);
            part->to = o.to.value_or(-1);
        }
        part->sources = sourcesDigest(sourcesOf(items), &part->sourcesMissing);
        part->sourcesMissing = part->sourcesMissing || !missing.isEmpty();
        // What the engine writes of the composition's length (counted as it counts).
        const int64_t duration = rdVEGetDuration(c);
        const AVRational rate = av_d2q(fps, 1001000);
        const int64_t frames = std::max<int64_t>(1, av_rescale_q(duration, AV_TIME_BASE_Q, av_inv_q(rate)));
        const int64_t sampleRate = std::max<int64_t>(1, KFExportModel::intValue(m.ar));
        const int64_t samples = av_rescale(duration, sampleRate, 1000000);
        if (o.segmentN) {
            part->frames = frames * o.segmentK / o.segmentN - frames * (o.segmentK - 1) / o.segmentN;
        } else {
            const int64_t first = std::min(samples, av_rescale(part->from, sampleRate, 1000000));
            const int64_t end = part->to >= 0 ? std::min(samples, av_rescale(part->to, sampleRate, 1000000)) : samples;
            part->samples = std::max<int64_t>(0, end - first);
        }
        if (o.resume && outInfo.isFile()) {
            const std::optional<RenderPart> there = readRenderPart(o.output);
            // A part proven where it was made is checked by its packets; one from before
            // parts were proven, by decoding it.
            if (there && there->samePartAs(*part)
                && (there->packets.isEmpty() ? checkHolds(o.output, *there) : checkSealed(o.output, *there)).isEmpty()) {
                rdVEVirtualVideoDestory(c);
                return renderEnding(o, RC::Done, RenderCommand::tr("“%1” already is %2 of this render; it is kept")
                                                     .arg(o.output, part->what()));
            }
        }
    }

    KFExportRender::setOutput(c, QFileInfo(o.output).absoluteFilePath(), m, hasVideo, hasAudio);
    if (part)
        rdVESetOutputTag(c, kRenderPartTag, part->toText().toUtf8().constData());
    if (o.segmentN)
        rdVESetExportSegment(c, o.segmentK, o.segmentN);
    else if (o.from || o.to)
        rdVESetExportRange(c, o.from.value_or(0), o.to.value_or(-1));
    const int init = rdVEEditMediaInit(c);
    if (init != RDVE_OK) {
        rdVEVirtualVideoDestory(c);
        return encodeFailure(o, init, emptySpan);
    }

    RenderProgress report(o.progress, hasVideo ? int64_t(std::llround(span * fps)) : 0, span);
    QEventLoop loop;
    std::atomic<bool> ended{false};
    std::thread encoder([c, &ended, &loop] {
        g_result = rdVEEditMedia(c);
        ended = true;
        QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QObject::connect(&watcher, &SignalWatcher::signalled, &loop, [&](int) {
        // Synchronous: the encode has ended and its temporary file is gone when it returns.
        rdVEEditStop(c);
    });
    if (signalled) // came while the encode was being set up
        rdVEEditStop(c);
    QTimer tick;
    tick.setInterval(o.progress == ProgressStyle::Terminal ? 250 : 1000);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!ended)
            report.show(rdVEEditProgressEx(c));
    });
    tick.start();
    report.show(0);
    if (!ended)
        loop.exec();
    encoder.join();
    tick.stop();
    const int result = g_result.load();
    QString failedSource;
    if (result == RDVE_E_IO) {
        QByteArray path(rdVEEditFailedSource(c, nullptr, 0) + 1, '\0');
        if (path.size() > 1 && rdVEEditFailedSource(c, path.data(), int(path.size())) > 0)
            failedSource = QString::fromUtf8(path.constData());
    }
    if (result == RDVE_OK)
        report.show(100, true);
    else
        report.close();
    rdVEVirtualVideoDestory(c);
    if (signalled)
        return stopped();
    if (result != RDVE_OK)
        return encodeFailure(o, result, emptySpan, failedSource);
    // A part proves itself here, where it was made, so that the join need not decode it
    // (in the containers the join writes).
    if (part && QStringList{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv")}.contains(part->container)) {
        if (const QString why = sealPart(o.output, *part); !why.isEmpty())
            return renderEnding(o, RC::Failed, RenderCommand::tr("the part was written but is not whole: %1").arg(why));
    }
    if (!missing.isEmpty())
        return renderEnding(o, RC::Done,
                            RenderCommand::tr("written to “%1” without %2 of its sources").arg(o.output).arg(missing.size()));
    return renderEnding(o, RC::Done, QString());
}
