#include "KFExportSample.h"

#include "Dispatch.h"
#include "KFExportRender.h"
#include "KFMaterialType.h"
#include "rdve.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace KFExportSample {

namespace {

// How long each measured span is, and how many are taken at most.
constexpr double kSpanSeconds = 1.0;
constexpr int kMostSpans = 4;
// H.264's spans run at this many times the export's rate (see measures()).
constexpr double kAverageRateSpanFactor = 2.0;
// An encoder with a rate over the whole film, where a clip plays: the rate a still or an
// empty stretch before left unspent is spent on the next clip that takes it, up to about
// kCatchingUpFactor times what its span measured. H.264's spans start cold: settled in
// the film, its encoder spends about a tenth more on the same pictures. (A still costs
// what its span measured: the film's encoder has no more to refine in it than the span's.)
constexpr double kSettledFactor = 1.1;
constexpr double kCatchingUpFactor = 1.6;
// H.264's spans are encoded with this many threads, whatever the machine. With the
// encoder's own choice (about one and a half a core), a span of one second on eight cores
// had most of its frames in flight before the rate control heard what the first ones
// cost, and a still of fine detail measured 0.56 of the file (0.98 on two cores); the
// spans run side by side anyway. (The other encoders' threads cut a picture into slices,
// which the film's encoder does alike: theirs are left as the film's.)
constexpr int kSpanEncoderThreads = 2;

// A stretch of the film over which the same items show: what it costs is measured on a
// span inside it or, past the spans there are, taken from the measured stretch most
// alike in the files it shows (else one as still or as moving as it is).
struct Stretch {
    double from = 0, to = 0;
    QStringList files;    // the files shown, sorted
    bool moving = false;  // a clip or an overlay plays in it
    int place = -1;       // its span's index in the run's places, -1: none
};

struct Span {
    VE_COMPOSITION handle = nullptr;
    QString path;
    int frames = 0;
    int place = 0;
    bool ownQuality = false;  // encoded at the encoder's own quality, not at a rate
};

struct Run {
    QTemporaryDir dir;
    std::vector<Span> pairs;  // for each place: one frame, then the span (H.264's stills: twice)
    std::vector<Stretch> stretches;
    std::atomic<int> left{0};
    std::atomic<bool> stopped{false};
    std::vector<int> results;
    double seconds = 0, fps = 25;
    double rateFrameBytes = 0;  // a frame's share of the export's rate; 0: no rate
    bool averageRate = false;   // H.264: a rate over the whole film
    bool gif = false;
};

double framesPerSecond(const KFExportModel& s)
{
    return double(std::max<int64_t>(1, KFExportModel::intValue(s.r)));
}

bool shows(const KFTrackMaterialModel& item)
{
    return !item.isOffline() && item.materialType() != KFMaterialTypeAudio;
}

bool moves(const KFTrackMaterialModel& item)
{
    const uint64_t t = item.materialType();
    return t == KFMaterialTypeOverlay ||
           ((t == KFMaterialTypeVideo || t == KFMaterialTypePIPVideo) && !item.isImage());
}

// The stretches of the film, in order, cut wherever an item starts or ends. One sweep
// over the items' starts and ends: a project of thousands of items is cut in as little.
std::vector<Stretch> stretchesOf(const KFProjectManager::MaterialDic& rows, double seconds)
{
    struct Shown {
        double from, to;
        QString file;
        bool moving;
    };
    std::vector<Shown> shown;
    std::vector<double> cuts{0, seconds};
    for (const auto& row : rows)
        for (const auto& item : row) {
            if (!item || !shows(*item))
                continue;
            const double from = item->mediaOriginTime(), to = item->endTimeOnTimeline();
            if (!std::isfinite(from) || !std::isfinite(to) || !(from < to))
                continue;
            shown.push_back({from, to, item->filePath(), moves(*item)});
            for (const double t : {from, to})
                if (t > 0 && t < seconds)
                    cuts.push_back(t);
        }
    std::sort(cuts.begin(), cuts.end());
    std::vector<const Shown*> byStart, byEnd;
    for (const Shown& x : shown) {
        byStart.push_back(&x);
        byEnd.push_back(&x);
    }
    std::sort(byStart.begin(), byStart.end(), [](const Shown* a, const Shown* b) { return a->from < b->from; });
    std::sort(byEnd.begin(), byEnd.end(), [](const Shown* a, const Shown* b) { return a->to < b->to; });
    std::map<QString, int> files;  // the files of the items shown at the sweep's time, counted
    int moving = 0;
    size_t started = 0, ended = 0;
    std::vector<Stretch> out;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        if (cuts[i + 1] - cuts[i] < 1e-3)
            continue;
        // The items shown in its middle: started at or before it and not ended by it.
        const double mid = (cuts[i] + cuts[i + 1]) / 2;
        for (; started < byStart.size() && byStart[started]->from <= mid; ++started) {
            ++files[byStart[started]->file];
            moving += byStart[started]->moving ? 1 : 0;
        }
        for (; ended < byEnd.size() && byEnd[ended]->to <= mid; ++ended) {
            const auto f = files.find(byEnd[ended]->file);
            if (f != files.end() && --f->second == 0)
                files.erase(f);
            moving -= byEnd[ended]->moving ? 1 : 0;
        }
        Stretch s{cuts[i], cuts[i + 1], {}, moving > 0, -1};
        for (const auto& [file, count] : files)
            s.files << file;
        if (!out.empty() && out.back().files == s.files && out.back().moving == s.moving)
            out.back().to = s.to;
        else
            out.push_back(s);
    }
    return out;
}

