// Transitions and filters: frames per second of a transition in progress (cross-fade and
// grey-image wipe on the CPU, a package shader on the GL context) at 1080p and 720p,
// and a filter's cost per frame at 640x360 and 1080p, on 2 cores and on all of them;
// and how long a 1080p export takes with a one-second transition or filter against none.
// The scenes are still pictures, so the figures are the mix and filter themselves
// (placing a still picture is done once).
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <string>
#include <vector>

namespace {

// One second in the engine's time unit, the microsecond. Scene bounds, transition lengths and
// render times below are all multiples of it. The measuring runs in two layers: main makes the
// test files once and starts this program again for each core count, and that child goes through
// runOn, which calls msPerFrame for single frames and exportSeconds for whole exports. The seven
// file paths travel between the two processes on the command line, so their order has to agree at
// both ends.
constexpr int64_t S = 1000000;

// False when the tool cannot be started, runs longer than ten minutes or exits with an error. The
// -y matters because ffmpeg would otherwise ask before overwriting a file.
bool ffmpeg(const QStringList& args)
{
    QProcess p;
    p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// QFile::write returns -1 on an error and the byte count otherwise. The file is flushed and closed
// as f goes out of scope, so its text is on disk before a child opens it.
bool writeText(const QString& path, const char* text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) >= 0;
}

// Filled by position from argv[3] to argv[9] in main, so a new or moved member needs the same
// change there and in the argument list given to the child.
struct Files {
    std::string a, b, grey, circle, filter, clip, out;
};

// CrossFade and Shader set the very same shader transition on the scene; they differ only in
// whether msPerFrame leaves shaders enabled. With them off, the transition is drawn as a
// cross-fade.
enum class Mix { None, CrossFade, Grey, Shader };

// Milliseconds a frame, best of three runs of `frames` renders.
double msPerFrame(const Files& f, Mix mix, bool withFilter, int w, int h, int frames)
{
    // Larger than any real figure, so the first run replaces it. The lowest of three is kept
    // because other work on the machine can only make a run slower.
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        VE_COMPOSITION c = rdVEVirtualVideoCreate();
        rdVESetFrameSize(c, w, h);
        // The scenes meet at 5 s and the transition lasts one second at the end of the first, so
        // it is in progress from 4 s to 5 s.
        VE_SCENE s1 = rdVECreateScene(0, 5 * S), s2 = rdVECreateScene(5 * S, 10 * S);
        rdVESceneAddMedia(s1, f.a.c_str());
        rdVESceneAddMedia(s2, f.b.c_str());
        rdVEAddScene(c, s1);
        rdVEAddScene(c, s2);
        // This switch takes no composition, so it outlasts the one being measured. It is set anew
        // for each run and turned back on before returning, or a later measurement would inherit
        // the cross-fade setting.
        rdve::testing::setShadersEnabled(mix != Mix::CrossFade);
        if (mix == Mix::Grey)
            rdVESetSceneTransitionWithGrayImage(c, s1, f.grey.c_str(), S);
        else if (mix != Mix::None)
            rdVESetSceneTransitionWithShader(c, s1, f.circle.c_str(), S);
        if (withFilter) {
            VE_SCENE fs = rdVEAddFilter(c, f.filter.c_str(), 0, 10 * S);
            rdVEAddScene(c, fs);
        }
        // The cast comes first so that the product is worked out in size_t: 1920 x 1080 at 4 bytes
        // a pixel is 8,294,400 bytes.
        std::vector<uint8_t> px(size_t(w) * h * 4);
        rdve::testing::renderFrame(c, 4 * S, w, h, px.data(), 0); // warm: decode, place, compile
        QElapsedTimer t;
        t.start();
        // Steps of 40,000 microseconds are frames at 25 fps. The index wraps at 25, so times go
        // from 4.00 s to 4.96 s and start over, and no frame falls outside the transition; 50
        // frames pass through it twice.
        for (int i = 0; i < frames; ++i)
            rdve::testing::renderFrame(c, 4 * S + (i % 25) * 40000, w, h, px.data(), 0);
        // Nanoseconds to milliseconds, then shared among the frames: 50 frames in 400 ms give 8 ms
        // a frame.
        best = std::min(best, double(t.nsecsElapsed()) / 1e6 / frames);
        rdVEVirtualVideoDestory(c);
    }
    rdve::testing::setShadersEnabled(true);
    return best;
}

