#pragma once

#include "core/base/SerialQueue.h"
#include "core/base/Time.h"
#include "core/rewind/RewindIdentity.h"
#include "core/service/NetworkPathMonitor.h"
#include "core/service/OutboxPayload.h"
#include "core/service/OutboxTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace razu {

// The outbox's one dependency on the network: upload one spooled item and call the
// completion exactly once, from any thread.
class OutboxUploading {
public:
    virtual ~OutboxUploading() = default;
    virtual void upload(const OutboxItemHandle& item,
                        std::function<void(UploadOutcome)> completion) = 0;
};

// The on-disk upload spool. Every capture is written at once to its own item folder and
// uploaded later, one item at a time, snaps before Rewind frames; transient failures are
// retried with a growing delay, permanent ones quarantined (snaps) or deleted (frames).
//
// All state lives on the serial queue "brisquel.razu.outbox"; the public operations only
// queue work there. onChange, onEvent and every completion run on the main queue.
class OutboxStore : public std::enable_shared_from_this<OutboxStore> {
public:
    static constexpr auto frameKind = "frame";

    using SpoolPart = razu::SpoolPart;
    using SpoolItem = razu::SpoolItem;
    using ItemState = OutboxItemState;
    using Snapshot = OutboxSnapshot;

    struct Event {
        struct Uploaded {
            QString id;
            bool deduped = false;
            std::optional<QByteArray> response;
            bool operator==(const Uploaded&) const = default;
        };
        struct Buffered {
            QString id;
            QString reason;
            bool operator==(const Buffered&) const = default;
        };
        struct Quarantined {
            QString id;
            QString reason;
            bool operator==(const Quarantined&) const = default;
        };
        struct FrameUploaded {
            QString id;
            bool operator==(const FrameUploaded&) const = default;
        };
        struct FrameForgotten {
            QString id;
            bool operator==(const FrameForgotten&) const = default;
        };
        struct FrameDropped {
            QString id;
            QString reason;
            bool operator==(const FrameDropped&) const = default;
        };

        std::variant<Uploaded, Buffered, Quarantined, FrameUploaded, FrameForgotten, FrameDropped>
            value;
        bool operator==(const Event&) const = default;
    };

    // What the store runs on besides its queue. Tests swap in virtual time.
    struct Environment {
        Clock* clock = &systemClock();
        // Runs retry work after a delay; by default on the shared thread pool.
        std::function<void(double seconds, std::function<void()> work)> schedule;
        RandomSource* random = &systemRandom();
        // Makes the network path monitor that resume(true) starts.
        NetworkPathMonitorFactory makeMonitor;
    };

    using SpoolCompletion = std::function<void(const QString& id, std::optional<QString> error)>;

    // directory is the outbox root. Touches no file and starts nothing.
    static std::shared_ptr<OutboxStore> create(const QString& directory, Environment environment,
                                               qint64 frameCap = 3000);
    static std::shared_ptr<OutboxStore> create(const QString& directory);
    ~OutboxStore();

    OutboxStore(const OutboxStore&) = delete;
    OutboxStore& operator=(const OutboxStore&) = delete;

    // Set by the owners on the main thread.
    std::function<void()> onChange;
    std::function<void(const Event&)> onEvent;
    // The uploader is held weakly: the upload client owns the store.
    void setUploader(std::weak_ptr<OutboxUploading> uploader);
    // Tells whose account frames may be uploaded under now. Called on the store's queue.
    void setFrameIdentity(std::function<RewindIdentity()> frameIdentity);

    // Scans the folder for items left from earlier runs and, when asked, watches the
    // network so that its return ends every retry wait. Called once.
    void resume(bool monitorReachability);

    // Queues a new item and returns its client reference at once. The completion runs on
    // the main queue, after onChange, with the reference and the error when writing failed.
    QString spool(SpoolItem item, SpoolCompletion completion = {});

    // The counters as they stand, taken on the store's queue. Never call from that queue.
    Snapshot snapshot() const;

    // Frames: a nesting pause counter (an upload in flight continues).
    void pauseFrames();
    void resumeFrames();
    // Deletes every frame not in flight created within from...to (both ends included).
    void dropFrames(const QDateTime& from, const QDateTime& to,
                    std::function<void(int count)> completion = {});
    // Deletes every frame not in flight unless owner is given and the frame's owner equals it.
    void dropFrames(std::optional<QString> notOwnedBy,
                    std::function<void(int count)> completion = {});

    // Ends every retry wait and the frame hold, and uploads what is ready.
    void retryNow();
    // Starts the next upload if none is in flight.
    void kick();

    qint64 frameCap() const { return frameCap_; }

    // min(2^max(attempts, 1), 300) seconds plus up to a quarter of that at random.
    static double retryDelay(qint64 attempts, RandomSource& random = systemRandom());
    // True when the reply is a JSON object whose "forgotten" member is true.
    static bool isForgottenAck(const std::optional<QByteArray>& response);

private:
    struct Entry {
        OutboxPayload payload;
        QString directory;
        qint64 sizeBytes = 0;
        qint64 attempts = 0;
        bool waitingRetry = false;
        std::optional<QDateTime> nextRetry;

        bool isFrame() const { return payload.kind == QLatin1String(frameKind); }
        const QString& id() const { return payload.clientRef; }
    };

    OutboxStore(const QString& directory, Environment environment, qint64 frameCap);

    // Everything below runs on queue_.
    bool writeSpool(const QString& id, const SpoolItem& item, QString* error);
    void rescan();
    void quarantine(const QString& directory, const QString& reason);
    void publish();
    void emitEvent(Event event);
    void processNext();
    std::optional<size_t> nextFrame();
    void pruneFrames();
    int removeFrames(const std::function<bool(const OutboxPayload&)>& predicate);
    void finish(const QString& id, const UploadOutcome& outcome);
    void retryReady(const QString& id);
    void retryAll();
    void startMonitor();
    QString itemDirectory(const QString& id) const;

    const QString root_;
    const Environment env_;
    const qint64 frameCap_;

    std::weak_ptr<OutboxUploading> uploader_;
    std::function<RewindIdentity()> frameIdentity_;
    std::vector<Entry> entries_;
    bool uploading_ = false;
    std::optional<QString> inFlightID_;
    std::optional<QString> lastError_;
    bool framesHeld_ = false;
    qint64 framesPaused_ = 0;
    std::unique_ptr<NetworkPathMonitor> monitor_; // main thread
    // Last, so that it is stopped first and drains its work while the rest still exists.
    SerialQueue queue_;
};

} // namespace razu
