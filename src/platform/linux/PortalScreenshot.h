#pragma once

#include "platform/DesktopScreenshot.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <variant>

namespace razu::platform {

// Screenshots through the desktop portal's Screenshot interface
// (org.freedesktop.portal.Screenshot): interactive=false for the whole screen,
// interactive=true for the desktop's own area tool. The desktop writes the picture to a
// file and names it; the file is read and, when it is the picture asked for, removed at
// once, since some desktops write every shot to one fixed, world-readable path. A request
// the portal leaves unanswered for the time-out is withdrawn and fails.
class PortalScreenshot final : public DesktopScreenshot {
public:
    // Long enough for the user to answer the desktop's dialog (the area tool, or the
    // question whether the program may take screenshots, which some desktops ask even for
    // the whole screen).
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(2);

    // bus: the session bus by default; tests give a private one.
    explicit PortalScreenshot(std::optional<QDBusConnection> bus = std::nullopt,
                              std::chrono::milliseconds timeout = defaultTimeout);

    std::optional<QString> unavailableReason() override;
    void watch(std::function<void(const std::optional<QString>& reason)> changed) override;
    AreaSelection::Outcome take(bool interactive, const std::atomic<bool>& abandon) override;

    // Reads the file the desktop named for a request sent at `sent` (the wall clock's time
    // since the epoch): only a regular file of this user, opened without following a link,
    // at most maxBytes. It is removed only when it is the picture that request produced (it
    // decodes as a picture, and it changed no earlier than the request, see
    // PortalRules::changedAfter) and only while the path still names the file that was read,
    // unchanged; any other file is left as it is. The picture comes back as PNG (other
    // formats are converted); otherwise the reason.
    static std::variant<QByteArray, QString> takeShot(const QString& path,
                                                      std::chrono::nanoseconds sent);
    static constexpr qint64 maxBytes = 256LL * 1024 * 1024;

private:
    QDBusConnection bus() const;

    std::optional<QDBusConnection> bus_;
    std::chrono::milliseconds timeout_;
    // What watch() set up: the watcher of the portal's name and the questions under way.
    std::unique_ptr<QObject> watching_;
};

} // namespace razu::platform
