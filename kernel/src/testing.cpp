// The test-only entry points of rdve_testing.h (the trace part lives in trace.cpp).
#include "rdve_testing.h"

#include "beauty.h"
#include "compositor.h"
#include "decoder.h"
#include "export_output.h"
#include "ffmpeg.h"
#include "gl_runner.h"
#include "hooks.h"
#include "model.h"
#include "packages.h"
#include "picture_convert.h"
#include "source.h"
#include <cstring>

namespace rdve::testing {

void setOutputSpaceLimit(int64_t bytes) { OutputFile::setSpaceLimit(bytes); }
void setShadersEnabled(bool on) { gl::setEnabled(on); }
void setShaderTimeout(int64_t us) { gl::setTimeout(us); }
void setShaderStall(int64_t us) { gl::setStall(us); }
void resetShaders() { gl::reset(); }
std::string shaderRenderer() { return gl::renderer(); }
// The rdve:: is needed: a bare isPlainCrossFade here would name this very function, which would
// then call itself without end.
bool isPlainCrossFade(const std::string& shaderSource) { return rdve::isPlainCrossFade(shaderSource); }

// Draws into the caller's buffer, which must hold width * height * 4 bytes with no padding between
// rows. Unlike renderAndPublish, it takes its size from the caller, leaves playbackTime alone and
// publishes nothing.
int renderFrame(VE_COMPOSITION c, int64_t t, int width, int height, uint8_t* bgra, int threads)
{
    if (!bgra || width <= 0 || height <= 0)
        return RDVE_E_ARGUMENT;
    auto comp = Registry::instance().get<Composition>(c);
    if (!comp)
        return RDVE_E_HANDLE;
    return renderComposition(comp, t, Canvas{bgra, width, height, width * 4}, threads);
}

int renderAndPublish(VE_COMPOSITION c, int64_t t)
{
    auto comp = Registry::instance().get<Composition>(c);
    if (!comp)
        return RDVE_E_HANDLE;
    int w, h;
    {
        // Both sides are read under one lock, which is released before renderComposition runs.
        std::lock_guard lk(comp->mtx);
        w = comp->width;
        h = comp->height;
    }
    if (w <= 0 || h <= 0)
        return RDVE_E_STATE;
    auto f = std::make_shared<hooks::Frame>();
    f->width = w;
    f->height = h;
    f->time = t;
    // Widening w first keeps the product out of int: 32768 x 32768 x 4 is 4294967296 bytes, more
    // than an int holds.
    f->bgra.resize(size_t(w) * h * 4);
    const int r = renderComposition(comp, t, Canvas{f->bgra.data(), w, h, w * 4}, 1);
    if (r < 0)
        return r;
    // Reached only when the render did not fail, so a failed one neither moves the playback time
    // nor publishes its picture.
    comp->playbackTime = t;
    hooks::publishFrame(c, std::move(f));
    return RDVE_OK;
}

int64_t compositionDuration(VE_COMPOSITION c)
{
    auto comp = Registry::instance().get<Composition>(c);
    if (!comp)
        return RDVE_E_HANDLE;
    std::lock_guard lk(comp->mtx);
    return comp->durationLocked();
}

int64_t decodeAllFrames(const char* path, int threads)
{
    auto d = VideoDecoder::open(path ? path : "", threads);
    if (!d)
        return RDVE_E_IO;
    // The first frame was decoded by open(); count it, then read on.
    int64_t frames = d->frameAt(0) ? 1 : 0;
    while (d->nextFrame())
        ++frames;
    return frames;
}

int convertToI420(const uint8_t* bgra, int width, int height, bool simd, uint8_t* y, uint8_t* u, uint8_t* v)
{
    // width | height has its low bit set when either side is odd, so one test covers both: 640 x
    // 481 gives 993. The chroma planes are half as wide and half as high, which needs even sides.
    if (!bgra || !y || !u || !v || width <= 0 || height <= 0 || (width | height) & 1)
        return RDVE_E_ARGUMENT;
    PictureConverter conv;
    if (!conv.init(width, height, AV_PIX_FMT_YUV420P, 1,
                   simd ? PictureConverter::Path::Auto : PictureConverter::Path::Swscale))
        return RDVE_E_IO;
    FramePtr f = conv.convert(bgra, width * 4);
    if (!f)
        return RDVE_E_IO;
    uint8_t* out[3] = {y, u, v};
    for (int p = 0; p < 3; ++p) {
        const int w = p ? width / 2 : width, h = p ? height / 2 : height;
        // Rows are copied one by one because linesize may be larger than a row, while the output
        // is packed. For 640 x 480, y takes 307200 bytes, u and v 76800 each (320 x 240).
        for (int r = 0; r < h; ++r)
            std::memcpy(out[p] + size_t(r) * w, f->data[p] + size_t(r) * f->linesize[p], size_t(w));
    }
    return RDVE_OK;
}

void setDecoderThreads(int threads) { rdve::setDecoderThreads(threads); }
void setOpenTimeout(int64_t us) { rdve::setOpenTimeout(us); }
int64_t openTimeout() { return rdve::openTimeout(); }

bool waitFaceModel() { return faceModelWait(); }
int faceModelReads() { return rdve::faceModelReads(); }

namespace {
// Writes the box as left, top, right, bottom and the 68 points as x, y pairs, so point 67 lands in
// points[134] and points[135]. The result is always true, so a caller can return it directly.
bool shapeOut(const FaceShape& f, double box[4], double points[136])
{
    box[0] = f.l;
    box[1] = f.t;
    box[2] = f.r;
    box[3] = f.b;
    for (int i = 0; i < 68; ++i) {
        points[2 * i] = f.pts[size_t(i)].x;
        points[2 * i + 1] = f.pts[size_t(i)].y;
    }
    return true;
}

Image imageOf(const uint8_t* bgra, int width, int height)
{
    Image img;
    img.resize(width, height);
    // The byte count comes from the resized image, so bgra must hold at least that much, in the
    // image's own row layout.
    std::memcpy(img.px.data(), bgra, img.px.size());
    return img;
}
} // namespace

bool findFace(const uint8_t* bgra, int width, int height, double box[4], double points[136])
{
    if (!bgra || width <= 0 || height <= 0)
        return false;
    FaceTracker tracker;
    FaceShape f;
    if (!tracker.track(imageOf(bgra, width, height), 0, true, f))
        return false;
    return shapeOut(f, box, points);
}

bool followFace(const uint8_t* first, const uint8_t* next, int width, int height, double box[4], double points[136])
{
    if (!first || !next || width <= 0 || height <= 0)
        return false;
    FaceTracker tracker;
    FaceShape f;
    if (!tracker.track(imageOf(first, width, height), 0, false, f))
        return false;
    // The same tracker gets the next frame number, so it still has its state from the first
    // picture. f is reused: what goes out is the shape after the second picture, and a miss in
    // either one gives false.
    if (!tracker.track(imageOf(next, width, height), 1, false, f))
        return false;
    return shapeOut(f, box, points);
}

int trackFaces(const uint8_t* const* frames, int count, int width, int height, double* out)
{
    if (!frames || count <= 0 || width <= 0 || height <= 0 || !out)
        return -1;
    FaceTracker tracker;
    for (int i = 0; i < count; ++i) {
        FaceShape f;
        // A frame has 140 doubles, 4 for the box and 136 for the points, so frame 2 starts at
        // out[280]. They stay zero when no face is found.
        double* o = out + size_t(i) * 140;
        std::fill(o, o + 140, 0.0);
        if (tracker.track(imageOf(frames[i], width, height), uint64_t(i), false, f))
            shapeOut(f, o, o + 4);
    }
    return tracker.detections();
}

void warpFace(uint8_t* bgra, int width, int height, const double box[4], const double points[136], int thinFace,
              int bigEye)
{
    if (!bgra || width <= 0 || height <= 0 || !box || !points)
        return;
    FaceShape f;
    f.found = true;
    f.l = box[0];
    f.t = box[1];
    f.r = box[2];
    f.b = box[3];
    for (int i = 0; i < 68; ++i)
        f.pts[size_t(i)] = FacePoint{points[2 * i], points[2 * i + 1]};
    Image img = imageOf(bgra, width, height);
    BeautyScratch scratch;
    // The first three settings are 0, so only thinFace and bigEye carry the caller's values.
    applyBeauty(BeautySettings{0, 0, 0, thinFace, bigEye}, &f, img, scratch, 1);
    std::memcpy(bgra, img.px.data(), img.px.size());
}

namespace {

// A count read from a media's open source: RDVE_E_HANDLE for an unknown handle, 0 while no
// source is open.
template <class Count>
int64_t sourceCount(VE_MEDIA m, Count count)
{
    auto media = Registry::instance().get<Media>(m);
    if (!media)
        return RDVE_E_HANDLE;
    std::shared_ptr<MediaSource> src;
    {
        ModelLock lk(*media);
        // The shared_ptr copy keeps the source alive once the lock is released, so count can run
        // outside it even if the media drops its source meanwhile.
        src = media->source;
    }
    return src ? int64_t(count(*src)) : 0;
}

} // namespace

int64_t effectRuns(VE_MEDIA m)
{
    return sourceCount(m, [](MediaSource& s) { return s.effectCount(); });
}

int64_t decodedFrames(VE_MEDIA m)
{
    return sourceCount(m, [](MediaSource& s) { return s.decodedFrames(); });
}

size_t liveHandles(const std::string& kind)
{
    auto& reg = Registry::instance();
    if (kind.empty())
        return reg.liveCount();
    // Kinds 1 to 8 are matched by the name kindName gives them; a name that fits none counts as 0,
    // not as an error.
    for (int k = 1; k <= 8; ++k)
        if (kind == kindName(Kind(k)))
            return reg.liveCount(Kind(k));
    return 0;
}

} // namespace rdve::testing
