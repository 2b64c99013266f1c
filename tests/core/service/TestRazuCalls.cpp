#include "core/service/RazuCalls.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace razu;
using namespace razu::RazuCalls;
using Kind = RewindAPIError::Kind;

class TestRazuCalls : public QObject {
    Q_OBJECT
private slots:
    void apiErrors() {
        const QByteArray refusal = R"({"reason":"rewind_forbidden"})";
        // The refusal code is looked at before the status.
        QCOMPARE(apiError(401, refusal),
                 RewindAPIError::refused("rewind_forbidden", QString(refusal)));
        QCOMPARE(apiError(422, "bad field"), RewindAPIError::invalid("bad field"));
        QCOMPARE(apiError(409, "{}"), RewindAPIError::conflict());
        QCOMPARE(apiError(401, ""),
                 RewindAPIError::notSignedIn(QStringLiteral("HTTP 401 \u2014 sign in again")));
        QCOMPARE(apiError(500, ""), RewindAPIError::http(500, ""));
        QCOMPARE(apiError(503, QByteArray(300, 'x')).text, QString(240, 'x'));
    }

    void repairsACutInsideACharacter() {
        const QByteArray body = QByteArray(239, 'a') + "\xc3\xa9" + "tail"; // é straddles byte 240
        const QString text = repairedPrefix(body, 240);
        QCOMPARE(text.size(), 240);
        QCOMPARE(text.back(), QChar(QChar::ReplacementCharacter));
    }

    void forgetReplies() {
        QCOMPARE(forgetResult(200, R"({"removed":12})"), (RewindAPIResult<qint64>(qint64(12))));
        const auto missing = forgetResult(200, R"({"gone":1})");
        QVERIFY(std::holds_alternative<RewindAPIError>(missing));
        QCOMPARE(std::get<RewindAPIError>(missing).kind, Kind::decode);
        QCOMPARE(std::get<RewindAPIError>(missing).text,
                 QStringLiteral(R"(forget: unexpected reply {"gone":1})"));
        QCOMPARE(std::get<RewindAPIError>(forgetResult(409, "")), RewindAPIError::conflict());
    }

    void settingsReplies() {
        const auto ok = settingsResult(200, R"({"allowed":false})");
        QVERIFY(std::holds_alternative<LoadedRewindSettings>(ok));
        QVERIFY(!std::get<LoadedRewindSettings>(ok).allowed);
        QCOMPARE(std::get<LoadedRewindSettings>(ok).raw, QByteArray(R"({"allowed":false})"));

        const auto bad = settingsResult(200, "[1]");
        QCOMPARE(std::get<RewindAPIError>(bad).kind, Kind::decode);
        QVERIFY(std::get<RewindAPIError>(bad).text.startsWith("settings: "));
        QCOMPARE(std::get<RewindAPIError>(settingsResult(422, "no")),
                 RewindAPIError::invalid("no"));
    }

    void requestBodies() {
        const QJsonObject forget =
            QJsonDocument::fromJson(
                forgetBody(QDateTime(QDate(2026, 3, 1), QTime(17, 5, 9, 5), Qt::UTC),
                           QDateTime(QDate(2026, 3, 1), QTime(19, 0), QTimeZone(3600))))
                .object();
        QCOMPARE(forget.value("from").toString(), QStringLiteral("2026-03-01T17:05:09.005Z"));
        QCOMPARE(forget.value("to").toString(), QStringLiteral("2026-03-01T18:00:00.000Z"));
        const QJsonObject note =
            QJsonDocument::fromJson(noteBody(9007199254740991LL, "hi")).object();
        QCOMPARE(note.value("card").toInteger(), 9007199254740991LL);
        QCOMPARE(note.value("note").toString(), QStringLiteral("hi"));
    }

    void notificationTexts() {
        QCOMPARE(snappedText({"Mon", 3, {}}), QStringLiteral("Snapped 3 entries \u2192 Mon"));
        QCOMPARE(snappedText({"today", 1, {}}), QStringLiteral("Snapped 1 entry \u2192 today"));
        const QString reason(300, 'r');
        QCOMPARE(quarantinedText(reason), QStringLiteral("Vuze failed permanently: ") +
                                              QString(160, 'r') +
                                              QStringLiteral(" \u2014 kept in outbox/failed"));
        const QString buffered = bufferedText(2, 3'000'000, reason);
        QVERIFY2(buffered.startsWith(QStringLiteral("Buffered \u2014 will retry (2 waiting, 3")),
                 qPrintable(buffered));
        QVERIFY(buffered.endsWith(QStringLiteral("). ") + reason));
    }

    void refusalOfADroppedFrame_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("code");
        QTest::newRow("refused") << "rewind_refused:rewind_forbidden HTTP 409 {}"
                                 << "rewind_forbidden";
        QTest::newRow("prefix only") << "rewind_refused:"
                                     << "";
        QTest::newRow("spaces") << "rewind_refused:  rewind_x"
                                << "rewind_x";
        QTest::newRow("other sign-in")
            << QStringLiteral(
                   "rewind frame captured under another sign-in \u2014 dropped, never uploaded")
            << "";
        QTest::newRow("http") << "HTTP 413 "
                              << "";
    }
    void refusalOfADroppedFrame() {
        QFETCH(QString, reason);
        QFETCH(QString, code);
        QCOMPARE(refusalCodeOfDroppedFrame(reason).value_or(QString()), code);
    }
};

QTEST_GUILESS_MAIN(TestRazuCalls)
#include "TestRazuCalls.moc"
