#include "app/rewind/RewindCapture.h"
#include "core/base/Rfc3339.h"
#include "core/rewind/RewindGate.h"
#include "core/rewind/RewindSettingsCache.h"
#include "platform/ScreenLookups.h"
#include "platform/SessionActivity.h"
#include "platform/TextRecognition.h"
#include "platform/linux/TesseractTextRecognition.h"
#include "support/ClientFixture.h"
#include "support/EnvOverride.h"
#include "support/HeldReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QSemaphore>
#include <QTest>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <random>

using namespace razu;
using namespace razu::test;
using Kind = RewindGate::Verdict::Kind;

namespace {

const QByteArray settingsPath = "/api/v1/diary/rewind/settings";
const QByteArray forgetPath = "/api/v1/diary/rewind/forget";
const QString R = RewindScrubber::placeholder.toString();

QString ownerOf(const ClientFixture& f, const QString& token) {
    return *RewindIdentity::resolve(f.service.origin(), token, false).ownerKey();
}

QByteArray document(QJsonObject capture, const QStringList& apps = {}) {
    if (!apps.isEmpty())
        capture.insert("exclusions", QJsonObject{{"apps", QJsonArray::fromStringList(apps)}});
    return QJsonDocument(QJsonObject{{"version", 3}, {"capture", capture}, {"allowed", true}})
        .toJson(QJsonDocument::Compact);
}

LoadedRewindSettings loaded(const QByteArray& raw) {
    return std::get<LoadedRewindSettings>(LoadedRewindSettings::decode(raw));
}

// A stream whose frames the test pushes; its plan includes process 100.
class FakeStream final : public platform::RewindStream {
public:
    Outcome start(quint32 displayID, const RewindSettings&,
                  const RewindExclusions::ExcludedApps& excluded) override {
        ++starts;
        display = displayID;
        filteredBy = excluded;
        if (failure) return *failure;
        return plan;
    }
    Outcome refilter(quint32 displayID, const RewindSettings&,
                     const RewindExclusions::ExcludedApps& excluded) override {
        ++refilters;
        display = displayID;
        filteredBy = excluded;
        return plan;
    }
    void stop() override { ++stops; }
    // Counted; the test answers with push(), as a stream's thread would, later.
    void requestFrame() override { ++requests; }

    // A frame shown now.
    void push(const QImage& image) {
        if (onFrame) onFrame(image, QImage(), platform::rewindHostTime());
    }

    RewindExclusions::FilterPlan plan{{100}, {}};
    std::optional<QString> failure;
    quint32 display = 0;
    // The exclusions the filter in force was built from.
    RewindExclusions::ExcludedApps filteredBy;
    int starts = 0;
    int refilters = 0;
    int stops = 0;
    int requests = 0;
};

class FakeLookups final : public platform::ScreenLookups {
public:
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    QList<platform::DisplayInfo> displays() override { return {}; }
    quint32 focusedDisplayID() override { return 7; }
    std::optional<platform::RunningApplication> frontmostOtherApp() override {
        return platform::RunningApplication{100, bundleID, QStringLiteral("Editor")};
    }
    std::optional<QList<RewindExclusions::ShareableWindow>> onScreenWindows() override {
        return windows;
    }
    void install() override {}
    CaptureContext appWindow() override {
        return CaptureContext{QStringLiteral("Editor"), title, std::nullopt};
    }

    std::optional<QString> bundleID = QStringLiteral("org.example.editor");
    std::optional<QString> title = QStringLiteral("notes.txt");
    QList<RewindExclusions::ShareableWindow> windows{{1, 100, QStringLiteral("notes.txt")}};
};

// Reads the lines the test set; when `hold` is set, waits in recognize() until released.
class FakeRecognition final : public platform::TextRecognition {
public:
    Result recognize(const QImage&) override {
        ++calls;
        entered.release();
        if (hold) release.acquire();
        std::lock_guard lock(mutex);
        return Result{lines, QString()};
    }

