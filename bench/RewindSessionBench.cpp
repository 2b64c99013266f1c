// Five minutes of a working session through Rewind's frame processing, as the engine runs it:
// the engine, its sampler and text recognition, the frame review, the paint-over and the JPEG,
// fed one frame a second by a stream of drawn screens (1920 × 1080), each handed over as the X11
// stream hands it: the frame scaled to 1600 × 900 with the screen it was scaled from, under a bar
// with a clock that ticks every second. First a minute of a terminal beside a page, the terminal
// listing a build's newest files every second under what it listed before (it scrolls by the
// listing's lines). Then a desk of four windows: a terminal, an editor, a browser page and a chat.
// In turn: the terminal scrolls by whole lines as a build prints, a line is typed in the editor,
// the page is scrolled by the wheel and by a page, a full-screen document comes to the front and
// goes again, the chat gains messages and changes channel (one window of four changes whole), and
// the screen stands still but for the clock.
//
// The engine's sampler keeps a frame only when it changed visibly or shows another window:
// of the changes above it keeps few. Two engines take the same frames side by side: one
// reads each kept frame again only where it changed, the other reads every kept frame whole.
// Measured per kept frame: the CPU time of the engine's processing thread and of the main thread's
// tick, and the words read, with the words the two have in common (each word of the whole read
// found once in the other's). Then the `tesseract` tool reads the JPEG of every kept frame (one
// core, its start taken off), as the frames would be read again at the service, for the ratio.
//
// The recognizer alone, on the screens: the desk read, then the same desk with one window of four
// changed whole, read again and read whole; the same frame once more (nothing changed); and every
// frame of the session read both ways, for the words the two have in common.
//
// Other programs on the machine weigh on both sides alike: the two engines take turns frame
// by frame. Say what else ran (the load) with the figures.

#include "app/rewind/RewindCapture.h"
#include "app/rewind/RewindFrameOutput.h"
#include "core/rewind/FrameScale.h"
#include "core/rewind/RewindSettingsCache.h"
#include "platform/ScreenLookups.h"
#include "platform/TextRecognition.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "support/ClientFixture.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using namespace razu;
using namespace razu::test;
using razu::platform::TesseractTextRecognition;
using razu::platform::TextRecognition;

namespace {

// The desk is laid out on the frame's size and drawn on the screen's, 1.2 times larger.
constexpr QSize frameSize(1600, 900);
constexpr QSize screenSize(1920, 1080);
// The first minute: the listing beside the page.
constexpr int listingSeconds = 60;
// RAZU_BENCH_SECONDS shortens the session (for a profiler, say).
const int sessionSeconds = [] {
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("RAZU_BENCH_SECONDS", &ok);
    return ok && given > 0 ? std::min(given, 300) : 300;
}();

const QString sans = QStringLiteral("DejaVu Sans");
const QString mono = QStringLiteral("DejaVu Sans Mono");
const QString chatFont = QStringLiteral("Liberation Sans");

// The session's desk at second t.
class Session {
public:
    Session() {
        for (int i = 0; i < 40; ++i)
            pushBuild();
        for (int i = 0; i < 4; ++i)
            list(0);
        QFont font(mono);
        font.setPixelSize(13);
        monoSpacing_ = QFontMetrics(font).lineSpacing();
    }

    // The screen of the session, one a second.
    QImage frame(int t) {
        advanceTo(t);
        QImage image(screenSize, QImage::Format_RGB32);
        image.fill(QColor(60, 64, 72));
        QPainter p(&image);
        p.scale(double(screenSize.width()) / frameSize.width(),
                double(screenSize.height()) / frameSize.height());
        if (t < listingSeconds) {
            listing(p, QRect(0, 24, 800, 876), t);
            browser(p, QRect(800, 24, 800, 876));
        } else if (fullScreen_) {
            document(p);
        } else {
            terminal(p, QRect(0, 24, 800, 438));
            editor(p, QRect(0, 462, 800, 438));
            browser(p, QRect(800, 24, 800, 560));
            chat(p, QRect(800, 584, 800, 316));
        }
        bar(p, t);
        return image;
    }

    // The window in front: its program and title.
    std::pair<QString, QString> front() const { return front_; }

    // The desk with the chat on another channel: one window of four changed whole.
    QImage desk(bool otherChannel) {
        Session s;
        s.at_ = listingSeconds;
        s.channel_ = otherChannel ? 1 : 0;
        s.messages_ = 7;
        return s.frame(listingSeconds);
    }

private:
    void advanceTo(int t) {
        while (at_ < t) {
            ++at_;
            step(at_);
        }
    }

