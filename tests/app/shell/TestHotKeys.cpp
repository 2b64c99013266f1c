#include "app/shell/HotKeys.h"
#include "core/base/Defaults.h"
#include "support/FakeGlobalHotKeys.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using razu::test::FakeGlobalHotKeys;

namespace {

using M = HotKeySpec::Modifiers;
constexpr M optionShift = M::option | M::shift;
const HotKeySpec ctrlK{M::control, 40};
const HotKeySpec ctrlJ{M::control, 38};
const HotKeySpec ctrlL{M::control, 37};
const HotKeySpec nativeArea{M::shift | M::command, 21};

constexpr std::uint32_t idOf(HotKeys::ID id) {
    return static_cast<std::uint32_t>(id);
}

// A registrar over a fake platform, with every action and notice counted.
struct Rig {
    FakeGlobalHotKeys* platform = new FakeGlobalHotKeys;
    std::unique_ptr<FakeGlobalHotKeys> owned{platform};
    QStringList errors;
    QStringList actions;
    std::unique_ptr<HotKeys> hotKeys;

    void make(HotKeySpec summon = HotKeySpec::defaultSummon,
              std::optional<HotKeySpec> meeting = std::nullopt,
              std::optional<HotKeySpec> pause = HotKeyMap::defaultRewindPause) {
        auto log = [this](const char* name) { return [this, name] { actions << name; }; };
        hotKeys = std::make_unique<HotKeys>(
            std::move(owned), [this](const QString& m) { errors << m; }, summon, meeting, pause,
            HotKeys::Actions{log("region"), log("fullScreen"), log("clipboard"), log("panel"),
                             log("voiceDown"), log("voiceUp"), log("meeting"), log("rewindPause")});
        platform->calls.clear();
    }
};

} // namespace

class TestHotKeys : public QObject {
    Q_OBJECT
private slots:
    void launchRegistersEverythingButThePauseChord() {
        Rig rig;
        rig.make(HotKeySpec::defaultSummon, ctrlK, ctrlJ);
        QVERIFY(rig.errors.isEmpty());
        const HotKeys& keys = *rig.hotKeys;
        QVERIFY(keys.nativeCombos()); // no desktop screenshot preference to defer to
        QVERIFY(!HotKeys::systemScreenshotHotkeysEnabled());
        QCOMPARE(keys.clipboardHint(), QStringLiteral("Alt+Shift+C"));
        QCOMPARE(keys.voiceHint(), QStringLiteral("Alt+Shift+M"));

        std::map<std::uint32_t, HotKeySpec> expected{
            {1, nativeArea},           {2, {M::shift | M::command, 20}},
            {3, HotKeyMap::clipboard}, {4, HotKeySpec::defaultSummon},
            {5, HotKeyMap::voice},     {6, ctrlK},
        };
        QVERIFY(rig.platform->registered == expected);
        QCOMPARE(keys.meeting(), std::optional(ctrlK));
        QCOMPARE(keys.rewindPause(), std::optional(ctrlJ));
        QVERIFY(!keys.rewindPauseActive());
        QVERIFY(!keys.rewindPauseTaken());
    }

    void launchFailures() {
        {
            Rig rig;
            rig.platform->heldElsewhere = {HotKeyMap::clipboard, nativeArea};
            rig.make();
            QCOMPARE(rig.errors,
                     QStringList{
                         "Could not register Shift+Super+4, Alt+Shift+C — in use by another app?"});
            QVERIFY(!rig.platform->chordFor(idOf(HotKeys::ID::region)));
            QVERIFY(rig.platform->chordFor(idOf(HotKeys::ID::voice)));
        }
        {
            Rig rig;
            rig.platform->heldElsewhere = {ctrlL, ctrlK};
            rig.make(ctrlL, ctrlK);
            QCOMPARE(rig.errors, (QStringList{"Summon hotkey Ctrl+L is taken — using Alt+Shift+V",
                                              "Meeting hotkey Ctrl+K is taken — unbound"}));
            QCOMPARE(rig.hotKeys->summon(), HotKeySpec::defaultSummon);
            QCOMPARE(rig.platform->chordFor(idOf(HotKeys::ID::summon)),
                     std::optional(HotKeySpec::defaultSummon));
            QCOMPARE(rig.hotKeys->meeting(), std::nullopt);
        }
        // The notice names the chord in use: none when the fallback is taken too, or is the
        // chord that was taken (one notice, never "taken — using" the same chord).
        for (const HotKeySpec& stored : {ctrlL, HotKeySpec::defaultSummon}) {
            Rig rig;
            rig.platform->heldElsewhere = {ctrlL, HotKeySpec::defaultSummon};
            rig.make(stored);
            QCOMPARE(rig.errors, QStringList{QStringLiteral("Summon hotkey ") + stored.display() +
                                             QStringLiteral(" is taken — unbound")});
            QCOMPARE(rig.hotKeys->summon(), HotKeySpec::defaultSummon);
            QVERIFY(!rig.platform->chordFor(idOf(HotKeys::ID::summon)));
        }
    }

