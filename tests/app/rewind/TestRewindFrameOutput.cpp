#include "app/rewind/RewindFrameOutput.h"
#include "core/base/Rfc3339.h"
#include "support/EnvOverride.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace razu;
using namespace razu::RewindFrameOutput;

namespace {

QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    return image;
}

} // namespace

class TestRewindFrameOutput : public QObject {
    Q_OBJECT
private slots:
    void capKeepsWholeCharacters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits exactly") << QString(16384, u'a') << 16384 << QString(16384, u'a');
        QTest::newRow("ascii cut") << QString(16390, u'a') << 16384 << QString(16384, u'a');
        // 16,383 bytes then a three-byte character: it does not fit and is left out whole.
        QTest::newRow("multi-byte at the end")
            << QString(16383, u'a') + QChar(0x20AC) << 16384 << QString(16383, u'a');
        // A letter with a combining accent is one character of three bytes.
        QTest::newRow("cluster") << QString("ab") + QChar(u'e') + QChar(0x0301) << 4
                                 << QString("ab");
        QTest::newRow("empty") << QString() << 0 << QString();
    }
    void capKeepsWholeCharacters() {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QFETCH(QString, expected);
        QCOMPARE(cap(text, bytes), expected);
    }

    void jpegStepsDownTheQualityWithinTheBudget() {
        const QImage image = noise(300, 200);
        int attempts = 0;
        const auto best = jpeg(image, jpegBudget, &attempts);
        QVERIFY(best);
        QCOMPARE(attempts, 1);

        int lowAttempts = 0;
        const auto low = jpeg(image, 1 << 30, &lowAttempts);
        QVERIFY(low);
        // A budget just under quality 60's size needs the second quality.
        attempts = 0;
        const auto second = jpeg(image, best->size() - 1, &attempts);
        QVERIFY(second);
        QCOMPARE(attempts, 2);
        QVERIFY(second->size() < best->size());

        attempts = 0;
        QVERIFY(!jpeg(image, 100, &attempts));
        QCOMPARE(attempts, 3);
        QVERIFY(!jpeg(QImage()));
    }

    void paintOverGrowsEveryBox() {
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QList<QRectF> boxes{QRectF(0.25, 0.5, 0.25, 0.1), QRectF(0.75, 0.1, 0.1, 0.1)};
        const QImage painted = paintOver(image, boxes);
        QCOMPARE(painted.size(), image.size());
        // First box: pixels 50..100 × 50..60, grown to 44..106 × 46..64.
        QVERIFY(qGray(painted.pixel(44, 46)) < 30);
        QVERIFY(qGray(painted.pixel(105, 63)) < 30);
        QVERIFY(qGray(painted.pixel(43, 55)) > 200);
        QVERIFY(qGray(painted.pixel(107, 55)) > 200);
        QVERIFY(qGray(painted.pixel(75, 45)) > 200);
        QVERIFY(qGray(painted.pixel(75, 65)) > 200);
        // Second box: 150..170 × 10..20, grown to 144..176 × 6..24.
        QVERIFY(qGray(painted.pixel(144, 6)) < 30);
        QVERIFY(qGray(painted.pixel(175, 23)) < 30);
        QVERIFY(paintOver(QImage(), boxes).isNull());
    }

    void metadataIsCompactAndSorted() {
        FrameMeta meta;
        meta.capturedAt = QDateTime::fromSecsSinceEpoch(1780000000, Qt::UTC);
        meta.displayId = 42;
        meta.text = QStringLiteral("see https://example.org/a/b");
        meta.scrubbed = 2;
        meta.reason = QStringLiteral("heartbeat");
        const QString json = *meta.json();
        QVERIFY(json.startsWith(QStringLiteral("{\"bundleId\":\"\",\"capturedAt\":\"")));
        QVERIFY(json.contains(QStringLiteral("\"displayId\":\"42\",\"reason\":\"heartbeat\","
                                             "\"scrubbed\":2,\"text\":\"see "
                                             "https://example.org/a/b\"}")));
        const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
        QCOMPARE(parseRfc3339(object.value("capturedAt").toString()), meta.capturedAt);
    }

    // The moment is written in the local time of the machine with its offset, so the service
    // can place it; a strict parser reads it back to the same instant.
    void captureTimeCarriesItsOffset_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half hour behind, summer")
            << QByteArray("America/St_Johns") << qint64(1780000000)
            << QStringLiteral("2026-05-28T17:56:40-02:30");
        QTest::newRow("half hour behind, winter")
            << QByteArray("America/St_Johns") << qint64(1797000000)
            << QStringLiteral("2026-12-11T11:10:00-03:30");
        QTest::newRow("ahead") << QByteArray("Asia/Kolkata") << qint64(1780000000)
                               << QStringLiteral("2026-05-29T01:56:40+05:30");
        QTest::newRow("utc") << QByteArray("UTC") << qint64(1780000000)
                             << QStringLiteral("2026-05-28T20:26:40Z");
    }
    void captureTimeCarriesItsOffset() {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        test::EnvOverride tz("TZ", zone.constData());
        FrameMeta meta;
        meta.capturedAt = QDateTime::fromMSecsSinceEpoch(seconds * 1000 + 250, Qt::UTC);
        const QJsonObject object = QJsonDocument::fromJson(meta.json()->toUtf8()).object();
        const QString written = object.value("capturedAt").toString();
        QCOMPARE(written, expected);
        QCOMPARE(parseRfc3339(written), QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    }
};

QTEST_MAIN(TestRewindFrameOutput)
#include "TestRewindFrameOutput.moc"
