// Beauty effects on a portrait clip, on 2 cores: skin smoothing, brightening and tone at
// 1920x1080, thin face and big eyes at 640x360 with faces reused between frames, and the
// time of one face detection with its landmark fit (`only=skin` or `only=warp` runs one
// case alone, for a profiler). Needs the landmark model of Debian's
// libdlib-data and the portrait that scripts/install-deps takes out of python3-skimage.
#include "rdve.h"
#include "rdve_testing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sched.h>
#include <vector>

namespace {

const char* const kModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

double msPerFrame(const QString& clip, int w, int h, const std::function<void(VE_MEDIA)>& setup, int frames)
{
    VE_COMPOSITION comp = rdVEVirtualVideoCreate();
    const int64_t end = int64_t(frames + 2) * 40000;
    VE_SCENE s = rdVECreateScene(0, end);
    VE_MEDIA m = rdVESceneAddMedia(s, clip.toUtf8().constData());
    rdVEAddScene(comp, s);
    setup(m);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    rdve::testing::renderFrame(comp, 0, w, h, px.data(), 0);
    QElapsedTimer t;
    t.start();
    for (int i = 1; i <= frames; ++i)
        rdve::testing::renderFrame(comp, i * 40000LL, w, h, px.data(), 0);
    const double ms = double(t.nsecsElapsed()) / 1e6 / frames;
    rdVEVirtualVideoDestory(comp);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString photo = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../build/test-data/astronaut.png";
    if (!QFileInfo::exists(photo) || !QFileInfo::exists(kModel)) {
        std::fprintf(stderr, "the portrait or the landmark model is missing: run scripts/install-deps\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.path() + "/face.mp4";
    QProcess p;
    // A slowly drifting 1080p clip of the portrait (so every frame is new), the whole
    // face in the picture.
    p.start("ffmpeg", {"-v", "error", "-y", "-loop", "1", "-i", photo, "-vf",
                       "scale=2200:2200,crop=1920:1080:140+t*8:150,format=yuv420p", "-t", "6", "-r", "25", "-c:v",
                       "libx264", "-preset", "veryfast", clip});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) {
        std::fprintf(stderr, "cannot make the test video\n");
        return 1;
    }
    if (rdVEDlibFaceInit2(kModel) != 1 || !rdve::testing::waitFaceModel()) {
        std::fprintf(stderr, "cannot load the landmark model\n");
        return 1;
    }
    // One detection and landmark fit on a 640x360 frame of the clip.
    {
        QImage img(photo);
        img = img.scaled(640, 640).copy(0, 40, 640, 360).convertToFormat(QImage::Format_ARGB32);
        double box[4], pts[136];
        QElapsedTimer t;
        double best = 1e9;
        bool found = false;
        for (int i = 0; i < 5; ++i) {
            t.restart();
            found = rdve::testing::findFace(img.constBits(), 640, 360, box, pts);
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("beauty: one face detection with its landmark fit (640x360): %.2f ms%s\n", best,
                    found ? "" : " (NO FACE FOUND)");
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < std::min(2, QThread::idealThreadCount()); ++i)
        CPU_SET(i, &set);
    sched_setaffinity(0, sizeof set, &set);
    rdve::testing::setDecoderThreads(2);
    const int frames = 100;
    const auto none = [](VE_MEDIA) {};
    const auto skin = [](VE_MEDIA m) {
        rdVESetMediaBeautyBlurIntensity(m, 60);
        rdVESetMediaBeautyBrightIntensity(m, 40);
        rdVESetMediaBeautyToneIntensity(m, 40);
    };
    const auto warp = [](VE_MEDIA m) {
        rdVESetMediaThinFaceIntensity(m, 50);
        rdVESetMediaBigEyeIntensity(m, 50);
    };
    // only=skin or only=warp: that case alone, for a profiler.
    const QString only = argc > 1 && QString::fromUtf8(argv[1]).startsWith("only=") ? QString::fromUtf8(argv[1]).mid(5) : QString();
    if (!only.isEmpty()) {
        const bool isSkin = only == "skin";
        const double t = isSkin ? msPerFrame(clip, 1920, 1080, skin, frames) : msPerFrame(clip, 640, 360, warp, frames);
        std::printf("beauty: %s alone: %.2f ms/frame\n", qPrintable(only), t);
        return 0;
    }
    double ms[4] = {1e9, 1e9, 1e9, 1e9};
    for (int run = 0; run < 3; ++run) {
        ms[0] = std::min(ms[0], msPerFrame(clip, 1920, 1080, none, frames));
        ms[1] = std::min(ms[1], msPerFrame(clip, 1920, 1080, skin, frames));
        ms[2] = std::min(ms[2], msPerFrame(clip, 640, 360, none, frames));
        ms[3] = std::min(ms[3], msPerFrame(clip, 640, 360, warp, frames));
    }
    std::printf("beauty: 1080p portrait clip on 2 cores, %d frames\n", frames);
    std::printf("  plain at 1080p            : %6.2f ms/frame\n", ms[0]);
    std::printf("  smooth+bright+tone, 1080p : %6.2f ms/frame (%.1f fps; aim >= 30)\n", ms[1], 1000 / ms[1]);
    std::printf("  plain at 640x360          : %6.2f ms/frame\n", ms[2]);
    std::printf("  thin face+big eyes, 360p  : %6.2f ms/frame (%.1f fps; aim >= 30)\n", ms[3], 1000 / ms[3]);
    return 0;
}