// Builds the encodes of the places (main thread); false when any cannot be made.
bool prepare(Run& run, const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
             const QString& extension)
{
    if (!run.dir.isValid() || !(seconds > 0) || !std::isfinite(seconds))
        return false;
    run.seconds = seconds;
    run.fps = framesPerSecond(settings);
    const double frame = 1.0 / run.fps;
    const double span = std::min(seconds, kSpanSeconds);
    KFExportModel spanSettings = settings;
    const int64_t rate = KFExportModel::intValue(settings.b);
    run.gif = settings.vcodec == QLatin1String("gif");
    if (!run.gif && rate > 0)
        run.rateFrameBytes = double(rate) * 1000 / 8 / run.fps;
    run.averageRate = settings.vcodec == QLatin1String("h264") && rate > 0;
    if (run.averageRate)
        spanSettings.b = QString::number(int64_t(double(rate) * kAverageRateSpanFactor));
    run.stretches = stretchesOf(rows, seconds);
    if (run.stretches.empty())
        run.stretches.push_back(Stretch{0, seconds, {}, false, -1});
    // A scene: stretches one after another that share a file (a clip under a caption that
    // comes and goes). The longest stretch of each of the longest scenes is measured, in its
    // middle; places left over go to the longest stretches not measured.
    const auto length = [&](size_t i) { return run.stretches[i].to - run.stretches[i].from; };
    std::vector<std::vector<size_t>> scenes;
    for (size_t i = 0; i < run.stretches.size(); ++i) {
        const bool goesOn = i > 0 && std::any_of(run.stretches[i].files.begin(), run.stretches[i].files.end(),
                                                 [&](const QString& f) { return run.stretches[i - 1].files.contains(f); });
        if (!goesOn)
            scenes.emplace_back();
        scenes.back().push_back(i);
    }
    const auto sceneLength = [&](const std::vector<size_t>& scene) {
        double sum = 0;
        for (const size_t i : scene)
            sum += length(i);
        return sum;
    };
    std::stable_sort(scenes.begin(), scenes.end(),
                     [&](const auto& a, const auto& b) { return sceneLength(a) > sceneLength(b); });
    std::vector<size_t> order, rest;
    for (const auto& scene : scenes) {
        const size_t longest = *std::max_element(scene.begin(), scene.end(),
                                                 [&](size_t a, size_t b) { return length(a) < length(b); });
        order.push_back(longest);
        for (const size_t i : scene)
            if (i != longest)
                rest.push_back(i);
    }
    order.resize(std::min<size_t>(order.size(), kMostSpans));
    std::stable_sort(rest.begin(), rest.end(), [&](size_t a, size_t b) { return length(a) > length(b); });
    for (size_t i = 0; i < rest.size() && order.size() < size_t(kMostSpans); ++i)
        order.push_back(rest[i]);
    // H.264's stills in a film that moves somewhere are measured a second time at the
    // encoder's own quality (see laterBytes()).
    KFExportModel ownQuality = settings;
    ownQuality.b = QStringLiteral("0");
    const bool anyMoving = std::any_of(run.stretches.begin(), run.stretches.end(),
                                       [](const Stretch& s) { return s.moving; });
    int places = 0;
    for (const size_t k : order) {
        Stretch& st = run.stretches[k];
        st.place = places++;
        const double start = std::clamp((st.from + st.to) / 2 - span / 2, 0.0, std::max(0.0, seconds - span));
        std::vector<std::pair<double, bool>> encodes{{frame, false}, {span, false}};
        if (run.averageRate && anyMoving && !st.moving)
            encodes.insert(encodes.end(), {{frame, true}, {span, true}});
        for (const auto& [length, own] : encodes) {
            Span s;
            s.place = st.place;
            s.ownQuality = own;
            KFExportRender::Composition built = KFExportRender::build(rows, settings, true);
            if (!built.handle)
                return false;
            s.handle = built.handle;
            s.path = run.dir.filePath(QStringLiteral("sample%1_%2.%3").arg(st.place).arg(run.pairs.size()).arg(extension));
            s.frames = std::max(1, int(std::lround(length * run.fps)));
            run.pairs.push_back(s);
            KFExportRender::setOutput(s.handle, s.path, own ? ownQuality : spanSettings, true, false);
            const auto from = int64_t(std::llround(start * 1e6));
            const auto to = int64_t(std::llround((start + length) * 1e6));
            if (rdVESetExportRange(s.handle, from, std::max(to, from + 1)) != RDVE_OK ||
                (run.averageRate && rdVESetExportThreads(s.handle, kSpanEncoderThreads) != RDVE_OK) ||
                rdVEEditMediaInit(s.handle) != RDVE_OK)
                return false;
        }
    }
    return !run.pairs.empty();
}

