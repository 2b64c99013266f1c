#include "core/shell/HotKeyChords.h"

#include <QTest>

#include <set>

using namespace razu;

namespace {

using M = HotKeySpec::Modifiers;
constexpr M optionShift = M::option | M::shift;
const M allFour = M::control | M::option | M::shift | M::command;

} // namespace

Q_DECLARE_METATYPE(razu::HotKeySpec)

class TestHotKeyChords : public QObject {
    Q_OBJECT
private slots:
    void modifierBitsAreTheRegistrationMask() {
        QCOMPARE(M::command.rawValue, 0x100u);
        QCOMPARE(M::shift.rawValue, 0x200u);
        QCOMPARE(M::option.rawValue, 0x800u);
        QCOMPARE(M::control.rawValue, 0x1000u);
        QCOMPARE(HotKeySpec::defaultSummon.carbonFlags(), 0xA00u);
        QCOMPARE(HotKeySpec::defaultSummon.keyCode, 9u);
    }

    void keyTableIsOneToOne() {
        const auto& table = HotKeySpec::keyCodes();
        QCOMPARE(table.size(), size_t(41));
        std::set<std::uint32_t> codes;
        for (const auto& [name, code] : table) {
            QVERIFY2(codes.insert(code).second, qPrintable(name));
            QCOMPARE(HotKeySpec::nameForKeyCode(code), std::optional(name));
            QCOMPARE(HotKeySpec::codeForKeyName(name), std::optional(code));
        }
        QCOMPARE(HotKeySpec::nameForKeyCode(50), std::optional(QStringLiteral("`")));
        QCOMPARE(HotKeySpec::nameForKeyCode(10), std::nullopt);
    }

    void forms_data() {
        QTest::addColumn<HotKeySpec>("spec");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("glyphs");

        QTest::newRow("default summon") << HotKeySpec{optionShift, 9} << "option+shift+v"
                                        << "Alt+Shift+V";
        QTest::newRow("unnamed key")
            << HotKeySpec{M::control | M::command, 122} << "control+command+code122"
            << "Ctrl+Super+#122";
        QTest::newRow("all modifiers, space")
            << HotKeySpec{allFour, 49} << "control+option+shift+command+space"
            << "Ctrl+Alt+Shift+Super+Space";
        QTest::newRow("escape") << HotKeySpec{M::option, 53} << "option+escape"
                                << "Alt+Esc";
        QTest::newRow("shift command digit")
            << HotKeySpec{M::shift | M::command, 21} << "shift+command+4"
            << "Shift+Super+4";
        QTest::newRow("return") << HotKeySpec{M::control, 36} << "control+return"
                                << "Ctrl+Return";
        QTest::newRow("tab") << HotKeySpec{M::command, 48} << "command+tab"
                             << "Super+Tab";
        QTest::newRow("grave accent") << HotKeySpec{M::control, 50} << "control+`"
                                      << "Ctrl+`";
        QTest::newRow("code zero is a") << HotKeySpec{M::shift, 0} << "shift+a"
                                        << "Shift+A";
        QTest::newRow("largest code") << HotKeySpec{M::shift, 4294967295u} << "shift+code4294967295"
                                      << "Shift+#4294967295";
    }
    void forms() {
        QFETCH(HotKeySpec, spec);
        QFETCH(QString, stored);
        QFETCH(QString, glyphs);
        QCOMPARE(spec.string(), stored);
        QCOMPARE(spec.display(), glyphs);
        // The stored form of any chord with a modifier reads back as the same chord.
        QCOMPARE(HotKeySpec::fromString(stored), std::optional(spec));
        QCOMPARE(spec.encode(), QJsonValue(stored));
        const auto decoded = HotKeySpec::decode(QJsonValue(stored));
        QVERIFY(std::holds_alternative<HotKeySpec>(decoded));
        QCOMPARE(std::get<HotKeySpec>(decoded), spec);
    }

    void parsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<HotKeySpec>("spec");

        const HotKeySpec none{};
        QTest::newRow("words with spaces")
            << "Option + Shift + v" << true << HotKeySpec{optionShift, 9};
        QTest::newRow("key first") << "v+shift+option" << true << HotKeySpec{optionShift, 9};
        QTest::newRow("glyph pieces") << "⌥+⇧+V" << true << HotKeySpec{optionShift, 9};
        QTest::newRow("aliases") << "cmd+alt+ctrl+shift+return" << true << HotKeySpec{allFour, 36};
        QTest::newRow("opt alias, repeated")
            << "opt+option+⌘+ESCAPE" << true << HotKeySpec{M::option | M::command, 53};
        QTest::newRow("numbered key") << "option+code122" << true << HotKeySpec{M::option, 122};
        QTest::newRow("leading zeros") << "shift+code007" << true << HotKeySpec{M::shift, 7};
        QTest::newRow("empty pieces dropped") << "++option++v+" << true << HotKeySpec{M::option, 9};
        QTest::newRow("tab padding") << "\toption\t+\u00a0v" << true << HotKeySpec{M::option, 9};

