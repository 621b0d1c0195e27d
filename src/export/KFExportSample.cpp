#include "KFExportSample.h"

#include "Dispatch.h"
#include "KFExportRender.h"
#include "rdve.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace KFExportSample {

namespace {

// How long each measured span is, and how many are taken at most.
constexpr double kSpanSeconds = 1.0;
constexpr int kMostSpans = 3;
// H.264's spans run at this many times the export's rate (see measures()).
constexpr double kAverageRateSpanFactor = 2.0;

struct Span {
    VE_COMPOSITION handle = nullptr;
    QString path;
    int frames = 0;
};

struct Run {
    QTemporaryDir dir;
    std::vector<Span> pairs;  // for each place: one frame, then the span
    std::atomic<int> left{0};
    std::vector<int> results;
    double mostLaterFrameBytes = 0;  // a later frame's bytes at the export's rate; 0: no rate
};

double framesPerSecond(const KFExportModel& s)
{
    return double(std::max<int64_t>(1, KFExportModel::intValue(s.r)));
}

// Builds the encodes of the places (main thread); false when any cannot be made.
bool prepare(Run& run, const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
             const QString& extension)
{
    if (!run.dir.isValid() || !(seconds > 0) || !std::isfinite(seconds))
        return false;
    const double fps = framesPerSecond(settings);
    const double frame = 1.0 / fps;
    const double span = std::min(seconds, kSpanSeconds);
    const int places = seconds >= kMostSpans * kSpanSeconds ? kMostSpans : 1;
    KFExportModel spanSettings = settings;
    const int64_t rate = KFExportModel::intValue(settings.b);
    // An encoder with a rate spends no more than it on a second of the film: a span
    // spends more while its rate control finds its feet, or at a raised rate.
    if (settings.vcodec != QLatin1String("gif") && rate > 0)
        run.mostLaterFrameBytes = double(rate) * 1000 / 8 / fps;
    if (settings.vcodec == QLatin1String("h264") && rate > 0)
        spanSettings.b = QString::number(int64_t(double(rate) * kAverageRateSpanFactor));
    for (int i = 0; i < places; ++i) {
        // Spread evenly: the middles of equal thirds (or the film's start).
        const double start = places == 1 ? 0 : std::max(0.0, (i + 0.5) * seconds / places - span / 2);
        for (const double length : {frame, span}) {
            Span s;
            KFExportRender::Composition built = KFExportRender::build(rows, settings, true);
            if (!built.handle)
                return false;
            s.handle = built.handle;
            s.path = run.dir.filePath(QStringLiteral("sample%1_%2.%3").arg(i).arg(run.pairs.size()).arg(extension));
            s.frames = std::max(1, int(std::lround(length * fps)));
            run.pairs.push_back(s);
            KFExportRender::setOutput(s.handle, s.path, spanSettings, true, false);
            const auto from = int64_t(std::llround(start * 1e6));
            const auto to = int64_t(std::llround((start + length) * 1e6));
            if (rdVESetExportRange(s.handle, from, std::max(to, from + 1)) != RDVE_OK ||
                rdVEEditMediaInit(s.handle) != RDVE_OK)
                return false;
        }
    }
    return !run.pairs.empty();
}

SampleCost finish(Run& run)
{
    SampleCost cost;
    double first = 0, later = 0;
    int places = 0;
    bool ok = run.results.size() == run.pairs.size();
    for (size_t i = 0; ok && i + 1 < run.pairs.size(); i += 2) {
        const Span& one = run.pairs[i];
        const Span& span = run.pairs[i + 1];
        if (run.results[i] != 1 || run.results[i + 1] != 1) {
            ok = false;
            break;
        }
        const double a = double(QFileInfo(one.path).size()), b = double(QFileInfo(span.path).size());
        if (!(a > 0) || !(b > 0)) {
            ok = false;
            break;
        }
        first += a;
        double frameBytes = span.frames > 1 ? std::max(0.0, b - a) / (span.frames - 1) : 0;
        if (run.mostLaterFrameBytes > 0)
            frameBytes = std::min(frameBytes, run.mostLaterFrameBytes);
        later += frameBytes;
        ++places;
    }
    for (Span& s : run.pairs)
        if (s.handle)
            rdVEVirtualVideoDestory(s.handle);
    run.pairs.clear();
    if (!ok || places == 0)
        return cost;
    cost.firstFrameBytes = first / places;
    cost.laterFrameBytes = later / places;
    cost.ok = true;
    return cost;
}

} // namespace

bool measures(const KFExportModel& settings)
{
    return settings.hasVideo();
}

int64_t pictureKilobytes(const SampleCost& cost, double seconds, const KFExportModel& settings)
{
    if (!cost.ok || !(seconds > 0) || !std::isfinite(seconds))
        return 0;
    const double frames = std::max(1.0, std::ceil(seconds * framesPerSecond(settings) - 1e-6));
    const double bytes = cost.firstFrameBytes + (frames - 1) * cost.laterFrameBytes;
    return int64_t(std::llround(std::min(bytes / 1000, 1e15)));
}

void measureLater(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
                  const QString& extension, QObject* context, std::function<void(const SampleCost&)> done)
{
    auto run = std::make_shared<Run>();
    QPointer<QObject> guard(context);
    if (!prepare(*run, rows, seconds, settings, extension)) {
        const SampleCost none = finish(*run);
        QMetaObject::invokeMethod(qApp, [guard, done, none] {
            if (guard && done)
                done(none);
        }, Qt::QueuedConnection);
        return;
    }
    run->results.assign(run->pairs.size(), 0);
    run->left = int(run->pairs.size());
    for (size_t i = 0; i < run->pairs.size(); ++i) {
        dispatch::longAsync([run, i, guard, done] {
            run->results[i] = rdVEEditMedia(run->pairs[i].handle);
            if (--run->left > 0)
                return;
            QMetaObject::invokeMethod(qApp, [run, guard, done] {
                const SampleCost cost = finish(*run);
                if (guard && done)
                    done(cost);
            }, Qt::QueuedConnection);
        });
    }
}

SampleCost measure(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
                   const QString& extension)
{
    SampleCost result;
    bool finished = false;
    QObject context;
    measureLater(rows, seconds, settings, extension, &context, [&](const SampleCost& c) {
        result = c;
        finished = true;
    });
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return result;
}

} // namespace KFExportSample
