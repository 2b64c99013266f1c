// The real program's Services method, called with gdbus as another program would: a file, a
// text and a PNG each become an outbox item of kind "service" that waits while the service
// is down and lands when it is back; a call with nothing in it gets the error text.

#include "support/AccessibleTree.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using test::AppProcess;

namespace {

struct Call {
    int exitCode = -1;
    QString out;
    QString err;
};

// gdbus call of the Services method with the arguments in GVariant text form.
Call sendToBrisquel(const QString& files, const QString& texts, const QString& png) {
    QProcess process;
    process.start(QStringLiteral("gdbus"),
                  {"call", "--session", "--dest", "org.brisquel.Razu", "--object-path",
                   "/org/brisquel/Razu", "--method", "org.brisquel.Razu.Services.SendToBrisquel",
                   files, texts, png});
    Call call;
    if (!process.waitForFinished(10000)) return call;
    call.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    call.out = QString::fromUtf8(process.readAllStandardOutput());
    call.err = QString::fromUtf8(process.readAllStandardError());
    return call;
}

bool nameOwned() {
    return AppProcess::run(QStringLiteral("gdbus"),
                           {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.NameHasOwner", "org.brisquel.Razu"})
        .contains(QLatin1String("true"));
}

QByteArray pngOf(const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString byteArrayText(const QByteArray& bytes) {
    QStringList values;
    for (const char byte : bytes)
        values << QString::number(quint8(byte));
    return QStringLiteral("@ay [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

class TestServicesApplication : public QObject {
    Q_OBJECT
private slots:
    void init() {
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        // Down until the test brings it back.
        service_->reply("POST", "/api/v1/diary/razu", test::FakeReply::status(503));
        app_ = std::make_unique<AppProcess>();
    }

    void cleanup() {
        app_.reset();
        service_.reset();
    }

    void aFileATextAndAnImageAreServiceItems() {
        QTemporaryDir files;
        const QString notes = files.filePath(QStringLiteral("notes.txt"));
        QVERIFY(test::writeTestFile(notes, "hello file"));

        QVERIFY(app_->start(service_->origin()));
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 10000);

        const Call file = sendToBrisquel(QStringLiteral("['%1']").arg(notes), "@as []", "@ay []");
        QVERIFY2(file.exitCode == 0, qPrintable(file.err));
        const Call text = sendToBrisquel("@as []", "['a text from another program']", "@ay []");
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        const Call image = sendToBrisquel("@as []", "@as []", byteArrayText(pngOf({5, 3})));
        QVERIFY2(image.exitCode == 0, qPrintable(image.err));

        // Nothing in the call: the error text reaches the caller.
        const Call empty = sendToBrisquel("@as []", "@as []", "@ay []");
        QVERIFY(empty.exitCode != 0);
        QVERIFY2(empty.err.contains(QLatin1String("Nothing Brisquel can capture in the selection")),
                 qPrintable(empty.err));
        const Call relative = sendToBrisquel("['notes.txt']", "@as []", "@ay []");
        QVERIFY(relative.exitCode != 0);

        // The service is down: the three wait in the outbox, each of kind "service".
        QTRY_COMPARE_WITH_TIMEOUT(itemKinds(), (QStringList{"service", "service", "service"}),
                                  10000);

        // Back up (after at most one more refusal, queued before): they land.
        service_->reply("POST", "/api/v1/diary/razu", landedReply());
        QTRY_VERIFY_WITH_TIMEOUT(app_->outboxItems().isEmpty(), 20000);

        // The last attempt of each item is the one that landed.
        QMap<QByteArray, QList<test::MultipartPart>> landed;
        for (const auto& request : service_->requests("POST", "/api/v1/diary/razu")) {
            const auto parts = test::splitMultipart(request);
            QVERIFY(parts);
            for (const auto& part : *parts)
                if (part.name() == "client_ref") landed.insert(part.body, *parts);
        }
        QCOMPARE(landed.size(), 3);
        QStringList seen;
        for (const auto& parts : landed) {
            for (const auto& part : parts) {
                if (part.name() == "client_ref") continue;
                if (part.filename() && part.contentType() == "text/plain")
                    seen << QStringLiteral("file ") + QString::fromUtf8(*part.filename()) + ' ' +
                                QString::fromUtf8(part.body);
                else if (part.filename() && part.contentType() == "image/png")
                    seen << QStringLiteral("image %1x%2")
                                .arg(QImage::fromData(part.body).width())
                                .arg(QImage::fromData(part.body).height());
                else
                    seen << QString::fromUtf8(part.name()) + ' ' + QString::fromUtf8(part.body);
            }
        }
        seen.sort();
        QCOMPARE(seen, (QStringList{"file notes.txt hello file", "image 5x3",
                                    "text a text from another program"}));
    }

    // Without a notification service on the desktop (a bare window manager), an item the
    // service refuses for good is told on the program's toast card. How long that took is
    // printed (it is meant to be well under 2 s; a loaded machine may be slower, so the
    // limit here only bounds a hang).
    void aRefusedItemIsToldWithoutANotificationService() {
        QVERIFY2(
            !AppProcess::run(QStringLiteral("gdbus"),
                             {"call", "--session", "--dest", "org.freedesktop.DBus",
                              "--object-path", "/org/freedesktop/DBus", "--method",
                              "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.Notifications"})
                 .contains(QLatin1String("true")),
            "the test session has no notification service");
        // Refused at the first attempt (not down first, as init() scripts it).
        service_->reset();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service_->reply("POST", "/api/v1/diary/razu",
                        test::FakeReply::json(422, QJsonObject{{"error", "unsupported"}}));
        QVERIFY(app_->start(service_->origin()));
        QTRY_VERIFY_WITH_TIMEOUT(nameOwned(), 10000);
        const Call text = sendToBrisquel("@as []", "['refused for good']", "@ay []");
        QVERIFY2(text.exitCode == 0, qPrintable(text.err));
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("POST", "/api/v1/diary/razu").isEmpty(),
                                 10000);
        const qint64 pid = app_->process().processId();
        const auto told = [pid] {
            const QString shown = test::shownStrings(pid).join(QLatin1Char('\n'));
            return shown.contains(QStringLiteral("Brisquel — problem")) &&
                   shown.contains(QStringLiteral("Vuze failed permanently: HTTP 422"));
        };
        QElapsedTimer since;
        since.start();
        QTRY_VERIFY_WITH_TIMEOUT(told(), 20000);
        qInfo("the problem was shown %lld ms after the refused upload was seen",
              qint64(since.elapsed()));
        QVERIFY(AppProcess::screenshot(QStringLiteral("problem-without-notifications.png")));
    }

private:
    static test::FakeReply landedReply() {
        const QJsonArray cards{QJsonObject{{"id", 7}, {"kind", "media"}}};
        return test::FakeReply::json(200, QJsonObject{{"title", "Standup"}, {"cards", cards}});
    }

    QStringList itemKinds() const {
        QStringList kinds;
        for (const QString& item : app_->outboxItems()) {
            QFile payload(QDir(app_->outboxDir()).filePath(item + QStringLiteral("/payload.json")));
            if (!payload.open(QIODevice::ReadOnly)) continue;
            kinds << QJsonDocument::fromJson(payload.readAll()).object().value("kind").toString();
        }
        return kinds;
    }

    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestServicesApplication)
#include "TestServicesApplication.moc"
