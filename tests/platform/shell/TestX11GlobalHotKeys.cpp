#include "platform/linux/X11GlobalHotKeys.h"
#include "support/EnvOverride.h"
#include "support/X11TestKeys.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <xcb/xcb.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace razu;
using razu::platform::GlobalHotKeys;
using razu::platform::X11GlobalHotKeys;
using razu::test::OtherX11Client;
using razu::test::xdotool;

using razu::test::EnvOverride;

namespace {

using M = HotKeySpec::Modifiers;
using Event = std::pair<std::uint32_t, bool>; // id, released
const HotKeySpec optionShiftV{M::option | M::shift, 9};
const HotKeySpec optionShiftM{M::option | M::shift, 46};
const HotKeySpec shiftCommand4{M::shift | M::command, 21};
// Typed after the chord under test: X delivers in order, so once it has arrived every
// event the chord caused has arrived too.
const HotKeySpec marker{M::control | M::option | M::shift, 40}; // Ctrl+Alt+Shift+K
constexpr std::uint32_t markerId = 99;
constexpr std::uint16_t altShift = XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;

QString events(const QList<Event>& list) {
    QStringList out;
    for (const auto& [id, released] : list)
        out << QString::number(id) + (released ? QStringLiteral(" up") : QStringLiteral(" down"));
    return out.join(QStringLiteral(", "));
}

bool lockIsOn(const QString& name) {
    QProcess xset;
    xset.start(QStringLiteral("xset"), {QStringLiteral("q")});
    xset.waitForFinished(10000);
    const QString out = QString::fromLocal8Bit(xset.readAllStandardOutput());
    return QRegularExpression(name + QStringLiteral(":\\s+on")).match(out).hasMatch();
}

} // namespace

class TestX11GlobalHotKeys : public QObject {
    Q_OBJECT

    std::unique_ptr<X11GlobalHotKeys> keys;
    QList<Event> seen;

    // Types the marker chord and waits for it; gives the events that came before it.
    QList<Event> settle() {
        const qsizetype before = seen.size();
        if (!xdotool({"key", "ctrl+alt+shift+k"})) return {{0, false}};
        const Event up{markerId, true};
        if (!QTest::qWaitFor([&] { return seen.size() > before && seen.last() == up; }, 10000))
            return {{0, true}};
        QList<Event> result = seen.mid(0, seen.size() - 2);
        seen.clear();
        return result;
    }

private slots:
    void init() {
        seen.clear();
        keys = std::make_unique<X11GlobalHotKeys>();
        QVERIFY2(!keys->unavailableReason(), qPrintable(keys->unavailableReason().value_or("")));
        keys->onHotKey = [this](std::uint32_t id, bool released) { seen.append({id, released}); };
        QCOMPARE(keys->registerHotKey(markerId, marker), GlobalHotKeys::Registration::registered);
    }
    void cleanup() { keys.reset(); }