    // A desktop without global hot keys is how that desktop is: no problem is posted at
    // start (the menu, the hub and the settings say so where the chords would show).
    void withoutGlobalHotKeysNoProblemAtStart() {
        Rig rig;
        rig.platform->unavailable = QStringLiteral("Global hot keys need an X11 session — this "
                                                   "is a Wayland session");
        rig.make(HotKeySpec::defaultSummon, ctrlK);
        QVERIFY(rig.errors.isEmpty());
        QCOMPARE(rig.hotKeys->unavailableReason(), rig.platform->unavailable);
        QVERIFY(rig.platform->registered.empty());
        // The chosen chords stay as they are; rebinding reports the failure.
        QCOMPARE(rig.hotKeys->meeting(), std::optional(ctrlK));
        QVERIFY(!rig.hotKeys->rebindSummon(ctrlL));
        QCOMPARE(rig.hotKeys->summon(), HotKeySpec::defaultSummon);
        rig.hotKeys->setRewindPauseActive(true);
        QVERIFY(rig.hotKeys->rewindPauseTaken());
    }

    void eventsReachTheirActionsLater() {
        Rig rig;
        rig.make(HotKeySpec::defaultSummon, ctrlK);
        FakeGlobalHotKeys& platform = *rig.platform;

        platform.press(idOf(HotKeys::ID::voice));
        QVERIFY(rig.actions.isEmpty()); // never inside the platform's dispatch
        QTRY_COMPARE(rig.actions, QStringList{"voiceDown"});
        platform.release(idOf(HotKeys::ID::voice));
        QTRY_COMPARE(rig.actions, (QStringList{"voiceDown", "voiceUp"}));

        rig.actions.clear();
        for (std::uint32_t id = 1; id <= 7; ++id) {
            if (id == idOf(HotKeys::ID::voice)) continue;
            platform.press(id);
            platform.release(id); // releases of the other chords do nothing
        }
        platform.press(0);
        platform.press(99);
        QTRY_COMPARE(rig.actions, (QStringList{"region", "fullScreen", "clipboard", "panel",
                                               "meeting", "rewindPause"}));
        QCoreApplication::processEvents(); // any stray event queued behind them runs now
        QCOMPARE(rig.actions.size(), 6);
    }

    void shownChordsAreTheOnesThatFire() {
        using ID = HotKeys::ID;
        Rig rig;
        rig.platform->heldElsewhere = {HotKeyMap::clipboard};
        rig.make(HotKeySpec::defaultSummon, ctrlK);
        const HotKeys& keys = *rig.hotKeys;
        QVERIFY(!keys.desktopChoosesKeys());
        QCOMPARE(keys.shownChord(ID::region), std::optional<QString>("Shift+Super+4"));
        QCOMPARE(keys.shownChord(ID::meeting), std::optional<QString>("Ctrl+K"));
        QCOMPARE(keys.shownChord(ID::clipboard), std::nullopt); // taken by another program
        // The pause chord shows only while it is in force.
        QCOMPARE(keys.shownChord(ID::rewindPause), std::nullopt);
        rig.hotKeys->setRewindPauseActive(true);
        QCOMPARE(keys.shownChord(ID::rewindPause), std::optional<QString>("Alt+Shift+H"));
    }

    void keysTheDesktopConfirmsAreTheOnesShown() {
        using ID = HotKeys::ID;
        Rig rig;
        rig.platform->desktopChooses = true;
        rig.make();
        int changes = 0;
        rig.hotKeys->onBindingsChanged = [&changes] { ++changes; };
        const HotKeys& keys = *rig.hotKeys;
        QVERIFY(keys.desktopChoosesKeys());
        // Proposed, not yet confirmed: nothing fires.
        QVERIFY(!keys.fires(ID::summon));
        QCOMPARE(keys.shownChord(ID::summon), std::nullopt);

        rig.platform->confirmed = {{idOf(ID::summon), "Meta+V"}, {idOf(ID::clipboard), ""}};
        rig.platform->bindingsChanged();
        QCOMPARE(changes, 0); // never inside the platform's call
        QTRY_COMPARE(changes, 1);
        QCOMPARE(keys.shownChord(ID::summon), std::optional<QString>("Meta+V"));
        QVERIFY(keys.fires(ID::summon));
        QCOMPARE(keys.shownChord(ID::clipboard), std::nullopt); // confirmed without keys
        QCOMPARE(keys.shownChord(ID::region), std::nullopt);
    }

