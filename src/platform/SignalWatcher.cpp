/*
 * Carries Unix signals from the handler into Qt's event loop over a socket pair. onSignal() writes
 * the signal number as one byte, the notifier wakes on the other end, and readPending() emits
 * signalled(). The handler's state is global, and the constructor sets it before installing the
 * handlers.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Written from the handler, so plain values only.
volatile sig_atomic_t g_writeFd = -1;
// Set by the first signal and cleared only in the constructor, so a second watched signal of any
// number takes the default action.
volatile sig_atomic_t g_pending = 0;
std::map<int, struct sigaction> g_previous;

extern "C" void onSignal(int sig)
{
    if (g_pending || g_writeFd < 0) {
        // Asked again while the first request is still being handled (or
        // nobody listens any more): end now.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        // The signal is blocked while its handler runs, so the raised one takes effect on return.
        return;
    }
    g_pending = 1;
    const unsigned char byte = static_cast<unsigned char>(sig);
    const ssize_t n = ::write(g_writeFd, &byte, 1);
    (void)n;
}
} // namespace

SignalWatcher::SignalWatcher(const QList<int>& signalNumbers, QObject* parent)
    : QObject(parent)
    , m_signals(signalNumbers)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    g_pending = 0;
    g_writeFd = m_fds[1];
    for (int sig : m_signals) {
        struct sigaction sa = {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        struct sigaction old = {};
        if (::sigaction(sig, &sa, &old) == 0)
            g_previous[sig] = old;
    }
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPending);
}

SignalWatcher::~SignalWatcher()
{
    // Handlers go back first, so later signals no longer reach onSignal() when the sockets close.
    for (int sig : m_signals) {
        auto it = g_previous.find(sig);
        if (it != g_previous.end()) {
            ::sigaction(sig, &it->second, nullptr);
            g_previous.erase(it);
        }
    }
    g_writeFd = -1;
    delete m_notifier;
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void SignalWatcher::readPending()
{
    unsigned char byte = 0;
    // The socket is non-blocking, so the loop ends once it is drained.
    while (::read(m_fds[0], &byte, 1) == 1)
        emit signalled(int(byte));
}
