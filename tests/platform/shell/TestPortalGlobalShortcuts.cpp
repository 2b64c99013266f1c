// Global hot keys through the desktop portal's GlobalShortcuts interface, against a portal of
// the test's own on a private bus: the chords of one turn proposed in one session, the keys
// the desktop confirms (and later changes) as the ones that fire, activations as presses
// and releases, a user who declines, a portal that goes away and comes back, a session the
// desktop ends, and signals from a program that is not the portal.

#include "core/shell/HotKeyChords.h"
#include "platform/linux/PortalGlobalShortcuts.h"
#include "support/FakeGlobalShortcutsPortal.h"
#include "support/PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace razu;
using platform::GlobalHotKeys;
using platform::PortalGlobalShortcuts;
using platform::PortalShortcut;
using Registration = GlobalHotKeys::Registration;

namespace {

using M = HotKeySpec::Modifiers;
const HotKeySpec area{M::shift | M::command, 21};
const HotKeySpec ctrlK{M::control, 40};

} // namespace

class TestPortalGlobalShortcuts : public QObject {
    Q_OBJECT

private slots:
    void init() {
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        portal_ = std::make_unique<test::FakeGlobalShortcutsPortal>(bus_->connect("portal"));
        QVERIFY(portal_->isServing());
        events_.clear();
        changes_ = 0;
    }
    void cleanup() {
        keys_.reset();
        portal_.reset();
        bus_.reset();
    }

    void offeredOnlyWhereThePortalHasIt() {
        QCOMPARE(offeredOffMain(), std::optional<bool>(true));
        // A portal that does not answer in time (its thread busy) may still offer them.
        const QDBusConnection program = bus_->connect("program");
        std::optional<bool> unanswered = false;
        std::unique_ptr<QThread> asking(
            QThread::create([&] { unanswered = PortalGlobalShortcuts::offered(program); }));
        asking->start();
        asking->wait();
        QCOMPARE(unanswered, std::nullopt);
        portal_.reset();
        QCOMPARE(offeredOffMain(), std::optional<bool>(false));
    }

    void proposesOneTurnsChordsAndShowsTheKeysTheDesktopConfirms() {
        portal_->choose = {{"action-1", "Ctrl+Alt+4"}, {"action-5", ""}};
        make();
        QCOMPARE(keys_->registerHotKey(1, area), Registration::registered);
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::registered);
        QCOMPARE(keys_->registerHotKey(5, HotKeyMap::voice), Registration::registered);
        QCOMPARE(keys_->registerHotKey(6, HotKeyMap::voice), Registration::taken);
        // Nothing shows as firing before the desktop has answered.
        QVERIFY(keys_->desktopChoosesKeys());
        QCOMPARE(keys_->confirmedKeys(1), QString());
        QCOMPARE(keys_->unavailableReason(), std::nullopt);

        QTRY_COMPARE_WITH_TIMEOUT(keys_->confirmedKeys(1), QStringLiteral("Ctrl+Alt+4"), 10000);
        QVERIFY(changes_ > 0);
        QCOMPARE(portal_->sessions.size(), 1);
        QCOMPARE(portal_->binds.size(), 1);
        const QList<PortalShortcut>& proposed = portal_->binds[0];
        QCOMPARE(proposed.size(), 3);
        QCOMPARE(proposed[0].id, QStringLiteral("action-1"));
        QCOMPARE(proposed[0].properties.value("description").toString(),
                 QStringLiteral("Snap an area"));
        QCOMPARE(proposed[0].properties.value("preferred_trigger").toString(),
                 QStringLiteral("SHIFT+LOGO+4"));
        QCOMPARE(proposed[1].properties.value("preferred_trigger").toString(),
                 QStringLiteral("ALT+SHIFT+v"));
        QCOMPARE(portal_->boundSession(), portal_->sessions[0]);

