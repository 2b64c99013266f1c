#pragma once

#include "platform/DesktopScreenshot.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <variant>

namespace razu::platform {

// Screenshots through the desktop portal's Screenshot interface
// (org.freedesktop.portal.Screenshot): interactive=false for the whole screen,
// interactive=true for the desktop's own area tool. The desktop writes the picture to a
// file and names it; the file is read and removed at once, since some desktops write every
// shot to one fixed, world-readable path.
class PortalScreenshot final : public DesktopScreenshot {
public:
    // bus: the session bus by default; tests give a private one.
    explicit PortalScreenshot(std::optional<QDBusConnection> bus = std::nullopt);

    std::optional<QString> unavailableReason() override;
    void watch(std::function<void(const std::optional<QString>& reason)> changed) override;
    AreaSelection::Outcome take(bool interactive, const std::atomic<bool>& abandon) override;

    // Reads the file the desktop named and removes it: only a regular file of this user,
    // opened without following a link, at most maxBytes; it is removed only while the path
    // still names the file that was read. The picture comes back as PNG (other formats are
    // converted); otherwise the reason.
    static std::variant<QByteArray, QString> takeShot(const QString& path);
    static constexpr qint64 maxBytes = 256LL * 1024 * 1024;

private:
    QDBusConnection bus() const;

    std::optional<QDBusConnection> bus_;
    // What watch() set up: the watcher of the portal's name and the questions under way.
    std::unique_ptr<QObject> watching_;
};

} // namespace razu::platform
