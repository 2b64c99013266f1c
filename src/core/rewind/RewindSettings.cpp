#include "core/rewind/RewindSettings.h"

#include "core/base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace razu {

namespace {

QString joinPath(const QString& path, const QString& key) {
    return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

// One object being decoded. Keeps the first failure, whether it came from a member of
// this object or from a nested group, and names where it happened ("tavi.vision: ...").
class GroupReader {
public:
    GroupReader(const QJsonObject& object, QString path)
        : reader_(object)
        , path_(std::move(path)) {}

    bool flag(const QString& key, bool fallback) { return reader_.boolean(key, fallback); }
    double number(const QString& key, double fallback) { return reader_.number(key, fallback); }
    qint64 integer(const QString& key, qint64 fallback) { return reader_.integer(key, fallback); }
    QString text(const QString& key, const QString& fallback) {
        return reader_.string(key, fallback);
    }

    QStringList texts(const QString& key, const QStringList& fallback) {
        const auto array = reader_.optionalArray(key);
        if (!array) return fallback;
        QStringList list;
        list.reserve(array->size());
        for (const QJsonValue& element : *array) {
            if (!element.isString()) {
                reader_.fail(QStringLiteral("\"%1\" is not an array of strings").arg(key));
                return fallback;
            }
            list.append(element.toString());
        }
        return list;
    }

    // A nested group: absent or null takes the whole default group, a present object is
    // decoded with the group's own defaults for its missing keys.
    template <typename Group>
    Group group(const QString& key, const Group& fallback,
                RewindSettingsResult<Group> (*decode)(const QJsonObject&, const QString&)) {
        const auto object = reader_.optionalObject(key);
        if (!object) return fallback;
        auto decoded = decode(*object, joinPath(path_, key));
        if (const auto* error = std::get_if<RewindSettingsError>(&decoded)) {
            if (reader_.ok() && !nestedError_) nestedError_ = *error;
            return fallback;
        }
        return std::get<Group>(std::move(decoded));
    }

    std::optional<RewindSettingsError> error() const {
        // A nested failure is only recorded while this reader is still clean, so when
        // both are set the nested one came first.
        if (nestedError_) return nestedError_;
        if (reader_.ok()) return std::nullopt;
        return RewindSettingsError{
            path_.isEmpty() ? reader_.error() : path_ + QStringLiteral(": ") + reader_.error()};
    }

    template <typename T> RewindSettingsResult<T> result(T value) const {
        if (auto failure = error()) return *failure;
        return value;
    }

private:
    JsonReader reader_;
    QString path_;
    std::optional<RewindSettingsError> nestedError_;
};

// The decoders carry the key path of their object for error texts; the public fromJson
// functions start at the top.
RewindSettingsResult<RewindSettings::Exclusions> decodeExclusions(const QJsonObject& object,
                                                                  const QString& path) {
    const RewindSettings::Exclusions d;
    GroupReader r(object, path);
    RewindSettings::Exclusions value;
    value.apps = r.texts(QStringLiteral("apps"), d.apps);
    value.sites = r.texts(QStringLiteral("sites"), d.sites);
    return r.result(value);
}

RewindSettingsResult<RewindSettings::Capture> decodeCapture(const QJsonObject& object,
                                                            const QString& path) {
    const RewindSettings::Capture d;
    GroupReader r(object, path);
    RewindSettings::Capture value;
    value.enabled = r.flag(QStringLiteral("enabled"), d.enabled);
    value.sampleSec = r.number(QStringLiteral("sampleSec"), d.sampleSec);
    value.maxGapMin = r.number(QStringLiteral("maxGapMin"), d.maxGapMin);
    value.idleSec = r.number(QStringLiteral("idleSec"), d.idleSec);
    value.exclusions = r.group(QStringLiteral("exclusions"), d.exclusions, &decodeExclusions);
    value.scrubSecrets = r.flag(QStringLiteral("scrubSecrets"), d.scrubSecrets);
    value.pauseInMeetings = r.flag(QStringLiteral("pauseInMeetings"), d.pauseInMeetings);
    return r.result(value);
}

RewindSettingsResult<RewindSettings::Vision> decodeVision(const QJsonObject& object,
                                                          const QString& path) {
    const RewindSettings::Vision d;
    GroupReader r(object, path);
    RewindSettings::Vision value;
    value.enabled = r.flag(QStringLiteral("enabled"), d.enabled);
    value.keyframesPerWindow =
        r.integer(QStringLiteral("keyframesPerWindow"), d.keyframesPerWindow);
    return r.result(value);
}

RewindSettingsResult<RewindSettings::Models> decodeModels(const QJsonObject& object,
                                                          const QString& path) {
    const RewindSettings::Models d;
    GroupReader r(object, path);
    RewindSettings::Models value;
    value.pass = r.text(QStringLiteral("pass"), d.pass);
    value.review = r.text(QStringLiteral("review"), d.review);
    return r.result(value);
}

RewindSettingsResult<RewindSettings::Outputs> decodeOutputs(const QJsonObject& object,
                                                            const QString& path) {
    const RewindSettings::Outputs d;
    GroupReader r(object, path);
    RewindSettings::Outputs value;
    value.dayMemory = r.flag(QStringLiteral("dayMemory"), d.dayMemory);
    value.unfinished = r.flag(QStringLiteral("unfinished"), d.unfinished);
    value.links = r.flag(QStringLiteral("links"), d.links);
    value.intake = r.flag(QStringLiteral("intake"), d.intake);
    value.memory = r.flag(QStringLiteral("memory"), d.memory);
    value.worktime = r.flag(QStringLiteral("worktime"), d.worktime);
    return r.result(value);
}

RewindSettingsResult<RewindSettings::Missed> decodeMissed(const QJsonObject& object,
                                                          const QString& path) {
    const RewindSettings::Missed d;
    GroupReader r(object, path);
    RewindSettings::Missed value;
    value.team = r.flag(QStringLiteral("team"), d.team);
    value.seen = r.flag(QStringLiteral("seen"), d.seen);
    value.meetings = r.flag(QStringLiteral("meetings"), d.meetings);
    return r.result(value);
}

RewindSettingsResult<RewindSettings::Tavi> decodeTavi(const QJsonObject& object,
                                                      const QString& path) {
    const RewindSettings::Tavi d;
    GroupReader r(object, path);
    RewindSettings::Tavi value;
    value.enabled = r.flag(QStringLiteral("enabled"), d.enabled);
    value.passMin = r.integer(QStringLiteral("passMin"), d.passMin);
    value.closeAt = r.text(QStringLiteral("closeAt"), d.closeAt);
    value.vision = r.group(QStringLiteral("vision"), d.vision, &decodeVision);
    value.models = r.group(QStringLiteral("models"), d.models, &decodeModels);
    value.outputs = r.group(QStringLiteral("outputs"), d.outputs, &decodeOutputs);
    value.missed = r.group(QStringLiteral("missed"), d.missed, &decodeMissed);
    return r.result(value);
}

RewindSettingsResult<RewindSettings> decodeSettings(const QJsonObject& object,
                                                    const QString& path) {
    const RewindSettings& d = RewindSettings::defaults();
    GroupReader r(object, path);
    RewindSettings value;
    value.version = r.integer(QStringLiteral("version"), d.version);
    value.capture = r.group(QStringLiteral("capture"), d.capture, &decodeCapture);
    value.retentionDays = r.integer(QStringLiteral("retentionDays"), d.retentionDays);
    value.tavi = r.group(QStringLiteral("tavi"), d.tavi, &decodeTavi);
    return r.result(value);
}

// The top-level value of a downloaded document, which must be an object.
RewindSettingsResult<QJsonObject> readObject(const QByteArray& bytes) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return RewindSettingsError{QStringLiteral("the data is not valid JSON (%1 at offset %2)")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset)};
    }
    if (!document.isObject())
        return RewindSettingsError{QStringLiteral("the document is not a JSON object")};
    return document.object();
}

