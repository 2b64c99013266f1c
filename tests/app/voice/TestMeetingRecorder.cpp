// The meeting recorder on the session's private sound server: a tone on the fake microphone
// and another on the speakers both end up mixed in the spool ("mic+system"), the tail
// window is announced at the stop, pause keeps time out of the file, a voice note's sink
// hears the microphone, and a missing server or monitor is reported as such. Capture
// failures are also played through a scripted capture.

#include "app/voice/MeetingRecorder.h"
#include "support/EnvOverride.h"
#include "support/FakeVoiceAudio.h"
#include "support/TestAudio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <mutex>

using namespace razu;
using namespace razu::test;
using platform::AudioCaptureError;

namespace {

QStringList spoolFiles(const QString& folder) {
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class TestMeetingRecorder : public QObject {
    Q_OBJECT
private slots:
    void recordsMicrophoneAndSystemAudio() {
        const QString problem = audioServerProblem();
        if (!problem.isEmpty()) QFAIL(qPrintable(problem));
        QTemporaryDir dir;
        const QString folder = dir.filePath("Application Support/meetings");
        MeetingRecorder recorder;
        std::mutex lock;
        QList<ChunkWindow> windows;
        QStringList lostTexts;
        recorder.onChunk = [&](const ChunkWindow& window) {
            std::lock_guard guard(lock);
            windows << window;
        };
        recorder.onSystemAudioLost = [&](const QString& text) {
            std::lock_guard guard(lock);
            lostTexts << text;
        };
        Started started;
        recorder.start(folder, started.callback());
        QTRY_VERIFY_WITH_TIMEOUT(started.done, 15000);
        QVERIFY2(!started.error, qPrintable(started.error ? started.error->description() : ""));
        QVERIFY(recorder.running());
        QCOMPARE(recorder.source(), QString("mic+system"));
        QVERIFY(lostTexts.isEmpty());

        // The spool: a private file in a private folder, named by a new upper-case UUID.
        const QFileInfo spool(recorder.spool());
        QCOMPARE(spool.absolutePath(), QDir(folder).absolutePath());
        QVERIFY2(QRegularExpression("^meeting-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.wav$")
                     .match(spool.fileName())
                     .hasMatch(),
                 qPrintable(spool.fileName()));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));
        QCOMPARE(::stat(QFile::encodeName(spool.filePath()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        // A second start while running does nothing.
        Started again;
        recorder.start(folder, again.callback());
        QTRY_VERIFY(again.done);
        QVERIFY(!again.error);
        QCOMPARE(spoolFiles(folder).size(), 1);

        // A voice note during the meeting hears the microphone through a sink.
        std::vector<float> sinkHeard;
        const QUuid sinkId = QUuid::createUuid();
        recorder.addMicSink(sinkId, [&](const std::vector<float>& s) {
            std::lock_guard guard(lock);
            sinkHeard.insert(sinkHeard.end(), s.begin(), s.end());
        });

        QTRY_VERIFY_WITH_TIMEOUT(recorder.written() > 0, 5000);
        const qint64 before = recorder.written();
        QVERIFY(playTogether({{"micfeed", tone(440, 3, 0.4f)}, {"sysaudio", tone(1000, 3, 0.4f)}}));
        QTest::qWait(300);
        recorder.removeMicSink(sinkId);
        QVERIFY(windows.isEmpty()); // nothing long enough yet

        const auto result = recorder.stop();
        QVERIFY(result);
        QVERIFY(!recorder.running());
        QVERIFY(!result->headerError);
        QCOMPARE(result->source, QString("mic+system"));
        QCOMPARE(result->spool, spool.filePath());
        QCOMPARE(recorder.spool(), spool.filePath());
        QVERIFY(result->sampleCount - before > 3 * 16000 - 4000);
        QCOMPARE(recorder.written(), 0);
        // The tail window was announced at the stop.
        QCOMPARE(windows, (QList<ChunkWindow>{{0, result->sampleCount}}));

        QFile file(spool.filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.size(), 44 + 2 * result->sampleCount);
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4),
                 quint32(36 + 2 * result->sampleCount));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 40),
                 quint32(2 * result->sampleCount));

