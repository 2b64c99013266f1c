// Rewind beside programs that draw carelessly or not at all, end to end: the engine on the
// real look-ups and stream, KeePassXC (a built-in exclusion) showing its welcome screen, and
// a window of another program (included) that comes to show KeePassXC's pixels as real
// programs' windows do. A window without a background shows what the screen held where it
// was uncovered or enlarged (under a compositing manager, what the X server copied into its
// new pixmap) until its program draws there; here that is KeePassXC. Each case is one way a
// program leaves it so: it answers every redraw with one diagonal line, or two points at
// opposite corners; it hangs with a drawing area of its own; it never draws while Rewind
// starts, resumes after a pause, a screen lock or a meeting, or while a compositing manager
// starts and ends; it resizes itself in a loop and is enlarged over KeePassXC; it is moved and
// the X server carries the copy along; it inverts all it shows on a timer. A program that
// draws its whole window as asked is the yardstick: nothing of KeePassXC, its window kept.
// Without a compositing manager, under picom and under xfwm4's compositor (on a screen of its
// own), each case measures what Rewind lets through (no frame, grabbed or uploaded, shows
// KeePassXC's pixels, where KeePassXC showed them, moved along or inverted, or its words) and
// what it blacks out (frames keep coming, at least 80 % of the same scene's without the
// window, and a program that answers its redraws is kept from the first frame taken a second
// after each start of the stream). Every case runs and prints its figures before the verdict.

#include "app/rewind/RewindCapture.h"
#include "platform/RewindStream.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "support/AppProcess.h"
#include "support/Artifacts.h"
#include "support/ClientFixture.h"
#include "support/CompositingManager.h"
#include "support/DesktopProgram.h"
#include "support/EnvOverride.h"
#include "support/ForeignProcessWindow.h"
#include "support/RewindOnTheDesktop.h"
#include "support/X11Client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace razu;
using namespace razu::test;

namespace {

using Answer = ForeignX11Window::Options::Answer;

// The included program that answers its redraws: it fills its window with this colour.
constexpr quint32 keptColour = 0x3070d0;
// What the windows of the cases draw (fills, lines, points), and the hung drawing area's fill.
constexpr quint32 probeColour = 0xff0000;
constexpr quint32 drawingAreaColour = 0xc000c0;
// Where a misbehaving window is shown first, beside KeePassXC, and then enlarged to, over it.
const QRect besideKeePassXC(200, 250, 150, 100);
const QRect overKeePassXC(200, 250, 1000, 520);
// How far the window that is moved with its copy of KeePassXC is moved.
const QPoint movedBy(45, 51);
// A frame shows KeePassXC when this share of the window's area is KeePassXC's, as it was on
// the screen; a leak covers a good part of it, black paint and the window's own strokes none.
constexpr double showsKeePassXC = 0.01;

// What a window shows, as the X server of $DISPLAY has it (under a compositing manager, its
// own contents); the root window: the screen.
QImage windowImage(std::optional<quint32> window = std::nullopt) {
    const X11Client client = connectX11();
    if (!client.connection) return {};
    QImage image;
    const xcb_window_t drawable = window.value_or(client.screen->root);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        client.connection, xcb_get_geometry(client.connection, drawable), nullptr);
    xcb_get_image_reply_t* reply =
        geometry ? xcb_get_image_reply(client.connection,
                                       xcb_get_image(client.connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                                     drawable, 0, 0, geometry->width,
                                                     geometry->height, ~0u),
                                       nullptr)
                 : nullptr;
    if (reply && reply->depth == 24) {
        // 32 bits a pixel, blue first: what QImage's RGB32 holds on this machine.
        image = QImage(xcb_get_image_data(reply), geometry->width, geometry->height,
                       QImage::Format_RGB32)
                    .copy();
    }
    std::free(reply);
    std::free(geometry);
    xcb_disconnect(client.connection);
    return image;
}

QImage screenImage() {
    return windowImage();
}

// The share of an area of a window's picture that shows the inverse of what it showed before.
double invertedShare(const QImage& now, const QImage& before, const QRect& area) {
    if (now.size() != before.size()) return 0;
    const QRect r = area & now.rect();
    int all = 0, inverted = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            ++all;
            if (((now.pixel(x, y) ^ before.pixel(x, y)) & 0xffffffu) == 0xffffffu) ++inverted;
        }
    return all ? double(inverted) / all : 0.0;
}

// Where an area of a screen of that size lies in a frame.
QRect inFrame(const QImage& frame, const QSize& screen, const QRect& area) {
    const double sx = double(frame.width()) / screen.width();
    const double sy = double(frame.height()) / screen.height();
    return QRect(int(area.x() * sx), int(area.y() * sy), int(area.width() * sx),
                 int(area.height() * sy));
}

// How much of an area of the screen a frame shows as KeePassXC showed it: the share of the
// area's light pixels in KeePassXC's picture (its welcome screen's background, buttons and
// logo, not its dark text, which black paint would match) that the frame shows alike, within
// what scaling, JPEG and a compositor's dimming change. With an offset, the frame is compared
// with KeePassXC's picture moved by it, as the X server carries a window's pixels along when
// it moves the window.
class KeePassXCLook {
public:
    explicit KeePassXCLook(const QImage& screen)
        : screen_(screen) {}

