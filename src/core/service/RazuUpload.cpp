#include "core/service/RazuUpload.h"

#include "core/base/Json.h"
#include "core/base/Text.h"

#include <QJsonArray>
#include <QUuid>

namespace razu::RazuUpload {
namespace {

const QByteArray crlf = "\r\n";

// Names inside a Content-Disposition header: a quote would end the name early and a line
// break would start a header of the sender's choosing.
QString dispositionSafe(QString name) {
    name.replace(QLatin1Char('"'), QLatin1Char('_'));
    return headerSafe(name);
}

void appendField(QByteArray& body, const QByteArray& boundary, const QString& name,
                 const QString& value) {
    body += "--" + boundary + crlf;
    body +=
        "Content-Disposition: form-data; name=\"" + dispositionSafe(name).toUtf8() + "\"" + crlf;
    body += crlf;
    body += value.toUtf8() + crlf;
}

void appendFile(QByteArray& body, const QByteArray& boundary, const QString& filename,
                const QString& contentType, const QByteArray& bytes) {
    body += "--" + boundary + crlf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" +
            dispositionSafe(filename).toUtf8() + "\"" + crlf;
    body += "Content-Type: " + headerSafe(contentType).toUtf8() + crlf;
    body += crlf;
    body += bytes + crlf;
}

} // namespace

QString newBoundary() {
    return QStringLiteral("brisquel-snap-") +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString headerSafe(const QString& value) {
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return clean;
}

std::variant<Body, UploadOutcome> buildBody(const OutboxPayload& payload, const BlobReader& blob,
                                            const QString& boundaryText) {
    const QByteArray boundary = boundaryText.toUtf8();
    QByteArray body;
    appendField(body, boundary, QStringLiteral("client_ref"), payload.clientRef);
    if (payload.type) appendField(body, boundary, QStringLiteral("type"), *payload.type);
    if (payload.fields) // QMap iterates in key order
        for (auto it = payload.fields->constBegin(); it != payload.fields->constEnd(); ++it)
            appendField(body, boundary, it.key(), it.value());
    if (payload.context) {
        const CaptureContext normalized = payload.context->normalized();
        if (!(normalized == CaptureContext{}))
            appendField(body, boundary, QStringLiteral("context"), normalized.json());
    }
    for (const OutboxPayload::Part& part : payload.parts) {
        const bool image = part.type == QLatin1String("image");
        if (image || part.type == QLatin1String("file")) {
            if (!part.file)
                return UploadOutcome::permanent(QStringLiteral("spooled blob ? is unreadable"));
            const auto bytes = blob(*part.file);
            if (!bytes)
                return UploadOutcome::permanent(
                    QStringLiteral("spooled blob %1 is unreadable").arg(*part.file));
            const QString shown = part.filename.value_or(*part.file);
            const QString type = part.contentType.value_or(
                image ? QStringLiteral("image/png") : QStringLiteral("application/octet-stream"));
            appendFile(body, boundary, shown, type, *bytes);
        } else if (part.type == QLatin1String("text") || part.type == QLatin1String("todo")) {
            appendField(body, boundary, part.type, part.text.value_or(QString()));
        } else {
            return UploadOutcome::permanent(QStringLiteral("unknown spool part type ") + part.type);
        }
    }
    body += "--" + boundary + "--" + crlf;
    return Body{body, QStringLiteral("multipart/form-data; boundary=") + boundaryText};
}

QString replyPrefix(const std::optional<QByteArray>& body, int n) {
    if (!body) return {};
    return text::prefixCharacters(text::strictUtf8(*body).value_or(QString()), n);
}

Judgement judge(const Reply& reply, const OutboxPayload& payload) {
    if (reply.transportError) return {UploadOutcome::transient(*reply.transportError)};
    if (!reply.status) return {UploadOutcome::transient(QStringLiteral("no HTTP response"))};
    const int status = *reply.status;
    const QString http = QStringLiteral("HTTP %1").arg(status);

    if (payload.type == QStringLiteral("frame") &&
        (status == 403 || status == 409 || status == 422)) {
        if (const auto code = rewindRefusalCode(reply.body))
            return {UploadOutcome::permanent(QStringLiteral("rewind_refused:") + *code +
                                             QLatin1Char(' ') + http + QLatin1Char(' ') +
                                             replyPrefix(reply.body, 120))};
    }
    switch (status) {
    case 400:
    case 404:
    case 409:
    case 413:
    case 415:
    case 422:
        return {UploadOutcome::permanent(http + QLatin1Char(' ') + replyPrefix(reply.body, 160))};
    case 401:
    case 403:
        return {UploadOutcome::transient(http + QStringLiteral(" \u2014 awaiting a valid sign-in")),
                true};
    case 200:
        return {UploadOutcome::success(true, reply.body)};
    case 201:
        return {UploadOutcome::success(false, reply.body)};
    default:
        return {UploadOutcome::transient(http + QLatin1Char(' ') + replyPrefix(reply.body, 120))};
    }
}

std::optional<QString> rewindRefusalCode(const std::optional<QByteArray>& body) {
    if (!body) return std::nullopt;
    const auto object = parseJsonObject(*body);
    if (!object) return std::nullopt;
    const QJsonValue reason = object->value(QStringLiteral("reason"));
    if (!reason.isString() || !reason.toString().startsWith(QLatin1String("rewind")))
        return std::nullopt;
    return reason.toString();
}

Landed landed(const std::optional<QByteArray>& body, int fallbackCount) {
    const Landed fallback{QStringLiteral("today"), fallbackCount, std::nullopt};
    if (!body) return fallback;
    const auto object = parseJsonObject(*body);
    if (!object) return fallback;

    JsonReader reader(*object);
    const QString title = reader.requiredString(QStringLiteral("title"));
    const QJsonArray cards = reader.requiredArray(QStringLiteral("cards"));
    if (!reader.ok()) return fallback;

    std::optional<qint64> firstMedia;
    bool foundMedia = false;
    for (const QJsonValue& value : cards) {
        if (!value.isObject()) return fallback;
        JsonReader card(value.toObject());
        const auto id = card.optionalInt(QStringLiteral("id"));
        const QString kind = card.requiredString(QStringLiteral("kind"));
        if (!card.ok()) return fallback;
        if (!foundMedia && kind == QLatin1String("media")) {
            foundMedia = true;
            firstMedia = id;
        }
    }
    return Landed{title, static_cast<int>(cards.size()), firstMedia};
}

} // namespace razu::RazuUpload
