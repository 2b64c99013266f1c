#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace razu {

// A speech model the user may choose: its id (also the name of its folder below the models
// folder; the size in the default's id is a name, not its size), the picker's label, the
// size of its download and a one-line note.
struct VoiceVariant {
    QString id;
    QString label;
    QString sizeLabel;
    QString note;

    friend bool operator==(const VoiceVariant&, const VoiceVariant&) = default;
};

namespace voiceModels {

inline const QString defaultVariant =
    QStringLiteral("openai_whisper-large-v3-v20240930_turbo_632MB");

// The three models, the default first.
const QList<VoiceVariant>& variants();

// A download's size as the settings show it, in decimal units: "632 MB" below a gigabyte,
// "1.0 GB" (one decimal) from there on.
QString sizeLabel(qint64 bytes);

// True when the id can name a folder of its own: not empty, no "/", no "..", no control
// characters. The id comes from the user's defaults, so it is never trusted as a path.
bool isSafeVariantId(const QString& id);

// One file of a model as published on the hub. `size` is exact unless `sizeIsEstimate`
// (then only progress uses it); `sha256` is lower-case hex, empty when not pinned here.
// Either missing value is taken from what the hub declares for the file, and a file that
// ends up with neither a size nor a hash to check is refused.
struct ModelFile {
    QString name;
    qint64 size = 0;
    QByteArray sha256;
    bool sizeIsEstimate = false;
};

// Where a variant's files come from: a hub repository at a fixed commit.
struct ModelRelease {
    QString repository; // owner/name
    QString revision;   // a commit, so the files never change under the pinned hashes
    QList<ModelFile> files;
    // Which of the files the recogniser loads (external weights sit beside their graph).
    QString encoder;
    QString decoder;
    QString tokens;

    // The sum of the file sizes (estimates included).
    qint64 totalBytes() const;
};

struct ModelCatalogueEntry {
    QString variant;
    ModelRelease release;
};
using ModelCatalogue = QList<ModelCatalogueEntry>;

// The speech engine's exports of the three variants.
const ModelCatalogue& catalogue();
std::optional<ModelRelease> release(const ModelCatalogue& catalogue, const QString& variant);

// The public model hub.
QUrl defaultHubEndpoint();
// <endpoint>/<repository>/resolve/<revision>/<file>, each part percent-encoded.
QUrl fileUrl(const QUrl& endpoint, const ModelRelease& release, const QString& fileName);

// The SHA-256 a hub declares for a stored large file (its "X-Linked-Etag" field: the hex
// digest, quoted, possibly weak); nothing when the value is not such a digest.
std::optional<QByteArray> declaredSha256(const QByteArray& headerValue);
// A byte count from a header field; nothing unless it is plain digits that fit.
std::optional<qint64> declaredSize(const QByteArray& headerValue);

// received / total as a fraction in 0...1; 0 when the total is not positive.
double progressFraction(qint64 received, qint64 total);

} // namespace voiceModels

} // namespace razu
