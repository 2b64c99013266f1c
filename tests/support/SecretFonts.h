#pragma once

// The font files the tests that show secrets to the real recognizer draw in: the families
// Debian ships (Liberation 1 and 2, DejaVu, Noto, Droid, URW), named by their files so that
// what else the machine has installed (another font of the same family name, its own
// fontconfig rules) changes no case. A file that is not installed, or that draws no Latin
// letters (Droid's fallback font holds CJK alone), is skipped and named.

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace razu::test {

struct SecretFont {
    QString family; // the package's family, as the figures are counted: "Liberation 2"
    QString path;
    bool monospace = true;
    // DejaVu's regular faces and Liberation 2's Liberation Mono, which most desktops have: the
    // tests show them in every size, theme and screen, the other files in a part of that.
    bool common = false;

    // The file's name without its folder and type: "LiberationMono-Bold".
    QString name() const;
};

struct SecretFonts {
    QList<SecretFont> present;
    QStringList skipped; // the files of the table not drawn in, each with why
    // "skipped font files: ..." or empty.
    QString describeSkipped() const;
    // The families of the files present, in the table's order, and a family's files.
    QStringList families() const;
    QList<SecretFont> filesOf(const QString& family) const;
    // A row named after each family, with its name in the column "family".
    void addFamilyRows() const;
};

// The table's files that are installed and draw every printable ASCII character, monospace
// ones alone when asked. Needs the QGuiApplication.
SecretFonts secretFonts(bool monospaceOnly);

// A fontconfig configuration that knows one font file alone, for a program started with
// FONTCONFIG_FILE set to `file()`: whatever family or style it asks for, it draws in that file.
class OneFontConfig {
public:
    explicit OneFontConfig(const QString& fontFile);
    OneFontConfig(const OneFontConfig&) = delete;
    OneFontConfig& operator=(const OneFontConfig&) = delete;

    // Empty when the configuration could not be written.
    QString file() const { return file_; }

private:
    QTemporaryDir dir_;
    QString file_;
};

} // namespace razu::test
