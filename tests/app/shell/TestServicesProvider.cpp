// The Services entry on the session bus, called from another connection as another program
// would: what reaches the intake, the error texts of calls that queue nothing, malformed
// file arguments, and the refusal of callers of another Unix user.

#include "app/shell/ServicesProvider.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QImage>
#include <QTest>

#include <unistd.h>

using namespace razu;
using OptUid = std::optional<uint>;

Q_DECLARE_METATYPE(OptUid)

namespace {

const QString testName = QStringLiteral("org.brisquel.Razu.ProviderTest");
const QString notCaptured = QStringLiteral("org.brisquel.Razu.Error.NotCaptured");

QByteArray pngOf(const QSize& size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Reply {
    bool error = false;
    QString name;
    QString message;
};

} // namespace

class TestServicesProvider : public QObject {
    Q_OBJECT
private slots:
    void init() {
        intakes_.clear();
        images_.clear();
        intakeResult_ = true;
        uid_ = ::getuid();
        ServicesProvider::Handlers handlers;
        handlers.intake = [this](const QList<QUrl>& files, const QStringList& texts,
                                 const QString& kind) {
            intakes_.append({files, texts, kind});
            return intakeResult_;
        };
        handlers.intakeImage = [this](const QByteArray& png, const QString& kind) {
            images_.append({png, kind});
        };
        handlers.callerUid = [this](const QDBusConnection&, const QString& sender) {
            senders_ << sender;
            return uid_;
        };
        provider_ = std::make_unique<ServicesProvider>(std::move(handlers));
        QCOMPARE(provider_->registerOn(QDBusConnection::sessionBus(), testName),
                 std::optional<QString>());
    }

    void cleanup() { provider_.reset(); }

    void filesAndTextsReachTheIntake() {
        const Reply reply = call({"/tmp/a b.txt", "file:///tmp/c%20d.png", "file:/tmp/e.pdf"},
                                 {"note", "https://example.com/x"}, pngOf({4, 4}));
        QVERIFY2(!reply.error, qPrintable(reply.message));
        QCOMPARE(intakes_.size(), 1);
        QCOMPARE(intakes_[0].files, (QList<QUrl>{QUrl::fromLocalFile("/tmp/a b.txt"),
                                                 QUrl::fromLocalFile("/tmp/c d.png"),
                                                 QUrl::fromLocalFile("/tmp/e.pdf")}));
        QCOMPARE(intakes_[0].texts, (QStringList{"note", "https://example.com/x"}));
        QCOMPARE(intakes_[0].kind, QStringLiteral("service"));
        // The image is only for calls without files or texts.
        QVERIFY(images_.isEmpty());
        // The caller was looked up by its own bus name.
        QCOMPARE(senders_.size(), 1);
        QVERIFY(senders_[0].startsWith(QLatin1Char(':')));
    }

    void anImageAlone() {
        const Reply reply = call({}, {}, pngOf({3, 2}));
        QVERIFY2(!reply.error, qPrintable(reply.message));
        QVERIFY(intakes_.isEmpty());
        QCOMPARE(images_.size(), 1);
        QCOMPARE(images_[0].kind, QStringLiteral("service"));
        const QImage image = QImage::fromData(images_[0].png, "PNG");
        QCOMPARE(image.size(), QSize(3, 2));
    }

    void errors_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("png");
        QTest::addColumn<bool>("intakeQueues");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("intakes");