    void step(int t) {
        if (t < listingSeconds) {
            // A listing of the files a build writes, newest first, watched every second:
            // the files written move to the top with their new size and time.
            for (int i = 0; i < 1 + (t * 5) % 3; ++i) {
                const int file = (t * 7 + i * 11) % int(files_.size());
                File touched = files_[size_t(file)];
                touched.size += 4096 * (1 + (t + i) % 5);
                touched.second = t;
                files_.erase(files_.begin() + file);
                files_.insert(files_.begin(), touched);
            }
            list(t);
            front_ = {QStringLiteral("org.example.terminal"), QStringLiteral("ls -lt")};
        } else if (t < 120) {
            // The build prints a few lines a second.
            for (int i = 0; i < 1 + (t * 7) % 4; ++i)
                pushBuild();
            front_ = {QStringLiteral("org.example.terminal"), QStringLiteral("make -j8")};
        } else if (t < 165) {
            // A line typed in the editor, a few letters a second.
            typed_ = std::min<int>(typed_ + 3 + t % 4, int(typing().size()));
            front_ = {QStringLiteral("org.example.editor"), QStringLiteral("totals.py")};
        } else if (t < 195) {
            // The page scrolled by the wheel now and then, and by a page once.
            if (t % 3 == 0) scroll_ += 120;
            if (t == 180) scroll_ += 500;
            front_ = {QStringLiteral("org.example.browser"), QStringLiteral("Deploy guide")};
        } else if (t < 210) {
            // A full-screen document in front for a while.
            fullScreen_ = t < 205;
            front_ = fullScreen_ ? std::pair{QStringLiteral("org.example.reader"),
                                             QStringLiteral("handbook.pdf")}
                                 : std::pair{QStringLiteral("org.example.browser"),
                                             QStringLiteral("Deploy guide")};
        } else if (t < 240) {
            // The chat gains a message every five seconds and changes channel once.
            if (t % 5 == 0) ++messages_;
            if (t == 225) {
                channel_ = 1;
                messages_ = 5;
            }
            front_ = {QStringLiteral("org.example.chat"),
                      channel_ ? QStringLiteral("#billing") : QStringLiteral("#deploys")};
        }
        // From then on only the clock.
    }

    void pushBuild() {
        static const QStringList targets{
            "src/core/rewind/FrameHash.cpp",          "src/core/rewind/RewindSampler.cpp",
            "src/core/rewind/RewindScrubber.cpp",     "src/core/service/OutboxStore.cpp",
            "src/app/rewind/RewindCapture.cpp",       "src/app/hub/HubStore.cpp",
            "src/platform/linux/X11RewindStream.cpp", "src/core/day/DayWire.cpp",
            "src/app/shell/AppDelegate.cpp",          "src/core/hub/HubViewModel.cpp",
            "src/app/voice/MeetingRecorder.cpp"};
        ++built_;
        const QString target = targets[built_ % targets.size()];
        if (built_ % 9 == 0)
            build_.push_back(QStringLiteral("[%1%] Linking CXX static library librazu_core.a")
                                 .arg(built_ % 100, 3));
        else if (built_ % 13 == 0)
            build_.push_back(
                QStringLiteral("warning: unused variable 'count' [-Wunused-variable] in %1")
                    .arg(target));
        else
            build_.push_back(
                QStringLiteral("[%1%] Building CXX object %2.o").arg(built_ % 100, 3).arg(target));
        while (build_.size() > 60)
            build_.pop_front();
    }

    static void text(QPainter& p, const QString& line, QPoint origin, int size, QColor colour,
                     const QString& family, bool bold = false) {
        QFont font(family);
        font.setPixelSize(size);
        font.setBold(bold);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(origin, line);
    }

    static void titleBar(QPainter& p, const QRect& window, const QString& title) {
        p.fillRect(QRect(window.left(), window.top(), window.width(), 24), QColor(230, 230, 232));
        text(p, title, QPoint(window.left() + 12, window.top() + 17), 12, QColor(40, 40, 40), sans);
    }

    void bar(QPainter& p, int t) {
        p.fillRect(QRect(0, 0, frameSize.width(), 24), QColor(28, 28, 30));
        text(p, QStringLiteral("Activities"), QPoint(12, 17), 12, QColor(230, 230, 230), sans);
        const int seconds = 10 * 3600 + 41 * 60 + 3 + t;
        text(p,
             QStringLiteral("Tue 14 May  %1:%2:%3")
                 .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                 .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                 .arg(seconds % 60, 2, 10, QLatin1Char('0')),
             QPoint(720, 17), 12, QColor(230, 230, 230), sans);
    }

    // A loop that lists the newest files of the build every second, under what it listed
    // before: the terminal scrolls by the listing's lines.
    void listing(QPainter& p, const QRect& w, int t) {
        titleBar(p, w, QStringLiteral("ada@build: ~/projects/razu"));
        const QRect inside(w.left(), w.top() + 24, w.width(), w.height() - 24);
        p.fillRect(inside, QColor(30, 30, 36));
        p.setClipRect(inside);
        const int rows = (inside.height() - 8) / monoSpacing_;
        const int first = std::max(0, int(listed_.size()) - rows);
        QFont font(mono);
        font.setPixelSize(13);
        const QFontMetrics metrics(font);
        const QColor plain(215, 215, 215), directory(110, 160, 240), program(120, 200, 120),
            prompt(120, 200, 120);
        for (int i = first; i < int(listed_.size()); ++i) {
            const auto& [head, name, kind] = listed_[size_t(i)];
            const QPoint at(inside.left() + 8, inside.top() + 14 + (i - first) * monoSpacing_);
            text(p, head, at, 13, kind == 3 ? prompt : plain, mono);
            text(p, name, at + QPoint(metrics.horizontalAdvance(head), 0), 13,
                 kind == 1   ? directory
                 : kind == 2 ? program
                             : plain,
                 mono, kind == 1);
        }
        p.setClipping(false);
        (void)t;
    }

