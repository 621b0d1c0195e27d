// Preview playback: 30 s of a film played in the preview at 640x360, as the editor does
// it (preview view on screen, position polled every 10 ms). Prints frames shown and
// dropped, the gap between the sound clock and the picture on screen, CPU time per
// second of playback, and how long a paused seek takes until its first picture and
// its exact frame are on screen, at key frames and between them. Runs on 2 cores, on
// 2 cores beside two busy threads (where frames are dropped: how they are spread, how
// far the picture is from the sound), and on all cores.
//
// Two films (--film=):
// - 1080p (the default): a 1920x1080 main clip with sound and two 1280x720
//   picture-in-picture clips, H.264 with a key frame every 2 s (GOP 60 at 30 fps).
// - 4k: a phone's film: a 3840x2160 HEVC main clip at about 40 Mbit/s with sound, a key
//   frame every second, and two 1920x1080 H.264 picture-in-picture clips at 16 Mbit/s
//   (key frame every second, no B-frames). Run on 2 cores and on all cores.
// Media are made with FFmpeg on the first run and cached in --media=DIR (default
// $TMPDIR/reelwright-bench-playback). --proxies=DIR measures the same film with lighter
// files in place of the sources: a file in DIR whose name starts with a source's name
// (without its extension, e.g. main_2160p_hevc_30s.mov) replaces that source.
#include "PlaybackProbe.h"
#include "rdve.h"
#include "rdve_testing.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kSeconds = 30;
constexpr int64_t S = 1000000;
// How long a picture asked for is waited for before it counts as never shown (a seek in
// the 4K film on 2 busy cores takes seconds).
constexpr double kWait = 10.0;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void useCores(int n)
{
    if (n <= 0)
        return;
    // The first n of the CPUs this process may use, so `taskset -c 4,5` keeps
    // two runs side by side apart.
    cpu_set_t allowed, set;
    CPU_ZERO(&allowed);
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int i = 0, picked = 0; i < CPU_SETSIZE && picked < n; ++i)
        if (CPU_ISSET(i, &allowed)) {
            CPU_SET(i, &set);
            ++picked;
        }
    sched_setaffinity(0, sizeof set, &set);
}

bool ffmpeg(const QStringList& args, const QString& out)
{
    if (QFileInfo::exists(out))
        return true;
    std::fprintf(stderr, "making %s\n", qPrintable(QFileInfo(out).fileName()));
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + args + QStringList{out + ".part.mp4"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return false;
    return QFile::rename(out + ".part.mp4", out);
}

// A film: its three sources and the key frame distance their seeks are measured against.
struct Film {
    QString name; // --film=
    QString title;
    QString main, pip1, pip2;
    int keySeconds = 2;
};

bool makeFilm(const QString& name, const QString& dir, Film& film)
{
    QDir().mkpath(dir);
    const QString d = QString::number(kSeconds);
    const QStringList sound{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d, "-ac", "2"};
    film.name = name;
    if (name == "4k") {
        film.title = "3840x2160 HEVC main clip (about 40 Mbit/s) with sound + two 1920x1080 H.264 "
                     "picture-in-picture clips (16 Mbit/s), key frame every second";
        film.main = dir + "/main_2160p_hevc_30s.mp4";
        film.pip1 = dir + "/pip1_1080p_16m_30s.mp4";
        film.pip2 = dir + "/pip2_1080p_16m_30s.mp4";
        film.keySeconds = 1;
        // Grain over the test pattern, as a phone's sensor gives it: the encoders spend
        // their rates, and the decoders have as much to read as in a phone's clip.
        const QStringList x265{"-c:v", "libx265", "-preset", "ultrafast", "-b:v", "40M", "-maxrate", "40M", "-bufsize",
                               "40M", "-x265-params", "keyint=30:min-keyint=30:scenecut=0:log-level=error",
                               "-pix_fmt", "yuv420p", "-tag:v", "hvc1"};
        const QStringList x264{"-c:v", "libx264", "-preset", "ultrafast", "-b:v", "16M", "-maxrate", "16M", "-bufsize",
                               "16M", "-g", "30", "-keyint_min", "30", "-sc_threshold", "0", "-pix_fmt", "yuv420p"};
        return ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=" + d +
                                                           ",noise=alls=10:allf=t"} +
                          sound + x265 + QStringList{"-c:a", "aac"},
                      film.main) &&
               ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=30:duration=" + d +
                                                           ",noise=alls=10:allf=t"} + x264,
                      film.pip1) &&
               ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + d +
                                                           ",negate,noise=alls=10:allf=t"} + x264,
                      film.pip2);
    }
    film.title = "1920x1080 main clip with sound + two 1280x720 picture-in-picture clips, H.264 (key frame every 2 s)";
    film.main = dir + "/main_1080p_30s.mp4";
    film.pip1 = dir + "/pip1_720p_30s.mp4";
    film.pip2 = dir + "/pip2_720p_30s.mp4";
    film.keySeconds = 2;
    const QStringList x264{"-c:v", "libx264", "-preset", "veryfast", "-g", "60", "-keyint_min", "60", "-sc_threshold",
                           "0", "-pix_fmt", "yuv420p"};
    return ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=" + d} + sound + x264 +
                      QStringList{"-c:a", "aac"},
                  film.main)
           && ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30:duration=" + d} + x264, film.pip1)
           && ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=" + d + ",negate"} + x264,
                     film.pip2);
}

