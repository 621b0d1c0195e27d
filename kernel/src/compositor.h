// The frame compositor: the one render path of preview, export, tests and benchmarks.
//
// Rendering is two steps so that no lock is held while decoding:
//   1. buildPlan() - with the composition's mutex held - copies what frame t needs
//      (sources, their looks and source times) in layer order: main scenes, then
//      picture-in-picture scenes in rdVEAddScene order, then filter/overlay scenes,
//      then captions on top.
//      During the last `duration` of a main scene with a transition, the plan holds that
//      scene's layers (the outgoing picture) and then the layers of the main scene that
//      starts where it ends, at its first frame (the incoming picture; none: black);
//      `mix` says where they end. Filters are steps between layers: each works on all
//      drawn before it.
//   2. renderPlan() draws it into a BGRA canvas (black first). Each layer locks only
//      its own MediaSource while it decodes and scales (see source.h).
// renderComposition() does both. To render many times from one thread, call it with
// increasing t: decoders stay open and read forward.
#pragma once

#include "fx_stage.h"
#include "model.h"
#include "picture.h"
#include "source.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace rdve {

// A layer drawn with the turned placement (picture.h): turned about its rectangle's
// centre, and for captions an entry animation (codes 1..10) at progress q. A clip
// animation that turns its clip adds its turn, size and move here.
struct Motion {
    int angle = 0; // degrees, clockwise
    int entry = 0; // 0 none
    double q = 1;  // 0..1 of the entry animation
    double spin = 0;         // degrees, clockwise (clip animation)
    double scale = 1;        // about the rectangle's centre
    double dx = 0, dy = 0;   // fractions of the frame
    bool active() const { return angle % 360 != 0 || (entry != 0 && q < 1) || std::fmod(spin, 360.0) != 0; }
};

// Where a layer with motion goes in a W x H frame, and the opacity its animation gives
// (times the layer's own). False when nothing of it is drawn at this moment.
bool motionTurn(const SLIDE_RECT& rect, const Motion& m, int W, int H, Turn& turn, double& opacity);

struct LayerJob {
    std::shared_ptr<MediaSource> src;
    Look look;
    int64_t sourceTime = 0;
    uint32_t bkColor = 0; // fill the whole frame with this first (0 = none)
    Effects fx;           // the media's effect stage, run on the placed picture
    Motion motion;        // turned placement (captions)
    double opacity = 1.0;
    BlendMode blend = BlendMode::Normal;
};

struct RenderPlan {
    int64_t time = 0;
    std::vector<LayerJob> layers; // bottom -> top
    MixStep mix;                  // a transition in progress
    std::vector<FilterStep> filters; // in add order
};

// Source time of media m of scene s at composition time t (µs), or false when the
// media is not shown then (outside the scene, its timeline, or hidden).
bool mediaSourceTime(const Scene& s, const Media& m, int64_t t, int64_t& sourceTime);

// Step 1; the caller holds c.mtx.
void buildPlan(const Composition& c, int64_t t, RenderPlan& plan);
// A first look before the exact frame (the paused preview after a seek): layers whose
// frame takes long to decode show the key frame it is decoded from meanwhile
// (MediaSource::place with `exact`).
struct FirstLook {
    Canvas canvas;              // where it is drawn
    std::function<void()> show; // called once it is drawn, while those layers decode on
};
// Step 2. threads: 1 = calling thread only, 0 = all cores. With firstLook (and a layer
// standing in), that is drawn and shown first; the layers decode on one lane per usable
// core, the largest pictures spread first.
int renderPlan(const RenderPlan& plan, const Canvas& canvas, int threads, FirstLook* firstLook = nullptr);
// Both steps; 1 on success, negative on failure.
int renderComposition(const std::shared_ptr<Composition>& c, int64_t t, const Canvas& canvas, int threads);

// Decoding and composing apart (the export: one thread decodes in time order, several
// compose). fetchFrames() takes every layer's decoded frame (each source locked in
// turn); renderFetched() draws them exactly as renderPlan() would, with the caller's
// own scalers and cached pictures (one ComposeState per composing thread).
class ComposeState {
public:
    explicit ComposeState(int threads = 1) : threads_(threads) {}
    MediaSource::PlaceState& of(const std::shared_ptr<MediaSource>& src);
    void keepOnly(const RenderPlan& plan); // drops what media no longer drawn cached

private:
    struct Entry {
        std::shared_ptr<MediaSource> src; // keeps the address from being reused
        std::unique_ptr<MediaSource::PlaceState> state;
    };
    std::vector<Entry> entries_;
    // The state of a media no longer drawn, its keys cleared: the next new media takes it
    // with its picture buffers, so a long export does not allocate (and fragment the heap
    // with) frame-sized pictures at every cut.
    std::unique_ptr<MediaSource::PlaceState> spare_;
    int threads_;
};
void fetchFrames(const RenderPlan& plan, std::vector<SourceFrame>& frames);
// whole: when given, a frame that is one opaque picture covering it exactly is not
// copied into the canvas; *whole is that picture instead (valid until the next call
// with the same state), and null when the canvas was drawn.
int renderFetched(const RenderPlan& plan, const std::vector<SourceFrame>& frames, const Canvas& canvas,
                  ComposeState& state, ImagePtr* whole = nullptr);
// The same for a W x H frame whose canvas is made only when needed: a frame that is one
// opaque picture covering it exactly is `whole` (as above) and draws nothing; any other
// is drawn into canvasPx (stride W * 4, made the first time), `whole` null.
int renderFetched(const RenderPlan& plan, const std::vector<SourceFrame>& frames, int W, int H,
                  std::vector<uint8_t>& canvasPx, ComposeState& state, ImagePtr& whole);

// Decoder threads for media opened from now on (0 = automatic).
int decoderThreads();
void setDecoderThreads(int threads);

} // namespace rdve