    void list(int t) {
        const auto clock = [](int s) {
            return QStringLiteral("%1:%2")
                .arg(s / 3600 % 24, 2, 10, QLatin1Char('0'))
                .arg(s / 60 % 60, 2, 10, QLatin1Char('0'));
        };
        listed_.push_back({QStringLiteral("ada@build:~/projects/razu$ "),
                           QStringLiteral("ls -lt build/objects | head -16"), 3});
        for (size_t i = 0; i < 16 && i < files_.size(); ++i) {
            const File& file = files_[i];
            listed_.push_back({QStringLiteral("%1 1 ada ada %2 May 14 %3 ")
                                   .arg(file.kind == 1   ? QStringLiteral("drwxr-xr-x")
                                        : file.kind == 2 ? QStringLiteral("-rwxr-xr-x")
                                                         : QStringLiteral("-rw-r--r--"))
                                   .arg(file.size, 8)
                                   .arg(clock(10 * 3600 + 41 * 60 + file.second)),
                               file.name, file.kind});
        }
        (void)t;
        while (listed_.size() > 200)
            listed_.pop_front();
    }

    void terminal(QPainter& p, const QRect& w) {
        titleBar(p, w, QStringLiteral("ada@build: ~/projects/razu — make -j8"));
        const QRect inside(w.left(), w.top() + 24, w.width(), w.height() - 24);
        p.fillRect(inside, QColor(30, 30, 36));
        p.setClipRect(inside);
        const int rows = (inside.height() - 8) / monoSpacing_;
        const int first = std::max(0, int(build_.size()) - rows);
        for (int i = first; i < int(build_.size()); ++i)
            text(p, build_[size_t(i)],
                 QPoint(inside.left() + 8, inside.top() + 14 + (i - first) * monoSpacing_), 13,
                 QColor(215, 215, 215), mono);
        p.setClipping(false);
    }

    QString typing() const {
        static const QStringList lines{
            "    rounded = (subtotal + tax).quantize(CENT, ROUND_HALF_UP)",
            "    if rounded < settings.minimum_invoice: raise TooSmall(rounded)",
            "    log.info(\"invoice %s totals %s\", invoice.number, rounded)",
            "    return InvoiceTotals(subtotal=subtotal, tax=tax, total=rounded)"};
        return lines[typedLine_ % lines.size()];
    }

    void editor(QPainter& p, const QRect& w) {
        titleBar(p, w, QStringLiteral("totals.py — billing — Editor"));
        const QRect inside(w.left(), w.top() + 24, w.width(), w.height() - 24);
        p.fillRect(inside, Qt::white);
        p.fillRect(QRect(inside.left(), inside.top(), 44, inside.height()), QColor(245, 245, 245));
        static const QStringList code{
            "from decimal import Decimal, ROUND_HALF_UP",
            "from billing.invoices.models import Invoice, InvoiceLine",
            "from billing.config import settings",
            "",
            "CENT = Decimal(\"0.01\")",
            "",
            "def line_total(line: InvoiceLine) -> Decimal:",
            "    gross = line.quantity * line.unit_price",
            "    discount = gross * line.discount_rate",
            "    return (gross - discount).quantize(CENT, ROUND_HALF_UP)",
            "",
            "def invoice_total(invoice: Invoice) -> Decimal:",
            "    subtotal = sum(line_total(line) for line in invoice.lines)",
            "    tax = subtotal * settings.tax_rate(invoice.customer.country)",
            "",
            "",
            "",
            "def overdue(invoices, today):",
            "    return [i for i in invoices if i.due_date < today and not i.paid]",
            "",
            "class TotalsReport:",
            "    def __init__(self, invoices):",
            "        self.invoices = list(invoices)",
            "        self.totals = {}",
        };
        QStringList shown = code;
        // The typed lines go under the tax line, one after the other.
        for (int i = 0; i < typedLine_ && i < 3; ++i)
            shown[14 + i] = QStringLiteral("    ") + QString::number(i + 1) +
                            QStringLiteral(" # done: ") + typing().left(30).trimmed();
        shown[14 + std::min(typedLine_, 2)] = typing().left(typed_);
        for (qsizetype i = 0; i < shown.size(); ++i) {
            const int baseline = inside.top() + 16 + int(i) * 17;
            if (baseline > inside.bottom()) break;
            text(p, QString::number(i + 1).rightJustified(3), QPoint(inside.left() + 6, baseline),
                 13, QColor(150, 150, 150), mono);
            if (!shown[i].isEmpty())
                text(p, shown[i], QPoint(inside.left() + 52, baseline), 13, QColor(30, 30, 30),
                     mono);
        }
    }

