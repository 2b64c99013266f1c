#include "core/day/DayWire.h"

#include "core/base/Json.h"
#include "core/base/Rfc3339.h"

namespace razu {
namespace {

template <typename T> std::optional<T> finish(const JsonReader& reader, T value, QString* error) {
    if (!reader.ok()) {
        if (error) *error = reader.error();
        return std::nullopt;
    }
    return value;
}

// A nested object decoded by its own rules; its failure becomes the reader's, under the key.
template <typename T> std::optional<T> nested(JsonReader& reader, const QString& key) {
    const auto object = reader.optionalObject(key);
    if (!object) return std::nullopt;
    QString why;
    auto value = T::fromJson(*object, &why);
    if (!value) reader.fail(QStringLiteral("\"%1\": %2").arg(key, why));
    return value;
}

// "dropped" → "workNotOptedIn": a count of secondary interest, so nothing about it may cost
// the persona object.
qint64 droppedWorkNotOptedIn(const QJsonObject& object) {
    const QJsonValue dropped = object.value(QStringLiteral("dropped"));
    if (!dropped.isObject()) return 0;
    JsonReader reader(dropped.toObject());
    const auto count = reader.optionalInt(QStringLiteral("workNotOptedIn"));
    return reader.ok() ? count.value_or(0) : 0;
}

} // namespace

std::optional<QString> RewindStatus::Tavi::blockedLine() const {
    if (!blocked || blocked->isEmpty()) return std::nullopt;
    const QString code = *blocked;
    QString reason;
    if (code == QLatin1String("no_backend"))
        reason = QStringLiteral("no AI backend on this server");
    else if (code == QLatin1String("rewind_forbidden"))
        reason = QStringLiteral("Rewind is off for your organization");
    else if (code == QLatin1String("vetoed"))
        reason = QStringLiteral("your organization switched Rewind Today off");
    else if (code == QLatin1String("ai_off"))
        reason = QStringLiteral("AI is switched off for this workspace");
    else
        reason = code;
    return QStringLiteral("tavi is idle \u00b7 ") + reason;
}

std::optional<RewindStatus::Tavi> RewindStatus::Tavi::fromJson(const QJsonObject& object,
                                                               QString* error) {
    JsonReader reader(object);
    Tavi tavi;
    tavi.enabled = reader.optionalBool(QStringLiteral("enabled"));
    tavi.blocked = reader.optionalString(QStringLiteral("blocked"));
    tavi.lastPassAt = reader.optionalString(QStringLiteral("lastPassAt"));
    tavi.nextPassAt = reader.optionalString(QStringLiteral("nextPassAt"));
    tavi.missed = reader.integer(QStringLiteral("missed"), 0);
    tavi.open = reader.integer(QStringLiteral("open"), 0);
    tavi.workNotOptedIn = droppedWorkNotOptedIn(object);
    return finish(reader, std::move(tavi), error);
}

bool RewindStatus::outdates(const RewindSettings& settings, bool orgForbidden) const {
    if (settingsVersion && *settingsVersion != settings.version) return true;
    if (enabled != settings.capture.enabled) return true;
    // Both believing the organization forbids Rewind and the service allowing it, and the
    // reverse, mean the local block is stale.
    return orgForbidden == allowed;
}

std::optional<RewindStatus> RewindStatus::fromJson(const QJsonObject& object, QString* error) {
    JsonReader reader(object);
    RewindStatus status;
    status.enabled = reader.boolean(QStringLiteral("enabled"), false);
    status.allowed = reader.boolean(QStringLiteral("allowed"), true);
    status.settingsVersion = reader.optionalInt(QStringLiteral("settingsVersion"));
    status.frames = reader.integer(QStringLiteral("frames"), 0);
    status.activeSec = reader.integer(QStringLiteral("activeSec"), 0);
    status.lastFrameAt = reader.optionalString(QStringLiteral("lastFrameAt"));
    status.tavi = nested<Tavi>(reader, QStringLiteral("tavi"));
    return finish(reader, std::move(status), error);
}

std::optional<QDateTime> DiaryStatus::lastEntryDate() const {
    if (!lastEntry) return std::nullopt;
    // Whole seconds only: the date-time ends at index 19 with the zone designator.
    if (lastEntry->size() > 19 && lastEntry->at(19) == QLatin1Char('.')) return std::nullopt;
    return parseRfc3339(*lastEntry);
}

std::optional<DiaryStatus> DiaryStatus::fromJson(const QJsonObject& object, QString* error) {
    // The reader keeps the first failure, so reading in this order reports the key that
    // would have ended decoding first.
    JsonReader reader(object);
    DiaryStatus status;
    status.date = reader.requiredString(QStringLiteral("date"));
    status.board = reader.requiredString(QStringLiteral("board"));
    status.title = reader.requiredString(QStringLiteral("title"));
    status.url = reader.requiredString(QStringLiteral("url"));
    status.exists = reader.requiredBool(QStringLiteral("exists"));
    status.cards = reader.requiredInt(QStringLiteral("cards"));
    status.open = reader.requiredInt(QStringLiteral("open"));
    status.working = reader.requiredInt(QStringLiteral("working"));
    status.tavi = reader.requiredString(QStringLiteral("tavi"));
    status.rewind = nested<RewindStatus>(reader, QStringLiteral("rewind"));
    status.lastEntry = reader.optionalString(QStringLiteral("last_entry"));
    status.reviewNote = reader.optionalString(QStringLiteral("review_note"));
    return finish(reader, std::move(status), error);
}

std::optional<DiaryStatus> DiaryStatus::decode(const QByteArray& bytes, QString* error) {
    const auto object = parseJsonObject(bytes, error);
    if (!object) return std::nullopt;
    return fromJson(*object, error);
}

RewindRowInput::RewindRowInput(bool enabled, RewindGate::Verdict verdict, bool orgForbidden,
                               qint64 framesToday, qint64 bufferedFrames, qint64 bufferedBytes,
                               std::optional<QString> lastError)
    : enabled(enabled)
    , verdict(std::move(verdict))
    , orgForbidden(orgForbidden)
    , framesToday(framesToday)
    , bufferedFrames(bufferedFrames)
    , bufferedBytes(bufferedBytes)
    , lastError(std::move(lastError)) {}

RewindRowInput RewindRowInput::fromCapture(bool captureEnabled, const RewindCaptureState& state) {
    return RewindRowInput(captureEnabled, state.verdict, state.orgForbidden, state.framesToday, 0,
                          0, state.lastError);
}

RewindRowInput RewindRowInput::withBuffered(const OutboxStore::Snapshot& snapshot) const {
    RewindRowInput copy = *this;
    copy.bufferedFrames = snapshot.frameCount;
    copy.bufferedBytes = snapshot.frameBytes;
    return copy;
}

} // namespace razu