    void eventsAfterTheRegistrarIsGoneDoNothing() {
        Rig rig;
        rig.make();
        auto onHotKey = rig.platform->onHotKey;
        onHotKey(idOf(HotKeys::ID::summon), false);
        rig.hotKeys.reset();
        QCoreApplication::processEvents();
        QVERIFY(rig.actions.isEmpty());
    }

    void rebindSummon() {
        Rig rig;
        rig.make();
        QVERIFY(rig.hotKeys->rebindSummon(HotKeySpec::defaultSummon));
        QVERIFY(rig.platform->calls.isEmpty()); // the same chord touches nothing

        QVERIFY(rig.hotKeys->rebindSummon(ctrlK));
        QCOMPARE(rig.hotKeys->summon(), ctrlK);
        QCOMPARE(rig.platform->chordFor(4), std::optional(ctrlK));

        rig.platform->heldElsewhere = {ctrlL};
        QVERIFY(!rig.hotKeys->rebindSummon(ctrlL));
        QCOMPARE(rig.hotKeys->summon(), ctrlK);
        QCOMPARE(rig.platform->chordFor(4), std::optional(ctrlK));

        // A chord another of our actions holds cannot be taken either.
        QVERIFY(!rig.hotKeys->rebindSummon(HotKeyMap::clipboard));
        QCOMPARE(rig.platform->chordFor(4), std::optional(ctrlK));
        QCOMPARE(rig.platform->chordFor(3), std::optional(HotKeyMap::clipboard));
    }

    void rebindMeeting() {
        Rig rig;
        rig.make();
        QVERIFY(rig.hotKeys->rebindMeeting(std::nullopt)); // nothing bound, nothing to do
        QVERIFY(rig.platform->calls.isEmpty());

        rig.platform->heldElsewhere = {ctrlL};
        QVERIFY(!rig.hotKeys->rebindMeeting(ctrlL)); // no old chord to put back
        QCOMPARE(rig.hotKeys->meeting(), std::nullopt);

        QVERIFY(rig.hotKeys->rebindMeeting(ctrlK));
        QCOMPARE(rig.platform->chordFor(6), std::optional(ctrlK));
        rig.platform->calls.clear();
        QVERIFY(rig.hotKeys->rebindMeeting(ctrlK));
        QVERIFY(rig.platform->calls.isEmpty());

        QVERIFY(!rig.hotKeys->rebindMeeting(ctrlL));
        QCOMPARE(rig.hotKeys->meeting(), std::optional(ctrlK));
        QCOMPARE(rig.platform->chordFor(6), std::optional(ctrlK));

        QVERIFY(rig.hotKeys->rebindMeeting(std::nullopt));
        QCOMPARE(rig.hotKeys->meeting(), std::nullopt);
        QVERIFY(!rig.platform->chordFor(6));
    }

    void rewindPauseChordFollowsRewind() {
        Rig rig;
        rig.make();
        HotKeys& keys = *rig.hotKeys;

        // Inactive: any chord is only remembered.
        rig.platform->heldElsewhere = {ctrlL};
        QVERIFY(keys.rebindRewindPause(ctrlL));
        QCOMPARE(keys.rewindPause(), std::optional(ctrlL));
        QVERIFY(rig.platform->calls.isEmpty());

        keys.setRewindPauseActive(true);
        QVERIFY(keys.rewindPauseTaken());
        QVERIFY(!rig.platform->chordFor(7));
        keys.setRewindPauseActive(false);
        QVERIFY(!keys.rewindPauseTaken());

        QVERIFY(keys.rebindRewindPause(ctrlJ));
        rig.platform->calls.clear();
        keys.setRewindPauseActive(true);
        keys.setRewindPauseActive(true);
        QCOMPARE(rig.platform->calls, QStringList{"register 7 Ctrl+J"});
        QVERIFY(!keys.rewindPauseTaken());

        // Active: a taken chord puts the old one back.
        QVERIFY(!keys.rebindRewindPause(ctrlL));
        QCOMPARE(keys.rewindPause(), std::optional(ctrlJ));
        QCOMPARE(rig.platform->chordFor(7), std::optional(ctrlJ));

        QVERIFY(keys.rebindRewindPause(ctrlK));
        QCOMPARE(rig.platform->chordFor(7), std::optional(ctrlK));

        QVERIFY(keys.rebindRewindPause(std::nullopt));
        QCOMPARE(keys.rewindPause(), std::nullopt);
        QVERIFY(!rig.platform->chordFor(7));
        QVERIFY(keys.rebindRewindPause(std::nullopt));

        QVERIFY(keys.rebindRewindPause(ctrlK));
        keys.setRewindPauseActive(false);
        QVERIFY(!rig.platform->chordFor(7));
        QCOMPARE(keys.rewindPause(), std::optional(ctrlK));
    }