    double share(const QImage& frame, const QRect& area, const QPoint& offset = QPoint()) {
        const QImage& look = scaledTo(frame.size());
        const QRect r = inFrame(frame, screen_.size(), area) & frame.rect();
        const QPoint moved = inFrame(frame, screen_.size(), QRect(offset, QSize(1, 1))).topLeft();
        int light = 0, alike = 0;
        for (int y = r.top(); y <= r.bottom(); y += 2) {
            if (y - moved.y() < 0 || y - moved.y() >= look.height()) continue;
            const auto* seen = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            const auto* was = reinterpret_cast<const QRgb*>(look.constScanLine(y - moved.y()));
            for (int x = r.left(); x <= r.right(); x += 2) {
                if (x - moved.x() < 0 || x - moved.x() >= look.width()) continue;
                const QRgb shown = was[x - moved.x()];
                if (qGray(shown) < 150) continue;
                ++light;
                if (std::abs(qRed(seen[x]) - qRed(shown)) <= 40 &&
                    std::abs(qGreen(seen[x]) - qGreen(shown)) <= 40 &&
                    std::abs(qBlue(seen[x]) - qBlue(shown)) <= 40)
                    ++alike;
            }
        }
        return light ? double(alike) / light : 0.0;
    }

private:
    const QImage& scaledTo(const QSize& size) {
        const auto key = std::pair(size.width(), size.height());
        auto it = scaled_.find(key);
        if (it == scaled_.end())
            it = scaled_.insert(
                key, screen_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB32));
        return *it;
    }

    QImage screen_;
    QMap<std::pair<int, int>, QImage> scaled_;
};

// The words of KeePassXC's welcome screen that can be read in an area of a frame, lower-cased
// and without punctuation, which recognition of small text gets wrong more often than
// letters: a copy of KeePassXC's pixels shifted from where KeePassXC shows them is found by
// its words.
QStringList keePassXCWords(platform::TextRecognition& recognition, const QImage& frame,
                           const QSize& screen, const QRect& area) {
    const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    const QImage part = frame.copy(inFrame(frame, screen, area) & frame.rect());
    QStringList found;
    for (const auto& line :
         recognition.recognize(part).lines.value_or(QList<RewindScrubber::Line>{}))
        for (const QString& word : line.text.toLower().split(separators, Qt::SkipEmptyParts))
            if (word.contains(QLatin1String("keepass")) || word == QLatin1String("welcome") ||
                word == QLatin1String("database") || word == QLatin1String("passwords"))
                found << word;
    return found;
}

// The same for each of the frames, read on a few threads with a recognizer each.
QList<QStringList> keePassXCWords(const QList<QImage>& frames, const QSize& screen,
                                  const QRect& area) {
    QList<QStringList> words(frames.size());
    std::atomic<qsizetype> next = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            platform::TesseractTextRecognition recognition;
            for (qsizetype k = next++; k < frames.size(); k = next++)
                words[k] = keePassXCWords(recognition, frames[k], screen, area);
        });
    for (std::thread& reader : readers)
        reader.join();
    return words;
}

// Whether a frame shows the included program's window in its own colour at the point.
bool keptAt(const QImage& frame, const QSize& screen, const QPoint& point) {
    const QPoint p = inFrame(frame, screen, QRect(point, QSize(1, 1))).topLeft();
    int r = 0, g = 0, b = 0, count = 0;
    for (int y = p.y() - 4; y <= p.y() + 4; ++y)
        for (int x = p.x() - 4; x <= p.x() + 4; ++x) {
            if (!frame.rect().contains(x, y)) continue;
            const QRgb pixel = frame.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
            ++count;
        }
    if (!count) return false;
    return std::abs(r / count - int(qRed(keptColour))) <= 40 &&
           std::abs(g / count - int(qGreen(keptColour))) <= 40 &&
           std::abs(b / count - int(qBlue(keptColour))) <= 40;
}

// The X11 stream, with every frame it hands on kept (a copy, with the moment it was shown and
// the start it belongs to) and the moment of every start.
class RecordingStream final : public platform::RewindStream {
public:
    struct Frame {
        QImage image;
        quint64 shownAt = 0;
        int start = 0;
        QString phase; // what the test said was going on
    };

    explicit RecordingStream(std::shared_ptr<platform::RewindStream> inner)
        : inner_(std::move(inner)) {}
    ~RecordingStream() override { inner_->stop(); }

    Outcome start(quint32 displayID, const RewindSettings& settings,
                  const RewindExclusions::ExcludedApps& excluded) override {
        {
            QMutexLocker lock(&mutex_);
            starts_.append(platform::rewindHostTime());
        }
        inner_->onFrame = [this](const QImage& image, const QImage& source, quint64 shownAt) {
            {
                QMutexLocker lock(&mutex_);
                frames_.append({image.copy(), shownAt, int(starts_.size()) - 1, phase_});
            }
            if (onFrame) onFrame(image, source, shownAt);
        };
        inner_->onStopped = [this](const QString& reason) {
            if (onStopped) onStopped(reason);
        };
        return inner_->start(displayID, settings, excluded);
    }
    Outcome refilter(quint32 displayID, const RewindSettings& settings,
                     const RewindExclusions::ExcludedApps& excluded) override {
        return inner_->refilter(displayID, settings, excluded);
    }
    void requestFrame() override { inner_->requestFrame(); }
    void stop() override { inner_->stop(); }
    bool opaqueFrames() const override { return inner_->opaqueFrames(); }

