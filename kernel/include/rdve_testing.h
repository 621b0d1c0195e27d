// Test-only interface of the video engine: the call trace, a direct render entry
// point and a few counters. Not for the editor's production code.
#pragma once

#include "rdve.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rdve::testing {

// ---- Call trace -------------------------------------------------------------
// When on, every C entry point is recorded with its arguments as text, e.g.
//   rdVESetMediaShowRect(media#7, {0,0,0.5,1})
// Handles are written as "<kind>#<serial>" (see handleText), strings quoted.
struct TraceEntry {
    std::string function;
    std::vector<std::string> args;
    std::string text() const; // "name(a, b, c)"
};
void setTraceEnabled(bool on);
bool traceEnabled();
void clearTrace();
std::vector<TraceEntry> traceEntries();
std::vector<std::string> traceLines();
// How a handle appears in the trace ("scene#12", "null").
std::string handleText(VE_HANDLE h);

// ---- Rendering ---------------------------------------------------------------
// Renders composition c at composition time t (µs) into bgra (width*height*4 bytes,
// B,G,R,A, rows top-down, stride width*4). threads: 1 = the calling thread only,
// 0 = all cores. Returns 1 on success, a negative code on failure. This is the same
// path preview and export use.
int renderFrame(VE_COMPOSITION c, int64_t t, int width, int height, uint8_t* bgra, int threads = 1);
// Renders at the composition's frame size and publishes the frame to the preview
// view, as playback would.
int renderAndPublish(VE_COMPOSITION c, int64_t t);
// Composition length in µs (max end of scenes, audio media and captions), < 0 on failure.
int64_t compositionDuration(VE_COMPOSITION c);

// Decoder threads for media opened from now on (0 = automatic, the default).
void setDecoderThreads(int threads);
// How long one media open may take before it fails (µs; default 30 s).
void setOpenTimeout(int64_t us);
int64_t openTimeout();

// Decodes every frame of path's picture stream in order through the engine's decoder
// (threads: 0 = automatic). Returns the number of frames, < 0 on failure.
int64_t decodeAllFrames(const char* path, int threads);

// ---- Export output ------------------------------------------------------------------
// Output files written from now on (exports, reversed copies) behave as if their disk
// had `bytes` free: a write beyond fails as on a full disk. 0 switches it off.
void setOutputSpaceLimit(int64_t bytes);

// ---- Encoder pictures ----------------------------------------------------------------
// Converts a BGRA picture (stride width*4; even width and height) to planar 4:2:0 the
// way the export does (simd: the fast path composed frames take; otherwise swscale)
// into y (width*height), u and v (width/2 * height/2 each). 1 on success.
int convertToI420(const uint8_t* bgra, int width, int height, bool simd, uint8_t* y, uint8_t* u, uint8_t* v);

// ---- Shaders (filters, effects and transitions on the offscreen GL context) ------
// Switch GL off (filters pass through, shader transitions cross-fade) or on again.
void setShadersEnabled(bool on);
// How much work (processor time, µs; default 4 s) one shader job may cost before GL is
// given up for the run.
void setShaderTimeout(int64_t us);
// The GL thread waits this long (µs) before each job, as on a machine too busy to give it a
// core; 0 (the default) switches it off.
void setShaderStall(int64_t us);
// After GL was given up: start again with a new context.
void resetShaders();
// The GL renderer's name; empty when there is no usable context.
std::string shaderRenderer();
// True when a transition package's shader text is drawn by the CPU cross-fade.
bool isPlainCrossFade(const std::string& shaderSource);

// ---- Face model -------------------------------------------------------------------
// Waits for a face model load in progress; true when a model is loaded.
bool waitFaceModel();
// How many times a face model file was read.
int faceModelReads();
// The face the engine finds in a BGRA picture (stride width*4): its box (left, top,
// right, bottom) and 68 landmarks (x, y pairs), in pixels. False without a model or face.
bool findFace(const uint8_t* bgra, int width, int height, double box[4], double points[136]);
// The face in `next` as a rendering thread sees it when `next` follows `first` (the
// face found in the first frame is followed into the next without a new search).
bool followFace(const uint8_t* first, const uint8_t* next, int width, int height, double box[4], double points[136]);
// Follows the face through `count` consecutive frames as a rendering thread does: per
// frame 140 values in out, its box and landmarks as above (zeros where none was found).
// Answers how many searches were made (the first frame's and one every few frames).
int trackFaces(const uint8_t* const* frames, int count, int width, int height, double* out);
// Thin face and big eyes (-100 ... 100) applied in place to a BGRA picture (stride
// width*4) for the face given by its box and landmarks (as findFace gives them), as the
// effect stage applies them.
void warpFace(uint8_t* bgra, int width, int height, const double box[4], const double points[136], int thinFace,
              int bigEye);

// ---- Introspection -------------------------------------------------------------
// How often the effect stage ran for media m (its own renders: preview, tests), < 0
// for a bad handle.
int64_t effectRuns(VE_MEDIA m);

// Frames decoded by media m's open picture decoder so far, < 0 for a bad handle.
int64_t decodedFrames(VE_MEDIA m);

// Number of live handles of a kind ("composition", "scene", "media", "audio",
// "caption", "region", "reverse", "snapshot"), or of all kinds for "".
size_t liveHandles(const std::string& kind = std::string());

} // namespace rdve::testing