    void reservedReasons_data() {
        QTest::addColumn<HotKeySpec>("spec");
        QTest::addColumn<int>("purpose");
        QTest::addColumn<QString>("reason");

        const int summon = int(HotKeys::Bindable::summon);
        const int meeting = int(HotKeys::Bindable::meeting);
        const int pause = int(HotKeys::Bindable::rewindPause);
        QTest::newRow("summon for summon") << HotKeySpec::defaultSummon << summon << "";
        QTest::newRow("summon for meeting")
            << HotKeySpec::defaultSummon << meeting << "Alt+Shift+V summons the HUD";
        QTest::newRow("summon for pause")
            << HotKeySpec::defaultSummon << pause << "Alt+Shift+V summons the HUD";
        QTest::newRow("meeting for summon")
            << ctrlK << summon << "Ctrl+K toggles meeting recording";
        QTest::newRow("meeting for meeting") << ctrlK << meeting << "";
        QTest::newRow("pause for meeting")
            << HotKeyMap::defaultRewindPause << meeting << "Alt+Shift+H pauses Rewind";
        QTest::newRow("pause for pause") << HotKeyMap::defaultRewindPause << pause << "";
        for (int purpose : {summon, meeting, pause})
            QTest::addRow("recorder chord, purpose %d", purpose)
                << HotKeySpec{optionShift, 0} << purpose
                << "Alt+Shift+A is the browser recorder's annotate";
        QTest::newRow("other screenshot pair")
            << HotKeySpec{optionShift, 21} << summon << "Alt+Shift+4 is kept for the area capture";
        QTest::newRow("free chord") << ctrlL << pause << "";
    }
    void reservedReasons() {
        QFETCH(HotKeySpec, spec);
        QFETCH(int, purpose);
        QFETCH(QString, reason);
        Rig rig;
        rig.make(HotKeySpec::defaultSummon, ctrlK); // the pause chord is inactive: still held
        const auto result = rig.hotKeys->reservedReason(spec, HotKeys::Bindable(purpose));
        QCOMPARE(result.value_or(QString()), reason);
    }

