#include "core/day/Palette.h"
#include "core/service/OutboxStore.h"
#include "core/shell/TodoList.h"

#include <QTest>

#include <optional>
#include <variant>

using namespace razu;

namespace razu {
// Let QCOMPARE show what differs.
inline char* toString(const PaletteInput& input) {
    QString text;
    if (const auto* capture = std::get_if<PaletteInput::Capture>(&input.value)) {
        if (const auto* note = std::get_if<PaletteCapture::Note>(&capture->capture.value))
            text = QStringLiteral("note [%1]").arg(note->text);
        else
            text = QStringLiteral("todo [%1]")
                       .arg(std::get<PaletteCapture::Todo>(capture->capture.value)
                                .items.join(QStringLiteral("] [")));
    } else if (const auto* command = std::get_if<PaletteInput::Command>(&input.value)) {
        text = QStringLiteral("command [%1] [%2]").arg(command->name, command->args);
    } else if (const auto* search = std::get_if<PaletteInput::Search>(&input.value)) {
        text = QStringLiteral("search [%1]").arg(search->query);
    } else {
        text = QStringLiteral("empty");
    }
    return qstrdup(text.toUtf8().constData());
}
} // namespace razu

namespace {

PaletteInput note(const QString& text) {
    return PaletteInput::capture(PaletteCapture::note(text));
}
PaletteInput todo(const QStringList& items) {
    return PaletteInput::capture(PaletteCapture::todo(items));
}

struct ParseCase {
    const char* name;
    QString text;
    PaletteInput expected;
};

const ParseCase parseCases[] = {
    {"empty text", "", PaletteInput::empty()},
    {"blanks", " \t\u00a0 ", PaletteInput::empty()},
    {"line breaks", "\n\r\n\u2028\u000b\u000c\u0085", PaletteInput::empty()},
    {"lone ?", "?", PaletteInput::empty()},
    {"? and blanks", "?   \t", PaletteInput::empty()},
    {"lone /", "/", PaletteInput::command("", "")},
    {"/ and blanks", "  /  ", PaletteInput::command("", "")},
    {"mixed-case name, blanks before args", "  /Forget   15  ",
     PaletteInput::command("forget", "15")},
    {"blank after the slash", "/ rewind pause", PaletteInput::command("rewind", "pause")},
    {"args keep inner blanks and case", "/promote acme/Q3 plan",
     PaletteInput::command("promote", "acme/Q3 plan")},
    {"name only", "/SETTINGS", PaletteInput::command("settings", "")},
    {"tab separates", "/forget\t60", PaletteInput::command("forget", "60")},
    {"line feed separates", "/remember\nline one\nline two",
     PaletteInput::command("remember", "line one\nline two")},
    {"CR LF does not separate", "/remember\r\nx", PaletteInput::command("remember\r\nx", "")},
    {"search keeps case", "? Quarterly Plan   ", PaletteInput::search("Quarterly Plan")},
    {"search with inner ?", "?a?b", PaletteInput::search("a?b")},
    {"two marked lines", "- milk\n- eggs", todo({"- milk", "- eggs"})},
    {"blank lines, blanks and trailing line feed", "\n  - milk \n\n\t\n- eggs\t\n",
     todo({"- milk", "- eggs"})},
    {"checkboxes keep their markers", "[ ] call Ann\n[X] send invoice\nbuy stamps",
     todo({"[ ] call Ann", "[X] send invoice", "buy stamps"})},
    {"one marked line of three", "- milk\neggs\nbread", note("- milk\neggs\nbread")},
    {"single marked line", "  - milk  ", note("- milk")},
    {"marked list starting with /", "/- milk\n- eggs", PaletteInput::command("-", "milk\n- eggs")},
    {"marked list starting with ?", "?- milk\n- eggs", PaletteInput::search("- milk\n- eggs")},
    {"CR LF list is one line", "- milk\r\n- eggs", note("- milk\r\n- eggs")},
    {"note keeps inner breaks and case", "\n  Call Ann\nabout Q3 \n", note("Call Ann\nabout Q3")},
    {"slash inside a note", "see a/b", note("see a/b")},
};

struct ForgetCase {
    QString args;
    std::optional<int> minutes;
};

const ForgetCase forgetCases[] = {
    {"", 5},
    {" \t\n ", 5},
    {"5", 5},
    {"05", 5},
    {"+5", 5},
    {"5m", 5},
    {"5 m", 5},
    {"5min", 5},
    {"5 mins", 5},
    {"5 minute", 5},
    {"5 Minutes", 5},
    {"15", 15},
    {"15m", 15},
    {"15 MIN", 15},
    {"15 minutes", 15},
    {"60", 60},
    {"60m", 60},
    {"60 mins", 60},
    {"1h", 60},
    {"1 H", 60},
    {"hour", 60},
    {"an hour", 60},
    {" An Hour ", 60},
    {"1 hour", 60},
    {"10", std::nullopt},
    {"30", std::nullopt},
    {"-5", std::nullopt},
    {"2h", std::nullopt},
    {"1 hours", std::nullopt},
    {"hours", std::nullopt},
    {"5.0", std::nullopt},
    {"five", std::nullopt},
    {"m", std::nullopt},
    {"min", std::nullopt},
    {"5 sec", std::nullopt},
    {"5 5", std::nullopt},
    {"+", std::nullopt},
    {"+-5", std::nullopt},
    {"\u0665", std::nullopt}, // an Arabic-Indic five is not a decimal digit here
    {"99999999999999999999", std::nullopt},
    {"9223372036854775807", std::nullopt},
    {"-9223372036854775808", std::nullopt},
    {"5 minutes m", std::nullopt},
};

CaptureHints sampleHints() {
    CaptureHints hints;
    hints.area = "Ctrl+Shift+1";
    hints.screen = "Ctrl+Shift+2";
    hints.clipboard = "Ctrl+Shift+3";
    hints.voice = "Ctrl+Shift+V";
    hints.voiceReady = false;
    hints.meeting = std::nullopt;
    hints.rewindPause = "Ctrl+Shift+P";
    return hints;
}

QStringList ids(const QList<PaletteCommand>& commands) {
    QStringList result;
    for (const PaletteCommand& command : commands)
        result.append(command.id);
    return result;
}

const QStringList allIds = {"razu-area", "razu-screen", "clipboard", "voice",
                            "record",    "stop",        "pause",     "resume",
                            "promote",   "open-board",  "rewind",    "forget",
                            "summarize", "remember",    "yesterday", "settings"};

} // namespace

