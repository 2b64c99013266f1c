// The meeting controller over a fake recorder, encoder and speech engine on virtual time:
// every transition with the strip states and notifications in order, the choice between
// local and server transcription, the hand-off that waits for the windows, the files kept
// until the outbox holds the meeting, and the failures of reading, decoding and encoding.

#include "app/voice/MeetingController.h"
#include "app/voice/MeetingRecorder.h"
#include "app/voice/VoiceTexts.h"
#include "core/base/Defaults.h"
#include "core/voice/WAVCodec.h"
#include "platform/SpeechRecognizer.h"
#include "support/FakeVoiceAudio.h"
#include "support/TempHome.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace razu;
using namespace razu::test;

namespace {

constexpr qint64 kRate = 16000;

struct Spooled {
    QByteArray audio;
    QString contentType;
    QString fileName;
    QMap<QString, QString> fields;
    std::function<void()> done;
};

SpeechEngine::Segments segments(std::initializer_list<MeetingSegment> list,
                                VoiceLang lang = VoiceLang::en) {
    return {std::vector<MeetingSegment>(list), lang};
}

struct Rig {
    TempHome home;
    QTemporaryDir folder;
    Defaults defaults{home.filePath(QStringLiteral("defaults.conf"))};
    VirtualTime time;
    std::shared_ptr<FakeMeetingRecorder> recorder = std::make_shared<FakeMeetingRecorder>();
    std::shared_ptr<FakeMeetingEncoder> encoder = std::make_shared<FakeMeetingEncoder>();
    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    bool ready = true;
    bool engineThere = true;
    QStringList notes; // "error: …" and "ok: …" in order
    QList<std::optional<MeetingStripState>> strips;
    QList<Spooled> spooled;
    std::unique_ptr<MeetingController> controller;

    // real: a recorder of the program's own in place of the fake.
    explicit Rig(std::shared_ptr<MeetingRecording> real = nullptr) {
        MeetingController::Dependencies deps;
        deps.recorder = real ? real : recorder;
        deps.encoder = encoder;
        deps.error = [this](const QString& text) { notes << "error: " + text; };
        deps.ok = [this](const QString& text) { notes << "ok: " + text; };
        deps.defaults = &defaults;
        deps.clock = &time;
        deps.scheduler = &time;
        deps.spoolDirectory = folder.path();
        controller = std::make_unique<MeetingController>(std::move(deps));
        controller->onChange = [this](const std::optional<MeetingStripState>& strip) {
            strips << strip;
        };
        controller->spool = [this](const QByteArray& audio, const QString& type,
                                   const QString& name, const QMap<QString, QString>& fields,
                                   std::function<void()> done) {
            spooled << Spooled{audio, type, name, fields, std::move(done)};
        };
        controller->engine = [this]() -> std::shared_ptr<SpeechEngine> {
            return engineThere ? engine : nullptr;
        };
        controller->modelReady = [this] { return ready; };
    }

