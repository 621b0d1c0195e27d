#pragma once
// What the benchmarks that time work in a child process share: the run of a
// child (its wall time, its processor time and its own peak resident memory), the keeping of the
// fastest run, the running benchmark's own path (to start itself as the
// child) and the source the export benchmarks encode.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct ChildRun {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0; // user and system time of the child and what it waited for
    double peakMb = 0;
};

// Runs args (the program first, looked up in PATH) and waits for it; ok when
// it exits with 0.
inline ChildRun runChild(const std::vector<std::string>& args)
{
    ChildRun r;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (pid < 0 || wait4(pid, &status, 0, &ru) != pid)
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    r.peakMb = ru.ru_maxrss / 1024.0;
    r.cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    return r;
}

// Keeps r in best when it finished and was faster; a failed run never wins.
inline void keepFastest(ChildRun& best, const ChildRun& r)
{
    if (r.ok && (!best.ok || r.seconds < best.seconds))
        best = r;
}

// The path of the running program, to start it again as a child.
inline std::string selfPath(const char* argv0)
{
    char exe[4096] = {0};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    return n > 0 ? std::string(exe, size_t(n)) : std::string(argv0);
}

// A 1920x1080 30 fps H.264 clip at 8 Mbit/s with a 440 Hz stereo AAC tone,
// `seconds` long, written by the ffmpeg tool.
inline bool makeExportSource(const QString& path, int seconds)
{
    QProcess p;
    p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QString("testsrc2=size=1920x1080:rate=30:duration=%1").arg(seconds), "-f", "lavfi", "-i",
                       QString("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-ac", "2", "-c:v",
                       "libx264", "-preset", "veryfast", "-b:v", "8000k", "-pix_fmt", "yuv420p", "-c:a", "aac",
                       "-shortest", path});
    return p.waitForFinished(1800000) && p.exitCode() == 0;
}

} // namespace bench
