// The chord edits of the settings window over hot keys that refuse chords "another program"
// holds: what is rebound, what is stored under which key, and what is reported.

#include "core/base/Defaults.h"
#include "core/settings/ChordEdits.h"
#include "core/shell/StoredHotKeys.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace razu;
using Outcome = ChordEdit::Outcome;

namespace {

constexpr HotKeySpec chord(std::uint32_t keyCode) {
    return {HotKeySpec::Modifiers::control | HotKeySpec::Modifiers::option, keyCode};
}
const HotKeySpec kA = chord(0);    // Ctrl+Alt+A
const HotKeySpec kS = chord(1);    // Ctrl+Alt+S
const HotKeySpec kHeld = chord(2); // Ctrl+Alt+D, held by another program

class FakeBindings final : public ChordBindings {
public:
    HotKeySpec summon() const override { return summon_; }
    std::optional<HotKeySpec> meeting() const override { return meeting_; }
    std::optional<HotKeySpec> rewindPause() const override { return pause_; }
    bool rebindSummon(const HotKeySpec& spec) override { return take(summon_, spec); }
    bool rebindMeeting(const std::optional<HotKeySpec>& spec) override {
        return spec ? take(meeting_, *spec) : (meeting_.reset(), ++rebinds, true);
    }
    bool rebindRewindPause(const std::optional<HotKeySpec>& spec) override {
        return spec ? take(pause_, *spec) : (pause_.reset(), ++rebinds, true);
    }

    HotKeySpec summon_ = HotKeySpec::defaultSummon;
    std::optional<HotKeySpec> meeting_;
    std::optional<HotKeySpec> pause_ = HotKeyMap::defaultRewindPause;
    int rebinds = 0;

private:
    template <typename T> bool take(T& slot, const HotKeySpec& spec) {
        ++rebinds;
        if (spec == kHeld) return false;
        slot = spec;
        return true;
    }
};

struct Fixture {
    QTemporaryDir dir;
    Defaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    FakeBindings bindings;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<HotKeySpec>)

class TestChordEdits : public QObject {
    Q_OBJECT
private slots:
    void summon() {
        Fixture f;
        // The chord in force: nothing at all.
        ChordEdit edit = ChordEdits::applySummon(f.bindings, f.defaults, HotKeySpec::defaultSummon);
        QCOMPARE(edit.outcome, Outcome::unchanged);
        QCOMPARE(f.bindings.rebinds, 0);
        QVERIFY(!f.defaults.contains(StoredHotKeys::summonKey));

        // Held elsewhere: the old chord stays, nothing stored, the reason names the chord.
        edit = ChordEdits::applySummon(f.bindings, f.defaults, kHeld);
        QCOMPARE(edit.outcome, Outcome::failed);
        QCOMPARE(edit.error, std::optional<QString>(kHeld.display() +
                                                    QStringLiteral(" is held by another app")));
        QCOMPARE(f.bindings.summon_, HotKeySpec::defaultSummon);
        QVERIFY(!f.defaults.contains(StoredHotKeys::summonKey));

        edit = ChordEdits::applySummon(f.bindings, f.defaults, kA);
        QCOMPARE(edit.outcome, Outcome::rebound);
        QCOMPARE(edit.error, std::nullopt);
        QCOMPARE(f.defaults.string(StoredHotKeys::summonKey),
                 std::optional<QString>(QStringLiteral("control+option+a")));
    }

    void meetingAndPause_data() {
        QTest::addColumn<bool>("pause");
        QTest::addColumn<std::optional<HotKeySpec>>("before");
        QTest::addColumn<std::optional<HotKeySpec>>("asked");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QVariant>("stored"); // invalid: the key is absent
        QTest::addColumn<std::optional<HotKeySpec>>("after");
        using C = std::optional<HotKeySpec>;
        const QVariant absent;
        const QVariant none(StoredHotKeys::unbound);
        for (const bool pause : {false, true}) {
            const char* who = pause ? "pause" : "meeting";
            QTest::addRow("%s: bind", who)
                << pause << C() << C(kA) << int(Outcome::rebound) << QVariant(kA.string()) << C(kA);
            QTest::addRow("%s: same chord", who)
                << pause << C(kA) << C(kA) << int(Outcome::unchanged) << absent << C(kA);
            QTest::addRow("%s: other chord", who)
                << pause << C(kA) << C(kS) << int(Outcome::rebound) << QVariant(kS.string())
                << C(kS);
            QTest::addRow("%s: held elsewhere", who)
                << pause << C(kA) << C(kHeld) << int(Outcome::failed) << absent << C(kA);
            QTest::addRow("%s: unbind while unbound", who)
                << pause << C() << C() << int(Outcome::unchanged) << absent << C();
            // The meeting key goes; the pause key says "none", since no key means Alt+Shift+H.
            QTest::addRow("%s: unbind", who)
                << pause << C(kA) << C() << int(Outcome::rebound) << (pause ? none : absent) << C();
        }
    }
    void meetingAndPause() {
        QFETCH(bool, pause);
        QFETCH(std::optional<HotKeySpec>, before);
        QFETCH(std::optional<HotKeySpec>, asked);
        QFETCH(int, outcome);
        QFETCH(QVariant, stored);
        QFETCH(std::optional<HotKeySpec>, after);
        Fixture f;
        const QString key = pause ? StoredHotKeys::rewindPauseKey : StoredHotKeys::meetingKey;
        (pause ? f.bindings.pause_ : f.bindings.meeting_) = before;
        // A stored chord from before, which an unbind must replace or remove.
        if (before) f.defaults.set(key, QStringLiteral("stale"));

        const ChordEdit edit = pause ? ChordEdits::applyPause(f.bindings, f.defaults, asked)
                                     : ChordEdits::applyMeeting(f.bindings, f.defaults, asked);
        QCOMPARE(int(edit.outcome), outcome);
        QCOMPARE(edit.error.has_value(), edit.outcome == Outcome::failed);
        QCOMPARE(pause ? f.bindings.pause_ : f.bindings.meeting_, after);
        if (edit.outcome == Outcome::rebound) {
            QCOMPARE(f.defaults.value(key).isValid(), stored.isValid());
            if (stored.isValid())
                QCOMPARE(f.defaults.string(key), std::optional(stored.toString()));
        } else {
            // Nothing written: what was stored before is still there.
            QCOMPARE(f.defaults.string(key),
                     before ? std::optional<QString>(QStringLiteral("stale")) : std::nullopt);
        }
    }
};

QTEST_GUILESS_MAIN(TestChordEdits)
#include "TestChordEdits.moc"
