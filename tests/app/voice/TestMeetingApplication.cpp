// The real program with a meeting chord of its own, on the session's sound server and the
// speech helper with the fixture model (which answers one English sentence whatever it
// hears): the chord starts a meeting (the tray icon gains its red mark, the tooltip the
// timer, the hub its strip) and stops it (the service gets the encoded meeting); holding
// the voice chord records a note that is transcribed, staged and sent with Ctrl+Return.
// Texts are read over the accessibility bus; screenshots of the tray tooltip, the hub's
// strip and the voice panels go to the artefacts folder.

#include "app/voice/VoiceEngine.h"
#include "core/base/Defaults.h"
#include "core/shell/StoredHotKeys.h"
#include "support/AccessibleTree.h"
#include "support/AppProcess.h"
#include "support/FakeService.h"
#include "support/TestAudio.h"

#include "../../core/hub/HubTestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

using namespace razu;
using test::AppProcess;
namespace hub = razu::test::hub;

namespace {

const QString kSentence = QStringLiteral("Hello world. This is a small test.");
const QByteArray kRazuPath = "/api/v1/diary/razu";
const QString kMeetingChord = QStringLiteral("alt+shift+r"); // stored as "option+shift+r"

QString dayKey(int daysAgo) {
    return QDate::currentDate().addDays(-daysAgo).toString(Qt::ISODate);
}

QImage grab(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// Clearly red pixels (the recording mark's colour, not the grey or blue of the sparkle and
// its dots) in the top left quarter of the tray icon.
int redMarkPixels() {
    const QRect icon = AppProcess::trayIcon();
    if (!icon.isValid()) return -1;
    const QImage image = grab(icon);
    int count = 0;
    for (int y = 0; y < image.height() / 2; ++y)
        for (int x = 0; x < image.width() / 2; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() >= 200 && c.green() <= 120 && c.blue() <= 120) ++count;
        }
    return count;
}

// The program's visible windows of exactly this size (its panels have fixed sizes).
QStringList windowsSized(const QSize& size) {
    QStringList found;
    for (const QString& window :
         AppProcess::visibleWindows(QStringLiteral("--classname"), QStringLiteral("brisquel-razu")))
        if (AppProcess::windowGeometry(window).size() == size) found << window;
    return found;
}

QStringList hubWindows() {
    return AppProcess::visibleWindows(QStringLiteral("--name"), QStringLiteral("Brisquel hub"));
}

// The hub once it shows; empty when it did not come.
QString shownHub() {
    return AppProcess::shownWindow(QStringLiteral("--name"), QStringLiteral("Brisquel hub"), 5000);
}

QString activeWindowName() {
    return AppProcess::run(QStringLiteral("xdotool"),
                           {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")});
}

// The first text the program's windows show that matches, read over the accessibility bus
// (what the widgets hold, whatever font, theme or fade draws them); empty when none does.
QString shownMatching(qint64 pid, const QRegularExpression& pattern,
                      const QString& windowTitle = {}) {
    for (const QString& shown : test::shownStrings(pid, windowTitle))
        if (pattern.match(shown).hasMatch()) return shown;
    return {};
}

QString partNames(const QMap<QByteArray, test::MultipartPart>& parts) {
    QStringList names;
    for (const QByteArray& name : parts.keys())
        names << QString::fromUtf8(name);
    return names.join(QLatin1Char(' '));
}

} // namespace

class TestMeetingApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString problem = test::audioServerProblem();
        if (!problem.isEmpty()) QSKIP(qPrintable(problem));
        const QString helper = QFileInfo(AppProcess::programPath())
                                   .dir()
                                   .filePath(QStringLiteral("brisquel-razu-speech"));
        if (!QFileInfo(helper).isExecutable()) QSKIP("the speech helper is not built");
        for (const char* tool : {"ffprobe", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
    }

    void init() {
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        QJsonObject status = hub::diaryJSON(true, "working", 1);
        status.insert("date", dayKey(0));
        status.insert("board", "diary-" + dayKey(0));
        status.insert("title", "Today's diary");
        status.insert("url", "/w/acme/boards/diary-" + dayKey(0));
        service_->reply("GET", "/api/v1/diary/status", test::FakeReply::json(200, status));
        QJsonObject today = hub::todayJSON(
            QJsonArray{hub::entryJSON(
                "1", "note", QDateTime::currentDateTimeUtc().addSecs(-600).toString(Qt::ISODate),
                "standup notes")},
            "diary-" + dayKey(0));
        today.insert("date", dayKey(0));
        today.insert("title", "Today's diary");
        service_->reply("GET", "/api/v1/diary/today", test::FakeReply::json(200, today));
        service_->reply("GET", "/api/v1/diary/days",
                        test::FakeReply::json(200, hub::daysJSON({dayKey(1)})));
        service_->reply("GET", "/api/v1/tray", test::FakeReply::json(200, hub::trayJSON(0)));
        service_->reply("POST", kRazuPath,
                        test::FakeReply::json(200, QJsonObject{{"cards", QJsonArray()}}));

        app_ = std::make_unique<AppProcess>();
        // The meeting chord is unbound until the user picks one.
        {
            Defaults defaults(app_->home() + QStringLiteral("/.config/BrisquelRazu/defaults.conf"));
            defaults.set(StoredHotKeys::meetingKey, QStringLiteral("option+shift+r"));
            // Chosen in this version's settings: no chords to move at the start.
            defaults.set(StoredHotKeys::movedFlagKey, true);
        }
        QVERIFY(installFixtureModel());
        // The program keeps a runtime folder of its own; the sound server is the session's.
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") +
                                                         qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                         QStringLiteral("/pulse/native"));
        QVERIFY(app_->start(service_->origin(), QStringLiteral("tok-e2e"), extra));
        QTRY_VERIFY_WITH_TIMEOUT(!service_->requests("GET", "/api/v1/tray").isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::trayIcon().isValid(), 10000);
    }

    void cleanup() {
        // Nothing held down is left for the next test.
        AppProcess::xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift+m")});
        app_.reset();
        service_.reset();
    }

    void meetingChordRecordsWithTrayMarkAndHubStrip() {
        QCOMPARE(redMarkPixels(), 0);

        // The hub as it is without a meeting.
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        const QString plainHub = shownHub();
        QVERIFY(!plainHub.isEmpty());
        QTest::qWait(500);
        const int plainHeight = AppProcess::windowGeometry(plainHub).height();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), QStringLiteral("Brisquel hub"), 5000);
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);

        // The chord starts a meeting: the red mark at the icon's top left.
        AppProcess::xdotool({QStringLiteral("key"), kMeetingChord});
        QTRY_VERIFY_WITH_TIMEOUT(redMarkPixels() >= 4, 15000);
        QVERIFY(test::play(QStringLiteral("micfeed"), test::tone(440, 2, 0.4f)));

        // The timer is in the tooltip. A tooltip keeps the text it was shown with, so one
        // shown in the meeting's first seconds never reaches the time looked for: each try
        // takes the pointer off the icon and back, which shows the tooltip anew.
        const QRect icon = AppProcess::trayIcon();
        QScreen* screen = QGuiApplication::primaryScreen();
        const auto pointAt = [](QPoint p) {
            AppProcess::xdotool(
                {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
        };
        const QRegularExpression tip(QStringLiteral("Meeting recording · \\d+:\\d\\d"));
        const QRegularExpression timer(QStringLiteral("Meeting recording · 00:(0[2-9]|[1-5]\\d)"));
        const auto hoverShowsTimer = [&] {
            pointAt(screen->geometry().center());
            (void)QTest::qWaitFor([&] { return shownMatching(pid(), tip).isEmpty(); }, 5000);
            pointAt(icon.center());
            AppProcess::xdotool({QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                 QStringLiteral("1"), QStringLiteral("0")});
            (void)QTest::qWaitFor([&] { return !shownMatching(pid(), tip).isEmpty(); }, 5000);
            return !shownMatching(pid(), timer).isEmpty();
        };
        bool timerShown = false;
        for (int tries = 0; tries < 10 && !timerShown; ++tries)
            timerShown = hoverShowsTimer();
        QVERIFY2(timerShown, qPrintable(test::shownStrings(pid()).join(QLatin1String(" | "))));
        QTest::qWait(500); // the tooltip's fade, for the picture only
        QVERIFY(AppProcess::screenshot(QStringLiteral("meeting-tray-tooltip.png")));
        pointAt(screen->geometry().center());

        // The hub shows the meeting's strip above its sections.
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+v")});
        const QString hub = shownHub();
        QVERIFY(!hub.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(AppProcess::windowGeometry(hub).height() > plainHeight + 20, 5000);
        QTest::qWait(500);
        QVERIFY(AppProcess::screenshot(QStringLiteral("meeting-hub-strip.png")));
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), QStringLiteral("Brisquel hub"), 5000);
        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(hubWindows().isEmpty(), 5000);

        // The chord again stops it; the meeting goes to the service.
        AppProcess::xdotool({QStringLiteral("key"), kMeetingChord});
        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", kRazuPath).size(), 1, 60000);
        const auto parts = test::multipartByName(service_->requests("POST", kRazuPath).first());
        QVERIFY2(parts.contains("file") && parts.contains("meta"), qPrintable(partNames(parts)));
        const test::MultipartPart& file = parts.value("file");
        QCOMPARE(file.filename(), std::optional<QByteArray>("meeting.m4a"));
        const QJsonObject stream = test::probeAudio(file.body, QStringLiteral("m4a"))
                                       .value("streams")
                                       .toArray()
                                       .first()
                                       .toObject();
        QCOMPARE(stream.value("codec_name").toString(), QStringLiteral("aac"));
        QCOMPARE(stream.value("sample_rate").toString(), QStringLiteral("16000"));
        QCOMPARE(stream.value("channels").toInt(), 1);
        const QJsonObject meta = QJsonDocument::fromJson(parts.value("meta").body).object();
        QCOMPARE(meta.value("source").toString(), QStringLiteral("mic+system"));
        QVERIFY2(meta.value("durationSec").toDouble() >= 2, parts.value("meta").body.constData());

        QTRY_COMPARE_WITH_TIMEOUT(redMarkPixels(), 0, 10000);
    }

    void heldVoiceChordRecordsStagesAndSends() {
        AppProcess::xdotool({QStringLiteral("keydown"), QStringLiteral("alt+shift+m")});
        // The recording pill (130 × 30).
        QTRY_VERIFY_WITH_TIMEOUT(!windowsSized(QSize(130, 30)).isEmpty(), 5000);
        QVERIFY(AppProcess::screenshot(QStringLiteral("voice-recording.png")));
        QVERIFY(test::play(QStringLiteral("micfeed"), test::tone(440, 1.5, 0.4f)));
        AppProcess::xdotool({QStringLiteral("keyup"), QStringLiteral("m")});
        AppProcess::xdotool({QStringLiteral("keyup"), QStringLiteral("alt+shift")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsSized(QSize(130, 30)).isEmpty(), 5000);

        // The staging card takes the focus once it holds the transcript.
        QTRY_COMPARE_WITH_TIMEOUT(activeWindowName(), QStringLiteral("Brisquel — voice note"),
                                  30000);
        const QStringList stage = windowsSized(QSize(380, 150));
        QCOMPARE(stage.size(), 1);
        QTRY_VERIFY2_WITH_TIMEOUT(
            test::shownStrings(pid(), QStringLiteral("Brisquel — voice note")).contains(kSentence),
            qPrintable(test::shownStrings(pid()).join(QLatin1String(" | "))), 5000);
        QTest::qWait(500); // the card's fade
        QVERIFY(AppProcess::screenshot(QStringLiteral("voice-staged.png")));

        AppProcess::xdotool({QStringLiteral("key"), QStringLiteral("ctrl+Return")});
        QTRY_VERIFY_WITH_TIMEOUT(windowsSized(QSize(380, 150)).isEmpty(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", kRazuPath).size(), 1, 20000);
        const auto parts = test::multipartByName(service_->requests("POST", kRazuPath).first());
        QVERIFY2(parts.contains("file") && parts.contains("text"), qPrintable(partNames(parts)));
        QCOMPARE(parts.value("file").filename(), std::optional<QByteArray>("voice-note.wav"));
        QCOMPARE(QString::fromUtf8(parts.value("text").body), kSentence);
    }

private:
    qint64 pid() const { return app_->process().processId(); }

    // The fixture model as the default variant in the program's models folder.
    bool installFixtureModel() const {
        return test::installSpeechModel(QStringLiteral(RAZU_SPEECH_FIXTURES "/tiny"),
                                        app_->home() +
                                            QStringLiteral("/.local/share/BrisquelRazu/models/") +
                                            VoiceEngine::defaultVariant);
    }

    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<AppProcess> app_;
};

QTEST_MAIN(TestMeetingApplication)
#include "TestMeetingApplication.moc"