    void chordFiresOncePressAndRelease() {
        QVERIFY(keys->detectableAutoRepeat());
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::registered);
        QCOMPARE(keys->registerHotKey(1, shiftCommand4), GlobalHotKeys::Registration::registered);
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QVERIFY(xdotool({"key", "super+shift+4"}));
        QVERIFY(xdotool({"key", "alt+v"}));            // not the chord
        QVERIFY(xdotool({"key", "ctrl+alt+shift+v"})); // not the chord either
        QCOMPARE(events(settle()), QStringLiteral("4 down, 4 up, 1 down, 1 up"));
    }

    void heldChordGivesOnePressAndOneRelease() {
        QCOMPARE(keys->registerHotKey(5, optionShiftM), GlobalHotKeys::Registration::registered);
        const int repeatsBefore = keys->suppressedRepeats();
        QVERIFY(xdotool({"keydown", "alt+shift+m"}));
        // Holding is the point: auto-repeat starts after the server's repeat delay (660 ms
        // under Xvfb), so wait until repeats were really swallowed instead of sleeping.
        const bool repeated =
            QTest::qWaitFor([&] { return keys->suppressedRepeats() >= repeatsBefore + 3; }, 10000);
        QVERIFY(xdotool({"keyup", "m", "alt", "shift"}));
        QVERIFY2(repeated, "the held key never auto-repeated");
        QCOMPARE(events(settle()), QStringLiteral("5 down, 5 up"));
    }

    void locksDoNotHideTheChord_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("indicator");
        QTest::newRow("num lock") << "Num_Lock"
                                  << "Num Lock";
        QTest::newRow("caps lock") << "Caps_Lock"
                                   << "Caps Lock";
    }
    void locksDoNotHideTheChord() {
        QFETCH(QString, key);
        QFETCH(QString, indicator);
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::registered);
        QVERIFY(xdotool({"key", key}));
        const bool on = lockIsOn(indicator);
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        const QString got = events(settle());
        QVERIFY(xdotool({"key", key})); // back off before anything can fail
        QVERIFY2(on, "the lock did not switch on");
        QCOMPARE(got, QStringLiteral("4 down, 4 up"));
    }

    void chordHeldByAnotherClientIsTaken() {
        OtherX11Client other;
        QVERIFY(other.connected());
        QVERIFY(other.grab(altShift, XK_v));
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::taken);
        // A lock variant alone is enough to make the chord unreliable, so it is refused too.
        other.ungrabAll();
        QVERIFY(other.grab(altShift | XCB_MOD_MASK_2, XK_v));
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::taken);
        other.ungrabAll();
        // Nothing of the failed attempts is left behind: the chord is free for either side.
        QVERIFY(other.grab(altShift, XK_v));
        other.ungrabAll();
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::registered);
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QCOMPARE(events(settle()), QStringLiteral("4 down, 4 up"));
    }

    void unregisteringFreesTheChord() {
        OtherX11Client other;
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::registered);
        QVERIFY(!other.grab(altShift, XK_v));
        QVERIFY(!other.grab(altShift | XCB_MOD_MASK_LOCK, XK_v));
        keys->unregisterHotKey(4);
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QCOMPARE(events(settle()), QString());
        QVERIFY(other.grab(altShift, XK_v));
        QVERIFY(other.grab(altShift | XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK, XK_v));
    }

    void registeringAgainReplacesTheChord() {
        OtherX11Client other;
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::registered);
        QCOMPARE(keys->registerHotKey(4, optionShiftM), GlobalHotKeys::Registration::registered);
        QVERIFY(other.grab(altShift, XK_v)); // the old chord was freed
        // One chord under two ids would fire only one of them.
        QCOMPARE(keys->registerHotKey(6, optionShiftM), GlobalHotKeys::Registration::taken);
    }

    void keyWithoutAKeysymIsUnmappable() {
        QCOMPARE(keys->registerHotKey(4, HotKeySpec{M::control | M::command, 122}),
                 GlobalHotKeys::Registration::unmappable);
    }

    void grabsFollowTheKeyboardMapping() {
        QCOMPARE(keys->registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::registered);

        // Move "v" to a key that has no symbols, as a layout change would.
        OtherX11Client other;
        xcb_connection_t* c = other.connection();
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
        QVERIFY(mapping);
        const int per = mapping->keysyms_per_keycode;
        const std::vector<xcb_keysym_t> original(xcb_get_keyboard_mapping_keysyms(mapping),
                                                 xcb_get_keyboard_mapping_keysyms(mapping) +
                                                     per * count);
        std::free(mapping);
        int vKey = -1, spare = -1;
        for (int i = 0; i < count; ++i) {
            const auto row = original.begin() + i * per;
            if (vKey < 0 && *row == XK_v) vKey = i;
            if (std::all_of(row, row + per, [](xcb_keysym_t s) { return s == 0; })) spare = i;
        }
        QVERIFY(vKey >= 0 && spare >= 0);
        auto setRow = [&](int index, const xcb_keysym_t* syms) {
            xcb_change_keyboard_mapping(c, 1, xcb_keycode_t(first + index), per, syms);
        };
        const std::vector<xcb_keysym_t> empty(per, 0);
        const int remapsBefore = keys->remaps();
        setRow(spare, original.data() + vKey * per);
        setRow(vKey, empty.data());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        struct Restore {
            std::function<void()> run;
            ~Restore() { run(); }
        } restore{[&] {
            setRow(vKey, original.data() + vKey * per);
            setRow(spare, empty.data());
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }};

        QTRY_VERIFY_WITH_TIMEOUT(keys->remaps() > remapsBefore, 10000);
        QVERIFY(xdotool({"key", "alt+shift+v"}));
        QCOMPARE(events(settle()), QStringLiteral("4 down, 4 up"));
        QVERIFY(!other.grab(altShift, XK_v)); // "v" now lives on the spare key, which is ours
        QVERIFY(other.grabKeycode(altShift, std::uint8_t(first + vKey))); // its old key is free
    }

    void withoutAnX11Display_data() {
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("sessionType");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wayland") << QByteArray("wayland-0") << QByteArray() << QByteArray(":0")
                                 << "Global hot keys need an X11 session — this is a Wayland "
                                    "session";
        QTest::newRow("wayland session type")
            << QByteArray() << QByteArray("Wayland") << QByteArray(":0")
            << "Global hot keys need an X11 session — this is a Wayland session";
        QTest::newRow("no display") << QByteArray() << QByteArray() << QByteArray()
                                    << "Global hot keys need an X11 session — no display is set";
        QTest::newRow("unreachable display")
            << QByteArray() << QByteArray("x11") << QByteArray(":4711")
            << "Global hot keys need an X11 session — cannot open display :4711";
    }
    void withoutAnX11Display() {
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, sessionType);
        QFETCH(QByteArray, display);
        QFETCH(QString, reason);
        EnvOverride waylandDisplay("WAYLAND_DISPLAY",
                                   wayland.isEmpty() ? nullptr : wayland.constData());
        EnvOverride type("XDG_SESSION_TYPE",
                         sessionType.isEmpty() ? nullptr : sessionType.constData());
        EnvOverride x11Display("DISPLAY", display.isEmpty() ? nullptr : display.constData());
        X11GlobalHotKeys none;
        QCOMPARE(none.unavailableReason(), std::optional(reason));
        QCOMPARE(none.registerHotKey(4, optionShiftV), GlobalHotKeys::Registration::unavailable);
        none.unregisterHotKey(4);
    }
};

QTEST_GUILESS_MAIN(TestX11GlobalHotKeys)
#include "TestX11GlobalHotKeys.moc"