        // Both tones are in the mix; the sink heard only the microphone's.
        const auto pcm = recorder.readPCM(spool.filePath(), {before, result->sampleCount});
        QVERIFY2(strength(pcm, 440) > 0.2, qPrintable(QString::number(strength(pcm, 440))));
        QVERIFY2(strength(pcm, 1000) > 0.2, qPrintable(QString::number(strength(pcm, 1000))));
        std::lock_guard guard(lock);
        QVERIFY(sinkHeard.size() > 3 * 16000 - 4000);
        QVERIFY(strength(sinkHeard, 440) > 0.2);
        QVERIFY(strength(sinkHeard, 1000) < 0.02);

        // Stopped: a second stop gives nothing.
        QVERIFY(!recorder.stop());
    }

    // Paused time is not in the file: the microphone keeps going but nothing is written.
    void pauseKeepsTimeOut() {
        const QString problem = audioServerProblem();
        if (!problem.isEmpty()) QFAIL(qPrintable(problem));
        QTemporaryDir dir;
        MeetingRecorder recorder;
        Started started;
        recorder.start(dir.path(), started.callback());
        QTRY_VERIFY_WITH_TIMEOUT(started.done, 15000);
        QVERIFY(!started.error);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.written() > 0, 5000);
        recorder.pause();
        const qint64 atPause = recorder.written();
        QTest::qWait(1000);
        QVERIFY(recorder.written() - atPause < 4096); // at most a block in flight
        const qint64 paused = recorder.written();
        recorder.resume();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.written() > paused + 8000, 5000);
        QVERIFY(recorder.stop());
    }

    void noServerIsAClearFailure() {
        EnvOverride server("PULSE_SERVER", "unix:/nonexistent/razu-no-server");
        QTemporaryDir dir;
        MeetingRecorder recorder;
        Started started;
        recorder.start(dir.path(), started.callback());
        QTRY_VERIFY_WITH_TIMEOUT(started.done, 15000);
        QVERIFY(started.error);
        QCOMPARE(started.error->kind, VoiceError::Kind::engineFailed);
        QVERIFY2(started.error->text.startsWith("cannot reach the sound server: "),
                 qPrintable(started.error->text));
        // Nothing stays behind.
        QVERIFY(spoolFiles(dir.path()).isEmpty());
        QVERIFY(recorder.spool().isEmpty());
        QVERIFY(!recorder.running());
        QVERIFY(!recorder.stop());
    }

    // What each way a capture can fail becomes.
    void captureFailures_data() {
        using Kind = AudioCaptureError::Kind;
        QTest::addColumn<int>("micKind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused") << int(Kind::denied) << "microphone access denied";
        QTest::newRow("no microphone") << int(Kind::unavailable) << "no usable mic input (none)";
        QTest::newRow("other") << int(Kind::failed) << "none";
    }
    void captureFailures() {
        QFETCH(int, micKind);
        QFETCH(QString, expected);
        auto capture = std::make_shared<ScriptedCapture>();
        capture->micError = AudioCaptureError{AudioCaptureError::Kind(micKind), "none"};
        QTemporaryDir dir;
        MeetingRecorder recorder(capture);
        Started started;
        recorder.start(dir.path(), started.callback());
        QTRY_VERIFY(started.done);
        QVERIFY(started.error);
        QCOMPARE(started.error->description(), expected);
        QCOMPARE(started.error->kind == VoiceError::Kind::permissionDenied,
                 micKind == int(AudioCaptureError::Kind::denied));
        QVERIFY(spoolFiles(dir.path()).isEmpty());
        QVERIFY(recorder.spool().isEmpty());
    }

    // A start asked for while another waits on the microphone is not answered before that
    // one is, and gets its outcome: one microphone, one spool, or no recording at all.
    void startsDuringAStartShareItsOutcome_data() {
        QTest::addColumn<bool>("micFails");
        QTest::newRow("the microphone starts") << false;
        QTest::newRow("the microphone fails") << true;
    }
    void startsDuringAStartShareItsOutcome() {
        QFETCH(bool, micFails);
        auto capture = std::make_shared<ScriptedCapture>();
        if (micFails)
            capture->micError = AudioCaptureError{AudioCaptureError::Kind::failed, "busy"};
        capture->holdMic();
        QTemporaryDir dir;
        MeetingRecorder recorder(capture);
        Started first, second;
        recorder.start(dir.path(), first.callback());
        QTRY_COMPARE(capture->micStarts.load(), 1);
        recorder.start(dir.path(), second.callback());
        QTest::qWait(50);
        QVERIFY(!first.done);
        QVERIFY(!second.done);
        QVERIFY(!recorder.running());

        capture->releaseMic();
        QTRY_VERIFY(first.done && second.done);
        QCOMPARE(first.error.has_value(), micFails);
        QCOMPARE(second.error.has_value(), micFails);
        QCOMPARE(recorder.running(), !micFails);
        QCOMPARE(capture->micStarts.load(), 1);
        QCOMPARE(spoolFiles(dir.path()).size(), micFails ? 0 : 1);
        if (!micFails) QVERIFY(recorder.stop());
    }

    // Without a monitor the meeting is the microphone alone, with a note why; system audio
    // that goes later is reported while the microphone goes on.
    void systemAudioMissingOrLost() {
        auto capture = std::make_shared<ScriptedCapture>();
        capture->systemError = AudioCaptureError{AudioCaptureError::Kind::unavailable,
                                                 "the default output \"x\" has no monitor source"};
        QTemporaryDir dir;
        MeetingRecorder recorder(capture);
        QStringList lost;
        recorder.onSystemAudioLost = [&](const QString& text) { lost << text; };
        Started started;
        recorder.start(dir.path(), started.callback());
        QTRY_VERIFY(started.done);
        QVERIFY(!started.error);
        QCOMPARE(recorder.source(), QString("mic"));
        QCOMPARE(lost, QStringList{"the default output \"x\" has no monitor source"});
        std::vector<float> block(1600, 0.25f);
        capture->mic(block.data(), block.size());
        QCOMPARE(recorder.written(), 1600);
        const auto result = recorder.stop();
        QVERIFY(result);
        QCOMPARE(result->source, QString("mic"));
        QVERIFY(capture->micStopped);

        auto mixed = std::make_shared<ScriptedCapture>();
        MeetingRecorder second(mixed);
        lost.clear();
        second.onSystemAudioLost = [&](const QString& text) { lost << text; };
        Started again;
        second.start(dir.path(), again.callback());
        QTRY_VERIFY(again.done);
        QCOMPARE(second.source(), QString("mic+system"));
        mixed->systemLost("the recording stream stopped (Entity killed)");
        QCOMPARE(lost, QStringList{"the recording stream stopped (Entity killed)"});
        mixed->mic(block.data(), block.size());
        QCOMPARE(second.written(), 1600);
        QCOMPARE(second.stop()->source, QString("mic+system"));
        QVERIFY(mixed->systemStopped);
    }

    // A microphone that goes mid-meeting is reported (the recording keeps what it has).
    void microphoneLostIsReported() {
        auto capture = std::make_shared<ScriptedCapture>();
        QTemporaryDir dir;
        MeetingRecorder recorder(capture);
        QStringList lost;
        recorder.onMicrophoneLost = [&](const QString& text) { lost << text; };
        Started started;
        recorder.start(dir.path(), started.callback());
        QTRY_VERIFY(started.done);
        std::vector<float> block(1600, 0.25f);
        capture->mic(block.data(), block.size());
        capture->micLost("the recording stream stopped (Entity killed)");
        QCOMPARE(lost, QStringList{"the recording stream stopped (Entity killed)"});
        const auto result = recorder.stop();
        QVERIFY(result);
        QCOMPARE(result->sampleCount, 1600);
    }

    // A spool that cannot grow (a file size limit standing in for a full disk) is reported
    // once, with the file's name; the recording goes on and counts what was written.
    void writeFailureIsReportedOnce() {
        auto capture = std::make_shared<ScriptedCapture>();
        QTemporaryDir dir;
        MeetingRecorder recorder(capture);
        QStringList failures;
        recorder.onWriteFailed = [&](const QString& text) { failures << text; };
        Started started;
        recorder.start(dir.path(), started.callback());
        QTRY_VERIFY(started.done);
        QVERIFY(!started.error);
        std::vector<float> block(1600, 0.25f);
        capture->mic(block.data(), block.size());

        struct rlimit old {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 44 + 2 * 1600 + 100;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        capture->mic(block.data(), block.size());
        capture->mic(block.data(), block.size());
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);

        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures[0], QStringLiteral("cannot write %1: File too large")
                                  .arg(QFileInfo(recorder.spool()).fileName()));
        QCOMPARE(recorder.written(), 1600);
        capture->mic(block.data(), block.size());
        QCOMPARE(recorder.written(), 3200);
        const auto result = recorder.stop();
        QVERIFY(result);
        QVERIFY(!result->headerError);
        QCOMPARE(result->sampleCount, 3200);
        QCOMPARE(QFileInfo(result->spool).size(), 44 + 2 * 3200);
        QCOMPARE(failures.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMeetingRecorder)
#include "TestMeetingRecorder.moc"