// What a measured place tells: its first frame's bytes and a later frame's; an H.264
// still's later frame also at the encoder's own quality (own: measured so).
struct Measured {
    double first = 0, later = 0;
    double ownLater = 0;
    bool own = false;
};

// A later frame's bytes in each stretch, as the film's encoder spends them.
double laterBytes(const Run& run, const std::vector<Measured>& places)
{
    std::vector<const Stretch*> measured;
    for (const Stretch& s : run.stretches)
        if (s.place >= 0)
            measured.push_back(&s);
    // The place standing for a stretch: its own, else the one most alike in its files,
    // else the average of those as moving as it is, else of all.
    auto standIn = [&](const Stretch& s) -> Measured {
        if (s.place >= 0)
            return places[size_t(s.place)];
        const Stretch* best = nullptr;
        double most = 0;
        for (const Stretch* m : measured) {
            int shared = 0;
            for (const QString& f : s.files)
                shared += m->files.contains(f) ? 1 : 0;
            const double alike = double(shared) / double(s.files.size() + m->files.size() - shared);
            if (shared > 0 && alike > most) {
                most = alike;
                best = m;
            }
        }
        if (best)
            return places[size_t(best->place)];
        Measured sum, alike;
        int all = 0, like = 0;
        for (const Stretch* m : measured) {
            const Measured& p = places[size_t(m->place)];
            sum.first += p.first, sum.later += p.later, ++all;
            if (m->moving == s.moving && m->files.isEmpty() == s.files.isEmpty())
                alike.first += p.first, alike.later += p.later, ++like;
        }
        const Measured& pick = like ? alike : sum;
        const int n = like ? like : all;
        return Measured{pick.first / std::max(1, n), pick.later / std::max(1, n)};
    };
    const auto framesOf = [&](const Stretch& s) {
        return std::max(0.0, (std::min(s.to, run.seconds) - s.from) * run.fps);
    };
    // H.264: whether the film's moving stretches take its whole rate on average. Then its
    // quantiser is the one that rate allows them, and a still costs what it does at the
    // encoder's own quality (a span at twice the rate, started cold, keeps refining the
    // still: a photo after clips at 1920 x 1080 measured ten times its cost in the film).
    // Otherwise the quantiser falls as far as the rate lets it, refining the stills too.
    double movingBytes = 0, movingFrames = 0;
    for (const Stretch& s : run.stretches)
        if (s.moving) {
            movingBytes += framesOf(s) * kSettledFactor * standIn(s).later;
            movingFrames += framesOf(s);
        }
    const bool rateBound =
        run.averageRate && movingFrames > 0 && movingBytes / movingFrames >= run.rateFrameBytes;
    double total = 0, frames = 0;
    double unspent = 0;  // the rate's bytes the stills and the empty stretches so far left
    for (const Stretch& s : run.stretches) {
        const Measured m = standIn(s);
        const double n = framesOf(s);
        double each = rateBound && !s.moving && m.own ? m.ownLater : m.later;
        if (run.gif && s.files != run.stretches.front().files)
            // A gif frame is written whole unless its colours are those of the film's first
            // frame: a span's later frames share its first frame's colours, the film's only
            // where it shows what it starts with.
            each = std::max(each, m.first);
        if (run.rateFrameBytes > 0 && s.moving) {
            const double settled = std::min((run.averageRate ? kSettledFactor : 1.0) * each, run.rateFrameBytes);
            const double most = std::max(settled, kCatchingUpFactor * each);
            const double caughtUp = n > 0 ? std::clamp(unspent / n, 0.0, most - settled) : 0;
            each = settled + caughtUp;
            unspent = std::max(0.0, unspent - n * caughtUp);
        } else if (run.rateFrameBytes > 0) {
            each = std::min(each, run.rateFrameBytes);
            unspent += n * (run.rateFrameBytes - each);
        }
        total += n * each;
        frames += n;
    }
    return frames > 0 ? total / frames : 0;
}

