#pragma once
// Sees the window system ask a window to close (its title bar's close button) before
// Qt does. Qt drops such a request for a window that a modal window blocks, so the
// window never learns of it; the watcher hands it to a callback, which may take it
// (answer true) or leave it to Qt. Only the X11 platform is watched; elsewhere the
// watcher does nothing.

#include <QAbstractNativeEventFilter>
#include <QWindow>

#include <functional>

class WindowCloseWatcher : public QAbstractNativeEventFilter {
public:
    // closeRequested gets the native id of the window asked to close.
    explicit WindowCloseWatcher(std::function<bool(WId)> closeRequested);
    ~WindowCloseWatcher() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<bool(WId)> m_closeRequested;
    uint32_t m_protocols = 0;  // the atoms WM_PROTOCOLS and WM_DELETE_WINDOW, once known
    uint32_t m_delete = 0;
    bool m_atomsLooked = false;
};