// Seconds to export two 5 s scenes of a 1080p clip (mp4, libx264): plain, with a shader
// transition over the last second of the first, or with a filter over one second.
double exportSeconds(const Files& f, Mix mix, bool withFilter)
{
    VE_COMPOSITION c = rdVEVirtualVideoCreate();
    rdVESetFrameSize(c, 1920, 1080);
    VE_SCENE s1 = rdVECreateScene(0, 5 * S), s2 = rdVECreateScene(5 * S, 10 * S);
    rdVESceneAddMedia(s1, f.clip.c_str());
    rdVESceneAddMedia(s2, f.clip.c_str());
    rdVEAddScene(c, s1);
    rdVEAddScene(c, s2);
    // Shader is the only mix that changes an export; the callers pass that or None.
    if (mix == Mix::Shader)
        rdVESetSceneTransitionWithShader(c, s1, f.circle.c_str(), S);
    // The filter covers 2 s to 3 s, clear of the transition's second at 4 s to 5 s.
    if (withFilter)
        rdVEAddScene(c, rdVEAddFilter(c, f.filter.c_str(), 2 * S, 3 * S));
    rdVESetOutPath(c, f.out.c_str());
    rdVESetVideoCodec(c, "libx264");
    rdVESetFPS(c, 25);
    rdVESetVideoBitrate(c, 8000);
    // Started after the composition is built, so the figure holds the engine's init and the
    // encoding but not the set-up calls.
    QElapsedTimer t;
    t.start();
    // Each call reports success as 1, and the export is not started when init fails.
    const bool ok = rdVEEditMediaInit(c) == 1 && rdVEEditMedia(c) == 1;
    const double s = double(t.nsecsElapsed()) / 1e9;
    rdVEVirtualVideoDestory(c);
    return ok ? s : -1;
}