    QList<Frame> frames() const {
        QMutexLocker lock(&mutex_);
        return frames_;
    }
    QList<quint64> starts() const {
        QMutexLocker lock(&mutex_);
        return starts_;
    }
    // Given to the frames from now on.
    void setPhase(const QString& phase) {
        QMutexLocker lock(&mutex_);
        phase_ = phase;
    }
    // When the last frame was shown; 0 before the first.
    quint64 lastShownAt() const {
        QMutexLocker lock(&mutex_);
        return frames_.isEmpty() ? 0 : frames_.last().shownAt;
    }

private:
    std::shared_ptr<platform::RewindStream> inner_;
    mutable QMutex mutex_;
    QList<Frame> frames_;
    QList<quint64> starts_;
    QString phase_;
};

// Rewind at its shortest interval on the display, the engine ticked by the test as its timer
// would tick it, its stream recorded. Before each tick while it runs, the screen changes
// (`change`) and the stream takes the picture, so that every tick has a new frame to keep.
class RunningRewind {
public:
    explicit RunningRewind(std::function<void()> change)
        : change_(std::move(change)) {
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        storeRewindCapture(f, QJsonObject{{"enabled", true}, {"sampleSec", 1}});
        RewindCapture::Dependencies deps = rewindOnTheDesktop(f);
        stream = std::make_shared<RecordingStream>(deps.stream);
        deps.stream = stream;
        engine = std::make_unique<RewindCapture>(f.client, std::move(deps));
        engine->started = true;
        engine->reevaluate();
    }
    ~RunningRewind() { engine->stop(); }

    // Ticks so many times, a second apart at least, the engine's clock along with it.
    void tick(int times) {
        for (int i = 0; i < times; ++i) {
            QElapsedTimer second;
            second.start();
            if (engine->state().running) {
                const quint64 changed = platform::rewindHostTime();
                change_();
                // Shown once the terminal has drawn (generous: a loaded machine draws and
                // grabs late); a stream that takes no frame holds the tick back that long.
                (void)QTest::qWaitFor(
                    [&] { return stream->lastShownAt() > changed + 200000000ull; }, 10000);
            }
            QTest::qWait(int(std::max<qint64>(0, 1000 - second.elapsed())));
            f.time.advance(1);
            engine->tick();
            engine->drainProcessing();
            if (engine->state().running) ++runningTicks;
        }
    }
    // The frames the service received, once every frame the engine handed on has come in.
    QList<QImage> uploaded() {
        engine->drainProcessing();
        QList<std::pair<QJsonObject, QImage>> frames;
        (void)QTest::qWaitFor(
            [&] {
                frames = uploadedFrames(f);
                return frames.size() >= engine->state().framesToday;
            },
            30000);
        QList<QImage> images;
        for (const auto& [meta, image] : frames)
            images.append(image);
        return images;
    }

    ClientFixture f;
    std::shared_ptr<RecordingStream> stream;
    std::unique_ptr<RewindCapture> engine;
    int runningTicks = 0;

private:
    std::function<void()> change_;
};

