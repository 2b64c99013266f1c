#include "app/shell/Notifier.h"

#include "core/base/LocalTime.h"
#include "core/base/Log.h"
#include "core/base/MainQueue.h"

#include <algorithm>

namespace razu {
namespace {

// Timers run on a monotonic clock that stands still while the machine sleeps, so a daily
// notification does not wait for one long timer: it looks at the wall clock this often.
constexpr double kDailyRecheckSeconds = 60;

// The first hour:minute in the zone that is later than now. A day whose clocks skip that
// time fires at the first instant after the jump; one that shows it twice, at the first.
QDateTime nextOccurrence(const QDateTime& now, int hour, int minute, const QTimeZone& zone) {
    const QDate today = now.toTimeZone(zone).date();
    for (int day = 0; day <= 2; ++day) {
        const auto at = firstInstantAt(today.addDays(day), QTime(hour, minute), zone);
        if (at && *at > now) return at->toUTC();
    }
    return now.addDays(1); // unreachable short of a broken zone
}

} // namespace

Notifier::Notifier(Dependencies dependencies)
    : deps_(std::move(dependencies)) {
    RAZU_ASSERT_MAIN_THREAD();
    if (deps_.notifications) {
        // The notifications object may outlive us; it reaches us only while we exist.
        deps_.notifications->onResponse = [this](const QMap<QString, QString>& userInfo) {
            if (onResponse) onResponse(userInfo);
        };
    }
}

Notifier::~Notifier() {
    if (deps_.notifications) deps_.notifications->onResponse = nullptr;
}

void Notifier::onMainWithSelf(std::function<void(Notifier&)> work) {
    std::weak_ptr<Notifier> weak = weak_from_this();
    if (weak.expired()) {
        // Not held by a shared_ptr: only ever the case on the main thread, in a test.
        RAZU_ASSERT_MAIN_THREAD();
        work(*this);
        return;
    }
    onMainNow([weak, work = std::move(work)] {
        if (const auto self = weak.lock()) work(*self);
    });
}

void Notifier::tick(const QString& identifier, quint64 generation) {
    const auto it = dailies_.find(identifier);
    // Replaced or cancelled since this check was set up.
    if (it == dailies_.end() || it->generation != generation) return;
    const QDateTime now = deps_.clock->now();
    if (now >= it->due) {
        // Silent on failure: nobody waits for a daily notification's answer.
        platform::Notification notification = it->notification;
        notification.silent = quiet_;
        deps_.notifications->post(notification, {});
        it->due = nextOccurrence(now, it->hour, it->minute, deps_.zone);
    }
    arm(identifier, generation);
}

void Notifier::arm(const QString& identifier, quint64 generation) {
    const auto it = dailies_.constFind(identifier);
    if (it == dailies_.constEnd()) return;
    const double untilDue = deps_.clock->now().msecsTo(it->due) / 1000.0;
    std::weak_ptr<Notifier> weak = weak_from_this();
    deps_.scheduler->after(std::clamp(untilDue, 0.0, kDailyRecheckSeconds),
                           [weak, identifier, generation] {
                               onMainNow([weak, identifier, generation] {
                                   if (const auto self = weak.lock())
                                       self->tick(identifier, generation);
                               });
                           });
}

void Notifier::ok(const QString& body, const Kind& kind) {
    post(QStringLiteral("Brisquel"), body, std::nullopt, {}, false, kind);
}

void Notifier::error(const QString& body, const Kind& kind) {
    post(QStringLiteral("Brisquel — problem"), body, std::nullopt, {}, true, kind);
}

void Notifier::send(const QString& title, const QString& body, const std::optional<QString>& url,
                    std::function<void()> fallback) {
    post(title, body, url, std::move(fallback), false, {});
}

void Notifier::post(const QString& title, const QString& body, const std::optional<QString>& url,
                    std::function<void()> fallback, bool problem, const Kind& kind) {
    onMainWithSelf([title, body, url, fallback = std::move(fallback), problem,
                    kind](Notifier& self) {
        // What stands in for a notification that cannot be shown: the caller's own way, else,
        // for a problem, a window of the program (a bare window manager often has no
        // notification service, and a problem must still reach the user).
        const auto unshown = [weak = self.weak_from_this(), title, body, fallback, problem] {
            if (fallback) {
                onMain(fallback);
                return;
            }
            if (!problem) return;
            onMain([weak, title, body] {
                const auto notifier = weak.lock();
                if (notifier && notifier->onUnshown) notifier->onUnshown(title, body);
            });
        };
        const auto& notifications = self.deps_.notifications;
        if (!notifications || !notifications->isAvailable()) {
            logRawLine(QStringLiteral("brisquel-snap [no bundle, notification dropped]: %1 — %2")
                           .arg(title, body));
            unshown();
            return;
        }
        platform::Notification notification;
        notification.title = title;
        notification.body = body;
        notification.silent = self.quiet_;
        notification.category = kind.category;
        notification.urgency = kind.urgency;
        if (url) notification.userInfo.insert(QStringLiteral("url"), *url);
        notifications->post(notification, [unshown](const std::optional<QString>& failure) {
            if (!failure) return;
            logLine(QStringLiteral("notification refused: ") + *failure);
            unshown();
        });
    });
}

void Notifier::scheduleDaily(const QString& identifier, const QString& title, const QString& body,
                             int hour, int minute, const QMap<QString, QString>& userInfo) {
    onMainWithSelf([=](Notifier& self) {
        const QString at = QStringLiteral("%1:%2")
                               .arg(hour, 2, 10, QLatin1Char('0'))
                               .arg(minute, 2, 10, QLatin1Char('0'));
        if (!QTime::isValid(hour, minute, 0)) {
            logLine(QStringLiteral("daily notification %1 not scheduled: %2 is not a time of day")
                        .arg(identifier, at));
            return;
        }
        if (!self.deps_.notifications || !self.deps_.notifications->isAvailable()) {
            logRawLine(QStringLiteral("brisquel-snap [no bundle, schedule dropped]: %1 at %2")
                           .arg(identifier, at));
            return;
        }
        Daily daily;
        daily.notification.title = title;
        daily.notification.body = body;
        daily.notification.userInfo = userInfo;
        daily.hour = hour;
        daily.minute = minute;
        daily.due = nextOccurrence(self.deps_.clock->now(), hour, minute, self.deps_.zone);
        daily.generation = ++self.generation_;
        self.dailies_.insert(identifier, daily);
        self.arm(identifier, daily.generation);
    });
}

void Notifier::cancelDaily(const QString& identifier) {
    onMainWithSelf([identifier](Notifier& self) { self.dailies_.remove(identifier); });
}

} // namespace razu
