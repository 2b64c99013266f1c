// Quitting with captures still being spooled: the process ends, and what was spooled is
// on disk whole. Each case runs in a child process, since what it checks is how a
// process ends.

#include "core/service/OutboxStore.h"
#include "support/ChildScenario.h"
#include "support/FakeUploader.h"

#include <QDir>
#include <QSemaphore>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace razu;
using namespace razu::test;

namespace {

constexpr int itemCount = 40;

OutboxStore::SpoolItem capture(int i) {
    OutboxStore::SpoolItem item;
    item.kind = QStringLiteral("area");
    item.actor = QStringLiteral("Ada");
    item.parts = {OutboxStore::SpoolPart::image(QByteArray(64 * 1024, char('a' + i % 26)),
                                                QStringLiteral("image/png"), QStringLiteral("png")),
                  OutboxStore::SpoolPart::text(QStringLiteral("capture %1").arg(i))};
    return item;
}

// Queues the captures with completions waiting on the main queue and prints their ids.
void spoolCaptures(OutboxStore& store) {
    for (int i = 0; i < itemCount; ++i) {
        const QString id = store.spool(capture(i), [](const QString&, std::optional<QString>) {});
        std::printf("%s\n", qPrintable(id));
    }
    std::fflush(stdout);
}

std::shared_ptr<OutboxStore> makeStore(const QString& root,
                                       std::shared_ptr<FakeUploader> uploader = {}) {
    OutboxStore::Environment environment;
    environment.makeMonitor = [] { return std::make_unique<FakeNetworkPathMonitor>(); };
    auto store = OutboxStore::create(root, environment);
    if (uploader) store->setUploader(uploader);
    store->resume(true);
    return store;
}

// Outlives main(): destroyed after the application object.
std::shared_ptr<OutboxStore> keptPastMain;

int runScenario(const QString& name, const QString& root) {
    int argc = 1;
    char program[] = "child";
    char* argv[] = {program, nullptr};

    if (name == QLatin1String("snapshot, then return")) {
        QCoreApplication app(argc, argv);
        auto store = makeStore(root);
        (void)store->snapshot();
        return 0;
    }
    if (name == QLatin1String("spool, then return")) {
        QCoreApplication app(argc, argv);
        auto store = makeStore(root);
        spoolCaptures(*store);
        return 0;
    }
    if (name == QLatin1String("spool with an upload open, then quit the loop")) {
        QCoreApplication app(argc, argv);
        auto uploader = std::make_shared<FakeUploader>();
        auto store = makeStore(root, uploader);
        spoolCaptures(*store);
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (name == QLatin1String("store outlives the application")) {
        {
            QCoreApplication app(argc, argv);
            keptPastMain = makeStore(root);
            spoolCaptures(*keptPastMain);
        }
        return 0;
    }
    std::fprintf(stderr, "unknown scenario\n");
    return 2;
}

} // namespace

// An uploader whose upload holds the store's queue until the test lets it go.
class HoldingUploader final : public OutboxUploading {
public:
    void upload(const OutboxItemHandle&, std::function<void(UploadOutcome)>) override {
        started.release();
        letGo.acquire();
    }
    QSemaphore started, letGo;
};

// Notes the thread it is destroyed on.
class ThreadNotingMonitor final : public NetworkPathMonitor {
public:
    explicit ThreadNotingMonitor(std::atomic<QThread*>& destroyedOn)
        : destroyedOn_(destroyedOn) {}
    ~ThreadNotingMonitor() override { destroyedOn_ = QThread::currentThread(); }
    bool start(std::function<void(bool)>) override { return true; }

private:
    std::atomic<QThread*>& destroyedOn_;
};

class TestOutboxShutdown : public QObject {
    Q_OBJECT
private slots:
    void lastReferenceOnItsOwnQueueIsReleasedOnTheMainThread() {
        QTemporaryDir dir;
        std::atomic<QThread*> destroyedOn = nullptr;
        OutboxStore::Environment environment;
        environment.makeMonitor = [&] {
            return std::make_unique<ThreadNotingMonitor>(destroyedOn);
        };
        auto store = OutboxStore::create(dir.filePath(QStringLiteral("outbox")), environment);
        auto uploader = std::make_shared<HoldingUploader>();
        store->setUploader(uploader);
        store->resume(true);
        store->spool(capture(0));
        uploader->started.acquire();          // the spool's work now waits inside the upload
        QCoreApplication::sendPostedEvents(); // what it posted to the main queue is done

        // The work on the store's queue holds the last reference now.
        store.reset();
        QVERIFY(!destroyedOn.load());
        uploader->letGo.release();
        QTRY_VERIFY(destroyedOn.load());
        QCOMPARE(destroyedOn.load(), QThread::currentThread());
    }

    void quitEndsAndKeepsWhatWasSpooled_data() {
        QTest::addColumn<QString>("scenario");
        for (const char* scenario :
             {"snapshot, then return", "spool, then return",
              "spool with an upload open, then quit the loop", "store outlives the application"})
            QTest::newRow(scenario) << QString::fromLatin1(scenario);
    }
    void quitEndsAndKeepsWhatWasSpooled() {
        QFETCH(QString, scenario);
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("outbox"));

        const ChildOutcome child = runChildScenario(scenario, {root});
        QVERIFY2(child.ended, "the process did not end: quitting hangs");
        QVERIFY2(!child.crashed && child.exitCode == 0, child.err.constData());

        // Every capture whose reference was handed out is found whole by the next run.
        QSet<QString> spooled;
        for (const QByteArray& line : child.out.split('\n'))
            if (!line.isEmpty()) spooled.insert(QString::fromLatin1(line));
        QCOMPARE(spooled.size(), scenario.startsWith(QLatin1String("snapshot")) ? 0 : itemCount);
        auto store = OutboxStore::create(root);
        store->resume(false);
        const OutboxStore::Snapshot snapshot = store->snapshot();
        QSet<QString> found;
        for (const OutboxStore::ItemState& item : snapshot.items)
            found.insert(item.id);
        QCOMPARE(found, spooled);
        QVERIFY(!snapshot.lastError);
        QVERIFY(!QDir(root + QStringLiteral("/failed")).exists());
        store->onChange = nullptr;
    }
};

int main(int argc, char** argv) {
    if (isChildScenario(argc, argv))
        return runScenario(QString::fromLocal8Bit(argv[2]),
                           argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    QCoreApplication app(argc, argv);
    TestOutboxShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestOutboxShutdown.moc"
