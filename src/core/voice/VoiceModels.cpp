#include "core/voice/VoiceModels.h"

#include <algorithm>
#include <cmath>

namespace razu::voiceModels {

const QList<VoiceVariant>& variants() {
    // The size shown is what the download brings, from the files of each variant's export.
    const auto size = [](const QString& id) {
        const std::optional<ModelRelease> files = release(catalogue(), id);
        return files ? sizeLabel(files->totalBytes()) : QString();
    };
    static const QList<VoiceVariant> table{
        {defaultVariant, QStringLiteral("large-v3 turbo (quantized)"), size(defaultVariant),
         QStringLiteral("fastest decode — the default")},
        {QStringLiteral("openai_whisper-large-v3-v20240930"), QStringLiteral("large-v3 turbo"),
         size(QStringLiteral("openai_whisper-large-v3-v20240930")),
         QStringLiteral("more accurate Czech, still fast")},
        {QStringLiteral("openai_whisper-large-v3"), QStringLiteral("large-v3"),
         size(QStringLiteral("openai_whisper-large-v3")),
         QStringLiteral("best accuracy, 2–3× slower decode")},
    };
    return table;
}

QString sizeLabel(qint64 bytes) {
    constexpr double mb = 1000.0 * 1000.0;
    constexpr double gb = 1000.0 * mb;
    if (bytes >= 999.5 * mb)
        return QString::number(double(bytes) / gb, 'f', 1) + QStringLiteral(" GB");
    return QString::number(std::llround(double(std::max<qint64>(bytes, 0)) / mb)) +
           QStringLiteral(" MB");
}

bool isSafeVariantId(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.contains(QLatin1String("..")))
        return false;
    return std::none_of(id.cbegin(), id.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

qint64 ModelRelease::totalBytes() const {
    qint64 total = 0;
    for (const ModelFile& file : files)
        total += std::max<qint64>(file.size, 0);
    return total;
}

namespace {

// The turbo model's token table is the multilingual one every export shares.
const QByteArray multilingualTokensSha256 =
    "b34b360dbb493e781e479794586d661700670d65564001f23024971d1f2fa126";
constexpr qint64 multilingualTokensSize = 816730;

const QString turboRepository = QStringLiteral("csukuangfj/sherpa-onnx-whisper-turbo");
const QString turboRevision = QStringLiteral("2ca6ff69fc878651b770880507669577ac41c2ff");
const QString largeRepository = QStringLiteral("csukuangfj/sherpa-onnx-whisper-large-v3");
const QString largeRevision = QStringLiteral("2a6507094dd6020d939d78e3f1834a1d06267fca");

} // namespace

const ModelCatalogue& catalogue() {
    static const ModelCatalogue table{
        {defaultVariant,
         {turboRepository,
          turboRevision,
          {
              {QStringLiteral("turbo-encoder.int8.onnx"), 674716297,
               "b02dcdf54f348741e93fe732b67d933c8dcb6735655f710640143081db38878b"},
              {QStringLiteral("turbo-decoder.int8.onnx"), 361080764,
               "20accd02388482eb3a46bd615631adfdc85e1eb2c7db9ea3f02a40ffe6b81547"},
              {QStringLiteral("turbo-tokens.txt"), multilingualTokensSize,
               multilingualTokensSha256},
          },
          QStringLiteral("turbo-encoder.int8.onnx"),
          QStringLiteral("turbo-decoder.int8.onnx"),
          QStringLiteral("turbo-tokens.txt")}},
        {QStringLiteral("openai_whisper-large-v3-v20240930"),
         {turboRepository,
          turboRevision,
          {
              {QStringLiteral("turbo-encoder.onnx"), 735920,
               "1b960f278564fb8bbacd544d4f85f4dd6d8a64d3aa89543d8f2c4021c926f976"},
              {QStringLiteral("turbo-encoder.weights"), 2600325120,
               "746f879ecf066450ab0cdecc05383380b85157270ff6c0a9fb7cfdd917036e12"},
              {QStringLiteral("turbo-decoder.onnx"), 636209532,
               "b24db5d90fa230c5eaa6b823d74862ced9e0d1dc3e01ec46601968e8db0e09ec"},
              {QStringLiteral("turbo-tokens.txt"), multilingualTokensSize,
               multilingualTokensSha256},
          },
          QStringLiteral("turbo-encoder.onnx"),
          QStringLiteral("turbo-decoder.onnx"),
          QStringLiteral("turbo-tokens.txt")}},
        // Only the encoder graph's digest and the token table are pinned for large-v3; the
        // other sizes are the hub's rounded ones, and the hub's declared size and digest
        // are checked for those files.
        {QStringLiteral("openai_whisper-large-v3"),
         {largeRepository,
          largeRevision,
          {
              {QStringLiteral("large-v3-encoder.onnx"), 762000,
               "a55051fb0570a1a1c1d05b57988b949bf029fee2bd218245250720353076b756", true},
              {QStringLiteral("large-v3-encoder.weights"), 2970000000, {}, true},
              {QStringLiteral("large-v3-decoder.onnx"), 2840000, {}, true},
              {QStringLiteral("large-v3-decoder.weights"), 3210000000, {}, true},
              {QStringLiteral("large-v3-tokens.txt"), multilingualTokensSize,
               multilingualTokensSha256},
          },
          QStringLiteral("large-v3-encoder.onnx"),
          QStringLiteral("large-v3-decoder.onnx"),
          QStringLiteral("large-v3-tokens.txt")}},
    };
    return table;
}

std::optional<ModelRelease> release(const ModelCatalogue& catalogue, const QString& variant) {
    for (const ModelCatalogueEntry& entry : catalogue)
        if (entry.variant == variant) return entry.release;
    return std::nullopt;
}

QUrl defaultHubEndpoint() {
    return QUrl(QStringLiteral("https://huggingface.co"));
}

QUrl fileUrl(const QUrl& endpoint, const ModelRelease& release, const QString& fileName) {
    QString path = endpoint.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const auto segment = [](const QString& text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text));
    };
    const QStringList owner = release.repository.split(QLatin1Char('/'));
    for (const QString& part : owner)
        path += QLatin1Char('/') + segment(part);
    path += QStringLiteral("/resolve/") + segment(release.revision) + QLatin1Char('/') +
            segment(fileName);
    QUrl url = endpoint;
    url.setPath(path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

std::optional<QByteArray> declaredSha256(const QByteArray& headerValue) {
    QByteArray value = headerValue.trimmed();
    if (value.startsWith("W/")) value = value.mid(2);
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    if (value.size() != 64) return std::nullopt;
    value = value.toLower();
    const bool hex = std::all_of(value.cbegin(), value.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    return hex ? std::optional<QByteArray>(value) : std::nullopt;
}

std::optional<qint64> declaredSize(const QByteArray& headerValue) {
    const QByteArray value = headerValue.trimmed();
    if (value.isEmpty() || value.size() > 18) return std::nullopt;
    if (!std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return value.toLongLong();
}

double progressFraction(qint64 received, qint64 total) {
    if (total <= 0 || received <= 0) return 0;
    return std::min(1.0, static_cast<double>(received) / static_cast<double>(total));
}

} // namespace razu::voiceModels