QJsonArray toArray(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

} // namespace

// --- encoding ---------------------------------------------------------------------------

QJsonObject RewindSettings::Exclusions::toJson() const {
    return {{QStringLiteral("apps"), toArray(apps)}, {QStringLiteral("sites"), toArray(sites)}};
}

QJsonObject RewindSettings::Capture::toJson() const {
    return {
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("sampleSec"), sampleSec},
        {QStringLiteral("maxGapMin"), maxGapMin},
        {QStringLiteral("idleSec"), idleSec},
        {QStringLiteral("exclusions"), exclusions.toJson()},
        {QStringLiteral("scrubSecrets"), scrubSecrets},
        {QStringLiteral("pauseInMeetings"), pauseInMeetings},
    };
}

QJsonObject RewindSettings::Vision::toJson() const {
    return {{QStringLiteral("enabled"), enabled},
            {QStringLiteral("keyframesPerWindow"), keyframesPerWindow}};
}

QJsonObject RewindSettings::Models::toJson() const {
    return {{QStringLiteral("pass"), pass}, {QStringLiteral("review"), review}};
}

QJsonObject RewindSettings::Outputs::toJson() const {
    return {
        {QStringLiteral("dayMemory"), dayMemory}, {QStringLiteral("unfinished"), unfinished},
        {QStringLiteral("links"), links},         {QStringLiteral("intake"), intake},
        {QStringLiteral("memory"), memory},       {QStringLiteral("worktime"), worktime},
    };
}

