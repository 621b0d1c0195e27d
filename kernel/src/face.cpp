// The only file that sees the landmark library (its headers take long to compile).
#include "face.h"

#include "rdve.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

namespace rdve {

namespace {

using Model = dlib::shape_predictor;

struct ModelState {
    std::mutex mtx;
    std::shared_ptr<const Model> model; // the loaded model
    std::string path;                   // its file
    std::string loading;                // the file a load in progress reads
    std::condition_variable loaded;     // a load ended
    std::thread loader;
    std::atomic<int> reads{0};
    std::atomic<uint64_t> generation{1};
};

ModelState& state()
{
    static ModelState* s = new ModelState; // lives to the end: a loader may still run at exit
    return *s;
}

std::shared_ptr<const Model> currentModel()
{
    ModelState& s = state();
    std::lock_guard lk(s.mtx);
    return s.model;
}

// The model a frame is drawn with. A load in progress is waited for: a frame drawn
// without the landmarks it asks for would show the face untouched, and an export or a
// render started just after the project was opened would keep such frames.
std::shared_ptr<const Model> readyModel()
{
    ModelState& s = state();
    std::unique_lock lk(s.mtx);
    s.loaded.wait(lk, [&s] { return s.loading.empty(); });
    return s.model;
}

void joinLoader()
{
    ModelState& s = state();
    std::thread t;
    {
        std::lock_guard lk(s.mtx);
        t = std::move(s.loader);
    }
    if (t.joinable())
        t.join();
}

// Faces are looked for on a grey copy 320 pixels along its long side and, where none
// shows there, on one of 640. The detector finds faces of about 80 pixels and more, so
// the second copy finds faces down to an eighth of the picture's long side. It is made
// at that size whatever the picture's own: a preview drawn small and an export drawn
// large find the same faces, and a head-and-shoulders photo drawn at its own size
// (a face of about a fifth of the picture) is not missed for want of pixels.
constexpr int kLongSide = 320;
constexpr int kLongSideFine = 640;
// Nor is a picture enlarged more than this: in one under 160 pixels (a thumbnail) a face
// is too small for a warp to show.
constexpr double kMostEnlarged = 4.0;

// The grey copy of img at scale s: reduced, each pixel is the mean of the source block it
// covers; enlarged, each is read bilinearly between the source pixels around it.
void greyCopy(const Image& img, double s, dlib::array2d<unsigned char>& grey)
{
    const int gw = std::max(1, int(img.w * s)), gh = std::max(1, int(img.h * s));
    grey.set_size(gh, gw);
    const auto lum = [](const uint8_t* p) { return int((29u * p[0] + 150u * p[1] + 77u * p[2]) >> 8); };
    if (s > 1) {
        std::vector<int> x0(static_cast<size_t>(gw)), fx(static_cast<size_t>(gw));
        for (int x = 0; x < gw; ++x) {
            const double u = std::clamp((x + 0.5) / s - 0.5, 0.0, double(img.w - 1));
            x0[size_t(x)] = int(u);
            fx[size_t(x)] = int(std::lround((u - int(u)) * 256));
        }
        for (int y = 0; y < gh; ++y) {
            const double v = std::clamp((y + 0.5) / s - 0.5, 0.0, double(img.h - 1));
            const int y0 = int(v), y1 = std::min(y0 + 1, img.h - 1), fy = int(std::lround((v - y0) * 256));
            const uint8_t *ra = img.row(y0), *rb = img.row(y1);
            for (int x = 0; x < gw; ++x) {
                const int a = x0[size_t(x)], b = std::min(a + 1, img.w - 1), f = fx[size_t(x)];
                const int top = lum(ra + size_t(a) * 4) * (256 - f) + lum(ra + size_t(b) * 4) * f;
                const int bottom = lum(rb + size_t(a) * 4) * (256 - f) + lum(rb + size_t(b) * 4) * f;
                grey[y][x] = uint8_t((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16);
            }
        }
        return;
    }
    for (int y = 0; y < gh; ++y) {
        const int y0 = int(y / s), y1 = std::max(y0 + 1, std::min(img.h, int((y + 1) / s)));
        for (int x = 0; x < gw; ++x) {
            const int x0 = int(x / s), x1 = std::max(x0 + 1, std::min(img.w, int((x + 1) / s)));
            unsigned sum = 0, n = 0;
            for (int yy = y0; yy < y1; yy += std::max(1, (y1 - y0) / 2))
                for (int xx = x0; xx < x1; xx += std::max(1, (x1 - x0) / 2)) {
                    sum += unsigned(lum(img.row(yy) + size_t(xx) * 4));
                    ++n;
                }
            grey[y][x] = uint8_t(sum / std::max(1u, n));
        }
    }
}
constexpr int kRedetectEvery = 5;

} // namespace

int faceModelLoad(const std::string& path)
{
    if (path.empty())
        return RDVE_E_ARGUMENT;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return RDVE_E_IO;
    // The file must start as a 68-point model does (its version, then the mean shape as
    // a column of 136 numbers): anything else fails at once. A model cut short further
    // on fails in the background and keeps the model loaded before.
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return RDVE_E_IO;
        int version = 0;
        long rows = 0, cols = 0;
        dlib::deserialize(version, in);
        dlib::deserialize(rows, in);
        dlib::deserialize(cols, in);
        if (version != 1 || std::labs(rows) != 136 || std::labs(cols) != 1)
            return RDVE_E_IO;
    } catch (...) {
        return RDVE_E_IO;
    }
    ModelState& s = state();
    {
        std::lock_guard lk(s.mtx);
        if ((s.model && s.path == path) || s.loading == path)
            return RDVE_OK;
    }
    // A process that ends while the model is still being read waits for the
    // reader first: it must not run on while the exit tears the statics down.
    static const bool joinAtExit = (std::atexit([] { joinLoader(); }), true);
    (void)joinAtExit;
    // One load at a time: the earlier one is waited for, and a caller on another thread
    // (the preview's and an export's compositions are built apart) may have started one
    // meanwhile.
    std::unique_lock lk(s.mtx, std::defer_lock);
    for (;;) {
        joinLoader();
        lk.lock();
        if ((s.model && s.path == path) || s.loading == path)
            return RDVE_OK;
        if (!s.loader.joinable())
            break;
        lk.unlock();
    }
    s.loading = path;
    // Frames that need landmarks wait while `loading` is set: it is cleared again when no
    // reader could be started.
    try {
        s.loader = std::thread([path] {
            ModelState& st = state();
            std::shared_ptr<Model> m;
            try {
                auto loaded = std::make_shared<Model>();
                dlib::deserialize(path) >> *loaded;
                if (loaded->num_parts() == 68)
                    m = std::move(loaded);
            } catch (...) {
                m.reset(); // not a model: the earlier one stays
            }
            ++st.reads;
            std::lock_guard g(st.mtx);
            if (m) {
                st.model = std::move(m);
                st.path = path;
                ++st.generation;
            }
            st.loading.clear();
            st.loaded.notify_all();
        });
    } catch (const std::system_error&) {
        s.loading.clear();
        return RDVE_E_STATE;
    }
    return RDVE_OK;
}

void faceModelUnload()
{
    joinLoader();
    ModelState& s = state();
    std::lock_guard lk(s.mtx);
    if (s.model)
        ++s.generation;
    s.model.reset();
    s.path.clear();
}

bool faceModelWait()
{
    joinLoader();
    return currentModel() != nullptr;
}

int faceModelReads() { return state().reads.load(); }

uint64_t faceModelGeneration() { return state().generation.load(); }

namespace {
// The detector's weights are stored compressed: decoding them takes a quarter of a
// second, so it is done once and each tracker copies the result.
const dlib::frontal_face_detector& detectorPrototype()
{
    // Never destroyed: a renderer may start tracking while the process exits.
    static const auto* d = new dlib::frontal_face_detector(dlib::get_frontal_face_detector());
    return *d;
}
} // namespace

struct FaceTracker::Impl {
    dlib::frontal_face_detector detector = detectorPrototype();
    dlib::array2d<unsigned char> grey;
    bool looked = false;       // a detection ran since the last jump
    bool have = false;         // a face to follow
    dlib::rectangle box;       // in the grey copy
    dlib::dpoint offset;       // the box's centre less the landmarks' centre, when found
    double scale = 0;          // of the copy the face was found on
    int w = 0, h = 0;          // the size of the picture it was found in
    uint64_t lastFrame = ~0ull;
    int sinceDetect = 0;
    FaceShape last;
};

FaceTracker::FaceTracker() : impl_(std::make_unique<Impl>()) {}
FaceTracker::~FaceTracker() = default;

bool FaceTracker::track(const Image& img, uint64_t frame, bool still, FaceShape& out)
{
    out = FaceShape{};
    const std::shared_ptr<const Model> model = readyModel();
    if (!model || img.w <= 0 || img.h <= 0)
        return false;
    Impl& k = *impl_;
    if (still && k.looked && k.lastFrame == frame) {
        out = k.last;
        return out.found;
    }
    const double coarse = std::min(1.0, double(kLongSide) / std::max(img.w, img.h));
    const double fine = std::min(kMostEnlarged, double(kLongSideFine) / std::max(img.w, img.h));
    // Frames a little apart (a clip at a higher speed) are followed; anything else is a
    // jump (a seek, an export worker's share of frames).
    const bool jump = k.lastFrame == ~0ull || frame <= k.lastFrame || frame > k.lastFrame + 4 || img.w != k.w ||
                      img.h != k.h;
    k.lastFrame = frame;
    k.w = img.w;
    k.h = img.h;
    const bool search = !k.have || jump || ++k.sinceDetect >= kRedetectEvery;
    if (search) {
        ++detections_;
        k.looked = true;
        k.sinceDetect = 0;
        std::vector<dlib::rect_detection> faces;
        // A face being followed is looked for again around where it was (twice its
        // size: a fraction of the picture's cost); the whole picture only where it is
        // not found there, after a jump or when it was lost.
        if (k.have && !jump) {
            greyCopy(img, k.scale, k.grey);
            const dlib::rectangle near =
                dlib::grow_rect(k.box, k.box.width() / 2, k.box.height() / 2).intersect(dlib::get_rect(k.grey));
            k.detector(dlib::sub_image(k.grey, near), faces);
            for (dlib::rect_detection& f : faces)
                f.rect = dlib::translate_rect(f.rect, near.tl_corner());
        }
        for (const double sc : {coarse, fine}) {
            if (!faces.empty())
                break;
            if (sc != coarse && sc <= coarse * 1.01)
                break;
            greyCopy(img, sc, k.grey);
            k.detector(k.grey, faces);
            k.scale = sc;
        }
        // The surest face: a badge or a patterned shirt can pass for a face as large as
        // the real one, but only just.
        k.have = !faces.empty();
        if (k.have)
            k.box = std::max_element(faces.begin(), faces.end(), [](const dlib::rect_detection& a,
                                                                    const dlib::rect_detection& b) {
                        return a.detection_confidence < b.detection_confidence;
                    })->rect;
    } else {
        greyCopy(img, k.scale, k.grey);
    }
    const double s = k.scale;
    if (!k.have) {
        k.last = FaceShape{};
        return false;
    }
    dlib::full_object_detection shape = (*model)(k.grey, k.box);
    const auto centre = [](const dlib::full_object_detection& d) {
        dlib::dpoint c;
        for (unsigned long i = 0; i < d.num_parts(); ++i)
            c += d.part(i);
        return d.num_parts() ? c / double(d.num_parts()) : c;
    };
    if (search) {
        k.offset = dlib::dcenter(k.box) - centre(shape);
    } else if (shape.num_parts() == 68) {
        // Between searches the box follows the landmarks (fitted from a box that lags a
        // moving face, they lag too): put it where they say the face is and fit again.
        const dlib::dpoint move = centre(shape) + k.offset - dlib::dcenter(k.box);
        if (dlib::length(move) >= 1) {
            k.box = dlib::translate_rect(k.box, long(std::lround(move.x())), long(std::lround(move.y())));
            shape = (*model)(k.grey, k.box);
        }
    }
    if (shape.num_parts() != 68) {
        k.have = false;
        k.last = FaceShape{};
        return false;
    }
    out.found = true;
    out.l = k.box.left() / s;
    out.t = k.box.top() / s;
    out.r = (k.box.right() + 1) / s;
    out.b = (k.box.bottom() + 1) / s;
    for (int i = 0; i < 68; ++i)
        out.pts[size_t(i)] = FacePoint{(shape.part(i).x() + 0.5) / s, (shape.part(i).y() + 0.5) / s};
    // Landmarks that left the box by far mean the face was lost: look again next frame.
    const dlib::rectangle span = shape.get_rect();
    if (span.area() < k.box.area() / 8)
        k.have = false;
    k.last = out;
    return true;
}

} // namespace rdve
