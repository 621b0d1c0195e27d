// Rendering a project: read as the editor reads it, built and encoded as the export
// dialog builds and encodes it (KFExportRender), the progress on standard error.
#include "RenderCommand.h"

#include "KFExportRender.h"
#include "KFExportSuccessController.h"
#include "KFMaterialType.h"
#include "KFProjectManager+Open.h"
#include "KFProjectManager.h"
#include "KFTrackMaterialModel.h"
#include "SignalWatcher.h"
#include "VEMedia.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

using RC = RenderCommand;

void jsonLine(const QJsonObject& o)
{
    std::fprintf(stderr, "%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    std::fflush(stderr);
}

// Tells how the run ended: a message with its items, or for json one object of the end.
int ending(const RenderOptions& o, int status, const QString& message, const QStringList& details = {})
{
    if (o.progress == ProgressStyle::Json) {
        QJsonObject end{{QStringLiteral("event"), status == RC::Done ? QStringLiteral("done") : QStringLiteral("end")},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("output"), o.output}};
        if (!message.isEmpty())
            end.insert(QStringLiteral("message"), message);
        if (!details.isEmpty())
            end.insert(QStringLiteral("items"), QJsonArray::fromStringList(details));
        jsonLine(end);
    } else if (!message.isEmpty()) {
        renderMessage(message, details);
    }
    return status;
}

QString timeText(double seconds)
{
    const auto s = int64_t(std::max(0.0, std::round(seconds)));
    return s >= 3600 ? QString::asprintf("%lld:%02lld:%02lld", (long long)(s / 3600), (long long)(s / 60 % 60),
                                         (long long)(s % 60))
                     : QString::asprintf("%lld:%02lld", (long long)(s / 60), (long long)(s % 60));
}

// The progress on standard error: a line redrawn in place, plain lines, or json.
class ProgressReport
{
public:
    ProgressReport(ProgressStyle style, int64_t totalFrames, double spanSeconds)
        : m_style(style), m_total(totalFrames), m_span(spanSeconds)
    {
        m_clock.start();
    }
    void show(double percent, bool last = false)
    {
        percent = std::clamp(std::isfinite(percent) ? percent : 0.0, 0.0, 100.0);
        const double elapsed = m_clock.elapsed() / 1000.0;
        const auto frames = int64_t(std::llround(percent / 100.0 * double(m_total)));
        const double speed = elapsed > 0 ? percent / 100.0 * m_span / elapsed : 0;
        const double left = percent > 0.5 ? elapsed * (100.0 - percent) / percent : -1;
        switch (m_style) {
        case ProgressStyle::Terminal: {
            QString line = RenderCommand::tr("%1%  frame %2/%3  %4x  %5 left")
                               .arg(QString::number(percent, 'f', 1))
                               .arg(frames)
                               .arg(m_total)
                               .arg(QString::number(speed, 'f', 2))
                               .arg(left >= 0 ? timeText(left) : QStringLiteral("--:--"));
            std::fprintf(stderr, "\r\033[K%s%s", line.toLocal8Bit().constData(), last ? "\n" : "");
            std::fflush(stderr);
            break;
        }
        case ProgressStyle::Plain: {
            // A line for each whole percent at most once a second, and the last one.
            const int whole = int(percent);
            if (!last && (whole == m_lastWhole || m_clock.elapsed() - m_lastLineMs < 1000))
                return;
            m_lastWhole = whole;
            m_lastLineMs = m_clock.elapsed();
            const QString line = RenderCommand::tr("progress %1% frame %2/%3 speed %4x left %5")
                                     .arg(QString::number(percent, 'f', 1))
                                     .arg(frames)
                                     .arg(m_total)
                                     .arg(QString::number(speed, 'f', 2))
                                     .arg(left >= 0 ? timeText(left) : QStringLiteral("--:--"));
            std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
            std::fflush(stderr);
            break;
        }
        case ProgressStyle::Json: {
            QJsonObject o{{QStringLiteral("event"), QStringLiteral("progress")},
                          {QStringLiteral("percent"), std::round(percent * 10) / 10},
                          {QStringLiteral("frame"), qint64(frames)},
                          {QStringLiteral("frames"), qint64(m_total)},
                          {QStringLiteral("speed"), std::round(speed * 100) / 100},
                          {QStringLiteral("elapsed"), std::round(elapsed * 10) / 10}};
            if (left >= 0)
                o.insert(QStringLiteral("left"), std::round(left * 10) / 10);
            jsonLine(o);
            break;
        }
        case ProgressStyle::Auto:
        case ProgressStyle::None:
            break;
        }
    }

private:
    ProgressStyle m_style;
    int64_t m_total;
    double m_span;
    QElapsedTimer m_clock;
    int m_lastWhole = -1;
    qint64 m_lastLineMs = -1000000;
};

