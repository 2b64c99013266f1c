#include "platform/linux/SherpaSpeechPipeline.h"
#include "platform/linux/speech/SpeechHelperProtocol.h"
#include "support/TestAudio.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <thread>

using namespace razu::platform;
namespace speech = razu::platform::speech;

namespace {

const QString english = QStringLiteral("Hello world. This is a small test.");
const QString czech = QStringLiteral("Dobrý den. Tohle je malá zkouška.");

QString fixture(const char* name) {
    return QStringLiteral(RAZU_SPEECH_FIXTURES "/") + QLatin1String(name);
}

SherpaSpeechSettings helperSettings() {
    SherpaSpeechSettings settings;
    settings.helperPath = QStringLiteral(RAZU_SPEECH_HELPER);
    settings.loadTimeout = std::chrono::seconds(60);
    settings.decodeTimeout = std::chrono::seconds(60);
    return settings;
}

std::vector<float> tone(double seconds) {
    std::vector<float> pcm(static_cast<std::size_t>(seconds * speech::sampleRate));
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = 0.1f * static_cast<float>(std::sin(double(i) * 0.05));
    return pcm;
}

SpeechDecodingOptions language(std::optional<QString> code) {
    SpeechDecodingOptions options;
    options.language = code;
    options.detectLanguage = !code;
    return options;
}

// Gone, or a zombie left for a parent that has not reaped it.
bool ended(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

// A stand-in helper written as a shell script.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    if (!razu::test::writeTestFile(path, "#!/bin/sh\n" + body)) return {};
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

class TestSherpaSpeech : public QObject {
    Q_OBJECT

private slots:
    // The fixture decoding at all shows that our declarations match the library's layout.
    void decodesTheFixtureInEachLanguage_data() {
        QTest::addColumn<std::optional<QString>>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lang");
        QTest::newRow("english") << std::optional<QString>(QStringLiteral("en")) << english
                                 << QStringLiteral("en");
        QTest::newRow("czech") << std::optional<QString>(QStringLiteral("cs")) << czech
                               << QStringLiteral("cs");
        QTest::newRow("detected") << std::optional<QString>() << english << QStringLiteral("en");
    }
    void decodesTheFixtureInEachLanguage() {
        QFETCH(std::optional<QString>, code);
        QFETCH(QString, text);
        QFETCH(QString, lang);
        SherpaSpeechPipelineFactory factory(helperSettings());
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        QVERIFY2(load.pipeline, qPrintable(load.error.value_or(QString())));

        const auto transcription = load.pipeline->transcribe(tone(3), language(code));
        QVERIFY2(!transcription.error, qPrintable(transcription.error.value_or(QString())));
        QCOMPARE(transcription.results.size(), std::size_t(1));
        const auto& result = transcription.results.front();
        QCOMPARE(result.text, text);
        QCOMPARE(result.language, lang);
        QCOMPARE(result.segments.size(), std::size_t(1));
        QCOMPARE(result.segments.front().text, text);
    }

    // Segments stay inside the audio, also past the longest window the engine reads.
    void segmentTimesLieInsideTheAudio_data() {
        QTest::addColumn<double>("seconds");
        QTest::newRow("short note") << 1.5;
        QTest::newRow("meeting window") << 30.0;
        QTest::newRow("longer than a window") << 45.0;
    }
    void segmentTimesLieInsideTheAudio() {
        QFETCH(double, seconds);
        SherpaSpeechPipelineFactory factory(helperSettings());
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        QVERIFY(load.pipeline);
        const auto transcription =
            load.pipeline->transcribe(tone(seconds), language(QStringLiteral("en")));
        QVERIFY(!transcription.error);
        float last = 0;
        for (const auto& segment : transcription.results.front().segments) {
            QVERIFY(segment.start >= last);
            QVERIFY(segment.end >= segment.start);
            QVERIFY(segment.end <= seconds);
            last = segment.end;
        }
    }

    void oneHelperServesManyDecodes() {
        SherpaSpeechPipelineFactory factory(helperSettings());
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        auto* pipeline = dynamic_cast<SherpaSpeechPipeline*>(load.pipeline.get());
        QVERIFY(pipeline);
        const qint64 pid = pipeline->helperProcessId();
        QVERIFY(pid > 0);
        for (const auto* code : {"cs", "en", "cs"}) {
            const auto t = pipeline->transcribe(tone(1), language(QString::fromLatin1(code)));
            QVERIFY(!t.error);
            QCOMPARE(t.results.front().language, QString::fromLatin1(code));
            // One second of audio still holds the whole sentence.
            QCOMPARE(t.results.front().text, qstrcmp(code, "cs") == 0 ? czech : english);
        }
        // A language the engine does not know is refused before it reaches the engine.
        const auto refused = pipeline->transcribe(tone(1), language(QStringLiteral("xx")));
        QCOMPARE(refused.error, std::optional<QString>(QStringLiteral("unsupported language: xx")));
        QCOMPARE(pipeline->helperProcessId(), pid);
    }

    // The application starts the helper from a worker of its pool; the helper stays when
    // that thread ends, and ends when the application does.
    void theHelperFollowsTheProcessNotTheThread() {
        SherpaSpeechPipelineFactory factory(helperSettings());
        SpeechPipelineLoad load;
        std::thread([&] { load = factory.create(QStringLiteral("tiny"), fixture("tiny")); }).join();
        auto* pipeline = dynamic_cast<SherpaSpeechPipeline*>(load.pipeline.get());
        QVERIFY2(pipeline, qPrintable(load.error.value_or(QString())));
        const qint64 pid = pipeline->helperProcessId();
        QTest::qWait(300);
        const auto t = pipeline->transcribe(tone(1), language(QStringLiteral("en")));
        QVERIFY2(!t.error, qPrintable(t.error.value_or(QString())));
        QCOMPARE(pipeline->helperProcessId(), pid);

        // A parent that goes away while the helper's input stays open.
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("in"));
        QProcess shell;
        shell.start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("mkfifo \"$1\" && { sleep 20 > \"$1\" & s=$!; } && "
                                    "{ \"$2\" --model \"$3\" < \"$1\" > /dev/null 2>&1 & "
                                    "echo $! $s; sleep 1; }"),
                     QStringLiteral("sh"), fifo, QStringLiteral(RAZU_SPEECH_HELPER),
                     fixture("tiny")});
        QVERIFY(shell.waitForFinished(10000));
        const QList<QByteArray> pids = shell.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(pids.size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(ended(pids[0].toLongLong()), 10000);
        ::kill(static_cast<pid_t>(pids[1].toLongLong()), SIGTERM);
    }