        // The user's choice stands; a shortcut left without keys fires nothing.
        QCOMPARE(keys_->confirmedKeys(4), QStringLiteral("ALT+SHIFT+v"));
        QCOMPARE(keys_->confirmedKeys(5), QString());
        QCOMPARE(keys_->unavailableReason(), std::nullopt);

        // Keys changed later in the desktop's settings.
        const int before = changes_;
        portal_->changeKeys("action-5", "Meta+M");
        QTRY_COMPARE_WITH_TIMEOUT(keys_->confirmedKeys(5), QStringLiteral("Meta+M"), 10000);
        QVERIFY(changes_ > before);
        QCOMPARE(keys_->confirmedKeys(1), QStringLiteral("Ctrl+Alt+4"));
    }

    void activationsArePressesAndReleases() {
        bound();
        portal_->activate("action-5");
        QTRY_COMPARE_WITH_TIMEOUT(events_, QStringList{"press 5"}, 10000);
        // A held key is pressed once, released once.
        portal_->activate("action-5");
        portal_->deactivate("action-5");
        portal_->deactivate("action-5");
        portal_->activate("action-1");
        QTRY_COMPARE_WITH_TIMEOUT(events_, (QStringList{"press 5", "release 5", "press 1"}), 10000);

        // Another session's activations and an id let go of are not ours.
        events_.clear();
        keys_->unregisterHotKey(4);
        portal_->activate("action-4");
        portal_->activate("action-1", portal_->boundSession() + "x");
        portal_->deactivate("action-1");
        QTRY_COMPARE_WITH_TIMEOUT(events_, QStringList{"release 1"}, 10000);

        // Taking the same chord again keeps the session: its keys fire at once.
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::registered);
        portal_->activate("action-4");
        QTRY_COMPARE_WITH_TIMEOUT(events_, (QStringList{"release 1", "press 4"}), 10000);
        QCOMPARE(portal_->sessions.size(), 1);

        // Another chord is proposed anew, with the rest, in a new session.
        QCOMPARE(keys_->registerHotKey(4, ctrlK), Registration::registered);
        QCOMPARE(keys_->confirmedKeys(1), QStringLiteral("SHIFT+LOGO+4"));
        QTRY_COMPARE_WITH_TIMEOUT(portal_->binds.size(), 2, 10000);
        QCOMPARE(portal_->closedSessions, QStringList{portal_->sessions[0]});
        QCOMPARE(portal_->binds[1].size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(keys_->confirmedKeys(4), QStringLiteral("CTRL+k"), 10000);
    }

    void aUserWhoDeclinesGetsNoKeysAndTheReason() {
        portal_->bindResponse = 1;
        make();
        keys_->registerHotKey(1, area);
        QTRY_VERIFY_WITH_TIMEOUT(keys_->unavailableReason().has_value(), 10000);
        QVERIFY2(keys_->unavailableReason()->contains("declined"),
                 qPrintable(*keys_->unavailableReason()));
        QVERIFY(keys_->unavailableReason()->contains("brisquel-razu --snap"));
        QCOMPARE(keys_->confirmedKeys(1), QString());
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::unavailable);
        QTRY_COMPARE_WITH_TIMEOUT(portal_->closedSessions, portal_->sessions, 10000);
    }

    void aPortalThatGoesAwayTakesTheKeysAndIsAskedAgainWhenBack() {
        bound();
        portal_->activate("action-5");
        QTRY_COMPARE_WITH_TIMEOUT(events_, QStringList{"press 5"}, 10000);

        portal_->leave();
        QTRY_VERIFY_WITH_TIMEOUT(keys_->unavailableReason().has_value(), 10000);
        QVERIFY(keys_->unavailableReason()->contains("went away"));
        // Hold-to-talk does not stay down.
        QCOMPARE(events_, (QStringList{"press 5", "release 5"}));
        QCOMPARE(keys_->confirmedKeys(1), QString());
        QCOMPARE(keys_->registerHotKey(7, ctrlK), Registration::unavailable);

        QVERIFY(portal_->comeBack());
        QTRY_COMPARE_WITH_TIMEOUT(keys_->confirmedKeys(1), QStringLiteral("SHIFT+LOGO+4"), 10000);
        QCOMPARE(portal_->sessions.size(), 2);
        QCOMPARE(keys_->unavailableReason(), std::nullopt);
    }

    void aSessionTheDesktopEndsFiresNoMore() {
        bound();
        portal_->endSession();
        QTRY_VERIFY_WITH_TIMEOUT(keys_->unavailableReason().has_value(), 10000);
        QVERIFY(keys_->unavailableReason()->contains("ended the session"));
        QCOMPARE(keys_->confirmedKeys(1), QString());
    }

    void anAnswerWithoutTheShortcutsIsAskedForThem() {
        portal_->answerNamesShortcuts = false;
        bound();
        QCOMPARE(portal_->lists, 1);
        QCOMPARE(keys_->confirmedKeys(5), QStringLiteral("ALT+SHIFT+m"));
    }

    void signalsFromAnotherProgramAreIgnored() {
        bound();
        const QDBusConnection other = bus_->connect("intruder");
        const QVariant session = QVariant::fromValue(QDBusObjectPath(portal_->boundSession()));
        test::FakeGlobalShortcutsPortal::spoof(
            other, "Activated",
            {session, QStringLiteral("action-1"), qulonglong(1), QVariantMap()});
        test::FakeGlobalShortcutsPortal::spoof(
            other, "ShortcutsChanged",
            {session, QVariant::fromValue(QList<PortalShortcut>{
                          {QStringLiteral("action-1"), {{"trigger_description", "Escape"}}}})});
        // Past the bus before the portal's own signals.
        QVERIFY(other.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));

        portal_->activate("action-5");
        portal_->changeKeys("action-4", "Meta+H");
        QTRY_COMPARE_WITH_TIMEOUT(keys_->confirmedKeys(4), QStringLiteral("Meta+H"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(events_, QStringList{"press 5"}, 10000);
        QCOMPARE(keys_->confirmedKeys(1), QStringLiteral("SHIFT+LOGO+4"));
    }

private:
    // The portal's answer, asked off the main thread, which serves the portal.
    std::optional<bool> offeredOffMain() {
        const QDBusConnection program = bus_->connect("program");
        std::optional<bool> answer;
        std::atomic<bool> done = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            answer = PortalGlobalShortcuts::offered(program);
            done = true;
        }));
        thread->start();
        for (int i = 0; i < 400 && !done; ++i)
            QTest::qWait(25);
        thread->wait();
        return answer;
    }

    void make() {
        keys_ = std::make_unique<PortalGlobalShortcuts>(bus_->connect("program"));
        keys_->actionNames = {{1, QStringLiteral("Snap an area")},
                              {4, QStringLiteral("Open or close the hub")},
                              {5, QStringLiteral("Voice note (hold)")}};
        keys_->onHotKey = [this](std::uint32_t id, bool released) {
            events_ << QStringLiteral("%1 %2").arg(released ? "release" : "press").arg(id);
        };
        keys_->onBindingsChanged = [this] { ++changes_; };
    }

    // Area, summon and voice, confirmed as proposed.
    void bound() {
        make();
        QCOMPARE(keys_->registerHotKey(1, area), Registration::registered);
        QCOMPARE(keys_->registerHotKey(4, HotKeySpec::defaultSummon), Registration::registered);
        QCOMPARE(keys_->registerHotKey(5, HotKeyMap::voice), Registration::registered);
        QTRY_COMPARE_WITH_TIMEOUT(keys_->confirmedKeys(5), QStringLiteral("ALT+SHIFT+m"), 10000);
    }

    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::FakeGlobalShortcutsPortal> portal_;
    std::unique_ptr<PortalGlobalShortcuts> keys_;
    QStringList events_;
    int changes_ = 0;
};

QTEST_MAIN(TestPortalGlobalShortcuts)
#include "TestPortalGlobalShortcuts.moc"