QJsonObject RewindSettings::Missed::toJson() const {
    return {{QStringLiteral("team"), team},
            {QStringLiteral("seen"), seen},
            {QStringLiteral("meetings"), meetings}};
}

QJsonObject RewindSettings::Tavi::toJson() const {
    return {
        {QStringLiteral("enabled"), enabled},        {QStringLiteral("passMin"), passMin},
        {QStringLiteral("closeAt"), closeAt},        {QStringLiteral("vision"), vision.toJson()},
        {QStringLiteral("models"), models.toJson()}, {QStringLiteral("outputs"), outputs.toJson()},
        {QStringLiteral("missed"), missed.toJson()},
    };
}

QJsonObject RewindSettings::toJson() const {
    return {
        {QStringLiteral("version"), version},
        {QStringLiteral("capture"), capture.toJson()},
        {QStringLiteral("retentionDays"), retentionDays},
        {QStringLiteral("tavi"), tavi.toJson()},
    };
}

RewindSettingsResult<QByteArray> RewindSettings::encoded() const {
    // The JSON writer would quietly turn these into null, which the service would then
    // read as the default: refuse instead, so nothing is sent.
    const std::pair<const char*, double> numbers[] = {
        {"capture.sampleSec", capture.sampleSec},
        {"capture.maxGapMin", capture.maxGapMin},
        {"capture.idleSec", capture.idleSec},
    };
    for (const auto& [path, number] : numbers) {
        if (!std::isfinite(number)) {
            return RewindSettingsError{QStringLiteral("%1: %2 cannot be written as a JSON number")
                                           .arg(QLatin1String(path), QString::number(number))};
        }
    }
    return encodeJson(toJson());
}

// --- decoding ---------------------------------------------------------------------------

const RewindSettings& RewindSettings::defaults() {
    static const RewindSettings document{};
    return document;
}

RewindSettingsResult<RewindSettings::Exclusions>
RewindSettings::Exclusions::fromJson(const QJsonObject& object) {
    return decodeExclusions(object, QStringLiteral("exclusions"));
}

RewindSettingsResult<RewindSettings::Capture>
RewindSettings::Capture::fromJson(const QJsonObject& object) {
    return decodeCapture(object, QStringLiteral("capture"));
}

RewindSettingsResult<RewindSettings::Vision>
RewindSettings::Vision::fromJson(const QJsonObject& object) {
    return decodeVision(object, QStringLiteral("vision"));
}

RewindSettingsResult<RewindSettings::Models>
RewindSettings::Models::fromJson(const QJsonObject& object) {
    return decodeModels(object, QStringLiteral("models"));
}

RewindSettingsResult<RewindSettings::Outputs>
RewindSettings::Outputs::fromJson(const QJsonObject& object) {
    return decodeOutputs(object, QStringLiteral("outputs"));
}

RewindSettingsResult<RewindSettings::Missed>
RewindSettings::Missed::fromJson(const QJsonObject& object) {
    return decodeMissed(object, QStringLiteral("missed"));
}

RewindSettingsResult<RewindSettings::Tavi>
RewindSettings::Tavi::fromJson(const QJsonObject& object) {
    return decodeTavi(object, QStringLiteral("tavi"));
}

RewindSettingsResult<RewindSettings> RewindSettings::fromJson(const QJsonObject& object) {
    return decodeSettings(object, QString());
}

RewindSettingsResult<RewindSettings> RewindSettings::decode(const QByteArray& bytes) {
    auto object = readObject(bytes);
    if (auto* error = std::get_if<RewindSettingsError>(&object)) return *error;
    return fromJson(std::get<QJsonObject>(object));
}

RewindSettingsResult<LoadedRewindSettings> LoadedRewindSettings::decode(const QByteArray& bytes) {
    auto parsed = readObject(bytes);
    if (auto* error = std::get_if<RewindSettingsError>(&parsed)) return *error;
    const QJsonObject& object = std::get<QJsonObject>(parsed);

    JsonReader policy(object);
    const std::optional<bool> allowed = policy.optionalBool(QStringLiteral("allowed"));
    if (!policy.ok()) return RewindSettingsError{policy.error()};

    auto settings = RewindSettings::fromJson(object);
    if (auto* error = std::get_if<RewindSettingsError>(&settings)) return *error;
    return LoadedRewindSettings{std::get<RewindSettings>(std::move(settings)), bytes,
                                allowed.value_or(true)};
}

} // namespace razu