    std::mutex mutex;
    std::optional<QList<RewindScrubber::Line>> lines = QList<RewindScrubber::Line>{};
    bool hold = false;
    QSemaphore entered;
    QSemaphore release;
    std::atomic<int> calls{0};
};

// Reads through readers of its own, noting the scheduling policy each read ran under and
// what the engine asked of the reader; with `hold` set, a read waits until released.
class ReaderRecognition final : public platform::TextRecognition {
public:
    Result recognize(const QImage&) override { return Result{QList<RewindScrubber::Line>{}, {}}; }
    std::unique_ptr<Reader> reader() override {
        class Noting final : public Reader {
        public:
            explicit Noting(ReaderRecognition& owner)
                : owner_(owner) {}
            Result read(const QImage&) override {
                owner_.policy = sched_getscheduler(0);
                owner_.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
                ++owner_.reads;
                owner_.entered.release();
                if (owner_.hold) owner_.release.acquire();
                if (owner_.stopped) return Result{std::nullopt, QStringLiteral("stopped")};
                return Result{QList<RewindScrubber::Line>{}, QString()};
            }
            void forget() override { ++owner_.forgets; }
            void stop() override { owner_.stopped = true; }

        private:
            ReaderRecognition& owner_;
        };
        ++readers;
        return std::make_unique<Noting>(*this);
    }

    std::atomic<int> readers{0}, reads{0}, forgets{0}, policy{-1}, nice{-100};
    std::atomic<bool> hold{false}, stopped{false};
    QSemaphore entered, release;
};

// A white screen with a coloured block; moving the block changes the hash.
// Hands the engine's handlers to the test.
class FakeActivity final : public platform::SessionActivity {
public:
    void start(Handlers h) override { handlers = std::move(h); }
    void stop() override { handlers = {}; }
    Handlers handlers;
};

// Hands each image to the real recognizer, noting whether any came with an RGB32 pixel whose
// unused byte was not 0xff.
class CheckedRecognition final : public platform::TextRecognition {
public:
    Result recognize(const QImage& image) override {
        // Read as stored: QImage::pixel() reports any RGB32 pixel as opaque.
        for (int y = 0; y < image.height() && image.format() == QImage::Format_RGB32; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(row[x]) != 0xff) translucentInput = true;
        }
        return real.recognize(image);
    }
    platform::TesseractTextRecognition real;
    std::atomic<bool> translucentInput{false};
};

// A picture of four colour bands whose RGB32 pixels carry `padding` in the byte the format
// keeps at 0xff, as a screen grab of a window drawn through a 32-bit visual does.
enum class Padding { zero, random, belowColour };
QImage paddedFrame(QSize size, Padding padding) {
    QImage image(size, QImage::Format_RGB32);
    const QRgb bands[] = {qRgb(250, 250, 250), qRgb(200, 30, 30), qRgb(30, 160, 40),
                          qRgb(20, 40, 220)};
    std::mt19937 random(7);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const QRgb colour = bands[std::min(3, 4 * x / size.width())] & 0xffffffu;
            std::uint32_t top = 0;
            if (padding == Padding::random) top = random() & 0xffu;
            if (padding == Padding::belowColour) top = 0x10u;
            row[x] = colour | (top << 24);
        }
    }
    return image;
}

QImage screen(QColor colour, int left = 0) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(left, 0, 200, 150), colour);
    return image;
}

struct Engine {
    // `reader` stands in for the fake recognition when given.
    // desktopFiles: reads the exclusion list's desktop files when given.
    Engine(ClientFixture& f, const QByteArray& raw, qint64 budget = 2097152,
           std::shared_ptr<platform::TextRecognition> reader = nullptr,
           std::shared_ptr<DeadlineReader> desktopFiles = nullptr) {
        f.defaults->set("rewindSettingsByOwner",
                        *RewindSettingsCache::encode(loaded(raw), ownerOf(f, "tok-1")));
        clock = &f.time;
        RewindCapture::Dependencies deps;
        deps.defaults = f.defaults.get();
        deps.clock = &f.time;
        deps.lookups = lookups;
        deps.stream = stream;
        deps.recognition = reader ? std::move(reader) : recognition;
        deps.hostTime = [this] { return monotonic; };
        deps.activity = activity;
        deps.jpegBudget = budget;
        deps.tickOnTimer = false;
        deps.desktopFiles = std::move(desktopFiles);
        capture = std::make_unique<RewindCapture>(f.client, std::move(deps));
    }
    void start() {
        monotonic = quint64(clock->now().toMSecsSinceEpoch()) * 1000000 + monotonicShift;
        capture->started = true;
        capture->installObservers();
        capture->reevaluate();
        // The start's own tick is processed before a test pushes its first frame; otherwise
        // a slow machine processes that frame for the start's tick as well.
        capture->drainProcessing();
        QCoreApplication::processEvents();
    }
    // Pushes a frame, ticks and waits for its processing (and the hops it made).
    void frame(const QImage& image) {
        stream->push(image);
        tick();
    }
    // Ticks without a new frame and waits for what it scheduled.
    void tick() {
        monotonic = quint64(clock->now().toMSecsSinceEpoch()) * 1000000 + monotonicShift;
        capture->tick();
        capture->drainProcessing();
        QCoreApplication::processEvents();
    }
    std::shared_ptr<FakeLookups> lookups = std::make_shared<FakeLookups>();
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    std::shared_ptr<FakeRecognition> recognition = std::make_shared<FakeRecognition>();
    std::shared_ptr<FakeActivity> activity = std::make_shared<FakeActivity>();
    // The monotonic clock follows the virtual one, shifted where a test moves the wall clock.
    Clock* clock = nullptr;
    quint64 monotonic = 0;
    quint64 monotonicShift = 0;
    std::unique_ptr<RewindCapture> capture;
};

