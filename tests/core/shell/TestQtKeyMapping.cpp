#include "core/shell/QtKeyMapping.h"

#include <QTest>

#include <map>
#include <set>

using namespace razu;

namespace {

using M = HotKeySpec::Modifiers;

std::set<std::uint32_t> tableCodes() {
    std::set<std::uint32_t> codes;
    for (const auto& entry : HotKeySpec::keyCodes())
        codes.insert(entry.second);
    return codes;
}

} // namespace

Q_DECLARE_METATYPE(razu::HotKeySpec::Modifiers)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

class TestQtKeyMapping : public QObject {
    Q_OBJECT
private slots:
    void modifiers_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("qt");
        QTest::addColumn<M>("mask");
        QTest::newRow("none") << Qt::KeyboardModifiers() << M{};
        QTest::newRow("control") << Qt::KeyboardModifiers(Qt::ControlModifier) << M::control;
        QTest::newRow("alt is option") << Qt::KeyboardModifiers(Qt::AltModifier) << M::option;
        QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << M::shift;
        QTest::newRow("meta is command") << Qt::KeyboardModifiers(Qt::MetaModifier) << M::command;
        QTest::newRow("all four") << (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier |
                                      Qt::MetaModifier)
                                  << (M::control | M::option | M::shift | M::command);
        QTest::newRow("keypad and group switch are not modifiers")
            << (Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::AltModifier) << M::option;
    }
    void modifiers() {
        QFETCH(Qt::KeyboardModifiers, qt);
        QFETCH(M, mask);
        QCOMPARE(QtKeyMapping::modifiers(qt).rawValue, mask.rawValue);
    }

    // Every Qt key that yields a code names the same key as the table does, and every key
    // of the table can be typed.
    void qtKeysAgreeWithTheTable() {
        std::map<int, QString> specials = {
            {Qt::Key_Return, QStringLiteral("return")}, {Qt::Key_Tab, QStringLiteral("tab")},
            {Qt::Key_Backtab, QStringLiteral("tab")},   {Qt::Key_Space, QStringLiteral("space")},
            {Qt::Key_Escape, QStringLiteral("escape")},
        };
        std::set<std::uint32_t> reached;
        std::vector<int> keys;
        for (int key = Qt::Key_Space; key <= Qt::Key_ydiaeresis; ++key)
            keys.push_back(key);
        for (int key = Qt::Key_Escape; key <= Qt::Key_Direction_R; ++key)
            keys.push_back(key);
        for (int key : keys) {
            const auto code = QtKeyMapping::keyCodeForQtKey(key);
            if (!code) continue;
            const QString expected =
                specials.count(key) ? specials[key] : QString(QChar(key)).toLower();
            QCOMPARE(HotKeySpec::nameForKeyCode(*code), std::optional(expected));
            reached.insert(*code);
        }
        QCOMPARE(reached, tableCodes());
        QCOMPARE(QtKeyMapping::keyCodeForQtKey(Qt::Key_Enter), std::nullopt);
        QCOMPARE(QtKeyMapping::keyCodeForQtKey(Qt::Key_F5), std::nullopt);
        QCOMPARE(QtKeyMapping::keyCodeForQtKey(Qt::Key_Minus), std::nullopt);
    }

    // Each key of the table sits at exactly one place on the keyboard.
    void scanCodesCoverTheTableOnce() {
        std::map<std::uint32_t, int> places;
        for (std::uint32_t scan = 0; scan < 256; ++scan)
            if (const auto code = QtKeyMapping::keyCodeForScanCode(scan)) ++places[*code];
        QCOMPARE(places.size(), tableCodes().size());
        for (const auto& [code, count] : places)
            QVERIFY2(count == 1, qPrintable(QString::number(code)));
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(38), std::optional<std::uint32_t>(0));  // a
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(55), std::optional<std::uint32_t>(9));  // v
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(13), std::optional<std::uint32_t>(21)); // 4
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(49), std::optional<std::uint32_t>(50)); // `
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(65), std::optional<std::uint32_t>(49)); // space
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(9), std::optional<std::uint32_t>(53));  // Esc
        QCOMPARE(QtKeyMapping::keyCodeForScanCode(104), std::nullopt); // keypad Enter
    }

    void keyCode_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("qtModifiers");
        QTest::addColumn<int>("scan");
        QTest::addColumn<std::optional<std::uint32_t>>("code");
        using C = std::optional<std::uint32_t>;
        const Qt::KeyboardModifiers none;
        const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;

        QTest::newRow("letter without a scan code") << int(Qt::Key_V) << altShift << 0 << C(9);
        QTest::newRow("the layout's letter wins over its place (AZERTY A)")
            << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::AltModifier) << 24 << C(0);
        QTest::newRow("US Shift+4 gives a dollar")
            << int(Qt::Key_Dollar) << altShift << 13 << C(21);
        QTest::newRow("AZERTY digit key unshifted")
            << int(Qt::Key_Ampersand) << Qt::KeyboardModifiers(Qt::AltModifier) << 10 << C(18);
        QTest::newRow("Cyrillic ef at the A key")
            << 0x0424 << Qt::KeyboardModifiers(Qt::ControlModifier) << 38 << C(0);
        QTest::newRow("US Shift+grave gives a tilde")
            << int(Qt::Key_AsciiTilde) << altShift << 49 << C(50);
        QTest::newRow("AZERTY comma at the US m place is no m")
            << int(Qt::Key_Comma) << Qt::KeyboardModifiers(Qt::AltModifier) << 58 << C();
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << altShift << 23 << C(48);
        QTest::newRow("escape with a modifier")
            << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::AltModifier) << 9 << C(53);
        QTest::newRow("keypad digit is not the digit")
            << int(Qt::Key_4) << (Qt::KeypadModifier | Qt::ControlModifier) << 83 << C();
        QTest::newRow("keypad Enter is not return") << int(Qt::Key_Enter) << none << 104 << C();
        QTest::newRow("function key") << int(Qt::Key_F5) << altShift << 71 << C();
        QTest::newRow("unknown key off the table")
            << int(Qt::Key_unknown) << altShift << 200 << C();
    }
    void keyCode() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, qtModifiers);
        QFETCH(int, scan);
        QFETCH(std::optional<std::uint32_t>, code);
        QCOMPARE(QtKeyMapping::keyCode(key, qtModifiers, std::uint32_t(scan)), code);
    }

    void modifierKeys() {
        for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_AltGr,
                        Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_CapsLock, Qt::Key_NumLock})
            QVERIFY2(QtKeyMapping::isModifierKey(key), qPrintable(QString::number(key, 16)));
        for (int key : {Qt::Key_A, Qt::Key_Escape, Qt::Key_Space, Qt::Key_F1, Qt::Key_unknown})
            QVERIFY2(!QtKeyMapping::isModifierKey(key), qPrintable(QString::number(key, 16)));
    }

    // The desktop's screenshot key is named as the desktop's, with whatever modifiers came
    // with it (Alt+Print arrives as SysRq); other keys have no such reason.
    void desktopKeys() {
        QCOMPARE(QtKeyMapping::desktopKeyReason(Qt::Key_Print, Qt::NoModifier),
                 std::optional<QString>("Print is the desktop's own screenshot key"));
        QCOMPARE(QtKeyMapping::desktopKeyReason(Qt::Key_Print, Qt::ShiftModifier),
                 std::optional<QString>("Shift+Print is the desktop's own screenshot key"));
        QCOMPARE(QtKeyMapping::desktopKeyReason(Qt::Key_SysReq, Qt::AltModifier),
                 std::optional<QString>("Alt+Print is the desktop's own screenshot key"));
        QCOMPARE(QtKeyMapping::desktopKeyReason(Qt::Key_4, Qt::ShiftModifier | Qt::MetaModifier),
                 std::nullopt);
    }
};

QTEST_APPLESS_MAIN(TestQtKeyMapping)
#include "TestQtKeyMapping.moc"