    // The engine ends its process on an unknown language; the caller gets an error, and the
    // next call runs in a new helper.
    void aCrashedHelperIsAnErrorAndIsRestarted() {
        auto settings = helperSettings();
        settings.extraArguments = {QStringLiteral("--allow-unchecked-language")};
        SherpaSpeechPipelineFactory factory(settings);
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        auto* pipeline = dynamic_cast<SherpaSpeechPipeline*>(load.pipeline.get());
        QVERIFY(pipeline);
        const qint64 first = pipeline->helperProcessId();

        const auto crashed = pipeline->transcribeUnchecked(tone(1), language(QStringLiteral("xx")));
        QVERIFY(crashed.results.empty());
        QVERIFY2(crashed.error && crashed.error->startsWith("speech engine stopped: the helper "
                                                            "ended with exit status"),
                 qPrintable(crashed.error.value_or(QString())));
        QCOMPARE(pipeline->helperProcessId(), 0);

        const auto again = pipeline->transcribe(tone(1), language(QStringLiteral("cs")));
        QVERIFY(!again.error);
        QCOMPARE(again.results.front().text, czech);
        QVERIFY(pipeline->helperProcessId() != first);
    }

    // A helper that went away between two calls (killed here) is replaced before the next
    // request goes out: that request is answered as if nothing had happened.
    void aHelperGoneBetweenCallsIsReplaced() {
        SherpaSpeechPipelineFactory factory(helperSettings());
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        auto* pipeline = dynamic_cast<SherpaSpeechPipeline*>(load.pipeline.get());
        QVERIFY(pipeline);
        const qint64 first = pipeline->helperProcessId();
        QVERIFY(!pipeline->transcribe(tone(1), language(QStringLiteral("en"))).error);

        QCOMPARE(::kill(static_cast<pid_t>(first), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(razu::test::childEnded(first), 10000);
        const auto again = pipeline->transcribe(tone(1), language(QStringLiteral("cs")));
        QVERIFY2(!again.error, qPrintable(again.error.value_or(QString())));
        QCOMPARE(again.results.front().text, czech);
        const qint64 second = pipeline->helperProcessId();
        QVERIFY(second > 0 && second != first);
        QVERIFY(!razu::test::childEnded(second));
    }

    void brokenOrMissingModelsAreErrors_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("error");
        // The engine ends the helper on an encoder without Whisper's metadata.
        QTest::newRow("encoder without metadata")
            << fixture("broken") << QStringLiteral("speech engine stopped: the helper ended");
        QTest::newRow("missing folder")
            << fixture("absent") << QStringLiteral("model folder not found: ");
        QTest::newRow("no model files")
            << QStringLiteral(RAZU_SPEECH_FIXTURES) << QStringLiteral("no encoder file in ");
    }
    void brokenOrMissingModelsAreErrors() {
        QFETCH(QString, folder);
        QFETCH(QString, error);
        SherpaSpeechPipelineFactory factory(helperSettings());
        const auto load = factory.create(QStringLiteral("tiny"), folder);
        QVERIFY(!load.pipeline);
        QVERIFY2(load.error && load.error->startsWith(error),
                 qPrintable(load.error.value_or(QString())));
    }

    // Helpers that never answer, or answer nonsense, are stopped and reported.
    void silentOrGarbledHelpersAreErrors_data() {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("error");
        QTest::newRow("silent") << QByteArray("exec sleep 30\n")
                                << QStringLiteral("speech engine stopped: no answer within 0.3 s");
        QTest::newRow("garbled") << QByteArray(
                                        "printf '\\005\\000\\000\\000hello'; exec sleep 30\n")
                                 << QStringLiteral("speech engine stopped: unreadable answer");
        QTest::newRow("oversized")
            << QByteArray("printf '\\377\\377\\377\\377'; exec sleep 30\n")
            << QStringLiteral("speech engine stopped: a message too large to pass");
        QTest::newRow("exits") << QByteArray("exit 7\n")
                               << QStringLiteral(
                                      "speech engine stopped: the helper ended with exit status 7");
    }
    void silentOrGarbledHelpersAreErrors() {
        QFETCH(QByteArray, script);
        QFETCH(QString, error);
        QTemporaryDir dir;
        auto settings = helperSettings();
        settings.helperPath = writeScript(dir, QStringLiteral("helper"), script);
        settings.loadTimeout = std::chrono::milliseconds(300);
        SherpaSpeechPipelineFactory factory(settings);
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        QVERIFY(!load.pipeline);
        QCOMPARE(load.error, std::optional<QString>(error));
    }

    void aMissingHelperIsAnError() {
        auto settings = helperSettings();
        settings.helperPath = fixture("no-such-helper");
        SherpaSpeechPipelineFactory factory(settings);
        const auto load = factory.create(QStringLiteral("tiny"), fixture("tiny"));
        QVERIFY(!load.pipeline);
        QVERIFY(load.error && load.error->startsWith("speech engine stopped: cannot start"));
    }

    // Beside the program in a build tree; in libexec/brisquel-razu/ of an installed tree,
    // wherever that tree was put; beside the program again (to fail with that path) when
    // neither has it. A file that cannot be run is not the helper.
    void theHelperIsFoundBesideTheProgramOrWhereItIsInstalled_data() {
        QTest::addColumn<QStringList>("helpers"); // relative to the tree, "!" = not executable
        QTest::addColumn<QString>("found");
        const QString installed =
            QDir::cleanPath(QStringLiteral("bin/" RAZU_SPEECH_HELPER_DIR_FROM_BIN));
        const QString name = QStringLiteral("/brisquel-razu-speech");
        QTest::newRow("beside") << QStringList{"bin" + name} << "bin" + name;
        QTest::newRow("installed") << QStringList{installed + name} << installed + name;
        QTest::newRow("beside first")
            << QStringList{installed + name, "bin" + name} << "bin" + name;
        QTest::newRow("beside but not executable")
            << QStringList{"!bin" + name, installed + name} << installed + name;
        QTest::newRow("neither") << QStringList{} << "bin" + name;
    }
    void theHelperIsFoundBesideTheProgramOrWhereItIsInstalled() {
        QFETCH(QStringList, helpers);
        QFETCH(QString, found);
        QTemporaryDir tree;
        QVERIFY(QDir().mkpath(tree.filePath("bin")));
        for (QString helper : helpers) {
            const bool executable = !helper.startsWith(u'!');
            if (!executable) helper.remove(0, 1);
            QVERIFY(QDir().mkpath(QFileInfo(tree.filePath(helper)).absolutePath()));
            QFile file(tree.filePath(helper));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
            file.close();
            if (executable) QVERIFY(file.setPermissions(file.permissions() | QFile::ExeOwner));
        }
        QCOMPARE(speechHelperPath(tree.filePath("bin")), tree.filePath(found));
    }

    void segmentsSplitOnTimedSentences() {
        const QStringList tokens{" Hi", " there.", " Next", " one!", " tail"};
        const auto segments = speech::makeSegments(tokens.join(QString()).trimmed(), tokens,
                                                   {0.5f, 1.0f, 2.0f, NAN, 1.0f}, 4.0);
        QCOMPARE(segments.size(), std::size_t(3));
        QCOMPARE(segments[0].text, QStringLiteral("Hi there."));
        QCOMPARE(segments[0].start, 0.5f);
        QCOMPARE(segments[0].end, 2.0f);
        QCOMPARE(segments[1].text, QStringLiteral("Next one!"));
        // A missing time and one that goes back keep the previous time.
        QCOMPARE(segments[1].start, 2.0f);
        QCOMPARE(segments[1].end, 2.0f);
        QCOMPARE(segments[2].text, QStringLiteral("tail"));
        QCOMPARE(segments[2].end, 4.0f);

        // Times past the audio are clamped into it.
        const auto clamped = speech::makeSegments("a.", {" a."}, {9.0f}, 2.0);
        QCOMPARE(clamped.size(), std::size_t(1));
        QCOMPARE(clamped[0].start, 2.0f);
        QCOMPARE(clamped[0].end, 2.0f);

        QVERIFY(speech::makeSegments("  ", {}, {}, 3.0).empty());
        const auto untimed = speech::makeSegments("One. Two.", {" One.", " Two."}, {}, 3.0);
        QCOMPARE(untimed.size(), std::size_t(1));
        QCOMPARE(untimed[0].end, 3.0f);
        QVERIFY(!untimed[0].timed);
        QVERIFY(segments[0].timed);
    }

    void modelFilesPreferInt8AndRefuseAmbiguity_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("encoder");
        QTest::addColumn<QString>("error");
        const QStringList base{"tiny-decoder.onnx", "tiny-tokens.txt"};
        QTest::newRow("plain") << (base + QStringList{"tiny-encoder.onnx"}) << "tiny-encoder.onnx"
                               << QString();
        QTest::newRow("int8 preferred")
            << (base + QStringList{"tiny-encoder.onnx", "tiny-encoder.int8.onnx"})
            << "tiny-encoder.int8.onnx" << QString();
        QTest::newRow("two encoders") << (base + QStringList{"a-encoder.onnx", "b-encoder.onnx"})
                                      << QString() << "more than one encoder file in ";
        QTest::newRow("no tokens")
            << QStringList{"encoder.onnx", "decoder.onnx"} << QString() << "no tokens file in ";
    }
    void modelFilesPreferInt8AndRefuseAmbiguity() {
        QFETCH(QStringList, files);
        QFETCH(QString, encoder);
        QFETCH(QString, error);
        QTemporaryDir dir;
        for (const auto& name : files)
            QVERIFY(razu::test::writeTestFile(dir.filePath(name), "x"));
        const auto found = speech::findModelFiles(dir.path());
        if (error.isEmpty()) {
            QVERIFY(std::holds_alternative<speech::ModelFiles>(found));
            QCOMPARE(std::get<speech::ModelFiles>(found).encoder, dir.filePath(encoder));
        } else {
            QVERIFY(std::holds_alternative<QString>(found));
            QVERIFY2(std::get<QString>(found).startsWith(error),
                     qPrintable(std::get<QString>(found)));
        }
    }

