#include "app/voice/VoiceEngine.h"

#include "core/base/Defaults.h"
#include "core/base/MainQueue.h"
#include "core/base/Paths.h"
#include "core/voice/SpeechWindows.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace razu {

namespace {

const QString notLoadedText = QStringLiteral("whisper not loaded");
const QString unavailableText = QStringLiteral("the speech engine is not available");

} // namespace

VoiceEngine::Maker VoiceEngine::maker(Deps deps) {
    return [deps = std::move(deps)](QString variant,
                                    ProgressSink onProgress) -> std::shared_ptr<SpeechEngine> {
        return std::make_shared<VoiceEngine>(deps, std::move(variant), std::move(onProgress));
    };
}

VoiceEngine::VoiceEngine(Deps deps, QString variant, ProgressSink onProgress)
    : deps_(std::move(deps))
    , variant_(std::move(variant))
    , onProgress_(std::move(onProgress))
    , queue_(std::make_shared<SerialQueue>(QStringLiteral("brisquel.razu.voice.engine"))) {}

VoiceEngine::VoiceEngine(QString variant, std::function<void(double)> onProgress)
    : VoiceEngine(Deps{}, std::move(variant),
                  [onProgress = std::move(onProgress)](std::optional<double> fraction) {
                      if (onProgress && fraction) onProgress(*fraction);
                  }) {}

VoiceEngine::~VoiceEngine() = default;

void VoiceEngine::ensureLoaded(std::function<void(std::optional<VoiceError>)> done) {
    queue_->async([self = shared_from_this(), done = std::move(done)] {
        self->load([done](const std::optional<VoiceError>& error) {
            if (done) onMain([done, error] { done(error); });
        });
    });
}

void VoiceEngine::transcribe(std::vector<float> pcm, std::optional<VoiceLang> locale,
                             VoiceLang fallback,
                             std::function<void(std::variant<Text, VoiceError>)> done) {
    queue_->async([self = shared_from_this(), pcm = std::move(pcm), locale, fallback,
                   done = std::move(done)]() mutable {
        self->load([self, pcm = std::move(pcm), locale, fallback,
                    done = std::move(done)](const std::optional<VoiceError>& error) {
            std::variant<Text, VoiceError> result = VoiceError::engineFailed({});
            if (error)
                result = *error;
            else
                result = self->decodeText(pcm, locale, fallback);
            if (done) onMain([done, result] { done(result); });
        });
    });
}

std::variant<SpeechEngine::Text, VoiceError>
VoiceEngine::decodeText(const std::vector<float>& pcm, std::optional<VoiceLang> locale,
                        VoiceLang fallback) {
    const auto joined = [](const std::vector<platform::SpeechResult>& results) {
        QStringList texts;
        for (const platform::SpeechResult& r : results)
            texts << r.text;
        return texts.join(QLatin1Char(' ')).trimmed();
    };
    const QList<ChunkWindow> windows =
        speechWindows::cut(0, qint64(pcm.size()), qint64(platform::longestSpeechSamples),
                           qint64(longSpeechOverlapSamples));
    if (windows.size() <= 1) {
        auto decoded = decode(pcm, locale, fallback);
        if (auto* error = std::get_if<VoiceError>(&decoded)) return *error;
        const Decoded& d = std::get<Decoded>(decoded);
        return Text{cleaned(joined(d.results)), d.lang};
    }
    // Longer than the engine hears at once: window by window, in the language the first
    // window settled on.
    QList<speechWindows::HeardText> texts;
    VoiceLang lang = fallback;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const std::vector<float> piece(pcm.begin() + windows[i].start,
                                       pcm.begin() + windows[i].end);
        auto decoded = i == 0 ? decode(piece, locale, fallback) : decode(piece, lang, lang);
        if (auto* error = std::get_if<VoiceError>(&decoded)) return *error;
        const Decoded& d = std::get<Decoded>(decoded);
        if (i == 0) lang = d.lang;
        texts << speechWindows::HeardText{joined(d.results), windows[i].count()};
    }
    return Text{cleaned(speechWindows::join(texts, qint64(longSpeechOverlapSamples))), lang};
}

void VoiceEngine::transcribeSegments(std::vector<float> pcm, std::optional<VoiceLang> locale,
                                     VoiceLang fallback,
                                     std::function<void(std::variant<Segments, VoiceError>)> done) {
    withDecode(std::move(pcm), locale, fallback,
               [done = std::move(done)](std::variant<Decoded, VoiceError> outcome) {
                   std::variant<Segments, VoiceError> result = VoiceError::engineFailed({});
                   if (auto* error = std::get_if<VoiceError>(&outcome)) {
                       result = *error;
                   } else {
                       const Decoded& decoded = std::get<Decoded>(outcome);
                       Segments segments;
                       segments.lang = decoded.lang;
                       for (const platform::SpeechResult& r : decoded.results) {
                           for (const platform::SpeechSegment& segment : r.segments) {
                               QString text = cleaned(segment.text);
                               if (text.isEmpty()) continue;
                               if (!segment.timed) segments.timed = false;
                               segments.segments.push_back(MeetingSegment{
                                   static_cast<double>(segment.start),
                                   static_cast<double>(segment.end), std::move(text)});
                           }
                       }
                       result = std::move(segments);
                   }
                   if (done) onMain([done, result] { done(result); });
               });
}

