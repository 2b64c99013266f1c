#pragma once

#include "core/day/Nudge.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace razu {

class Defaults;

// Keeps the one daily end-of-day notification in step with the user's nudge settings
// ("nudgeEnabled", "nudgeHour", "nudgeMinute") and today's entry count, handing it to the
// notifier only when the time or the body changed. Main thread only.
class NudgeScheduler : public QObject {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("brisquel.razu.nudge");
    static inline const QString title = QStringLiteral("Brisquel");

    // The notifier's daily notification: schedule (replacing one under the same identifier)
    // and cancel.
    struct Daily {
        std::function<void(const QString& identifier, const QString& title, const QString& body,
                           int hour, int minute, const QMap<QString, QString>& userInfo)>
            schedule;
        std::function<void(const QString& identifier)> cancel;
    };

    // entries: today's entry count, asked at every refresh.
    NudgeScheduler(std::function<qint64()> entries, Defaults& defaults, Daily daily,
                   QObject* parent = nullptr);

    // Follows every change of the user defaults from now on, and refreshes once.
    void start();
    // Schedules the notification again when the time or the body changed since the last
    // call; removes it while the nudge is switched off.
    void refresh();

    // The settings as they stand: on unless switched off; 18:00 unless set, clamped.
    static bool isEnabled(const Defaults& defaults);
    static NudgeSchedule schedule(const Defaults& defaults);

private:
    struct Applied {
        NudgeSchedule schedule;
        QString body;
        bool operator==(const Applied&) const = default;
    };

    std::function<qint64()> entries_;
    Defaults& defaults_;
    Daily daily_;
    QMetaObject::Connection observer_;
    std::optional<Applied> applied_;
};

} // namespace razu
