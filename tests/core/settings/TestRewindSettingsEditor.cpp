// The Rewind settings draft on virtual time: saves 0.6 s after the last edit, one conflict
// recovered by a fetch and a rebase, an edit made while a save is under way saved after it,
// refreshes that leave the user's draft alone, and the never-capture lists.

#include "core/settings/RewindSettingsEditor.h"
#include "support/RewindSettingsHelpers.h"
#include "support/VirtualTime.h"

#include <QSignalSpy>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

using Answer = RewindSettingsEditor::Answer;
using Completion = RewindSettingsEditor::Completion;

// The Rewind capture as the editor sees it: every fetch and save waits until the test
// answers it.
struct FakeCapture {
    RewindSettings inForce = RewindSettings::defaults();
    bool orgForbidden = false;
    QList<Completion> fetches;
    QList<std::pair<RewindSettings, Completion>> saves;

    RewindSettingsEditor::Port port() {
        RewindSettingsEditor::Port port;
        port.settings = [this] { return inForce; };
        port.orgForbidden = [this] { return orgForbidden; };
        port.fetch = [this](Completion completion) { fetches.append(std::move(completion)); };
        port.save = [this](const RewindSettings& sent, Completion completion) {
            saves.append({sent, std::move(completion)});
        };
        port.appName = [](const QString& id) {
            return id.compare(QStringLiteral("com.apple.keychainaccess"), Qt::CaseInsensitive) == 0
                       ? QStringLiteral("Keychain Access")
                       : id;
        };
        return port;
    }
    // The server's answer to the oldest request still waiting.
    void answerFetch(const Answer& answer) { fetches.takeFirst()(answer); }
    void answerSave(const Answer& answer) { saves.takeFirst().second(answer); }
};

// The document the server keeps after a save: the sent one under a new version.
RewindSettings stored(RewindSettings sent, qint64 version) {
    sent.version = version;
    return sent;
}

struct Fixture {
    VirtualTime time;
    FakeCapture capture;
    std::unique_ptr<RewindSettingsEditor> editor;

    explicit Fixture(const RewindSettings& inForce = RewindSettings::defaults()) {
        capture.inForce = inForce;
        editor = std::make_unique<RewindSettingsEditor>(capture.port(), time);
    }
};

const QString kConflictLine =
    QStringLiteral("changed elsewhere — reopen Settings to see the latest");

} // namespace

class TestRewindSettingsEditor : public QObject {
    Q_OBJECT
private slots:
    void creationAndOpeningSendNothing() {
        Fixture f(edited([](RewindSettings& s) { s.version = 4; }));
        QCOMPARE(f.editor->draft().version, 4);
        QVERIFY(f.capture.fetches.isEmpty());

        // Showing the tab: the draft is the copy in force, then the fetched one; no save.
        f.editor->refresh();
        QCOMPARE(f.capture.fetches.size(), 1);
        const RewindSettings fetched = edited([](RewindSettings& s) {
            s.version = 5;
            s.capture.enabled = true;
        });
        f.capture.answerFetch(fetched);
        QCOMPARE(f.editor->draft(), fetched);
        QCOMPARE(f.editor->base(), fetched);
        QCOMPARE(f.editor->line(), QString());
        f.time.advance(10);
        QVERIFY(f.capture.saves.isEmpty());

        // A failed fetch keeps the draft and says why.
        f.editor->refresh();
        f.capture.answerFetch(RewindAPIError::transport(QStringLiteral("down")));
        QCOMPARE(f.editor->line(),
                 QStringLiteral("brisquel unreachable — kept on this computer, retrying later"));
        QCOMPARE(f.editor->draft(), f.capture.inForce);
    }

    void editsInABurstMakeOneSave() {
        Fixture f;
        QSignalSpy changes(f.editor.get(), &RewindSettingsEditor::changed);
        f.editor->edit([](RewindSettings& s) { s.capture.enabled = true; });
        QCOMPARE(f.editor->line(), QStringLiteral("saving…"));
        QVERIFY(f.editor->draft().capture.enabled); // shown at once
        f.time.advance(0.3);
        f.editor->edit([](RewindSettings& s) { s.retentionDays = 7; });
        f.time.advance(0.3);
        f.editor->edit([](RewindSettings& s) { s.tavi.passMin = 45; });
        f.time.advance(0.59);
        QVERIFY(f.capture.saves.isEmpty());
        f.time.advance(0.01);
        QCOMPARE(f.capture.saves.size(), 1);
        const RewindSettings sent = f.capture.saves.first().first;
        QCOMPARE(sent, edited([](RewindSettings& s) {
                     s.capture.enabled = true;
                     s.retentionDays = 7;
                     s.tavi.passMin = 45;
                 }));
        QCOMPARE(f.editor->line(), QStringLiteral("saving…"));
        QVERIFY(f.editor->saveInFlight());

        f.capture.answerSave(stored(sent, 8));
        QCOMPARE(f.editor->line(), QStringLiteral("saved"));
        QCOMPARE(f.editor->draft().version, 8);
        QCOMPARE(f.editor->base(), stored(sent, 8));
        QVERIFY(!f.editor->savePending() && !f.editor->saveInFlight());
        QVERIFY(changes.size() >= 4);
        f.time.advance(10);
        QVERIFY(f.capture.saves.isEmpty());
    }