    MeetingController& c() { return *controller; }
    // Asks for a meeting and waits for the recorder's answer.
    void record() {
        controller->record();
        QVERIFY(QTest::qWaitFor([this] { return controller->state != MeetingState::starting; }));
    }
    MeetingState state() const { return controller->state; }
    // The recorder hands a window over from its audio thread.
    void window(qint64 start, qint64 end) { recorder->onChunk(ChunkWindow{start, end}); }
    QString m4a() const {
        QString path = recorder->spoolFile;
        return path.replace(QStringLiteral(".wav"), QStringLiteral(".m4a"));
    }
    QStringList notesOfStrips() const {
        QStringList out;
        for (const auto& strip : strips)
            out << (!strip ? QStringLiteral("-") : strip->note.value_or(QStringLiteral("")));
        return out;
    }
};

QJsonObject object(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

} // namespace

class TestMeetingController : public QObject {
    Q_OBJECT
private slots:
    // A meeting transcribed here from the chord to the saved line: the strip once a second,
    // the caption as windows fold, and a stop while a window decodes waits for it and for
    // the tail window before anything is encoded.
    void localMeetingFromRecordToSaved() {
        Rig r;
        r.record();
        QCOMPARE(r.state(), MeetingState::recording);
        QCOMPARE(r.engine->loads, 1); // warmed up while the recorder starts
        QCOMPARE(r.strips.size(), 2); // starting, then recording
        QCOMPARE(r.strips[0]->elapsed, 0.0);
        QCOMPARE(r.strips[1]->note, std::nullopt);

        r.recorder->writeSpool(31 * kRate);
        r.time.advance(1);
        QCOMPARE(r.strips.size(), 3);
        QCOMPARE(r.strips.last()->elapsed, 31.0);
        r.time.advance(1);
        QCOMPARE(r.strips.size(), 4);

        r.window(0, 30 * kRate);
        QTRY_COMPARE(r.engine->windows.size(), 1);
        // The engine is given what it hears of a full window; the next one hears the rest.
        QCOMPARE(r.engine->windows[0].pcm.size(), platform::longestSpeechSamples);
        QCOMPARE(r.engine->windows[0].locale, std::nullopt);

        // Stopped while the first window decodes; the tail comes while the recorder stops.
        r.defaults.set(QStringLiteral("voiceLanguage"), QStringLiteral("cs"));
        r.recorder->tail = ChunkWindow{29 * kRate, 31 * kRate};
        r.c().stop();
        QCOMPARE(r.state(), MeetingState::finishing);
        QCOMPARE(r.strips.last()->note, std::optional<QString>("finishing…"));
        QCOMPARE(r.strips.last()->elapsed, 31.0);
        QTest::qWait(50);
        QVERIFY(r.encoder->calls.isEmpty());
        QCOMPARE(r.engine->windows.size(), 1); // one at a time

        r.engine->finishWindow(segments({{0, 2, "hello there"}, {25, 29.5, "see the seam"}}));
        QCOMPARE(r.strips.last()->caption, QStringLiteral("see the seam"));
        QTRY_COMPARE(r.engine->windows.size(), 1);
        QCOMPARE(r.engine->windows[0].locale, std::optional<VoiceLang>(VoiceLang::cs));
        QVERIFY(r.encoder->calls.isEmpty());
        // The tail hears the seam again (dropped) and one new line.
        r.engine->finishWindow(segments({{0, 0.4, "seam"}, {0.6, 1.8, "goodbye"}}));

        QCOMPARE(r.encoder->calls.size(), 1);
        QCOMPARE(r.encoder->calls[0].spool, r.recorder->spoolFile);
        QCOMPARE(r.encoder->calls[0].sampleCount, 31 * kRate);
        QCOMPARE(r.encoder->calls[0].target, r.m4a());
        QCOMPARE(r.state(), MeetingState::finishing);
        r.encoder->finish("M4A-BYTES");
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.state(), MeetingState::idle);
        QCOMPARE(r.strips.last(), std::nullopt);

        const Spooled& item = r.spooled[0];
        QCOMPARE(item.audio, QByteArray("M4A-BYTES"));
        QCOMPARE(item.contentType, QStringLiteral("audio/mp4"));
        QCOMPARE(item.fileName, QStringLiteral("meeting.m4a"));
        QCOMPARE(item.fields.keys(), (QStringList{"meta", "transcript"}));
        const QJsonObject meta = object(item.fields["meta"]);
        QCOMPARE(meta["durationSec"].toDouble(), 31.0);
        QCOMPARE(meta["source"].toString(), QStringLiteral("mic+system"));
        QCOMPARE(meta["title"].toString(), QString());
        const QJsonObject transcript = object(item.fields["transcript"]);
        QCOMPARE(transcript["lang"].toString(), QStringLiteral("en"));
        QStringList texts;
        for (const auto& segment : transcript["segments"].toArray())
            texts << segment.toObject()["t"].toString();
        QCOMPARE(texts, (QStringList{"hello there", "see the seam", "goodbye"}));

        // The files go, and the saved line shows, only once the outbox holds the meeting.
        QVERIFY(QFile::exists(r.recorder->spoolFile));
        QVERIFY(QFile::exists(r.m4a()));
        QVERIFY(r.notes.isEmpty());
        item.done();
        QVERIFY(!QFile::exists(r.recorder->spoolFile));
        QVERIFY(!QFile::exists(r.m4a()));
        QCOMPARE(r.notes, QStringList{"ok: meeting saved · 1 min"});

        // The ticker stopped with the meeting.
        const auto count = r.strips.size();
        r.time.advance(5);
        QCOMPARE(r.strips.size(), count);
    }

