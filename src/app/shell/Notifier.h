#pragma once

#include "core/base/Time.h"
#include "platform/Notifications.h"

#include <QMap>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

// The one place that posts desktop notifications: what reaches the user outside a window.
// Every operation may be called from any thread, returns at once and never fails towards
// its caller; a caller that must know whether the user saw something passes a fallback.
// The work itself happens on the main thread.
class Notifier {
public:
    Notifier() = delete;

    // Title "Brisquel".
    static void ok(const QString& body);
    // Title "Brisquel — problem".
    static void error(const QString& body);

    // Posts one notification at once; a URL comes back as the user info "url" when the
    // user clicks it. When no notification can be shown (no notification service, or it
    // refused), the fallback runs on the main thread instead, never inside this call.
    static void send(const QString& title, const QString& body,
                     const std::optional<QString>& url = std::nullopt,
                     std::function<void()> fallback = {});

    // Posts the notification every day at hour:minute local time while the application
    // runs, with the user info coming back on a click. A second call under the same
    // identifier replaces the first. Dropped with a log line when no notification service
    // is there.
    static void scheduleDaily(const QString& identifier, const QString& title, const QString& body,
                              int hour, int minute, const QMap<QString, QString>& userInfo);
    // Stops the daily notification under the identifier; one already shown stays.
    static void cancelDaily(const QString& identifier);

    // Called on the main thread with the user info of a notification the user clicked.
    // Set on the main thread.
    static inline std::function<void(const QMap<QString, QString>& userInfo)> onResponse;

    // Which service posts and which clock drives the daily notifications; forgets the
    // daily ones scheduled so far. Without a call (or with a null service) the first use
    // takes the session bus's notification service. Main thread only.
    static void use(std::shared_ptr<platform::Notifications> notifications, Clock& clock,
                    Scheduler& scheduler, const QTimeZone& zone = QTimeZone::systemTimeZone());
};

} // namespace razu
