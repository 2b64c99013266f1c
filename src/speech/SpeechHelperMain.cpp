// brisquel-razu-speech: loads one Whisper model with sherpa-onnx and decodes the sample
// windows the application sends over stdin, answering on stdout (see
// SpeechHelperProtocol.h). It runs apart from the application because some bad inputs end
// the engine's whole process, and so that the model's memory is not the application's.
//
// Usage: brisquel-razu-speech --model FOLDER [--threads N] [--allow-unchecked-language]

#include "platform/linux/speech/SherpaOnnxApi.h"
#include "platform/linux/speech/SpeechHelperProtocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace speech = razu::platform::speech;

namespace {

struct Arguments {
    QString model;
    int threads = 2;
    bool allowUnchecked = false;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--model") && i + 1 < argc) {
            args.model = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == QLatin1String("--threads") && i + 1 < argc) {
            bool ok = false;
            args.threads = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || args.threads < 1 || args.threads > 64) return std::nullopt;
        } else if (arg == QLatin1String("--allow-unchecked-language")) {
            args.allowUnchecked = true;
        } else {
            return std::nullopt;
        }
    }
    if (args.model.isEmpty()) return std::nullopt;
    return args;
}

// The engine's configuration; the strings it points into live as long as it does.
struct EngineConfig {
    std::string encoder, decoder, tokens, language;
    SherpaOnnxOfflineRecognizerConfig config{};

    EngineConfig(const speech::ModelFiles& files, int threads)
        : encoder(files.encoder.toStdString())
        , decoder(files.decoder.toStdString())
        , tokens(files.tokens.toStdString()) {
        std::memset(&config, 0, sizeof config);
        config.feat_config.sample_rate = speech::sampleRate;
        config.feat_config.feature_dim = 80; // Whisper models bring their own
        config.model_config.whisper.encoder = encoder.c_str();
        config.model_config.whisper.decoder = decoder.c_str();
        config.model_config.whisper.language = language.c_str();
        config.model_config.whisper.task = "transcribe";
        // Models exported with cross-attention outputs give token times; others give none.
        config.model_config.whisper.enable_token_timestamps = 1;
        config.model_config.tokens = tokens.c_str();
        config.model_config.num_threads = threads;
        config.model_config.provider = "cpu";
        config.decoding_method = "greedy_search";
    }

    void setLanguage(const QString& code) {
        language = code.toStdString();
        config.model_config.whisper.language = language.c_str();
    }
};

using SpeechResultOrError = std::variant<razu::platform::SpeechResult, QString>;

SpeechResultOrError decode(const SherpaOnnxOfflineRecognizer* recognizer,
                           const std::vector<float>& samples) {
    using razu::platform::SpeechResult;
    const double duration =
        std::min(double(samples.size()) / speech::sampleRate, speech::maxDecodedSeconds);
    if (samples.empty()) return SpeechResult{};
    const auto count = static_cast<int32_t>(
        std::min<std::size_t>(samples.size(), std::numeric_limits<int32_t>::max()));

    const SherpaOnnxOfflineStream* stream = SherpaOnnxCreateOfflineStream(recognizer);
    if (!stream) return QStringLiteral("cannot create a decoding stream");
    // The engine stops a decode after 6 tokens per second of audio by default, which cuts
    // short notes of quick speech (Czech words take several tokens each). The model's own
    // context still bounds a window.
    SherpaOnnxOfflineStreamSetOption(stream, "max_tokens_per_second", "15");
    SherpaOnnxAcceptWaveformOffline(stream, speech::sampleRate, samples.data(), count);
    SherpaOnnxDecodeOfflineStream(recognizer, stream);
    const SherpaOnnxOfflineRecognizerResult* r = SherpaOnnxGetOfflineStreamResult(stream);
    if (!r) {
        SherpaOnnxDestroyOfflineStream(stream);
        return QStringLiteral("the engine gave no result");
    }

    SpeechResult result;
    result.text = QString::fromUtf8(r->text ? r->text : "").trimmed();
    result.language = QString::fromUtf8(r->lang ? r->lang : "");
    QStringList tokens;
    std::vector<float> times;
    for (int32_t i = 0; r->tokens_arr && i < r->count; ++i) {
        tokens << QString::fromUtf8(r->tokens_arr[i]);
        if (r->timestamps) times.push_back(r->timestamps[i]);
    }
    result.segments = speech::makeSegments(result.text, tokens, times, duration);
    SherpaOnnxDestroyOfflineRecognizerResult(r);
    SherpaOnnxDestroyOfflineStream(stream);
    return result;
}

int fail(int out, const QString& text, int code) {
    speech::writeFrame(out, speech::encodeError(text));
    std::fprintf(stderr, "brisquel-razu-speech: %s\n", text.toLocal8Bit().constData());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    // Ends with the application even while a decode runs: an orphan is adopted by another
    // process. (A parent-death signal would come when the thread that started the helper
    // ends, which in the application is any worker of its pool.)
    const pid_t parent = ::getppid();
    std::thread([parent] {
        while (::getppid() == parent)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::_Exit(0);
    }).detach();
    ::signal(SIGPIPE, SIG_IGN);
    // The protocol owns stdout; anything the engine prints goes to stderr instead.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
    const int in = STDIN_FILENO;

    const auto args = parseArguments(argc, argv);
    if (!args)
        return fail(out, QStringLiteral("usage: brisquel-razu-speech --model FOLDER [--threads N]"),
                    2);
    const auto files = speech::findModelFiles(args->model);
    if (const auto* error = std::get_if<QString>(&files)) return fail(out, *error, 2);

    EngineConfig engine(std::get<speech::ModelFiles>(files), args->threads);
    const SherpaOnnxOfflineRecognizer* recognizer =
        SherpaOnnxCreateOfflineRecognizer(&engine.config);
    if (!recognizer)
        return fail(out, QStringLiteral("cannot load the model in %1").arg(args->model), 3);
    if (speech::writeFrame(out, speech::encodeReady(QString::fromUtf8(
                                    SherpaOnnxGetVersionStr()))) != speech::IoStatus::ok)
        return 0;

    QByteArray payload;
    while (speech::readFrame(in, payload) == speech::IoStatus::ok) {
        const auto request = speech::decodeRequest(payload);
        QByteArray reply;
        if (!request) {
            reply = speech::encodeError(QStringLiteral("unreadable request"));
        } else if (request->language && !speech::isWhisperLanguage(*request->language) &&
                   !(request->unchecked && args->allowUnchecked)) {
            reply = speech::encodeError(
                QStringLiteral("unsupported language: %1").arg(request->language->left(16)));
        } else {
            engine.setLanguage(request->language.value_or(QString()));
            SherpaOnnxOfflineRecognizerSetConfig(recognizer, &engine.config);
            const auto result = decode(recognizer, request->samples);
            reply = std::holds_alternative<QString>(result)
                        ? speech::encodeError(std::get<QString>(result))
                        : speech::encodeResult(std::get<razu::platform::SpeechResult>(result));
        }
        if (speech::writeFrame(out, reply) != speech::IoStatus::ok) break;
    }
    SherpaOnnxDestroyOfflineRecognizer(recognizer);
    return 0;
}