void VoiceEngine::withDecode(std::vector<float> pcm, std::optional<VoiceLang> locale,
                             VoiceLang fallback,
                             std::function<void(std::variant<Decoded, VoiceError>)> finish) {
    queue_->async([self = shared_from_this(), pcm = std::move(pcm), locale, fallback,
                   finish = std::move(finish)]() mutable {
        self->load([self, pcm = std::move(pcm), locale, fallback,
                    finish = std::move(finish)](const std::optional<VoiceError>& error) {
            if (error)
                finish(*error);
            else
                finish(self->decode(pcm, locale, fallback));
        });
    });
}

void VoiceEngine::load(Loaded then) {
    if (pipe_) return then(std::nullopt);
    waiting_.push_back(std::move(then));
    if (waiting_.size() > 1) return; // joins the load under way

    if (!deps_.downloads) return loadFinished(VoiceError::engineFailed(unavailableText));
    const QString models = deps_.modelsFolder.isEmpty() ? modelsFolder() : deps_.modelsFolder;
    ProgressSink sink = onProgress_;
    deps_.downloads->download(
        variant_, models,
        [sink](double fraction) {
            if (sink) sink(fraction);
        },
        // The engine travels into its queue's work, so it never ends on the downloader's
        // thread.
        [self = shared_from_this()](const ModelDownload& result) mutable {
            const std::shared_ptr<SerialQueue> queue = self->queue_;
            queue->async([self = std::move(self), result] {
                if (result.error)
                    return self->loadFinished(VoiceError::engineFailed(*result.error));
                if (self->onProgress_) self->onProgress_(std::nullopt);
                if (!self->deps_.pipelines)
                    return self->loadFinished(VoiceError::engineFailed(unavailableText));
                runOnGlobalQueue([self, pipelines = self->deps_.pipelines, variant = self->variant_,
                                  folder = result.folder]() mutable {
                    platform::SpeechPipelineLoad made = pipelines->create(variant, folder);
                    const std::shared_ptr<SerialQueue> queue = self->queue_;
                    queue->async([self = std::move(self), made = std::move(made)] {
                        if (!made.pipeline)
                            return self->loadFinished(VoiceError::engineFailed(made.error.value_or(
                                QStringLiteral("the speech model could not be loaded"))));
                        self->pipe_ = made.pipeline;
                        self->loadFinished(std::nullopt);
                    });
                });
            });
        });
}

void VoiceEngine::loadFinished(const std::optional<VoiceError>& error) {
    std::vector<Loaded> waiting;
    waiting.swap(waiting_);
    for (const Loaded& then : waiting)
        then(error);
}

std::variant<VoiceEngine::Decoded, VoiceError> VoiceEngine::decode(const std::vector<float>& pcm,
                                                                   std::optional<VoiceLang> locale,
                                                                   VoiceLang fallback) {
    if (!pipe_) return VoiceError::engineFailed(notLoadedText);
    platform::SpeechTranscription first = pipe_->transcribe(pcm, decodingOptions(locale));
    if (first.error) return VoiceError::engineFailed(*first.error);
    if (locale) return Decoded{std::move(first.results), *locale};
    if (first.results.empty()) return Decoded{{}, VoiceLang::en};
    // Only the first result's language decides.
    if (const std::optional<VoiceLang> detected =
            voiceLang::fromRawValue(first.results.front().language))
        return Decoded{std::move(first.results), *detected};
    platform::SpeechTranscription second = pipe_->transcribe(pcm, decodingOptions(fallback));
    if (second.error) return VoiceError::engineFailed(*second.error);
    return Decoded{std::move(second.results), fallback};
}

platform::SpeechDecodingOptions VoiceEngine::decodingOptions(std::optional<VoiceLang> locale) {
    platform::SpeechDecodingOptions options;
    if (locale) {
        options.language = voiceLang::rawValue(*locale);
        options.detectLanguage = false;
    } else {
        options.language.reset();
        options.detectLanguage = true;
    }
    return options;
}

QString VoiceEngine::cleaned(const QString& text) {
    // An opening bracket or parenthesis, anything but a closing one, then a closing one of
    // either kind: "[music]", "(laughs)" and the mixed "[noise)".
    static const QRegularExpression aside(QStringLiteral("[\\[\\(][^\\]\\)]*[\\]\\)]"));
    QString result = text;
    result.remove(aside);
    return result.trimmed();
}

QString VoiceEngine::modelsFolder() {
    return paths::applicationSupport() + QStringLiteral("/models");
}

QString VoiceEngine::chosenVariant(const Defaults& defaults) {
    return defaults.string(QStringLiteral("voiceModel")).value_or(defaultVariant);
}

bool VoiceEngine::isDownloaded(const QString& variant) {
    return isDownloaded(variant, modelsFolder());
}

bool VoiceEngine::isDownloaded(const QString& variant, const QString& modelsFolder) {
    if (!voiceModels::isSafeVariantId(variant) || !QFileInfo(modelsFolder).isDir()) return false;
    // Without QDir::Hidden the walk neither lists nor enters hidden folders (such as a
    // download still in progress).
    QDirIterator walk(modelsFolder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        if (walk.fileName() == variant) return true;
    }
    return false;
}

} // namespace razu
