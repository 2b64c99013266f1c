#pragma once

#include "core/base/Time.h"
#include "core/hub/HubStoreCore.h"
#include "core/service/OutboxStore.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace razu {

class Account;
class Defaults;

// The hub panel's one store (the logic is HubStoreCore's): it talks to the service through
// a session of its own and loads the rows' pictures. The outbox's changes come in through
// outboxChanged(): its owner hands over each new snapshot. `onChange` belongs to the
// application shell; views follow the `changed` signal, which covers every published
// field. Main thread only.
class HubStore : public QObject, public HubStoreCore {
    Q_OBJECT
public:
    struct Dependencies {
        Clock* clock = &systemClock();
        // Runs the polls, debounces and expiries; the work hops to the main thread itself.
        Scheduler* scheduler = &globalScheduler();
        QTimeZone calendar = QTimeZone::systemTimeZone();
        // This machine as the tray's listeners name it; empty: the system's host name.
        QString hostName;
        double timeoutSeconds = 15;
        double liveTimeoutSeconds = 60;
        // Where the promote target is remembered; null: the standard user defaults.
        Defaults* defaults = nullptr;
        // Row pictures kept in memory, counted by their decoded size.
        qsizetype thumbnailCacheBytes = 32 * 1024 * 1024;
    };

    // What one picture may take once decoded, in megabytes.
    static constexpr int thumbnailAllocationLimitMB = 16;

    // Takes the outbox's counters as they stand and builds the sections; sends nothing
    // until startPolling().
    HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
             CaptureHints hints);
    HubStore(std::shared_ptr<Account> account, std::shared_ptr<OutboxStore> outbox,
             CaptureHints hints, Dependencies dependencies, QObject* parent = nullptr);
    ~HubStore() override;

    // A row's picture: at once when it is in memory, else once it has loaded (nothing when
    // signed out, not http(s), not found or not an image). Failures are not remembered.
    void thumbnail(const QUrl& face, std::function<void(const std::optional<QImage>&)> completion);

signals:
    void changed();

protected:
    void published() override { emit changed(); }

private:
    std::shared_ptr<Account> account_;
    std::shared_ptr<OutboxStore> outbox_;
    QCache<QString, QImage> thumbs_;
};

} // namespace razu
