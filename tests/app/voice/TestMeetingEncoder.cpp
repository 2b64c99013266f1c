// The meeting encoder: a spool becomes an M4A file that ffprobe reads as AAC, 16000 Hz,
// mono, of the spool's length, decodable back to the tone it holds; a spool whose header
// was never rewritten is read by the count; an old output is replaced; each failure has its
// text; the asynchronous call answers on the main thread.

#include "app/voice/MeetingEncoder.h"
#include "core/voice/WAVCodec.h"
#include "support/TestAudio.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using namespace razu;
using namespace razu::test;
using Failure = MeetingEncoder::Failure;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestMeetingEncoder : public QObject {
    Q_OBJECT
private slots:
    void encodesAACInM4A_data() {
        QTest::addColumn<bool>("headerRewritten");
        QTest::addColumn<double>("seconds");
        QTest::newRow("closed spool") << true << 5.0;
        // The header still says 0 samples: the count decides.
        QTest::newRow("header never rewritten") << false << 3.0;
    }
    void encodesAACInM4A() {
        QFETCH(bool, headerRewritten);
        QFETCH(double, seconds);
        QTemporaryDir dir;
        const QString spool = dir.filePath("meeting-A.wav");
        const QString target = dir.filePath("meeting-A.m4a");
        const auto pcm = tone(440, seconds, 0.5f);
        QByteArray bytes = WAVEncode::data(pcm, 16000);
        if (!headerRewritten) bytes.replace(0, 44, WAVEncode::header(0, 16000));
        writeFile(spool, bytes);
        writeFile(target, QByteArray(100000, 'x')); // an earlier attempt
        QFile::setPermissions(target, QFile::permissions(target) | QFile::ReadOther);

        const auto failure = MeetingEncoder::encode(spool, qint64(pcm.size()), target);
        QVERIFY2(!failure, qPrintable(failure ? failure->description() : ""));
        QCOMPARE(QFile(spool).size(), bytes.size()); // untouched
        // Private like the spool, whatever the umask and the earlier file allowed.
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0600));

        const QJsonObject info = test::probeFile(target);
        const QJsonArray streams = info["streams"].toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject audio = streams[0].toObject();
        QCOMPARE(audio["codec_name"].toString(), QString("aac"));
        QCOMPARE(audio["profile"].toString(), QString("LC"));
        QCOMPARE(audio["sample_rate"].toString(), QString("16000"));
        QCOMPARE(audio["channels"].toInt(), 1);
        const QJsonObject format = info["format"].toObject();
        QVERIFY2(format["format_name"].toString().contains("mp4"),
                 qPrintable(format["format_name"].toString()));
        QCOMPARE(format["tags"].toObject()["major_brand"].toString(), QString("M4A "));
        const double duration = format["duration"].toString().toDouble();
        QVERIFY2(qAbs(duration - seconds) < 0.1, qPrintable(format["duration"].toString()));
        const double bitRate = format["bit_rate"].toString().toDouble();
        QVERIFY2(bitRate > 30000 && bitRate < 70000, qPrintable(format["bit_rate"].toString()));

        const auto back = test::decodeFile(target);
        // Fragments carry no edit list, so the encoder's priming (one frame) stays in front.
        QVERIFY(qAbs(double(back.size()) - seconds * 16000) <= 2 * 1024);
        QVERIFY(strength(back, 440) > 0.4);
    }

    // A count past the end of the file encodes what the file holds.
    void aShortFileEncodesWhatItHolds() {
        QTemporaryDir dir;
        const QString spool = dir.filePath("s.wav");
        writeFile(spool, WAVEncode::data(tone(300, 2, 0.5f), 16000));
        const QString target = dir.filePath("s.m4a");
        QVERIFY(!MeetingEncoder::encode(spool, 10 * 16000, target));
        const double duration =
            test::probeFile(target)["format"].toObject()["duration"].toString().toDouble();
        QVERIFY2(qAbs(duration - 2.0) < 0.1, qPrintable(QString::number(duration)));
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("spool");
        QTest::addColumn<bool>("spoolExists");
        QTest::addColumn<bool>("targetFolderExists");
        QTest::addColumn<QString>("description");
        const QByteArray good = WAVEncode::data(tone(300, 1, 0.5f), 16000);
        QTest::newRow("no spool") << QByteArray() << false << true
                                  << "spool read: in.wav: No such file or directory";
        QTest::newRow("not a WAV")
            << QByteArray("hello, this is not audio at all; just text to read") << true << true
            << "the spool has no audio track";
        QTest::newRow("short file")
            << QByteArray("RIFF") << true << true << "the spool has no audio track";
        QByteArray stereo = good;
        stereo[22] = 2;
        QTest::newRow("stereo") << stereo << true << true << "the spool has no audio track";
        QTest::newRow("cannot write")
            << good << true << false << "encoder: No such file or directory";
    }
    void failures() {
        QFETCH(QByteArray, spool);
        QFETCH(bool, spoolExists);
        QFETCH(bool, targetFolderExists);
        QFETCH(QString, description);
        QTemporaryDir dir;
        const QString in = dir.filePath("in.wav");
        if (spoolExists) writeFile(in, spool);
        const QString target =
            targetFolderExists ? dir.filePath("out.m4a") : dir.filePath("gone/out.m4a");
        const auto failure = MeetingEncoder::encode(in, 16000, target);
        QVERIFY(failure);
        QCOMPARE(failure->description(), description);
        QVERIFY(!QFileInfo::exists(target));
    }

    void failureTexts() {
        QCOMPARE(Failure::reader("read failed").description(), QString("spool read: read failed"));
        QCOMPARE(Failure::writer("cannot add the AAC input").description(),
                 QString("encoder: cannot add the AAC input"));
        QCOMPARE(Failure::noAudioTrack().description(), QString("the spool has no audio track"));
    }

    void asynchronousCallAnswersOnTheMainThread() {
        QTemporaryDir dir;
        const QString spool = dir.filePath("a.wav");
        writeFile(spool, WAVEncode::data(tone(300, 1, 0.5f), 16000));
        std::optional<std::optional<QString>> answer;
        QThread* answeredOn = nullptr;
        MeetingEncoder encoder;
        encoder.encodeM4A(spool, 16000, dir.filePath("a.m4a"), [&](std::optional<QString> error) {
            answer = error;
            answeredOn = QThread::currentThread();
        });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000);
        QVERIFY(!*answer);
        QCOMPARE(answeredOn, QThread::currentThread());
        QVERIFY(QFileInfo(dir.filePath("a.m4a")).size() > 1000);

        answer.reset();
        encoder.encodeM4A(dir.filePath("none.wav"), 16000, dir.filePath("b.m4a"),
                          [&](std::optional<QString> error) { answer = error; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 30000);
        QCOMPARE(**answer, QString("spool read: none.wav: No such file or directory"));
    }
};

QTEST_GUILESS_MAIN(TestMeetingEncoder)
#include "TestMeetingEncoder.moc"
