#include "core/shell/CaptureContext.h"

#include <QJsonDocument>
#include <QTest>

using namespace razu;
using Opt = std::optional<QString>;

Q_DECLARE_METATYPE(Opt)

class TestCaptureContext : public QObject {
    Q_OBJECT
private slots:
    void normalizes() {
        const CaptureContext blank{QStringLiteral("  Safari\n"), QStringLiteral("   "),
                                   std::nullopt};
        QCOMPARE(blank.normalized(),
                 (CaptureContext{QStringLiteral("Safari"), std::nullopt, std::nullopt}));

        const auto window = [](const QString& title) {
            return CaptureContext{std::nullopt, title, std::nullopt}.normalized().window;
        };
        const QString exact(200, QLatin1Char('w'));
        QCOMPARE(window(exact), Opt(exact));
        QCOMPARE(window(QString(250, QLatin1Char('w'))), Opt(exact));

        // The 200th character is a space: kept, not trimmed again.
        const QString spaced = QString(199, QLatin1Char('a')) + QStringLiteral(" tail");
        QCOMPARE(window(spaced)->size(), 200);
        QVERIFY(window(spaced)->endsWith(QLatin1Char(' ')));

        // Letters with combining accents count once each.
        QString accented;
        for (int i = 0; i < 201; ++i)
            accented += QStringLiteral("e\u0301");
        const QString cut = *window(accented);
        QCOMPARE(cut.size(), 400);
        QVERIFY(cut.endsWith(QStringLiteral("e\u0301")));
    }

    void caption_data() {
        QTest::addColumn<Opt>("app");
        QTest::addColumn<Opt>("window");
        QTest::addColumn<Opt>("event");
        QTest::addColumn<Opt>("caption");
        QTest::newRow("all") << Opt("Mail") << Opt("Inbox") << Opt("Standup")
                             << Opt(QStringLiteral("Mail \u2014 Inbox \u00B7 Standup"));
        QTest::newRow("no window")
            << Opt("Mail") << Opt() << Opt("Standup") << Opt(QStringLiteral("Mail \u00B7 Standup"));
        QTest::newRow("app only") << Opt(" Mail ") << Opt(" ") << Opt() << Opt("Mail");
        QTest::newRow("no app") << Opt() << Opt("Inbox") << Opt("Standup") << Opt();
        QTest::newRow("blank app") << Opt("  ") << Opt("Inbox") << Opt() << Opt();
    }
    void caption() {
        QFETCH(Opt, app);
        QFETCH(Opt, window);
        QFETCH(Opt, event);
        QFETCH(Opt, caption);
        QCOMPARE((CaptureContext{app, window, event}.caption()), caption);
    }

    void json() {
        QCOMPARE((CaptureContext{QStringLiteral("Mail"), QStringLiteral("a/b"), {}}.json()),
                 QStringLiteral(R"({"app":"Mail","window":"a/b"})"));
        QCOMPARE(CaptureContext{}.json(), QStringLiteral("{}"));
        QCOMPARE((CaptureContext{QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\t")}
                      .json()),
                 QStringLiteral("{}"));
        // Quotes and control characters escaped, everything else written as itself.
        QCOMPARE((CaptureContext{QStringLiteral("\"x\"\u0001 caf\u00e9"), {}, {}}.json()),
                 QStringLiteral("{\"app\":\"\\\"x\\\"\\u0001 caf\u00e9\"}"));
    }

    void decodes() {
        const auto object = [](const char* text) { return QJsonDocument::fromJson(text).object(); };
        QCOMPARE(CaptureContext::fromJsonObject(object(R"({"app":null,"window":"W","x":1})")),
                 (std::optional<CaptureContext>(CaptureContext{{}, QStringLiteral("W"), {}})));
        QVERIFY(!CaptureContext::fromJsonObject(object(R"({"app":3})")));
    }

    void equalityIsCanonical() {
        QCOMPARE((CaptureContext{QStringLiteral("caf\u00e9"), {}, {}}),
                 (CaptureContext{QStringLiteral("cafe\u0301"), {}, {}}));
        QVERIFY(!(CaptureContext{QStringLiteral(""), {}, {}} == CaptureContext{}));
    }
};

QTEST_GUILESS_MAIN(TestCaptureContext)
#include "TestCaptureContext.moc"
