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
#include <vector>

class QScreen;
class QThread;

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
    // Stops the selections still open (they count as cancelled) and waits for their
    // threads.
    ~CaptureSnaps();
    CaptureSnaps(const CaptureSnaps&) = delete;
    CaptureSnaps& operator=(const CaptureSnaps&) = delete;

    // The area snap: the application in front now, then the user's selection. Main thread.
    void area();
    // The screen snap: the display the user works on. Main thread.
    void screen();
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
    void reapAreaThreads();
    void screenFromDesktop();
    // Runs work on a thread of its own, for a snap that waits for the user or the desktop.
    void startThread(const QString& name, std::function<void()> work);

    std::shared_ptr<Shared> shared_;
    std::vector<std::unique_ptr<QThread>> areaThreads_;
};

} // namespace razu
