#include "app/voice/VoiceEngine.h"

#include <QMutex>
#include <QTest>

#include <atomic>
#include <deque>
#include <functional>

using namespace razu;
using platform::SpeechDecodingOptions;
using platform::SpeechResult;
using platform::SpeechSegment;
using platform::SpeechTranscription;

namespace {

const QString variant = QStringLiteral("tiny");
const QString models = QStringLiteral("/nowhere/models");

// Answers every download with the folder (or an error) after the scripted fractions.
struct FakeDownloads final : ModelDownloader {
    std::atomic<int> calls = 0;
    QString lastVariant, lastModels;
    std::optional<QString> error;
    std::vector<double> fractions{0.0, 0.5, 1.0};

    void download(const QString& v, const QString& m, Progress progress, Done done) override {
        ++calls;
        lastVariant = v;
        lastModels = m;
        for (double f : fractions)
            progress(f);
        if (error)
            done(ModelDownload{{}, *error});
        else
            done(ModelDownload{m + "/" + v, std::nullopt});
    }
};

// Hands out the scripted transcriptions in order (the last one repeats), or what
// `answerFor` makes of the samples, and records the options of every decode.
struct FakePipeline final : platform::SpeechPipeline {
    QMutex mutex;
    std::deque<SpeechTranscription> answers;
    std::function<SpeechTranscription(const std::vector<float>&)> answerFor;
    std::vector<SpeechDecodingOptions> options;

    SpeechTranscription transcribe(const std::vector<float>& pcm,
                                   const SpeechDecodingOptions& o) override {
        QMutexLocker lock(&mutex);
        options.push_back(o);
        if (answerFor) return answerFor(pcm);
        if (answers.empty()) return {};
        SpeechTranscription answer = answers.front();
        if (answers.size() > 1) answers.pop_front();
        return answer;
    }
};

struct FakePipelines final : platform::SpeechPipelineFactory {
    std::shared_ptr<FakePipeline> pipeline = std::make_shared<FakePipeline>();
    std::atomic<int> calls = 0;
    QString lastVariant, lastFolder;
    std::optional<QString> error;

    platform::SpeechPipelineLoad create(const QString& v, const QString& folder) override {
        ++calls;
        lastVariant = v;
        lastFolder = folder;
        if (error) return {nullptr, error};
        return {pipeline, std::nullopt};
    }
};

SpeechResult result(QString text, QString language, std::vector<SpeechSegment> segments = {}) {
    return SpeechResult{std::move(text), std::move(language), std::move(segments)};
}

using Progress = std::vector<std::optional<double>>;

struct Rig {
    std::shared_ptr<FakeDownloads> downloads = std::make_shared<FakeDownloads>();
    std::shared_ptr<FakePipelines> pipelines = std::make_shared<FakePipelines>();
    std::shared_ptr<QMutex> progressLock = std::make_shared<QMutex>();
    std::shared_ptr<Progress> progress = std::make_shared<Progress>();
    std::shared_ptr<SpeechEngine> engine;

    Rig() {
        auto lock = progressLock;
        auto seen = progress;
        engine = VoiceEngine::maker({pipelines, downloads, models})(
            variant, [lock, seen](std::optional<double> f) {
                QMutexLocker l(lock.get());
                seen->push_back(f);
            });
    }
    Progress heard() const {
        QMutexLocker l(progressLock.get());
        return *progress;
    }
    void script(std::vector<SpeechTranscription> answers) {
        pipelines->pipeline->answers.assign(answers.begin(), answers.end());
    }

