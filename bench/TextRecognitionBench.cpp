// Reading the text of one kept Rewind frame with the engine already loaded, side by side with
// the `tesseract` command-line tool on the same image. Frames are kept at most every few
// seconds and read one at a time on the processing queue.
//
// The frames are drawn here with their true text, at the stream's frame size (1600 px wide):
// a busy mixed screen, an editor, a light-on-dark terminal and a dense ruled grid of numbers
// and names; the grid also as a 1920 × 1080 screen scaled to the frame with an area filter, as
// the stream scales it. The goal for each: at least 90 % of the words read, and at least as
// many as the tool, for no more CPU than the tool spends on the image. The tool's start (its
// process and model load) is not counted: each round also runs it on a 1 × 1 image and takes
// that off. Every round reads with both, one after the other, so a busy machine weighs on
// both alike; the summary after the table gives, per frame, the words read, the least and the
// median CPU of the rounds and the ratio of the medians. A frame with little or no text
// should cost next to nothing. Times that grow sharply as cores are taken away (try `taskset
// -c 0,1`) point at the engine's thread limit.
//
// A line that the scrubber calls nearly a secret is read again by itself, a bounded number of
// times a frame. A table of numbers in groups of four spends them all; it is read with and
// without the re-readings in every round, and the summary gives what they cost. So is a hex
// dump, whose words of four digits are no card numbers and are not read again.

#include "core/rewind/RewindScrubber.h"
#include "platform/linux/TesseractTextRecognition.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace razu;
using razu::platform::TesseractTextRecognition;

namespace {

constexpr QSize frameSize(1600, 1000);

struct Frame {
    QImage image;
    QStringList words; // every word drawn, in drawing order
};

const QString sans = QStringLiteral("DejaVu Sans");
const QString mono = QStringLiteral("DejaVu Sans Mono");

class Painter {
public:
    explicit Painter(Frame& frame)
        : frame_(frame)
        , painter_(&frame.image) {}

