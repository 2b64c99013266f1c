// The real program taking its snaps through the desktop's screenshot portal, as on a Wayland
// session (here the session type says so, and the portal is the test's own on the program's
// bus), against a portal that never answers. A flood of screen snaps, asked for as other
// starts with "--snap screen" ask (the single-instance Snap method), makes one request at
// the portal; the program's threads and memory stay bounded and its hub opens while the
// request waits. Once the time-out has passed the request is withdrawn at the portal, the
// user is told, and the next snap asks again.

#include "support/AppProcess.h"
#include "support/FakeNotificationServer.h"
#include "support/FakeScreenshotPortal.h"
#include "support/FakeService.h"
#include "support/PrivateBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace razu;
using test::AppProcess;

namespace {

// How long the program waits for the portal here, in place of its two minutes.
constexpr int portalTimeoutMs = 10000;
constexpr int floodSize = 1000;

// The threads of a process.
int threadsOf(qint64 pid) {
    return int(QDir(QStringLiteral("/proc/%1/task").arg(pid))
                   .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                   .size());
}

// The resident memory of a process, in KiB.
qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    static const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+)\\s+kB"),
                                        QRegularExpression::MultilineOption);
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QStringList hubWindows() {
    return AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"));
}

QDBusMessage instanceCall(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.brisquel.Razu.Instance"), QStringLiteral("/org/brisquel/Razu/Instance"),
        QStringLiteral("org.brisquel.Razu.Instance"), method);
    call.setArguments(arguments);
    return call;
}

} // namespace

class TestPortalSnapsApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        notifications_ = std::make_unique<test::FakeNotificationServer>(
            bus_->connect(QStringLiteral("notifications")));
        QVERIFY(notifications_->start());
        portal_ = std::make_unique<test::FakeScreenshotPortal>(bus_->connect("portal"));
        QVERIFY(portal_->isServing());
        portal_->hold = true; // never answers
        app_ = std::make_unique<AppProcess>();
    }
    void cleanup() {
        app_.reset();
        portal_.reset();
        notifications_.reset();
        bus_.reset();
        service_.reset();
    }

    void aFloodOfSnapsAgainstASilentPortalStaysBounded() {
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
        extra.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        extra.insert(QStringLiteral("RAZU_TEST_PORTAL_TIMEOUT_MS"),
                     QString::number(portalTimeoutMs));
        QVERIFY(app_->start(service_->origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", "/api/v1/whoami").isEmpty(), 15000);
        QVERIFY(bus_->waitForName(QStringLiteral("org.brisquel.Razu.Instance")));
        const qint64 pid = app_->process().processId();
        QTest::qWait(1000); // the launch's own threads settle
        const int threadsBefore = threadsOf(pid);
        const qint64 rssBefore = residentKiB(pid);
        QVERIFY(threadsBefore > 0 && rssBefore > 0);

        // The flood, as fast as the bus takes it. Each start with "--snap screen" is a caller
        // with one call; one connection may have only so many calls waiting at the bus, so
        // this one keeps at most a hundred out at a time.
        QDBusConnection caller = bus_->connect(QStringLiteral("caller"));
        int sent = 0;
        int answered = 0;
        int refused = 0;
        std::function<void()> send = [&] {
            while (sent < floodSize && sent - answered < 100) {
                ++sent;
                auto* watcher = new QDBusPendingCallWatcher(
                    caller.asyncCall(
                        instanceCall(QStringLiteral("Snap"), {QStringLiteral("screen")}), 60000),
                    this);
                connect(watcher, &QDBusPendingCallWatcher::finished, this,
                        [&](QDBusPendingCallWatcher* call) {
                            call->deleteLater();
                            ++answered;
                            if (call->isError() && ++refused == 1)
                                qWarning("refused: %s", qPrintable(call->error().message()));
                            send();
                        });
            }
        };
        QElapsedTimer flood;
        flood.start();
        send();
        int threadsMost = threadsBefore;
        qint64 rssMost = rssBefore;
        const auto sample = [&] {
            threadsMost = std::max(threadsMost, threadsOf(pid));
            rssMost = std::max(rssMost, residentKiB(pid));
        };
        for (int i = 0; i < 1200 && answered < floodSize; ++i) {
            QTest::qWait(50);
            sample();
        }
        const qint64 floodMs = flood.elapsed();
        QCOMPARE(answered, floodSize);
        QCOMPARE(refused, 0);
        // A little longer: work the calls queued inside the program.
        for (int i = 0; i < 20; ++i) {
            QTest::qWait(50);
            sample();
        }
        qInfo("%d snap requests in %lld ms; threads %d before, at most %d; resident memory "
              "%lld KiB before, at most %lld KiB (+%lld KiB); portal requests %lld",
              floodSize, floodMs, threadsBefore, threadsMost, rssBefore, rssMost,
              rssMost - rssBefore, qlonglong(portal_->requests.size()));
        QVERIFY2(threadsMost < 64, qPrintable(QString::number(threadsMost)));
        QVERIFY2(rssMost - rssBefore < 20 * 1024, qPrintable(QString::number(rssMost - rssBefore)));
        // One request at the portal: the screen snap under way answers every one of them (a
        // slow run may outlast a time-out, and then ask again).
        QVERIFY(!portal_->requests.isEmpty());
        QVERIFY(portal_->requests.size() <= 1 + floodMs / portalTimeoutMs);
        QCOMPARE(portal_->requests[0].value("interactive").toBool(), false);

        // The hub opens while the request still waits.
        QElapsedTimer hub;
        hub.start();
        caller.asyncCall(instanceCall(QStringLiteral("OpenHub")));
        QTRY_VERIFY_WITH_TIMEOUT(!hubWindows().isEmpty(), portalTimeoutMs);
        qInfo("the hub opened after %lld ms", hub.elapsed());
        if (floodMs < portalTimeoutMs / 2) QVERIFY(portal_->closed.isEmpty());

        // The time-out: the request is withdrawn at the portal and the user told.
        QTRY_VERIFY_WITH_TIMEOUT(!portal_->closed.isEmpty(), portalTimeoutMs + 10000);
        const auto told = [this] {
            int count = 0;
            for (const auto& posted : notifications_->posted())
                if (posted.body.contains(QStringLiteral("gave no answer in 10 seconds"))) ++count;
            return count;
        };
        QTRY_VERIFY_WITH_TIMEOUT(told() >= 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(portal_->closed.size(), portal_->requests.size(), 5000);

        // The next snap asks the portal again.
        const qsizetype asked = portal_->requests.size();
        caller.asyncCall(instanceCall(QStringLiteral("Snap"), {QStringLiteral("screen")}));
        QTRY_COMPARE_WITH_TIMEOUT(portal_->requests.size(), asked + 1, 10000);
        QVERIFY(app_->running());
    }

private:
    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::FakeNotificationServer> notifications_;
    std::unique_ptr<test::FakeScreenshotPortal> portal_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestPortalSnapsApplication)
#include "TestPortalSnapsApplication.moc"