    std::optional<VoiceError> load() {
        bool finished = false;
        std::optional<VoiceError> error;
        engine->ensureLoaded([&](std::optional<VoiceError> e) {
            error = e;
            finished = true;
        });
        if (!QTest::qWaitFor([&] { return finished; }, 5000)) qFatal("no answer");
        return error;
    }
    std::variant<SpeechEngine::Text, VoiceError>
    transcribe(std::optional<VoiceLang> locale, VoiceLang fallback = VoiceLang::en,
               std::vector<float> pcm = std::vector<float>(16000, 0.f)) {
        std::optional<std::variant<SpeechEngine::Text, VoiceError>> answer;
        engine->transcribe(std::move(pcm), locale, fallback,
                           [&](std::variant<SpeechEngine::Text, VoiceError> r) { answer = r; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) qFatal("no answer");
        return *answer;
    }
    std::variant<SpeechEngine::Segments, VoiceError>
    transcribeSegments(std::optional<VoiceLang> locale) {
        std::optional<std::variant<SpeechEngine::Segments, VoiceError>> answer;
        engine->transcribeSegments(
            std::vector<float>(16000, 0.f), locale, VoiceLang::en,
            [&](std::variant<SpeechEngine::Segments, VoiceError> r) { answer = r; });
        if (!QTest::qWaitFor([&] { return answer.has_value(); }, 5000)) qFatal("no answer");
        return *answer;
    }
};

SpeechTranscription texts(const QStringList& list, const QString& language = "en") {
    SpeechTranscription t;
    for (const QString& text : list)
        t.results.push_back(result(text, language));
    return t;
}

} // namespace

class TestVoiceEngine : public QObject {
    Q_OBJECT
private slots:
    void cleaning_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clean");
        QTest::newRow("plain") << "hello world"
                               << "hello world";
        QTest::newRow("square") << "[music]"
                                << "";
        QTest::newRow("round") << "(laughs) ok"
                               << "ok";
        QTest::newRow("mixed") << "a [noise) b"
                               << "a  b";
        QTest::newRow("inner spaces stay") << "a [x] b"
                                           << "a  b";
        QTest::newRow("several") << "[a] one (b) two [c]"
                                 << "one  two";
        QTest::newRow("nested opens") << "x [a (b] y"
                                      << "x  y";
        QTest::newRow("unclosed") << "x [still"
                                  << "x [still";
        QTest::newRow("close first") << "x ] y ("
                                     << "x ] y (";
        QTest::newRow("over lines") << "a [x\ny] b"
                                    << "a  b";
        QTest::newRow("trimmed") << " \n hi \t\n"
                                 << "hi";
    }
    void cleaning() {
        QFETCH(QString, text);
        QFETCH(QString, clean);
        QCOMPARE(VoiceEngine::cleaned(text), clean);
    }

    void decodingOptions() {
        SpeechDecodingOptions expected;
        expected.task = "transcribe";
        expected.temperature = 0;
        expected.temperatureIncrementOnFallback = 0.2;
        expected.temperatureFallbackCount = 5;
        expected.sampleLength = 224;
        expected.topK = 5;
        expected.usePrefillPrompt = false;
        expected.skipSpecialTokens = false;
        expected.withoutTimestamps = false;
        expected.wordTimestamps = false;
        expected.windowClipTime = 1.0;
        expected.suppressBlank = false;
        expected.compressionRatioThreshold = 2.4;
        expected.logProbThreshold = -1.0;
        expected.firstTokenLogProbThreshold = -1.5;
        expected.noSpeechThreshold = 0.6;

        expected.language = "cs";
        expected.detectLanguage = false;
        QCOMPARE(VoiceEngine::decodingOptions(VoiceLang::cs), expected);
        expected.language = "en";
        QCOMPARE(VoiceEngine::decodingOptions(VoiceLang::en), expected);
        expected.language.reset();
        expected.detectLanguage = true;
        QCOMPARE(VoiceEngine::decodingOptions(std::nullopt), expected);
    }

    void joinedText_data() {
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("text");
        QTest::newRow("two results") << QStringList{"hello", "world [music]"} << "hello world";
        QTest::newRow("aside at a seam") << QStringList{"hello", "[music] world"} << "hello  world";
        QTest::newRow("only an aside") << QStringList{"(noise)"} << "";
        QTest::newRow("padded") << QStringList{" a ", " b\n"} << "a   b";
        QTest::newRow("none") << QStringList{} << "";
    }
    void joinedText() {
        QFETCH(QStringList, results);
        QFETCH(QString, text);
        Rig rig;
        rig.script({texts(results)});
        const auto answer = rig.transcribe(VoiceLang::en);
        QVERIFY(std::holds_alternative<SpeechEngine::Text>(answer));
        QCOMPARE(std::get<SpeechEngine::Text>(answer).text, text);
    }