// Each source replaced by a file in dir whose name starts with the source's own name
// (without its extension); false where one has none.
bool useProxies(const QString& dir, Film& film)
{
    bool all = true;
    for (QString* src : {&film.main, &film.pip1, &film.pip2}) {
        const QString base = QFileInfo(*src).completeBaseName();
        const QStringList found = QDir(dir).entryList(QStringList{base + "*"}, QDir::Files, QDir::Name);
        if (found.isEmpty()) {
            std::fprintf(stderr, "no file for %s in %s\n", qPrintable(base), qPrintable(dir));
            all = false;
            continue;
        }
        *src = QDir(dir).filePath(found.front());
    }
    return all;
}

std::atomic<int> g_finished{0};
bool g_seeksOnly = false;    // --seeks-only: the seek figures alone (comparing builds)
bool g_playbackOnly = false; // --playback-only: the playback figures alone
int onFinished(void*)
{
    ++g_finished;
    return 1;
}

void pumpFor(double seconds)
{
    const auto t0 = Clock::now();
    while (since(t0) < seconds) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Busy threads beside the preview on the same cores: a machine with other work.
std::atomic<bool> g_hogStop{false};
std::vector<std::thread> startHogs(int n)
{
    std::vector<std::thread> hogs;
    for (int i = 0; i < n; ++i)
        hogs.emplace_back([] {
            volatile uint64_t x = 0;
            while (!g_hogStop.load(std::memory_order_relaxed))
                x = x + 1;
        });
    return hogs;
}

int run(int cores, int hog, const Film& film)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, 640, 360);
    rdVESetDisplayRatio(c, 16.f / 9.f);
    rdVEPreviewInit(c);
    auto* view = static_cast<QWidget*>(rdVEGetPreview(c));
    if (!view) {
        std::fprintf(stderr, "no preview view\n");
        return 1;
    }
    view->resize(640, 360);
    view->show();
    const int64_t end = kSeconds * S;
    VE_SCENE s = rdVECreateScene(0, end);
    std::vector<VE_MEDIA> media{rdVESceneAddMedia(s, film.main.toUtf8().constData())};
    rdVEAddScene(c, s);
    const SLIDE_RECT rects[] = {{0.55f, 0.05f, 0.95f, 0.45f}, {0.05f, 0.55f, 0.45f, 0.95f}};
    const QString* pips[] = {&film.pip1, &film.pip2};
    for (int i = 0; i < 2; ++i) {
        VE_SCENE p = rdVECreatePIPScene(0, end);
        VE_MEDIA m = rdVESceneAddMedia(p, pips[i]->toUtf8().constData());
        media.push_back(m);
        rdVESetMediaShowRect(m, rects[i]);
        rdVEAddScene(c, p);
    }
    rdVESetPreviewPlayFinishCallback(c, onFinished, nullptr);
    std::printf("\n-- film %s: %s, %s, %s\n", qPrintable(film.name), qPrintable(QFileInfo(film.main).fileName()),
                qPrintable(QFileInfo(film.pip1).fileName()), qPrintable(QFileInfo(film.pip2).fileName()));

    // Warm up: the first frame, decoders open.
    rdVEPreviewSeek(c, 0);
    pumpFor(0.5);

    // ---- Playback of the whole timeline ----
    if (!g_seeksOnly) {
        rdve::probe::resetPlaybackStats(c);
        g_finished = 0;
        const double cpu0 = cpuSeconds();
        const auto t0 = Clock::now();
        rdVEPreview(c);
        int64_t lastPos = 0;
        bool backwards = false;
        // Frames dropped in each second of the timeline (by the position when they were
        // counted): whether drops are spread out or come in bursts.
        std::vector<uint64_t> dropsBySecond(kSeconds, 0);
        uint64_t dropsSeen = 0;
        while (g_finished == 0 && since(t0) < kSeconds + 10) {
            QCoreApplication::processEvents();
            const int64_t pos = rdVEGetCurrentPlaybackTime(c);
            backwards = backwards || pos < lastPos;
            lastPos = pos;
            const uint64_t dropped = rdve::probe::playbackStats(c).framesDropped;
            dropsBySecond[size_t(std::clamp<int64_t>(pos / S, 0, kSeconds - 1))] += dropped - dropsSeen;
            dropsSeen = dropped;
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the transport's timer
        }
        const double wall = since(t0);
        const double cpu = cpuSeconds() - cpu0;
        const auto st = rdve::probe::playbackStats(c);
        const uint64_t expected = uint64_t(kSeconds) * 30;

        std::printf("\n== %s (%d CPU%s)%s, preview %dx%d, clock: %s\n",
                    cores > 0 ? "2 cores" : "all cores", cores > 0 ? cores : QThread::idealThreadCount(),
                    cores == 1 ? "" : "s",
                    hog > 0 ? qPrintable(QString(", %1 busy threads beside it on the same cores").arg(hog)) : "",
                    st.renderWidth, st.renderHeight,
                    st.soundClock ? (st.soundFellBack ? "sound device, then monotonic (device drifted)" : "sound device (SDL)")
                                  : "monotonic");
        std::printf("playback of %d s: finished after %.3f s (callback %s)\n", kSeconds, wall,
                    g_finished == 1 ? "once" : "MISSING");
        std::printf("  frames shown     %llu of %llu  (dropped %llu, aim 0 on 2 cores: %llu not rendered in time, %llu shown too late)\n",
                    (unsigned long long)st.framesShown, (unsigned long long)expected,
                    (unsigned long long)st.framesDropped, (unsigned long long)st.framesSkipped,
                    (unsigned long long)(st.framesDropped - st.framesSkipped));
        std::printf("  sound clock -> picture on screen: mean %.2f ms, worst %.2f ms, %llu frames more than a frame off"
                    " (aim: within one frame = 33.3 ms)\n",
                    st.gapMeanUs / 1000.0, double(st.gapMaxUs) / 1000.0, (unsigned long long)st.gapsOverFrame);
        std::printf("  dropped frames in runs of 1: %llu, 2: %llu, 3: %llu, 4 or more: %llu; longest run %llu frames,"
                    " in the first second %llu (aim under load: short runs spread out, the start's no longer)\n",
                    (unsigned long long)st.dropRuns[0], (unsigned long long)st.dropRuns[1],
                    (unsigned long long)st.dropRuns[2], (unsigned long long)st.dropRuns[3],
                    (unsigned long long)st.dropRunMax, (unsigned long long)st.dropRunMaxStart);
        std::sort(dropsBySecond.begin(), dropsBySecond.end());
        std::printf("  dropped frames per second of playback: fewest %llu, median %llu, most %llu\n",
                    (unsigned long long)dropsBySecond.front(), (unsigned long long)dropsBySecond[kSeconds / 2],
                    (unsigned long long)dropsBySecond.back());
        std::printf("  polled position never went back: %s; play -> clock running: %.1f ms\n", backwards ? "NO" : "yes",
                    st.startLatencyMs);
        std::printf("  CPU time per second of playback: %.3f s (%.0f%% of one core); render time %.2f ms/frame\n",
                    cpu / wall, 100.0 * cpu / wall, st.framesRendered ? st.renderMs / double(st.framesRendered) : 0.0);

        rdVEPreviewPause(c);
        pumpFor(0.3);
    }
    if (g_playbackOnly) {
        rdVEPreviewStop(c);
        rdVEVirtualVideoDestory(c);
        return 0;
    }
    // ---- Paused seeks: key frames (every 2 s) and the frame just before a key frame ----
    const int framesBefore = film.keySeconds * 30 - 1;
    const std::string between = "between key frames (worst: " + std::to_string(framesBefore) +
                                " frames after one; aim: first picture mean <= 150 ms, exact picture mean <= 100 ms"
                                " on 2 cores)";
    struct Kind {
        const char* name;
        std::vector<int64_t> targets;
    } kinds[] = {
        {"key frame (aim: mean <= 50 ms on 2 cores)", {}},
        {between.c_str(), {}},
    };
    const int order[] = {13, 2, 9, 0, 11, 5, 14, 1, 7, 4, 12, 3, 10, 6, 8};
    for (int k : order) {
        kinds[0].targets.push_back(int64_t(k) * 2 * S);
        kinds[1].targets.push_back(int64_t(k) * 2 * S + film.keySeconds * S - S / 30);
    }
    // Besides the wall time, the CPU time the process spent per seek and the frames its
    // decoders decoded: on a machine shared with other work, those do not depend on how
    // much of the cores it was given.
    const auto decodedFrames = [&] {
        int64_t n = 0;
        for (VE_MEDIA m : media)
            n += std::max<int64_t>(0, rdve::testing::decodedFrames(m));
        return n;
    };
    // The first picture is a first look near the time where decoding up to it takes
    // long (the key frame it is decoded from), else the exact picture itself.
    for (const Kind& kind : kinds) {
        double sum = 0, worst = 0, firstSum = 0, firstWorst = 0;
        int n = 0, missed = 0;
        const uint64_t looks0 = rdve::probe::playbackStats(c).firstLooks;
        const double cpu0 = cpuSeconds();
        const int64_t decoded0 = decodedFrames();
        for (int64_t t : kind.targets) {
            const auto s0 = Clock::now();
            double first = -1;
            rdVEPreviewSeek(c, t);
            while (rdve::probe::shownFrameTime(c) != t && since(s0) < kWait) {
                if (first < 0 && rdve::probe::shownPictureTime(c) == t)
                    first = since(s0) * 1000.0;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            const double ms = since(s0) * 1000.0;
            if (rdve::probe::shownFrameTime(c) != t)
                ++missed;
            first = first < 0 ? ms : first;
            sum += ms;
            worst = std::max(worst, ms);
            firstSum += first;
            firstWorst = std::max(firstWorst, first);
            ++n;
            QCoreApplication::processEvents();
        }
        std::printf("seek to %s: first picture mean %.1f ms, worst %.1f ms (%llu of %d a first look);"
                    " exact picture mean %.1f ms, worst %.1f ms; over %d seeks (CPU %.1f ms, %.1f frames decoded per seek)%s\n",
                    kind.name, firstSum / n, firstWorst,
                    (unsigned long long)(rdve::probe::playbackStats(c).firstLooks - looks0), n, sum / n, worst, n,
                    (cpuSeconds() - cpu0) * 1000.0 / n, double(decodedFrames() - decoded0) / n,
                    missed ? " (SOME NEVER SHOWN)" : "");
    }
    // ---- Paused steps back of 0.05 s from a frame between key frames (not measured: the
    // seek there) ----
    {
        double sum = 0, worst = 0;
        int n = 0, missed = 0;
        for (int k : order) {
            const int64_t from = int64_t(k) * 2 * S + 1500000, t = from - 50000;
            rdVEPreviewSeek(c, from);
            const auto w0 = Clock::now();
            while (rdve::probe::shownFrameTime(c) != from && since(w0) < kWait)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const auto s0 = Clock::now();
            rdVEPreviewSeek(c, t);
            while (rdve::probe::shownFrameTime(c) != t && since(s0) < kWait)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            const double ms = since(s0) * 1000.0;
            missed += rdve::probe::shownFrameTime(c) != t;
            sum += ms;
            worst = std::max(worst, ms);
            ++n;
            QCoreApplication::processEvents();
        }
        std::printf("step back 0.05 s while paused: mean %.1f ms, worst %.1f ms over %d steps%s\n", sum / n, worst, n,
                    missed ? " (SOME NEVER SHOWN)" : "");
    }
    // ---- Going back to where the preview was: a picture between key frames, a seek
    // elsewhere, and back (the time of the last one).
    {
        const auto showAt = [&](int64_t t, double limit) {
            const auto s0 = Clock::now();
            rdVEPreviewSeek(c, t);
            while (rdve::probe::shownFrameTime(c) != t && since(s0) < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            QCoreApplication::processEvents();
            return rdve::probe::shownFrameTime(c) == t ? since(s0) * 1000.0 : -1.0;
        };
        double sum = 0, worst = 0;
        int n = 0, missed = 0;
        for (int k : order) {
            const int64_t here = int64_t(k) * 2 * S + 1300000, there = int64_t((k + 7) % 15) * 2 * S + 700000;
            showAt(here, kWait);
            showAt(there, kWait);
            const double ms = showAt(here, kWait);
            missed += ms < 0;
            sum += std::max(ms, 0.0);
            worst = std::max(worst, ms);
            ++n;
        }
        std::printf("back to the picture shown before the last seek: mean %.1f ms, worst %.1f ms over %d%s\n",
                    sum / n, worst, n, missed ? " (SOME NEVER SHOWN)" : "");
    }
    // ---- Scrubbing: 100 ruler positions in one second, then the time until the last
    // one is on screen.
    {
        rdve::probe::resetPlaybackStats(c);
        for (int i = 0; i < 99; ++i) {
            rdVEPreviewSeek2(c, int64_t(i) * 250000 % end, 0);
            pumpFor(0.01);
        }
        const int64_t last = 27 * S + 500000;
        const auto s0 = Clock::now();
        rdVEPreviewSeek2(c, last, 0);
        while (rdve::probe::shownFrameTime(c) != last && since(s0) < kWait)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto sc = rdve::probe::playbackStats(c);
        std::printf("scrub: 100 seeks in 1 s, %llu exact pictures and %llu first looks shown meanwhile, last one on"
                    " screen after %.1f ms\n",
                    (unsigned long long)sc.stills, (unsigned long long)sc.firstLooks, since(s0) * 1000.0);
    }
    rdVEPreviewStop(c);
    rdVEVirtualVideoDestory(c);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int cores = -1, hog = 0;
    QString media, proxies, filmName = "1080p";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cores=", 8) == 0)
            cores = std::atoi(argv[i] + 8);
        if (std::strcmp(argv[i], "--seeks-only") == 0)
            g_seeksOnly = true;
        if (std::strcmp(argv[i], "--playback-only") == 0)
            g_playbackOnly = true;
        if (std::strncmp(argv[i], "--hog=", 6) == 0)
            hog = std::atoi(argv[i] + 6);
        if (std::strncmp(argv[i], "--media=", 8) == 0)
            media = QString::fromUtf8(argv[i] + 8);
        if (std::strncmp(argv[i], "--film=", 7) == 0)
            filmName = QString::fromUtf8(argv[i] + 7);
        if (std::strncmp(argv[i], "--proxies=", 10) == 0)
            proxies = QString::fromUtf8(argv[i] + 10);
        if (std::strncmp(argv[i], "--decoder-threads=", 18) == 0)
            rdve::testing::setDecoderThreads(std::atoi(argv[i] + 18)); // compare against the default
    }
    if (cores >= 0)
        useCores(cores); // before any thread exists, so every thread inherits it
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0); // a machine without a sound card
    QApplication app(argc, argv);

    const QString dir = media.isEmpty() ? QDir::tempPath() + "/reelwright-bench-playback" : media;
    Film film;
    if (!makeFilm(filmName, dir, film)) {
        std::fprintf(stderr, "cannot make the test media (ffmpeg)\n");
        return 1;
    }
    if (!proxies.isEmpty() && !useProxies(proxies, film))
        return 1;
    if (std::getenv("RW_BENCH_NO_SOUND_DEVICE"))
        rdve::probe::simulateMissingSoundDevice(true); // compare: picture on the monotonic clock
    if (cores >= 0) {
        auto hogs = startHogs(hog);
        const int rc = run(cores, hog, film);
        g_hogStop = true;
        for (auto& t : hogs)
            t.join();
        return rc;
    }

    std::printf("preview playback: %s,\n%d s, shown at 640x360; sound driver: %s\n", qPrintable(film.title),
                kSeconds, std::getenv("SDL_AUDIODRIVER"));
    std::fflush(stdout);
    // Each configuration in a fresh process, so the CPU limit holds for every thread:
    // 2 cores, 2 cores shared with two busy threads (heavy load), all cores. (The 4K
    // film drops most frames on 2 cores already: no busy threads beside it.)
    const std::vector<std::pair<int, int>> configs =
        film.name == "4k" ? std::vector<std::pair<int, int>>{{2, 0}, {0, 0}}
                          : std::vector<std::pair<int, int>>{{2, 0}, {2, 2}, {0, 0}};
    for (const auto& [n, busy] : configs) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList args{QString("--cores=%1").arg(n), QString("--hog=%1").arg(busy), QString("--media=%1").arg(dir),
                         "--film=" + film.name};
        if (!proxies.isEmpty())
            args << "--proxies=" + proxies;
        if (g_seeksOnly)
            args << "--seeks-only";
        if (g_playbackOnly)
            args << "--playback-only";
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(-1);
        if (child.exitCode() != 0)
            return child.exitCode();
    }
    return 0;
}