    void browser(QPainter& p, const QRect& w) {
        titleBar(p, w, QStringLiteral("Deploy guide — Browser"));
        p.fillRect(QRect(w.left(), w.top() + 24, w.width(), 32), QColor(245, 245, 247));
        text(p, QStringLiteral("https://docs.example.org/guide/deploy#rollbacks"),
             QPoint(w.left() + 60, w.top() + 45), 13, QColor(60, 60, 60), sans);
        const QRect page(w.left(), w.top() + 56, w.width(), w.height() - 56);
        p.fillRect(page, Qt::white);
        p.setClipRect(page);
        static const QStringList words =
            QStringLiteral(
                "the release train leaves every Tuesday and Thursday at noon once the build is "
                "green on main a rollback takes the last good tag from the registry and runs "
                "the migrations backwards only when the schema allows it otherwise the "
                "service keeps the new schema and runs the old code against it feature flags "
                "are cleared before the train leaves so that nothing half done goes out on-call "
                "engineers watch the error rate for thirty minutes after each deploy and page "
                "the author when it doubles canaries take five percent of the traffic for ten "
                "minutes before the rest")
                .split(u' ');
        int y = page.top() + 30 - scroll_;
        int section = 0;
        for (int para = 0; y < page.bottom() + 40; ++para) {
            if (para % 4 == 0) {
                if (y > page.top() - 30)
                    text(p,
                         QStringLiteral("%1. Rollbacks and canaries, part %2")
                             .arg(++section)
                             .arg(para / 4 + 1),
                         QPoint(page.left() + 40, y), 20, QColor(20, 20, 20), sans, true);
                y += 36;
            }
            for (int line = 0; line < 5; ++line) {
                QStringList chosen;
                for (int k = 0; k < 11; ++k)
                    chosen.append(words[(para * 31 + line * 11 + k) % words.size()]);
                if (y > page.top() - 20 && y < page.bottom() + 20)
                    text(p, chosen.join(u' '), QPoint(page.left() + 40, y), 14, QColor(35, 35, 35),
                         sans);
                y += 21;
            }
            y += 14;
        }
        p.setClipping(false);
    }

    void chat(QPainter& p, const QRect& w) {
        titleBar(p, w, QStringLiteral("Team chat"));
        const QRect inside(w.left(), w.top() + 24, w.width(), w.height() - 24);
        p.fillRect(inside, QColor(250, 250, 252));
        p.fillRect(QRect(inside.left(), inside.top(), 160, inside.height()), QColor(60, 40, 70));
        const QStringList channels{"# deploys", "# billing", "# random", "# support"};
        for (qsizetype i = 0; i < channels.size(); ++i)
            text(p, channels[i], QPoint(inside.left() + 14, inside.top() + 26 + int(i) * 24), 13,
                 i == channel_ ? Qt::white : QColor(200, 190, 210), chatFont, i == channel_);
        static const QStringList deploys{
            "Grace: the canary for build 4512 looks clean so far",
            "Omar: error rate flat, latency up two ms at the median",
            "Grace: rolling out to the rest of the fleet now",
            "Ravi: the billing job on worker 7 restarted during the deploy",
            "Omar: that one is known, it retries by itself after a minute",
            "Grace: deploy finished, tagging release 2024.05.14",
            "Ravi: thanks, closing the change ticket",
            "Elena: next train on Thursday, cut-off at eleven",
            "Omar: I will hold the flag for the new invoice layout",
            "Grace: fine by me, it can wait a week"};
        static const QStringList billing{
            "Hugo: the March invoices for Lisbon are off by a cent",
            "Leila: rounding again? we moved to half up last week",
            "Hugo: the old job still rounds half even for credit notes",
            "Leila: I will patch totals.py and add a test for it",
            "Marco: please also check the tax rate per country table",
            "Hugo: Zurich is still on the old rate in staging",
            "Leila: fixed in config, needs a deploy",
            "Marco: ok, on the Thursday train then"};
        const QStringList& all = channel_ ? billing : deploys;
        const int shown = std::min<int>(messages_, int(all.size()));
        const int rowHeight = 38;
        const int fits = (inside.height() - 16) / rowHeight;
        const int first = std::max(0, shown - fits);
        for (int i = first; i < shown; ++i) {
            const int top = inside.top() + 10 + (i - first) * rowHeight;
            const QString message = all[i];
            const qsizetype colon = message.indexOf(u':');
            text(p,
                 message.left(colon) +
                     QStringLiteral("  10:%1").arg(2 + i * 3, 2, 10, QLatin1Char('0')),
                 QPoint(inside.left() + 180, top + 14), 13, QColor(20, 20, 20), chatFont, true);
            text(p, message.mid(colon + 2), QPoint(inside.left() + 180, top + 32), 13,
                 QColor(40, 40, 40), chatFont);
        }
    }

    void document(QPainter& p) {
        const QRect w(0, 24, frameSize.width(), frameSize.height() - 24);
        titleBar(p, w, QStringLiteral("handbook.pdf — Reader"));
        p.fillRect(QRect(0, 48, w.width(), w.height() - 24), QColor(90, 90, 96));
        const QRect page(300, 60, 1000, 900);
        p.fillRect(page, Qt::white);
        text(p, QStringLiteral("Chapter 4: On call"), QPoint(page.left() + 80, page.top() + 70), 26,
             Qt::black, sans, true);
        const QStringList sentences{
            "Every engineer joins the on-call rotation after their first three months.",
            "A shift lasts one week and starts on Monday at ten in the morning.",
            "Pages that wake someone at night are reviewed in the next weekly meeting.",
            "Write down what you did while it is fresh, not the morning after.",
            "Escalate after fifteen minutes without progress; nobody minds being asked."};
        for (int i = 0; i < 32; ++i)
            text(p, sentences[i % sentences.size()],
                 QPoint(page.left() + 80, page.top() + 120 + i * 22), 15, QColor(30, 30, 30), sans);
    }