    void loadStoredOnFirstLaunch() {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("defaults.conf"));
        QStringList notices;
        const auto notify = [&](const QString& title, const QString& body) {
            notices << title + " | " + body;
        };
        QCOMPARE(HotKeys::loadStored(defaults, notify), StoredHotKeys{});
        QVERIFY(notices.isEmpty());
        QCOMPARE(defaults.boolean("hotkeysOffRecorderChords"), std::optional(true));
        QVERIFY(!defaults.contains("summonHotkey"));
        QVERIFY(!defaults.contains("rewindPauseHotkey"));
    }

    void loadStoredUpgradesOnce() {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("defaults.conf"));
        defaults.set("baseURL", "https://example.invalid");
        defaults.set("summonHotkey", "option+shift+n");
        defaults.set("meetingHotkey", "control+k");
        QStringList notices;
        const auto notify = [&](const QString& title, const QString& body) {
            notices << title + " | " + body;
        };

        QSignalSpy writes(&defaults, &Defaults::changed);
        const StoredHotKeys stored = HotKeys::loadStored(defaults, notify);
        QCOMPARE(stored, (StoredHotKeys{std::nullopt, "control+k", std::nullopt}));
        QCOMPARE(notices,
                 QStringList{
                     "Brisquel Vuze — hotkeys moved | Alt+Shift+A / N / P / S belong "
                     "to the browser recorder now. Clipboard snap Alt+Shift+N → Alt+Shift+C · "
                     "Summon Alt+Shift+N → Alt+Shift+V · Rewind pause Alt+Shift+P → Alt+Shift+H"});
        QStringList written;
        for (const auto& args : writes)
            written << args.at(0).toString();
        QCOMPARE(written, (QStringList{"summonHotkey", "hotkeysOffRecorderChords"}));
        QVERIFY(!defaults.contains("summonHotkey"));
        QCOMPARE(defaults.string("meetingHotkey"), std::optional<QString>("control+k"));

        notices.clear();
        QCOMPARE(HotKeys::loadStored(defaults, notify), stored);
        QVERIFY(notices.isEmpty());
    }

    void suspendedGrabsComeBack() {
        Rig rig;
        rig.make(HotKeySpec::defaultSummon, ctrlK, ctrlJ);
        rig.hotKeys->setRewindPauseActive(true);
        const auto held = rig.platform->registered;
        QCOMPARE(held.size(), std::size_t(7));
        rig.platform->calls.clear();

        // Two holds (two recorders): every chord is let go once, and taken back only when
        // the last hold goes.
        auto first = rig.hotKeys->suspendGrabs();
        auto second = rig.hotKeys->suspendGrabs();
        QVERIFY(rig.hotKeys->grabsSuspended());
        QVERIFY(rig.platform->registered.empty());
        QCOMPARE(rig.platform->calls.size(), 7);
        first.reset();
        QVERIFY(rig.platform->registered.empty());
        second.reset();
        QVERIFY(!rig.hotKeys->grabsSuspended());
        QCOMPARE(rig.platform->registered, held);
        QVERIFY(rig.errors.isEmpty());

        // While let go no press can come, and a release after the hot keys are gone is harmless.
        auto late = rig.hotKeys->suspendGrabs();
        rig.hotKeys.reset();
        late.reset();
    }

    void rebindingWhileSuspended() {
        Rig rig;
        rig.make(HotKeySpec::defaultSummon, ctrlK, ctrlJ);
        rig.platform->heldElsewhere = {ctrlL};
        auto hold = rig.hotKeys->suspendGrabs();
        rig.platform->calls.clear();

        // A chord taken elsewhere is still refused at once; a free one is tried and let go
        // again, and taken for good when the grabs come back.
        QVERIFY(!rig.hotKeys->rebindSummon(ctrlL));
        QCOMPARE(rig.hotKeys->summon(), HotKeySpec::defaultSummon);
        const HotKeySpec ctrlB{M::control, 11};
        QVERIFY(rig.hotKeys->rebindSummon(ctrlB));
        QVERIFY(rig.hotKeys->rebindMeeting(std::nullopt));
        QVERIFY(rig.platform->registered.empty());
        QCOMPARE(rig.platform->calls,
                 (QStringList{"register 4 Ctrl+L", "register 4 Alt+Shift+V", "unregister 4",
                              "register 4 Ctrl+B", "unregister 4"}));

        // Meanwhile another program took the clipboard chord: told as at launch.
        rig.platform->heldElsewhere = {HotKeyMap::clipboard};
        hold.reset();
        QCOMPARE(rig.platform->chordFor(idOf(HotKeys::ID::summon)), std::optional(ctrlB));
        QVERIFY(!rig.platform->chordFor(idOf(HotKeys::ID::meeting)));
        QVERIFY(!rig.platform->chordFor(idOf(HotKeys::ID::clipboard)));
        QCOMPARE(rig.errors,
                 QStringList{"Could not register Alt+Shift+C — in use by another app?"});

        // The Rewind pause chord switched on meanwhile and then taken: only marked as taken.
        hold = rig.hotKeys->suspendGrabs();
        rig.hotKeys->setRewindPauseActive(true);
        QVERIFY(!rig.hotKeys->rewindPauseTaken());
        rig.platform->heldElsewhere = {ctrlJ};
        hold.reset();
        QVERIFY(rig.hotKeys->rewindPauseTaken());
        QCOMPARE(rig.errors.size(), 1);
    }

    void summonFallbackAtLaunchLeavesTheStoredText() {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("defaults.conf"));
        defaults.set("summonHotkey", "control+l");
        const StoredHotKeys stored = HotKeys::loadStored(defaults, {});
        Rig rig;
        rig.platform->heldElsewhere = {ctrlL};
        rig.make(stored.summonSpec(), stored.meetingSpec(), stored.rewindPauseSpec());
        QCOMPARE(rig.hotKeys->summon(), HotKeySpec::defaultSummon);
        QCOMPARE(defaults.string("summonHotkey"), std::optional<QString>("control+l"));
    }
};

QTEST_MAIN(TestHotKeys)
#include "TestHotKeys.moc"
