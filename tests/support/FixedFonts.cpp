#include "support/FixedFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>

namespace razu::test {

namespace {

// fonts-dejavu-core and fonts-liberation2, whole.
constexpr const char* kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf",
};

// The generic names a desktop or Qt asks for, and the family each one is here.
QByteArray alias(const char* generic, const char* family) {
    return QByteArray("  <alias binding=\"same\"><family>") + generic +
           "</family><prefer><family>" + family + "</family></prefer></alias>\n";
}

} // namespace

FixedFonts::FixedFonts() {
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder for the fonts");
        return;
    }
    const QString fonts = dir_.filePath(QStringLiteral("fonts"));
    QDir().mkpath(fonts);
    for (const char* file : kFontFiles) {
        const QString path = QString::fromLatin1(file);
        if (!QFileInfo(path).isFile()) {
            error_ =
                QStringLiteral("the font file %1 is missing (scripts/setup installs it)").arg(path);
            return;
        }
        if (!QFile::link(path, fonts + QLatin1Char('/') + QFileInfo(path).fileName())) {
            error_ = QStringLiteral("cannot link %1 into %2").arg(path, fonts);
            return;
        }
    }
    // No system configuration is read: its rules, and the folders it names, are the machine's.
    QByteArray config = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                        "<fontconfig>\n  <dir>" +
                        fonts.toHtmlEscaped().toUtf8() + "</dir>\n  <cachedir>" +
                        dir_.filePath(QStringLiteral("cache")).toHtmlEscaped().toUtf8() +
                        "</cachedir>\n";
    for (const char* generic : {"Sans Serif", "sans-serif", "sans"})
        config += alias(generic, "DejaVu Sans");
    config += alias("serif", "DejaVu Serif");
    for (const char* generic : {"monospace", "mono"})
        config += alias(generic, "DejaVu Sans Mono");
    config += "  <match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">"
              "<string>DejaVu Sans</string></edit></match>\n"
              "  <match target=\"font\">\n"
              "    <edit name=\"antialias\" mode=\"assign\"><bool>true</bool></edit>\n"
              "    <edit name=\"hinting\" mode=\"assign\"><bool>true</bool></edit>\n"
              "    <edit name=\"hintstyle\" mode=\"assign\"><const>hintslight</const></edit>\n"
              "    <edit name=\"rgba\" mode=\"assign\"><const>none</const></edit>\n"
              "  </match>\n"
              "</fontconfig>\n";
    QFile file(dir_.filePath(QStringLiteral("fonts.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        error_ = QStringLiteral("cannot write %1").arg(file.fileName());
        return;
    }
    file.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(file.fileName()));
}

QStringList FixedFonts::otherFamilies() {
    const QStringList known = {
        QStringLiteral("DejaVu Sans"),     QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("DejaVu Serif"),    QStringLiteral("Liberation Mono"),
        QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"),
        QStringLiteral("Sans Serif"),      QStringLiteral("Serif"),
        QStringLiteral("Monospace")};
    QStringList others;
    for (const QString& family : QFontDatabase::families())
        if (!known.contains(family, Qt::CaseInsensitive)) others << family;
    return others;
}

} // namespace razu::test