    struct File {
        QString name;
        int kind = 0; // 0 a file, 1 a folder, 2 a program
        int size = 0;
        int second = 0;
    };
    static std::vector<File> someFiles() {
        static const QStringList stems{"FrameHash",
                                       "RewindSampler",
                                       "RewindScrubber",
                                       "OutboxStore",
                                       "RewindCapture",
                                       "HubStore",
                                       "X11RewindStream",
                                       "DayWire",
                                       "AppDelegate",
                                       "HubViewModel",
                                       "MeetingRecorder",
                                       "TesseractTextRecognition",
                                       "Palette",
                                       "Promote",
                                       "TrayModel",
                                       "Nudge",
                                       "RewindGate",
                                       "ExclusionResolver",
                                       "Account",
                                       "RazuClient",
                                       "VoiceEngine",
                                       "SettingsView",
                                       "HotKeys",
                                       "StatusItemText",
                                       "CaptureSnaps",
                                       "Intake",
                                       "Presence",
                                       "ScreenPixels",
                                       "FrameScale",
                                       "RewindFrameFence",
                                       "RewindSettings",
                                       "Vocabulary",
                                       "VoiceLanguage",
                                       "MeetingEncoder",
                                       "HubView",
                                       "PaletteView",
                                       "SerialQueue",
                                       "Defaults",
                                       "Rfc3339",
                                       "MainQueue",
                                       "Log",
                                       "TokenResolver",
                                       "SessionExpiry",
                                       "Keychain",
                                       "ClientRef",
                                       "UploadOutcome",
                                       "DiaryStatus",
                                       "TodayEntry",
                                       "RoundVerdict",
                                       "NudgeScheduler",
                                       "ToastPanel",
                                       "HubPanel"};
        std::vector<File> files;
        for (qsizetype i = 0; i < stems.size(); ++i) {
            const int kind = i % 11 == 3 ? 1 : i % 13 == 5 ? 2 : 0;
            const QString name = kind == 1   ? stems[i].toLower() + QStringLiteral(".dir")
                                 : kind == 2 ? stems[i].toLower()
                                             : stems[i] + QStringLiteral(".cpp.o");
            files.push_back({name, kind, int(20000 + (i * 7919) % 400000), -int(i) * 60});
        }
        return files;
    }

    int at_ = 0;
    std::vector<File> files_ = someFiles();
    std::deque<std::tuple<QString, QString, int>> listed_; // head, name, kind (3: prompt)
    std::deque<QString> build_;
    int built_ = 0;
    int monoSpacing_ = 16;
    int typed_ = 0;
    int typedLine_ = 0;
    int scroll_ = 0;
    bool fullScreen_ = false;
    int channel_ = 0;
    int messages_ = 4;
    std::pair<QString, QString> front_{QStringLiteral("org.example.terminal"),
                                       QStringLiteral("make -j8")};
};

double threadSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double childrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QStringList wordsOf(const QList<RewindScrubber::Line>& lines) {
    QStringList words;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const auto& line : lines)
        words += line.text.split(blanks, Qt::SkipEmptyParts);
    return words;
}

// The words of `whole` found in `other`, each used once.
int common(const QStringList& whole, const QStringList& other) {
    QHash<QString, int> available;
    for (const QString& word : other)
        ++available[word];
    int found = 0;
    for (const QString& word : whole)
        if (available.value(word) > 0) {
            --available[word];
            ++found;
        }
    return found;
}

// The real recognizer, noting what each frame read gave, on which thread's clock.
class Recording final : public TextRecognition {
public:
    Recording(std::shared_ptr<TesseractTextRecognition> real, bool again)
        : real_(std::move(real))
        , again_(again) {}

    Result recognize(const QImage& image) override { return real_->recognize(image); }
    std::unique_ptr<Reader> reader() override {
        class Noting final : public Reader {
        public:
            Noting(Recording& owner, std::unique_ptr<Reader> inner)
                : owner_(owner)
                , inner_(std::move(inner)) {}
            Result read(const QImage& image) override {
                clockid_t clock{};
                pthread_getcpuclockid(pthread_self(), &clock);
                owner_.thread = clock;
                Result result = inner_->read(image);
                std::lock_guard lock(owner_.mutex);
                owner_.reads.push_back(result.lines.value_or(QList<RewindScrubber::Line>{}));
                return result;
            }
            void forget() override { inner_->forget(); }

        private:
            Recording& owner_;
            std::unique_ptr<Reader> inner_;
        };
        return std::make_unique<Noting>(*this,
                                        again_ ? real_->reader() : TextRecognition::reader());
    }

    std::mutex mutex;
    std::vector<QList<RewindScrubber::Line>> reads;
    std::atomic<clockid_t> thread{};

private:
    std::shared_ptr<TesseractTextRecognition> real_;
    bool again_;
};

class FrameStream final : public platform::RewindStream {
public:
    Outcome start(quint32, const RewindSettings&, const RewindExclusions::ExcludedApps&) override {
        return plan;
    }
    Outcome refilter(quint32, const RewindSettings&,
                     const RewindExclusions::ExcludedApps&) override {
        return plan;
    }
    void stop() override {}
    // Answered by the session: the picture of the moment, shown again.
    void requestFrame() override { asked = true; }
    // Stamped as a stream stamps its pictures, on the host's monotonic clock.
    void push(const QImage& image, const QImage& screen) {
        if (onFrame) onFrame(image, screen, platform::rewindHostTime());
    }
    RewindExclusions::FilterPlan plan{{100}, {}};
    bool asked = false;
};

