#pragma once
// A real X display for the benchmarks that time the editor's own windows:
// the one in DISPLAY, or else an Xvfb server of its own on a free display
// number (the server picks it and reports it), with a window manager when
// openbox is installed. Both are stopped when the object goes.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

class XDisplay {
public:
    XDisplay() = default;
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;
    ~XDisplay() { stop(); }

    // DISPLAY when set, else a new Xvfb server of `size` ("1600x1000x24");
    // false when there is neither (or Xvfb would not start). Sets DISPLAY for
    // the children.
    bool open(const char* size)
    {
        if (const char* d = getenv("DISPLAY"); d && *d) {
            m_name = d;
            return true;
        }
        // A number no other server holds, far above the ones people pick by hand.
        for (int n = 100, tries = 0; n < 1000 && m_name.empty() && tries < 5; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0)
                continue;
            ++tries;
            if (startServer(n, size))
                m_name = ":" + std::to_string(n);
        }
        if (m_name.empty())
            return false;
        setenv("DISPLAY", m_name.c_str(), 1);
        m_manager = fork();
        if (m_manager == 0) {
            quiet();
            execlp("openbox", "openbox", nullptr);
            _exit(127);
        }
        return true;
    }

    const std::string& name() const { return m_name; }
    bool ownServer() const { return m_server > 0; }

    void stop()
    {
        for (pid_t* pid : {&m_manager, &m_server}) {
            if (*pid > 0) {
                kill(*pid, SIGTERM);
                while (waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
            *pid = -1;
        }
    }

private:
    static void quiet()
    {
        if (FILE* f = freopen("/dev/null", "w", stdout))
            (void)f;
        if (FILE* f = freopen("/dev/null", "w", stderr))
            (void)f;
    }

    // Starts Xvfb on display n; true once it is ready (it then writes the
    // number to the pipe), false when it ended or was not ready in 20 s.
    bool startServer(int n, const char* size)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_server = fork();
        if (m_server == 0) {
            close(fds[0]);
            quiet();
            const std::string display = ":" + std::to_string(n), fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", size, "-nolisten", "tcp",
                   nullptr);
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_server > 0 && poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number != std::to_string(n)) {
            stop();
            return false;
        }
        return true;
    }

    std::string m_name;
    pid_t m_server = -1;
    pid_t m_manager = -1;
};

} // namespace bench