    // Which decodes run with which language, and which language is reported.
    void languages_data() {
        QTest::addColumn<QString>("locale"); // "" = detect
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QStringList>("firstLanguages");  // of the first decode's results
        QTest::addColumn<QStringList>("decodeLanguages"); // "*" = detection
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QString>("text");
        QTest::newRow("fixed, engine says otherwise")
            << "cs"
            << "en" << QStringList{"de"} << QStringList{"cs"} << "cs"
            << "first";
        QTest::newRow("fixed en") << "en"
                                  << "cs" << QStringList{"cs"} << QStringList{"en"} << "en"
                                  << "first";
        QTest::newRow("detected en") << ""
                                     << "cs" << QStringList{"en"} << QStringList{"*"} << "en"
                                     << "first";
        QTest::newRow("detected cs") << ""
                                     << "en" << QStringList{"cs"} << QStringList{"*"} << "cs"
                                     << "first";
        QTest::newRow("detected de: again with the fallback")
            << ""
            << "cs" << QStringList{"de"} << QStringList{"*", "cs"} << "cs"
            << "second";
        QTest::newRow("only the first result decides")
            << ""
            << "en" << QStringList{"cs", "de"} << QStringList{"*"} << "cs"
            << "first first";
        QTest::newRow("first result unknown, second cs")
            << ""
            << "en" << QStringList{"xx", "cs"} << QStringList{"*", "en"} << "en"
            << "second";
        QTest::newRow("case matters") << ""
                                      << "cs" << QStringList{"EN"} << QStringList{"*", "cs"} << "cs"
                                      << "second";
        QTest::newRow("nothing heard") << ""
                                       << "cs" << QStringList{} << QStringList{"*"} << "en"
                                       << "";
    }
    void languages() {
        QFETCH(QString, locale);
        QFETCH(QString, fallback);
        QFETCH(QStringList, firstLanguages);
        QFETCH(QStringList, decodeLanguages);
        QFETCH(QString, reported);
        QFETCH(QString, text);
        Rig rig;
        SpeechTranscription first;
        for (const QString& language : firstLanguages)
            first.results.push_back(result("first", language));
        rig.script({first, texts({"second"}, "en")});
        const auto answer =
            rig.transcribe(voiceLang::fromRawValue(locale), *voiceLang::fromRawValue(fallback));
        QVERIFY(std::holds_alternative<SpeechEngine::Text>(answer));
        const auto& got = std::get<SpeechEngine::Text>(answer);
        QCOMPARE(voiceLang::rawValue(got.lang), reported);
        QCOMPARE(got.text, text);
        QStringList decodes;
        for (const SpeechDecodingOptions& o : rig.pipelines->pipeline->options) {
            QCOMPARE(o.detectLanguage, !o.language.has_value());
            decodes << o.language.value_or("*");
        }
        QCOMPARE(decodes, decodeLanguages);
    }

    void segments() {
        Rig rig;
        SpeechTranscription t;
        t.results.push_back(result(
            "", "cs",
            {{0.0f, 1.5f, " Ahoj [music] "}, {1.5f, 2.25f, "[BLANK_AUDIO]"}, {2.25f, 3.0f, "  "}}));
        t.results.push_back(result("", "en", {{3.0f, 29.5f, "(laughs) dobře"}}));
        rig.script({t});
        const auto answer = rig.transcribeSegments(std::nullopt);
        QVERIFY(std::holds_alternative<SpeechEngine::Segments>(answer));
        const auto& got = std::get<SpeechEngine::Segments>(answer);
        QCOMPARE(got.lang, VoiceLang::cs);
        const std::vector<MeetingSegment> expected{{0.0, 1.5, "Ahoj"}, {3.0, 29.5, "dobře"}};
        QCOMPARE(got.segments, expected);
        QVERIFY(got.timed);

        // A model that cannot place its words says so.
        SpeechTranscription untimed;
        untimed.results.push_back(result("", "en", {{0.0f, 30.0f, "all of it", false}}));
        rig.script({untimed});
        const auto whole = rig.transcribeSegments(VoiceLang::en);
        QVERIFY(std::holds_alternative<SpeechEngine::Segments>(whole));
        QVERIFY(!std::get<SpeechEngine::Segments>(whole).timed);
    }

    // A note longer than the engine hears at once goes in windows of 29.4 s that overlap by
    // a second: the first detects the language, the rest are decoded in it, and the texts
    // come in order with the shared second's words once. A window that fails fails the note.
    void longNotesAreDecodedWindowByWindow() {
        Rig rig;
        // Each sample holds its whole second; the engine names each second it hears.
        std::vector<float> pcm(70 * 16000);
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = float(i / 16000);
        std::atomic<int> failAt = -1;
        std::atomic<int> decodes = 0;
        rig.pipelines->pipeline->answerFor = [&](const std::vector<float>& heard) {
            if (decodes++ == failAt) return SpeechTranscription{{}, QStringLiteral("stopped")};
            QStringList words;
            for (int s = int(heard.front()); s <= int(heard.back()); ++s)
                words << QStringLiteral("w%1").arg(s);
            return texts({words.join(QLatin1Char(' '))}, QStringLiteral("cs"));
        };
        const auto answer = rig.transcribe(std::nullopt, VoiceLang::en, pcm);
        QVERIFY(std::holds_alternative<SpeechEngine::Text>(answer));
        QStringList expected;
        for (int s = 0; s < 70; ++s)
            expected << QStringLiteral("w%1").arg(s);
        QCOMPARE(std::get<SpeechEngine::Text>(answer).text, expected.join(QLatin1Char(' ')));
        QCOMPARE(std::get<SpeechEngine::Text>(answer).lang, VoiceLang::cs);
        QStringList languages;
        for (const SpeechDecodingOptions& o : rig.pipelines->pipeline->options)
            languages << o.language.value_or("*");
        QCOMPARE(languages, (QStringList{"*", "cs", "cs"}));

        decodes = 0;
        failAt = 1;
        QCOMPARE(std::get<VoiceError>(rig.transcribe(VoiceLang::en, VoiceLang::en, pcm)),
                 VoiceError::engineFailed("stopped"));
    }