class Lookups final : public platform::ScreenLookups {
public:
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    QList<platform::DisplayInfo> displays() override { return {}; }
    quint32 focusedDisplayID() override { return 1; }
    std::optional<platform::RunningApplication> frontmostOtherApp() override {
        return platform::RunningApplication{100, front.first, front.first.section(u'.', -1)};
    }
    std::optional<QList<RewindExclusions::ShareableWindow>> onScreenWindows() override {
        return QList<RewindExclusions::ShareableWindow>{{1, 100, front.second}};
    }
    void install() override {}
    CaptureContext appWindow() override {
        return CaptureContext{front.first.section(u'.', -1), front.second, std::nullopt};
    }
    std::pair<QString, QString> front;
};

// One engine, signed in, sampling every second, on the frames it is given.
struct Engine {
    explicit Engine(bool again) {
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        const QByteArray raw =
            QJsonDocument(QJsonObject{{"version", 3},
                                      {"allowed", true},
                                      {"capture", QJsonObject{{"enabled", true},
                                                              {"sampleSec", 1},
                                                              {"scrubSecrets", true}}}})
                .toJson(QJsonDocument::Compact);
        f.defaults->set(
            "rewindSettingsByOwner",
            *RewindSettingsCache::encode(
                std::get<LoadedRewindSettings>(LoadedRewindSettings::decode(raw)),
                *RewindIdentity::resolve(f.service.origin(), "tok-1", false).ownerKey()));
        recognition = std::make_shared<Recording>(real, again);
        RewindCapture::Dependencies deps;
        deps.defaults = f.defaults.get();
        deps.clock = &f.time;
        deps.lookups = lookups;
        deps.stream = stream;
        deps.recognition = recognition;
        deps.hostTime = [this] { return monotonic; };
        deps.tickOnTimer = false;
        engine = std::make_unique<RewindCapture>(f.client, std::move(deps));
        engine->started = true;
        engine->installObservers();
        engine->reevaluate();
        engine->drainProcessing();
        QCoreApplication::processEvents();
    }

    // The frame shown at second t: the tick that follows it, with the processing it
    // scheduled; the CPU seconds of the main thread and the processing thread.
    double frame(const QImage& image, const QImage& screen, int t,
                 std::pair<QString, QString> front) {
        lookups->front = std::move(front);
        f.time.advance(1);
        monotonic = quint64(t + 10) * 1000000000ull;
        stream->push(image, screen);
        stream->asked = false;
        clockid_t main{};
        pthread_getcpuclockid(pthread_self(), &main);
        const clockid_t worker = recognition->thread.load();
        const double before = threadSeconds(main) + (worker ? threadSeconds(worker) : 0);
        engine->tick();
        engine->drainProcessing();
        QCoreApplication::processEvents();
        // A picture shown before the tick read a new window is not taken under it: the
        // stream is asked for one, and the session's answer is the picture of this second.
        if (stream->asked) {
            stream->asked = false;
            stream->push(image, screen);
            engine->tick();
            engine->drainProcessing();
            QCoreApplication::processEvents();
        }
        const clockid_t after = recognition->thread.load();
        return threadSeconds(main) + threadSeconds(after) - before;
    }

    std::shared_ptr<TesseractTextRecognition> real = std::make_shared<TesseractTextRecognition>();
    ClientFixture f;
    std::shared_ptr<Lookups> lookups = std::make_shared<Lookups>();
    std::shared_ptr<FrameStream> stream = std::make_shared<FrameStream>();
    std::shared_ptr<Recording> recognition;
    quint64 monotonic = 0;
    std::unique_ptr<RewindCapture> engine;
};

struct SessionFigures {
    int frames = 0, kept = 0;
    double cpuAgain = 0, cpuWhole = 0;         // all frames, seconds
    double keptCpuAgain = 0, keptCpuWhole = 0; // the kept frames only
    qint64 wordsWhole = 0, wordsAgain = 0, wordsCommon = 0;
    double tool = 0;
    int toolFrames = 0;
    double worstFrameShare = 1; // the least share of a frame's whole-read words found
};
SessionFigures session;

// The tool on one core, its start (a 1 × 1 image) taken off.
double toolSeconds(const QString& tool, const QString& image, const QString& dot) {
    const auto run = [&](const QString& file) {
        const double before = childrenSeconds();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        process.start(tool, {file, QStringLiteral("-")});
        process.waitForFinished(-1);
        return childrenSeconds() - before;
    };
    return std::max(run(image) - run(dot), 1e-6);
}

