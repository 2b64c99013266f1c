#include "core/service/RazuCalls.h"

#include "core/base/Json.h"
#include "core/base/Rfc3339.h"
#include "core/base/Text.h"

#include <QJsonObject>
#include <QLocale>

namespace razu {

QString RewindAPIError::description() const {
    switch (kind) {
    case Kind::notSignedIn:
    case Kind::transport:
    case Kind::invalid:
    case Kind::decode:
        return text;
    case Kind::refused:
        return text.isEmpty() ? code : code + QStringLiteral(" \u2014 ") + text;
    case Kind::http:
        return QStringLiteral("HTTP %1 %2").arg(status).arg(text).trimmed();
    case Kind::conflict:
        return QStringLiteral("changed elsewhere");
    }
    return text;
}

namespace RazuCalls {

QByteArray noteBody(qint64 cardID, const QString& text) {
    return encodeJson(
        QJsonObject{{QStringLiteral("card"), cardID}, {QStringLiteral("note"), text}});
}

QByteArray forgetBody(const QDateTime& from, const QDateTime& to) {
    return encodeJson(QJsonObject{{QStringLiteral("from"), isoStringWithFraction(from)},
                                  {QStringLiteral("to"), isoStringWithFraction(to)}});
}

QString repairedPrefix(const QByteArray& body, int bytes) {
    return QString::fromUtf8(body.left(bytes)); // invalid sequences become U+FFFD
}

RewindAPIError apiError(int status, const QByteArray& body) {
    const QString text = repairedPrefix(body, 240);
    if (const auto code = RazuUpload::rewindRefusalCode(body))
        return RewindAPIError::refused(*code, text);
    if (status == 422) return RewindAPIError::invalid(text);
    if (status == 409) return RewindAPIError::conflict();
    if (status == 401)
        return RewindAPIError::notSignedIn(QStringLiteral("HTTP 401 \u2014 sign in again"));
    return RewindAPIError::http(status, text);
}

RewindAPIResult<qint64> forgetResult(int status, const QByteArray& body) {
    if (status != 200) return apiError(status, body);
    if (const auto object = parseJsonObject(body)) {
        JsonReader reader(*object);
        const qint64 removed = reader.requiredInt(QStringLiteral("removed"));
        if (reader.ok()) return removed;
    }
    return RewindAPIError::decode(QStringLiteral("forget: unexpected reply ") +
                                  repairedPrefix(body, 120));
}

RewindAPIResult<LoadedRewindSettings> settingsResult(int status, const QByteArray& body) {
    if (status != 200) return apiError(status, body);
    auto decoded = LoadedRewindSettings::decode(body);
    if (auto* error = std::get_if<RewindSettingsError>(&decoded))
        return RewindAPIError::decode(QStringLiteral("settings: ") + error->description);
    return std::get<LoadedRewindSettings>(std::move(decoded));
}

QString snappedText(const Landed& landed) {
    return QStringLiteral("Snapped %1 %2 \u2192 %3")
        .arg(landed.count)
        .arg(landed.count == 1 ? QStringLiteral("entry") : QStringLiteral("entries"), landed.title);
}

QString bufferedText(qint64 pendingCount, qint64 pendingBytes, const QString& reason) {
    const QString size = QLocale().formattedDataSize(pendingBytes, 1, QLocale::DataSizeSIFormat);
    return QStringLiteral("Buffered \u2014 will retry (%1 waiting, %2). ")
               .arg(pendingCount)
               .arg(size) +
           reason;
}

QString quarantinedText(const QString& reason) {
    return QStringLiteral("Vuze failed permanently: ") + text::prefixCharacters(reason, 160) +
           QStringLiteral(" \u2014 kept in outbox/failed");
}

std::optional<QString> refusalCodeOfDroppedFrame(const QString& reason) {
    static const QString prefix = QStringLiteral("rewind_refused:");
    if (!reason.startsWith(prefix)) return std::nullopt;
    const QStringList pieces =
        reason.mid(prefix.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return std::nullopt;
    return pieces.first();
}

} // namespace RazuCalls
} // namespace razu
