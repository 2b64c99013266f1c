#include "core/service/OutboxPayload.h"

#include "core/base/Json.h"
#include "core/base/Rfc3339.h"

#include <QFile>
#include <QJsonArray>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace razu {
namespace {

// The extension of a file name as a path-extension rule gives it: the text after the
// last dot of the last component, none for a name without a dot or starting with one.
QString pathExtension(const QString& filename) {
    const QString name = filename.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return {};
    return name.mid(dot + 1);
}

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
    // Outside strings JSON text has no "/", and no UTF-8 sequence holds its byte, so every
    // one found is inside a string.
    return encodeJson(object, /*pretty=*/true).replace("/", "\\/");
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
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + fileName);
    // Not following a link keeps the read inside the folder; not blocking lets a FIFO be
    // opened (and refused) instead of waiting for a writer that never comes.
    int fd;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::nullopt;
    struct stat st;
    QFile file;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

OutboxRecord OutboxRecord::make(const SpoolItem& item, const QString& clientRef,
                                const QDateTime& createdAt) {
    OutboxRecord record;
    OutboxPayload& payload = record.payload;
    payload.kind = item.kind;
    payload.createdAt = createdAt;
    payload.clientRef = clientRef;
    payload.actor = item.actor;
    payload.context = item.context;
    payload.type = item.type;
    payload.fields = item.fields;
    payload.owner = item.owner;

    int number = 0; // counts the parts that have a file
    for (const SpoolPart& spoolPart : item.parts) {
        if (const auto* image = std::get_if<SpoolPart::Image>(&spoolPart.value)) {
            ++number;
            // The dot is written even for an empty extension.
            const QString name = QStringLiteral("part-%1.%2").arg(number).arg(image->fileExtension);
            payload.parts.append(
                {QStringLiteral("image"), name,
                 QStringLiteral("razu-%1.%2").arg(number).arg(image->fileExtension),
                 image->contentType, std::nullopt});
            record.files.append({name, image->bytes});
            record.sizeBytes += image->bytes.size();
        } else if (const auto* file = std::get_if<SpoolPart::File>(&spoolPart.value)) {
            ++number;
            const QString extension = pathExtension(file->filename);
            QString name = QStringLiteral("part-%1").arg(number);
            if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
            payload.parts.append(
                {QStringLiteral("file"), name, file->filename, file->contentType, std::nullopt});
            record.files.append({name, file->bytes});
            record.sizeBytes += file->bytes.size();
        } else if (const auto* text = std::get_if<SpoolPart::Text>(&spoolPart.value)) {
            payload.parts.append(
                {QStringLiteral("text"), std::nullopt, std::nullopt, std::nullopt, text->text});
            record.sizeBytes += text->text.toUtf8().size();
        } else if (const auto* todo = std::get_if<SpoolPart::Todo>(&spoolPart.value)) {
            payload.parts.append(
                {QStringLiteral("todo"), std::nullopt, std::nullopt, std::nullopt, todo->text});
            record.sizeBytes += todo->text.toUtf8().size();
        }
    }
    if (item.fields)
        for (const QString& value : *item.fields)
            record.sizeBytes += value.toUtf8().size();
    return record;
}

std::optional<QByteArray> OutboxRecord::blob(const QString& fileName) const {
    for (const PartFile& file : files)
        if (file.name == fileName) return file.bytes;
    return std::nullopt;
}

} // namespace razu