    void whereTranscriptionHappens_data() {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("setting"); // empty: absent
        QTest::addColumn<bool>("local");
        QTest::newRow("no model") << false << "" << false;
        QTest::newRow("no model, local asked") << false << "local" << false;
        QTest::newRow("model, absent") << true << "" << true;
        QTest::newRow("model, local") << true << "local" << true;
        QTest::newRow("model, other text") << true << "Server" << true;
        QTest::newRow("model, server") << true << "server" << false;
    }
    void whereTranscriptionHappens() {
        QFETCH(bool, ready);
        QFETCH(QString, setting);
        QFETCH(bool, local);
        Rig r;
        r.ready = ready;
        if (!setting.isEmpty()) r.defaults.set(QStringLiteral("meetingTranscribe"), setting);
        r.record();
        QCOMPARE(r.c().localTranscription(), local);
        QCOMPARE(r.strips[0]->note,
                 local ? std::nullopt : std::optional<QString>("transcribing on the server"));
        QCOMPARE(r.engine->loads, local ? 1 : 0);
        r.recorder->writeSpool(40 * kRate);
        r.window(0, 30 * kRate);
        if (local) {
            QTRY_COMPARE(r.engine->windows.size(), 1);
        } else {
            QTest::qWait(100);
            QCOMPARE(r.engine->windows.size(), 0);
        }
        r.c().stop();
        if (local) r.engine->finishWindow(segments({{1, 2, "hi"}}));
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.spooled[0].fields.contains("transcript"), local);
    }

    // Stop while starting: idle at once; the recorder that then starts is stopped again and
    // nothing is handed off.
    void stopWhileStarting() {
        Rig r;
        r.recorder->holdStart = true;
        r.c().record();
        QCOMPARE(r.state(), MeetingState::starting);
        r.c().record(); // only from idle
        QCOMPARE(r.recorder->starts, 1);
        r.c().stop();
        QCOMPARE(r.state(), MeetingState::idle);
        QCOMPARE(r.strips.last(), std::nullopt);
        r.recorder->finishStart();
        QTRY_COMPARE(r.recorder->stops, 1);
        QCOMPARE(r.state(), MeetingState::idle);
        QVERIFY(!r.recorder->running());
        QTest::qWait(20);
        QVERIFY(r.encoder->calls.isEmpty());
        QVERIFY(r.spooled.isEmpty());
        QVERIFY(r.notes.isEmpty());
    }

    // Record, stop and record again while the microphone is still starting: the second
    // meeting is not reported before the microphone runs, and the first start's late answer
    // does not end it.
    void recordStopRecordWhileTheMicrophoneStarts() {
        auto capture = std::make_shared<ScriptedCapture>();
        capture->holdMic();
        auto recorder = std::make_shared<MeetingRecorder>(capture);
        Rig r(recorder);
        r.c().record();
        QTRY_COMPARE(capture->micStarts.load(), 1);
        r.c().stop();
        QCOMPARE(r.state(), MeetingState::idle);
        r.c().record();
        QTest::qWait(50);
        QCOMPARE(r.state(), MeetingState::starting);

        capture->releaseMic();
        QTRY_COMPARE(r.state(), MeetingState::recording);
        QTest::qWait(50);
        QCOMPARE(r.state(), MeetingState::recording);
        QVERIFY(recorder->running());
        QVERIFY(!capture->micStopped);
        QCOMPARE(capture->micStarts.load(), 1);
        QVERIFY(r.notes.isEmpty());

        std::vector<float> block(1600, 0.25f);
        capture->mic(block.data(), block.size());
        r.c().stop();
        QCOMPARE(r.state(), MeetingState::finishing);
        QVERIFY(capture->micStopped);
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        QCOMPARE(r.encoder->calls.first().sampleCount, 1600);
    }

    void startFailures_data() {
        QTest::addColumn<bool>("denied");
        QTest::addColumn<QString>("note");
        QTest::newRow("denied") << true << "error: " + VoiceTexts::microphoneDenied;
        QTest::newRow("other") << false << "error: Meeting capture failed: no server";
    }
    void startFailures() {
        QFETCH(bool, denied);
        QFETCH(QString, note);
        Rig r;
        r.recorder->startError = denied ? VoiceError::permissionDenied()
                                        : VoiceError::engineFailed(QStringLiteral("no server"));
        r.record();
        QCOMPARE(r.state(), MeetingState::idle);
        QCOMPARE(r.notes, QStringList{note});
        QCOMPARE(r.strips.size(), 2);
        QVERIFY(r.strips[0].has_value());
        QCOMPARE(r.strips[1], std::nullopt);
        r.time.advance(3); // no ticker was left behind
        QCOMPARE(r.strips.size(), 2);
    }

    // System audio that fails while the recorder starts: its note comes first, then the
    // microphone-only note of the start itself.
    void notesWhenSystemAudioFails() {
        Rig r;
        r.recorder->holdStart = true;
        r.recorder->nextSource = MeetingMeta::sourceMic;
        r.c().record();
        // The recorder tells of the loss on the main thread just before it answers.
        r.recorder->onSystemAudioLost(QStringLiteral("no monitor of the default output ") +
                                      QString(60, QLatin1Char('x')));
        r.recorder->finishStart();
        QTRY_COMPARE(r.state(), MeetingState::recording);
        QCOMPARE(*r.strips.last()->note,
                 QStringLiteral("system audio lost — mic only (no monitor of the default output "
                                "xxxxxxxxxxxxxxxxxxxxxxxxxxx) · ") +
                     MeetingController::micOnlyNote);
    }

    // A spool write that failed: one note, and the meeting goes on.
    void writeFailureIsANote() {
        Rig r;
        r.record();
        r.recorder->onWriteFailed(QStringLiteral("No space left on device"));
        QTRY_COMPARE(*r.strips.last()->note,
                     QStringLiteral("audio write failed — part of the meeting is missing (No "
                                    "space left on device)"));
        QCOMPARE(r.state(), MeetingState::recording);
        r.time.advance(1);
        QVERIFY(r.strips.last()->note->startsWith("audio write failed"));
        QVERIFY(r.notes.isEmpty());
    }

    // A microphone lost mid-meeting: a note on the strip and a notification, once; the
    // meeting stays open so that what was recorded can be saved.
    void lostMicrophoneIsReported() {
        Rig r;
        r.record();
        r.recorder->writeSpool(16000);
        r.recorder->onMicrophoneLost(
            QStringLiteral("the recording stream stopped (Entity killed)"));
        const QString note = QStringLiteral("microphone lost — stop to save what was recorded (the "
                                            "recording stream stopped (Entity killed))");
        QTRY_COMPARE(*r.strips.last()->note, note);
        QCOMPARE(r.notes, QStringList{"error: Meeting " + note});
        QCOMPARE(r.state(), MeetingState::recording);
        // Once the meeting is finishing a late report says nothing.
        r.c().stop();
        QCOMPARE(r.state(), MeetingState::finishing);
        r.recorder->onMicrophoneLost(QStringLiteral("late"));
        QCoreApplication::processEvents();
        QCOMPARE(r.notes.filter("late"), QStringList{});
    }

    // Paused time is not counted; the elapsed time stays while the ticker goes on.
    void pauseAndDuration() {
        Rig r;
        r.c().togglePause(); // idle: nothing
        QVERIFY(r.strips.isEmpty());
        r.record();
        r.recorder->writeSpool(123520); // 7.72 s
        r.c().togglePause();
        QCOMPARE(r.state(), MeetingState::paused);
        QCOMPARE(r.recorder->pauses, 1);
        QVERIFY(r.strips.last()->paused);
        r.time.advance(2);
        QVERIFY(r.strips.last()->paused);
        QCOMPARE(r.strips.last()->elapsed, 7.72);
        r.c().togglePause();
        QCOMPARE(r.state(), MeetingState::recording);
        QCOMPARE(r.recorder->resumes, 1);
        QVERIFY(!r.strips.last()->paused);

        r.c().title = QStringLiteral(" \n Weekly sync \t");
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        const QJsonObject meta = object(r.spooled[0].fields["meta"]);
        QCOMPARE(meta["durationSec"].toDouble(), 7.7);
        QCOMPARE(meta["title"].toString(), QStringLiteral("Weekly sync"));
        // A meeting shorter than a window has a transcript without segments.
        QCOMPARE(object(r.spooled[0].fields["transcript"]),
                 (QJsonObject{{"lang", ""}, {"segments", QJsonArray()}}));
    }

    void durationRounding_data() {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<double>("duration");
        QTest::newRow("7.72 s") << qint64(123520) << 7.7;
        QTest::newRow("7.75 s, half up") << qint64(124000) << 7.8;
        QTest::newRow("0.05 s") << qint64(800) << 0.1;
        QTest::newRow("0.04 s") << qint64(640) << 0.0;
        QTest::newRow("an hour") << qint64(3600 * kRate) << 3600.0;
    }
    void durationRounding() {
        QFETCH(qint64, samples);
        QFETCH(double, duration);
        Rig r;
        r.record();
        r.recorder->writeSpool(samples);
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(object(r.spooled[0].fields["meta"])["durationSec"].toDouble(), duration);
    }

    // The encoder failed: the WAV goes instead, with its header saying what was recorded,
    // and both files go once the outbox holds it.
    void encodeFailureSendsTheWav() {
        Rig r;
        r.record();
        r.recorder->writeSpool(2 * kRate);
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("partial", QStringLiteral("encoder: no AAC encoder"));
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.notes,
                 QStringList{"error: M4A encode failed — sending the WAV instead: encoder: no AAC "
                             "encoder"});
        QCOMPARE(r.spooled[0].contentType, QStringLiteral("audio/wav"));
        QCOMPARE(r.spooled[0].fileName, QStringLiteral("meeting.wav"));
        QCOMPARE(r.spooled[0].audio.size(), 44 + 2 * 2 * kRate);
        QVERIFY(QFile::exists(r.m4a()));
        r.spooled[0].done();
        QVERIFY(!QFile::exists(r.m4a()));
        QVERIFY(!QFile::exists(r.recorder->spoolFile));
    }

    // The header could not be rewritten at the stop: the user hears of it, the encoder and
    // the WAV read the samples by the recorder's count, not by the stale header.
    void headerFailureReadsByTheCount() {
        Rig r;
        r.record();
        r.recorder->writeSpool(kRate, true);
        r.recorder->headerError = QStringLiteral("Input/output error");
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        QCOMPARE(r.encoder->calls[0].sampleCount, kRate);
        QCOMPARE(r.notes.size(), 1);
        QVERIFY(r.notes[0].startsWith("error: Meeting audio header could not be written"));
        QVERIFY(r.notes[0].contains("Input/output error"));
        r.encoder->finish({}, QStringLiteral("spool read: no samples"));
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.spooled[0].audio.left(44), WAVEncode::header(kRate, kRate));
        QCOMPARE(r.spooled[0].audio.size(), 44 + 2 * kRate);
    }

    // Audio that cannot be read back: with samples recorded the files are all there is, so
    // they stay and the user is told where; with none recorded nothing was lost.
    void unreadableAudio_data() {
        QTest::addColumn<qint64>("samples");
        QTest::addColumn<bool>("kept");
        QTest::newRow("samples recorded") << qint64(5 * kRate) << true;
        QTest::newRow("nothing recorded") << qint64(0) << false;
    }
    void unreadableAudio() {
        QFETCH(qint64, samples);
        QFETCH(bool, kept);
        Rig r;
        r.record();
        r.recorder->writeSpool(samples);
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        // The spool became unreadable, and the encoder left half a file.
        QFile(r.recorder->spoolFile).setPermissions(QFileDevice::Permissions());
        QVERIFY(QFile::resize(r.recorder->spoolFile, 10));
        r.encoder->finish("half", QStringLiteral("spool read: gone"));
        QTRY_COMPARE(r.state(), MeetingState::idle);
        QVERIFY(r.spooled.isEmpty());
        QCOMPARE(r.notes.size(), 2);
        QCOMPARE(r.notes[0], QStringLiteral("error: M4A encode failed — sending the WAV instead: "
                                            "spool read: gone"));
        if (kept)
            QCOMPARE(r.notes[1],
                     "error: Meeting audio could not be read — the recording is kept in " +
                         QDir::toNativeSeparators(r.folder.path()));
        else
            QCOMPARE(r.notes[1], QStringLiteral("error: Meeting recording produced no audio — "
                                                "nothing saved"));
        QCOMPARE(QFile::exists(r.recorder->spoolFile), kept);
        QCOMPARE(QFile::exists(r.m4a()), kept);
    }

    // Local transcription where no window could be read or decoded: no empty transcript
    // goes out as if the meeting were silent; the server transcribes it.
    void everyWindowFailed() {
        Rig r;
        r.recorder->pcm = [](const QString&, const ChunkWindow& window) {
            return window.start == 0 ? std::vector<float>() : std::vector<float>(10, 0.f);
        };
        r.record();
        r.recorder->writeSpool(40 * kRate);
        r.window(0, 30 * kRate); // unreadable
        r.window(29 * kRate, 40 * kRate);
        QTRY_COMPARE(r.engine->windows.size(), 1);
        r.engine->finishWindow(VoiceError::engineFailed(QStringLiteral("decode")));
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        QCOMPARE(r.strips.last()->note, std::optional<QString>("transcribing on the server"));
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.spooled[0].fields.keys(), QStringList{"meta"});
        QCOMPARE(r.recorder->reads, 2);
    }

    // One failed window among good ones adds nothing and the meeting keeps its transcript.
    void oneFailedWindowIsSkipped() {
        Rig r;
        r.record();
        r.recorder->writeSpool(40 * kRate);
        r.window(0, 30 * kRate);
        r.window(29 * kRate, 40 * kRate);
        QTRY_COMPARE(r.engine->windows.size(), 1);
        r.engine->finishWindow(VoiceError::engineFailed(QStringLiteral("decode")));
        QTRY_COMPARE(r.engine->windows.size(), 1);
        r.engine->finishWindow(segments({{2, 3, "later"}}, VoiceLang::cs));
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        const QJsonObject transcript = object(r.spooled[0].fields["transcript"]);
        QCOMPARE(transcript["lang"].toString(), QStringLiteral("cs"));
        QCOMPARE(transcript["segments"].toArray().size(), 1);
        QCOMPARE(transcript["segments"].toArray()[0].toObject()["s"].toDouble(), 31.0);
    }

    // Windows that cannot be decoded (no engine) are dropped and the meeting moves to the
    // server, shown from the next publish.
    void noEngineDropsTheWindows() {
        Rig r;
        r.record();
        r.engineThere = false;
        r.recorder->writeSpool(40 * kRate);
        r.window(0, 30 * kRate);
        QTRY_VERIFY(!r.c().localTranscription());
        QCOMPARE(r.strips.last()->note, std::nullopt);
        r.time.advance(1);
        QCOMPARE(r.strips.last()->note, std::optional<QString>("transcribing on the server"));
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.spooled[0].fields.keys(), QStringList{"meta"});
    }

    // The outbox could not take the meeting: its files stay, no saved line, and the next
    // meeting can start.
    void filesStayWhenTheOutboxFails() {
        Rig r;
        r.record();
        r.recorder->writeSpool(kRate);
        r.c().stop();
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        QCOMPARE(r.state(), MeetingState::idle);
        QVERIFY(QFile::exists(r.recorder->spoolFile));
        QVERIFY(QFile::exists(r.m4a()));
        QVERIFY(r.notes.isEmpty());
        r.record();
        QCOMPARE(r.state(), MeetingState::recording);
        QCOMPARE(r.recorder->starts, 2);
    }

    // The vocabulary corrects the transcript's texts at the hand-off, times unchanged.
    void vocabularyAppliesToTheTranscript() {
        Rig r;
        r.c().vocabulary = std::make_shared<VoiceVocabularyStore>(r.folder.filePath("vocab"));
        r.c().vocabulary->save(
            {VocabEntry{QStringLiteral("Brisquel"), {QStringLiteral("brisk well")}}});
        r.record();
        r.recorder->writeSpool(10 * kRate);
        r.recorder->tail = ChunkWindow{0, 10 * kRate};
        r.c().stop();
        QTRY_COMPARE(r.engine->windows.size(), 1);
        r.engine->finishWindow(segments({{1, 2, "open brisk well now"}}));
        QTRY_COMPARE(r.encoder->calls.size(), 1);
        r.encoder->finish("A");
        QTRY_COMPARE(r.spooled.size(), 1);
        const auto segment =
            object(r.spooled[0].fields["transcript"])["segments"].toArray()[0].toObject();
        QCOMPARE(segment["t"].toString(), QStringLiteral("open Brisquel now"));
        QCOMPARE(segment["s"].toDouble(), 1.0);
    }
};

QTEST_MAIN(TestMeetingController)
#include "TestMeetingController.moc"