int runOn(const Files& f, const char* cores)
{
    std::printf("on %s cores; GL renderer: %s\n", cores, rdve::testing::shaderRenderer().c_str());
    const int frames = 50;
    struct Size {
        int w, h;
        const char* name;
    };
    for (const Size s : {Size{1920, 1080, "1080p"}, Size{1280, 720, "720p"}}) {
        const double none = msPerFrame(f, Mix::None, false, s.w, s.h, frames);
        const double fade = msPerFrame(f, Mix::CrossFade, false, s.w, s.h, frames);
        const double grey = msPerFrame(f, Mix::Grey, false, s.w, s.h, frames);
        const double shader = msPerFrame(f, Mix::Shader, false, s.w, s.h, frames);
        // Frames per second is 1000 divided by the milliseconds: 8 ms a frame is 125 fps.
        std::printf("  %-5s no transition   : %7.2f ms/frame %7.1f fps\n", s.name, none, 1000 / none);
        std::printf("  %-5s cross-fade (CPU): %7.2f ms/frame %7.1f fps (aim >= 60 at 1080p on 2 cores)\n", s.name,
                    fade, 1000 / fade);
        std::printf("  %-5s grey wipe (CPU) : %7.2f ms/frame %7.1f fps (aim >= 60 at 1080p on 2 cores)\n", s.name,
                    grey, 1000 / grey);
        std::printf("  %-5s package shader  : %7.2f ms/frame %7.1f fps (aim >= 30 at 1080p, >= 60 at 720p on 2 cores)\n",
                    s.name, shader, 1000 / shader);
    }
    // The filter's cost is a difference: 12 ms with it and 9 ms without gives 3 ms. Its span is
    // the whole 10 s, so it is active at each time rendered.
    for (const Size s : {Size{640, 360, "360p"}, Size{1920, 1080, "1080p"}}) {
        const double none = msPerFrame(f, Mix::None, false, s.w, s.h, frames);
        const double filtered = msPerFrame(f, Mix::None, true, s.w, s.h, frames);
        std::printf("  %-5s filter          : %7.2f ms/frame over %7.2f without it\n", s.name, filtered - none, none);
    }
    double plain = 1e9, transition = 1e9, filtered = 1e9;
    // The three kinds take turns instead of running in blocks, so a slow spell of the machine is
    // less likely to fall on one kind alone.
    for (int run = 0; run < 2; ++run) {
        plain = std::min(plain, exportSeconds(f, Mix::None, false));
        transition = std::min(transition, exportSeconds(f, Mix::Shader, false));
        filtered = std::min(filtered, exportSeconds(f, Mix::None, true));
    }
    std::printf("  export of 10 s at 1080p: plain %.2f s; a 1 s shader transition %.2f s; a 1 s filter %.2f s\n"
                "    (outside their second both keep the plain path)\n",
                plain, transition, filtered);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Each core count runs in a process of its own: the GL renderer's threads are made
    // once, with the process's cores.
    if (argc >= 10 && std::string(argv[1]) == "--cores") {
        const std::string cores = argv[2];
        if (cores != "all") {
            // Zero or unreadable text becomes one core, which keeps the CPU set from being empty.
            const int n = std::max(1, std::atoi(cores.c_str()));
            // Mesa's software renderer reads this when it makes its threads, so it has to be set
            // before any GL work.
            setenv("LP_NUM_THREADS", cores.c_str(), 1);
            cpu_set_t set;
            CPU_ZERO(&set);
            // Stops at the cores the machine has: asking for 2 on a single-core machine selects
            // core 0 only.
            for (int i = 0; i < std::min(n, QThread::idealThreadCount()); ++i)
                CPU_SET(i, &set);
            // Pid 0 means the calling thread. Threads inherit the mask of the one that makes them,
            // so this comes before the application and the engine start theirs.
            sched_setaffinity(0, sizeof set, &set);
            rdve::testing::setDecoderThreads(n);
        }
        QCoreApplication app(argc, argv);
        Files f{argv[3], argv[4], argv[5], argv[6], argv[7], argv[8], argv[9]};
        return runOn(f, cores.c_str());
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString a = dir.path() + "/a.png", b = dir.path() + "/b.png", grey = dir.path() + "/grey.jpeg",
                  circle = dir.path() + "/circle.frag", filter = dir.path() + "/warm.frag",
                  clip = dir.path() + "/clip.mp4", out = dir.path() + "/out.mp4";
    // The || chain stops at the first file that fails. The grey image rises from black at the left
    // to nearly white at the right: x = 320 of 640 gives about 127. The circle shader shows `to`
    // inside a growing radius of 1.2 x progress, 0.6 at half way, with a soft edge of 0.02 each
    // side. A 16:9 corner lies about 1.02 from the centre, so at progress 1 the circle covers the
    // whole picture.
    if (!ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080", "-frames:v", "1", a}) ||
        !ffmpeg({"-f", "lavfi", "-i", "smptebars=size=1920x1080", "-frames:v", "1", b}) ||
        !ffmpeg({"-f", "lavfi", "-i", "nullsrc=s=640x360,format=gray,geq=lum='X*255/W'", "-frames:v", "1", grey}) ||
        !ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=5", "-c:v", "libx264", "-preset",
                 "veryfast", "-pix_fmt", "yuv420p", clip}) ||
        !writeText(circle, R"(precision mediump float;
uniform sampler2D from;
uniform sampler2D to;
uniform float progress;
uniform vec2 resolution;
void main() {
    vec2 uv = gl_FragCoord.xy / resolution;
    vec2 d = (uv - 0.5) * vec2(resolution.x / resolution.y, 1.0);
    float k = smoothstep(progress * 1.2 - 0.02, progress * 1.2 + 0.02, length(d));
    gl_FragColor = mix(texture2D(to, uv), texture2D(from, uv), k);
}
)") ||
        !writeText(filter, R"(varying vec2 textureCoordinate;
uniform sampler2D inputImageTexture;
void main() {
    vec4 c = texture2D(inputImageTexture, textureCoordinate);
    gl_FragColor = vec4(mix(c.rgb, vec3(1.0, 0.75, 0.45), 0.3), 1.0);
}
)")) {
        std::fprintf(stderr, "cannot make the test files\n");
        return 1;
    }
    std::printf("transitions and filters (frames of a transition in progress, best of 3 runs)\n");
    // The children write straight to the same output. Without the flush, this heading could sit in
    // the buffer and come out after their figures.
    std::fflush(stdout);
    for (const char* cores : {"2", "all"}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QCoreApplication::applicationFilePath(), {"--cores", cores, a, b, grey, circle, filter, clip, out});
        if (!p.waitForFinished(1800000) || p.exitCode() != 0)
            return 1;
    }
    return 0;
}
