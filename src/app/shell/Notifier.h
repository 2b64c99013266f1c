#pragma once

#include "core/base/Time.h"
#include "platform/Notifications.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

// What a notification is about, for the desktop's notification server (its category
// names), and how urgent it is.
struct NotificationKind {
    QString category; // empty: nothing in particular
    platform::Urgency urgency = platform::Urgency::normal;
};

// The one place that posts desktop notifications: what reaches the user outside a window.
// Built once by the application and handed to every object that tells the user something.
// Every operation may be called from any thread, returns at once and never fails towards
// its caller; a caller that must know whether the user saw something passes a fallback.
// The work itself happens on the main thread. Held by shared_ptr: work queued from
// another thread finds nothing to do once the notifier is gone.
class Notifier : public std::enable_shared_from_this<Notifier> {
public:
    struct Dependencies {
        // Null: nothing is shown; every notification is logged instead.
        std::shared_ptr<platform::Notifications> notifications;
        // The daily notifications' clock and timers, and the zone their hour is read in.
        Clock* clock = &systemClock();
        Scheduler* scheduler = &globalScheduler();
        QTimeZone zone = QTimeZone::systemTimeZone();
    };

    using Kind = NotificationKind;
    static inline const Kind transferDone{QStringLiteral("transfer.complete")};
    static inline const Kind transferFailed{QStringLiteral("transfer.error")};
    static inline const Kind networkFailed{QStringLiteral("network.error")};
    static inline const Kind deviceFailed{QStringLiteral("device.error")};

    // Main thread.
    explicit Notifier(Dependencies dependencies);
    ~Notifier();

    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // Title "Brisquel".
    void ok(const QString& body, const Kind& kind = {});
    // Title "Brisquel — problem". When no notification can be shown, it goes to onUnshown.
    void error(const QString& body, const Kind& kind = {});

    // Posts one notification at once; a URL comes back as the user info "url" when the
    // user clicks it. When no notification can be shown (no notification service, or it
    // refused), the fallback runs on the main thread instead, never inside this call.
    void send(const QString& title, const QString& body,
              const std::optional<QString>& url = std::nullopt,
              std::function<void()> fallback = {});

    // Posts the notification every day at hour:minute local time while the application
    // runs, with the user info coming back on a click. A second call under the same
    // identifier replaces the first. Dropped with a log line when no notification service
    // is there.
    void scheduleDaily(const QString& identifier, const QString& title, const QString& body,
                       int hour, int minute, const QMap<QString, QString>& userInfo);
    // Stops the daily notification under the identifier; one already shown stays.
    void cancelDaily(const QString& identifier);

    // Called on the main thread with the user info of a notification the user clicked.
    // Set on the main thread.
    std::function<void(const QMap<QString, QString>& userInfo)> onResponse;

    // Where a problem goes when no notification can be shown (no notification service on
    // the desktop, or it refused): called on the main thread with the title and body, so
    // that a window of the program tells the user instead. Set on the main thread.
    std::function<void(const QString& title, const QString& body)> onUnshown;

    // While set, notifications ask for no sound: a meeting records what the computer
    // plays. Main thread.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }

private:
    struct Daily {
        platform::Notification notification;
        int hour = 0;
        int minute = 0;
        QDateTime due; // UTC
        quint64 generation = 0;
    };
    // send(); a problem that cannot be shown and has no fallback goes to onUnshown.
    void post(const QString& title, const QString& body, const std::optional<QString>& url,
              std::function<void()> fallback, bool problem, const Kind& kind);
    // Runs work on the main thread while the notifier exists.
    void onMainWithSelf(std::function<void(Notifier&)> work);
    void tick(const QString& identifier, quint64 generation);
    void arm(const QString& identifier, quint64 generation);

    Dependencies deps_;
    bool quiet_ = false;
    QHash<QString, Daily> dailies_; // main thread
    quint64 generation_ = 0;
};

} // namespace razu
