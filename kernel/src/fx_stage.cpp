/*
 * Mixes or shades whole frames in place in the canvas. The CPU mixes use weights out of 256; the
 * shader paths copy pixels into a per-thread job, wait in gl::run, and copy the result back only
 * on Ok. A failed run therefore leaves the canvas untouched, ready for the cross-fade or for the
 * next layers.
 */
#include "fx_stage.h"

#include "gl_runner.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rdve {

void crossFade(const Canvas& canvas, const Image& to, double p)
{
    // The weights sum to 256, so a byte cannot overflow and +128 rounds. At p = 0.25, k = 64 and j
    // = 192: 100 towards 200 gives (19200 + 12800 + 128) >> 8 = 125.
    const unsigned k = unsigned(std::lround(std::clamp(p, 0.0, 1.0) * 256)), j = 256 - k;
    const size_t n = size_t(canvas.w) * 4;
    for (int y = 0; y < canvas.h; ++y) {
        uint8_t* d = canvas.row(y);
        const uint8_t* s = to.row(y);
        for (size_t i = 0; i < n; ++i)
            d[i] = uint8_t((d[i] * j + s[i] * k + 128) >> 8);
    }
}

void greyWipe(const Canvas& canvas, const Image& to, const uint8_t* grey, double p)
{
    // Weight of the incoming picture by grey level: 1 below p, 0 above, a soft edge of
    // +-0.05 about it. p is stretched so that 0 shows only the outgoing picture and 1
    // only the incoming one.
    const double q = std::clamp(p, 0.0, 1.0) * 1.1 - 0.05;
    uint16_t lut[256];
    // At p = 0.5, q is 0.5 too: grey 102 gets 256 (all incoming), grey 128 gets 123, grey 153 gets
    // 0.
    for (int g = 0; g < 256; ++g)
        lut[g] = uint16_t(std::lround(std::clamp((q - g / 255.0) / 0.1 + 0.5, 0.0, 1.0) * 256));
    const int w = canvas.w;
    for (int y = 0; y < canvas.h; ++y) {
        uint8_t* d = canvas.row(y);
        const uint8_t* s = to.row(y);
        // The grey map has no row padding, so it must be made for the canvas's own size.
        const uint8_t* gr = grey + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const unsigned k = lut[gr[x]], jj = 256 - k;
            for (int c = 0; c < 4; ++c)
                d[x * 4 + c] = uint8_t((d[x * 4 + c] * jj + s[x * 4 + c] * k + 128) >> 8);
        }
    }
}

namespace {

// A canvas-sized picture for GL: rows bottom-up (the buffer keeps its memory between
// frames).
void upload(gl::Texture& t, const char* sampler, const uint8_t* data, int w, int h, size_t stride)
{
    t.sampler = sampler;
    t.w = w;
    t.h = h;
    t.px.resize(size_t(w) * size_t(h) * 4);
    const size_t row = size_t(w) * 4;
    for (int y = 0; y < h; ++y)
        std::memcpy(t.px.data() + size_t(h - 1 - y) * row, data + size_t(y) * stride, row);
}

// This thread's job, reused while the GL thread holds no reference to it (a job that
// timed out stays with the GL thread).
std::shared_ptr<gl::Job> threadJob(size_t textures)
{
    thread_local std::shared_ptr<gl::Job> job;
    // A count above one means the GL thread may still be using the buffers; writing to them would
    // race with it.
    if (!job || job.use_count() > 1)
        job = std::make_shared<gl::Job>();
    job->textures.resize(textures);
    return job;
}

// Undoes the flip made by upload. Needs a job that ended Ok, whose out holds w * h * 4 bytes of
// the canvas's size.
void download(const gl::Job& job, const Canvas& canvas)
{
    const size_t row = size_t(canvas.w) * 4;
    for (int y = 0; y < canvas.h; ++y) {
        uint8_t* d = canvas.row(y);
        std::memcpy(d, job.out.data() + size_t(canvas.h - 1 - y) * row, row);
        for (int x = 0; x < canvas.w; ++x)
            d[x * 4 + 3] = 255; // the frame is opaque
    }
}

} // namespace

void mixTransition(const Canvas& canvas, const Image& to, const MixStep& mix)
{
    const TransitionPackage* pkg = mix.pkg.get();
    if (pkg && pkg->kind == TransitionPackage::Kind::Grey) {
        auto grey = pkg->greyAt(canvas.w, canvas.h);
        greyWipe(canvas, to, grey->data(), mix.progress);
        return;
    }
    if (pkg && pkg->kind == TransitionPackage::Kind::Shader && !pkg->shader.fragment.empty() && gl::available()) {
        auto job = threadJob(2);
        job->fragment = pkg->shader.fragment;
        job->es3 = pkg->shader.es3;
        job->w = canvas.w;
        job->h = canvas.h;
        upload(job->textures[0], "from", canvas.data, canvas.w, canvas.h, size_t(canvas.stride));
        upload(job->textures[1], "to", to.px.data(), to.w, to.h, size_t(to.w) * 4);
        job->floats = pkg->params;
        // Added after the package's own parameters: the GL thread sets a uniform for each matching
        // name in order, so these values win over a parameter of the same name.
        job->floats.emplace_back("progress", float(mix.progress));
        job->floats.emplace_back("ratio", float(canvas.w) / float(canvas.h));
        if (gl::run(job) == gl::Status::Ok) {
            download(*job, canvas);
            return;
        }
    }
    crossFade(canvas, to, mix.progress);
}

void applyFilter(const Canvas& canvas, const FilterStep& f)
{
    if (!f.pkg || f.pkg->kind != FilterPackage::Kind::Shader || f.pkg->shader.fragment.empty() || !gl::available())
        return;
    auto job = threadJob(1);
    job->fragment = f.pkg->shader.fragment;
    job->es3 = f.pkg->shader.es3;
    job->w = canvas.w;
    job->h = canvas.h;
    upload(job->textures[0], "inputImageTexture", canvas.data, canvas.w, canvas.h, size_t(canvas.stride));
    // Assigning, not appending, drops parameters that a transition left in this thread's job.
    job->floats = {{"time", float(f.time)}, {"progress", float(f.progress)}};
    if (gl::run(job) == gl::Status::Ok)
        download(*job, canvas);
}

} // namespace rdve
