#include "gl_runner.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace rdve::gl {

namespace {

std::atomic<bool> g_enabled{true};
std::atomic<int64_t> g_timeoutUs{4000000};
std::atomic<int64_t> g_stallUs{0};
// Where the job's processor time cannot tell (a GPU), its wall time is limited to this many
// time-outs.
constexpr int kWallLimitFactor = 15;

struct Pending {
    std::shared_ptr<Job> job;
    std::mutex m;
    std::condition_variable cv;
    bool begun = false; // the GL thread has taken it up
    bool done = false;
    Status status = Status::Unavailable;
};

// What the GL thread needs of one linked program.
struct Program {
    GLuint id = 0;
    bool failed = false;
    GLint pos = -1;
    struct Uniform {
        std::string name;
        GLint loc;
        GLenum type;
    };
    std::vector<Uniform> uniforms;
};

void swapRedBlue(std::vector<uint8_t>& px)
{
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        std::swap(px[i], px[i + 2]);
}

// A thread's name (its /proc comm), empty when it has gone.
std::string threadName(long tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
    FILE* f = std::fopen(path, "r");
    if (!f)
        return {};
    char name[32] = {0};
    const bool ok = std::fgets(name, sizeof name, f) != nullptr;
    std::fclose(f);
    std::string n = ok ? name : "";
    while (!n.empty() && (n.back() == '\n' || n.back() == '\r'))
        n.pop_back();
    return n;
}

std::vector<long> threadIds()
{
    std::vector<long> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (const long tid = std::strtol(e->d_name, nullptr, 10); tid > 0)
                ids.push_back(tid);
        closedir(d);
    }
    return ids;
}

// The processor time (µs) the threads have used so far; a thread that has gone counts
// nothing.
int64_t cpuTimeUs(const std::vector<long>& tids)
{
    static const long tick = std::max(1L, sysconf(_SC_CLK_TCK));
    int64_t ticks = 0;
    for (const long tid : tids) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%ld/stat", tid);
        FILE* f = std::fopen(path, "r");
        if (!f)
            continue;
        char line[512] = {0};
        const bool ok = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        // The name in parentheses may hold spaces: the fields are counted after its end.
        const char* p = ok ? std::strrchr(line, ')') : nullptr;
        if (!p)
            continue;
        // Fields 3 (state) to 13 come before utime (14) and stime (15).
        for (int field = 3; field <= 13 && p; ++field)
            p = std::strchr(p + 1, ' ');
        if (!p)
            continue;
        char* end = nullptr;
        const long long user = std::strtoll(p + 1, &end, 10);
        const long long system = end ? std::strtoll(end, nullptr, 10) : 0;
        ticks += user + system;
    }
    return ticks * 1000000 / tick;
}

// A job that never ends cannot be taken back from a driver: its thread, and the software
// rasteriser's threads working for it, keep running. They are put on the idle scheduling
// class, so that they only use cores nothing else wants, and end with the process.
// glThread is the GL thread; driverThreads those its context started.
void idleStuckThreads(long glThread, const std::vector<long>& driverThreads)
{
    sched_param none{};
    none.sched_priority = 0;
    if (glThread > 0)
        sched_setscheduler(pid_t(glThread), SCHED_IDLE, &none);
    for (const long tid : driverThreads)
        if (threadName(tid).rfind("llvmpipe", 0) == 0)
            sched_setscheduler(pid_t(tid), SCHED_IDLE, &none);
}