void BM_WorkingSession(benchmark::State& state) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QTemporaryDir dir;
    const QString dot = dir.filePath(QStringLiteral("dot.png"));
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::white);
    one.save(dot);
    for (auto _ : state) {
        Session scene;
        // RAZU_BENCH_SIDES=whole or again runs one engine alone (for a profiler), without the
        // tool.
        const QByteArray sides = qgetenv("RAZU_BENCH_SIDES");
        const bool both = sides != "whole" && sides != "again";
        std::optional<Engine> again, whole;
        if (both || sides == "again") again.emplace(true);
        if (both || sides == "whole") whole.emplace(false);
        SessionFigures& s = session;
        s = SessionFigures{};
        std::vector<QImage> keptFrames;
        for (int t = 0; t < sessionSeconds; ++t) {
            const QImage screen = scene.frame(t);
            const QImage image = FrameScale::areaScaled(screen, frameSize);
            const auto reads = [](const std::optional<Engine>& e) {
                return e ? e->recognition->reads.size() : 0;
            };
            const size_t readsBefore = reads(again), wholeBefore = reads(whole);
            // Which goes first alternates, so neither always meets a cold cache.
            double a = 0, w = 0;
            for (const bool wholeNow : {t % 2 == 0, t % 2 != 0}) {
                if (wholeNow && whole) w = whole->frame(image, screen, t, scene.front());
                if (!wholeNow && again) a = again->frame(image, screen, t, scene.front());
            }
            ++s.frames;
            s.cpuAgain += a;
            s.cpuWhole += w;
            const bool keptAgain = reads(again) > readsBefore;
            const bool keptWhole = reads(whole) > wholeBefore;
            if (both && keptAgain != keptWhole) {
                state.SkipWithError("the two engines kept different frames");
                return;
            }
            if (!keptAgain && !keptWhole) continue;
            ++s.kept;
            s.keptCpuAgain += a;
            s.keptCpuWhole += w;
            if (!both) continue;
            const QStringList wholeWords = wordsOf(whole->recognition->reads.back());
            const QStringList againWords = wordsOf(again->recognition->reads.back());
            const int shared = common(wholeWords, againWords);
            s.wordsWhole += wholeWords.size();
            s.wordsAgain += againWords.size();
            s.wordsCommon += shared;
            if (!wholeWords.isEmpty())
                s.worstFrameShare =
                    std::min(s.worstFrameShare, double(shared) / double(wholeWords.size()));
            keptFrames.push_back(image);
        }
        // The tool on the JPEG of each kept frame, as the engine encoded it.
        if (both && !tool.isEmpty()) {
            for (size_t i = 0; i < keptFrames.size(); ++i) {
                const std::optional<QByteArray> jpeg = RewindFrameOutput::jpeg(keptFrames[i]);
                if (!jpeg) continue;
                const QString file = dir.filePath(QStringLiteral("frame.jpg"));
                QFile out(file);
                if (!out.open(QIODevice::WriteOnly) || out.write(*jpeg) != jpeg->size()) continue;
                out.close();
                s.tool += toolSeconds(tool, file, dot);
                ++s.toolFrames;
            }
        }
        state.counters["kept"] = s.kept;
        state.counters["cpu_per_kept_s"] = s.keptCpuAgain / std::max(s.kept, 1);
        state.counters["whole_cpu_per_kept_s"] = s.keptCpuWhole / std::max(s.kept, 1);
    }
}
BENCHMARK(BM_WorkingSession)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

struct ReaderFigures {
    std::vector<double> changed, changedWhole, unchanged;
    int frames = 0;
    qint64 wordsWhole = 0, wordsCommon = 0;
    double worstFrameShare = 1;
    double cpuAgain = 0, cpuWhole = 0;             // every frame
    double tool = 0, toolAgain = 0, toolWhole = 0; // the frames the tool read, and ours on them
    int toolFrames = 0;
};
ReaderFigures readerFigures;

double cpuOf(const std::function<void()>& work) {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    const double before = threadSeconds(clock);
    work();
    return threadSeconds(clock) - before;
}

