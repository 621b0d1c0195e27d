/*
 * Filters the application's native events for as long as the object lives and picks out the X11
 * message that asks a window to close. That window's id goes to the callback, whose answer is
 * returned to Qt: true ends the event's handling there. The X11 functions are looked up at run
 * time, and if they or the atoms can't be found, each event is left to Qt.
 */
#include "WindowCloseWatcher.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

#if defined(Q_OS_LINUX) && QT_CONFIG(xcb)
#include <dlfcn.h>
#define RW_WATCH_XCB 1
#endif

namespace {

#ifdef RW_WATCH_XCB
// The X11 protocol's ClientMessage event and the InternAtom reply, as they lie in
// memory (the protocol fixes them); the library's functions are those Qt's own X11
// support has loaded already.
struct ClientMessage {
    uint8_t responseType;
    uint8_t format;
    uint16_t sequence;
    uint32_t window;
    uint32_t type;
    uint32_t data32[5];
};
struct AtomCookie {
    unsigned int sequence;
};
struct AtomReply {
    uint8_t responseType;
    uint8_t pad0;
    uint16_t sequence;
    uint32_t length;
    uint32_t atom;
};
constexpr uint8_t kClientMessage = 33;

uint32_t internAtom(xcb_connection_t* connection, const char* name)
{
    using Intern = AtomCookie (*)(xcb_connection_t*, uint8_t, uint16_t, const char*);
    using Reply = AtomReply* (*)(xcb_connection_t*, AtomCookie, void**);
    static const auto intern = reinterpret_cast<Intern>(dlsym(RTLD_DEFAULT, "xcb_intern_atom"));
    static const auto reply = reinterpret_cast<Reply>(dlsym(RTLD_DEFAULT, "xcb_intern_atom_reply"));
    if (!connection || !intern || !reply)
        return 0;
    // The 1 asks for an atom only if it exists already, so an unknown name gives 0. The call waits
    // for the server's answer, and the reply is the caller's to free.
    AtomReply* r = reply(connection, intern(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const uint32_t atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}
#endif

} // namespace

WindowCloseWatcher::WindowCloseWatcher(std::function<bool(WId)> closeRequested)
    : m_closeRequested(std::move(closeRequested))
{
    // Without an application object at this point no filter is installed, so create the watcher
    // after the application.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

WindowCloseWatcher::~WindowCloseWatcher()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowCloseWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
#ifdef RW_WATCH_XCB
    if (!m_closeRequested || !message || eventType != "xcb_generic_event_t")
        return false;
    const auto* e = static_cast<const ClientMessage*>(message);
    // The top bit marks an event sent by another client: 161 & 0x7f is 33. Format 32 means the
    // data is five 32-bit values, as data32 reads it.
    if ((e->responseType & 0x7f) != kClientMessage || e->format != 32)
        return false;
    if (!m_atomsLooked) {
        // Set before the lookup, so a failed one is not repeated for each later message.
        m_atomsLooked = true;
        if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
            m_protocols = internAtom(x11->connection(), "WM_PROTOCOLS");
            m_delete = internAtom(x11->connection(), "WM_DELETE_WINDOW");
        }
    }
    // Other window manager protocols arrive with the same type; the first data value tells which
    // one is meant.
    if (!m_protocols || !m_delete || e->type != m_protocols || e->data32[0] != m_delete)
        return false;
    return m_closeRequested(WId(e->window));
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
    return false;
#endif
}