// One GL thread with its context. It lives until it is given up, and exits when it
// returns from its job afterwards (a thread stuck in a driver is left behind, on the
// idle scheduling class: see idleStuckThreads).
class Worker : public std::enable_shared_from_this<Worker> {
public:
    void start()
    {
        std::thread([self = shared_from_this()] { self->loop(); }).detach();
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return started_; });
    }
    bool ready() const { return ready_; }
    std::string rendererName() const { return renderer_; }

    bool post(const std::shared_ptr<Pending>& p)
    {
        std::lock_guard lk(m_);
        if (!ready_ || abandoned_)
            return false;
        queue_.push_back(p);
        cv_.notify_all();
        return true;
    }
    void abandon()
    {
        std::lock_guard lk(m_);
        abandoned_ = true;
        cv_.notify_all();
    }
    // Takes a job not yet begun off the queue of a given-up thread: that thread may be
    // stuck in the driver and never come back for it.
    bool withdrawIfAbandoned(const std::shared_ptr<Pending>& p)
    {
        std::lock_guard lk(m_);
        if (!abandoned_)
            return false;
        const auto it = std::find(queue_.begin(), queue_.end(), p);
        if (it == queue_.end())
            return false;
        queue_.erase(it);
        return true;
    }
    // The processor time the GL thread and its driver's threads have used (µs).
    int64_t busyUs()
    {
        std::vector<long> threads;
        {
            std::lock_guard lk(m_);
            threads = driverThreads_;
        }
        threads.push_back(tid_.load());
        return cpuTimeUs(threads);
    }
    // When stuck: the GL thread and its driver's threads to the idle class.
    void idle()
    {
        std::vector<long> driver;
        {
            std::lock_guard lk(m_);
            driver = driverThreads_;
        }
        idleStuckThreads(tid_.load(), driver);
    }