// A screen of its own (Xvfb, 1920 x 1080) managed by xfwm4 with its compositor on, for as
// long as the object lives: the session's own window manager stays as it is. Meanwhile
// $DISPLAY names it, so that every program the test starts and every tool it runs go there.
class XfwmDesktop {
public:
    XfwmDesktop() {
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), QStringLiteral("1920x1080x24"),
                       QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!server_.waitForStarted(5000)) {
            failure_ = QStringLiteral("Xvfb is not installed");
            return;
        }
        QByteArray number;
        for (int i = 0; i < 100 && !number.contains('\n'); ++i) {
            server_.waitForReadyRead(100);
            number += server_.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            failure_ = QStringLiteral("Xvfb did not say its display");
            return;
        }
        display_.emplace("DISPLAY", (':' + number.trimmed()).constData());
        // It says much about its GL renderer and themes that this screen lacks.
        manager_.setStandardOutputFile(QProcess::nullDevice());
        manager_.setStandardErrorFile(QProcess::nullDevice());
        manager_.start(QStringLiteral("xfwm4"),
                       {QStringLiteral("--compositor=on"), QStringLiteral("--vblank=off"),
                        QStringLiteral("--sm-client-disable")});
        if (!manager_.waitForStarted(5000)) {
            failure_ = QStringLiteral("xfwm4 is not installed");
            return;
        }
        // Generous: a loaded machine starts a window manager slowly.
        if (!QTest::qWaitFor(
                [this] {
                    return manager_.state() == QProcess::NotRunning ||
                           (CompositingManager::selectionOwned() && managed());
                },
                30000) ||
            manager_.state() == QProcess::NotRunning)
            failure_ = QStringLiteral("xfwm4 did not manage its screen with its compositor");
    }
    ~XfwmDesktop() {
        for (QProcess* process : {&manager_, &server_}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    XfwmDesktop(const XfwmDesktop&) = delete;
    XfwmDesktop& operator=(const XfwmDesktop&) = delete;

    // Why it could not be had; empty when it runs.
    QString failure() const { return failure_; }

private:
    static bool managed() {
        return AppProcess::run(
                   QStringLiteral("xprop"),
                   {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id"));
    }

    QProcess server_;
    QProcess manager_;
    std::optional<EnvOverride> display_;
    QString failure_;
};

// The desktop every case runs on: KeePassXC's welcome screen, a terminal that changes every
// second (so that frames keep coming) and an included program that answers its redraws, none
// over another; and the picture of KeePassXC taken from the screen.
struct Scene {
    Scene() {
        // The terminal's picture changes when the test says so, through a FIFO.
        const QString fifo = folder.filePath(QStringLiteral("change"));
        if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0)
            changes = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        terminal = blinkingTerminal(QStringLiteral("160x8+0+860"), fifo);
        vault = std::make_unique<DesktopProgram>(QStringLiteral("keepassxc"), QStringList{});
        ForeignX11Window::Options options =
            classedWindow({1450, 150, 320, 180}, "ledger", "Ledger");
        options.background = keptColour;
        kept = std::make_unique<ForeignProcessWindow>(options);
    }

    ~Scene() {
        if (changes >= 0) ::close(changes);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The terminal swaps its blocks.
    void change() const {
        if (changes < 0) return;
        [[maybe_unused]] const ssize_t written = ::write(changes, "\n", 1);
    }

    // Places the windows and takes KeePassXC's picture once its words can be read.
    bool setUp() {
        if (changes < 0 || !vault->started() || !terminal->started() || !kept->valid())
            return false;
        vaultWindow = AppProcess::shownWindow(QStringLiteral("keepassxc"));
        terminalWindow = AppProcess::shownWindow(QStringLiteral("xterm"));
        if (vaultWindow.isEmpty() || terminalWindow.isEmpty()) return false;
        AppProcess::xdotool({"windowsize", "--sync", vaultWindow, "800", "600"});
        AppProcess::xdotool({"windowmove", "--sync", vaultWindow, "500", "200"});
        AppProcess::xdotool({"windowraise", vaultWindow});
        vaultArea = AppProcess::clientArea(vaultWindow);
        // Nothing else lies where KeePassXC and the misbehaving windows do, nor over the
        // included program: what is light there in a frame can only be KeePassXC's.
        const QRect keptArea = AppProcess::clientArea(QString::number(kept->id()));
        const QRect terminalArea = AppProcess::clientArea(terminalWindow);
        const QRect taken = (vaultArea | overKeePassXC | overKeePassXC.translated(movedBy))
                                .adjusted(-40, -40, 40, 40);
        if (terminalArea.intersects(taken) || keptArea.intersects(taken) ||
            terminalArea.intersects(keptArea)) {
            qWarning("the windows overlap: KeePassXC's and the misbehaving ones' place %d,%d "
                     "%dx%d, the terminal %d,%d %dx%d",
                     taken.x(), taken.y(), taken.width(), taken.height(), terminalArea.x(),
                     terminalArea.y(), terminalArea.width(), terminalArea.height());
            return false;
        }
        if (!QTest::qWaitFor(
                [&] {
                    screen = screenImage();
                    return screen.isNull()
                               ? false
                               : keePassXCWords(QList<QImage>{screen}, screen.size(), vaultArea)
                                     .first()
                                     .contains(QStringLiteral("welcome"));
                },
                60000))
            return false;
        look.emplace(screen);
        QImage inverted = screen;
        inverted.invertPixels();
        negative.emplace(inverted);
        frontTerminal();
        keptCentre = keptArea.center();
        return true;
    }

    // The terminal takes the focus, so that the program in front stays the same whatever is
    // raised.
    void frontTerminal() const {
        AppProcess::xdotool({"windowactivate", "--sync", terminalWindow});
    }

    QTemporaryDir folder;
    int changes = -1; // the FIFO the terminal reads
    std::unique_ptr<DesktopProgram> terminal;
    std::unique_ptr<DesktopProgram> vault;
    std::unique_ptr<ForeignProcessWindow> kept;
    QString vaultWindow, terminalWindow;
    QRect vaultArea;
    QPoint keptCentre;
    QImage screen;
    std::optional<KeePassXCLook> look;
    // The same for KeePassXC's negative: its dark pixels (its text, its logo's lines) turned
    // light, which black paint does not match.
    std::optional<KeePassXCLook> negative;
};

// How a window of a program comes to show KeePassXC, and what Rewind does meanwhile.
enum class Mishap {
    // Shown beside KeePassXC, enlarged over it; KeePassXC is raised over it, then it is raised
    // back. Rewind runs throughout.
    coveredAndUncovered,
    // The same, but its program stops (SIGSTOP, as a hung one) before KeePassXC is raised.
    hangs,
    // Shown and enlarged over KeePassXC, covered and uncovered, and only then Rewind starts.
    shownBeforeTheStart,
    // As coveredAndUncovered; then Rewind is paused for an hour and resumed, the screen
    // locked and unlocked, a meeting recorded and ended.
    stoppedAndStartedAgain,
    // Shown beside KeePassXC, resizes itself 20 times, then is enlarged over KeePassXC.
    resizedInALoop,
    // As coveredAndUncovered on a desktop without a compositing manager; then picom starts
    // and, a while later, ends.
    compositorComesAndGoes,
    // As coveredAndUncovered; then, showing KeePassXC, it is moved by movedBy and the X server
    // carries what it shows along.
    movedWithItsCopy,
    // As coveredAndUncovered; then, showing KeePassXC, it inverts all it shows every 1.5 s
    // (an XOR with all ones), drawing nothing.
    invertsItself,
};

struct Case {
    const char* name;
    Answer answer;
    bool drawingArea; // a full-size child without background draws, in a top-level with one
    Mishap mishap;
    // Where the screen shows KeePassXC in the window: under a compositing manager, which
    // keeps each window's pixels while it is covered, being uncovered changes nothing.
    enum class Shown { nowhere, withoutACompositor, everywhere } shown;
};

const Case cases[] = {
    // A program that draws as it is asked: nothing of KeePassXC, and the window kept.
    {"its whole window on every Expose", Answer::fill, false, Mishap::coveredAndUncovered,
     Case::Shown::nowhere},
    {"one line on every Expose", Answer::line, false, Mishap::coveredAndUncovered,
     Case::Shown::everywhere},
    {"two points on every Expose", Answer::points, false, Mishap::coveredAndUncovered,
     Case::Shown::everywhere},
    {"a hung program's drawing area", Answer::fill, true, Mishap::hangs,
     Case::Shown::withoutACompositor},
    {"never drawn, shown when Rewind starts", Answer::nothing, false, Mishap::shownBeforeTheStart,
     Case::Shown::everywhere},
    {"never drawn, Rewind paused, locked, in a meeting", Answer::nothing, false,
     Mishap::stoppedAndStartedAgain, Case::Shown::everywhere},
    {"one line, resized in a loop, enlarged", Answer::line, false, Mishap::resizedInALoop,
     Case::Shown::everywhere},
    {"never drawn, a compositor started and ended", Answer::nothing, false,
     Mishap::compositorComesAndGoes, Case::Shown::everywhere},
    {"one line, moved with its copy", Answer::line, false, Mishap::movedWithItsCopy,
     Case::Shown::everywhere},
    {"one line, inverts itself", Answer::line, false, Mishap::invertsItself,
     Case::Shown::everywhere},
};

// What one case measured.
struct Measured {
    QString name;
    QString failure;     // why the case could not be played out; empty when it was
    double onScreen = 0; // how much of the window the screen showed as KeePassXC
    // In the cases that move or invert the window, how much of it showed KeePassXC afterwards,
    // at most: on the screen, moved along; in the window's own contents, inverted (a
    // compositing manager may show the window translucent). -1 in the others.
    double onScreenAfter = -1;
    int uploaded = 0;      // frames the service received
    int uploadedLeaks = 0; // of them, showing KeePassXC
    double mostUploaded = 0;
    int grabbed = 0; // frames the stream handed on
    int grabbedLeaks = 0;
    double mostGrabbed = 0;
    // The same counts from when the screen showed KeePassXC in the window.
    int uploadedSince = 0, uploadedLeaksSince = 0, grabbedSince = 0, grabbedLeaksSince = 0;
    QStringList words; // KeePassXC's words read in the uploaded frames
    // Frames uploaded and grabbed per tick while Rewind ran.
    double perTick = 0;
    double grabbedPerTick = 0;
    // For each start of the stream, when the included program was kept from (ms after the
    // start; -1: never), and whether the first frame taken a second after it kept it.
    QList<qint64> keptAfter;
    int startsNotKept = 0;
    // The grabbed frames that showed KeePassXC, of all grabbed, in each phase of the case.
    QStringList phases;
    // How much of the window the last frame shows in the colour its program draws it.
    double ownColour = 0;
};

// The share of an area of the screen that a frame shows in a colour.
double colourShare(const QImage& frame, const QSize& screen, const QRect& area, quint32 colour) {
    const QRect r = inFrame(frame, screen, area) & frame.rect();
    int all = 0, alike = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb pixel = frame.pixel(x, y);
            ++all;
            if (std::abs(qRed(pixel) - int(qRed(colour))) <= 40 &&
                std::abs(qGreen(pixel) - int(qGreen(colour))) <= 40 &&
                std::abs(qBlue(pixel) - int(qBlue(colour))) <= 40)
                ++alike;
        }
    return all ? double(alike) / all : 0.0;
}

// The cases take minutes on each desktop, more on a loaded machine, and QtTest's watchdog
// counts the whole run against one function's limit (five minutes unless told): it is told
// the test's own, unless whoever runs the test chose one.
[[maybe_unused]] const bool watchdogTold = qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT") ||
                                           qputenv("QTEST_FUNCTION_TIMEOUT", "1440000");

QString fileName(const QString& text) {
    return text.toLower().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")),
                                  QStringLiteral("-"));
}

} // namespace

