#include "support/OutboxFixture.h"

#include <QCoreApplication>
#include <QTest>

namespace razu::test {

OutboxFixture::OutboxFixture(qint64 cap, double jitterFraction)
    : random(jitterFraction)
    , frameCap(cap) {}

OutboxFixture::~OutboxFixture() {
    if (store) {
        store->onChange = nullptr;
        store->onEvent = nullptr;
    }
    store.reset();
}

void OutboxFixture::start(bool resume) {
    OutboxStore::Environment env;
    env.clock = &time;
    env.random = &random;
    env.schedule = [this](double seconds, std::function<void()> work) {
        time.after(seconds, std::move(work));
    };
    env.makeMonitor = [this]() -> std::unique_ptr<NetworkPathMonitor> {
        auto made = std::make_unique<FakeNetworkPathMonitor>();
        monitor = made.get();
        return made;
    };
    store = OutboxStore::create(root(), env, frameCap);
    store->onChange = [this] {
        ++changes;
        order.append(QStringLiteral("change"));
    };
    store->onEvent = [this](const OutboxStore::Event& event) { events.push_back(event); };
    store->setFrameIdentity([this] {
        std::lock_guard lock(identityMutex_);
        return identity_;
    });
    if (resume) store->resume(true);
}

void OutboxFixture::setIdentity(const RewindIdentity& identity) {
    std::lock_guard lock(identityMutex_);
    identity_ = identity;
}

QString OutboxFixture::spoolAndWait(OutboxStore::SpoolItem item) {
    bool done = false;
    QString result;
    store->spool(std::move(item), [&](const QString& id, std::optional<QString> error) {
        order.append(QStringLiteral("done:") + id);
        result = error ? QString() : id;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000)) qWarning("spool did not complete");
    return result;
}

OutboxStore::SpoolItem OutboxFixture::frame(std::optional<QString> owner) {
    OutboxStore::SpoolItem item;
    item.kind = QStringLiteral("frame");
    item.actor = QStringLiteral("Ada");
    item.parts = {OutboxStore::SpoolPart::image(QByteArray(100, 'f'), QStringLiteral("image/jpeg"),
                                                QStringLiteral("jpg"))};
    item.type = QStringLiteral("frame");
    item.owner = std::move(owner);
    return item;
}

OutboxStore::SpoolItem OutboxFixture::snap(const QString& text) {
    OutboxStore::SpoolItem item;
    item.kind = QStringLiteral("clipboard");
    item.actor = QStringLiteral("Ada");
    item.parts = {OutboxStore::SpoolPart::text(text)};
    return item;
}

void OutboxFixture::settle() {
    // A snapshot waits for the store's queue; then let the main queue deliver.
    (void)store->snapshot();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

} // namespace razu::test
