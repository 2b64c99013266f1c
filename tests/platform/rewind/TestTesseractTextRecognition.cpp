#include "core/base/SerialQueue.h"
#include "core/base/Text.h"
#include "core/rewind/FrameScale.h"
#include "platform/linux/SerialOpenMp.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "support/StderrCapture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

using namespace razu;
using razu::platform::TesseractTextRecognition;
using razu::platform::TextRecognition;
using Line = RewindScrubber::Line;
using razu::test::StderrCapture;
using EngineLine = TesseractTextRecognition::EngineLine;

Q_DECLARE_METATYPE(QList<EngineLine>)

namespace {

struct Drawn {
    QString text;
    // Where the ink of the text lies, normalised like the recognised boxes.
    QRectF box;
};

class Canvas {
public:
    explicit Canvas(QSize size, QColor background = Qt::white)
        : image_(size, QImage::Format_RGB32) {
        image_.fill(background);
    }

    void fill(const QRect& area, QColor colour) {
        QPainter painter(&image_);
        painter.fillRect(area, colour);
    }

    // A one-pixel line, as a table's rules are drawn.
    void line(QPoint from, QPoint to, QColor colour) {
        QPainter painter(&image_);
        painter.setPen(colour);
        painter.drawLine(from, to);
    }

    // Draws text with its baseline starting at `origin` and remembers where its ink went.
    void write(const QString& text, QPoint origin, int pixelSize = 22, QColor colour = Qt::black,
               const QString& family = QStringLiteral("DejaVu Sans")) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        QPainter painter(&image_);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(origin, text);
        const QRectF ink = QFontMetricsF(font, &image_).tightBoundingRect(text).translated(origin);
        const double w = image_.width();
        const double h = image_.height();
        drawn_.append({text, QRectF(ink.x() / w, ink.y() / h, ink.width() / w, ink.height() / h)});
    }

    const QImage& image() const { return image_; }
    const QList<Drawn>& drawn() const { return drawn_; }

private:
    QImage image_;
    QList<Drawn> drawn_;
};

// Four lines: the highest lies to the right of the others, one is light on dark.
Canvas documentCanvas() {
    Canvas canvas(QSize(1200, 800));
    canvas.write(QStringLiteral("Meeting notes for Tuesday"), QPoint(640, 120));
    canvas.write(QStringLiteral("Quarterly report ready"), QPoint(40, 260));
    canvas.fill(QRect(0, 420, 1200, 120), QColor(30, 30, 30));
    canvas.write(QStringLiteral("Deploy finished in 42 seconds"), QPoint(40, 490), 22,
                 QColor(225, 225, 225));
    canvas.write(QStringLiteral("Invoice 4021 paid"), QPoint(40, 700));
    return canvas;
}

QStringList textsOf(const QList<Line>& lines) {
    QStringList texts;
    for (const Line& line : lines)
        texts.append(line.text);
    return texts;
}

// The engine reads the edge of a filled area as a line of blanks now and then; blanks count
// as text and pass through, so the checks against what was drawn look past them.
QList<Line> visible(const QList<Line>& lines) {
    QList<Line> kept;
    for (const Line& line : lines)
        if (!line.text.trimmed().isEmpty()) kept.append(line);
    return kept;
}

QStringList textsOf(const QList<Drawn>& drawn) {
    QStringList texts;
    for (const Drawn& d : drawn)
        texts.append(d.text);
    return texts;
}

// Each edge of a recognised box lies within a few pixels of the drawn ink.
bool closeTo(const QRectF& box, const QRectF& ink, QSize image) {
    const double dx = 5.0 / image.width();
    const double dy = 5.0 / image.height();
    return qAbs(box.left() - ink.left()) <= dx && qAbs(box.right() - ink.right()) <= dx &&
           qAbs(box.top() - ink.top()) <= dy && qAbs(box.bottom() - ink.bottom()) <= dy;
}