private:
    void loop()
    {
        tid_ = long(syscall(SYS_gettid));
        pthread_setname_np(pthread_self(), "rdve-gl");
        const std::vector<long> before = threadIds();
        const bool ok = makeContext();
        std::vector<long> started;
        for (const long tid : threadIds())
            if (std::find(before.begin(), before.end(), tid) == before.end())
                started.push_back(tid);
        {
            std::lock_guard lk(m_);
            ready_ = ok;
            started_ = true;
            driverThreads_ = std::move(started);
            cv_.notify_all();
        }
        if (!ok)
            return;
        for (;;) {
            std::shared_ptr<Pending> p;
            {
                std::unique_lock lk(m_);
                cv_.wait(lk, [&] { return abandoned_ || !queue_.empty(); });
                if (abandoned_)
                    break;
                p = queue_.front();
                queue_.pop_front();
            }
            {
                std::lock_guard pl(p->m);
                p->begun = true;
                p->cv.notify_all();
            }
            if (const int64_t stall = g_stallUs.load(); stall > 0) // a thread that gets no core for a while
                std::this_thread::sleep_for(std::chrono::microseconds(stall));
            const Status st = execute(*p->job);
            {
                std::lock_guard pl(p->m);
                p->status = st;
                p->done = true;
                p->cv.notify_all();
            }
            p.reset(); // the caller may reuse its job
        }
        // Given up: answer what is still queued and let the context go.
        std::deque<std::shared_ptr<Pending>> rest;
        {
            std::lock_guard lk(m_);
            rest.swap(queue_);
        }
        for (auto& p : rest) {
            std::lock_guard pl(p->m);
            p->status = Status::Unavailable;
            p->done = true;
            p->cv.notify_all();
        }
        releaseContext();
    }

    bool makeContext()
    {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            dpy_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (dpy_ == EGL_NO_DISPLAY)
            dpy_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (dpy_ == EGL_NO_DISPLAY || !eglInitialize(dpy_, &major, &minor))
            return false;
        if (!eglBindAPI(EGL_OPENGL_ES_API))
            return false;
        const char* ext = eglQueryString(dpy_, EGL_EXTENSIONS);
        const bool surfaceless = ext && std::strstr(ext, "EGL_KHR_surfaceless_context");
        const EGLint cfgAttr[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                  EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
        EGLConfig cfg = nullptr;
        EGLint n = 0;
        if (!eglChooseConfig(dpy_, cfgAttr, &cfg, 1, &n) || n < 1)
            cfg = nullptr;
        for (int version : {3, 2}) {
            const EGLint ctxAttr[] = {EGL_CONTEXT_CLIENT_VERSION, version, EGL_NONE};
            ctx_ = eglCreateContext(dpy_, cfg, EGL_NO_CONTEXT, ctxAttr);
            if (ctx_ != EGL_NO_CONTEXT)
                break;
        }
        if (ctx_ == EGL_NO_CONTEXT)
            return false;
        if (!surfaceless && cfg) {
            const EGLint pbAttr[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface_ = eglCreatePbufferSurface(dpy_, cfg, pbAttr);
        }
        if (!eglMakeCurrent(dpy_, surface_, surface_, ctx_))
            return false;
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        renderer_ = r ? r : "";
        // Inputs are frame-sized, so most shaders sample them at texel centres, where
        // nearest and linear filtering agree; a software renderer samples nearest, at
        // about half the cost, a GPU linear.
        for (const char* soft : {"llvmpipe", "softpipe", "swrast", "SwiftShader", "lavapipe"})
            if (renderer_.find(soft) != std::string::npos)
                filter_ = GL_NEAREST;
        const char* glExt = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        const std::string e = glExt ? glExt : "";
        texBgra_ = e.find("GL_EXT_texture_format_BGRA8888") != std::string::npos;
        readBgra_ = e.find("GL_EXT_read_format_bgra") != std::string::npos;
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        glGenFramebuffers(1, &fbo_);
        return glGetError() == GL_NO_ERROR;
    }

    void releaseContext()
    {
        for (auto& [src, p] : programs_)
            if (p.id)
                glDeleteProgram(p.id);
        programs_.clear();
        for (GLuint t : textures_)
            glDeleteTextures(1, &t);
        if (target_)
            glDeleteTextures(1, &target_);
        glDeleteFramebuffers(1, &fbo_);
        glDeleteBuffers(1, &vbo_);
        eglMakeCurrent(dpy_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface_ != EGL_NO_SURFACE)
            eglDestroySurface(dpy_, surface_);
        eglDestroyContext(dpy_, ctx_);
        eglReleaseThread();
    }

    static GLuint compile(GLenum type, const std::string& src, std::string& log)
    {
        GLuint s = glCreateShader(type);
        const char* text = src.c_str();
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char buf[1024] = {};
            glGetShaderInfoLog(s, sizeof(buf) - 1, nullptr, buf);
            log = buf;
            glDeleteShader(s);
            return 0;
        }
        return s;
    }

    Program& program(const Job& job)
    {
        const std::string key = (job.es3 ? "3" : "1") + job.fragment;
        auto [it, fresh] = programs_.try_emplace(key);
        Program& p = it->second;
        if (!fresh)
            return p;
        const char* vs1 = "attribute vec2 rdvePos;\nvarying highp vec2 textureCoordinate;\n"
                          "void main() { textureCoordinate = rdvePos * 0.5 + 0.5; gl_Position = vec4(rdvePos, 0.0, 1.0); }\n";
        const char* vs3 = "#version 300 es\nin vec2 rdvePos;\nout highp vec2 textureCoordinate;\n"
                          "void main() { textureCoordinate = rdvePos * 0.5 + 0.5; gl_Position = vec4(rdvePos, 0.0, 1.0); }\n";
        std::string log;
        GLuint v = compile(GL_VERTEX_SHADER, job.es3 ? vs3 : vs1, log);
        GLuint f = v ? compile(GL_FRAGMENT_SHADER, job.fragment, log) : 0;
        if (v && f) {
            p.id = glCreateProgram();
            glAttachShader(p.id, v);
            glAttachShader(p.id, f);
            glBindAttribLocation(p.id, 0, "rdvePos");
            glLinkProgram(p.id);
            GLint ok = 0;
            glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
            if (!ok) {
                char buf[1024] = {};
                glGetProgramInfoLog(p.id, sizeof(buf) - 1, nullptr, buf);
                log = std::string("link: ") + buf;
                glDeleteProgram(p.id);
                p.id = 0;
            }
        }
        if (v)
            glDeleteShader(v);
        if (f)
            glDeleteShader(f);
        if (!p.id) {
            p.failed = true;
            std::fprintf(stderr, "rdve: a shader package does not build, drawn without it: %s\n", log.c_str());
            return p;
        }
        GLint count = 0;
        glGetProgramiv(p.id, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
            char name[256] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(p.id, GLuint(i), sizeof(name) - 1, nullptr, &size, &type, name);
            p.uniforms.push_back(Program::Uniform{name, glGetUniformLocation(p.id, name), type});
        }
        return p;
    }

    Status execute(Job& job)
    {
        if (job.w <= 0 || job.h <= 0)
            return Status::ProgramFailed;
        Program& p = program(job);
        if (p.failed)
            return Status::ProgramFailed;
        glUseProgram(p.id);
        // Inputs.
        while (textures_.size() < job.textures.size()) {
            GLuint t = 0;
            glGenTextures(1, &t);
            textures_.push_back(t);
            textureSizes_.emplace_back(0, 0);
        }
        for (size_t i = 0; i < job.textures.size(); ++i) {
            Texture& tex = job.textures[i];
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            if (!texBgra_)
                swapRedBlue(tex.px);
            const GLenum format = texBgra_ ? GL_BGRA_EXT : GL_RGBA;
            // Same size as before: new pixels into the storage there is.
            if (textureSizes_[i] == std::make_pair(tex.w, tex.h)) {
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, tex.w, tex.h, format, GL_UNSIGNED_BYTE, tex.px.data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), tex.w, tex.h, 0, format, GL_UNSIGNED_BYTE, tex.px.data());
                textureSizes_[i] = {tex.w, tex.h};
            }
        }
        // Output.
        if (!target_ || targetW_ != job.w || targetH_ != job.h) {
            if (!target_)
                glGenTextures(1, &target_);
            glActiveTexture(GLenum(GL_TEXTURE0 + job.textures.size()));
            glBindTexture(GL_TEXTURE_2D, target_);
            const GLenum format = texBgra_ && readBgra_ ? GL_BGRA_EXT : GL_RGBA;
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), job.w, job.h, 0, format, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target_, 0);
            targetW_ = job.w;
            targetH_ = job.h;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return Status::Unavailable;
        glViewport(0, 0, job.w, job.h);
        // Uniforms.
        for (const auto& u : p.uniforms) {
            if (u.type == GL_SAMPLER_2D) {
                for (size_t i = 0; i < job.textures.size(); ++i)
                    if (job.textures[i].sampler == u.name)
                        glUniform1i(u.loc, GLint(i));
            } else if (u.name == "resolution") {
                if (u.type == GL_FLOAT_VEC2)
                    glUniform2f(u.loc, float(job.w), float(job.h));
                else if (u.type == GL_FLOAT_VEC3)
                    glUniform3f(u.loc, float(job.w), float(job.h), 1.f);
            } else if (u.type == GL_FLOAT) {
                for (const auto& [name, value] : job.floats)
                    if (name == u.name)
                        glUniform1f(u.loc, value);
            }
        }
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDisable(GL_BLEND);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        job.out.resize(size_t(job.w) * size_t(job.h) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        if (readBgra_) {
            glReadPixels(0, 0, job.w, job.h, GL_BGRA_EXT, GL_UNSIGNED_BYTE, job.out.data());
        } else {
            glReadPixels(0, 0, job.w, job.h, GL_RGBA, GL_UNSIGNED_BYTE, job.out.data());
            swapRedBlue(job.out);
        }
        return glGetError() == GL_NO_ERROR ? Status::Ok : Status::Unavailable;
    }

    std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false, ready_ = false, abandoned_ = false;
    std::deque<std::shared_ptr<Pending>> queue_;
    std::string renderer_;
    // GL thread only:
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext ctx_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;
    bool texBgra_ = false, readBgra_ = false;
    GLint filter_ = GL_LINEAR;
    GLuint vbo_ = 0, fbo_ = 0, target_ = 0;
    int targetW_ = 0, targetH_ = 0;
    std::vector<GLuint> textures_;
    std::vector<std::pair<int, int>> textureSizes_;
    std::map<std::string, Program> programs_;
    std::atomic<long> tid_{0};
    std::vector<long> driverThreads_; // started while the context was made (m_)
};