const QJsonObject sampling{{"enabled", true}, {"sampleSec", 3}};

} // namespace

Q_DECLARE_METATYPE(Padding)

class TestRewindEngine : public QObject {
    Q_OBJECT
private slots:
    void keptFrameIsScrubbedPaintedAndSpooled() {
        // Away from UTC, so the metadata's moment must carry its offset to read back right.
        test::EnvOverride tz("TZ", "Asia/Kolkata");
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        Engine e(f, document(sampling));
        e.recognition->lines = QList<RewindScrubber::Line>{
            {"plain words", QRectF(0.1, 0.1, 0.3, 0.05)},
            {"password: hunter2hunter2", QRectF(0.5, 0.6, 0.4, 0.1)},
        };
        e.start();
        QVERIFY(e.capture->state().running);
        QCOMPARE(e.stream->display, quint32(7));
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::sample());

        e.frame(screen(Qt::blue));
        QTRY_COMPARE(e.capture->state().framesToday, 1);
        QCOMPARE(e.capture->state().lastFrameAt, std::optional<QDateTime>(f.time.now()));
        QTRY_COMPARE(uploadedFrames(f).size(), 1);
        const auto [meta, image] = uploadedFrames(f).first();
        QCOMPARE(meta.value("bundleId").toString(), QStringLiteral("org.example.editor"));
        QCOMPARE(meta.value("displayId").toString(), QStringLiteral("7"));
        QCOMPARE(meta.value("reason").toString(), QStringLiteral("change"));
        QCOMPARE(meta.value("scrubbed").toInt(), 1);
        QVERIFY(!meta.value("text").toString().contains("hunter2"));
        QVERIFY(meta.value("text").toString().contains(R));
        QCOMPARE(parseRfc3339(meta.value("capturedAt").toString()), f.time.now());
        // The secret's line is painted almost black; the rest of the white area is not.
        QVERIFY(!image.isNull());
        QVERIFY(qGray(image.pixel(280, 195)) < 40);
        QVERIFY(qGray(image.pixel(380, 40)) > 200);