// The items of the project as the editor loads them (the load's notes told).
bool loadProject(const RenderOptions& o, KFProjectManager::MaterialDic* items, QString* why)
{
    const QString path = QFileInfo(o.project).absoluteFilePath();
    if (!QFileInfo(path).isFile()) {
        *why = RenderCommand::tr("the project “%1” does not exist").arg(o.project);
        return false;
    }
    const KFProjectOpenResult opened = KFProjectOpening::openFile(path);
    if (!opened) {
        *why = opened.errorMessage.isEmpty() ? RenderCommand::tr("the project “%1” cannot be read").arg(o.project)
                                             : opened.errorMessage;
        return false;
    }
    // The load runs on a thread of its own, as behind the editor's loading window.
    QFuture<KFProjectOpening::LoadResult> load = QtConcurrent::run([] { return KFProjectOpening::initProjectData(); });
    while (!load.isFinished()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    const KFProjectOpening::LoadResult result = load.result();
    if (!KFProjectOpening::finishLoad(result)) {
        *why = RenderCommand::tr("the project “%1” cannot be read").arg(o.project);
        return false;
    }
    const QString notes = KFProjectOpening::notesMessage(result.notes);
    if (!notes.isEmpty())
        renderMessage(notes);
    *items = KFProjectManager::sharedManager().materialArrayDic();
    bool any = false;
    for (const auto& row : std::as_const(*items))
        any = any || !row.isEmpty();
    if (!any) {
        *why = RenderCommand::tr("the project “%1” holds nothing to render").arg(o.project);
        return false;
    }
    return true;
}

double timelineSeconds(const KFProjectManager::MaterialDic& items)
{
    double end = 0;
    for (const auto& row : items)
        for (const auto& item : row)
            if (item)
                end = std::max(end, item->endTimeOnTimeline());
    return end;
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

// The encode's own thread, and the signals that stop it.
std::atomic<int> g_result{0};

} // namespace

int runRender(const RenderOptions& optionsIn)
{
    RenderOptions o = optionsIn;
    if (o.progress == ProgressStyle::Auto)
        o.progress = ::isatty(2) ? ProgressStyle::Terminal : ProgressStyle::Plain;
    setJsonMessages(o.progress == ProgressStyle::Json);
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
        return ending(o, 128 + signalled, RenderCommand::tr("stopped; nothing was written to “%1”").arg(o.output));
    };

    KFExportFormat format = KFExportFormatMp4;
    if (!KFExportRender::formatForPath(o.output, &format))
        return ending(o, RC::Usage,
                      RenderCommand::tr("the output “%1” must end in .mp4, .mkv, .mov, .avi, .wmv, .gif, .mp3 or .aac")
                          .arg(o.output));
    const bool audioFormat = format == KFExportFormatMp3 || format == KFExportFormatAac;
    if (audioFormat && (!o.size.isEmpty() || !o.fps.isEmpty() || !o.videoKbps.isEmpty() || o.segmentN))
        return ending(o, RC::Usage, RenderCommand::tr("“%1” holds sound only: no size, frame rate, video bit rate or segment")
                                         .arg(QFileInfo(o.output).fileName()));
    if (format == KFExportFormatGif && (o.audioOnly || !o.audioKbps.isEmpty()))
        return ending(o, RC::Usage, RenderCommand::tr("a gif holds no sound"));

    // The output's folder first: a render of an hour must not end in "cannot write".
    const QFileInfo outInfo(o.output);
    const QString folder = outInfo.absolutePath();
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable())
        return ending(o, RC::OutputFailed, RenderCommand::tr("the folder “%1” cannot be written").arg(folder));
    if (outInfo.isDir())
        return ending(o, RC::OutputFailed, RenderCommand::tr("“%1” is a folder").arg(o.output));

    KFProjectManager::MaterialDic items;
    QString why;
    const bool loaded = loadProject(o, &items, &why);
    if (signalled)
        return stopped();
    if (!loaded)
        return ending(o, RC::ProjectRefused, why);
    if (usesFile(items, o.output) || QFileInfo(o.output).absoluteFilePath() == QFileInfo(o.project).absoluteFilePath())
        return ending(o, RC::Usage, RenderCommand::tr("“%1” is a file of the project; choose another output").arg(o.output));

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
        return ending(o, RC::Usage, RenderCommand::tr("“%1” holds no sound").arg(QFileInfo(o.output).fileName()));

    KFExportRender::Composition built = KFExportRender::build(items, m, hasVideo);
    if (!built.handle)
        return ending(o, RC::Failed, built.failure);
    VE_COMPOSITION c = built.handle;
    QCoreApplication::processEvents(); // a signal that came while the composition was built
    if (signalled) {
        rdVEVirtualVideoDestory(c);
        return stopped();
    }
    QStringList missing;
    for (const auto& u : std::as_const(built.unavailable)) {
        using Unavailable = KFExportCompositionBuilder::Unavailable;
        const QString why = u.why == Unavailable::Missing      ? RenderCommand::tr("missing")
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
        return ending(o, RC::SourcesMissing, RenderCommand::tr("these sources are missing or cannot be read:"), missing);
    }
    if (!missing.isEmpty())
        renderMessage(RenderCommand::tr("rendering without these sources (their place is black or silent):"), missing);

    KFExportRender::setOutput(c, QFileInfo(o.output).absoluteFilePath(), m, hasVideo, hasAudio);
    const double fps = std::max<int64_t>(1, KFExportModel::intValue(m.r));
    const double whole = timelineSeconds(items);
    double span = whole;
    if (o.segmentN) {
        rdVESetExportSegment(c, o.segmentK, o.segmentN);
        span = whole / o.segmentN;
    } else if (o.from || o.to) {
        const int64_t from = o.from.value_or(0);
        rdVESetExportRange(c, from, o.to.value_or(-1));
        span = std::max(0.0, std::min(whole, o.to ? *o.to / 1e6 : whole) - from / 1e6);
    }
    const int init = rdVEEditMediaInit(c);
    if (init != RDVE_OK) {
        rdVEVirtualVideoDestory(c);
        const int status = init == RDVE_E_NOSPACE || init == RDVE_E_DENIED || init == RDVE_E_WRITE ? RC::OutputFailed
                                                                                                   : RC::Failed;
        return ending(o, status,
                      status == RC::OutputFailed
                          ? RenderCommand::outputNotWritten(KFExportSuccessController::reasonText(init), o.output)
                          : KFExportSuccessController::reasonText(init));
    }

    ProgressReport report(o.progress, hasVideo ? int64_t(std::llround(span * fps)) : 0, span);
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
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] { report.show(rdVEEditProgressEx(c)); });
    tick.start();
    report.show(0);
    if (!ended)
        loop.exec();
    encoder.join();
    tick.stop();
    const int result = g_result.load();
    if (result == RDVE_OK)
        report.show(100, true);
    else if (o.progress == ProgressStyle::Terminal)
        std::fputs("\n", stderr);
    rdVEVirtualVideoDestory(c);
    if (signalled)
        return stopped();
    switch (result) {
    case RDVE_OK:
        if (!missing.isEmpty())
            return ending(o, RC::Done, RenderCommand::tr("written to “%1” without %2 of its sources")
                                          .arg(o.output)
                                          .arg(missing.size()));
        return ending(o, RC::Done, QString());
    case RDVE_E_NOSPACE:
    case RDVE_E_DENIED:
    case RDVE_E_WRITE:
        return ending(o, RC::OutputFailed,
                      RenderCommand::outputNotWritten(KFExportSuccessController::reasonText(result), o.output));
    case RDVE_E_IO:
        return ending(o, RC::SourcesMissing, KFExportSuccessController::reasonText(result));
    default:
        return ending(o, RC::Failed, KFExportSuccessController::reasonText(result));
    }
}
