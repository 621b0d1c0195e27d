// The engine's GLSL runner: one offscreen GL context (EGL surfaceless, OpenGL ES; the
// software renderer where there is no GPU) owned by one engine thread, without Qt.
//
// Render threads hand it jobs and wait for the result. A job owns its pictures
// (BGRA, rows bottom-up as GL stores them: uv (0, 0) is the picture's bottom left),
// names the float uniforms to set, and holds the complete fragment shader. Each
// distinct shader text is compiled once; one that fails to compile or link stays
// failed (logged once) and every later job with it answers ProgramFailed at once.
//
// A job whose own work (the processor time of the GL thread and the driver's threads
// while it runs; its wall time, at a much longer limit, where that shows none) outlasts
// the time-out answers TimedOut, and GL is given up for the rest of the run (every later
// job answers Unavailable): a shader that never ends cannot hang a preview or an export.
// Callers fall back to their CPU path. Waiting behind other jobs or for a core on a busy
// machine never counts: what is drawn must not depend on the machine's load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rdve::gl {

struct Texture {
    std::string sampler; // uniform name of the sampler
    int w = 0, h = 0;
    std::vector<uint8_t> px; // BGRA, w * 4 bytes a row, bottom row first
};

struct Job {
    std::string fragment; // complete fragment shader
    bool es3 = false;     // the shader is GLSL ES 3.00 (the vertex shader follows it)
    std::vector<Texture> textures;
    std::vector<std::pair<std::string, float>> floats; // float uniforms by name
    int w = 0, h = 0;                                  // output size; `resolution` = (w, h)
    std::vector<uint8_t> out;                          // BGRA, bottom row first (filled by run)
};

enum class Status { Ok, Unavailable, ProgramFailed, TimedOut };

// Runs the job on the GL thread and waits for it. The job must not be touched by the
// caller while this runs; on TimedOut the GL thread keeps its own reference.
Status run(const std::shared_ptr<Job>& job);

// The GL thread's context could be made and GL has not been given up or switched off.
bool available();
// The renderer's name ("llvmpipe ..."), empty when there is none.
std::string renderer();

// Test hooks: switch GL off (every job answers Unavailable), the time-out of one job's
// work (µs; default 4 s), and a fresh start after GL was given up (a new thread and context).
void setEnabled(bool on);
void setTimeout(int64_t us);
int64_t timeout();
// Test hook: the GL thread waits this long (µs) before each job, as one that gets no core.
void setStall(int64_t us);
void reset();

} // namespace rdve::gl