std::mutex g_mtx;
std::shared_ptr<Worker> g_worker; // null: not started yet, or given up
bool g_givenUp = false;

std::shared_ptr<Worker> worker()
{
    std::lock_guard lk(g_mtx);
    if (g_givenUp)
        return nullptr;
    if (!g_worker) {
        g_worker = std::make_shared<Worker>();
        g_worker->start();
        if (!g_worker->ready())
            std::fprintf(stderr, "rdve: no offscreen GL context; shader packages are drawn without their shaders\n");
    }
    return g_worker->ready() ? g_worker : nullptr;
}

void giveUp(const std::shared_ptr<Worker>& w)
{
    {
        std::lock_guard lk(g_mtx);
        if (g_worker == w) {
            g_worker.reset();
            g_givenUp = true;
        }
    }
    w->abandon();
    w->idle();
    std::fprintf(stderr, "rdve: a shader did not finish in time; shaders are off for this run\n");
}

} // namespace

Status run(const std::shared_ptr<Job>& job)
{
    if (!g_enabled.load() || !job)
        return Status::Unavailable;
    auto w = worker();
    if (!w)
        return Status::Unavailable;
    auto p = std::make_shared<Pending>();
    p->job = job;
    if (!w->post(p))
        return Status::Unavailable;
    // The time-out is of the work the job itself costs: the processor time the GL thread
    // and its driver's threads spend on it (a compile and a draw cost about the same on a
    // busy machine as on an idle one). The time it waits behind other jobs or for a core
    // does not count, so that a loaded machine draws the shader as an idle one does rather
    // than giving up and drawing the fallback. A driver that works elsewhere (a GPU) shows
    // no processor time: there the job's wall time counts, at a much longer limit.
    using Clock = std::chrono::steady_clock;
    const int64_t limitUs = std::max<int64_t>(1000, g_timeoutUs.load());
    const auto wallLimit = std::chrono::microseconds(limitUs) * kWallLimitFactor;
    const auto slice = std::chrono::microseconds(std::clamp<int64_t>(limitUs / 20, 1000, 50000));
    std::unique_lock lk(p->m);
    bool timing = false;
    int64_t busyAtBegin = 0;
    Clock::time_point begunAt;
    while (!p->cv.wait_for(lk, slice, [&] { return p->done; })) {
        if (!p->begun) {
            // A job ahead that never ends is given up by its own caller; this one is
            // then taken back rather than left waiting for a thread that is gone.
            lk.unlock();
            const bool withdrawn = w->withdrawIfAbandoned(p);
            lk.lock();
            if (withdrawn)
                return Status::Unavailable;
            continue;
        }
        lk.unlock();
        const int64_t busy = w->busyUs();
        if (!timing) {
            timing = true;
            busyAtBegin = busy;
            begunAt = Clock::now();
        } else if (busy - busyAtBegin > limitUs || Clock::now() - begunAt > wallLimit) {
            giveUp(w);
            return Status::TimedOut;
        }
        lk.lock();
    }
    return p->status;
}

bool available()
{
    return g_enabled.load() && worker() != nullptr;
}

std::string renderer()
{
    auto w = worker();
    return w ? w->rendererName() : std::string();
}

void setEnabled(bool on) { g_enabled = on; }
void setTimeout(int64_t us) { g_timeoutUs = us > 0 ? us : 4000000; }
void setStall(int64_t us) { g_stallUs = std::max<int64_t>(0, us); }
int64_t timeout() { return g_timeoutUs.load(); }

void reset()
{
    std::shared_ptr<Worker> old;
    {
        std::lock_guard lk(g_mtx);
        old.swap(g_worker);
        g_givenUp = false;
    }
    if (old)
        old->abandon();
}

} // namespace rdve::gl
