// The engine's reactions to what the desktop tells it: another application in front, a new
// application, the idle time, whether the screen may be recorded at all, and a wall clock set
// back while the filter changes.
#include "app/rewind/RewindCapture.h"
#include "core/rewind/RewindGate.h"
#include "core/rewind/RewindSettingsCache.h"
#include "platform/ScreenCaptureAccess.h"
#include "platform/ScreenLookups.h"
#include "platform/TextRecognition.h"
#include "platform/linux/LogindSessionActivity.h"
#include "support/ClientFixture.h"
#include "support/EnvOverride.h"
#include "support/PrivateBus.h"
#include "support/TestFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

const QString sessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// The part of logind the session activity asks: which session a process belongs to.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public slots:
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath(sessionPath); }
};

class FakeStream final : public platform::RewindStream {
public:
    Outcome start(quint32, const RewindSettings&, const RewindExclusions::ExcludedApps&) override {
        ++starts;
        return plan;
    }
    Outcome refilter(quint32, const RewindSettings&,
                     const RewindExclusions::ExcludedApps& apps) override {
        ++refilters;
        excluded = apps;
        return plan;
    }
    void stop() override { ++stops; }
    void push(const QImage& image) {
        if (onFrame) onFrame(image, QImage(), platform::rewindHostTime());
    }

    RewindExclusions::FilterPlan plan{{100}, {}};
    RewindExclusions::ExcludedApps excluded;
    int starts = 0;
    int refilters = 0;
    int stops = 0;
};

// The application in front is process 100; the test chooses its names and the display.
class FakeLookups final : public platform::ScreenLookups {
public:
    std::optional<QString> unavailableReason() const override { return std::nullopt; }
    QList<platform::DisplayInfo> displays() override { return {}; }
    quint32 focusedDisplayID() override { return display; }
    std::optional<platform::RunningApplication> frontmostOtherApp() override { return front; }
    std::optional<QList<RewindExclusions::ShareableWindow>> onScreenWindows() override {
        return QList<RewindExclusions::ShareableWindow>{{1, 100, QStringLiteral("notes.txt")}};
    }
    void install() override {}
    CaptureContext appWindow() override {
        return CaptureContext{QStringLiteral("Editor"), QStringLiteral("notes.txt"), std::nullopt};
    }
    void observe(Observers o) override { observers = std::move(o); }

    quint32 display = 7;
    platform::RunningApplication front{
        100, QStringLiteral("Editor"), QStringLiteral("Editor"), {{QStringLiteral("editor")}}};
    Observers observers;
};

class FakeRecognition final : public platform::TextRecognition {
public:
    Result recognize(const QImage&) override { return Result{QList<RewindScrubber::Line>{}, {}}; }
};

class FakeAccess final : public platform::ScreenCaptureAccess {
public:
    std::optional<QString> problem() override {
        ++asked;
        return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
};

QImage screen(int left) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(left, 0, 200, 150), Qt::blue);
    return image;
}

struct Engine {
    explicit Engine(ClientFixture& f, const QStringList& excluded = {},
                    std::shared_ptr<platform::SessionActivity> activity = {})
        : clock(f.time) {
        QJsonObject group{{"enabled", true}, {"sampleSec", 3}};
        if (!excluded.isEmpty())
            group.insert("exclusions", QJsonObject{{"apps", QJsonArray::fromStringList(excluded)}});
        const QByteArray raw =
            QJsonDocument(QJsonObject{{"version", 3}, {"capture", group}, {"allowed", true}})
                .toJson(QJsonDocument::Compact);
        const auto owner = RewindIdentity::resolve(f.service.origin(), "tok-1", false).ownerKey();
        f.defaults->set(
            "rewindSettingsByOwner",
            *RewindSettingsCache::encode(
                std::get<LoadedRewindSettings>(LoadedRewindSettings::decode(raw)), *owner));
        RewindCapture::Dependencies deps;
        deps.defaults = f.defaults.get();
        deps.clock = &f.time;
        deps.lookups = lookups;
        deps.stream = stream;
        deps.recognition = std::make_shared<FakeRecognition>();
        deps.access = access;
        deps.activity = std::move(activity);
        deps.idleSeconds = [this] { return idle; };
        deps.hostTime = [this] { return quint64(clock.now().toMSecsSinceEpoch()) * 1000000; };
        deps.tickOnTimer = false;
        capture = std::make_unique<RewindCapture>(f.client, std::move(deps));
    }
    void start() {
        capture->started = true;
        capture->installObservers();
        capture->reevaluate();
        settle();
    }
    void settle() {
        capture->drainProcessing();
        QCoreApplication::processEvents();
    }
    void frame(const QImage& image) {
        stream->push(image);
        capture->tick();
        settle();
    }

