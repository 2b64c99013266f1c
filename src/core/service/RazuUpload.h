#pragma once

#include "core/service/OutboxPayload.h"
#include "core/service/OutboxTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace razu {

// What a landed snap tells its completion (and the toast).
struct Landed {
    QString title;
    int count = 0;
    std::optional<qint64> firstMediaCardID;
    bool operator==(const Landed&) const = default;
};

// Building the multipart request of one spooled capture and judging the service's reply.
// Pure: the network call itself lives with the upload client.
namespace RazuUpload {

inline constexpr const char* path = "api/v1/diary/razu";
inline constexpr double timeoutSeconds = 20;

// "brisquel-snap-" and a fresh upper-case UUID; new for every attempt.
QString newBoundary();

struct Body {
    QByteArray bytes;
    QString contentType; // "multipart/form-data; boundary=..."
};

using BlobReader = std::function<std::optional<QByteArray>(const QString& fileName)>;

// The multipart body: client_ref, type, the extra fields in key order, the context, then
// one entry per part, then the closing line. A part whose data cannot be read, or of an
// unknown type, gives the permanent outcome that stops the upload instead.
std::variant<Body, UploadOutcome> buildBody(const OutboxPayload& payload, const BlobReader& blob,
                                            const QString& boundary);

// Header values never carry a line break: each CR or LF becomes a space.
QString headerSafe(const QString& value);

struct Reply {
    std::optional<QString> transportError; // the request failed before an answer
    std::optional<int> status;             // the HTTP status, when there was an answer
    std::optional<QByteArray> body;
};

struct Judgement {
    UploadOutcome outcome;
    bool invalidateToken = false; // the service refused the token: read the sources again
};

// The reply of an upload as an outcome.
Judgement judge(const Reply& reply, const OutboxPayload& payload);

// The value of "reason" in a JSON object reply when it is a text starting with "rewind".
std::optional<QString> rewindRefusalCode(const std::optional<QByteArray>& body);

// The landed entry's title, card count and first media card; "today" and the fallback
// count when the reply cannot be read.
Landed landed(const std::optional<QByteArray>& body, int fallbackCount);

// The first n characters of a reply body read as UTF-8 (empty when it is not UTF-8).
QString replyPrefix(const std::optional<QByteArray>& body, int n);

} // namespace RazuUpload
} // namespace razu