        // An unchanged screen within the heartbeat sends nothing more.
        f.time.advance(3);
        e.frame(screen(Qt::blue));
        QCOMPARE(e.recognition->calls.load(), 1);
    }

    // A grab of a window with its own alpha leaves that alpha in the RGB32 frame; every step
    // of the processing (thumbnail, recognition, paint-over, JPEG) must take the frame as the
    // opaque picture it shows, whatever its size.
    void framesWithForeignPaddingAreKeptAsShown_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Padding>("padding");
        const std::pair<const char*, Padding> paddings[] = {{"zero", Padding::zero},
                                                            {"random", Padding::random},
                                                            {"below colour", Padding::belowColour}};
        const std::pair<const char*, QSize> sizes[] = {
            {"1600x900", QSize(1600, 900)}, {"1x1", QSize(1, 1)},
            {"3x5", QSize(3, 5)},           {"17x16", QSize(17, 16)},
            {"4x1001", QSize(4, 1001)},     {"1601x33", QSize(1601, 33)}};
        for (const auto& [sizeName, size] : sizes)
            for (const auto& [paddingName, padding] : paddings)
                QTest::addRow("%s, %s", sizeName, paddingName) << size << padding;
    }
    void framesWithForeignPaddingAreKeptAsShown() {
        QFETCH(QSize, size);
        QFETCH(Padding, padding);
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        const auto recognition = std::make_shared<CheckedRecognition>();
        Engine e(f, document(sampling), 2097152, recognition);
        e.start();
        const QImage frame = paddedFrame(size, padding);
        e.frame(frame);
        QTRY_COMPARE(uploadedFrames(f).size(), 1);
        QVERIFY(!recognition->translucentInput);
        const QImage stored = uploadedFrames(f).first().second;
        QCOMPARE(stored.size(), size);
        // Each band keeps its colour, within the JPEG's loss, in the middle of the band; a
        // band narrower than the JPEG's colour blocks is not compared.
        for (const int band : {0, 1, 2, 3}) {
            if (size.width() / 4 < 16) break;
            const int x = (2 * band + 1) * size.width() / 8;
            const QRgb want = frame.pixel(x, size.height() / 2);
            const QRgb got = stored.pixel(x, size.height() / 2);
            QVERIFY2(std::abs(qRed(got) - qRed(want)) < 48 &&
                         std::abs(qGreen(got) - qGreen(want)) < 48 &&
                         std::abs(qBlue(got) - qBlue(want)) < 48,
                     qPrintable(QStringLiteral("band %1: %2 stored as %3")
                                    .arg(band)
                                    .arg(want & 0xffffffu, 6, 16, QLatin1Char('0'))
                                    .arg(got & 0xffffffu, 6, 16, QLatin1Char('0'))));
        }
    }

    void exclusionsCountOncePerKey() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, document(sampling, {"org.example.vault"}));
        e.lookups->bundleID = QStringLiteral("org.example.vault");
        e.start();
        e.capture->tick();
        e.capture->tick();
        QCOMPARE(e.capture->state().excludedHits, 1);
        e.lookups->title = QStringLiteral("other");
        e.capture->tick();
        QCOMPARE(e.capture->state().excludedHits, 2);

        // A private window of an included application counts once per set of windows and
        // closes the fence, so no frame from before the new filter is processed.
        e.lookups->bundleID = QStringLiteral("org.example.editor");
        e.lookups->windows = {{812, 100, QStringLiteral("x (Incognito)")},
                              {77, 100, QStringLiteral("Private Browsing")}};
        const int refilters = e.stream->refilters;
        e.frame(screen(Qt::red));
        QCOMPARE(e.capture->state().excludedHits, 3);
        // Once for the new window key, once for the windows the filter must cut out.
        QCOMPARE(e.stream->refilters, refilters + 2);
        QCOMPARE(e.recognition->calls.load(), 0);
        e.capture->tick();
        QCOMPARE(e.capture->state().excludedHits, 3);
    }

    // The exclusion list's desktop files come late: the stream starts with the list
    // unresolved (every window black) and the program in front gives no frame; the first
    // tick after the reading came rebuilds the filter from it, and frames are taken again.
    void aLateExclusionListIsTakenAtTheNextTick() {
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        const auto held = std::make_shared<HeldReader>(1);
        Engine e(f, document(sampling, {"org.example.vault"}), 2097152, nullptr, held);
        e.start();
        QVERIFY(e.stream->filteredBy.unresolved);
        e.frame(screen(Qt::blue));
        QCOMPARE(e.capture->state().excludedHits, 1);
        QCOMPARE(e.recognition->calls.load(), 0);

        const int refilters = e.stream->refilters;
        held->release();
        QTRY_VERIFY((e.capture->tick(), !e.stream->filteredBy.unresolved));
        QCOMPARE(e.stream->refilters, refilters + 1);
        QVERIFY(e.stream->filteredBy.desktopIDs.contains("org.example.vault"));
        f.time.advance(3);
        e.frame(screen(Qt::blue, 100));
        QTRY_COMPARE(uploadedFrames(f).size(), 1);
        QCOMPARE(held->calls.load(), 1);
    }

    void lockStopsTheStreamAndStartFailureIsReported() {
        ClientFixture f;
        f.start();
        Engine e(f, document(sampling));
        e.start();
        QVERIFY(e.capture->state().running);
        QVERIFY(e.activity->handlers.locked);
        e.activity->handlers.locked(true);
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::locked());
        QVERIFY(!e.capture->state().running);
        QCOMPARE(e.stream->stops, 1);
        e.activity->handlers.asleep(true);
        e.activity->handlers.locked(false);
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::locked());
        e.activity->handlers.asleep(false);
        QVERIFY(e.capture->state().running);
        QCOMPARE(e.stream->starts, 2);

        const auto locked = e.activity->handlers.locked;
        e.capture->stop();
        QVERIFY(!e.activity->handlers.locked); // the observers are gone
        locked(false);                         // and a late one does nothing
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::off());
        QVERIFY(!e.capture->state().running);
        QCOMPARE(e.stream->starts, 2);

        ClientFixture h;
        h.start();
        Engine ended(h, document(sampling));
        ended.start();
        QVERIFY(ended.capture->state().running);
        // A stream that ends by itself: stopped and said; an end from an earlier start is
        // ignored; the next tick starts it again.
        const auto stopped = ended.stream->onStopped;
        QVERIFY(stopped);
        stopped(QStringLiteral("the display connection was lost"));
        QTRY_VERIFY(!ended.capture->state().running);
        QCOMPARE(ended.capture->state().lastError,
                 std::optional<QString>("Rewind capture stopped: the display connection was lost"));
        QCOMPARE(ended.stream->stops, 1);
        ended.capture->tick();
        QVERIFY(ended.capture->state().running);
        QCOMPARE(ended.stream->starts, 2);
        stopped(QStringLiteral("late"));
        QCoreApplication::processEvents();
        QVERIFY(ended.capture->state().running);

        ClientFixture g;
        g.start();
        Engine failing(g, document(sampling));
        failing.stream->failure = QStringLiteral("no display to capture");
        failing.start();
        QVERIFY(!failing.capture->state().running);
        QCOMPARE(failing.capture->state().lastError,
                 std::optional<QString>("Rewind capture could not start: no display to capture"));
    }

    // A frame already being processed when the user forgets must not be spooled after the
    // local drop and the service's forget.
    void forgetDropsTheFrameInFlight() {
        ClientFixture f;
        f.service.reply("POST", forgetPath, FakeReply::json(200, QJsonObject{{"removed", 0}}));
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, document(sampling));
        e.recognition->hold = true;
        e.start();
        e.stream->push(screen(Qt::green));
        e.capture->tick();
        QVERIFY(e.recognition->entered.tryAcquire(1, 5000));

        std::optional<RewindAPIResult<qint64>> result;
        e.capture->forget(5, [&](const RewindAPIResult<qint64>& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        e.recognition->release.release();
        e.capture->drainProcessing();
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCOMPARE(f.client->outbox()->snapshot().frameCount, 0);
        QCOMPARE(e.capture->state().framesToday, 0);

        // A frame taken after the forget is kept.
        e.recognition->hold = false;
        f.time.advance(3);
        e.frame(screen(Qt::yellow));
        QTRY_COMPARE(f.client->outbox()->snapshot().frameCount, 1);
    }

    // One reader reads the kept frames, on a thread at a low priority that still runs while
    // other programs keep the processor busy (not the idle policy); it lets go of the last
    // frame while nothing is captured and when capture starts afresh, so that the next frame
    // is read whole.
    void framesAreReadAtALowPriorityByOneReader() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        const auto reader = std::make_shared<ReaderRecognition>();
        Engine e(f, document(sampling), 2097152, reader);
        e.start();
        e.frame(screen(Qt::blue, 0));
        f.time.advance(3);
        e.frame(screen(Qt::blue, 200));
        QTRY_COMPARE(e.capture->state().framesToday, 2);
        QCOMPARE(reader->readers.load(), 1);
        QCOMPARE(reader->reads.load(), 2);
        QCOMPARE(reader->policy.load(), sched_getscheduler(0));
        QVERIFY(reader->policy.load() != SCHED_IDLE);
        QVERIFY(reader->nice.load() >= 10);

        int forgets = reader->forgets;
        e.capture->pause();
        e.capture->drainProcessing();
        QVERIFY(reader->forgets > forgets);
        forgets = reader->forgets;
        e.capture->resume();
        e.capture->drainProcessing();
        QVERIFY(reader->forgets > forgets);
    }

    // Quitting does not wait for a frame being read: it is given up, silently.
    void stoppingGivesUpTheFrameInFlight() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        const auto reader = std::make_shared<ReaderRecognition>();
        Engine e(f, document(sampling), 2097152, reader);
        reader->hold = true;
        e.start();
        e.stream->push(screen(Qt::green));
        e.capture->tick();
        QVERIFY(reader->entered.tryAcquire(1, 5000));
        e.capture->stop();
        QVERIFY(reader->stopped);
        reader->release.release();
        e.capture->drainProcessing();
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCOMPARE(f.client->outbox()->snapshot().frameCount, 0);
        QCOMPARE(e.capture->state().lastError, std::optional<QString>());
    }

    // Ticks that come while a frame is being read (a busy processor) wait; the last of them
    // takes the newest frame under its own moment, and the ones before it do nothing.
    void ticksWaitingForTheProcessorTakeTheNewestFrameOnce() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        const auto reader = std::make_shared<ReaderRecognition>();
        Engine e(f, document(sampling), 2097152, reader);
        reader->hold = true;
        e.start();
        const auto tickAt = [&](const QImage& shown) {
            e.monotonic = quint64(f.time.now().toMSecsSinceEpoch()) * 1000000;
            if (!shown.isNull()) e.stream->push(shown);
            e.capture->tick();
        };
        tickAt(screen(Qt::blue, 0));
        QVERIFY(reader->entered.tryAcquire(1, 5000));
        f.time.advance(3);
        tickAt(screen(Qt::blue, 200));
        f.time.advance(3);
        tickAt(QImage());
        const QDateTime last = f.time.now();
        reader->hold = false;
        reader->release.release();
        e.capture->drainProcessing();
        QCoreApplication::processEvents();
        QTRY_COMPARE(e.capture->state().framesToday, 2);
        QCOMPARE(reader->reads.load(), 2);
        QCOMPARE(e.capture->state().lastFrameAt, std::optional<QDateTime>(last));
    }

    // A picture goes down the road once, and only under a window that was in front before it
    // was shown: a quiet stream gives no second frame of an old picture under a new window,
    // and a picture shown before the window changed is not taken as the new window's. The
    // tick that finds no picture it may take asks the stream for one, and the next takes it.
    void aPictureIsTakenOnceAndOnlyUnderTheWindowItShows() {
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        Engine e(f, document(sampling));
        e.start();
        e.frame(screen(Qt::blue));
        QCOMPARE(e.recognition->calls.load(), 1);

        // Another window in front; the stream hands over nothing new.
        e.lookups->title = QStringLiteral("todo.txt");
        int requests = e.stream->requests;
        for (int i = 0; i < 2; ++i) {
            f.time.advance(3);
            e.tick();
        }
        QCOMPARE(e.recognition->calls.load(), 1);
        QCOMPARE(e.stream->requests, requests + 2);
        // The stream's answer, shown now, is the new window's.
        e.stream->push(screen(Qt::blue));
        f.time.advance(3);
        e.tick();
        QCOMPARE(e.recognition->calls.load(), 2);

        // A new picture, then the window changes before a tick took it.
        f.time.advance(3);
        e.stream->push(screen(Qt::red, 100));
        e.lookups->title = QStringLiteral("mail");
        requests = e.stream->requests;
        e.tick();
        QCOMPARE(e.recognition->calls.load(), 2);
        QCOMPARE(e.stream->requests, requests + 1);
        e.stream->push(screen(Qt::red, 100));
        f.time.advance(3);
        e.tick();
        QCOMPARE(e.recognition->calls.load(), 3);

        QTRY_COMPARE(uploadedFrames(f).size(), 3);
        QStringList reasons;
        for (const auto& [meta, image] : uploadedFrames(f))
            reasons << meta.value("reason").toString();
        QCOMPARE(reasons, QStringList({"change", "switch", "switch"}));
    }

    // On a still screen the picture in hand is not offered to the sampler again, kept or
    // dropped; the heartbeat comes from a fresh picture the stream was asked for, a tick late.
    void aStillScreenGetsItsHeartbeatFromAFreshPicture() {
        ClientFixture f;
        f.service.setFallback(FakeReply::json(200, QJsonObject{{"ok", true}}));
        f.start();
        Engine e(f, document(sampling));
        e.start();
        e.frame(screen(Qt::blue));
        f.time.advance(3);
        e.frame(screen(Qt::blue)); // unchanged: dropped
        QCOMPARE(e.recognition->calls.load(), 1);

        f.time.advance(300); // past the longest gap
        const int requests = e.stream->requests;
        e.tick();
        QCOMPARE(e.recognition->calls.load(), 1);
        QCOMPARE(e.stream->requests, requests + 1);
        e.stream->push(screen(Qt::blue));
        f.time.advance(3);
        e.tick();
        QCOMPARE(e.recognition->calls.load(), 2);
        QTRY_COMPARE(uploadedFrames(f).size(), 2);
        QCOMPARE(uploadedFrames(f).last().first.value("reason").toString(),
                 QStringLiteral("heartbeat"));
    }

    void framesTodayStartsAgainAfterMidnight() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        f.time.setNow(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 50), Qt::LocalTime).toUTC());
        Engine e(f, document(sampling));
        e.start();
        e.frame(screen(Qt::blue, 0));
        f.time.advance(3);
        e.frame(screen(Qt::blue, 200));
        QTRY_COMPARE(e.capture->state().framesToday, 2);
        f.time.advance(10); // past midnight
        e.frame(screen(Qt::blue, 100));
        QTRY_COMPARE(e.capture->state().framesToday, 1);
    }

    // Setting the wall clock back stops neither the heartbeat nor changed frames.
    void wallClockSetBackKeepsSampling() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, document(sampling));
        e.start();
        e.frame(screen(Qt::blue));
        QTRY_COMPARE(e.capture->state().framesToday, 1);
        f.time.setNow(f.time.now().addSecs(-3600));
        e.monotonicShift = quint64(3600 + 301) * 1000000000;
        e.frame(screen(Qt::blue)); // unchanged, but the longest gap has passed
        QTRY_COMPARE(e.capture->state().framesToday, 2);
        e.monotonicShift += quint64(3) * 1000000000;
        e.frame(screen(Qt::blue, 200)); // changed, three seconds on
        QTRY_COMPARE(e.capture->state().framesToday, 3);
    }

    void droppedFramesSayWhy_data() {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<QString>("error");
        QTest::newRow("unreadable") << false << qint64(2097152)
                                    << "Rewind: the frame's text could not be read; frame dropped";
        QTest::newRow("over budget")
            << true << qint64(64) << "Rewind: JPEG encode failed; frame dropped";
    }
    void droppedFramesSayWhy() {
        QFETCH(bool, readable);
        QFETCH(qint64, budget);
        QFETCH(QString, error);
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine engine(f, document(sampling), budget);
        if (!readable) engine.recognition->lines = std::nullopt;
        engine.start();
        engine.frame(screen(Qt::magenta));
        QTRY_COMPARE(engine.capture->state().lastError, std::optional<QString>(error));
        QCOMPARE(f.client->outbox()->snapshot().frameCount, 0);
    }

    void saveAppliesUnlessTheSignInChanged() {
        ClientFixture f;
        const QByteArray stored = document(QJsonObject{{"enabled", true}, {"sampleSec", 5}});
        f.service.reply("PUT", settingsPath,
                        FakeReply::text(200, stored, "application/json")
                            .withDelay(std::chrono::milliseconds(200)));
        f.start();
        Engine e(f, document(sampling));
        e.start();
        RewindSettings edited = e.capture->settings();
        edited.capture.sampleSec = 5;
        std::optional<RewindAPIResult<RewindSettings>> result;
        e.capture->save(edited, [&](const RewindAPIResult<RewindSettings>& r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(std::get<RewindSettings>(*result).capture.sampleSec, 5.0);
        QCOMPARE(e.capture->settingsRaw(), std::optional<QByteArray>(stored));
        QCOMPARE(e.capture->timerInterval(), std::optional<double>(5.0));

        // A reply that arrives after a switch of account is not applied.
        result.reset();
        e.capture->save(edited, [&](const RewindAPIResult<RewindSettings>& r) { result = r; });
        f.keychain->setToken(f.service.origin(), "tok-2");
        f.account->invalidateToken();
        QTRY_VERIFY(result.has_value());
        const auto& error = std::get<RewindAPIError>(*result);
        QCOMPARE(error.kind, RewindAPIError::Kind::notSignedIn);
        QCOMPARE(error.text, QStringLiteral("the sign-in changed while Rewind settings saved "
                                            "\u2014 read them again"));
        QCOMPARE(e.capture->identity(), RewindIdentity::owner(ownerOf(f, "tok-2")));
    }
};

QTEST_MAIN(TestRewindEngine)
#include "TestRewindEngine.moc"
