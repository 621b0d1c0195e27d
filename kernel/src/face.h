// Faces for the beauty effects: the shared 68-point landmark model and a face tracker
// per rendering thread. The landmark library's headers stay in face.cpp alone.
//
// The model is loaded on a background thread (about 0.5 s and 100 MB): faceModelLoad()
// answers at once; a frame that needs landmarks while the model is still being read
// waits for it. Renders hold a reference to the model while they use it, so unloading
// never pulls it from under them.
#pragma once

#include "picture.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace rdve {

// Starts loading the model file at path. RDVE_OK when it is loading or already loaded
// from that path; a negative code, keeping any model loaded before, for an empty path or
// a file that cannot be read. A file that turns out not to be a model leaves the earlier
// model too (faceModelWait() then answers false).
int faceModelLoad(const std::string& path);
// Waits for a load in progress, then drops the model (renders still using it keep it
// until they finish).
void faceModelUnload();
// Waits for a load in progress; true when a model is loaded.
bool faceModelWait();
// How many times a model file was read (for tests: the same path twice reads once).
int faceModelReads();
// Changes whenever a model is loaded or dropped: cached pictures made with landmarks
// (or without, for want of a model) are made again.
uint64_t faceModelGeneration();

struct FacePoint {
    double x = 0, y = 0;
};
// One face in a picture's pixels: its box and 68 landmarks (the usual order: jaw 0..16,
// brows 17..26, nose 27..35, eyes 36..41 and 42..47, mouth 48..67).
struct FaceShape {
    bool found = false;
    double l = 0, t = 0, r = 0, b = 0;
    std::array<FacePoint, 68> pts{};
};

// Finds the surest face on a grey copy of a picture (320 pixels on its long side, then
// 640, enlarged where the picture is smaller) and fits the landmarks on it. One per
// rendering thread: it keeps its own detector and the last face, looked for again every
// few frames, after a jump of the frame number and when the landmarks are lost; a still
// is looked at once.
class FaceTracker {
public:
    FaceTracker();
    ~FaceTracker();
    FaceTracker(const FaceTracker&) = delete;
    FaceTracker& operator=(const FaceTracker&) = delete;
    // The face in img (the frame numbered `frame` of its media; still = it never
    // changes). False, with no face, when no model is loaded or no face is found. A
    // model still loading is waited for.
    bool track(const Image& img, uint64_t frame, bool still, FaceShape& out);
    int detections() const { return detections_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int detections_ = 0;
};

} // namespace rdve
