#include "support/SecretFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRawFont>
#include <QTest>

namespace razu::test {

namespace {

struct Entry {
    const char* family;
    const char* path;
    bool monospace;
    bool common;
};

// Regular and bold faces of each family's monospace fonts, and a proportional one of each.
constexpr Entry kTable[] = {
    {"DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", true, true},
    {"DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf", true, false},
    {"DejaVu", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", false, true},
    {"Liberation 2", "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf", true,
     true},
    {"Liberation 2", "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf", true, false},
    {"Liberation 2", "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", false,
     false},
    {"Liberation 1", "/usr/share/fonts/truetype/liberation/LiberationMono-Regular.ttf", true,
     false},
    {"Liberation 1", "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf", true, false},
    {"Liberation 1", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", false,
     false},
    {"Noto", "/usr/share/fonts/truetype/noto/NotoMono-Regular.ttf", true, false},
    {"Noto", "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf", true, false},
    {"Noto", "/usr/share/fonts/truetype/noto/NotoSansMono-Bold.ttf", true, false},
    {"Noto", "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf", false, false},
    {"Droid", "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", false, false},
    {"URW", "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Regular.otf", true, false},
    {"URW", "/usr/share/fonts/opentype/urw-base35/NimbusMonoPS-Bold.otf", true, false},
    {"URW", "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", false, false},
};

} // namespace

QString SecretFont::name() const {
    return QFileInfo(path).completeBaseName();
}

QString SecretFonts::describeSkipped() const {
    return skipped.isEmpty()
               ? QString()
               : QStringLiteral("skipped font files: ") + skipped.join(QStringLiteral(", "));
}

QStringList SecretFonts::families() const {
    QStringList names;
    for (const SecretFont& font : present)
        if (!names.contains(font.family)) names.append(font.family);
    return names;
}

QList<SecretFont> SecretFonts::filesOf(const QString& family) const {
    QList<SecretFont> files;
    for (const SecretFont& font : present)
        if (font.family == family) files.append(font);
    return files;
}

void SecretFonts::addFamilyRows() const {
    QTest::addColumn<QString>("family");
    for (const QString& family : families())
        QTest::newRow(qPrintable(family)) << family;
}

SecretFonts secretFonts(bool monospaceOnly) {
    SecretFonts fonts;
    for (const Entry& e : kTable) {
        if (monospaceOnly && !e.monospace) continue;
        const QString path = QString::fromLatin1(e.path);
        if (!QFileInfo(path).isFile()) {
            fonts.skipped.append(path + QStringLiteral(" (not installed)"));
            continue;
        }
        const QRawFont font(path, 12);
        bool latin = font.isValid();
        for (char32_t c = U' ' + 1; latin && c < U'\x7f'; ++c)
            latin = font.supportsCharacter(c);
        if (!latin) {
            fonts.skipped.append(path + QStringLiteral(" (draws no Latin letters)"));
            continue;
        }
        fonts.present.append({QString::fromLatin1(e.family), path, e.monospace, e.common});
    }
    return fonts;
}

OneFontConfig::OneFontConfig(const QString& fontFile) {
    if (!dir_.isValid()) return;
    const QString fonts = dir_.filePath(QStringLiteral("fonts"));
    if (!QDir().mkpath(fonts) ||
        !QFile::link(fontFile, fonts + u'/' + QFileInfo(fontFile).fileName()))
        return;
    // No system configuration is read: its rules, and the folders it names, are the machine's.
    const QByteArray config =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
        "  <dir>" +
        fonts.toHtmlEscaped().toUtf8() + "</dir>\n  <cachedir>" +
        dir_.filePath(QStringLiteral("cache")).toHtmlEscaped().toUtf8() +
        "</cachedir>\n"
        "  <match target=\"font\">\n"
        "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
        "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
        "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
        "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
        "  </match>\n"
        "</fontconfig>\n";
    QFile file(dir_.filePath(QStringLiteral("fonts.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) return;
    file_ = file.fileName();
}

} // namespace razu::test
