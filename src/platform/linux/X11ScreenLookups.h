#pragma once

#include "platform/ScreenLookups.h"
#include "platform/linux/ProcessFacts.h"

#include <QByteArray>

#include <memory>

namespace razu::platform {

// Screen look-ups on an X11 display through the window manager's EWMH hints: the active
// window, the stacking list of managed windows, their titles and owning processes
// (X11WindowFacts: the process the X server knows made the window, through the X-Resource
// extension, else _NET_WM_PID), and what those processes run (ProcessFacts). Displays
// are the RandR monitors, or the whole screen where the server has no RandR 1.5. Runs its own
// connection to the display, so it works whatever Qt platform plugin is loaded. The application in
// front is remembered from the active-window changes, read from the main thread's event loop once
// install() has run.
class X11ScreenLookups final : public ScreenLookups {
public:
    // Connects to displayName, or to $DISPLAY when it is empty. Without an X11 display
    // (none set, unreachable, or a Wayland session) every look-up answers "nothing".
    // processes: what is known of the windows' processes, shared with the screen stream;
    // a store of its own when none is given.
    explicit X11ScreenLookups(const QByteArray& displayName = {},
                              std::shared_ptr<ProcessFacts> processes = {});
    ~X11ScreenLookups() override;
    X11ScreenLookups(const X11ScreenLookups&) = delete;
    X11ScreenLookups& operator=(const X11ScreenLookups&) = delete;

    static std::unique_ptr<ScreenLookups> create(std::shared_ptr<ProcessFacts> processes = {});

    std::optional<QString> unavailableReason() const override;
    QList<DisplayInfo> displays() override;
    quint32 focusedDisplayID() override;
    std::optional<RunningApplication> frontmostOtherApp() override;
    std::optional<QList<RewindExclusions::ShareableWindow>> onScreenWindows() override;
    void install() override;
    CaptureContext appWindow() override;
    // Activations are changes of _NET_ACTIVE_WINDOW; a launch is a window in
    // _NET_CLIENT_LIST whose process had none there before.
    void observe(Observers observers) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace razu::platform