    // Draws a line with its baseline at `origin` and returns where the next word would start.
    int text(const QString& line, QPoint origin, int pixelSize, QColor colour,
             const QString& family = sans, bool bold = false) {
        QFont font(family);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        painter_.setFont(font);
        painter_.setPen(colour);
        painter_.drawText(origin, line);
        frame_.words += line.split(u' ', Qt::SkipEmptyParts);
        return origin.x() + QFontMetrics(font).horizontalAdvance(line);
    }
    void fill(const QRect& area, QColor colour) { painter_.fillRect(area, colour); }
    void line(QPoint from, QPoint to, QColor colour) {
        painter_.setPen(colour);
        painter_.drawLine(from, to);
    }

private:
    Frame& frame_;
    QPainter painter_;
};

Frame blankFrame(QSize size = frameSize, QColor ground = Qt::white) {
    Frame frame{QImage(size, QImage::Format_RGB32), {}};
    frame.image.fill(ground);
    return frame;
}

// A busy screen in ~12 px text: a sidebar, a page of prose under a larger heading, a table,
// and a dark terminal panel with light text.
Frame busyFrame() {
    Frame frame = blankFrame();
    Painter p(frame);
    p.fill(QRect(0, 0, 260, 1000), QColor(240, 240, 245));
    for (int row = 0; row < 28; ++row)
        p.text(QStringLiteral("Project %1 board").arg(row + 1), QPoint(20, 36 + row * 34), 12,
               Qt::black);
    p.text(QStringLiteral("Weekly report for the platform team"), QPoint(300, 44), 22, Qt::black);
    for (int row = 0; row < 30; ++row)
        p.text(QStringLiteral("Line %1 of the weekly report: the deploy of build %2 finished "
                              "and the review of the release notes is due on Friday.")
                   .arg(row + 1)
                   .arg(4000 + row),
               QPoint(300, 84 + row * 18), 12, QColor(30, 30, 30));
    for (int row = 0; row < 8; ++row)
        p.text(QStringLiteral("ticket-%1   open   Ada   %2 points   due %3 January")
                   .arg(700 + row)
                   .arg(row + 2)
                   .arg(row + 10),
               QPoint(300, 660 + row * 20), 12, QColor(60, 60, 90));
    p.fill(QRect(1000, 620, 580, 360), QColor(32, 32, 40));
    for (int row = 0; row < 15; ++row)
        p.text(QStringLiteral("$ make test  # run %1: all tests passed").arg(row),
               QPoint(1020, 650 + row * 21), 12, QColor(220, 220, 220));
    return frame;
}

// A few short labels on an otherwise empty window.
Frame sparseFrame() {
    Frame frame = blankFrame(frameSize, QColor(250, 250, 250));
    Painter p(frame);
    p.text(QStringLiteral("Inbox"), QPoint(40, 60), 16, Qt::black);
    p.text(QStringLiteral("Meeting moved to Thursday"), QPoint(40, 120), 16, Qt::black);
    p.text(QStringLiteral("No new messages"), QPoint(900, 500), 16, Qt::black);
    return frame;
}

// An editor in a light theme: a file tree, tabs, a gutter of line numbers, code in 13 px
// monospace coloured by kind, a problems panel and a dark status bar.
Frame editorFrame() {
    Frame frame = blankFrame(frameSize, QColor(255, 255, 255));
    Painter p(frame);
    const QColor chrome(243, 243, 243), border(220, 220, 220), dim(110, 110, 110);
    p.fill(QRect(0, 0, 1600, 34), chrome);
    p.text(QStringLiteral("File Edit Selection View Go Run Terminal Help"), QPoint(14, 22), 13,
           QColor(60, 60, 60));
    // File tree.
    p.fill(QRect(0, 34, 270, 940), chrome);
    p.line(QPoint(270, 34), QPoint(270, 974), border);
    p.text(QStringLiteral("EXPLORER"), QPoint(18, 60), 11, dim);
    const QStringList tree{"billing",
                           "  src",
                           "    invoices",
                           "      render.py",
                           "      totals.py",
                           "      export.py",
                           "    customers",
                           "      models.py",
                           "      search.py",
                           "    config.py",
                           "    main.py",
                           "  tests",
                           "    test_totals.py",
                           "    test_export.py",
                           "  README.md",
                           "  pyproject.toml",
                           "  Makefile"};
    for (qsizetype i = 0; i < tree.size(); ++i)
        p.text(tree[i], QPoint(18, 92 + int(i) * 22), 13, QColor(50, 50, 50));
    // Tabs.
    p.fill(QRect(271, 34, 1329, 36), chrome);
    p.fill(QRect(271, 34, 170, 36), Qt::white);
    p.text(QStringLiteral("totals.py"), QPoint(290, 57), 13, QColor(30, 30, 30));
    p.text(QStringLiteral("render.py"), QPoint(470, 57), 13, dim);
    p.text(QStringLiteral("test_totals.py"), QPoint(640, 57), 13, dim);
    p.line(QPoint(271, 70), QPoint(1600, 70), border);
    // Code.
    const QColor keyword(0, 0, 200), string(163, 21, 21), comment(0, 128, 0), plain(30, 30, 30);
    struct CodeLine {
        const char* text;
        QColor colour;
    };
    const std::vector<CodeLine> code{
        {"\"\"\"Totals of an invoice: lines, discounts, tax and rounding.\"\"\"", string},
        {"", plain},
        {"from decimal import Decimal, ROUND_HALF_UP", keyword},
        {"from billing.invoices.models import Invoice, InvoiceLine", keyword},
        {"from billing.config import settings", keyword},
        {"", plain},
        {"CENT = Decimal(\"0.01\")", plain},
        {"", plain},
        {"", plain},
        {"def line_total(line: InvoiceLine) -> Decimal:", keyword},
        {"    # quantity times unit price, less the line's own discount", comment},
        {"    gross = line.quantity * line.unit_price", plain},
        {"    discount = gross * line.discount_rate", plain},
        {"    return (gross - discount).quantize(CENT, ROUND_HALF_UP)", plain},
        {"", plain},
        {"", plain},
        {"def invoice_total(invoice: Invoice) -> Decimal:", keyword},
        {"    subtotal = sum(line_total(line) for line in invoice.lines)", plain},
        {"    if invoice.customer.tax_exempt:", plain},
        {"        return subtotal", plain},
        {"    tax = subtotal * settings.tax_rate(invoice.customer.country)", plain},
        {"    return (subtotal + tax).quantize(CENT, ROUND_HALF_UP)", plain},
        {"", plain},
        {"", plain},
        {"def overdue(invoices, today):", keyword},
        {"    \"\"\"The invoices past their due date that are still open.\"\"\"", string},
        {"    return [i for i in invoices if i.due_date < today and not i.paid]", plain},
        {"", plain},
        {"", plain},
        {"class TotalsReport:", keyword},
        {"    def __init__(self, invoices):", plain},
        {"        self.invoices = list(invoices)", plain},
        {"", plain},
        {"    def by_customer(self):", plain},
        {"        totals = {}", plain},
        {"        for invoice in self.invoices:", plain},
        {"            name = invoice.customer.name", plain},
    };
    for (size_t i = 0; i < code.size(); ++i) {
        const int baseline = 96 + int(i) * 19;
        p.text(QString::number(i + 1).rightJustified(3), QPoint(284, baseline), 13,
               QColor(150, 150, 150), mono);
        if (*code[i].text)
            p.text(QLatin1String(code[i].text), QPoint(340, baseline), 13, code[i].colour, mono);
    }
    // Problems panel.
    p.line(QPoint(271, 812), QPoint(1600, 812), border);
    p.text(QStringLiteral("PROBLEMS OUTPUT TERMINAL"), QPoint(290, 834), 11, dim);
    const QStringList problems{
        "totals.py 21: Argument of type \"str | None\" cannot be assigned to \"country\"",
        "render.py 88: Import \"weasyprint\" could not be resolved",
        "test_totals.py 14: Unused variable \"expected\""};
    for (qsizetype i = 0; i < problems.size(); ++i)
        p.text(problems[i], QPoint(290, 864 + int(i) * 22), 13, QColor(40, 40, 40));
    // Status bar.
    p.fill(QRect(0, 974, 1600, 26), QColor(0, 110, 190));
    p.text(QStringLiteral("main  3 problems  Ln 21, Col 17  Spaces: 4  UTF-8  Python 3.11"),
           QPoint(14, 992), 12, Qt::white);
    return frame;
}

// A terminal filling the screen, light text on a dark ground in 13 px monospace at the font's
// own line spacing: prompts, a listing, a log and a process table.
Frame terminalFrame() {
    Frame frame = blankFrame(frameSize, QColor(30, 30, 36));
    Painter p(frame);
    p.fill(QRect(0, 0, 1600, 28), QColor(48, 48, 56));
    p.text(QStringLiteral("ada@build: ~/projects/billing"), QPoint(680, 19), 12,
           QColor(200, 200, 200));
    QFont font(mono);
    font.setPixelSize(13);
    const int spacing = QFontMetrics(font).lineSpacing();
    const QColor text(215, 215, 215), prompt(120, 200, 120), path(110, 160, 240);
    int y = 50;
    const auto prompted = [&](const QString& command) {
        const int x = p.text(QStringLiteral("ada@build:"), QPoint(12, y), 13, prompt, mono);
        const int x2 = p.text(QStringLiteral("~/projects/billing$"), QPoint(x, y), 13, path, mono);
        p.text(command, QPoint(x2 + QFontMetrics(font).horizontalAdvance(u' '), y), 13, text, mono);
        y += spacing;
    };
    const auto out = [&](const QString& line) {
        p.text(line, QPoint(12, y), 13, text, mono);
        y += spacing;
    };
    prompted(QStringLiteral("ls -l src/invoices"));
    out(QStringLiteral("total 48"));
    out(QStringLiteral("-rw-r--r-- 1 ada staff  2311 Mar 14 09:12 export.py"));
    out(QStringLiteral("-rw-r--r-- 1 ada staff  5120 Mar 14 10:41 models.py"));
    out(QStringLiteral("-rw-r--r-- 1 ada staff  8843 Mar 15 16:02 render.py"));
    out(QStringLiteral("-rw-r--r-- 1 ada staff  1978 Mar 15 17:30 totals.py"));
    prompted(QStringLiteral("git log --oneline -6"));
    out(QStringLiteral("4f2a9c1 Round invoice totals half up"));
    out(QStringLiteral("b81d07e Export overdue invoices as CSV"));
    out(QStringLiteral("19e3f55 Add the tax rate per country"));
    out(QStringLiteral("a0c4d12 Fix the discount on credit notes"));
    out(QStringLiteral("77be3a9 Search customers by name and city"));
    out(QStringLiteral("e5f8021 Move the settings into config.py"));
    prompted(QStringLiteral("make test"));
    out(QStringLiteral("python -m pytest -q tests"));
    for (int i = 0; i < 8; ++i)
        out(QStringLiteral("tests/test_totals.py::test_case_%1 PASSED [%2%]")
                .arg(i + 1)
                .arg((i + 1) * 100 / 16, 3));
    for (int i = 0; i < 8; ++i)
        out(QStringLiteral("tests/test_export.py::test_case_%1 PASSED [%2%]")
                .arg(i + 1)
                .arg((i + 9) * 100 / 16, 3));
    out(QStringLiteral("16 passed in 2.41s"));
    prompted(QStringLiteral("ps -o pid,user,rss,command"));
    out(QStringLiteral("  PID USER      RSS COMMAND"));
    out(QStringLiteral(" 4102 ada     81244 python manage.py runserver 8000"));
    out(QStringLiteral(" 4160 ada     20480 celery worker --queue invoices"));
    out(QStringLiteral(" 4233 ada      6144 redis-server 127.0.0.1:6379"));
    out(QStringLiteral(" 5120 ada      3072 tail -f logs/app.log"));
    prompted(QStringLiteral("tail -4 logs/app.log"));
    out(QStringLiteral("INFO invoice 1042 sent to Ada Park"));
    out(QStringLiteral("INFO invoice 1043 sent to Li Wei"));
    out(QStringLiteral("WARN invoice 1038 overdue by 12 days"));
    out(QStringLiteral("INFO payment received for invoice 1029"));
    prompted(QString());
    // A second pane on the right: a watch of a queue.
    p.line(QPoint(1050, 28), QPoint(1050, 1000), QColor(70, 70, 80));
    int yr = 50;
    const auto right = [&](const QString& line) {
        p.text(line, QPoint(1066, yr), 13, text, mono);
        yr += spacing;
    };
    right(QStringLiteral("Every 2.0s: celery inspect active"));
    for (int i = 0; i < 12; ++i)
        right(QStringLiteral("task %1 render_invoice %2 running").arg(9100 + i).arg(1040 + i));
    return frame;
}

const QStringList firstNames{"Ada",  "Li",    "Maria", "Omar",  "Yuki",  "Jonas",
                             "Sara", "Ravi",  "Elena", "Tomas", "Noor",  "Kai",
                             "Ines", "Pavel", "Grace", "Hugo",  "Leila", "Marco"};
const QStringList lastNames{"Park",   "Wei",    "Santos", "Haddad", "Tanaka", "Berg",
                            "Cohen",  "Mehta",  "Rossi",  "Novak",  "Khan",   "Larsen",
                            "Moreau", "Ivanov", "Hopper", "Dubois", "Farah",  "Conti"};
const QStringList cities{"Lisbon", "Oslo",  "Berlin", "Madrid", "Dublin", "Vienna",
                         "Prague", "Paris", "Rome",   "Warsaw", "Athens", "Zurich"};

// A spreadsheet: column letters, row numbers, a header row of titles, and 40 rows of invoices,
// every cell ruled by 1 px grey lines, in 13 px text.
Frame gridFrame(QSize size = frameSize) {
    Frame frame = blankFrame(size);
    Painter p(frame);
    QRandomGenerator random(25);
    const QColor rule(200, 200, 200), header(242, 242, 242), ink(20, 20, 20);
    const std::vector<int> widths{46, 96, 110, 190, 120, 120, 110, 110, 130, 96, 110, 130};
    const QStringList titles{"Invoice", "Date",   "Customer", "City",  "Net", "Tax",
                             "Total",   "Status", "Due",      "Agent", "Paid"};
    const int rowHeight = 18, top = 30;
    const QString cellFont = QStringLiteral("Liberation Sans");
    int rows = (size.height() - top) / rowHeight - 1;
    std::vector<int> lefts{0};
    for (int w : widths)
        lefts.push_back(lefts.back() + w);
    const int right = std::min(lefts.back(), size.width() - 1);
    // Headings: a band of column letters over the rows, a band of row numbers beside them.
    p.fill(QRect(0, top, right, rowHeight), header);
    p.fill(QRect(0, top, widths[0], size.height() - top), header);
    p.text(QStringLiteral("Sheet1"), QPoint(8, 20), 13, ink);
    for (size_t c = 1; c < widths.size() && lefts[c] < size.width(); ++c)
        p.text(QString(QChar(u'A' + int(c) - 1)), QPoint(lefts[c] + widths[c] / 2 - 4, top + 16),
               13, QColor(80, 80, 80));
    const auto cell = [&](size_t c, int row, const QString& text, bool alignRight = false,
                          bool bold = false) {
        if (lefts[c] + 6 >= size.width()) return;
        const int baseline = top + (row + 1) * rowHeight + 14;
        QFont font(cellFont);
        font.setPixelSize(13);
        font.setBold(bold);
        const int x = alignRight ? lefts[c + 1] - 3 - QFontMetrics(font).horizontalAdvance(text)
                                 : lefts[c] + 3;
        p.text(text, QPoint(x, baseline), 13, ink, cellFont, bold);
    };
    for (int row = 0; row < rows; ++row)
        cell(0, row, QString::number(row + 1), true);
    for (qsizetype c = 0; c < titles.size(); ++c)
        cell(size_t(c) + 1, 0, titles[c], false, true);
    const QStringList statuses{"Paid", "Open", "Overdue", "Draft"};
    for (int row = 1; row < rows; ++row) {
        const auto pick = [&](const QStringList& list) {
            return list[qsizetype(random.bounded(quint32(list.size())))];
        };
        const int net = int(random.bounded(120, 98000));
        const int tax = net * 21 / 100;
        const auto money = [](int cents) {
            return QStringLiteral("%1.%2")
                .arg(cents / 100)
                .arg(cents % 100, 2, 10, QLatin1Char('0'));
        };
        const int day = int(random.bounded(1, 29)), month = int(random.bounded(1, 13));
        cell(1, row, QString::number(1000 + row * 7 + int(random.bounded(7))), true);
        cell(2, row,
             QStringLiteral("2024-%1-%2")
                 .arg(month, 2, 10, QLatin1Char('0'))
                 .arg(day, 2, 10, QLatin1Char('0')));
        cell(3, row, pick(firstNames) + u' ' + pick(lastNames));
        cell(4, row, pick(cities));
        cell(5, row, money(net), true);
        cell(6, row, money(tax), true);
        cell(7, row, money(net + tax), true);
        cell(8, row, pick(statuses));
        cell(9, row, QString::number(int(random.bounded(7, 90))) + QStringLiteral(" days"), true);
        cell(10, row, pick(firstNames));
        cell(11, row, money(int(random.bounded(0, 99999))), true);
    }
    // The rules over everything but the text.
    for (int row = 0; row <= rows + 1; ++row)
        p.line(QPoint(0, top + row * rowHeight), QPoint(right, top + row * rowHeight), rule);
    for (int left : lefts)
        if (left <= right)
            p.line(QPoint(left, top), QPoint(left, top + (rows + 1) * rowHeight), rule);
    return frame;
}

// A larger screen brought to the frame's width with an area filter: each frame pixel is the
// average of the screen pixels it covers, in proportion to how much of each it covers.
Frame scaledToFrame(const Frame& screen) {
    const QImage source = screen.image.convertToFormat(QImage::Format_RGB32);
    const double factor = double(frameSize.width()) / source.width();
    const QSize size(frameSize.width(), int(std::lround(source.height() * factor)));
    QImage out(size, QImage::Format_RGB32);
    const double step = 1.0 / factor;
    // The screen pixels one frame pixel covers along an axis, with their weights.
    const auto spans = [&](int length) {
        std::vector<std::vector<std::pair<int, double>>> all{size_t(length)};
        for (int i = 0; i < length; ++i) {
            const double from = i * step, to = from + step;
            for (int s = int(from); s < to; ++s) {
                const double w = std::min(to, s + 1.0) - std::max(from, double(s));
                if (w > 1e-9) all[size_t(i)].push_back({s, w / step});
            }
        }
        return all;
    };
    const auto xs = spans(size.width()), ys = spans(size.height());
    for (int y = 0; y < size.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            double r = 0, g = 0, b = 0;
            for (const auto& [sy, wy] : ys[size_t(y)]) {
                const QRgb* line = reinterpret_cast<const QRgb*>(source.constScanLine(sy));
                for (const auto& [sx, wx] : xs[size_t(x)]) {
                    const QRgb c = line[sx];
                    r += qRed(c) * wx * wy;
                    g += qGreen(c) * wx * wy;
                    b += qBlue(c) * wx * wy;
                }
            }
            row[x] = qRgb(int(std::lround(r)), int(std::lround(g)), int(std::lround(b)));
        }
    }
    return {out, screen.words};
}

