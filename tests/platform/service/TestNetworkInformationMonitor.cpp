#include "platform/linux/NetworkInformationMonitor.h"

#include <QTest>

using namespace razu::platform;

class TestNetworkInformationMonitor : public QObject {
    Q_OBJECT
private slots:
    // Where a backend loads, the current state arrives at once, so a usable network at
    // start-up already ends the outbox's waits; where none loads, start says so.
    void reportsTheCurrentStateOnStart() {
        auto monitor = NetworkInformationMonitor::create();
        int updates = 0;
        const bool started = monitor->start([&](bool) { ++updates; });
        QCOMPARE(updates, started ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestNetworkInformationMonitor)
#include "TestNetworkInformationMonitor.moc"
