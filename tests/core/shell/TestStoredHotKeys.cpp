#include "core/shell/StoredHotKeys.h"

#include <QTest>

using namespace razu;

namespace {

using M = HotKeySpec::Modifiers;
constexpr M optionShift = M::option | M::shift;
constexpr HotKeySpec optionShiftN{optionShift, 45};
constexpr HotKeySpec optionShiftP{optionShift, 35};

using Text = std::optional<QString>;
using Chord = std::optional<HotKeySpec>;

QString describe(const HotKeyMigration& migration) {
    QStringList moves;
    for (const auto& move : migration.moves)
        moves << move.what + QLatin1Char(' ') + move.from.display() + QStringLiteral(" → ") +
                     (move.to ? move.to->display() : QStringLiteral("unbound"));
    auto text = [](const Text& t) { return t ? QLatin1Char('"') + *t + QLatin1Char('"') : "-"; };
    return QStringLiteral("stored %1 %2 %3; moves: %4")
        .arg(text(migration.stored.summon), text(migration.stored.meeting),
             text(migration.stored.rewindPause), moves.join(QStringLiteral(" · ")));
}

} // namespace

Q_DECLARE_METATYPE(razu::StoredHotKeys)

class TestStoredHotKeys : public QObject {
    Q_OBJECT
private slots:
    void effectiveChords_data() {
        QTest::addColumn<Text>("summon");
        QTest::addColumn<Text>("meeting");
        QTest::addColumn<Text>("pause");
        QTest::addColumn<HotKeySpec>("summonSpec");
        QTest::addColumn<Chord>("meetingSpec");
        QTest::addColumn<Chord>("pauseSpec");

        const Chord unbound;
        const HotKeySpec ctrlK{M::control, 40};
        QTest::newRow("nothing stored") << Text() << Text() << Text() << HotKeySpec::defaultSummon
                                        << unbound << Chord(HotKeyMap::defaultRewindPause);
        QTest::newRow("\"none\" everywhere") << Text("none") << Text("none") << Text("none")
                                             << HotKeySpec::defaultSummon << unbound << unbound;
        QTest::newRow("unparseable texts")
            << Text("shift") << Text("k") << Text("option+") << HotKeySpec::defaultSummon << unbound
            << Chord(HotKeyMap::defaultRewindPause);
        QTest::newRow("stored chords") << Text("control+k") << Text("control+k") << Text("Ctrl+K")
                                       << ctrlK << Chord(ctrlK) << Chord(ctrlK);
        QTest::newRow("\"None\" is not the marker")
            << Text() << Text() << Text("None") << HotKeySpec::defaultSummon << unbound
            << Chord(HotKeyMap::defaultRewindPause);
    }
    void effectiveChords() {
        QFETCH(Text, summon);
        QFETCH(Text, meeting);
        QFETCH(Text, pause);
        const StoredHotKeys stored{summon, meeting, pause};
        QTEST(stored.summonSpec(), "summonSpec");
        QTEST(stored.meetingSpec(), "meetingSpec");
        QTEST(stored.rewindPauseSpec(), "pauseSpec");
    }