    void refreshKeepsThePendingDraft() {
        Fixture f;
        f.editor->edit([](RewindSettings& s) { s.retentionDays = 90; });
        f.capture.orgForbidden = true;
        f.capture.inForce = edited([](RewindSettings& s) { s.version = 3; });
        f.editor->refresh();
        QVERIFY(f.capture.fetches.isEmpty());
        QCOMPARE(f.editor->draft().retentionDays, 90);
        QVERIFY(f.editor->orgForbidden()); // still re-read

        // A fetch answer that lands after an edit does not replace it.
        Fixture g;
        g.editor->refresh();
        g.editor->edit([](RewindSettings& s) { s.retentionDays = 90; });
        g.capture.answerFetch(edited([](RewindSettings& s) { s.version = 9; }));
        QCOMPARE(g.editor->draft().retentionDays, 90);
        QCOMPARE(g.editor->draft().version, 0);
    }

    void anEditDuringASaveIsSavedAfterIt_data() {
        QTest::addColumn<double>("answerAfter"); // seconds after the first save went out
        QTest::newRow("answer before the edit's save is due") << 0.4;
        QTest::newRow("answer after the edit's save came due") << 1.5;
    }
    void anEditDuringASaveIsSavedAfterIt() {
        QFETCH(double, answerAfter);
        Fixture f;
        f.editor->edit([](RewindSettings& s) { s.capture.enabled = true; });
        f.time.advance(0.6);
        QCOMPARE(f.capture.saves.size(), 1);
        f.time.advance(0.2);
        f.editor->edit([](RewindSettings& s) { s.retentionDays = 7; });
        QVERIFY(f.editor->savePending());
        f.time.advance(answerAfter - 0.2);
        // Never two saves at once.
        QCOMPARE(f.capture.saves.size(), 1);

        const RewindSettings first = f.capture.saves.first().first;
        QCOMPARE(first.retentionDays, 30);
        f.capture.answerSave(stored(first, 5));
        // The newer edit survives the answer, on the server's version.
        QCOMPARE(f.editor->draft().retentionDays, 7);
        QCOMPARE(f.editor->draft().version, 5);
        QVERIFY(f.editor->draft().capture.enabled);
        QCOMPARE(f.editor->line(), QStringLiteral("saving…"));

        f.time.advance(1);
        QCOMPARE(f.capture.saves.size(), 1);
        const RewindSettings second = f.capture.saves.first().first;
        QCOMPARE(second.retentionDays, 7);
        QCOMPARE(second.version, 5);
        QVERIFY(second.capture.enabled);
        f.capture.answerSave(stored(second, 6));
        QCOMPARE(f.editor->line(), QStringLiteral("saved"));
        QVERIFY(!f.editor->savePending() && !f.editor->saveInFlight());
    }

    void aConflictIsRecoveredOnce() {
        const RewindSettings start = edited([](RewindSettings& s) { s.version = 1; });
        Fixture f(start);
        f.editor->edit([](RewindSettings& s) { s.retentionDays = 7; });
        f.time.advance(0.6);
        f.capture.answerSave(RewindAPIError::conflict());
        // One fetch; still saving, and the draft still the user's.
        QCOMPARE(f.capture.fetches.size(), 1);
        QVERIFY(f.capture.saves.isEmpty());
        QCOMPARE(f.editor->line(), QStringLiteral("saving…"));
        QVERIFY(f.editor->saveInFlight());
        f.editor->refresh();
        QCOMPARE(f.capture.fetches.size(), 1);

        const RewindSettings elsewhere = edited([](RewindSettings& s) {
            s.version = 2;
            s.tavi.enabled = true;
        });
        f.capture.answerFetch(elsewhere);
        // Rebased onto the newer copy and sent again at once.
        QCOMPARE(f.capture.saves.size(), 1);
        const RewindSettings resent = f.capture.saves.first().first;
        QCOMPARE(resent, edited([](RewindSettings& s) {
                     s.version = 2;
                     s.tavi.enabled = true;
                     s.retentionDays = 7;
                 }));
        QCOMPARE(f.editor->base(), elsewhere);

        // A second conflict ends it.
        f.capture.answerSave(RewindAPIError::conflict());
        QCOMPARE(f.editor->line(), kConflictLine);
        QVERIFY(!f.editor->saveInFlight());
        f.time.advance(10);
        QVERIFY(f.capture.fetches.isEmpty());
        QVERIFY(f.capture.saves.isEmpty());
        QCOMPARE(f.editor->draft().retentionDays, 7);
    }