    void loadsOnceWithProgressThenAbsent() {
        Rig rig;
        QVERIFY(!rig.load());
        QCOMPARE(rig.downloads->calls.load(), 1);
        QCOMPARE(rig.downloads->lastVariant, variant);
        QCOMPARE(rig.downloads->lastModels, models);
        QCOMPARE(rig.pipelines->calls.load(), 1);
        QCOMPARE(rig.pipelines->lastVariant, variant);
        QCOMPARE(rig.pipelines->lastFolder, models + "/" + variant);
        const Progress expected{0.0, 0.5, 1.0, std::nullopt};
        QCOMPARE(rig.heard(), expected);

        // Loaded: neither the download nor the progress sink hear of it again.
        QVERIFY(!rig.load());
        rig.script({texts({"hi"})});
        QVERIFY(std::holds_alternative<SpeechEngine::Text>(rig.transcribe(VoiceLang::en)));
        QCOMPARE(rig.downloads->calls.load(), 1);
        QCOMPARE(rig.pipelines->calls.load(), 1);
        QCOMPARE(rig.heard(), expected);
    }

    void callsDuringALoadWaitForIt() {
        Rig rig;
        rig.script({texts({"hi"})});
        int answers = 0;
        for (int i = 0; i < 3; ++i)
            rig.engine->ensureLoaded([&](std::optional<VoiceError> e) {
                QVERIFY(!e);
                ++answers;
            });
        std::optional<std::variant<SpeechEngine::Text, VoiceError>> text;
        rig.engine->transcribe({}, VoiceLang::en, VoiceLang::en,
                               [&](std::variant<SpeechEngine::Text, VoiceError> r) { text = r; });
        QTRY_COMPARE(answers, 3);
        QTRY_VERIFY(text.has_value());
        QCOMPARE(std::get<SpeechEngine::Text>(*text).text, QStringLiteral("hi"));
        QCOMPARE(rig.downloads->calls.load(), 1);
        QCOMPARE(rig.pipelines->calls.load(), 1);
        QCOMPARE(rig.heard().back(), std::optional<double>());
    }

    void failedDownloadIsRetried() {
        Rig rig;
        rig.downloads->error = "could not reach the model hub (huggingface.co): Host not found";
        const std::optional<VoiceError> error = rig.load();
        QVERIFY(error);
        QCOMPARE(error->description(), *rig.downloads->error);
        QCOMPARE(rig.pipelines->calls.load(), 0);
        // No absent value after a failed download.
        for (const auto& heard : rig.heard())
            QVERIFY(heard.has_value());
        // The decode calls see the same failure.
        const auto answer = rig.transcribe(VoiceLang::en);
        QCOMPARE(std::get<VoiceError>(answer).description(), *rig.downloads->error);

        rig.downloads->error.reset();
        QVERIFY(!rig.load());
        QCOMPARE(rig.downloads->calls.load(), 3);
        QCOMPARE(rig.pipelines->calls.load(), 1);
    }

    void failedPipelineIsRetriedFromTheDownload() {
        Rig rig;
        rig.pipelines->error = "the encoder is broken";
        const std::optional<VoiceError> error = rig.load();
        QVERIFY(error);
        QCOMPARE(*error, VoiceError::engineFailed("the encoder is broken"));
        QCOMPARE(rig.heard().back(), std::optional<double>()); // the download did finish

        rig.pipelines->error.reset();
        QVERIFY(!rig.load());
        QCOMPARE(rig.downloads->calls.load(), 2);
        QCOMPARE(rig.pipelines->calls.load(), 2);
    }

    void failedDecodeIsAnEngineFailure() {
        Rig rig;
        SpeechTranscription broken;
        broken.error = "the speech helper stopped";
        rig.script({broken});
        const auto answer = rig.transcribe(std::nullopt);
        QCOMPARE(std::get<VoiceError>(answer),
                 VoiceError::engineFailed("the speech helper stopped"));
        const auto segments = rig.transcribeSegments(VoiceLang::cs);
        QCOMPARE(std::get<VoiceError>(segments),
                 VoiceError::engineFailed("the speech helper stopped"));
    }

    // An engine made without a downloader or pipelines says so instead of hanging.
    void engineWithoutDependencies() {
        auto engine = std::make_shared<VoiceEngine>(QStringLiteral("tiny"), nullptr);
        QCOMPARE(engine->variant(), QStringLiteral("tiny"));
        std::optional<std::optional<VoiceError>> answer;
        engine->ensureLoaded([&](std::optional<VoiceError> e) { answer = e; });
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE((*answer)->kind, VoiceError::Kind::engineFailed);
        QVERIFY(!(*answer)->text.isEmpty());
    }
};

QTEST_MAIN(TestVoiceEngine)
#include "TestVoiceEngine.moc"
