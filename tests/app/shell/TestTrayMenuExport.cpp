// The tray menu as a StatusNotifierItem tray reads it over D-Bus, called on a private bus as
// a tray calls it: the layout is there without AboutToShow, with the keys apart from the
// labels; a change of labels is told as changed properties and a change of entries as a new
// layout, and the entries keep their ids across both, so a click on an entry read before
// the change still reaches it; AboutToShow brings the menu up to date; a click on a
// disabled or unknown entry does nothing.

#include "app/shell/TrayMenuExport.h"
#include "core/rewind/RewindGate.h"
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QTest>

using namespace razu;

namespace {

const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

StatusMenuInput idle() {
    StatusMenuInput input;
    input.nativeCombos = true;
    input.areaHint = QStringLiteral("Shift+Super+4");
    input.areaChord = HotKeyMap::areaChord(true);
    input.screenHint = QStringLiteral("Shift+Super+3");
    input.screenChord = HotKeyMap::screenChord(true);
    input.clipboardHint = QStringLiteral("Alt+Shift+C");
    input.clipboardChord = HotKeyMap::clipboard;
    input.voiceModelDownloaded = true;
    return input;
}

// What the tray's side hears.
class Listener : public QObject {
    Q_OBJECT
public:
    int layouts = 0;
    QList<int> updatedIds;

public slots:
    void layoutUpdated(uint, int) { ++layouts; }
    void propertiesUpdated(const QDBusMessage& message) {
        const auto updated =
            qdbus_cast<QList<DBusMenuProperties>>(message.arguments().at(0).value<QDBusArgument>());
        for (const DBusMenuProperties& item : updated)
            updatedIds << item.id;
    }
};

} // namespace