void BM_OneWindowOfFourChanged(benchmark::State& state) {
    TesseractTextRecognition ocr;
    Session scene;
    const QImage before = scene.desk(false);
    const QImage after = scene.desk(true);
    if (!ocr.recognize(before).lines) {
        state.SkipWithError("the engine could not read");
        return;
    }
    // RAZU_BENCH_FRAMES names a folder to keep the frames in: these two and every tenth of
    // the session.
    if (const QString keep = qEnvironmentVariable("RAZU_BENCH_FRAMES"); !keep.isEmpty()) {
        before.save(keep + QStringLiteral("/desk.png"));
        after.save(keep + QStringLiteral("/desk-changed.png"));
    }
    ReaderFigures& f = readerFigures;
    bool wholeFirst = true;
    for (auto _ : state) {
        const std::unique_ptr<TextRecognition::Reader> reader = ocr.reader();
        reader->read(before);
        double again = 0, whole = 0;
        for (const bool w : {wholeFirst, !wholeFirst}) {
            if (w)
                whole = cpuOf([&] { benchmark::DoNotOptimize(ocr.recognize(after)); });
            else
                again = cpuOf([&] { benchmark::DoNotOptimize(reader->read(after)); });
        }
        wholeFirst = !wholeFirst;
        f.changed.push_back(again);
        f.changedWhole.push_back(whole);
        f.unchanged.push_back(cpuOf([&] { benchmark::DoNotOptimize(reader->read(after)); }));
    }
}
BENCHMARK(BM_OneWindowOfFourChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Every screen of the session read again where it changed and read whole, as the engine reads
// the screen a frame was scaled from: the words.
void BM_EveryFrameRead(benchmark::State& state) {
    TesseractTextRecognition ocr;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    QTemporaryDir dir;
    const QString dot = dir.filePath(QStringLiteral("dot.png"));
    const QString file = dir.filePath(QStringLiteral("frame.jpg"));
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::white);
    one.save(dot);
    for (auto _ : state) {
        Session scene;
        const std::unique_ptr<TextRecognition::Reader> reader = ocr.reader();
        ReaderFigures& f = readerFigures;
        const QString keep = qEnvironmentVariable("RAZU_BENCH_FRAMES");
        for (int t = 0; t < sessionSeconds; ++t) {
            const QImage image = scene.frame(t);
            if (!keep.isEmpty() && t % 10 == 0)
                image.save(keep +
                           QStringLiteral("/session-%1.png").arg(t, 3, 10, QLatin1Char('0')));
            TextRecognition::Result again, whole;
            const double a = cpuOf([&] { again = reader->read(image); });
            const double w = cpuOf([&] { whole = ocr.recognize(image); });
            f.cpuAgain += a;
            f.cpuWhole += w;
            // The tool on every tenth frame's JPEG.
            if (!tool.isEmpty() && t % 10 == 5) {
                if (const std::optional<QByteArray> jpeg =
                        RewindFrameOutput::jpeg(FrameScale::areaScaled(image, frameSize))) {
                    QFile out(file);
                    if (out.open(QIODevice::WriteOnly) && out.write(*jpeg) == jpeg->size()) {
                        out.close();
                        f.tool += toolSeconds(tool, file, dot);
                        f.toolAgain += a;
                        f.toolWhole += w;
                        ++f.toolFrames;
                    }
                }
            }
            if (!again.lines || !whole.lines) {
                state.SkipWithError("the engine could not read");
                return;
            }
            const QStringList wholeWords = wordsOf(*whole.lines);
            const int shared = common(wholeWords, wordsOf(*again.lines));
            ++f.frames;
            f.wordsWhole += wholeWords.size();
            f.wordsCommon += shared;
            if (!wholeWords.isEmpty())
                f.worstFrameShare =
                    std::min(f.worstFrameShare, double(shared) / double(wholeWords.size()));
        }
    }
}
BENCHMARK(BM_EveryFrameRead)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void printSummary() {
    const SessionFigures& s = session;
    if (s.frames) {
        const double perKeptAgain = s.keptCpuAgain / std::max(s.kept, 1);
        const double perKeptWhole = s.keptCpuWhole / std::max(s.kept, 1);
        std::printf("\nworking session: %d frames at 1 s, %d kept\n", s.frames, s.kept);
        std::printf("  per kept frame: %.3f s CPU reading again what changed, %.3f s reading "
                    "whole (%.2fx)\n",
                    perKeptAgain, perKeptWhole, perKeptAgain / std::max(perKeptWhole, 1e-9));
        std::printf("  over the session: %.1f %% of one core reading again, %.1f %% reading "
                    "whole\n",
                    100 * s.cpuAgain / s.frames, 100 * s.cpuWhole / s.frames);
        std::printf("  words per kept frame: %.1f read again, %.1f read whole; %.2f %% of the "
                    "whole reads' words in common (the least in a frame %.1f %%)\n",
                    double(s.wordsAgain) / std::max(s.kept, 1),
                    double(s.wordsWhole) / std::max(s.kept, 1),
                    100.0 * double(s.wordsCommon) / double(std::max<qint64>(s.wordsWhole, 1)),
                    100 * s.worstFrameShare);
        if (s.toolFrames) {
            const double tool = s.tool / s.toolFrames;
            std::printf("  the tesseract tool on the kept frames' JPEGs: %.3f s per frame; ours "
                        "%.2fx the tool reading again (goal <= 0.6), %.2fx reading whole\n",
                        tool, perKeptAgain / tool, perKeptWhole / tool);
        }
    }
    const ReaderFigures& f = readerFigures;
    if (!f.changed.empty()) {
        std::printf("\none window of four changed: %.3f s CPU read again, %.3f s read whole "
                    "(%.2fx, goal <= 0.3); the same frame again: %.4f s (%.3fx)\n",
                    median(f.changed), median(f.changedWhole),
                    median(f.changed) / median(f.changedWhole), median(f.unchanged),
                    median(f.unchanged) / median(f.changedWhole));
    }
    if (f.frames) {
        std::printf("\nevery frame of the session read both ways (as if the sampler kept them "
                    "all): %d frames, %.2f %% of the whole reads' words in common (goal >= 99), "
                    "the least in a frame %.1f %%\n",
                    f.frames,
                    100.0 * double(f.wordsCommon) / double(std::max<qint64>(f.wordsWhole, 1)),
                    100 * f.worstFrameShare);
        std::printf("  per frame: %.3f s CPU read again, %.3f s read whole (%.2fx); %.1f %% of "
                    "one core at one frame a second, %.1f %% read whole\n",
                    f.cpuAgain / f.frames, f.cpuWhole / f.frames, f.cpuAgain / f.cpuWhole,
                    100 * f.cpuAgain / f.frames, 100 * f.cpuWhole / f.frames);
        if (f.toolFrames)
            std::printf("  the tesseract tool on every tenth frame's JPEG: %.3f s per frame; on "
                        "those frames ours %.2fx the tool read again, %.2fx read whole\n",
                        f.tool / f.toolFrames, f.toolAgain / f.tool, f.toolWhole / f.tool);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Fonts need a GUI application; nothing is shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}
