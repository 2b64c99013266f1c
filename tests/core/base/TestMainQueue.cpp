#include "core/base/MainQueue.h"
#include "core/base/SerialQueue.h"
#include "support/ChildScenario.h"

#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace razu;
using namespace razu::test;

namespace {

// Prints when it is destroyed, that is when the work holding it is run or dropped.
struct Witness {
    explicit Witness(const char* text)
        : text(text) {}
    const char* text;
    ~Witness() {
        std::printf("%s\n", text);
        std::fflush(stdout);
    }
};

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

int runScenario(const QString& name) {
    int argc = 1;
    char program[] = "child";
    char* argv[] = {program, nullptr};

    if (name == QLatin1String("waiting work holds the last reference to a queue")) {
        QCoreApplication app(argc, argv);
        auto queue = std::make_shared<SerialQueue>(QStringLiteral("test.held"));
        queue->async([] { say("queued work ran"); });
        onMain([queue] { say("main work ran"); });
        queue.reset();
        return 0; // the application goes without running its loop
    }
    if (name == QLatin1String("work queued once the application is gone")) {
        { QCoreApplication app(argc, argv); }
        auto witness = std::make_shared<Witness>("dropped");
        onMain([witness] { say("ran"); });
        witness.reset();
        say("returned");
        return 0;
    }
    if (name == QLatin1String("a new application opens the main queue again")) {
        { QCoreApplication app(argc, argv); }
        QCoreApplication app(argc, argv);
        onMain([&app] {
            say("ran");
            app.quit();
        });
        return app.exec();
    }
    return 2;
}

} // namespace

class TestMainQueue : public QObject {
    Q_OBJECT
private slots:
    void keepsItsPlaceAmongOtherEvents() {
        QStringList order;
        onMain([&] { order.append("a"); });
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&] { order.append("b"); }, Qt::QueuedConnection);
        onMain([&] { order.append("c"); });
        QThread* other = QThread::create([&] { onMain([&] { order.append("d"); }); });
        other->start();
        other->wait();
        delete other;
        QVERIFY(order.isEmpty()); // never inside the caller
        QTRY_COMPARE(order, (QStringList{"a", "b", "c", "d"}));

        bool now = false;
        onMainNow([&] { now = true; });
        QVERIFY(now);
    }

    void closesWhenTheApplicationGoes_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QByteArray>("printed");
        // The work the application never ran is dropped, which releases the queue; the
        // queue still runs what it was handed before it stops.
        QTest::newRow("last reference") << "waiting work holds the last reference to a queue"
                                        << QByteArray("queued work ran\n");
        QTest::newRow("after the application")
            << "work queued once the application is gone" << QByteArray("dropped\nreturned\n");
        QTest::newRow("new application")
            << "a new application opens the main queue again" << QByteArray("ran\n");
    }
    void closesWhenTheApplicationGoes() {
        QFETCH(QString, scenario);
        QFETCH(QByteArray, printed);
        const ChildOutcome child = runChildScenario(scenario);
        QVERIFY2(child.ended, "the process did not end");
        QVERIFY2(!child.crashed && child.exitCode == 0, child.err.constData());
        QCOMPARE(child.out, printed);
    }
};

int main(int argc, char** argv) {
    if (isChildScenario(argc, argv)) return runScenario(QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestMainQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMainQueue.moc"
