#include "core/service/OutboxPayload.h"

#include "core/base/Files.h"
#include "core/base/Json.h"
#include "core/base/Rfc3339.h"

#include <QJsonArray>

namespace razu {
namespace {

void insertOptional(QJsonObject& object, const char* key, const std::optional<QString>& value) {
    if (value) object.insert(QLatin1String(key), *value);
}

QJsonObject encodePart(const OutboxPayload::Part& part) {
    QJsonObject object;
    object.insert(QStringLiteral("type"), part.type);
    insertOptional(object, "file", part.file);
    insertOptional(object, "filename", part.filename);
    insertOptional(object, "contentType", part.contentType);
    insertOptional(object, "text", part.text);
    return object;
}

std::optional<OutboxPayload::Part> decodePart(const QJsonValue& value, QString* error) {
    if (!value.isObject()) {
        *error = QStringLiteral("a part is not an object");
        return std::nullopt;
    }
    JsonReader reader(value.toObject());
    OutboxPayload::Part part;
    part.type = reader.requiredString(QStringLiteral("type"));
    part.file = reader.optionalString(QStringLiteral("file"));
    part.filename = reader.optionalString(QStringLiteral("filename"));
    part.contentType = reader.optionalString(QStringLiteral("contentType"));
    part.text = reader.optionalString(QStringLiteral("text"));
    if (!reader.ok()) {
        *error = QStringLiteral("part: ") + reader.error();
        return std::nullopt;
    }
    return part;
}

} // namespace

QByteArray OutboxPayload::encode() const {
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kind);
    object.insert(QStringLiteral("createdAt"), isoString(createdAt));
    object.insert(QStringLiteral("clientRef"), clientRef);
    object.insert(QStringLiteral("actor"), actor);
    QJsonArray partArray;
    for (const Part& part : parts)
        partArray.append(encodePart(part));
    object.insert(QStringLiteral("parts"), partArray);
    if (context) object.insert(QStringLiteral("context"), context->toJsonObject());
    insertOptional(object, "type", type);
    if (fields) {
        QJsonObject fieldObject;
        for (auto it = fields->constBegin(); it != fields->constEnd(); ++it)
            fieldObject.insert(it.key(), it.value());
        object.insert(QStringLiteral("fields"), fieldObject);
    }
    insertOptional(object, "owner", owner);
    return encodeJson(object, /*pretty=*/true);
}

std::optional<OutboxPayload> OutboxPayload::decode(const QByteArray& bytes, QString* error) {
    QString why;
    const auto object = parseJsonObject(bytes, &why);
    auto failed = [&](const QString& reason) -> std::optional<OutboxPayload> {
        if (error) *error = reason;
        return std::nullopt;
    };
    if (!object) return failed(why);

    JsonReader reader(*object);
    OutboxPayload payload;
    payload.kind = reader.requiredString(QStringLiteral("kind"));
    payload.createdAt = reader.requiredDate(QStringLiteral("createdAt"));
    payload.clientRef = reader.requiredString(QStringLiteral("clientRef"));
    payload.actor = reader.requiredString(QStringLiteral("actor"));
    const QJsonArray partArray = reader.requiredArray(QStringLiteral("parts"));
    const auto contextObject = reader.optionalObject(QStringLiteral("context"));
    payload.type = reader.optionalString(QStringLiteral("type"));
    payload.fields = reader.optionalStringMap(QStringLiteral("fields"));
    payload.owner = reader.optionalString(QStringLiteral("owner"));
    if (!reader.ok()) return failed(reader.error());

    for (const QJsonValue& value : partArray) {
        auto part = decodePart(value, &why);
        if (!part) return failed(why);
        payload.parts.append(*part);
    }
    if (contextObject) {
        payload.context = CaptureContext::fromJsonObject(*contextObject, &why);
        if (!payload.context) return failed(why);
    }
    return payload;
}

std::optional<QByteArray> OutboxItemHandle::blob(const QString& fileName) const {
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return std::nullopt;
    return files::readFile(directory + QLatin1Char('/') + fileName);
}

} // namespace razu