    VirtualTime& clock;
    std::shared_ptr<FakeLookups> lookups = std::make_shared<FakeLookups>();
    std::shared_ptr<FakeStream> stream = std::make_shared<FakeStream>();
    std::shared_ptr<FakeAccess> access = std::make_shared<FakeAccess>();
    double idle = 0;
    std::unique_ptr<RewindCapture> capture;
};

} // namespace

Q_DECLARE_METATYPE(razu::RewindExclusions::AppIdentity)

class TestRewindObservers : public QObject {
    Q_OBJECT
    // The desktop's applications for the whole run: its own data folders, with desktop files
    // for a terminal named after its package, a program found only by its file, and a
    // Flatpak application's id.
    QTemporaryDir desktop;
    QDir programs;
    std::unique_ptr<EnvOverride> dataDirs;

private slots:
    void initTestCase() {
        QVERIFY(desktop.isValid());
        // The fixtures' temporary homes set XDG_DATA_HOME; the folders below it are ours.
        dataDirs = std::make_unique<EnvOverride>("XDG_DATA_DIRS",
                                                 QFile::encodeName(desktop.path()).constData());
        programs = QDir(QFileInfo(desktop.path()).canonicalFilePath() + "/bin");
        QVERIFY(writeTestFile(programs.filePath("scratchpad"), "#!/bin/true\n"));
        QVERIFY(QFile::setPermissions(programs.filePath("scratchpad"),
                                      QFile::ReadOwner | QFile::ExeOwner));
        const QString apps = desktop.filePath("applications/");
        QVERIFY(writeTestFile(apps + "rxvt-unicode.desktop",
                              "[Desktop Entry]\nName=Rxvt\nExec=urxvt\nStartupWMClass=URxvt\n"));
        QVERIFY(writeTestFile(apps + "org.example.Scratch.desktop",
                              "[Desktop Entry]\nName=Scratch\nExec=env LANG=C " +
                                  programs.filePath("scratchpad").toUtf8() + " %F\n"));
    }