class TestTrayMenuExport : public QObject {
    Q_OBJECT
private slots:
    void init() {
        bus_ = std::make_unique<test::PrivateBus>();
        QVERIFY2(bus_->isRunning(), qPrintable(bus_->error()));
        menu_ = std::make_unique<TrayMenuExport>();
        const QDBusConnection program = bus_->connect(QStringLiteral("program"));
        QVERIFY(menu_->serveOn(program));
        service_ = program.baseService();
        tray_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("tray")));
    }

    void cleanup() {
        tray_.reset();
        menu_.reset();
        bus_.reset();
    }

    void aTrayReadsAndUsesTheMenu() {
        StatusMenuInput input = idle();
        menu_->setRows(StatusMenu::rows(input));
        QList<StatusMenuAction> chosen;
        menu_->onChosen = [&](StatusMenuAction action) { chosen << action; };
        int asked = 0;
        menu_->onAboutToShow = [&] {
            ++asked;
            input.meeting = MeetingState::recording;
            const QList<StatusMenuRow> rows = StatusMenu::rows(input);
            const bool changed = rows != menu_->rows();
            menu_->setRows(rows);
            return changed;
        };
        Listener listener;
        QVERIFY(tray_->connect(service_, TrayMenuExport::path, kInterface,
                               QStringLiteral("LayoutUpdated"), &listener,
                               SLOT(layoutUpdated(uint, int))));
        QVERIFY(tray_->connect(service_, TrayMenuExport::path, kInterface,
                               QStringLiteral("ItemsPropertiesUpdated"), &listener,
                               SLOT(propertiesUpdated(QDBusMessage))));

        // Read straight away, as Xfce's tray does: every entry, keys apart.
        QMap<QString, DBusMenuLayout> entries;
        QStringList labels;
        const auto read = [&] {
            entries.clear();
            labels.clear();
            QDBusMessage callMessage = QDBusMessage::createMethodCall(
                service_, TrayMenuExport::path, kInterface, QStringLiteral("GetLayout"));
            callMessage.setArguments({0, -1, QStringList()});
            const QDBusMessage reply = call(callMessage);
            QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
            const auto root = qdbus_cast<DBusMenuLayout>(reply.arguments().at(1));
            QCOMPARE(root.id, 0);
            QCOMPARE(root.properties.value("children-display").toString(),
                     QStringLiteral("submenu"));
            for (const DBusMenuLayout& child : root.children) {
                const QString label = child.properties.value("label").toString();
                if (label.isEmpty()) continue;
                labels << label;
                entries.insert(label, child);
            }
        };
        read();
        // The layout told before the tray listened may or may not have reached it; it has by
        // the time the reply to the read is in, which came after it.
        QCoreApplication::processEvents();
        const int layoutsBefore = listener.layouts;
        QCOMPARE(labels, QStringList({"Vuze area", "Vuze screen", "Vuze clipboard", "Voice note",
                                      "Record meeting", "Open today's board", "Settings…",
                                      "Quit Brisquel Vuze"}));
        const auto keys = [&](const QString& label) {
            const QVariant value = entries.value(label).properties.value("shortcut");
            const auto sequence = qdbus_cast<QList<QStringList>>(value);
            return sequence.isEmpty() ? QString() : sequence.first().join('+');
        };
        QCOMPARE(keys("Vuze area"), QStringLiteral("Shift+Super+4"));
        QCOMPARE(keys("Settings…"), QStringLiteral("Control+comma"));
        QCOMPARE(keys("Record meeting"), QString());
        QVERIFY(!entries.value("Voice note").properties.value("enabled").toBool());
        const int record = entries.value("Record meeting").id;
        const int settings = entries.value("Settings…").id;

        // A click reaches the item's action once the call is answered.
        const auto click = [&](int id) {
            QDBusMessage event = QDBusMessage::createMethodCall(
                service_, TrayMenuExport::path, kInterface, QStringLiteral("Event"));
            event.setArguments(
                {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
            return call(event);
        };
        QCOMPARE(click(settings).type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE(chosen, QList<StatusMenuAction>{StatusMenuAction::openSettings});
        // Disabled entries and hovering do nothing; an unknown entry is an error.
        click(entries.value("Voice note").id);
        QCOMPARE(click(9999).type(), QDBusMessage::ErrorMessage);
        QTest::qWait(100);
        QCOMPARE(chosen.size(), 1);

        // The meeting starts: AboutToShow brings the menu up to date and says so; the
        // entries came and went, so the whole layout is new.
        QDBusMessage about = QDBusMessage::createMethodCall(
            service_, TrayMenuExport::path, kInterface, QStringLiteral("AboutToShow"));
        about.setArguments({0});
        const QDBusReply<bool> needed = call(about);
        QVERIFY(needed.isValid() && needed.value());
        QCOMPARE(asked, 1);
        QTRY_COMPARE(listener.layouts, layoutsBefore + 1);
        read();
        QVERIFY(labels.contains("Stop recording") && labels.contains("Pause recording"));
        QVERIFY(!labels.contains("Record meeting"));
        QCOMPARE(entries.value("Settings…").id, settings);
        QVERIFY(entries.value("Stop recording").id != record);

        // Only a label changes (the meeting is paused): the changed entry alone is told.
        input.meeting = MeetingState::paused;
        const int pause = entries.value("Pause recording").id;
        menu_->setRows(StatusMenu::rows(input));
        QTRY_COMPARE(listener.updatedIds, QList<int>{pause});
        QCOMPARE(listener.layouts, layoutsBefore + 1);
        read();
        QCOMPARE(entries.value("Resume recording").id, pause);
        // A click on it from the layout read before the change reaches the same entry.
        click(pause);
        QTRY_COMPARE(chosen.last(), StatusMenuAction::pauseMeeting);
    }

private:
    // The program answers on this thread, so the tray's call is waited for with the event
    // loop running.
    QDBusMessage call(const QDBusMessage& message) {
        QDBusPendingCall pending = tray_->asyncCall(message, 5000);
        (void)QTest::qWaitFor([&] { return pending.isFinished(); }, 6000);
        return pending.reply();
    }

    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<TrayMenuExport> menu_;
    std::unique_ptr<QDBusConnection> tray_;
    QString service_;
};

QTEST_MAIN(TestTrayMenuExport)
#include "TestTrayMenuExport.moc"
