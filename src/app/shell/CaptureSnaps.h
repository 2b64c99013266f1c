#pragma once

#include "core/service/RazuUpload.h"
#include "platform/AreaSelector.h"
#include "platform/DesktopScreenshot.h"
#include "platform/ScreenGrabber.h"
#include "platform/ScreenLookups.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

class QScreen;
class QThreadPool;

namespace razu {

class CaptureContextReader;
class Defaults;
class Notifier;
class RazuClient;

// The snaps the user takes with a chord, the tray menu or the hub: an area picked with the
// selection tool, the display the user works on, and the clipboard's image or text. Each
// becomes one capture for the upload client, with where it was taken; the toast shows it
// once it has landed. Started on the main thread; the selection, the grab and the PNG
// encoding run off it.
//
// One area or screen snap runs at a time. Asked for again while it runs, the same snap is the
// one under way (its selection or the desktop's dialog is still open) and nothing more
// happens; the other one is refused with SnapRules::busyText, told once per running snap.
class CaptureSnaps {
public:
    struct Dependencies {
        // The upload client; asked for on the main thread when a snap starts.
        std::function<std::shared_ptr<RazuClient>()> client;
        std::shared_ptr<Notifier> notifier;
        std::shared_ptr<CaptureContextReader> context;
        // Null facilities make their snap report that it cannot work.
        std::shared_ptr<platform::ScreenLookups> lookups;
        std::shared_ptr<platform::ScreenGrabber> grabber;
        std::shared_ptr<platform::AreaSelector> selector;
        // Where the program may not read the screen itself (a Wayland session), the desktop
        // takes the area and screen snaps instead of the selector and the grabber.
        std::shared_ptr<platform::DesktopScreenshot> desktopShot;
        Defaults* defaults = nullptr; // null: the standard user defaults
        // Shows the toast of a landed snap on the screen (null: the primary one). Main
        // thread.
        std::function<void(const QImage& thumbnail, const Landed& landed, QScreen* screen)> toast;
    };

    explicit CaptureSnaps(Dependencies dependencies);
    // Stops the selection still open (it counts as cancelled) and waits for its thread.
    ~CaptureSnaps();
    CaptureSnaps(const CaptureSnaps&) = delete;
    CaptureSnaps& operator=(const CaptureSnaps&) = delete;

    // The area snap: the application in front now, then the user's selection. Main thread.
    void area();
    // The screen snap: the display the user works on. Main thread.
    void screen();
    // Whether an area or screen snap is under way. Main thread.
    bool busy() const;
    // The clipboard snap: its image, else its text. Main thread.
    void clipboard();

    // The screen that holds the pointer, else the primary one. Main thread.
    static QScreen* screenUnderMouse();
    // The screen showing the display with these bounds (window-server pixels). Main thread.
    static QScreen* screenShowing(const QRect& bounds);
    // The toast's picture of a capture: small enough to keep until the upload lands.
    static QImage thumbnail(const QImage& image);

    struct Shared; // what the work off the main thread holds

private:
    // Whether an area or screen snap of this kind may start now (see the class).
    bool begin(const QString& kind);
    void screenFromDesktop();

    std::shared_ptr<Shared> shared_;
    // The one thread for the snap that waits for the user or the desktop: never more, since
    // one snap runs at a time.
    std::unique_ptr<QThreadPool> waiting_;
};

} // namespace razu