QString describe(const QRectF& r) {
    return QStringLiteral("(%1, %2, %3 x %4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Letters and digits only, in lower case: what is compared when the engine's punctuation and
// blanks may differ from what was drawn.
QString lettersOf(const QString& text) {
    QString kept;
    for (const QChar c : text)
        if (c.isLetterOrNumber()) kept += c.toLower();
    return kept;
}

// A desk: a terminal of light-on-dark lines that scrolls by whole lines, beside a page that
// stays or moves; `scrolled` lines have gone off the terminal's top and as many come in below.
QImage desk(int scrolled, QPoint page = QPoint(620, 60), const QString& edited = QString()) {
    Canvas canvas(QSize(1200, 800), QColor(90, 90, 100));
    canvas.fill(QRect(0, 0, 580, 800), QColor(30, 30, 36));
    const QString mono = QStringLiteral("DejaVu Sans Mono");
    for (int row = 0; row < 24; ++row) {
        const int n = row + scrolled;
        const QString line =
            n == 6 ? QStringLiteral("export DEPLOY_PASSWORD=hunter2hunter2")
                   : QStringLiteral("[%1/120] Compiling module_%2.cpp").arg(n + 1).arg(n * 7 % 31);
        canvas.write(line, QPoint(16, 40 + row * 30), 18, QColor(220, 220, 220), mono);
    }
    canvas.fill(QRect(page, QSize(520, 600)), Qt::white);
    const QStringList prose{QStringLiteral("Rollbacks take the last good tag"),
                            QStringLiteral("from the registry and run the"),
                            QStringLiteral("migrations backwards when the"),
                            QStringLiteral("schema allows it; otherwise the"),
                            QStringLiteral("service keeps the new schema.")};
    for (qsizetype i = 0; i < prose.size(); ++i)
        canvas.write(i == 2 && !edited.isEmpty() ? edited : prose[i],
                     page + QPoint(30, 60 + int(i) * 40), 20);
    return canvas.image();
}

// The engine's work on this thread while `read` runs, in parallel regions of its line
// network.
template <typename Read> unsigned long engineWork(Read&& read) {
    const unsigned long before = platform::serialOpenMpRegionsOnThisThread();
    read();
    return platform::serialOpenMpRegionsOnThisThread() - before;
}

} // namespace

class TestTesseractTextRecognition : public QObject {
    Q_OBJECT

    // One engine for every case, as the application keeps one for all frames.
    TesseractTextRecognition ocr;

private slots:
    void readsEachLineWhereItWasDrawn() {
        const Canvas canvas = documentCanvas();
        StderrCapture log;
        const TextRecognition::Result result = ocr.recognize(canvas.image());
        QCOMPARE(log.finish(), QString()); // the engine's own chatter stays out of the log

        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        QCOMPARE(result.failure, QString());
        // Reading order: the top line comes first although it lies to the right.
        const QList<Line> lines = visible(*result.lines);
        QCOMPARE(textsOf(lines), textsOf(canvas.drawn()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF box = lines.at(i).box;
            const QRectF ink = canvas.drawn().at(i).box;
            QVERIFY2(closeTo(box, ink, canvas.image().size()),
                     qPrintable(QStringLiteral("%1: read at %2, drawn at %3")
                                    .arg(canvas.drawn().at(i).text, describe(box), describe(ink))));
        }
    }

    // The engine's parallel regions reach the program's own serial OpenMP definitions. An
    // engine built with other entry points (another compiler's runtime, say) would start the
    // runtime's teams again, at a sixth of a frame's CPU, and read just as well.
    void theEnginesParallelRegionsRunSerially() {
        const unsigned long before = platform::serialOpenMpRegionsOnThisThread();
        const TextRecognition::Result result = ocr.recognize(documentCanvas().image());
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        QVERIFY(platform::serialOpenMpRegionsOnThisThread() > before);
    }

    // Secrets on screen, read by the real engine and scrubbed: every line that holds one is
    // painted over and its secret is gone from the stored text, whatever the engine made of
    // underscores, blanks and the boundary lines of a key block.
    void secretsOnScreenAreScrubbed_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("pixelSize");
        // For each drawn line: what its stored text must look like ("" = left as read).
        QTest::addColumn<QStringList>("stored");
        const QString whole = QStringLiteral("^") + RewindScrubber::placeholder.toString() + '$';
        const QString value = RewindScrubber::placeholder.toString() + QStringLiteral("[\"',}]*$");
        const QString mono = QStringLiteral("DejaVu Sans Mono");
        const QString sans = QStringLiteral("DejaVu Sans");

        const QStringList key{"$ cat ~/.ssh/deploy_key",
                              "-----BEGIN RSA PRIVATE KEY-----",
                              "MIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo4lgOEePzNm0tRgeLezV6ffAt0gun",
                              "VTLw7onLRnrq0/IzW7yWR7QkrmBL7jTKEn5u+qKhbwKfBstIs+bMY2Zkp18gnTxK",
                              "LxoS2tFczGkPLPgizskuemMghRniWaoLcyehkd3qqGElvW/VDL5AaWTg0nLVkjRo",
                              "9z+40RQzuVaE8AkAFmxZzow3x+VJYKdjykkJ0iT9wCS0DRTXu269V264Vf/3jvre",
                              "Xa9bkEDSKczZ7Yv4OIqLr1s6ZyXfLO9rJI0JvrqKaOumbXxNcVtcUCZpUBg1gMK4",
                              "-----END RSA PRIVATE KEY-----",
                              "$ ls"};
        const QStringList keyStored{"", whole, whole, whole, whole, whole, whole, whole, ""};
        QTest::newRow("pem key, terminal") << key << mono << 14 << keyStored;
        QTest::newRow("pem key, small") << key << mono << 12 << keyStored;
        QTest::newRow("pgp key")
            << QStringList{"-----BEGIN PGP PRIVATE KEY BLOCK-----",
                           "lQOYBGOdkWcBCADJ2nSbxP3b7Z2bBgb0AD8q1X3Uu6vj4kTqP1cCIMLZ8mtOy3Ss",
                           "Mk0hpNFGzQw2ZtqLhqU2cYSrKkV2H1Tf8dj8OxO5lIBGZJj9qUmIkVfQ7yjjxw9Q",
                           "=kQ3R",
                           "-----END PGP PRIVATE KEY BLOCK-----",
                           "Key exported."}
            << mono << 14 << QStringList{whole, whole, whole, whole, whole, ""};
        QTest::newRow("environment file")
            << QStringList{"# production settings",
                           "AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE",
                           "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                           "STRIPE_SECRET_KEY=sk_live_4eC39HqLyjWDarjtT1zdp7dc",
                           "PRIVATE_KEY=0x4c0883a69102937d6231471b5dbb6204fe512961708279",
                           "DATABASE_URL=postgres://admin:S3cretPassw0rd@db.internal:5432/app",
                           "LOG_LEVEL=debug"}
            << mono << 14
            << QStringList{"",    value, value,
                           value, value, "admin:" + RewindScrubber::placeholder.toString() + "@",
                           ""};
        QTest::newRow("credentials and json, proportional")
            << QStringList{"[default]",
                           "aws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY",
                           "{\"user\": \"ada\",", "\"password\": \"correct-horse-battery\",",
                           "\"token\": \"a8f5f167f44f4964e6c998dee827110c\"}"}
            << sans << 14 << QStringList{"", value, "", value, value};
    }

    void secretsOnScreenAreScrubbed() {
        QFETCH(QStringList, texts);
        QFETCH(QString, font);
        QFETCH(int, pixelSize);
        QFETCH(QStringList, stored);

        Canvas canvas(QSize(1600, 1000));
        canvas.write(QStringLiteral("Notes"), QPoint(1300, 40), 14); // another column
        for (qsizetype i = 0; i < texts.size(); ++i)
            canvas.write(texts[i], QPoint(40, 60 + int(i) * pixelSize * 3 / 2), pixelSize,
                         Qt::black, font);
        const TextRecognition::Result read = ocr.recognize(canvas.image());
        QVERIFY2(read.lines.has_value(), qPrintable(read.failure));
        const RewindScrubber::Result scrubbed = RewindScrubber::scrub(*read.lines);
        const QStringList storedLines = scrubbed.text.split(u'\n');
        QCOMPARE(storedLines.size(), read.lines->size());

        const QSize size = canvas.image().size();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            if (stored[i].isEmpty()) continue;
            const QRectF ink = canvas.drawn().at(i + 1).box;
            // The lines read where this one was drawn.
            QStringList found;
            for (qsizetype j = 0; j < read.lines->size(); ++j) {
                const QRectF box = read.lines->at(j).box;
                if (box.top() < ink.center().y() && box.bottom() > ink.center().y())
                    found.append(storedLines[j]);
            }
            const QString context = texts[i] + QStringLiteral(" -> ") + found.join(" | ");
            // Recognition may miss a boundary line; the body and every value must be read.
            if (found.isEmpty() && texts[i].contains(QStringLiteral("-----"))) continue;
            QVERIFY2(found.size() == 1, qPrintable(context));
            QVERIFY2(found[0].contains(QRegularExpression(stored[i])), qPrintable(context));
            // Painted over: the ink lies inside a box grown as the paint-over grows it (6 px
            // left and right, 4 px up and down), give or take the pixel the font metrics
            // round off. The engine's box leaves out underscores it did not read.
            const QRectF margin(-7.0 / size.width(), -5.0 / size.height(), 14.0 / size.width(),
                                10.0 / size.height());
            const bool covered =
                std::any_of(scrubbed.boxes.cbegin(), scrubbed.boxes.cend(), [&](const QRectF& box) {
                    const QRectF painted(box.topLeft() + margin.topLeft(),
                                         box.size() + margin.size());
                    return painted.contains(ink);
                });
            QVERIFY2(covered, qPrintable(context + QStringLiteral(", drawn at ") + describe(ink)));
        }
        // The other column and the plain lines are left as they were read.
        QVERIFY2(scrubbed.text.contains(QStringLiteral("Notes")), qPrintable(scrubbed.text));
    }

    void readsSmallTextOnLightAndDarkBackgrounds() {
        // A mail window beside a dark terminal, in the small text of a frame scaled down
        // from a larger screen.
        Canvas canvas(QSize(1600, 900));
        canvas.fill(QRect(0, 0, 260, 900), QColor(240, 240, 245));
        canvas.write(QStringLiteral("Inbox"), QPoint(20, 60), 13);
        canvas.write(QStringLiteral("Please rotate the keys after the release."), QPoint(300, 120),
                     13);
        canvas.fill(QRect(900, 400, 650, 300), QColor(25, 25, 30));
        const QColor light(210, 210, 210);
        canvas.write(QStringLiteral("$ curl https://staging.example.com/health"), QPoint(920, 440),
                     13, light);
        canvas.write(QStringLiteral("ok 200 in 41 ms"), QPoint(920, 465), 13, light);

        const TextRecognition::Result result = ocr.recognize(canvas.image());
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        QCOMPARE(textsOf(visible(*result.lines)), textsOf(canvas.drawn()));
    }

    // A list's selected rows are drawn in the other polarity: light text on a dark highlight in
    // a light list, dark text on a light one in a dark list. They are read as well as the rows
    // around them, and a secret on one is scrubbed and painted over like any other.
    void readsSelectedRowsOfAList_data() {
        QTest::addColumn<QColor>("ground");
        QTest::addColumn<QColor>("ink");
        QTest::addColumn<QColor>("highlight");
        QTest::addColumn<QColor>("selectedInk");
        QTest::newRow("light list")
            << QColor(Qt::white) << QColor(30, 30, 30) << QColor(38, 79, 150) << QColor(Qt::white);
        QTest::newRow("dark list") << QColor(35, 35, 40) << QColor(220, 220, 220)
                                   << QColor(200, 215, 240) << QColor(20, 20, 20);
    }

    void readsSelectedRowsOfAList() {
        QFETCH(QColor, ground);
        QFETCH(QColor, ink);
        QFETCH(QColor, highlight);
        QFETCH(QColor, selectedInk);
        const QStringList rows{QStringLiteral("budget_2026.ods"),
                               QStringLiteral("payroll_march.xlsx"),
                               QStringLiteral("holiday_rota.pdf"),
                               QStringLiteral("API_TOKEN=ghp_R8x2Kq7LmZ4vT9sW3nB6yD1cF5hJ0aPeQuXo"),
                               QStringLiteral("team_photo.png")};
        const QList<qsizetype> selected{1, 3};
        Canvas canvas(QSize(1200, 700), QColor(230, 230, 230));
        canvas.fill(QRect(40, 40, 900, 40 + int(rows.size()) * 28), ground);
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const int top = 60 + int(i) * 28;
            const bool chosen = selected.contains(i);
            if (chosen) canvas.fill(QRect(44, top, 892, 28), highlight);
            canvas.write(rows[i], QPoint(60, top + 20), 15, chosen ? selectedInk : ink,
                         QStringLiteral("DejaVu Sans"));
        }
        const TextRecognition::Result read = ocr.recognize(canvas.image());
        QVERIFY2(read.lines.has_value(), qPrintable(read.failure));
        const RewindScrubber::Result scrubbed = RewindScrubber::scrub(*read.lines);
        const QStringList storedLines = scrubbed.text.split(u'\n');
        QCOMPARE(storedLines.size(), read.lines->size());

        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QRectF ink = canvas.drawn().at(i).box;
            QStringList found, stored;
            for (qsizetype j = 0; j < read.lines->size(); ++j) {
                const QRectF box = read.lines->at(j).box;
                if (box.top() < ink.center().y() && box.bottom() > ink.center().y()) {
                    found.append(read.lines->at(j).text);
                    stored.append(storedLines[j]);
                }
            }
            const QString context = rows[i] + QStringLiteral(" -> ") + found.join(" | ");
            QVERIFY2(found.size() == 1, qPrintable(context));
            // Punctuation and blanks may come out otherwise, the letters and digits hardly.
            const QString want = lettersOf(rows[i]), got = lettersOf(found[0]);
            QVERIFY2(text::editDistance(want, got) <= want.size() / 10, qPrintable(context));
            if (!rows[i].contains(u'=')) continue;
            QVERIFY2(!stored[0].contains(QStringLiteral("R8x2Kq7")) &&
                         stored[0].contains(RewindScrubber::placeholder.toString()),
                     qPrintable(context + QStringLiteral(" stored as ") + stored[0]));
            const bool covered =
                std::any_of(scrubbed.boxes.cbegin(), scrubbed.boxes.cend(),
                            [&](const QRectF& box) { return box.intersects(ink); });
            QVERIFY2(covered, qPrintable(context + QStringLiteral(", drawn at ") + describe(ink)));
        }
    }

    void findsTheAreasThatHoldText() {
        // Text in two columns, a dark panel with light text, and things that are not text: a
        // flat panel, a long rule and a frame border.
        Canvas canvas(QSize(1600, 1000));
        canvas.fill(QRect(0, 0, 1600, 30), QColor(235, 235, 235));
        canvas.fill(QRect(100, 500, 1400, 2), Qt::black);
        canvas.fill(QRect(1450, 600, 2, 380), Qt::black);
        canvas.write(QStringLiteral("Left column of text"), QPoint(40, 120), 13);
        canvas.write(QStringLiteral("with a second line"), QPoint(40, 140), 13);
        canvas.write(QStringLiteral("Right column"), QPoint(900, 120), 13);
        canvas.fill(QRect(200, 650, 600, 200), QColor(30, 30, 36));
        canvas.write(QStringLiteral("$ make test"), QPoint(220, 700), 13, QColor(220, 220, 220));

        const auto regions = TesseractTextRecognition::textRegions(
            canvas.image().convertToFormat(QImage::Format_Grayscale8));
        QCOMPARE(regions.size(), 3);
        const QSize size = canvas.image().size();
        const auto pixels = [&](const QRectF& box) {
            return QRectF(box.x() * size.width(), box.y() * size.height(),
                          box.width() * size.width(), box.height() * size.height())
                .toAlignedRect();
        };
        const QList<QRect> expected{pixels(canvas.drawn()[0].box) | pixels(canvas.drawn()[1].box),
                                    pixels(canvas.drawn()[2].box), pixels(canvas.drawn()[3].box)};
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const auto region = regions[i];
            QVERIFY2(region.area.adjusted(-3, -3, 3, 3).contains(expected[i]) &&
                         expected[i].adjusted(-3, -3, 3, 3).contains(region.area),
                     qPrintable(describe(region.area)));
            QVERIFY(region.lineHeight >= 10 && region.lineHeight <= 18);
            QCOMPARE(region.inverted, i == 2);
        }

        QImage blank(size, QImage::Format_Grayscale8);
        blank.fill(255);
        QVERIFY(TesseractTextRecognition::textRegions(blank).isEmpty());
    }

    void readsTextInRuledCells_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QColor>("rule");
        QTest::newRow("sans, light rules")
            << QStringLiteral("Liberation Sans") << QColor(200, 200, 200);
        QTest::newRow("sans, dark rules") << QStringLiteral("DejaVu Sans") << QColor(90, 90, 90);
    }

    void readsTextInRuledCells() {
        // A spreadsheet: every cell ruled, its text three pixels from the rule on its left.
        // A rule beside the first letter turned "Invoice" into "voice", and the rules between
        // the cells of a row joined names into one word.
        QFETCH(QString, family);
        QFETCH(QColor, rule);
        Canvas canvas(QSize(1600, 1000));
        const QStringList header{"Invoice", "Customer", "City", "Status", "Agent"};
        const QStringList names{"Tomas Berg",  "Yuki Santos", "Ravi Mehta",  "Leila Conti",
                                "Pavel Novak", "Sara Dubois", "Hugo Larsen", "Kai Haddad"};
        const QStringList cities{"Lisbon", "Oslo", "Berlin", "Madrid"};
        const QStringList statuses{"Paid", "Open", "Overdue", "Draft"};
        const std::vector<int> lefts{40, 130, 300, 420, 520, 640};
        const int top = 100, rowHeight = 18;
        const auto cell = [&](int column, int row, const QString& text) {
            canvas.write(text, QPoint(lefts[size_t(column)] + 3, top + row * rowHeight + 14), 13,
                         QColor(20, 20, 20), family);
        };
        for (int c = 0; c < 5; ++c)
            cell(c, 0, header[c]);
        for (int row = 1; row <= names.size(); ++row) {
            cell(0, row, QString::number(1000 + row * 7));
            cell(1, row, names[row - 1]);
            cell(2, row, cities[row % cities.size()]);
            cell(3, row, statuses[(row * 3) % statuses.size()]);
            cell(4, row, names[(row * 5) % names.size()].section(u' ', 0, 0));
        }
        const int bottom = top + int(names.size() + 1) * rowHeight;
        for (int y = top; y <= bottom; y += rowHeight)
            canvas.line(QPoint(lefts.front(), y), QPoint(lefts.back(), y), rule);
        for (int x : lefts)
            canvas.line(QPoint(x, top), QPoint(x, bottom), rule);

        const TextRecognition::Result result = ocr.recognize(canvas.image());
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        QStringList read;
        for (const Line& line : *result.lines)
            read += line.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QStringList missed;
        qsizetype words = 0;
        for (const Drawn& drawn : canvas.drawn())
            for (const QString& word : drawn.text.split(u' ')) {
                ++words;
                if (!read.removeOne(word)) missed.append(word);
            }
        // A few words may go to the engine's usual slips (a capital read small, two letters
        // swapped); the rules cost a third of them.
        QVERIFY2(missed.size() * 10 <= words, qPrintable(missed.join(u' ')));
        QVERIFY2(!missed.contains(QStringLiteral("Invoice")), qPrintable(missed.join(u' ')));

        // The rules are told apart from the text: marked on the lines, clear inside the cells.
        std::vector<uint8_t> rules;
        TesseractTextRecognition::textRegions(
            canvas.image().convertToFormat(QImage::Format_Grayscale8), rules);
        const int width = canvas.image().width();
        const auto ruleAt = [&](int x, int y) {
            return rules[size_t(y) * size_t(width) + size_t(x)] != 0;
        };
        QVERIFY(ruleAt(200, top) && ruleAt(lefts[2], top + 40));
        QVERIFY(!ruleAt(200, top + 9) && !ruleAt(lefts[2] + 9, top + 40));
    }

    void aBlockAcrossPanelsIsCutIntoThem() {
        // An editor window: a menu bar over a side bar of files and a column of line numbers
        // beside the code. The menu bar lies close enough above both to gather them all into
        // one block; a line read across that block would run from a file name into the code.
        Canvas canvas(QSize(1600, 1000), QColor(243, 243, 243));
        canvas.write(QStringLiteral("File Edit Selection View Go Run Terminal Help"),
                     QPoint(14, 20), 13);
        const QStringList files{QStringLiteral("billing"),   QStringLiteral("src"),
                                QStringLiteral("invoices"),  QStringLiteral("render.py"),
                                QStringLiteral("totals.py"), QStringLiteral("export.py")};
        // A blank line parts the code into two paragraphs.
        const QStringList code{QStringLiteral("from decimal import Decimal"),
                               QStringLiteral("CENT = Decimal(\"0.01\")"),
                               QString(),
                               QStringLiteral("def line_total(line):"),
                               QStringLiteral("    gross = line.quantity * line.unit_price"),
                               QStringLiteral("    return gross.quantize(CENT)")};
        constexpr int top = 60, pitch = 19;
        for (qsizetype i = 0; i < files.size(); ++i)
            canvas.write(files[i], QPoint(20, top + int(i) * pitch), 12);
        for (qsizetype i = 0; i < code.size(); ++i) {
            if (code[i].isEmpty()) continue;
            canvas.write(QString::number(i + 1), QPoint(300, top + int(i) * pitch), 12);
            canvas.write(code[i], QPoint(340, top + int(i) * pitch), 12, QColor(30, 30, 30),
                         QStringLiteral("DejaVu Sans Mono"));
        }

        const auto regions = TesseractTextRecognition::textRegions(
            canvas.image().convertToFormat(QImage::Format_Grayscale8));
        const QSize size = canvas.image().size();
        const auto regionOf = [&](const QString& text) {
            for (const Drawn& d : canvas.drawn()) {
                if (d.text != text) continue;
                const QPoint centre(int(d.box.center().x() * size.width()),
                                    int(d.box.center().y() * size.height()));
                for (qsizetype i = 0; i < regions.size(); ++i)
                    if (regions[i].area.contains(centre)) return i;
            }
            return qsizetype(-1);
        };
        // Each paragraph of the code is one block, apart from the side bar and the menu.
        const QList<qsizetype> codeRegions{regionOf(code[0]), regionOf(code[3])};
        QVERIFY(codeRegions[0] >= 0 && codeRegions[1] >= 0);
        QCOMPARE(regionOf(code[1]), codeRegions[0]);
        QCOMPARE(regionOf(code[5]), codeRegions[1]);
        QVERIFY(!codeRegions.contains(
            regionOf(QStringLiteral("File Edit Selection View Go Run Terminal Help"))));
        for (const QString& file : files) {
            QVERIFY2(regionOf(file) >= 0, qPrintable(file));
            QVERIFY2(!codeRegions.contains(regionOf(file)), qPrintable(file));
        }

        // No line read runs from a file name into the code.
        const auto result = ocr.recognize(canvas.image());
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        for (const Line& line : *result.lines)
            QVERIFY2(!(line.text.contains(QStringLiteral("render")) ||
                       line.text.contains(QStringLiteral("totals"))) ||
                         !(line.text.contains(QStringLiteral("gross")) ||
                           line.text.contains(QStringLiteral("def"))),
                     qPrintable(line.text));
    }

    void linesThatTouchKeepTheirOwnHeight() {
        // A terminal in small text at the font's own line spacing, as a 1080p screen scaled to
        // the frame shows it: the descenders of one line touch the next.
        Canvas canvas(QSize(1600, 900), QColor(30, 30, 36));
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setPixelSize(9);
        const int spacing = QFontMetrics(font).lineSpacing();
        for (int i = 0; i < 12; ++i)
            canvas.write(
                QStringLiteral("DATABASE_URL=postgres://app:Kq8pYg2j@db.internal/%1 gypq").arg(i),
                QPoint(20, 60 + i * spacing), 9, QColor(220, 220, 220),
                QStringLiteral("DejaVu Sans Mono"));
        const auto regions = TesseractTextRecognition::textRegions(
            canvas.image().convertToFormat(QImage::Format_Grayscale8));
        QCOMPARE(regions.size(), 1);
        // About one line, not the block: small text is enlarged by what one line needs.
        QVERIFY2(regions[0].lineHeight >= spacing - 2 && regions[0].lineHeight <= spacing + 1,
                 qPrintable(QStringLiteral("line height %1, line spacing %2")
                                .arg(regions[0].lineHeight)
                                .arg(spacing)));
        QVERIFY(regions[0].inverted);
    }

    // A terminal's window alone on black, as the stream keeps it, scaled from a 1080p screen
    // to the frame. Where the window's left edge falls across a frame pixel, that pixel is
    // nearly white, a faint edge beside the text that each line breaks into short pieces:
    // no rule, and the pieces join the lines into one shape many lines tall. Every line is
    // still read, at each place of the edge.
    void linesBesideAWindowsEdgeAreRead_data() {
        QTest::addColumn<int>("left");
        for (int left = 252; left < 258; ++left)
            QTest::addRow("edge at %d", left) << left;
    }

    void linesBesideAWindowsEdgeAreRead() {
        QFETCH(int, left);
        QImage screen(1920, 1080, QImage::Format_RGB32);
        screen.fill(Qt::black);
        const QRect window(left, 200, 800, 480);
        QFont font(QStringLiteral("Liberation Mono"));
        font.setPixelSize(13);
        QStringList texts;
        {
            QPainter painter(&screen);
            painter.fillRect(window, Qt::white);
            painter.setFont(font);
            painter.setPen(Qt::black);
            QRandomGenerator random(7);
            const QString letters =
                QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
            for (int i = 0; i < 20; ++i) {
                QString text;
                if (i % 5 == 0) {
                    text =
                        QStringLiteral("drwxr-xr-x 2 root root 4096 Dec 16 04:28 folder-%1").arg(i);
                } else {
                    for (int c = 0; c < 70; ++c)
                        text += letters[qsizetype(random.bounded(quint32(letters.size())))];
                }
                texts.append(text);
                painter.drawText(QPoint(window.left() + 2, window.top() + 14 + 17 * i), text);
            }
        }
        const QImage frame = FrameScale::areaScaled(screen, QSize(1600, 900));
        const TextRecognition::Result result = ocr.recognize(frame);
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        // Each drawn line is read where it was drawn, within a few characters.
        const QList<Line> lines = visible(*result.lines);
        for (int i = 0; i < texts.size(); ++i) {
            const double middle = (window.top() + 10 + 17 * i) * 900.0 / 1080.0 / 900.0;
            const bool read = std::any_of(lines.cbegin(), lines.cend(), [&](const Line& line) {
                return line.box.top() < middle && line.box.bottom() > middle &&
                       line.text.size() >= texts[i].size() - 6;
            });
            QVERIFY2(read, qPrintable(QStringLiteral("line %1 not read: %2").arg(i).arg(texts[i])));
        }
    }

    void readsEveryPixelFormat_data() {
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("RGB32") << QImage::Format_RGB32;
        QTest::newRow("ARGB32 premultiplied") << QImage::Format_ARGB32_Premultiplied;
        QTest::newRow("RGB888") << QImage::Format_RGB888;
        QTest::newRow("BGR888") << QImage::Format_BGR888;
        QTest::newRow("Grayscale8") << QImage::Format_Grayscale8;
    }

    void readsEveryPixelFormat() {
        QFETCH(QImage::Format, format);
        Canvas canvas(QSize(601, 203)); // odd sizes: rows are padded in some formats
        canvas.write(QStringLiteral("Release checklist"), QPoint(30, 60));
        canvas.write(QStringLiteral("Budget 2027 approved"), QPoint(30, 150));
        const TextRecognition::Result result =
            ocr.recognize(canvas.image().convertToFormat(format));
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        QCOMPARE(textsOf(*result.lines), textsOf(canvas.drawn()));
    }

    void imageWithoutTextGivesAnEmptyList_data() {
        QTest::addColumn<QImage>("image");
        QImage white(1280, 800, QImage::Format_RGB32);
        white.fill(Qt::white);
        QImage black(1280, 800, QImage::Format_RGB32);
        black.fill(Qt::black);
        QImage gradient(640, 400, QImage::Format_RGB32);
        {
            QPainter painter(&gradient);
            QLinearGradient fade(0, 0, 640, 400);
            fade.setColorAt(0, Qt::darkBlue);
            fade.setColorAt(1, Qt::lightGray);
            painter.fillRect(gradient.rect(), fade);
        }
        QImage tiny(1, 1, QImage::Format_RGB32);
        tiny.fill(Qt::white);
        QTest::newRow("white") << white;
        QTest::newRow("black") << black;
        QTest::newRow("gradient") << gradient;
        QTest::newRow("one pixel") << tiny;
    }

    void imageWithoutTextGivesAnEmptyList() {
        QFETCH(QImage, image);
        StderrCapture log;
        const TextRecognition::Result result = ocr.recognize(image);
        QCOMPARE(log.finish(), QString());
        QCOMPARE(result, (TextRecognition::Result{QList<Line>{}, QString()}));
    }

    void nothingCarriesOverToTheNextFrame() {
        const Canvas canvas = documentCanvas();
        QImage blank(canvas.image().size(), QImage::Format_RGB32);
        blank.fill(Qt::white);

        const TextRecognition::Result first = ocr.recognize(canvas.image());
        QVERIFY(first.lines.has_value() && !first.lines->isEmpty());
        QCOMPARE(ocr.recognize(blank).lines, std::optional<QList<Line>>(QList<Line>{}));
        QCOMPARE(ocr.recognize(canvas.image()), first);
    }

    // A reader keeps the lines of the frame it read last and reads of the next only what
    // changed: lines that scrolled by whole lines or moved with their window keep their text,
    // moved, and an unchanged frame costs no reading at all. Each frame's lines, and so what
    // the scrubber finds in them, are those of a whole read of it, box for box.
    void aReaderReadsAgainOnlyWhatChanged() {
        const std::unique_ptr<TextRecognition::Reader> reader = ocr.reader();
        struct Step {
            const char* what;
            QImage frame;
            double mostWork; // of a whole read's
        };
        const std::vector<Step> steps{
            {"first frame", desk(0), 1.0},
            {"terminal scrolled by three lines", desk(3), 0.25},
            {"nothing changed", desk(3), 0.0},
            {"page moved", desk(3, QPoint(650, 83)), 0.05},
            {"a line of the page edited",
             desk(3, QPoint(650, 83), QStringLiteral("an edited line")), 0.1},
            {"both", desk(5, QPoint(600, 40)), 0.4},
        };
        for (const Step& step : steps) {
            TextRecognition::Result whole, again;
            const unsigned long wholeWork = engineWork([&] { whole = ocr.recognize(step.frame); });
            const unsigned long work = engineWork([&] { again = reader->read(step.frame); });
            QVERIFY2(whole.lines && again.lines, step.what);
            QVERIFY2(
                work <= step.mostWork * double(wholeWork),
                qPrintable(QStringLiteral("%1: %2 of %3").arg(step.what).arg(work).arg(wholeWork)));
            QCOMPARE(*again.lines, *whole.lines);
            const RewindScrubber::Result scrubbed = RewindScrubber::scrub(*again.lines);
            // The password stays on screen until the terminal has scrolled it away.
            QVERIFY2(!scrubbed.text.contains(QStringLiteral("hunter2")), step.what);
            QCOMPARE(scrubbed.count, 1);
        }

        // Forgotten, or of another size, a frame is read whole.
        reader->forget();
        const QImage frame = desk(5, QPoint(600, 40));
        const unsigned long wholeWork = engineWork([&] { ocr.recognize(frame); });
        QVERIFY(engineWork([&] { reader->read(frame); }) >= wholeWork * 9 / 10);
        const QImage larger = frame.copy(QRect(0, 0, 1210, 800));
        QVERIFY(engineWork([&] { reader->read(larger); }) >= wholeWork * 9 / 10);
    }

    // A dense listing whose lines stand a row or two apart is read line by line: a change to
    // one line reads that line again, not the whole listing, and the frame's lines are still
    // those of a whole read, with no line cut through.
    void aDenseListingIsReadAgainByTheLine() {
        const auto listing = [](int changed) {
            Canvas canvas(QSize(700, 520), QColor(30, 30, 36));
            for (int row = 0; row < 22; ++row) {
                const QString line =
                    row == changed ? QStringLiteral("drwxr-xr-x  2 build  staff  4096 quux_j")
                                   : QStringLiteral("-rw-r--r--  1 build  staff  %1 file_%2.py")
                                         .arg(1000 + row * 37)
                                         .arg(row);
                canvas.write(line, QPoint(12, 30 + row * 20), 18, QColor(220, 220, 220),
                             QStringLiteral("DejaVu Sans Mono"));
            }
            return canvas.image();
        };
        const std::unique_ptr<TextRecognition::Reader> reader = ocr.reader();
        QVERIFY(reader->read(listing(-1)).lines);
        const QImage frame = listing(9);
        TextRecognition::Result whole, again;
        const unsigned long wholeWork = engineWork([&] { whole = ocr.recognize(frame); });
        const unsigned long work = engineWork([&] { again = reader->read(frame); });
        QVERIFY(whole.lines && again.lines);
        QVERIFY2(work <= wholeWork / 5,
                 qPrintable(QStringLiteral("%1 of %2").arg(work).arg(wholeWork)));
        QCOMPARE(*again.lines, *whole.lines);
        QString text;
        for (const RewindScrubber::Line& line : *whole.lines)
            text += line.text + QLatin1Char('\n');
        for (const QString& word :
             {QStringLiteral("quux_j"), QStringLiteral("file_0.py"), QStringLiteral("file_8.py"),
              QStringLiteral("file_10.py"), QStringLiteral("file_21.py")})
            QVERIFY2(text.contains(word), qPrintable(text));
    }

    // A reader keeps what earlier frames showed as well: back on a window after another one
    // filled the screen, it reads nothing of what it read there before, and its lines are
    // still those of a whole read.
    void aWindowSwitchedBackToIsNotReadAgain() {
        const std::unique_ptr<TextRecognition::Reader> reader = ocr.reader();
        const QImage first = desk(0);
        Canvas other(first.size());
        for (int row = 0; row < 14; ++row)
            other.write(
                QStringLiteral("Quarterly figures for region %1 are due on Friday").arg(row),
                QPoint(40, 50 + row * 48), 22);
        QVERIFY(reader->read(first).lines);
        QVERIFY(reader->read(other.image()).lines);
        TextRecognition::Result whole, again;
        const unsigned long wholeWork = engineWork([&] { whole = ocr.recognize(first); });
        const unsigned long work = engineWork([&] { again = reader->read(first); });
        QVERIFY(whole.lines && again.lines);
        QVERIFY2(work <= wholeWork / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(work).arg(wholeWork)));
        QCOMPARE(*again.lines, *whole.lines);
        // And the other window, in turn.
        const unsigned long otherWork = engineWork([&] { ocr.recognize(other.image()); });
        QVERIFY(engineWork([&] { QVERIFY(reader->read(other.image()).lines); }) <= otherWork / 10);
    }

    // A frame that shows one line many times (a log repeating itself, a page of the same
    // row) reads that line once: every copy is given its text where it stands, as a frame of
    // different lines gives each its own.
    void aLineShownManyTimesIsReadOnce() {
        const auto page = [](bool repeated) {
            Canvas canvas(QSize(760, 560));
            for (int row = 0; row < 12; ++row)
                canvas.write(repeated || row % 2 == 0
                                 ? QStringLiteral("WARN retrying upload of invoice batch 1042")
                                 : QStringLiteral("INFO retrying upload of invoice batch %1")
                                       .arg(2000 + row),
                             QPoint(20 + (row % 3) * 40, 36 + row * 42), 20);
            return canvas;
        };
        const Canvas mixed = page(false), same = page(true);
        TextRecognition::Result mixedRead, sameRead;
        const unsigned long mixedWork =
            engineWork([&] { mixedRead = ocr.recognize(mixed.image()); });
        const unsigned long sameWork = engineWork([&] { sameRead = ocr.recognize(same.image()); });
        QVERIFY(mixedRead.lines && sameRead.lines);
        QVERIFY2(sameWork * 3 <= mixedWork,
                 qPrintable(QStringLiteral("%1 of %2").arg(sameWork).arg(mixedWork)));
        const std::pair<const Canvas*, const TextRecognition::Result*> reads[]{{&mixed, &mixedRead},
                                                                               {&same, &sameRead}};
        for (const auto& [canvas, read] : reads) {
            const QList<Line> lines = visible(*read->lines);
            QCOMPARE(textsOf(lines), textsOf(canvas->drawn()));
            for (qsizetype i = 0; i < lines.size(); ++i)
                QVERIFY2(
                    closeTo(lines.at(i).box, canvas->drawn().at(i).box, canvas->image().size()),
                    qPrintable(
                        QStringLiteral("line %1 read at %2, drawn at %3")
                            .arg(i)
                            .arg(describe(lines.at(i).box), describe(canvas->drawn().at(i).box))));
        }
    }

    // A reader that is stopped ends its read under way and every later one, failed, with
    // nothing in the log.
    void aStoppedReaderReadsNoMore() {
        const std::unique_ptr<TextRecognition::Reader> reader = ocr.reader();
        SerialQueue queue(QStringLiteral("brisquel.razu.rewind.process"));
        std::atomic<bool> started{false};
        TextRecognition::Result result;
        StderrCapture log;
        queue.async([&] {
            started = true;
            result = reader->read(desk(9));
        });
        while (!started) {
        }
        reader->stop();
        queue.sync([] {});
        QVERIFY(!result.lines.has_value());
        TextRecognition::Result later;
        QCOMPARE(engineWork([&] { later = reader->read(desk(0)); }), 0ul);
        QVERIFY(!later.lines.has_value());
        QCOMPARE(log.finish(), QString());
    }

    void readsOnAnotherThread() {
        // Frames are read on the processing queue, not on the thread that made the engine.
        const Canvas canvas = documentCanvas();
        SerialQueue queue(QStringLiteral("brisquel.razu.rewind.processing"));
        const TextRecognition::Result result =
            queue.syncValue([&] { return ocr.recognize(canvas.image()); });
        QVERIFY2(result.lines.has_value(), qPrintable(result.failure));
        QCOMPARE(textsOf(visible(*result.lines)), textsOf(canvas.drawn()));
    }

    void nullImageFailsWithOneLogLine() {
        StderrCapture log;
        const TextRecognition::Result result = ocr.recognize(QImage());
        const QString written = log.finish();
        QVERIFY(!result.lines.has_value());
        QVERIFY(!result.failure.isEmpty());
        QCOMPARE(written, QStringLiteral("Rewind OCR failed: ") + result.failure + u'\n');
    }

    void missingModelFailsUntilItIsThere() {
        const Canvas canvas = documentCanvas();
        QTemporaryDir emptyData;
        const QByteArray saved = qgetenv("TESSDATA_PREFIX");
        const bool wasSet = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
        TesseractTextRecognition fresh;

        qputenv("TESSDATA_PREFIX", emptyData.path().toUtf8());
        StderrCapture log;
        const TextRecognition::Result result = fresh.recognize(canvas.image());
        const QString written = log.finish();
        if (wasSet)
            qputenv("TESSDATA_PREFIX", saved);
        else
            qunsetenv("TESSDATA_PREFIX");

        QVERIFY(!result.lines.has_value());
        QCOMPARE(written, QStringLiteral("Rewind OCR failed: ") + result.failure + u'\n');
        // The model is looked for again on the next frame.
        const TextRecognition::Result later = fresh.recognize(canvas.image());
        QVERIFY2(later.lines.has_value(), qPrintable(later.failure));
        QCOMPARE(textsOf(visible(*later.lines)), textsOf(canvas.drawn()));
    }

    void engineLinesBecomeResultLines_data() {
        QTest::addColumn<QList<EngineLine>>("engine");
        QTest::addColumn<QList<Line>>("expected");
        const auto line = [](const char* text, QRect px) { return EngineLine{text, px}; };

        // Image of 1000 × 1000 pixels throughout.
        QTest::newRow("pixels normalised, top-left origin")
            << QList<EngineLine>{line("Hello\n", QRect(100, 250, 300, 50))}
            << QList<Line>{{"Hello", QRectF(0.10, 0.25, 0.30, 0.05)}};
        QTest::newRow("a line touching the top has y 0")
            << QList<EngineLine>{line("Top\n", QRect(10, 0, 200, 20))}
            << QList<Line>{{"Top", QRectF(0.01, 0.0, 0.2, 0.02)}};
        QTest::newRow("empty text skipped, blanks kept untrimmed")
            << QList<EngineLine>{line("", QRect(0, 100, 50, 20)), line("\n", QRect(0, 200, 50, 20)),
                                 line("   \n", QRect(0, 300, 50, 20)),
                                 line(" a  b \n\n", QRect(0, 400, 50, 20))}
            << QList<Line>{{"   ", QRectF(0, 0.3, 0.05, 0.02)},
                           {" a  b ", QRectF(0, 0.4, 0.05, 0.02)}};
        QTest::newRow("below the minimum height dropped, at it kept")
            << QList<EngineLine>{line("seven", QRect(0, 100, 80, 7)),
                                 line("eight", QRect(0, 200, 80, 8))}
            << QList<Line>{{"eight", QRectF(0, 0.2, 0.08, 0.008)}};
        // Capitals and digits have no descenders: their ink is lower than their text.
        QTest::newRow("judged by the height of the text, boxed by the ink")
            << QList<EngineLine>{{"AUTH_TOKEN=48a330eb", QRect(0, 100, 180, 7), 10},
                                 {"tiny", QRect(0, 200, 80, 5), 7}}
            << QList<Line>{{"AUTH_TOKEN=48a330eb", QRectF(0, 0.1, 0.18, 0.007)}};
        QTest::newRow("equal tops: left one first")
            << QList<EngineLine>{line("right", QRect(600, 100, 100, 20)),
                                 line("left", QRect(100, 100, 100, 30))}
            << QList<Line>{{"left", QRectF(0.1, 0.1, 0.1, 0.03)},
                           {"right", QRectF(0.6, 0.1, 0.1, 0.02)}};
        QTest::newRow("a higher top wins by any amount, even to the right")
            << QList<EngineLine>{line("left", QRect(100, 101, 100, 20)),
                                 line("right", QRect(600, 100, 100, 20))}
            << QList<Line>{{"right", QRectF(0.6, 0.1, 0.1, 0.02)},
                           {"left", QRectF(0.1, 0.101, 0.1, 0.02)}};
        QTest::newRow("equal in both keys: engine order kept")
            << QList<EngineLine>{line("second", QRect(100, 500, 100, 20)),
                                 line("first", QRect(100, 100, 100, 20)),
                                 line("third", QRect(100, 500, 300, 40))}
            << QList<Line>{{"first", QRectF(0.1, 0.1, 0.1, 0.02)},
                           {"second", QRectF(0.1, 0.5, 0.1, 0.02)},
                           {"third", QRectF(0.1, 0.5, 0.3, 0.04)}};
        QTest::newRow("no lines") << QList<EngineLine>{} << QList<Line>{};
    }

    void engineLinesBecomeResultLines() {
        QFETCH(QList<EngineLine>, engine);
        QFETCH(QList<Line>, expected);
        const QList<Line> lines = TesseractTextRecognition::linesFrom(engine, QSize(1000, 1000));
        QCOMPARE(textsOf(lines), textsOf(expected));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRectF got = lines[i].box;
            const QRectF want = expected[i].box;
            QVERIFY2(qFuzzyCompare(1 + got.x(), 1 + want.x()) &&
                         qFuzzyCompare(1 + got.y(), 1 + want.y()) &&
                         qFuzzyCompare(1 + got.width(), 1 + want.width()) &&
                         qFuzzyCompare(1 + got.height(), 1 + want.height()),
                     qPrintable(lines[i].text + QStringLiteral(": ") + describe(got)));
        }
    }
};

int main(int argc, char** argv) {
    // Fonts need a GUI application; no window is ever shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TestTesseractTextRecognition test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTesseractTextRecognition.moc"
