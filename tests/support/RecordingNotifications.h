#pragma once

#include "platform/Notifications.h"

#include <QList>
#include <QStringList>

namespace razu::test {

// A notification service that shows nothing and remembers what it was given.
// Hand it to a Notifier. Main thread only, like the real one.
class RecordingNotifications final : public platform::Notifications {
public:
    bool isAvailable() override { return available; }
    void post(const platform::Notification& notification, Done done) override {
        posted.append(notification);
        if (done) done(std::nullopt);
    }

    // "title: body" of every notification, in order.
    QStringList lines() const {
        QStringList out;
        for (const auto& n : posted)
            out << n.title + QStringLiteral(": ") + n.body;
        return out;
    }

    QList<platform::Notification> posted;
    bool available = true; // false: a desktop without a notification service
};

} // namespace razu::test
