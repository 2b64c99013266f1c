#include "app/shell/HotKeys.h"
#include "platform/linux/X11GlobalHotKeys.h"
#include "support/X11TestKeys.h"

#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>

using namespace razu;
using razu::platform::X11GlobalHotKeys;
using razu::test::OtherX11Client;
using razu::test::xdotool;

namespace {

using M = HotKeySpec::Modifiers;
// The meeting chord doubles as a marker typed after the keys under test: X delivers in
// order, so once its action ran every action the earlier keys caused has run too.
const HotKeySpec marker{M::control | M::option | M::shift, 40}; // Ctrl+Alt+Shift+K
const HotKeySpec ctrlAltJ{M::control | M::option, 38};
const HotKeySpec ctrlAltL{M::control | M::option, 37};
constexpr std::uint16_t altShift = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;

} // namespace

// The registrar over the real X11 layer, driven with xdotool in the test display.
class TestHotKeysX11 : public QObject {
    Q_OBJECT

    X11GlobalHotKeys* x11 = nullptr;
    std::unique_ptr<HotKeys> hotKeys;
    QStringList errors;
    QStringList actions;

    void make() {
        auto platform = std::make_unique<X11GlobalHotKeys>();
        x11 = platform.get();
        auto log = [this](const char* name) { return [this, name] { actions << name; }; };
        hotKeys = std::make_unique<HotKeys>(
            std::move(platform), [this](const QString& m) { errors << m; },
            HotKeySpec::defaultSummon, marker, HotKeyMap::defaultRewindPause,
            HotKeys::Actions{log("region"), log("fullScreen"), log("clipboard"), log("panel"),
                             log("voiceDown"), log("voiceUp"), log("marker"), log("rewindPause")});
    }

    // Types the marker and gives the actions that ran before it.
    QStringList settle() {
        if (!xdotool({"key", "ctrl+alt+shift+k"})) return {"xdotool failed"};
        if (!QTest::qWaitFor([&] { return !actions.isEmpty() && actions.last() == "marker"; },
                             10000))
            return {"marker never arrived"};
        QStringList result = actions.mid(0, actions.size() - 1);
        actions.clear();
        return result;
    }

private slots:
    void init() {
        errors.clear();
        actions.clear();
    }
    void cleanup() { hotKeys.reset(); }

    void chordsFireTheirActionsOnce() {
        make();
        QCOMPARE(errors, QStringList());
        QVERIFY(xdotool({"key", "super+shift+4"}));
        QVERIFY(xdotool({"key", "super+shift+3"}));
        QVERIFY(xdotool({"key", "alt+shift+c"}));
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QVERIFY(xdotool({"key", "alt+shift+h"})); // the pause chord waits for Rewind
        QCOMPARE(settle(), (QStringList{"region", "fullScreen", "clipboard", "panel"}));

        hotKeys->setRewindPauseActive(true);
        QVERIFY(xdotool({"key", "alt+shift+h"}));
        QCOMPARE(settle(), QStringList{"rewindPause"});
        hotKeys->setRewindPauseActive(false);
        OtherX11Client other;
        QVERIFY(other.grab(altShift, XK_h)); // switched off with Rewind: free again
    }

    void holdToTalkSeesOnePressAndOneRelease() {
        make();
        const int repeatsBefore = x11->suppressedRepeats();
        QVERIFY(xdotool({"keydown", "alt+shift+m"}));
        // Holding is the point: wait until auto-repeat (after the server's repeat delay) has
        // produced presses that were swallowed, rather than sleeping.
        const bool repeated =
            QTest::qWaitFor([&] { return x11->suppressedRepeats() >= repeatsBefore + 3; }, 10000);
        QVERIFY(xdotool({"keyup", "m", "alt", "shift"})); // the modifiers may come up first
        QVERIFY2(repeated, "the held key never auto-repeated");
        QCOMPARE(settle(), (QStringList{"voiceDown", "voiceUp"}));
    }

    void suspendedChordsAreFreeUntilTheHoldGoes() {
        make();
        auto hold = hotKeys->suspendGrabs();
        {
            // Let go on the display: another program could take them now.
            OtherX11Client other;
            QVERIFY(other.grab(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4, XK_4));
            QVERIFY(other.grab(altShift, XK_v));
        }
        hold.reset();
        QCOMPARE(errors, QStringList());
        QVERIFY(xdotool({"key", "super+shift+4"}));
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QCOMPARE(settle(), (QStringList{"region", "panel"}));
    }

    void chordsOfOtherProgramsAreReportedAndRebindingRestores() {
        OtherX11Client other;
        QVERIFY(other.grab(altShift, XK_c));
        QVERIFY(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, XK_j));
        make();
        QCOMPARE(errors, QStringList{"Could not register Alt+Shift+C — in use by another app?"});

        QVERIFY(!hotKeys->rebindSummon(ctrlAltJ));
        QCOMPARE(hotKeys->summon(), HotKeySpec::defaultSummon);
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QCOMPARE(settle(), QStringList{"panel"}); // the previous chord still works

        QVERIFY(hotKeys->rebindSummon(ctrlAltL));
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QVERIFY(xdotool({"key", "ctrl+alt+l"}));
        QCOMPARE(settle(), QStringList{"panel"});
        QVERIFY(other.grab(altShift, XK_v)); // the old chord was given up

        QVERIFY(hotKeys->rebindMeeting(std::nullopt));
        QVERIFY(other.grab(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT, XK_k));
    }
};

QTEST_GUILESS_MAIN(TestHotKeysX11)
#include "TestHotKeysX11.moc"