    void requestsRoundTrip() {
        speech::DecodeRequest request{QStringLiteral("cs"), true, {0.5f, -1.0f, 0.25f}};
        const auto decoded = speech::decodeRequest(speech::encodeRequest(request));
        QVERIFY(decoded);
        QCOMPARE(decoded->language, request.language);
        QCOMPARE(decoded->unchecked, true);
        QCOMPARE(decoded->samples, request.samples);
        // A header longer than the payload, or samples cut mid-float, are refused.
        QVERIFY(!speech::decodeRequest(QByteArray("\xff\x00\x00\x00{}", 6)));
        QVERIFY(!speech::decodeRequest(QByteArray("\x02\x00\x00\x00{}\x01", 7)));

        // Results keep whether their segments were placed in time.
        SpeechResult result{QStringLiteral("One. Two."), QStringLiteral("en"), {}};
        result.segments.push_back({0, 3, QStringLiteral("One."), false});
        result.segments.push_back({3, 4, QStringLiteral("Two."), true});
        const auto back = speech::decodeResult(speech::encodeResult(result));
        QVERIFY(back && std::holds_alternative<SpeechResult>(*back));
        const auto& segments = std::get<SpeechResult>(*back).segments;
        QCOMPARE(segments.size(), std::size_t(2));
        QVERIFY(!segments[0].timed);
        QVERIFY(segments[1].timed);
        QCOMPARE(segments[1].text, QStringLiteral("Two."));
    }
};

QTEST_GUILESS_MAIN(TestSherpaSpeech)
#include "TestSherpaSpeech.moc"
