// One running copy per session bus: a later start hands over to the owner of the name, which
// opens its hub, or takes the snap the start asks for, for its own user only; an owner that is gone
// blocks nothing, and a silent one is waited for no longer than the deadline. Each test runs on a
// private bus; the later start runs on a thread of its own, as the owner answers on the main
// thread.

#include "app/shell/SingleInstance.h"
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QTest>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

#include <unistd.h>

using namespace razu;
using namespace std::chrono_literals;
using Outcome = SingleInstance::Outcome;

namespace {

// A start on a connection of its own, claimed on another thread.
std::future<SingleInstance::Claim> startElsewhere(QDBusConnection bus,
                                                  std::chrono::milliseconds deadline = 10s,
                                                  std::optional<QString> snap = std::nullopt) {
    return std::async(std::launch::async, [bus, deadline, snap] {
        SingleInstance later(bus);
        return later.claim(deadline, snap);
    });
}

bool ready(const std::future<SingleInstance::Claim>& claim) {
    return claim.wait_for(0s) == std::future_status::ready;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        opened_ = 0;
        snaps_.clear();
    }

    void cleanup() { bus_.reset(); }

    void laterStartsHandOverToTheFirst() {
        const auto first = owner(QStringLiteral("first"));
        QVERIFY(first);
        for (const char* name : {"second", "third"}) {
            auto claim = startElsewhere(bus_->connect(QLatin1String(name)));
            QTRY_VERIFY_WITH_TIMEOUT(ready(claim), 15000);
            const SingleInstance::Claim answer = claim.get();
            QVERIFY2(answer.outcome == Outcome::handedOver, qPrintable(answer.reason));
        }
        QTRY_COMPARE(opened_, 2);
    }

    void aCopyThatIsGoneBlocksNothing() {
        {
            // Ended in order: the name is given back (by a message not awaited, so the bus
            // may see the next request first).
            const auto first = owner(QStringLiteral("first"));
            QVERIFY(first);
        }
        std::unique_ptr<SingleInstance> second;
        QTRY_VERIFY((second = owner(QStringLiteral("second"))) != nullptr);
        // Crashed: its connection closes without a word, and the bus frees the name.
        SingleInstance third(bus_->connect(QStringLiteral("third")));
        QDBusConnection::disconnectFromBus(QStringLiteral("second@") + bus_->address());
        QTRY_COMPARE(third.claim(5s).outcome, Outcome::first);
        QCOMPARE(opened_, 0);
    }

    void aSilentCopyIsNotWaitedForPastTheDeadline() {
        // The owner serves on this thread, which the claim below holds up: it cannot answer.
        const auto first = owner(QStringLiteral("first"));
        QVERIFY(first);
        SingleInstance later(bus_->connect(QStringLiteral("second")));
        const SingleInstance::Claim answer = later.claim(300ms);
        QCOMPARE(answer.outcome, Outcome::unanswered);
        QVERIFY2(answer.reason.contains(QLatin1String("did not answer")),
                 qPrintable(answer.reason));
    }

    void anotherUsersStartIsRefused() {
        const auto first = owner(QStringLiteral("first"));
        QVERIFY(first);
        first->ownUid = ::getuid() + 1;
        auto claim = startElsewhere(bus_->connect(QStringLiteral("second")));
        QTRY_VERIFY_WITH_TIMEOUT(ready(claim), 15000);
        const SingleInstance::Claim answer = claim.get();
        QCOMPARE(answer.outcome, Outcome::unanswered);
        QVERIFY2(answer.reason.contains(QLatin1String("own user")), qPrintable(answer.reason));
        QCoreApplication::processEvents();
        QCOMPARE(opened_, 0);
    }

    void aSnapIsHandedOverForTheOwnUserOnly() {
        const auto first = owner(QStringLiteral("first"));
        QVERIFY(first);
        auto claim =
            startElsewhere(bus_->connect(QStringLiteral("second")), 10s, QStringLiteral("screen"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(claim), 15000);
        QCOMPARE(claim.get().outcome, Outcome::handedOver);
        QTRY_COMPARE(snaps_, QStringList{QStringLiteral("screen")});
        QCOMPARE(opened_, 0);

        // A kind the command line does not allow is refused before anything else.
        QDBusMessage call =
            QDBusMessage::createMethodCall(SingleInstance::serviceName, SingleInstance::objectPath,
                                           SingleInstance::interfaceName, QStringLiteral("Snap"));
        call.setArguments({QStringLiteral("window")});
        auto refused = std::async(std::launch::async, [this, call] {
            return bus_->connect(QStringLiteral("third")).call(call, QDBus::Block, 10000);
        });
        QTRY_VERIFY_WITH_TIMEOUT(refused.wait_for(0s) == std::future_status::ready, 15000);
        QCOMPARE(refused.get().errorName(),
                 QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));

        first->ownUid = ::getuid() + 1;
        auto other =
            startElsewhere(bus_->connect(QStringLiteral("fourth")), 10s, QStringLiteral("area"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(other), 15000);
        QCOMPARE(other.get().outcome, Outcome::unanswered);
        QCoreApplication::processEvents();
        QCOMPARE(snaps_, QStringList{QStringLiteral("screen")});
    }

private:
    // A copy that claimed the name on a connection of its own; null when it did not.
    std::unique_ptr<SingleInstance> owner(const QString& connection) {
        auto instance = std::make_unique<SingleInstance>(bus_->connect(connection));
        instance->onOpenHub = [this] { ++opened_; };
        instance->onSnap = [this](const QString& kind) { snaps_ << kind; };
        const SingleInstance::Claim answer = instance->claim(5s);
        if (answer.outcome != Outcome::first || !answer.reason.isEmpty()) return nullptr;
        return instance;
    }

    std::unique_ptr<test::PrivateBus> bus_;
    int opened_ = 0;
    QStringList snaps_;
};

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