// The share of the drawn words found among the words read, each read word used once.
double wordsRead(const QStringList& drawn, const QString& read) {
    if (drawn.isEmpty()) return 1.0;
    QHash<QString, int> available;
    for (const QString& word :
         read.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        ++available[word];
    int found = 0;
    for (const QString& word : drawn)
        if (available.value(word) > 0) {
            --available[word];
            ++found;
        }
    return double(found) / double(drawn.size());
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The command-line tool on one thread, as the application runs the engine: its CPU time and
// what it printed.
struct ToolRun {
    double cpu = 0;
    QString text;
};
ToolRun runTool(const QString& tool, const QString& png) {
    const double before = childrenSeconds();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(tool, {png, QStringLiteral("-")});
    process.waitForFinished(-1);
    return {childrenSeconds() - before, QString::fromUtf8(process.readAllStandardOutput())};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Figures {
    double words = 0, toolWords = 0;
    std::vector<double> cpu, toolCpu, ratio; // per round; the tool's without its start
};
std::map<std::string, Figures> figures;
std::vector<std::string> order;

// A busy terminal beside a page that never changes, on a 1920 × 1080 screen as the program reads
// it: an 80 × 24 terminal, black on white in DejaVu Sans Mono at 10 points (13 px), that shows
// the date and 20 lines of a long listing picked anew each second (`ls -la /usr/bin | shuf -n
// 20`), and to its right a terminal showing a page of prose. `round` picks the lines.
Frame busyTerminalScreen(int round) {
    Frame frame = blankFrame(QSize(1920, 1080), QColor(90, 90, 96));
    Painter p(frame);
    QFont font(mono);
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const int spacing = metrics.height();
    const int cell = metrics.horizontalAdvance(u'M');
    const QRect terminal(0, 24, 80 * cell + 4, 24 * spacing + 4);
    const QRect page(960, 24, 110 * cell + 4, 62 * spacing + 4);
    p.fill(terminal, Qt::white);
    p.fill(page, Qt::white);
    // The page; its words are not counted, only the terminal's new lines are.
    for (int i = 0, y = page.top() + metrics.ascent() + 2; i < 60 && y < page.bottom();
         ++i, y += spacing)
        p.text(i % 7 == 0 ? QString()
                          : QStringLiteral("The release train leaves every Tuesday and "
                                           "Thursday at noon once the build is green;"),
               QPoint(page.left() + 2, y), 13, Qt::black, mono);
    frame.words.clear();
    static const QStringList names{"addr2line",
                                   "apt-cache",
                                   "base64",
                                   "bzip2",
                                   "c++filt",
                                   "chattr",
                                   "cmake",
                                   "dbus-send",
                                   "dpkg-deb",
                                   "env",
                                   "gpg-agent",
                                   "gzip",
                                   "head",
                                   "iconv",
                                   "install",
                                   "journalctl",
                                   "ld.gold",
                                   "localectl",
                                   "lsblk",
                                   "make",
                                   "md5sum",
                                   "mkfifo",
                                   "nproc",
                                   "objdump",
                                   "openssl",
                                   "pkg-config",
                                   "python3.11",
                                   "readelf",
                                   "rsync",
                                   "sha256sum",
                                   "ssh-keygen",
                                   "strace",
                                   "systemctl",
                                   "tesseract",
                                   "timeout",
                                   "unzip",
                                   "update-alternatives",
                                   "vim.basic",
                                   "wget",
                                   "x86_64-linux-gnu-gcc-12",
                                   "xdotool",
                                   "xz",
                                   "zstd"};
    static const QStringList months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    QRandomGenerator random(quint32(1000 + round));
    const int x = terminal.left() + 2;
    int y = terminal.top() + 2 + metrics.ascent();
    p.text(QStringLiteral("Thu Dec 17 17:%1:%2 UTC 2026")
               .arg(round / 60 % 60, 2, 10, QLatin1Char('0'))
               .arg(round % 60, 2, 10, QLatin1Char('0')),
           QPoint(x, y), 13, Qt::black, mono);
    for (int i = 0; i < 20; ++i) {
        y += spacing;
        const QString name = names[random.bounded(names.size())];
        const bool link = random.bounded(4) == 0;
        const QString line =
            link
                ? QStringLiteral("lrwxrwxrwx 1 root root %1 %2 %3  2023 %4 -> /etc/alternatives/%4")
                      .arg(random.bounded(5, 40), 8)
                      .arg(months[random.bounded(12)])
                      .arg(random.bounded(1, 29), 2)
                      .arg(name)
                : QStringLiteral("-rwxr-xr-x 1 root root %1 %2 %3  2023 %4")
                      .arg(random.bounded(10000, 4000000), 8)
                      .arg(months[random.bounded(12)])
                      .arg(random.bounded(1, 29), 2)
                      .arg(name);
        p.text(line.left(80), QPoint(x, y), 13, Qt::black, mono);
    }
    return frame;
}

// The busy terminal's screen read as the program reads one kept frame after another: with the
// last frame in memory, so that only the terminal's new lines are read (cached), and whole; the
// tool reads the same screen. Words are the terminal's.
struct BusyFigures {
    double words = 0, toolWords = 0;
    std::vector<double> cached, whole, tool;
};
BusyFigures busyFigures;

// Each round: our recognizer on the frame, the tool on the frame and the tool on a 1 × 1
// image (its start).
void compare(benchmark::State& state, const Frame& frame, const char* key) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    const QString dot = dir.filePath(QStringLiteral("dot.png"));
    if (tool.isEmpty() || !frame.image.save(png) || !blankFrame(QSize(1, 1)).image.save(dot)) {
        state.SkipWithError("the tesseract tool (package tesseract-ocr) is not installed");
        return;
    }
    TesseractTextRecognition ocr;
    const auto warmUp = ocr.recognize(frame.image); // loads the model
    if (!warmUp.lines) {
        state.SkipWithError(qPrintable(warmUp.failure));
        return;
    }
    QStringList texts;
    for (const auto& line : *warmUp.lines)
        texts.append(line.text);
    Figures f;
    f.words = wordsRead(frame.words, texts.join(u'\n'));
    QString toolText;
    for (auto _ : state) {
        const double before = processSeconds();
        auto result = ocr.recognize(frame.image);
        benchmark::DoNotOptimize(result);
        const double ours = processSeconds() - before;
        const ToolRun read = runTool(tool, png);
        const ToolRun start = runTool(tool, dot);
        toolText = read.text;
        const double theirs = std::max(read.cpu - start.cpu, 1e-6);
        f.cpu.push_back(ours);
        f.toolCpu.push_back(theirs);
        f.ratio.push_back(ours / theirs);
    }
    f.toolWords = wordsRead(frame.words, toolText);
    // RAZU_BENCH_FRAMES names a folder to keep each frame in, with its true text and what
    // both read of it.
    if (const QString keep = qEnvironmentVariable("RAZU_BENCH_FRAMES"); !keep.isEmpty()) {
        const QString stem = keep + u'/' + QString::fromLatin1(key).replace(u' ', u'-');
        frame.image.save(stem + QStringLiteral(".png"));
        const auto write = [](const QString& path, const QString& text) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
        };
        write(stem + QStringLiteral(".true.txt"), frame.words.join(u'\n'));
        write(stem + QStringLiteral(".ours.txt"), texts.join(u'\n'));
        write(stem + QStringLiteral(".tool.txt"), toolText);
    }
    state.counters["cpu_s"] = median(f.cpu);
    state.counters["tool_cpu_s"] = median(f.toolCpu);
    state.counters["words"] = f.words;
    state.counters["tool_words"] = f.toolWords;
    state.counters["lines"] = double(warmUp.lines->size());
    if (!figures.count(key)) order.push_back(key);
    figures[key] = f;
}

// Ours alone, for frames where the tool's figure says nothing.
void readOnly(benchmark::State& state, const Frame& frame) {
    TesseractTextRecognition ocr;
    if (const auto warmUp = ocr.recognize(frame.image); !warmUp.lines) {
        state.SkipWithError(qPrintable(warmUp.failure));
        return;
    }
    double cpu = 1e9;
    for (auto _ : state) {
        const double before = processSeconds();
        auto result = ocr.recognize(frame.image);
        benchmark::DoNotOptimize(result);
        cpu = std::min(cpu, processSeconds() - before);
    }
    state.counters["cpu_s"] = cpu;
}

// A terminal of numbers written in four groups of four digits, 13 px monospace on a light
// ground: order numbers beside their customers. Each fails the check a card number passes, so
// the scrubber calls the line nearly a secret and recognition reads it again, by itself and at
// other sizes, until the frame's limit of such readings is spent.
Frame numberTableFrame() {
    Frame frame = blankFrame();
    Painter p(frame);
    QRandomGenerator random(38);
    p.text(QStringLiteral("ada@build:~/orders$ ./orders --open --since 2026-03-01"), QPoint(12, 30),
           13, Qt::black, mono);
    for (int row = 0; row < 46; ++row) {
        QString number;
        for (;;) {
            number = QString::number(random.bounded(1, 10));
            for (int i = 0; i < 15; ++i)
                number += QString::number(random.bounded(10));
            if (!RewindScrubber::luhnValid(number)) break;
        }
        const QString groups = number.mid(0, 4) + u' ' + number.mid(4, 4) + u' ' +
                               number.mid(8, 4) + u' ' + number.mid(12, 4);
        p.text(QStringLiteral("order %1   %2 %3   %4 items   open")
                   .arg(groups, firstNames[row % firstNames.size()],
                        lastNames[(row * 7) % lastNames.size()])
                   .arg(row % 9 + 1),
               QPoint(12, 54 + row * 20), 13, Qt::black, mono);
    }
    return frame;
}

// A hex dump as xxd writes it, 13 px monospace on a light ground: offsets and words of four
// hex digits, many of them zeros. No card number begins with a zero or is one digit repeated,
// so none of its lines is read again.
Frame hexDumpFrame() {
    Frame frame = blankFrame();
    Painter p(frame);
    QRandomGenerator random(38);
    p.text(QStringLiteral("ada@build:~$ xxd /usr/bin/ls | head -46"), QPoint(12, 30), 13, Qt::black,
           mono);
    for (int row = 0; row < 46; ++row) {
        QByteArray bytes(16, '\0');
        for (char& b : bytes)
            b = random.bounded(3) == 0 ? char(random.bounded(256)) : '\0';
        QString line = QStringLiteral("%1:").arg(row * 16, 8, 16, QLatin1Char('0'));
        for (int i = 0; i < 16; i += 2)
            line += u' ' + QString::fromLatin1(bytes.mid(i, 2).toHex());
        line += QStringLiteral("  ");
        for (const char c : bytes)
            line += (c >= 0x21 && c < 0x7f) ? QChar(c) : QChar(u'.');
        p.text(line, QPoint(12, 54 + row * 20), 13, Qt::black, mono);
    }
    return frame;
}

// The same frame read with the re-readings and without them, one after the other in each
// round: what the re-readings cost on a frame that spends all of them.
struct RereadFigures {
    int nearly = 0; // lines the scrubber calls nearly a secret, read without re-readings
    std::vector<double> with, without;
};
std::map<std::string, RereadFigures> rereadFigures;

void rereadCost(benchmark::State& state, const Frame& frame, const char* key) {
    TesseractTextRecognition ocr;
    TesseractTextRecognition once(0);
    const auto warmUp = once.recognize(frame.image);
    if (!warmUp.lines || !ocr.recognize(frame.image).lines) {
        state.SkipWithError(qPrintable(warmUp.failure));
        return;
    }
    RereadFigures f;
    for (const auto& line : *warmUp.lines)
        f.nearly += RewindScrubber::nearlySecret(line.text);
    // Which goes first alternates from round to round, so neither always meets a cold cache.
    bool withFirst = true;
    for (auto _ : state) {
        for (const bool with : {withFirst, !withFirst}) {
            const double before = processSeconds();
            auto result = (with ? ocr : once).recognize(frame.image);
            benchmark::DoNotOptimize(result);
            (with ? f.with : f.without).push_back(processSeconds() - before);
        }
        withFirst = !withFirst;
    }
    state.counters["cpu_s"] = median(f.with);
    state.counters["cpu_without_rereads_s"] = median(f.without);
    state.counters["nearly_secret_lines"] = f.nearly;
    rereadFigures[key] = f;
}

constexpr int rounds = 5;

void BM_Busy(benchmark::State& state) {
    compare(state, busyFrame(), "busy");
}
BENCHMARK(BM_Busy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_Editor(benchmark::State& state) {
    compare(state, editorFrame(), "editor");
}
BENCHMARK(BM_Editor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_Terminal(benchmark::State& state) {
    compare(state, terminalFrame(), "terminal");
}
BENCHMARK(BM_Terminal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_BusyTerminal(benchmark::State& state) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("frame.png"));
    const QString dot = dir.filePath(QStringLiteral("dot.png"));
    if (tool.isEmpty() || !blankFrame(QSize(1, 1)).image.save(dot)) {
        state.SkipWithError("the tesseract tool (package tesseract-ocr) is not installed");
        return;
    }
    TesseractTextRecognition ocr;
    const auto reader = ocr.reader();
    if (const auto first = reader->read(busyTerminalScreen(0).image); !first.lines) {
        state.SkipWithError(qPrintable(first.failure));
        return;
    }
    BusyFigures f;
    std::vector<double> words, toolWords;
    int round = 0;
    for (auto _ : state) {
        const Frame frame = busyTerminalScreen(++round);
        double before = processSeconds();
        const auto cached = reader->read(frame.image);
        f.cached.push_back(processSeconds() - before);
        before = processSeconds();
        const auto whole = ocr.recognize(frame.image);
        f.whole.push_back(processSeconds() - before);
        if (!cached.lines || !whole.lines) {
            state.SkipWithError("a frame was not read");
            return;
        }
        QStringList texts;
        for (const auto& line : *cached.lines)
            texts.append(line.text);
        words.push_back(wordsRead(frame.words, texts.join(u'\n')));
        frame.image.save(png);
        const ToolRun read = runTool(tool, png);
        const ToolRun start = runTool(tool, dot);
        f.tool.push_back(std::max(read.cpu - start.cpu, 1e-6));
        toolWords.push_back(wordsRead(frame.words, read.text));
        if (const QString keep = qEnvironmentVariable("RAZU_BENCH_FRAMES");
            !keep.isEmpty() && round == 1) {
            frame.image.save(keep + QStringLiteral("/busy-terminal.png"));
            QFile out(keep + QStringLiteral("/busy-terminal.ours.txt"));
            if (out.open(QIODevice::WriteOnly)) out.write(texts.join(u'\n').toUtf8());
        }
    }
    f.words = median(words);
    f.toolWords = median(toolWords);
    state.counters["cached_cpu_s"] = median(f.cached);
    state.counters["whole_cpu_s"] = median(f.whole);
    state.counters["tool_cpu_s"] = median(f.tool);
    state.counters["words"] = f.words;
    busyFigures = f;
}
BENCHMARK(BM_BusyTerminal)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_Grid(benchmark::State& state) {
    compare(state, gridFrame(), "grid");
}
BENCHMARK(BM_Grid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_GridScaled(benchmark::State& state) {
    compare(state, scaledToFrame(gridFrame(QSize(1920, 1080))), "grid 1080p scaled");
}
BENCHMARK(BM_GridScaled)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_NumberTable(benchmark::State& state) {
    rereadCost(state, numberTableFrame(), "4-digit table");
}
BENCHMARK(BM_NumberTable)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_HexDump(benchmark::State& state) {
    rereadCost(state, hexDumpFrame(), "hex dump");
}
BENCHMARK(BM_HexDump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(rounds);

void BM_Sparse(benchmark::State& state) {
    readOnly(state, sparseFrame());
}
BENCHMARK(BM_Sparse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void BM_Blank(benchmark::State& state) {
    readOnly(state, blankFrame());
}
BENCHMARK(BM_Blank)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void printSummary() {
    std::printf("\nframe               words  tool   CPU s (least/median/most)  tool CPU s "
                "(least/median/most)  ratio of medians (rounds' least-most)\n");
    for (const std::string& key : order) {
        const Figures& f = figures[key];
        if (f.cpu.empty()) continue;
        const auto [cpuLow, cpuHigh] = std::minmax_element(f.cpu.begin(), f.cpu.end());
        const auto [toolLow, toolHigh] = std::minmax_element(f.toolCpu.begin(), f.toolCpu.end());
        const auto [ratioLow, ratioHigh] = std::minmax_element(f.ratio.begin(), f.ratio.end());
        std::printf("%-18s %5.1f%% %5.1f%%  %.3f / %.3f / %.3f          %.3f / %.3f / %.3f       "
                    "   %.2f (%.2f-%.2f)\n",
                    key.c_str(), f.words * 100, f.toolWords * 100, *cpuLow, median(f.cpu), *cpuHigh,
                    *toolLow, median(f.toolCpu), *toolHigh, median(f.cpu) / median(f.toolCpu),
                    *ratioLow, *ratioHigh);
    }
    std::printf("goal per frame: words >= 90 %% and >= the tool's, ratio <= 1.0\n");
    if (const BusyFigures& f = busyFigures; !f.cached.empty()) {
        const double tool = median(f.tool);
        std::printf("\nbusy terminal (the terminal's words %.1f %%, the tool %.1f %%): CPU s "
                    "%.3f cached, %.3f whole, the tool %.3f (medians): %.2fx and %.2fx the "
                    "tool; goal: cached <= 0.6x\n",
                    f.words * 100, f.toolWords * 100, median(f.cached), median(f.whole), tool,
                    median(f.cached) / tool, median(f.whole) / tool);
    }
    for (const auto& [key, f] : rereadFigures) {
        if (f.with.empty()) continue;
        std::printf("\n%s: %d lines nearly a secret, read again at most %d times: CPU s %.3f "
                    "with the re-readings, %.3f without (median), %.2fx\n",
                    key.c_str(), f.nearly, TesseractTextRecognition::mostRereads, median(f.with),
                    median(f.without), median(f.with) / median(f.without));
    }
}

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; nothing is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
