// Meetings and voice notes from end to end: the application delegate on the session's sound
// server, the speech helper on the fixture model (which answers one English sentence
// whatever it hears), FFmpeg's encoder, the outbox and the fake service.

#include "app/shell/AppDelegate.h"
#include "app/voice/MeetingController.h"
#include "app/voice/ModelDownloads.h"
#include "app/voice/VoiceController.h"
#include "app/voice/VoiceEngine.h"
#include "app/voice/VoicePanels.h"
#include "core/base/Defaults.h"
#include "core/shell/StatusMenu.h"
#include "core/voice/MeetingStrip.h"
#include "platform/linux/PulseAudioCapture.h"
#include "platform/linux/SherpaSpeechPipeline.h"
#include "support/EnvOverride.h"
#include "support/FakeDelegatePlatform.h"
#include "support/FakeGlobalHotKeys.h"
#include "support/FakeKeychain.h"
#include "support/FakeService.h"
#include "support/FakeVoiceAudio.h"
#include "support/RecordingNotifications.h"
#include "support/TempHome.h"
#include "support/TestAudio.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

using namespace razu;

namespace {

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00Z"), Qt::ISODate);
const QString kSentence = QStringLiteral("Hello world. This is a small test.");
const QByteArray kRazuPath = "/api/v1/diary/razu";

// The delegate owns its hot keys; the test keeps the fake.
class ForwardingHotKeys final : public platform::GlobalHotKeys {
public:
    explicit ForwardingHotKeys(test::FakeGlobalHotKeys* inner)
        : inner_(inner) {}
    std::optional<QString> unavailableReason() const override {
        return inner_->unavailableReason();
    }
    Registration registerHotKey(std::uint32_t id, const HotKeySpec& chord) override {
        return inner_->registerHotKey(id, chord);
    }
    void unregisterHotKey(std::uint32_t id) override { inner_->unregisterHotKey(id); }

private:
    test::FakeGlobalHotKeys* inner_;
};

// The fixture model in the models folder as the chosen variant.
bool installFixtureModel() {
    return test::installSpeechModel(QStringLiteral(RAZU_SPEECH_FIXTURES "/tiny"),
                                    VoiceEngine::modelsFolder() + QLatin1Char('/') +
                                        VoiceEngine::defaultVariant);
}

} // namespace

class TestVoiceEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        const QString problem = test::audioServerProblem();
        if (!problem.isEmpty()) QSKIP(qPrintable(problem));
        if (!QFileInfo(QStringLiteral(RAZU_SPEECH_HELPER)).isExecutable())
            QSKIP("the speech helper is not built");
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("ffprobe is not installed");
    }

    void init() {
        home_ = std::make_unique<test::TempHome>();
        service_ = std::make_unique<test::FakeService>();
        service_->reply("GET", "/api/v1/whoami",
                        test::FakeReply::json(200, QJsonObject{{"workspace", "acme"}}));
        service_->reply("POST", kRazuPath,
                        test::FakeReply::json(200, QJsonObject{{"cards", QJsonArray()}}));
        url_ = std::make_unique<test::EnvOverride>("BRISQUEL_URL",
                                                   service_->origin().toUtf8().constData());
        token_ = std::make_unique<test::EnvOverride>("BRISQUEL_TOKEN", "tok-1");
        time_ = std::make_unique<test::VirtualTime>(kStart);
        defaults_ = std::make_unique<Defaults>(home_->filePath(QStringLiteral("defaults.conf")));
        notes_ = std::make_shared<test::RecordingNotifications>();
        keys_ = std::make_unique<test::FakeGlobalHotKeys>();
        QVERIFY(installFixtureModel());
        launch();
    }

    void cleanup() {
        delegate_.reset();
        QCoreApplication::processEvents();
        keys_.reset();
        notes_.reset();
        defaults_.reset();
        time_.reset();
        token_.reset();
        url_.reset();
        service_.reset();
        home_.reset();
    }

    // A meeting a little longer than one decode window, with a voice on the microphone and
    // a tone on the speakers: the strip comes once a second, shows the first window's
    // sentence while the meeting still records, and at the stop the service gets the encoded
    // meeting, its meta data and the local transcript; the meeting's files are gone
    // afterwards.
    void meetingIsTranscribedEncodedAndUploaded() {
        MeetingController* meeting = delegate_->meeting();
        std::vector<std::optional<MeetingStripState>> strips;
        auto forward = meeting->onChange;
        meeting->onChange = [&strips, forward](const std::optional<MeetingStripState>& strip) {
            strips.push_back(strip);
            forward(strip);
        };

        delegate_->performMenuAction(StatusMenuAction::recordMeeting);
        QTRY_COMPARE_WITH_TIMEOUT(meeting->state, MeetingState::recording, 15000);
        QVERIFY(meeting->localTranscription());
        const QString spool = meeting->recorder().spool();
        QVERIFY(QFile::exists(spool));

        constexpr double kSeconds = 35;
        test::Playback playback;
        QVERIFY(playback.start({{QStringLiteral("micfeed"), test::tone(440, kSeconds, 0.4f)},
                                {QStringLiteral("sysaudio"), test::tone(1000, kSeconds, 0.4f)}}));
        // Each second of the clock brings one strip from the ticker, its time growing with
        // the audio, until the first window's sentence shows while the meeting records.
        int ticks = 0;
        bool captionWhileRecording = false;
        double lastElapsed = 0;
        while (!playback.finished()) {
            QVERIFY2(ticks < 2 * kSeconds, "the sounds never finished playing");
            QTest::qWait(1000);
            const std::size_t before = strips.size();
            time_->advance(1);
            ++ticks;
            QTRY_VERIFY(strips.size() > before);
            QVERIFY(strips.back().has_value());
            QCOMPARE(meeting->state, MeetingState::recording);
            QVERIFY(strips.back()->elapsed >= lastElapsed);
            lastElapsed = strips.back()->elapsed;
            QVERIFY(!strips.back()->note.has_value()); // the speakers are heard too
            if (strips.back()->caption == kSentence) captionWhileRecording = true;
        }
        QVERIFY(playback.wait());
        QVERIFY2(lastElapsed >= kSeconds - 3, qPrintable(QString::number(lastElapsed)));
        QVERIFY2(ticks >= kSeconds - 3, qPrintable(QString::number(ticks)));
        QVERIFY(captionWhileRecording);

        delegate_->performMenuAction(StatusMenuAction::stopMeeting);
        QCOMPARE(meeting->state, MeetingState::finishing);
        QTRY_COMPARE_WITH_TIMEOUT(meeting->state, MeetingState::idle, 60000);
        QVERIFY(!strips.back().has_value());

        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", kRazuPath).size(), 1, 20000);
        const auto parts = test::multipartByName(service_->requests("POST", kRazuPath).first());
        QVERIFY2(parts.contains("file") && parts.contains("meta") && parts.contains("transcript"),
                 qPrintable(QStringList(QList<QString>(parts.keyBegin(), parts.keyEnd()))
                                .join(QLatin1Char(' '))));
        const test::MultipartPart& file = parts.value("file");
        QCOMPARE(file.filename(), std::optional<QByteArray>("meeting.m4a"));
        QCOMPARE(file.contentType(), QByteArray("audio/mp4"));

        const QJsonObject meta = QJsonDocument::fromJson(parts.value("meta").body).object();
        QCOMPARE(meta.value("source").toString(), QStringLiteral("mic+system"));
        const double duration = meta.value("durationSec").toDouble();
        QVERIFY2(duration >= kSeconds - 1 && duration < kSeconds + 10,
                 qPrintable(QString::number(duration)));

        const QJsonObject transcript =
            QJsonDocument::fromJson(parts.value("transcript").body).object();
        QCOMPARE(transcript.value("lang").toString(), QStringLiteral("en"));
        // The first window and the tail window each heard the sentence.
        const QJsonArray segments = transcript.value("segments").toArray();
        QCOMPARE(segments.size(), 2);
        for (const auto& segment : segments)
            QCOMPARE(segment.toObject().value("t").toString(), kSentence);
        QVERIFY(segments.at(1).toObject().value("s").toDouble() >= 29);

        // AAC, 16 kHz, mono, as long as the meta data says (plus the encoder's priming).
        const QJsonObject probed = test::probeAudio(file.body, QStringLiteral("m4a"));
        const QJsonObject stream = probed.value("streams").toArray().first().toObject();
        QCOMPARE(stream.value("codec_name").toString(), QStringLiteral("aac"));
        QCOMPARE(stream.value("sample_rate").toString(), QStringLiteral("16000"));
        QCOMPARE(stream.value("channels").toInt(), 1);
        const double probedDuration =
            probed.value("format").toObject().value("duration").toString().toDouble();
        QVERIFY2(std::abs(probedDuration - duration) <= 0.3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(probedDuration).arg(duration)));

        // Both tones are in the meeting's audio, far above a frequency nobody played. (Their
        // strength is averaged over the whole meeting, which runs on past the tones for as
        // long as a loaded machine takes to stop it.)
        const std::vector<float> samples = test::decodeAudio(file.body, QStringLiteral("m4a"));
        QVERIFY(!samples.empty());
        const double unplayed = test::strength(samples, 700);
        for (const double frequency : {440.0, 1000.0}) {
            const double heard = test::strength(samples, frequency);
            QVERIFY2(heard > 0.05 && heard > 20 * unplayed,
                     qPrintable(QStringLiteral("%1 Hz: %2 (700 Hz: %3)")
                                    .arg(frequency)
                                    .arg(heard)
                                    .arg(unplayed)));
        }

        QTRY_VERIFY(!QFile::exists(spool));
        QVERIFY(QDir(QFileInfo(spool).path()).entryList(QDir::Files).isEmpty());
        QTRY_VERIFY(notes_->lines().contains(QStringLiteral("Brisquel: meeting saved · 1 min")));
    }

    // Hold, speak, release: "transcribing…", then the sentence to edit; Ctrl+Return sends
    // the WAV and the edited text.
    void voiceNoteIsTranscribedEditedAndSent() {
        VoiceController* voice = delegate_->voice();
        voice->keyDown();
        QCOMPARE(voice->state(), VoiceController::State::recording);
        QTest::qWait(300); // the microphone opens off the main thread
        QVERIFY(test::play(QStringLiteral("micfeed"), test::tone(440, 1.5, 0.4f)));
        voice->keyUp();
        QCOMPARE(voice->state(), VoiceController::State::transcribing);
        VoiceStagePanel& stage = voice->stage();
        QVERIFY(stage.statusLabel());
        QCOMPARE(stage.statusLabel()->text(), VoiceStagePanel::transcribingText);

        QTRY_COMPARE_WITH_TIMEOUT(voice->state(), VoiceController::State::staged, 30000);
        QVERIFY(stage.staged());
        QCOMPARE(stage.textView()->toPlainText(), kSentence);

        const QString edited = kSentence + QStringLiteral(" Edited.");
        stage.textView()->setPlainText(edited);
        QTest::keyClick(stage.textView(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(voice->state(), VoiceController::State::idle);

        QTRY_COMPARE_WITH_TIMEOUT(service_->requests("POST", kRazuPath).size(), 1, 20000);
        const auto parts = test::multipartByName(service_->requests("POST", kRazuPath).first());
        QVERIFY(parts.contains("file") && parts.contains("text"));
        QCOMPARE(QString::fromUtf8(parts.value("text").body), edited);
        const test::MultipartPart& file = parts.value("file");
        QCOMPARE(file.filename(), std::optional<QByteArray>("voice-note.wav"));
        QCOMPARE(file.contentType(), QByteArray("audio/wav"));
        const QByteArray wav = file.body;
        QVERIFY(wav.size() > 44);
        QVERIFY(wav.startsWith("RIFF"));
        // At least the second of sound played, and the header agrees with the data.
        const quint32 dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
        QCOMPARE(qint64(dataBytes), qint64(wav.size() - 44));
        QVERIFY2(dataBytes >= 2 * 16000, qPrintable(QString::number(dataBytes)));
        const QJsonObject probed = test::probeAudio(wav, QStringLiteral("wav"));
        const QJsonObject stream = probed.value("streams").toArray().first().toObject();
        QCOMPARE(stream.value("sample_rate").toString(), QStringLiteral("16000"));
        QCOMPARE(stream.value("channels").toInt(), 1);
    }

    // A 70 s note, longer than the engine hears at once, through the speech helper on the
    // fixture model: the staged text is the sentence of each of its three windows, in
    // order. Then the helper is killed between two notes: the next one is still transcribed.
    void longNotesAndAHelperThatDied() {
        auto recorder = std::make_shared<test::FakeVoiceRecorder>();
        VoiceController::Dependencies deps;
        deps.recorder = recorder;
        deps.makeEngine = VoiceEngine::maker(
            {speechPipelines(), std::make_shared<test::LocalModels>(), QString()});
        deps.defaults = defaults_.get();
        QStringList errors;
        deps.error = [&](const QString& text) { errors << text; };
        VoiceController voice(deps);
        const auto note = [&](double seconds) {
            voice.keyDown();
            if (recorder->pendingStart) std::exchange(recorder->pendingStart, nullptr)({});
            recorder->take = test::tone(440, seconds, 0.4f);
            voice.keyUp();
            [&] {
                QTRY_COMPARE_WITH_TIMEOUT(voice.state(), VoiceController::State::staged, 60000);
            }();
            const QString text = voice.stage().textView()->toPlainText();
            QTest::keyClick(voice.stage().textView(), Qt::Key_Escape);
            [&] { QTRY_COMPARE(voice.state(), VoiceController::State::idle); }();
            return text;
        };

        QCOMPARE(note(70), QStringList(3, kSentence).join(QLatin1Char(' ')));

        const QList<qint64> helpers = speechHelpers();
        QVERIFY(!helpers.isEmpty());
        for (const qint64 pid : helpers)
            QCOMPARE(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(helpers.begin(), helpers.end(), test::childEnded),
                                 10000);
        QCOMPARE(note(2), kSentence);
        QVERIFY(errors.isEmpty());
    }

private:
    // The speech helper on this machine, with the test's time-outs.
    static std::shared_ptr<platform::SpeechPipelineFactory> speechPipelines() {
        platform::SherpaSpeechSettings speech;
        speech.helperPath = QStringLiteral(RAZU_SPEECH_HELPER);
        speech.loadTimeout = std::chrono::seconds(60);
        speech.decodeTimeout = std::chrono::seconds(60);
        return std::make_shared<platform::SherpaSpeechPipelineFactory>(speech);
    }

    // The running speech helpers this test started (killed ones that are not reaped yet
    // left out).
    static QList<qint64> speechHelpers() {
        QList<qint64> found;
        const QString parent = QString::number(QCoreApplication::applicationPid());
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close < 0 || !line.contains("(brisquel-razu-s")) continue;
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (fields.size() > 1 && fields[0] != "Z" && fields[1] == parent.toLatin1())
                found << entry.toLongLong();
        }
        return found;
    }

    void launch() {
        AppDelegate::Platform platform;
        platform.keychain = std::make_shared<test::FakeKeychain>();
        platform.notifications = notes_;
        auto* keys = keys_.get();
        platform.makeGlobalHotKeys = [keys]() -> std::unique_ptr<platform::GlobalHotKeys> {
            return std::make_unique<ForwardingHotKeys>(keys);
        };
        platform.sessionEnd = std::make_unique<test::FakeSessionEnd>();
        platform.defaults = defaults_.get();
        platform.presenceDir = home_->filePath(QStringLiteral("brisquel"));
        platform.clock = time_.get();
        platform.scheduler = time_.get();
        platform.watchSigterm = false;
        platform.audioCapture = std::make_shared<platform::PulseAudioCapture>();
        platform.speechPipelines = speechPipelines();
        platform.modelDownloads = std::make_shared<test::LocalModels>();
        delegate_ = std::make_unique<AppDelegate>(std::move(platform));
        delegate_->applicationDidFinishLaunching();
    }

    std::unique_ptr<test::TempHome> home_;
    std::unique_ptr<test::FakeService> service_;
    std::unique_ptr<test::EnvOverride> url_;
    std::unique_ptr<test::EnvOverride> token_;
    std::unique_ptr<test::VirtualTime> time_;
    std::unique_ptr<Defaults> defaults_;
    std::shared_ptr<test::RecordingNotifications> notes_;
    std::unique_ptr<test::FakeGlobalHotKeys> keys_;
    std::unique_ptr<AppDelegate> delegate_;
};

QTEST_MAIN(TestVoiceEndToEnd)
#include "TestVoiceEndToEnd.moc"