SampleCost finish(Run& run)
{
    SampleCost cost;
    std::vector<Measured> places;
    bool ok = !run.stopped && run.results.size() == run.pairs.size();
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
        const double later = span.frames > 1 ? std::max(0.0, b - a) / (span.frames - 1) : 0;
        if (one.ownQuality) {  // the same place again, at the encoder's own quality
            Measured& p = places.at(size_t(one.place));
            p.ownLater = later, p.own = true;
        } else {
            places.push_back({a, later});
        }
    }
    for (Span& s : run.pairs)
        if (s.handle)
            rdVEVirtualVideoDestory(s.handle);
    run.pairs.clear();
    if (!ok || places.empty())
        return cost;
    double first = 0;
    for (const Measured& p : places)
        first += p.first;
    cost.firstFrameBytes = first / double(places.size());
    cost.laterFrameBytes = laterBytes(run, places);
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

Stop measureLater(const KFProjectManager::MaterialDic& rows, double seconds, const KFExportModel& settings,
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
        return [] {};
    }
    run->results.assign(run->pairs.size(), 0);
    run->left = int(run->pairs.size());
    for (size_t i = 0; i < run->pairs.size(); ++i) {
        dispatch::longAsync([run, i, guard, done] {
            run->results[i] = run->stopped ? 0 : rdVEEditMedia(run->pairs[i].handle);
            if (--run->left > 0)
                return;
            QMetaObject::invokeMethod(qApp, [run, guard, done] {
                const SampleCost cost = finish(*run);
                if (guard && done)
                    done(cost);
            }, Qt::QueuedConnection);
        });
    }
    // The handles go in finish(), on the main thread after every encode has answered:
    // while the pairs are listed they are valid here.
    return [weak = std::weak_ptr<Run>(run)] {
        const std::shared_ptr<Run> r = weak.lock();
        if (!r || r->stopped.exchange(true))
            return;
        for (const Span& s : r->pairs)
            if (s.handle)
                rdVEEditStop(s.handle);
    };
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