        QTest::newRow("glyphs without separators") << "⌥⇧V" << false << none;
        QTest::newRow("bare key") << "v" << false << none;
        QTest::newRow("no key") << "option+shift" << false << none;
        QTest::newRow("two keys") << "option+a+b" << false << none;
        QTest::newRow("blank piece is a key") << "option+ +v" << false << none;
        QTest::newRow("code without number") << "option+code" << false << none;
        QTest::newRow("code with letters") << "option+code12x" << false << none;
        QTest::newRow("code too large") << "option+code4294967296" << false << none;
        QTest::newRow("code negative") << "option+code-1" << false << none;
        QTest::newRow("unbound marker") << "none" << false << none;
        QTest::newRow("empty") << "" << false << none;
        QTest::newRow("only separators") << "+++" << false << none;
        QTest::newRow("unknown key name") << "option+f1" << false << none;
        QTest::newRow("line break is not padding") << "option+v\n" << false << none;
    }
    void parsing() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(HotKeySpec, spec);
        const auto result = HotKeySpec::fromString(text);
        if (valid)
            QCOMPARE(result, std::optional(spec));
        else
            QCOMPARE(result, std::nullopt);
    }

    void decodingFailures() {
        const auto bad = HotKeySpec::decode(QJsonValue(QStringLiteral("option+shift")));
        QVERIFY(std::holds_alternative<QString>(bad));
        QCOMPARE(std::get<QString>(bad), QStringLiteral("unparseable hotkey spec option+shift"));
        QVERIFY(std::holds_alternative<QString>(HotKeySpec::decode(QJsonValue(9))));
    }

    void reservedReasons_data() {
        QTest::addColumn<HotKeySpec>("spec");
        QTest::addColumn<QString>("reason"); // empty: not reserved

        QTest::newRow("recorder annotate")
            << HotKeySpec{optionShift, 0} << "Alt+Shift+A is the browser recorder's annotate";
        QTest::newRow("recorder note")
            << HotKeySpec{optionShift, 45} << "Alt+Shift+N is the browser recorder's note";
        QTest::newRow("recorder pause")
            << HotKeySpec{optionShift, 35} << "Alt+Shift+P is the browser recorder's pause";
        QTest::newRow("recorder stop")
            << HotKeySpec{optionShift, 1} << "Alt+Shift+S is the browser recorder's stop";
        // Shift+Super+4 / 3 are this program's own area and screen chords here; no Linux
        // desktop binds them for its own screenshots.
        QTest::newRow("area") << HotKeySpec{M::shift | M::command, 21}
                              << "Shift+Super+4 captures an area";
        QTest::newRow("screen") << HotKeySpec{M::shift | M::command, 20}
                                << "Shift+Super+3 captures the screen";
        QTest::newRow("other area")
            << HotKeySpec{optionShift, 21} << "Alt+Shift+4 is kept for the area capture";
        QTest::newRow("other screen")
            << HotKeySpec{optionShift, 20} << "Alt+Shift+3 is kept for the screen capture";
        QTest::newRow("clipboard") << HotKeyMap::clipboard << "Alt+Shift+C snaps the clipboard";
        QTest::newRow("voice") << HotKeyMap::voice << "Alt+Shift+M is hold-to-talk";

        QTest::newRow("default summon is free") << HotKeySpec::defaultSummon << "";
        QTest::newRow("default pause is free") << HotKeyMap::defaultRewindPause << "";
        QTest::newRow("other modifiers on a reserved key") << HotKeySpec{M::option, 8} << "";
        QTest::newRow("command area without shift") << HotKeySpec{M::command, 21} << "";
    }
    void reservedReasons() {
        QFETCH(HotKeySpec, spec);
        QFETCH(QString, reason);
        const auto result = HotKeyMap::fixedReason(spec);
        if (reason.isEmpty())
            QCOMPARE(result, std::nullopt);
        else
            QCOMPARE(result, std::optional(reason));
    }

    void fixedChords() {
        QCOMPARE(HotKeyMap::clipboard.display(), QStringLiteral("Alt+Shift+C"));
        QCOMPARE(HotKeyMap::voice.display(), QStringLiteral("Alt+Shift+M"));
        QCOMPARE(HotKeyMap::defaultRewindPause.display(), QStringLiteral("Alt+Shift+H"));
        QStringList recorder;
        for (const auto& chord : HotKeyMap::recorderChords())
            recorder << chord.spec.display() + QLatin1Char(' ') + chord.verb;
        QCOMPARE(recorder, (QStringList{"Alt+Shift+A annotate", "Alt+Shift+N note",
                                        "Alt+Shift+P pause", "Alt+Shift+S stop"}));
        // The texts that name several chords at once.
        QCOMPARE(HotKeyMap::recorderChordsText(), QStringLiteral("Alt+Shift+A / N / P / S"));
        QCOMPARE(HotKeyMap::nativeCombosText(), QStringLiteral("Shift+Super+3 / Shift+Super+4"));
        QCOMPARE(HotKeySpec::keyLabel(QStringLiteral("escape")), QStringLiteral("Esc"));
    }
};

QTEST_APPLESS_MAIN(TestHotKeyChords)
#include "TestHotKeyChords.moc"