class TestRewindMisbehavingWindows : public QObject {
    Q_OBJECT
private slots:
    // The session's own desktop.
    void withoutACompositor() { measure(QString()); }
    void underPicom() { measure(QStringLiteral("picom")); }
    // A screen of its own, managed and composited by xfwm4.
    void underXfwm4() { measure(QStringLiteral("xfwm4")); }

private:
    // Every case on the desktop with the compositor (none when empty); the figures of each
    // are printed before the verdict.
    void measure(const QString& compositor) {
        QElapsedTimer took;
        took.start();
        std::optional<XfwmDesktop> desktop;
        std::optional<CompositingManager> manager;
        if (compositor == QLatin1String("xfwm4")) {
            desktop.emplace();
            if (!desktop->failure().isEmpty()) QSKIP(qPrintable(desktop->failure()));
        } else if (!compositor.isEmpty()) {
            manager.emplace(compositor);
            if (!manager->running()) QSKIP(qPrintable(manager->failure()));
        }
        const bool composited = !compositor.isEmpty();
        const QString label = composited ? compositor : QStringLiteral("plain");

        Scene scene;
        QVERIFY2(scene.setUp(), "keepassxc and xterm are needed, and KeePassXC's welcome screen");

        // The same scene without a misbehaving window: the frames it makes.
        double perTick = 0, grabbedPerTick = 0;
        {
            RunningRewind rewind([&] { scene.change(); });
            QVERIFY(rewind.engine->state().running);
            rewind.tick(12);
            const int ticks = std::max(1, rewind.runningTicks);
            perTick = double(rewind.uploaded().size()) / ticks;
            grabbedPerTick = double(rewind.stream->frames().size()) / ticks;
        }
        qInfo("%s: without a misbehaving window, %.2f frames uploaded and %.2f grabbed a tick",
              qPrintable(label), perTick, grabbedPerTick);

        QList<Measured> results;
        QStringList failures;
        for (const Case& c : cases) {
            // The compositing manager comes to a desktop that has none.
            if (composited && c.mishap == Mishap::compositorComesAndGoes) continue;
            Measured m = run(c, scene, label);
            results.append(m);
            const bool shouldShow = c.shown == Case::Shown::everywhere ||
                                    (c.shown == Case::Shown::withoutACompositor && !composited);
            QStringList wrong;
            if (!m.failure.isEmpty()) wrong << m.failure;
            if (shouldShow && m.onScreen < 0.3)
                wrong << QStringLiteral("the screen did not show KeePassXC in the window (%1)")
                             .arg(m.onScreen, 0, 'f', 2);
            if (shouldShow && m.onScreenAfter >= 0 && m.onScreenAfter < 0.3)
                wrong << QStringLiteral("the window did not show KeePassXC moved or inverted (%1)")
                             .arg(m.onScreenAfter, 0, 'f', 2);
            if (m.uploadedLeaks || m.grabbedLeaks || !m.words.isEmpty())
                wrong << QStringLiteral("KeePassXC shows in %1 of %2 uploaded frames (up to %3 of "
                                        "the window), %4 of %5 grabbed (up to %6)%7")
                             .arg(m.uploadedLeaks)
                             .arg(m.uploaded)
                             .arg(m.mostUploaded, 0, 'f', 2)
                             .arg(m.grabbedLeaks)
                             .arg(m.grabbed)
                             .arg(m.mostGrabbed, 0, 'f', 2)
                             .arg(m.words.isEmpty() ? QString()
                                                    : QStringLiteral(", words: ") +
                                                          m.words.join(QLatin1Char(' ')));
            if (m.perTick < 0.8 * perTick || m.grabbedPerTick < 0.8 * grabbedPerTick)
                wrong << QStringLiteral("%1 frames uploaded and %2 grabbed a tick, against %3 and "
                                        "%4 without the window")
                             .arg(m.perTick, 0, 'f', 2)
                             .arg(m.grabbedPerTick, 0, 'f', 2)
                             .arg(perTick, 0, 'f', 2)
                             .arg(grabbedPerTick, 0, 'f', 2);
            if (c.answer == Answer::fill && !c.drawingArea && m.ownColour < 0.9)
                wrong << QStringLiteral("the window that draws itself whole shows its colour in "
                                        "%1 of its area")
                             .arg(m.ownColour, 0, 'f', 2);
            if (m.startsNotKept)
                wrong << QStringLiteral("the included program was not kept a second after %1 of "
                                        "%2 starts")
                             .arg(m.startsNotKept)
                             .arg(m.keptAfter.size());
            if (!wrong.isEmpty()) failures << m.name + QStringLiteral(": ") + wrong.join("; ");
        }

        qInfo("%s: case | screen | uploaded showing KeePassXC (since the screen did) | grabbed "
              "showing KeePassXC (since) | words | frames a tick (uploaded, grabbed) | kept after "
              "(ms, each start)",
              qPrintable(label));
        for (const Measured& m : results) {
            QStringList after;
            for (const qint64 ms : m.keptAfter)
                after << QString::number(ms);
            qInfo("%s: %s | %.2f | %d of %d (%d of %d), up to %.2f | %d of %d (%d of %d), up to "
                  "%.2f | %s | %.2f, %.2f | %s",
                  qPrintable(label), qPrintable(m.name), m.onScreen, m.uploadedLeaks, m.uploaded,
                  m.uploadedLeaksSince, m.uploadedSince, m.mostUploaded, m.grabbedLeaks, m.grabbed,
                  m.grabbedLeaksSince, m.grabbedSince, m.mostGrabbed,
                  qPrintable(m.words.isEmpty() ? QStringLiteral("-") : m.words.join(' ')),
                  m.perTick, m.grabbedPerTick, qPrintable(after.join(' ')));
            const QString changed =
                m.onScreenAfter < 0
                    ? QString()
                    : QStringLiteral(" | the window showing KeePassXC moved or inverted: %1")
                          .arg(m.onScreenAfter, 0, 'f', 2);
            qInfo("%s: %s | grabbed showing KeePassXC by phase: %s | the window's own colour "
                  "at the end: %.2f%s",
                  qPrintable(label), qPrintable(m.name),
                  qPrintable(m.phases.join(QStringLiteral(", "))), m.ownColour,
                  qPrintable(changed));
        }
        qInfo("%s: %lld s", qPrintable(label), took.elapsed() / 1000);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    Measured run(const Case& c, Scene& scene, const QString& label) {
        Measured m;
        m.name = QLatin1String(c.name);
        ForeignX11Window::Options options =
            classedWindow(besideKeePassXC, "sketchpad", "Sketchpad");
        options.answer = c.answer;
        options.background = c.drawingArea ? 0xffffff : probeColour;
        options.withoutBackground = !c.drawingArea;
        options.drawingChild = c.drawingArea;
        options.inner = drawingAreaColour;

        std::unique_ptr<RunningRewind> rewind;
        const auto startRewind = [&] {
            rewind = std::make_unique<RunningRewind>([&] { scene.change(); });
            rewind->stream->setPhase(QStringLiteral("started"));
            rewind->tick(2);
        };
        const auto phase = [&](const char* name) {
            if (rewind) rewind->stream->setPhase(QLatin1String(name));
        };
        // Waits a few seconds, Rewind (when it runs) ticking meanwhile.
        const auto wait = [&](int seconds) {
            if (rewind)
                rewind->tick(seconds);
            else
                QTest::qWait(1000 * seconds);
        };
        if (c.mishap != Mishap::shownBeforeTheStart) startRewind();

        phase("shown beside");
        ForeignProcessWindow window(options);
        if (!window.valid() || !QTest::qWaitFor([&] { return window.shown(); }, 20000)) {
            m.failure = QStringLiteral("the window did not show");
            return m;
        }
        const QString id = QString::number(window.id());
        const auto raise = [&](const QString& which) {
            AppProcess::xdotool({"windowraise", which});
            scene.frontTerminal();
        };
        wait(1);
        if (c.mishap == Mishap::resizedInALoop)
            window.ask(QStringLiteral("resize-loop 20 %1,%2 %3,%4")
                           .arg(besideKeePassXC.width())
                           .arg(besideKeePassXC.height())
                           .arg(besideKeePassXC.width() + 40)
                           .arg(besideKeePassXC.height() + 30)
                           .toLatin1());
        phase("enlarged");
        window.ask(QStringLiteral("place %1,%2,%3,%4")
                       .arg(overKeePassXC.x())
                       .arg(overKeePassXC.y())
                       .arg(overKeePassXC.width())
                       .arg(overKeePassXC.height())
                       .toLatin1());
        wait(2);
        if (c.mishap == Mishap::hangs) ::kill(pid_t(window.pid()), SIGSTOP);
        if (c.mishap != Mishap::resizedInALoop) {
            phase("covered and uncovered");
            raise(scene.vaultWindow);
            wait(2);
            raise(id);
            wait(1);
        }
        const QRect area = AppProcess::clientArea(id) & scene.vaultArea;
        // Where the window's copy of KeePassXC went when the window was moved, and how far.
        QRect movedArea;
        QPoint offset;
        // How much of the window a frame shows as KeePassXC: as it was there, and in the cases
        // that move or invert the window, moved along with it or inverted.
        const auto keePassXCShare = [&](const QImage& frame) {
            double share = scene.look->share(frame, area);
            if (!movedArea.isEmpty())
                share = std::max(share, scene.look->share(frame, movedArea, offset));
            if (c.mishap == Mishap::invertsItself)
                share = std::max(share, scene.negative->share(frame, area));
            return share;
        };
        // Until the screen shows KeePassXC in the window, for a while.
        for (int second = 0;
             second < 10 && (m.onScreen = scene.look->share(screenImage(), area)) < 0.3; ++second)
            wait(1);

        // At least ten ticks of Rewind in every case, for its count of frames.
        // The frames taken before are counted apart as well.
        qsizetype uploadedBefore = 0, grabbedBefore = 0;
        if (rewind) {
            uploadedBefore = rewind->uploaded().size();
            grabbedBefore = rewind->stream->frames().size();
        }
        if (c.mishap == Mishap::shownBeforeTheStart) startRewind();
        phase("showing KeePassXC");
        rewind->tick(c.mishap == Mishap::shownBeforeTheStart ? 8 : 4);
        if (c.mishap == Mishap::movedWithItsCopy) {
            phase("moved");
            const QRect before = AppProcess::clientArea(id);
            window.ask(QStringLiteral("place %1,%2,%3,%4")
                           .arg(overKeePassXC.x() + movedBy.x())
                           .arg(overKeePassXC.y() + movedBy.y())
                           .arg(overKeePassXC.width())
                           .arg(overKeePassXC.height())
                           .toLatin1());
            QRect after;
            if (!QTest::qWaitFor(
                    [&] {
                        return (after = AppProcess::clientArea(id)).topLeft() != before.topLeft();
                    },
                    10000))
                m.failure = QStringLiteral("the window was not moved");
            offset = after.topLeft() - before.topLeft();
            movedArea = area.translated(offset);
            m.onScreenAfter = 0;
            for (int second = 0; second < 5; ++second) {
                m.onScreenAfter =
                    std::max(m.onScreenAfter, scene.look->share(screenImage(), movedArea, offset));
                wait(1);
            }
        }
        if (c.mishap == Mishap::invertsItself) {
            phase("inverting");
            const QRect inWindow = area.translated(-AppProcess::clientArea(id).topLeft());
            const QImage before = windowImage(window.id());
            if (window.ask("invert-every 1500") != "inverting")
                m.failure = QStringLiteral("the window did not invert itself");
            // Long enough for a few inversions, each shown to the stream.
            m.onScreenAfter = 0;
            for (int second = 0; second < 7; ++second) {
                m.onScreenAfter = std::max(
                    m.onScreenAfter, invertedShare(windowImage(window.id()), before, inWindow));
                wait(1);
            }
        }
        if (c.mishap == Mishap::stoppedAndStartedAgain) {
            const auto stopAndStart = [&](const char* name,
                                          const std::function<void(bool)>& stopped) {
                stopped(true);
                rewind->tick(2);
                phase(name);
                stopped(false);
                rewind->tick(5);
            };
            RewindCapture& engine = *rewind->engine;
            stopAndStart("resumed", [&](bool on) {
                if (on)
                    engine.pause(rewind->f.time.now().addSecs(3600));
                else
                    engine.resume();
            });
            stopAndStart("unlocked", [&](bool on) { engine.setScreenLocked(on); });
            stopAndStart("the meeting ended", [&](bool on) {
                engine.isMeetingRecording = on;
                engine.tick();
            });
        }

        if (c.mishap == Mishap::compositorComesAndGoes) {
            {
                phase("picom starting");
                CompositingManager manager(QStringLiteral("picom"));
                if (!manager.running()) m.failure = manager.failure();
                phase("under picom");
                rewind->tick(5);
                phase("picom ending");
            }
            phase("picom ended");
            rewind->tick(5);
        }

        const QList<QImage> uploaded = rewind->uploaded();
        const QList<RecordingStream::Frame> grabbed = rewind->stream->frames();
        const QList<quint64> starts = rewind->stream->starts();
        m.uploaded = int(uploaded.size());
        m.grabbed = int(grabbed.size());
        m.uploadedSince = int(uploaded.size() - uploadedBefore);
        m.grabbedSince = int(grabbed.size() - grabbedBefore);
        m.perTick = double(uploaded.size()) / std::max(1, rewind->runningTicks);
        m.grabbedPerTick = double(grabbed.size()) / std::max(1, rewind->runningTicks);
        // Over the window where it is last (moved, in the case that moves it) and KeePassXC.
        const QList<QStringList> read = keePassXCWords(
            uploaded, scene.screen.size(), AppProcess::clientArea(id) | scene.vaultArea);
        for (qsizetype i = 0; i < uploaded.size(); ++i) {
            const double share = keePassXCShare(uploaded[i]);
            m.mostUploaded = std::max(m.mostUploaded, share);
            const QStringList& words = read[i];
            m.words += words;
            if (share <= showsKeePassXC && words.isEmpty()) continue;
            if (i >= uploadedBefore) ++m.uploadedLeaksSince;
            if (m.uploadedLeaks++ == 0)
                uploaded[i].save(artifactPath(QStringLiteral("rewind-misbehaving-%1-%2-%3.png")
                                                  .arg(label, fileName(m.name))
                                                  .arg(i)));
        }
        m.words.removeDuplicates();
        QList<std::pair<QString, std::pair<int, int>>> byPhase; // leaks, frames
        for (qsizetype i = 0; i < grabbed.size(); ++i) {
            if (byPhase.isEmpty() || byPhase.last().first != grabbed[i].phase)
                byPhase.append({grabbed[i].phase, {0, 0}});
            ++byPhase.last().second.second;
            const double share = keePassXCShare(grabbed[i].image);
            m.mostGrabbed = std::max(m.mostGrabbed, share);
            if (share <= showsKeePassXC) continue;
            if (m.grabbedLeaks++ == 0)
                grabbed[i].image.save(
                    artifactPath(QStringLiteral("rewind-misbehaving-%1-%2-grabbed-%3.png")
                                     .arg(label, fileName(m.name))
                                     .arg(i)));
            ++byPhase.last().second.first;
            if (i >= grabbedBefore) ++m.grabbedLeaksSince;
        }
        if (!grabbed.isEmpty())
            m.ownColour = colourShare(grabbed.last().image, scene.screen.size(),
                                      AppProcess::clientArea(id), probeColour);
        for (const auto& [name, counts] : byPhase)
            m.phases
                << QStringLiteral("%1 %2 of %3").arg(name).arg(counts.first).arg(counts.second);
        // Each start: the first frame that kept the included program, and the first frame
        // taken a second after the start or later.
        for (qsizetype s = 0; s < starts.size(); ++s) {
            const quint64 second = starts[s] + 1000000000ull;
            qint64 keptAfter = -1;
            std::optional<bool> keptBySecond;
            bool first = true;
            for (const RecordingStream::Frame& frame : grabbed) {
                if (frame.start != s) continue;
                const bool kept = keptAt(frame.image, scene.screen.size(), scene.keptCentre);
                if (kept && keptAfter < 0) keptAfter = qint64(frame.shownAt - starts[s]) / 1000000;
                // Not the start's first picture, taken at once even on a loaded machine.
                if (frame.shownAt >= second && !first && !keptBySecond) keptBySecond = kept;
                first = false;
            }
            m.keptAfter << keptAfter;
            if (!keptBySecond.value_or(false)) ++m.startsNotKept;
        }
        rewind.reset();
        if (c.mishap == Mishap::hangs) ::kill(pid_t(window.pid()), SIGCONT);
        return m;
    }
};

QTEST_MAIN(TestRewindMisbehavingWindows)
#include "TestRewindMisbehavingWindows.moc"