        const QString nothing = QStringLiteral("Nothing Brisquel can capture in the selection");
        const QString couldNot = QStringLiteral("Brisquel could not capture the selection");
        QTest::newRow("empty call") << QStringList{} << QStringList{} << QByteArray() << true
                                    << notCaptured << nothing << 0;
        QTest::newRow("not an image")
            << QStringList{} << QStringList{} << QByteArray("\x89PNG not really") << true
            << notCaptured << nothing << 0;
        QTest::newRow("nothing queued") << QStringList{} << QStringList{"   "} << QByteArray()
                                        << false << notCaptured << couldNot << 1;
        const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        const QString invalidText =
            QStringLiteral("files must be absolute paths or local file: URLs");
        QTest::newRow("relative path") << QStringList{"/tmp/ok", "notes.txt"} << QStringList{}
                                       << QByteArray() << true << invalid << invalidText << 0;
        QTest::newRow("web link as a file") << QStringList{"https://example.com/a"} << QStringList{}
                                            << QByteArray() << true << invalid << invalidText << 0;
        QTest::newRow("another machine's file")
            << QStringList{"file://server/share/a"} << QStringList{} << QByteArray() << true
            << invalid << invalidText << 0;
    }
    void errors() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, png);
        QFETCH(bool, intakeQueues);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(int, intakes);
        intakeResult_ = intakeQueues;
        const Reply reply = call(files, texts, png);
        QVERIFY(reply.error);
        QCOMPARE(reply.name, name);
        QCOMPARE(reply.message, message);
        QCOMPARE(intakes_.size(), intakes);
        QVERIFY(images_.isEmpty());
    }

    void callersOfAnotherUserAreRefused_data() {
        QTest::addColumn<OptUid>("callerUid");
        QTest::addColumn<bool>("served");
        QTest::newRow("own user") << OptUid(::getuid()) << true;
        QTest::newRow("another user") << OptUid(::getuid() + 1) << false;
        QTest::newRow("root") << OptUid(0u) << (::getuid() == 0);
        QTest::newRow("the bus cannot tell") << OptUid() << false;
    }
    void callersOfAnotherUserAreRefused() {
        QFETCH(OptUid, callerUid);
        QFETCH(bool, served);
        uid_ = callerUid;
        const Reply reply = call({}, {"note"}, pngOf({2, 2}));
        QCOMPARE(reply.error, !served);
        QCOMPARE(intakes_.size(), served ? 1 : 0);
        if (!served)
            QCOMPARE(reply.name, QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    }

    void theNameIsOfferedOnce() {
        ServicesProvider second({});
        const auto reason = second.registerOn(QDBusConnection::sessionBus(), testName);
        QVERIFY(reason.has_value());
        // The first one still answers.
        QVERIFY(!call({}, {"note"}, {}).error);
        // Once the first is gone the name is free again.
        provider_.reset();
        ServicesProvider third({});
        QCOMPARE(third.registerOn(QDBusConnection::sessionBus(), testName),
                 std::optional<QString>());
    }

private:
    Reply call(const QStringList& files, const QStringList& texts, const QByteArray& png) {
        // Another connection to the bus: the call goes through the bus daemon as another
        // program's would.
        QDBusConnection caller =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("caller"));
        QDBusMessage message = QDBusMessage::createMethodCall(
            testName, ServicesProvider::objectPath, ServicesProvider::interfaceName,
            QStringLiteral("SendToBrisquel"));
        message << files << texts << png;
        QDBusPendingCall pending = caller.asyncCall(message, 5000);
        QElapsedTimer waited;
        waited.start();
        // The provider answers on this thread's event loop, so the wait has to run it.
        while (!pending.isFinished() && waited.elapsed() < 6000)
            QTest::qWait(10);
        Reply reply;
        reply.error = pending.isError();
        reply.name = pending.error().name();
        reply.message = pending.error().message();
        return reply;
    }

    struct Intake {
        QList<QUrl> files;
        QStringList texts;
        QString kind;
    };
    struct Image {
        QByteArray png;
        QString kind;
    };

    std::unique_ptr<ServicesProvider> provider_;
    QList<Intake> intakes_;
    QList<Image> images_;
    QStringList senders_;
    bool intakeResult_ = true;
    std::optional<uint> uid_;
};

QTEST_MAIN(TestServicesProvider)
#include "TestServicesProvider.moc"