    // Another application in front ticks at once; a new application makes the next tick
    // rebuild the filter even though the window key and the ten seconds say otherwise.
    void activationTicksAndLaunchRefreshesTheFilter() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, {QStringLiteral("org.example.vault")});
        e.start();
        QVERIFY(e.lookups->observers.activated);
        QVERIFY(e.lookups->observers.launched);
        QCOMPARE(e.stream->starts, 1);

        e.lookups->front = {100, QStringLiteral("org.example.vault"), QStringLiteral("Vault")};
        e.lookups->observers.activated();
        QCOMPARE(e.capture->state().excludedHits, 1);

        const int refilters = e.stream->refilters;
        e.capture->tick();
        QCOMPARE(e.stream->refilters, refilters); // same window, within ten seconds
        e.lookups->observers.launched();
        QCOMPARE(e.stream->refilters, refilters + 1);

        // Gone with stop(): a late notice does nothing.
        const auto activated = e.lookups->observers.activated;
        e.capture->stop();
        QVERIFY(!e.lookups->observers.activated);
        activated();
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::off());
    }

    // The tick excludes the application in front by any name it goes by and by what its
    // process runs, as the desktop files of the entries describe them.
    void excludedByWhatTheDesktopTells_data() {
        QTest::addColumn<RewindExclusions::AppIdentity>("identity");
        QTest::addColumn<QStringList>("userList");
        QTest::addColumn<bool>("excluded");
        using Identity = RewindExclusions::AppIdentity;
        QTest::newRow("desktop file of a built-in")
            << Identity{{"Vault", "vault"}, {"org.gnome.seahorse.Application"}} << QStringList{}
            << true;
        QTest::newRow("instance name of a built-in")
            << Identity{{"Notes", "keepassxc"}} << QStringList{} << true;
        QTest::newRow("announced desktop file on the user's list")
            << Identity{{"Notes"}, {"org.example.Notes"}} << QStringList{"ORG.EXAMPLE.NOTES"}
            << true;
        QTest::newRow("StartupWMClass of the entry's desktop file")
            << Identity{{"URxvt", "urxvt"}} << QStringList{"rxvt-unicode"} << true;
        QTest::newRow("the program the entry's desktop file starts")
            << Identity{{"Scratch"}, {}, programs.filePath("scratchpad")}
            << QStringList{"org.example.Scratch"} << true;
        QTest::newRow("the entry's Flatpak application")
            << Identity{{"Sandboxed"},
                        {},
                        QString("/app/bin/sandboxed"),
                        QString("org.example.Sandboxed")}
            << QStringList{"org.example.Sandboxed"} << true;
        QTest::newRow("nothing matches")
            << Identity{{"Notes", "notes"}, {}, QString("/usr/bin/notes")}
            << QStringList{"rxvt-unicode", "org.example.Scratch"} << false;
    }
    void excludedByWhatTheDesktopTells() {
        QFETCH(RewindExclusions::AppIdentity, identity);
        QFETCH(QStringList, userList);
        QFETCH(bool, excluded);
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, userList);
        e.lookups->front = {100, QStringLiteral("Notes"), QStringLiteral("Notes"), identity};
        e.start();
        e.frame(screen(0));
        QCOMPARE(e.capture->state().excludedHits, excluded ? 1 : 0);
        QTRY_COMPARE(e.capture->state().framesToday, excluded ? 0 : 1);
    }

    // The desktop files are read when the list changes or a program starts, not at every
    // tick: one installed meanwhile counts from the next launch on.
    void desktopFilesAreReadAgainAtALaunch() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, {QStringLiteral("org.example.Later")});
        e.lookups->front = {100, QStringLiteral("Later-bin"), QStringLiteral("Later"),
                            RewindExclusions::AppIdentity{{"Later-bin"}}};
        e.start();
        e.frame(screen(0));
        QTRY_COMPARE(e.capture->state().framesToday, 1);
        QCOMPARE(e.capture->state().excludedHits, 0);

        const QString later = desktop.filePath("applications/org.example.Later.desktop");
        QVERIFY(writeTestFile(later, "[Desktop Entry]\nName=Later\nStartupWMClass=Later-bin\n"));
        const int refilters = e.stream->refilters;
        e.capture->tick();
        QCOMPARE(e.capture->state().excludedHits, 0);
        e.lookups->observers.launched();
        QCOMPARE(e.capture->state().excludedHits, 1);
        // The filter was rebuilt with it.
        QCOMPARE(e.stream->refilters, refilters + 1);
        QCOMPARE(e.stream->excluded.windowClasses.contains("later-bin"), true);
        QVERIFY(QFile::remove(later));
    }

    // The idle time reaches the gate: the stream stays up but takes nothing.
    void idleSecondsReachTheGate() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f);
        e.idle = 3600;
        e.start();
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::idle());
        QVERIFY(e.capture->state().running);
        e.frame(screen(0));
        QCOMPARE(e.capture->state().framesToday, 0);
        e.idle = 1;
        e.frame(screen(0));
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::sample());
        QTRY_COMPARE(e.capture->state().framesToday, 1);
    }

    // Without leave to read the screen no stream starts; every tick asks again and says why,
    // and capture starts once it is allowed.
    void refusedRecordingSaysWhy() {
        ClientFixture f;
        f.start();
        Engine e(f);
        const QString why = QStringLiteral(
            "Rewind needs an X11 session to record the screen (this is a Wayland session)");
        e.access->answer = why;
        e.start();
        QCOMPARE(e.stream->starts, 0);
        QVERIFY(!e.capture->state().running);
        QCOMPARE(e.capture->state().lastError, std::optional<QString>(why));
        e.capture->tick();
        QCOMPARE(e.access->asked, 2);
        QCOMPARE(e.stream->starts, 0);

        e.access->answer = std::nullopt;
        e.capture->tick();
        QCOMPARE(e.stream->starts, 1);
        QVERIFY(e.capture->state().running);
        QCOMPARE(e.capture->state().lastError, std::nullopt);
        // A running stream does not ask again.
        e.capture->tick();
        QCOMPARE(e.access->asked, 3);
    }

    // The fence opens from a monotonic moment: with the wall clock set back an hour, a
    // display change still reopens it and the frames shown after it are kept.
    void fenceSurvivesTheWallClockSetBack() {
        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f);
        e.start();
        e.frame(screen(0));
        QTRY_COMPARE(e.capture->state().framesToday, 1);

        f.time.setNow(f.time.now().addSecs(-3600));
        e.lookups->display = 8; // closes the fence, rebuilds the filter and reopens it
        e.capture->tick();
        e.settle();
        QCOMPARE(e.stream->refilters, 1);
        // Frames of the new filter come after its moment on the monotonic clock.
        QTest::qWait(2);
        f.time.advance(3);
        e.frame(screen(200));
        QTRY_COMPARE(e.capture->state().framesToday, 2);
    }

    // The session's lock announced by logind on the system bus stops the stream, and no frame
    // is taken until the unlock.
    void framesStopWhileLocked() {
        test::PrivateBus systemBus;
        QVERIFY2(systemBus.isRunning(), qPrintable(systemBus.error()));
        QDBusConnection logind = systemBus.connect(QStringLiteral("logind"));
        FakeLogindManager manager;
        QVERIFY(logind.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        test::PrivateBus sessionBus;
        QVERIFY2(sessionBus.isRunning(), qPrintable(sessionBus.error()));
        const auto send = [&logind](const QString& name) {
            QVERIFY(logind.send(QDBusMessage::createSignal(
                sessionPath, QStringLiteral("org.freedesktop.login1.Session"), name)));
        };

        ClientFixture f;
        f.start();
        f.client->outbox()->pauseFrames();
        Engine e(f, {},
                 std::make_shared<platform::LogindSessionActivity>(
                     systemBus.connect(QStringLiteral("app-system")),
                     sessionBus.connect(QStringLiteral("app-session"))));
        e.start();
        e.frame(screen(0));
        QTRY_COMPARE(e.capture->state().framesToday, 1);

        // The session is looked up without blocking: lock until the subscription is there.
        for (int i = 0; i < 100 && e.capture->state().verdict != RewindGate::Verdict::locked();
             ++i) {
            send(QStringLiteral("Lock"));
            QTest::qWait(50);
        }
        QCOMPARE(e.capture->state().verdict, RewindGate::Verdict::locked());
        QVERIFY(!e.capture->state().running);
        for (int left : {200, 100, 0}) {
            f.time.advance(3);
            e.frame(screen(left));
        }
        QTest::qWait(100);
        QCOMPARE(e.capture->state().framesToday, 1);

        send(QStringLiteral("Unlock"));
        QTRY_VERIFY(e.capture->state().running);
        f.time.advance(3);
        e.frame(screen(200));
        QTRY_COMPARE(e.capture->state().framesToday, 2);
    }
};

QTEST_MAIN(TestRewindObservers)
#include "TestRewindObservers.moc"
