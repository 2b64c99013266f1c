#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace razu::test {

// Points fontconfig, for this process and the processes it starts, at a fixed set of font
// files (DejaVu's core fonts and Liberation's, which scripts/setup installs) with a private
// configuration: the desktop's UI font ("Sans Serif", sans-serif) is DejaVu Sans, the
// monospace one DejaVu Sans Mono, any other family asked for falls back to DejaVu Sans, and
// the glyphs one font lacks are looked for in the set alone. What else the machine has
// installed (other fonts, its own fontconfig rules) changes neither metrics nor coverage.
// Make it before the QApplication and keep it for the process's life.
class FixedFonts {
public:
    FixedFonts();
    FixedFonts(const FixedFonts&) = delete;
    FixedFonts& operator=(const FixedFonts&) = delete;

    // Empty when fontconfig was pointed at the set; otherwise why not (a font file missing).
    QString error() const { return error_; }

    // The families QFontDatabase knows beside those of the set and Qt's generic names ("Sans
    // Serif", "Serif", "Monospace"): none once the set is in use. Needs the QGuiApplication.
    static QStringList otherFamilies();

private:
    QTemporaryDir dir_;
    QString error_;
};

} // namespace razu::test

// QTEST_MAIN for a test of widgets, with the fixed fonts in use.
#define RAZU_QTEST_MAIN_FIXED_FONTS(TestObject)                                                    \
    int main(int argc, char** argv) {                                                              \
        const razu::test::FixedFonts fonts;                                                        \
        if (!fonts.error().isEmpty()) {                                                            \
            qCritical("%s", qPrintable(fonts.error()));                                            \
            return 1;                                                                              \
        }                                                                                          \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
