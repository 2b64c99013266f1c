#include "app/shell/Notifier.h"

#include "core/base/Log.h"
#include "core/base/MainQueue.h"
#include "platform/linux/DBusNotifications.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace razu {
namespace {

// Timers run on a monotonic clock that stands still while the machine sleeps, so a daily
// notification does not wait for one long timer: it looks at the wall clock this often.
constexpr double kDailyRecheckSeconds = 60;

struct Daily {
    platform::Notification notification;
    int hour = 0;
    int minute = 0;
    QDateTime due; // UTC
    quint64 generation = 0;
};

// Touched on the main thread only.
struct State {
    std::shared_ptr<platform::Notifications> notifications;
    Clock* clock = &systemClock();
    Scheduler* scheduler = &globalScheduler();
    QTimeZone zone = QTimeZone::systemTimeZone();
    QHash<QString, Daily> dailies;
    quint64 generation = 0;
};

State& rawState() {
    static State s;
    return s;
}

void forwardResponses(platform::Notifications& notifications) {
    notifications.onResponse = [](const QMap<QString, QString>& userInfo) {
        if (Notifier::onResponse) Notifier::onResponse(userInfo);
    };
}

State& state() {
    State& s = rawState();
    if (!s.notifications) {
        // Lives as long as the application object; deleted with it.
        auto* bus = new platform::DBusNotifications(QDBusConnection::sessionBus(),
                                                    QCoreApplication::instance());
        s.notifications = std::shared_ptr<platform::Notifications>(bus, [](auto*) {});
        forwardResponses(*s.notifications);
    }
    return s;
}

// The first hour:minute in the zone that is later than now.
QDateTime nextOccurrence(const QDateTime& now, int hour, int minute, const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    for (int day = 0; day <= 2; ++day) {
        const QDateTime at(today.addDays(day), QTime(hour, minute), zone);
        if (at.isValid() && at > now) return at.toUTC();
    }
    return now.addDays(1); // unreachable short of a broken zone
}

void arm(const QString& identifier, quint64 generation);

void tick(const QString& identifier, quint64 generation) {
    State& s = state();
    const auto it = s.dailies.find(identifier);
    // Replaced or cancelled since this check was set up.
    if (it == s.dailies.end() || it->generation != generation) return;
    const QDateTime now = s.clock->now();
    if (now >= it->due) {
        // Silent on failure: nobody waits for a daily notification's answer.
        s.notifications->post(it->notification, {});
        it->due = nextOccurrence(now, it->hour, it->minute, s.zone);
    }
    arm(identifier, generation);
}

void arm(const QString& identifier, quint64 generation) {
    State& s = state();
    const auto it = s.dailies.constFind(identifier);
    if (it == s.dailies.constEnd()) return;
    const double untilDue = s.clock->now().msecsTo(it->due) / 1000.0;
    s.scheduler->after(std::clamp(untilDue, 0.0, kDailyRecheckSeconds), [identifier, generation] {
        onMainNow([identifier, generation] { tick(identifier, generation); });
    });
}

} // namespace

void Notifier::ok(const QString& body) {
    send(QStringLiteral("Brisquel"), body);
}

void Notifier::error(const QString& body) {
    send(QStringLiteral("Brisquel — problem"), body);
}

void Notifier::send(const QString& title, const QString& body, const std::optional<QString>& url,
                    std::function<void()> fallback) {
    onMainNow([title, body, url, fallback = std::move(fallback)] {
        State& s = state();
        if (!s.notifications->isAvailable()) {
            logRawLine(QStringLiteral("brisquel-snap [no bundle, notification dropped]: %1 — %2")
                           .arg(title, body));
            if (fallback) onMain(fallback);
            return;
        }
        platform::Notification notification{title, body, {}};
        if (url) notification.userInfo.insert(QStringLiteral("url"), *url);
        s.notifications->post(notification, [fallback](const std::optional<QString>& failure) {
            if (!failure) return;
            logLine(QStringLiteral("notification refused: ") + *failure);
            if (fallback) onMain(fallback);
        });
    });
}

void Notifier::scheduleDaily(const QString& identifier, const QString& title, const QString& body,
                             int hour, int minute, const QMap<QString, QString>& userInfo) {
    onMainNow([=] {
        State& s = state();
        const QString at = QStringLiteral("%1:%2")
                               .arg(hour, 2, 10, QLatin1Char('0'))
                               .arg(minute, 2, 10, QLatin1Char('0'));
        if (!QTime::isValid(hour, minute, 0)) {
            logLine(QStringLiteral("daily notification %1 not scheduled: %2 is not a time of day")
                        .arg(identifier, at));
            return;
        }
        if (!s.notifications->isAvailable()) {
            logRawLine(QStringLiteral("brisquel-snap [no bundle, schedule dropped]: %1 at %2")
                           .arg(identifier, at));
            return;
        }
        Daily daily;
        daily.notification = {title, body, userInfo};
        daily.hour = hour;
        daily.minute = minute;
        daily.due = nextOccurrence(s.clock->now(), hour, minute, s.zone);
        daily.generation = ++s.generation;
        s.dailies.insert(identifier, daily);
        arm(identifier, daily.generation);
    });
}

void Notifier::cancelDaily(const QString& identifier) {
    onMainNow([identifier] { state().dailies.remove(identifier); });
}

void Notifier::use(std::shared_ptr<platform::Notifications> notifications, Clock& clock,
                   Scheduler& scheduler, const QTimeZone& zone) {
    State& s = rawState();
    s.notifications = std::move(notifications);
    if (s.notifications) forwardResponses(*s.notifications);
    s.clock = &clock;
    s.scheduler = &scheduler;
    s.zone = zone;
    s.dailies.clear();
}

} // namespace razu
