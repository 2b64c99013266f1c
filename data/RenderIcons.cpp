// Draws the program's icons for the desktop's icon theme from the tray's own drawing, at
// build time: razu-render-icons FOLDER SIZE... writes into FOLDER, laid out as the hicolor
// theme's folders,
//  - SIZExSIZE/apps/brisquel-razu.png for each size: the tray's picture without its dots;
//  - scalable/apps/brisquel-razu.svg: the same sparkle as a vector drawing, its outline
//    stroked and the shape filled over it;
//  - symbolic/apps/brisquel-razu-symbolic.svg: the shape alone in one colour, which desktops
//    that use symbolic icons colour to match their theme.

#include "app/shell/StatusItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainterPath>
#include <QPalette>
#include <QStringList>

#include <cstdio>

namespace {

QString number(double value) {
    return QString::number(value, 'g', 6);
}

// The path as SVG path data: moves, cubic curves and lines, closed at the end.
QString pathData(const QPainterPath& path) {
    QStringList parts;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            parts << QStringLiteral("M%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isLineTo()) {
            parts << QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            parts << QStringLiteral("C%1 %2 %3 %4 %5 %6")
                         .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                              number(end.y));
            i += 2;
        }
    }
    return parts.join(QLatin1Char(' ')) + QStringLiteral(" Z");
}

QString hex(const QColor& color) {
    return color.name(QColor::HexRgb);
}

bool writeText(const QString& file, const QString& text) {
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) return false;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = text.toUtf8();
    return out.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [SIZE...]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QString name = QLatin1String(razu::StatusItem::iconName);

    for (int i = 2; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size <= 0) {
            std::fprintf(stderr, "razu-render-icons: not a size: %s\n", argv[i]);
            return 2;
        }
        const QString file =
            folder.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name));
        // The dots take the palette's accent; without dots it is not used.
        const QImage image =
            razu::StatusItem::iconImage(size, razu::StatusDots{}, std::nullopt, QPalette());
        if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "razu-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }

    const QString path = pathData(razu::StatusItem::sparklePath());
    const razu::StatusItem::SparkleStyle style = razu::StatusItem::sparkleStyle();
    const QString canvas = number(style.canvas);
    const QString scalable =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" "
                       "viewBox=\"0 0 %1 %1\">\n"
                       "  <path d=\"%2\" fill=\"none\" stroke=\"%3\" stroke-opacity=\"%4\" "
                       "stroke-width=\"%5\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n"
                       "  <path d=\"%2\" fill=\"%6\"/>\n"
                       "</svg>\n")
            .arg(canvas, path, hex(style.outline), number(style.outline.alphaF()),
                 number(style.outlineWidth), hex(style.fill));
    // The shape fills most of its 16-unit box; the symbolic icon is that box.
    const double box = 16;
    const double margin = (style.canvas - box) / 2;
    const QString symbolic =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" "
                       "viewBox=\"%1 %1 %2 %2\">\n"
                       "  <path d=\"%3\" fill=\"#2e3436\"/>\n"
                       "</svg>\n")
            .arg(number(margin), number(box), path);
    const QString scalableFile = folder.filePath(QStringLiteral("scalable/apps/%1.svg").arg(name));
    const QString symbolicFile =
        folder.filePath(QStringLiteral("symbolic/apps/%1-symbolic.svg").arg(name));
    if (!writeText(scalableFile, scalable) || !writeText(symbolicFile, symbolic)) {
        std::fprintf(stderr, "razu-render-icons: cannot write the SVG icons into %s\n",
                     qPrintable(folder.path()));
        return 1;
    }
    return 0;
}
