#pragma once

#include "platform/WindowManager.h"

#include <QByteArray>

#include <memory>

namespace razu::platform {

// The window manager over EWMH on an X11 display: _NET_ACTIVE_WINDOW read from the root
// window and sent to it as a pager's request, _NET_WM_PID for a window's process, the
// _NET_WM_CM_S<n> selection for a compositor, the pointer's button mask, and
// _NET_WM_DESKTOP with the sticky and above states of _NET_WM_STATE for windows on every
// workspace. Runs its own
// connection to the display, so it works whatever Qt platform plugin is loaded.
class X11WindowManager final : public WindowManager {
public:
    // Connects to displayName, or to $DISPLAY when it is empty.
    explicit X11WindowManager(const QByteArray& displayName = {});
    ~X11WindowManager() override;
    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    static std::unique_ptr<WindowManager> create();

    std::optional<QString> unavailableReason() const override;
    quint32 activeWindow() override;
    bool isOwnWindow(quint32 window) override;
    void activate(quint32 window) override;
    bool compositing() override;
    bool leftButtonHeld() override;
    void keepOnAllWorkspaces(quint32 window) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace razu::platform
