#pragma once

#include "core/service/OutboxStore.h"
#include "support/FakeUploader.h"
#include "support/VirtualTime.h"

#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <vector>

namespace razu::test {

// An outbox in a temporary folder on virtual time, with a fake uploader and network
// monitor, recording what reaches the main queue.
struct OutboxFixture {
    explicit OutboxFixture(qint64 frameCap = 3000, double jitterFraction = 0);
    ~OutboxFixture();

    QString root() const { return dir.filePath(QStringLiteral("outbox")); }
    // Makes the store (and resumes it unless told not to).
    void start(bool resume = true);
    // Spools and waits for the completion; returns the id (empty on failure).
    QString spoolAndWait(OutboxStore::SpoolItem item);
    // Frame item owned by owner (or without owner).
    static OutboxStore::SpoolItem frame(std::optional<QString> owner = QStringLiteral("o#1"));
    static OutboxStore::SpoolItem snap(const QString& text = QStringLiteral("hello"));
    // Sets the identity that frames are uploaded under.
    void setIdentity(const RewindIdentity& identity);
    // Waits until the store's queue has run everything queued so far and the main queue
    // has delivered what it posted.
    void settle();

    QTemporaryDir dir;
    VirtualTime time;
    FixedRandom random;
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    FakeNetworkPathMonitor* monitor = nullptr; // owned by the store
    std::shared_ptr<OutboxStore> store;
    qint64 frameCap;

    int changes = 0;
    std::vector<OutboxStore::Event> events;
    QStringList order; // "change" and "done:<id>" in the order they reached the main queue

private:
    std::mutex identityMutex_;
    RewindIdentity identity_ = RewindIdentity::owner(QStringLiteral("o#1"));
};

} // namespace razu::test