    void migration_data() {
        QTest::addColumn<StoredHotKeys>("before");
        QTest::addColumn<bool>("upgrading");
        QTest::addColumn<QString>("expected");

        QTest::newRow("upgrading, nothing stored")
            << StoredHotKeys{} << true
            << "stored - - -; moves: Clipboard snap Alt+Shift+N → Alt+Shift+C · Rewind pause "
               "Alt+Shift+P → Alt+Shift+H";
        QTest::newRow("fresh, nothing stored")
            << StoredHotKeys{} << false << "stored - - -; moves: ";
        QTest::newRow("summon on a recorder chord")
            << StoredHotKeys{"option+shift+n", {}, {}} << false
            << "stored - - -; moves: Summon Alt+Shift+N → Alt+Shift+V";
        QTest::newRow("summon on hold-to-talk, meeting on the default summon")
            << StoredHotKeys{"option+shift+m", "option+shift+v", {}} << false
            << "stored - - -; moves: Summon Alt+Shift+M → Alt+Shift+V · Record meeting Alt+Shift+V "
               "→ unbound";
        QTest::newRow("meeting equal to the summon chord")
            << StoredHotKeys{"control+k", "ctrl+K", {}} << false
            << "stored \"control+k\" - -; moves: Record meeting Ctrl+K → unbound";
        QTest::newRow("meeting on a reserved chord")
            << StoredHotKeys{{}, "shift+command+3", {}} << false
            << "stored - - -; moves: Record meeting Shift+Super+3 → unbound";
        QTest::newRow("unparseable meeting stays stored")
            << StoredHotKeys{{}, "garbage", {}} << false << "stored - \"garbage\" -; moves: ";
        QTest::newRow("pause on a recorder chord, not upgrading")
            << StoredHotKeys{{}, {}, "option+shift+p"} << false
            << "stored - - -; moves: Rewind pause Alt+Shift+P → Alt+Shift+H";
        QTest::newRow("upgrading, summon took the default pause chord")
            << StoredHotKeys{"option+shift+h", {}, {}} << true
            << "stored \"option+shift+h\" - \"none\"; moves: Clipboard snap Alt+Shift+N → "
               "Alt+Shift+C · "
               "Rewind pause Alt+Shift+P → unbound";
        QTest::newRow("pause equal to the meeting chord")
            << StoredHotKeys{{}, "control+k", "control+k"} << false
            << "stored - \"control+k\" \"none\"; moves: Rewind pause Ctrl+K → unbound";
        QTest::newRow("reserved pause falls back onto the summon chord")
            << StoredHotKeys{"option+shift+h", {}, "option+shift+s"} << false
            << "stored \"option+shift+h\" - \"none\"; moves: Rewind pause Alt+Shift+S → unbound";
        QTest::newRow("pause unbound, upgrading")
            << StoredHotKeys{{}, {}, "none"} << true
            << "stored - - \"none\"; moves: Clipboard snap Alt+Shift+N → Alt+Shift+C";
        QTest::newRow("own pause chord, upgrading")
            << StoredHotKeys{{}, {}, "control+k"} << true
            << "stored - - \"control+k\"; moves: Clipboard snap Alt+Shift+N → Alt+Shift+C";
        QTest::newRow("pause on the summon chord it fell back to")
            << StoredHotKeys{"option+shift+a", "control+k", "option+shift+v"} << false
            << "stored - \"control+k\" \"none\"; moves: Summon Alt+Shift+A → Alt+Shift+V · "
               "Rewind pause Alt+Shift+V → unbound";
    }
    void migration() {
        QFETCH(StoredHotKeys, before);
        QFETCH(bool, upgrading);
        const StoredHotKeys copy = before;
        const HotKeyMigration migration = before.movedOffReserved(upgrading);
        QTEST(describe(migration), "expected");
        QCOMPARE(before, copy); // the receiver is left alone
        // A second run over the result, after the flag is set, moves nothing.
        QVERIFY(migration.stored.movedOffReserved(false).moves.empty());
    }

    void notice() {
        QCOMPARE(StoredHotKeys{}.movedOffReserved(false).notice(), std::nullopt);
        QCOMPARE(StoredHotKeys{}.movedOffReserved(true).notice(),
                 Text("Alt+Shift+A / N / P / S belong to the browser recorder now. "
                      "Clipboard snap Alt+Shift+N → Alt+Shift+C · Rewind pause Alt+Shift+P → "
                      "Alt+Shift+H"));

        const HotKeyMigration migration =
            StoredHotKeys{"option+shift+h", {}, {}}.movedOffReserved(true);
        QCOMPARE(migration.moves.back(),
                 (HotKeyMigration::Move{"Rewind pause", optionShiftP, std::nullopt}));
        QCOMPARE(migration.moves.front(),
                 (HotKeyMigration::Move{"Clipboard snap", optionShiftN, HotKeyMap::clipboard}));
        QVERIFY(migration.notice()->endsWith(QStringLiteral("Rewind pause Alt+Shift+P → unbound")));
    }
};

QTEST_APPLESS_MAIN(TestStoredHotKeys)
#include "TestStoredHotKeys.moc"
