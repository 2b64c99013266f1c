// No symbol the program shows is drawn as an empty box. The test runs on a fixed set of fonts
// every Debian desktop has (DejaVu's core fonts and Liberation; fontconfig is pointed at those
// files alone, so other installed fonts neither draw a symbol nor change the stand-ins), reads
// every non-ASCII character out of the program's string and character literals, and checks
// that the fonts the program draws with (the desktop's UI font and its monospace font, with
// their fallbacks) draw each one, or draw the stand-in put in its place.

#include "app/base/DisplaySymbols.h"
#include "support/FixedFonts.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMap>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

// Where each non-ASCII character occurs in the literals of the sources under `root`:
// "file:line" by character. Comments are skipped; escapes \u and \U are read as the
// characters they stand for.
QMap<char32_t, QStringList> literalCharacters(const QString& root) {
    QMap<char32_t, QStringList> found;
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<uint> text = QString::fromUtf8(file.readAll()).toUcs4();
        const QString name = path.mid(root.size() + 1);
        int line = 1;
        const auto note = [&](char32_t c) {
            if (c >= 0x80) found[c].append(name + QLatin1Char(':') + QString::number(line));
        };
        const auto isWord = [](uint c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '_';
        };
        qsizetype i = 0;
        const qsizetype n = text.size();
        const auto at = [&](qsizetype k) -> uint { return k < n ? text[k] : 0; };
        while (i < n) {
            const uint c = text[i];
            if (c == '\n') {
                ++line;
                ++i;
            } else if (c == '/' && at(i + 1) == '/') {
                while (i < n && text[i] != '\n')
                    ++i;
            } else if (c == '/' && at(i + 1) == '*') {
                i += 2;
                while (i < n && !(text[i] == '*' && at(i + 1) == '/')) {
                    if (text[i] == '\n') ++line;
                    ++i;
                }
                i += 2;
            } else if (c == '"' && i > 0 && text[i - 1] == 'R') {
                // A raw string: R"delimiter( ... )delimiter"
                qsizetype open = i + 1;
                QString delimiter;
                while (open < n && text[open] != '(')
                    delimiter.append(QChar(text[open++]));
                const QList<uint> close =
                    (QLatin1Char(')') + delimiter + QLatin1Char('"')).toUcs4();
                i = open + 1;
                while (i < n && text.mid(i, close.size()) != close) {
                    if (text[i] == '\n') ++line;
                    note(text[i++]);
                }
                i += close.size();
            } else if (c == '"' || (c == '\'' && !(i > 0 && isWord(text[i - 1]) &&
                                                   !(text[i - 1] == 'u' || text[i - 1] == 'U' ||
                                                     text[i - 1] == 'L')))) {
                // A string or a character literal (a ' after a digit separates digits).
                const uint quote = c;
                ++i;
                while (i < n && text[i] != quote && text[i] != '\n') {
                    if (text[i] == '\\') {
                        const uint kind = at(i + 1);
                        const int digits = kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
                        if (digits) {
                            bool ok = false;
                            const uint value = QString::fromUcs4(reinterpret_cast<const char32_t*>(
                                                                     text.constData() + i + 2),
                                                                 digits)
                                                   .toUInt(&ok, 16);
                            if (ok) note(value);
                            i += 2 + digits;
                        } else {
                            i += 2;
                        }
                        continue;
                    }
                    note(text[i++]);
                }
                ++i;
            } else {
                ++i;
            }
        }
    }
    return found;
}

// Characters that are never drawn as a glyph of their own.
bool invisible(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

QString hex(char32_t c) {
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestDisplaySymbols : public QObject {
    Q_OBJECT
private slots:
    // The fonts are the fixed set: the desktop's fonts are DejaVu's, and nothing else is there
    // to draw a symbol.
    void onlyTheFixedFonts() {
        const QStringList others = FixedFonts::otherFamilies();
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QStringLiteral(", "))));
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
                 QStringLiteral("DejaVu Sans Mono"));
    }

    void everyCharacterTheProgramShowsIsDrawn() {
        const QList<QFont> fonts = {QApplication::font(),
                                    QFontDatabase::systemFont(QFontDatabase::FixedFont)};
        // The check can fail: these fonts have no glyph for the file row's symbol.
        for (const QFont& font : fonts)
            QVERIFY2(!DisplaySymbols::drawable(U'\u2398', font), qPrintable(font.family()));

        const QMap<char32_t, QStringList> found =
            literalCharacters(QStringLiteral(RAZU_SOURCE_DIR));
        // The sources are read: the hub's symbols are among what was found.
        QVERIFY(found.contains(U'\u2398') && found.contains(U'\u2317') &&
                found.contains(U'\u29c9') && found.contains(U'\u2014'));

        QStringList boxes;
        for (auto it = found.cbegin(); it != found.cend(); ++it) {
            const char32_t c = it.key();
            if (invisible(c)) continue;
            for (const QFont& font : fonts) {
                const QString shown = DisplaySymbols::shown(QString::fromUcs4(&c, 1), font);
                bool drawn = !shown.isEmpty();
                for (const char32_t s : shown.toUcs4())
                    drawn = drawn && DisplaySymbols::drawable(s, font);
                if (!drawn)
                    boxes << QStringLiteral("%1 %2 in %3 (%4)")
                                 .arg(hex(c), QString::fromUcs4(&c, 1), font.family(),
                                      it.value().first());
            }
        }
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(QStringLiteral("\n"))));
    }

    // A symbol the font has is kept; one it lacks gives way to a stand-in it has; other
    // text is left alone.
    void standInsOnlyWhereTheFontLacksTheSymbol() {
        const QFont font = QApplication::font();
        QCOMPARE(DisplaySymbols::shown(QStringLiteral("\u2398 report.pdf"), font),
                 QStringLiteral("\u25a4 report.pdf"));
        QCOMPARE(DisplaySymbols::shown(QStringLiteral("\u2317 Core \u00b7 \u23f8 pause"), font),
                 QStringLiteral("# Core \u00b7 \u2016 pause"));
        const QString plain = QStringLiteral("\u25a3 entry \u2014 \u00b6 note \U0001F44D");
        QCOMPARE(DisplaySymbols::shown(plain, font), plain);
        for (const DisplaySymbols::Substitute& substitute : DisplaySymbols::table()) {
            const QString symbol = QString::fromUcs4(&substitute.symbol, 1);
            const QString shown = DisplaySymbols::shown(symbol, font);
            if (DisplaySymbols::drawable(substitute.symbol, font))
                QCOMPARE(shown, symbol);
            else
                QVERIFY2(substitute.standIns.contains(shown), qPrintable(hex(substitute.symbol)));
            QVERIFY2(substitute.standIns.last().toUcs4().constLast() < 0x80,
                     "the last stand-in is ASCII");
        }
    }
};

int main(int argc, char** argv) {
    const FixedFonts fonts;
    if (!fonts.error().isEmpty()) {
        qCritical("%s", qPrintable(fonts.error()));
        return 1;
    }
    QApplication app(argc, argv);
    TestDisplaySymbols test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestDisplaySymbols.moc"
