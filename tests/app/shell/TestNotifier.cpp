#include "app/shell/Notifier.h"
#include "platform/linux/DBusNotifications.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivateBus.h"
#include "support/VirtualTime.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace razu;
using Posted = test::FakeNotificationServer::Posted;
using UserInfo = QMap<QString, QString>;

namespace {
// 10:00 UTC, 11:00 in the test's zone.
const QDateTime kStart(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
const QTimeZone kZone(3600);
} // namespace

// The notifier against a fake notification server on a bus of the test's own.
class TestNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(bus_.isRunning(), qPrintable(bus_.error())); }

    void init() {
        server_ =
            std::make_unique<test::FakeNotificationServer>(bus_.connect(QStringLiteral("server")));
        QVERIFY(server_->start());
        time_ = std::make_unique<test::VirtualTime>(kStart);
        notifications_ =
            std::make_shared<platform::DBusNotifications>(bus_.connect(QStringLiteral("client")));
        notifier_ = std::make_shared<Notifier>(
            Notifier::Dependencies{notifications_, time_.get(), time_.get(), kZone});
        responses_.clear();
        notifier_->onResponse = [this](const UserInfo& userInfo) { responses_.append(userInfo); };
    }

    void cleanup() {
        notifier_.reset();
        notifications_.reset();
        server_.reset();
    }

    void postsWithFixedTitles() {
        notifier_->ok(QStringLiteral("Snapped 1 entry → Standup"));
        notifier_->error(QStringLiteral("Clipboard has no image or text to snap"));
        QTRY_COMPARE(server_->posted().size(), 2);

        const Posted ok = server_->posted().at(0);
        QCOMPARE(ok.summary, QStringLiteral("Brisquel"));
        QCOMPARE(ok.body, QStringLiteral("Snapped 1 entry → Standup"));
        QCOMPARE(ok.appName, QStringLiteral("Brisquel"));
        QVERIFY2(ok.actions.isEmpty(), "nothing to answer to without user info");
        QVERIFY(ok.hints.contains(QStringLiteral("sound-name")));

        const Posted error = server_->posted().at(1);
        QCOMPARE(error.summary, QStringLiteral("Brisquel — problem"));
        QCOMPARE(error.body, QStringLiteral("Clipboard has no image or text to snap"));
        QVERIFY(ok.id != error.id);
    }

    // Every notification names the program's desktop entry and icon; each says what it is
    // about and how urgent it is, urgency going over the bus as a byte.
    void carryTheProgramsEntryIconAndKind() {
        notifier_->ok(QStringLiteral("Snapped 1 entry → Standup"), Notifier::transferDone);
        notifier_->error(QStringLiteral("Vuze failed permanently"), Notifier::transferFailed);
        notifier_->error(QStringLiteral("still signed in"),
                         {QString(), platform::Urgency::critical});
        notifier_->send(QStringLiteral("Rewind"), QStringLiteral("paused"));
        QTRY_COMPARE(server_->posted().size(), 4);
        struct Expected {
            QString category; // empty: no hint
            uchar urgency;
        };
        const Expected expected[] = {
            {QStringLiteral("transfer.complete"), 1},
            {QStringLiteral("transfer.error"), 1},
            {QString(), 2},
            {QString(), 1},
        };
        // Where this test runs from, as the program finds its icon.
        const QString icon = platform::DBusNotifications::applicationIcon(
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation),
            QCoreApplication::applicationDirPath());
        for (int i = 0; i < 4; ++i) {
            const Posted posted = server_->posted().at(i);
            QCOMPARE(posted.hints.value(QStringLiteral("desktop-entry")),
                     QVariant(QStringLiteral("brisquel-razu")));
            const QVariant urgency = posted.hints.value(QStringLiteral("urgency"));
            QCOMPARE(urgency.typeId(), QMetaType::UChar);
            QCOMPARE(urgency.value<uchar>(), expected[i].urgency);
            QCOMPARE(posted.hints.contains(QStringLiteral("category")),
                     !expected[i].category.isEmpty());
            if (!expected[i].category.isEmpty())
                QCOMPARE(posted.hints.value(QStringLiteral("category")).toString(),
                         expected[i].category);
            QVERIFY2(!posted.appIcon.isEmpty(), qPrintable(posted.summary));
        }
        QCOMPARE(server_->posted().at(0).appIcon, icon);
    }

    // The icon theme's name where an installation put the icon into a data folder's theme,
    // else a build folder's drawn icon by its path, else the name.
    void iconFromTheThemeOrTheBuildFolder() {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString data = scratch.filePath(QStringLiteral("share"));
        const QString build = scratch.filePath(QStringLiteral("build"));
        const QString drawn = build + QStringLiteral("/data/icons/256x256/apps/brisquel-razu.png");
        QVERIFY(QDir().mkpath(build + QStringLiteral("/src")));
        QVERIFY(QDir().mkpath(QFileInfo(drawn).absolutePath()));
        QFile png(drawn);
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.close();
        const auto icon = [&](const QStringList& dataDirs, const QString& programDir) {
            return platform::DBusNotifications::applicationIcon(dataDirs, programDir);
        };
        const QString fromBuild =
            QUrl::fromLocalFile(QFileInfo(drawn).canonicalFilePath()).toString();
        QCOMPARE(icon({data}, build + QStringLiteral("/src")), fromBuild);
        QCOMPARE(icon({data}, scratch.filePath(QStringLiteral("bin"))),
                 QStringLiteral("brisquel-razu"));

        // Installed: the theme's icon wins over the build folder's.
        const QString themed =
            data + QStringLiteral("/icons/hicolor/scalable/apps/brisquel-razu.svg");
        QVERIFY(QDir().mkpath(QFileInfo(themed).absolutePath()));
        QFile svg(themed);
        QVERIFY(svg.open(QIODevice::WriteOnly));
        svg.close();
        QCOMPARE(
            icon({scratch.filePath(QStringLiteral("none")), data}, build + QStringLiteral("/src")),
            QStringLiteral("brisquel-razu"));
    }

    // While a meeting records, notifications ask the server for no sound.
    void quietWhileAMeetingRuns() {
        notifier_->setQuiet(true);
        notifier_->ok(QStringLiteral("meeting saved · 1 min"));
        QTRY_COMPARE(server_->posted().size(), 1);
        QCOMPARE(server_->posted().at(0).hints.value(QStringLiteral("suppress-sound")),
                 QVariant(true));
        QVERIFY(!server_->posted().at(0).hints.contains(QStringLiteral("sound-name")));
        notifier_->setQuiet(false);
        notifier_->ok(QStringLiteral("x"));
        QTRY_COMPARE(server_->posted().size(), 2);
        QVERIFY(server_->posted().at(1).hints.contains(QStringLiteral("sound-name")));
    }

    void equalSendsMakeTwoNotifications() {
        notifier_->send(QStringLiteral("Rewind"), QStringLiteral("forgot 5 minutes"));
        notifier_->send(QStringLiteral("Rewind"), QStringLiteral("forgot 5 minutes"));
        QTRY_COMPARE(server_->posted().size(), 2);
        QVERIFY(server_->posted().at(0).id != server_->posted().at(1).id);
    }

    void showsServiceTextAsPlainText_data() {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        const QString title = QStringLiteral("<b>Board</b> & co");
        const QString body =
            QStringLiteral("Your turn — <a href=\"https://x.example\">1</a> &amp; <img src=x>");
        QTest::newRow("server renders markup")
            << QStringList{"body", "body-markup"} << body
            << QStringLiteral("Your turn — &lt;a href=&quot;https://x.example&quot;&gt;1&lt;/a&gt; "
                              "&amp;amp; &lt;img src=x&gt;");
        QTest::newRow("server shows text as is") << QStringList{"body"} << body << body;
    }
    void showsServiceTextAsPlainText() {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        server_->setCapabilities(capabilities);
        notifier_->send(QStringLiteral("<b>Board</b> & co"), body);
        QTRY_COMPARE(server_->posted().size(), 1);
        QCOMPARE(server_->posted().first().body, sent);
        // The summary is plain text by definition of the protocol.
        QCOMPARE(server_->posted().first().summary, QStringLiteral("<b>Board</b> & co"));
    }

    void clickReturnsTheUrl() {
        const QString url = QStringLiteral("https://app.brisquel.example/b/12?x=1&y=2");
        notifier_->send(QStringLiteral("Launch board"), QStringLiteral("Your turn — 2 questions"),
                        url);
        notifier_->ok(QStringLiteral("no link"));
        QTRY_COMPARE(server_->posted().size(), 2);
        const Posted linked = server_->posted().at(0);
        QVERIFY(linked.actions.contains(QStringLiteral("default")));

        server_->click(server_->posted().at(1).id); // no user info: nothing comes back
        server_->click(linked.id);
        QTRY_COMPARE(responses_.size(), 1);
        QCOMPARE(responses_.first(), (UserInfo{{QStringLiteral("url"), url}}));
    }

    void ignoresClicksFromOtherPeers() {
        notifier_->send(QStringLiteral("Board"), QStringLiteral("body"), QStringLiteral("/b/1"));
        QTRY_COMPARE(server_->posted().size(), 1);
        const uint id = server_->posted().first().id;

        QDBusConnection forger = bus_.connect(QStringLiteral("forger"));
        QDBusMessage forged = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        forged << id << QStringLiteral("default");
        QVERIFY(forger.send(forged));
        // A round trip to the client after the signal: by its reply the client has the
        // forged signal queued, and processing events delivers it.
        const QDBusMessage ping = forger.call(QDBusMessage::createMethodCall(
            bus_.connect(QStringLiteral("client")).baseService(), QStringLiteral("/"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QCOMPARE(ping.type(), QDBusMessage::ReplyMessage);
        QCoreApplication::processEvents();
        QVERIFY(responses_.isEmpty());

        server_->click(id);
        QTRY_COMPARE(responses_.size(), 1);
        QCOMPARE(responses_.first().value(QStringLiteral("url")), QStringLiteral("/b/1"));
    }

    void fallsBackWithoutService() {
        server_->stop();
        int fallbacks = 0;
        notifier_->send(QStringLiteral("Brisquel Vuze — hotkeys moved"), QStringLiteral("notice"),
                        std::nullopt, [&] { ++fallbacks; });
        QCOMPARE(fallbacks, 0); // never inside the call
        QTRY_COMPARE(fallbacks, 1);
        notifier_->error(QStringLiteral("no fallback, only a log line"));

        QVERIFY(server_->start());
        notifier_->ok(QStringLiteral("back"));
        QTRY_COMPARE(server_->posted().size(), 1);
        QCOMPARE(server_->posted().first().body, QStringLiteral("back"));
        QCOMPARE(fallbacks, 1);
    }

    void fallsBackWhenRefused() {
        server_->setRefusal(QStringLiteral("too many notifications"));
        int fallbacks = 0;
        notifier_->send(QStringLiteral("t"), QStringLiteral("b"), std::nullopt,
                        [&] { ++fallbacks; });
        QTRY_COMPARE(fallbacks, 1);
        QVERIFY(server_->posted().isEmpty());
    }

    // A problem that no notification can show goes to the program's own window instead:
    // with no service, or one that refuses. Other notices, and problems the service showed,
    // do not; nor does a notice whose caller has its own fallback.
    void problemsNoNotificationShowsGoElsewhere() {
        QStringList elsewhere;
        notifier_->onUnshown = [&](const QString& title, const QString& body) {
            elsewhere << title + QStringLiteral(": ") + body;
        };
        notifier_->error(QStringLiteral("shown by the service"));
        QTRY_COMPARE(server_->posted().size(), 1);

        server_->setRefusal(QStringLiteral("too many notifications"));
        notifier_->error(QStringLiteral("refused"));
        QTRY_COMPARE(elsewhere, QStringList{QStringLiteral("Brisquel — problem: refused")});

        server_->stop();
        int fallbacks = 0;
        notifier_->ok(QStringLiteral("no service, not a problem"));
        notifier_->send(QStringLiteral("t"), QStringLiteral("own fallback"), std::nullopt,
                        [&] { ++fallbacks; });
        notifier_->error(QStringLiteral("no service"));
        QCOMPARE(elsewhere.size(), 1); // never inside the call
        QTRY_COMPARE(elsewhere.size(), 2);
        QCOMPARE(elsewhere.last(), QStringLiteral("Brisquel — problem: no service"));
        QCOMPARE(fallbacks, 1);
        QTest::qWait(50);
        QCOMPARE(elsewhere.size(), 2);
    }

    void postsDailyAtLocalTime() {
        const UserInfo hud{{QStringLiteral("action"), QStringLiteral("hud")}};
        notifier_->scheduleDaily(QStringLiteral("brisquel.razu.nudge"), QStringLiteral("Brisquel"),
                                 QStringLiteral("1 entry today · write a closing note?"), 18, 0,
                                 hud);
        // 18:00 in the zone is 17:00 UTC: seven hours after the start.
        time_->advance(7 * 3600 - 1);
        QCoreApplication::processEvents();
        QVERIFY(server_->posted().isEmpty());
        time_->advance(1);
        QTRY_COMPARE(server_->posted().size(), 1);
        const Posted first = server_->posted().first();
        QCOMPARE(first.summary, QStringLiteral("Brisquel"));
        QCOMPARE(first.body, QStringLiteral("1 entry today · write a closing note?"));

        time_->advance(24 * 3600 - 1);
        QCoreApplication::processEvents();
        QCOMPARE(server_->posted().size(), 1);
        time_->advance(1);
        QTRY_COMPARE(server_->posted().size(), 2);

        server_->click(first.id);
        QTRY_COMPARE(responses_.size(), 1);
        QCOMPARE(responses_.first(), hud);
    }

    void dailyReplacedAndCancelled() {
        const QString id = QStringLiteral("brisquel.razu.nudge");
        notifier_->scheduleDaily(id, QStringLiteral("Brisquel"), QStringLiteral("old"), 18, 0, {});
        notifier_->scheduleDaily(id, QStringLiteral("Brisquel"), QStringLiteral("new"), 9, 30, {});
        time_->advance(20 * 3600); // past 18:00 local, before 09:30 tomorrow
        QCoreApplication::processEvents();
        QVERIFY2(server_->posted().isEmpty(), "the replaced time must not fire");
        time_->advance(2 * 3600); // 09:30 local tomorrow is 08:30 UTC, 22.5 h after the start
        QCoreApplication::processEvents();
        QVERIFY(server_->posted().isEmpty());
        time_->advance(1800);
        QTRY_COMPARE(server_->posted().size(), 1);
        QCOMPARE(server_->posted().first().body, QStringLiteral("new"));

        notifier_->cancelDaily(id);
        time_->advance(3 * 24 * 3600);
        QCoreApplication::processEvents();
        QCOMPARE(server_->posted().size(), 1);
        QCOMPARE(time_->pendingCount(), 0);
    }

    void dailyDroppedWithoutServiceOrTime() {
        notifier_->scheduleDaily(QStringLiteral("bad"), QStringLiteral("t"), QStringLiteral("b"),
                                 24, 0, {});
        notifier_->scheduleDaily(QStringLiteral("bad"), QStringLiteral("t"), QStringLiteral("b"), 8,
                                 60, {});
        server_->stop();
        notifier_->scheduleDaily(QStringLiteral("nudge"), QStringLiteral("t"), QStringLiteral("b"),
                                 18, 0, {});
        QCOMPARE(time_->pendingCount(), 0);
    }

private:
    test::PrivateBus bus_;
    std::unique_ptr<test::FakeNotificationServer> server_;
    std::unique_ptr<test::VirtualTime> time_;
    std::shared_ptr<platform::DBusNotifications> notifications_;
    std::shared_ptr<Notifier> notifier_;
    QList<UserInfo> responses_;
};

QTEST_GUILESS_MAIN(TestNotifier)
#include "TestNotifier.moc"