class TestPalette : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(parseCases)); ++i)
            QTest::newRow(parseCases[i].name) << i;
    }
    void parse() {
        QFETCH(int, index);
        QCOMPARE(Palette::parse(parseCases[index].text), parseCases[index].expected);
    }

    void spoolPart() {
        QCOMPARE(PaletteCapture::note("Call Ann\nabout Q3").spoolPart(),
                 OutboxStore::SpoolPart::text("Call Ann\nabout Q3"));
        QCOMPARE(PaletteCapture::todo({"- milk", "[ ] eggs"}).spoolPart(),
                 OutboxStore::SpoolPart::todo("- milk\n[ ] eggs"));
        QCOMPARE(PaletteCapture::todo({"- milk"}).spoolPart(),
                 OutboxStore::SpoolPart::todo("- milk"));

        const PaletteInput parsed = Palette::parse("- milk\n\n  - eggs\n");
        const auto* capture = std::get_if<PaletteInput::Capture>(&parsed.value);
        QVERIFY(capture);
        QCOMPARE(capture->capture.spoolPart(), OutboxStore::SpoolPart::todo("- milk\n- eggs"));
    }

    void looksLikeTodoList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("2 of 3 marked") << "- a\n- b\nplain" << true;
        QTest::newRow("1 of 3 marked") << "- a\nb\nc" << false;
        QTest::newRow("1 of 2 marked: not more than half") << "- a\nb" << false;
        QTest::newRow("single marked line") << "- a" << false;
        QTest::newRow("upper-case X and empty box") << "[X] a\n[ ] b" << true;
        QTest::newRow("stars") << "* a\n* b" << true;
        QTest::newRow("marker needs its space") << "-a\n-b" << false;
        QTest::newRow("blanks around lines") << "  - a\t\n\t* b  " << true;
        QTest::newRow("blank lines do not count") << "- a\n \n\t\n\nb\n- c" << true;
        QTest::newRow("CR LF lines are one line") << "- a\r\n- b\r\n- c" << false;
        QTest::newRow("a lone CR does not split") << "- a\r- b" << false;
        QTest::newRow("CR then CR LF does not split") << "- a\r\r\n- b" << false;
        QTest::newRow("empty") << "" << false;
    }
    void looksLikeTodoList() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(razu::looksLikeTodoList(text), expected);
    }

    void commandTable() {
        const QList<PaletteCommand> bare = Palette::commands();
        QCOMPARE(ids(bare), allIds);
        for (const PaletteCommand& command : bare) {
            QVERIFY2(!command.hotkey, qPrintable(command.id));
            QCOMPARE(command.title, QString(command.id).replace('-', ' '));
        }
        QCOMPARE(bare.at(4),
                 (PaletteCommand{"record", "record", "record a meeting \u2014 mic + system audio",
                                 std::nullopt}));

        const QList<PaletteCommand> hinted = Palette::commands(sampleHints());
        QCOMPARE(ids(hinted), allIds);
        QStringList labels;
        for (const PaletteCommand& command : hinted)
            labels.append(command.hotkey.value_or("-"));
        QCOMPARE(labels, (QStringList{"Ctrl+Shift+1", "Ctrl+Shift+2", "Ctrl+Shift+3",
                                      "hold Ctrl+Shift+V", "-", "-", "-", "-", "-", "-",
                                      "Ctrl+Shift+P", "-", "-", "-", "-", "-"}));

        CaptureHints bound = sampleHints();
        bound.meeting = "Ctrl+Shift+M";
        bound.rewindPause = std::nullopt;
        bound.voiceReady = true;
        const QList<PaletteCommand> other = Palette::commands(bound);
        QCOMPARE(other.at(3).hotkey, std::optional<QString>("hold Ctrl+Shift+V"));
        QCOMPARE(other.at(4).hotkey, std::optional<QString>("Ctrl+Shift+M"));
        QCOMPARE(other.at(10).hotkey, std::nullopt);
    }

    void suggestions_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty") << "" << allIds;
        QTest::newRow("lone slash") << " / " << allIds;
        QTest::newRow("razu") << "razu" << QStringList{"razu-area", "razu-screen"};
        QTest::newRow("title with a space") << "razu a" << QStringList{"razu-area"};
        QTest::newRow("id with a dash") << "razu-area" << QStringList{"razu-area"};
        QTest::newRow("slash, case")
            << "/RE" << QStringList{"record", "resume", "rewind", "remember"};
        QTest::newRow("s") << "s" << QStringList{"stop", "summarize", "settings"};
        QTest::newRow("open: hints do not match") << "open" << QStringList{"open-board"};
        QTest::newRow("slash then blank") << "/ open b" << QStringList{"open-board"};
        QTest::newRow("name with arguments") << "/forget 15" << QStringList{};
        QTest::newRow("no match") << "xyz" << QStringList{};
    }
    void suggestions() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(Palette::suggestions(query)), expected);
    }

    void suggestionsCarryHints() {
        const QList<PaletteCommand> found = Palette::suggestions("clip", sampleHints());
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).hotkey, std::optional<QString>("Ctrl+Shift+3"));
    }

    void forgetMinutes_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(forgetCases)); ++i)
            QTest::newRow(qPrintable("[" + forgetCases[i].args + "]")) << i;
    }
    void forgetMinutes() {
        QFETCH(int, index);
        QCOMPARE(Palette::forgetMinutes(forgetCases[index].args), forgetCases[index].minutes);
    }
};

QTEST_GUILESS_MAIN(TestPalette)
#include "TestPalette.moc"