    void aRecoveryThatCannotFetchGivesUp() {
        Fixture f;
        f.editor->edit([](RewindSettings& s) { s.retentionDays = 7; });
        f.time.advance(0.6);
        f.capture.answerSave(RewindAPIError::conflict());
        f.capture.answerFetch(RewindAPIError::transport(QStringLiteral("down")));
        QCOMPARE(f.editor->line(), kConflictLine);
        QVERIFY(f.capture.saves.isEmpty());
        QVERIFY(!f.editor->saveInFlight());
    }

    void otherErrorsKeepTheEdits() {
        Fixture f;
        f.editor->edit([](RewindSettings& s) { s.capture.enabled = true; });
        f.time.advance(0.6);
        f.capture.orgForbidden = true;
        f.capture.answerSave(RewindAPIError::refused(QStringLiteral("rewind_forbidden"), {}));
        QCOMPARE(f.editor->line(), QStringLiteral("turned off by your organization"));
        QVERIFY(f.editor->orgForbidden());
        QVERIFY(f.editor->draft().capture.enabled);
        QVERIFY(f.capture.fetches.isEmpty());
        // With nothing outstanding, a refresh goes back to the copy in force.
        f.editor->refresh();
        QVERIFY(!f.editor->draft().capture.enabled);
        QCOMPARE(f.capture.fetches.size(), 1);
    }

    void applicationsAndSites() {
        Fixture f;
        // An always-excluded application, in another case and with blanks: named, not listed.
        f.editor->addApp(QStringLiteral("  COM.Apple.KeychainAccess \n"));
        QCOMPARE(f.editor->line(), QStringLiteral("Keychain Access is always excluded"));
        QVERIFY(f.editor->draft().capture.exclusions.apps.isEmpty());
        QVERIFY(!f.editor->savePending());

        f.editor->addApp(QStringLiteral(" org.gnome.Calculator "));
        f.editor->addApp(QStringLiteral("ORG.GNOME.CALCULATOR"));
        f.editor->addApp(QStringLiteral("   "));
        QCOMPARE(f.editor->draft().capture.exclusions.apps,
                 QStringList{QStringLiteral("org.gnome.Calculator")});
        // Removal is exact.
        f.editor->removeApp(QStringLiteral("org.gnome.calculator"));
        QCOMPARE(f.editor->draft().capture.exclusions.apps.size(), 1);
        f.editor->removeApp(QStringLiteral("org.gnome.Calculator"));
        QVERIFY(f.editor->draft().capture.exclusions.apps.isEmpty());

        QVERIFY(f.editor->addSite(QStringLiteral("HTTPS://www.Example.com/")));
        QVERIFY(f.editor->addSite(QStringLiteral("example.com")));
        QCOMPARE(f.editor->draft().capture.exclusions.sites,
                 QStringList{QStringLiteral("example.com")});
        QVERIFY(!f.editor->addSite(QStringLiteral("intranet")));
        QCOMPARE(f.editor->line(), QStringLiteral("type a domain, e.g. example.com"));
        f.editor->removeSite(QStringLiteral("example.com"));
        QVERIFY(f.editor->draft().capture.exclusions.sites.isEmpty());

        // Every change went into one save.
        f.time.advance(0.6);
        QCOMPARE(f.capture.saves.size(), 1);
        QCOMPARE(f.capture.saves.first().first, RewindSettings::defaults());
    }

    void anEditorThatIsGoneIgnoresAnswers() {
        Fixture f;
        f.editor->edit([](RewindSettings& s) { s.retentionDays = 7; });
        f.time.advance(0.6);
        f.editor->refresh(); // nothing fetched: the save is under way
        f.editor.reset();
        f.capture.answerSave(stored(RewindSettings::defaults(), 2));
        f.time.advance(1);
    }
};

QTEST_GUILESS_MAIN(TestRewindSettingsEditor)
#include "TestRewindSettingsEditor.moc"
